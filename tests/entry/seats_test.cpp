// The list on a shared directory: a store or a delete that cannot have its
// locks changes nothing and says so, a key another seat stored meanwhile is
// refused, and two seats storing one record leave the indexes whole.
#include <sys/wait.h>
#include <unistd.h>

#include "entry/list_fixture.h"
#include "store/buffer.h"

namespace entry::test {
namespace {

using store::test::OtherSeat;
constexpr int kPgDn = 3;

struct SeatsTest : ListFixture {
  void typeCompany(const rt::Bytes& vkod, const rt::Bytes& name) {
    keys->key('F').type(vkod).key(kEnter);
    keys->type(name).key(kEnter);
    for (int i = 0; i < 4; ++i) keys->key(kEnter);
    keys->type("utca").key(kEnter);
    for (int i = 0; i < 14; ++i) keys->key(kEnter);
    keys->type("12345676242").key(kPgDn);
    keys->look([] {});  // the list empties the type-ahead after a form
  }
  void deleteFirstCompany() {
    area("vallal").goTop();
    keys->key('T').key('i').key(kEnter).key('i').key(kEnter);
  }
  void seen(std::string& into) {
    keys->look([this, &into] { into += screen(); });
  }
};

TEST_F(SeatsTest, StoreWithoutTheFileLockStoresNothingAndSaysSo) {
  OtherSeat other("vallal", OtherSeat::Hold::File);
  ASSERT_TRUE(other.ready());
  std::string waiting, told;
  typeCompany("7", "Uj");
  seen(waiting);
  keys->key(kEsc);  // gives up waiting for the table
  seen(told);
  keys->key(kEnter).key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(waiting.find("Várakozás foglalt állományra..."), std::string::npos) << waiting;
  EXPECT_NE(told.find("Az állomány foglalt: az adatok nem lettek tárolva!"), std::string::npos)
      << told;
  other.release();
  EXPECT_TRUE(column("vallal", "VKOD").empty());
}

TEST_F(SeatsTest, CompanyDeleteIsAllOrNothing) {
  struct Case {
    const char* what;
    const char* held;
    OtherSeat::Hold how;
  };
  const Case cases[] = {
      {"the persons' table is held", "orbek21", OtherSeat::Hold::File},
      {"the company's record is held", "vallal", OtherSeat::Hold::Record},
  };
  company("001", "Egy");
  person("001", "Kiss Anna", "8000000008");
  person("001", "Toth Ida", "8000000008");
  for (const Case& c : cases) {
    OtherSeat other(c.held, c.how);
    ASSERT_TRUE(other.ready()) << c.what;
    std::string told;
    deleteFirstCompany();
    keys->key(kEsc);  // gives up waiting
    seen(told);
    keys->key(kEnter).key(kEsc);
    DBEDFELV(rt);
    EXPECT_EQ(keys->left(), 0u) << c.what;
    EXPECT_NE(told.find("semmi sem törlődött!"), std::string::npos) << c.what << told;
    other.release();
    EXPECT_EQ(column("vallal", "VKOD"), std::vector<rt::Bytes>{"001"}) << c.what;
    EXPECT_EQ(column("ORBEK", "VKOD"), (std::vector<rt::Bytes>{"001", "001"})) << c.what;
    // No lock outlives the delete.
    EXPECT_FALSE(area("ORBEK").dbf().fileLocked()) << c.what;
    EXPECT_FALSE(area("vallal").isLocked(1)) << c.what;
  }
}

// Another seat in this process: its own runtime, its own open files.
void otherSeatAppends(const char* table, std::vector<std::string> indexes,
                      std::vector<std::pair<const char*, rt::Bytes>> fields) {
  rt::Runtime r;
  r.applyProgramSettings();
  rt::OpenOptions o;
  o.shared = true;
  o.indexes = std::move(indexes);
  ASSERT_TRUE(r.areas().use(table, o));
  rt::WorkArea& a = r.areas().used();
  ASSERT_TRUE(a.flock());
  a.appendBlank();
  for (auto& [name, value] : fields) a.put(a.fieldPos(name) - 1, rt::Value::str(value));
  a.commit();
  a.unlock();
  r.areas().closeAll();
}

TEST_F(SeatsTest, KeyStoredByAnotherSeatMeanwhileIsRefusedUnderTheLock) {
  std::string told;
  // The number is free when the form checks it ...
  keys->key('F').key('7').key(kEnter);
  // ... and taken by another seat before this one stores.
  keys->look([] { otherSeatAppends("vallal", {"vallal"}, {{"VKOD", "007"}, {"VNEV", "Masik"}}); });
  keys->type("Uj").key(kEnter);
  for (int i = 0; i < 4; ++i) keys->key(kEnter);
  keys->type("utca").key(kEnter);
  for (int i = 0; i < 14; ++i) keys->key(kEnter);
  keys->type("12345676242").key(kPgDn);
  keys->look([] {});
  seen(told);
  keys->key(kEnter).key(kEsc);
  DBEDFELV(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(told.find("Ez már volt. Nem lehet újra felvinni !"), std::string::npos) << told;
  EXPECT_EQ(column("vallal", "VKOD"), std::vector<rt::Bytes>{"007"});
  EXPECT_EQ(column("vallal", "VNEV")[0].substr(0, 5), "Masik");

  // The same for a person: company, tax identifier and kind.
  otherSeatAppends("orbek21", {"orbek21", "orbek212"},
                   {{"VKOD", "007"}, {"SZEMSZAM", "8000000008"}, {"NYILAT", "M"}});
  rt.areas().select("ORBEK");
  store::INI(rt);
  rt.memvars().assign("XVKOD", rt::Value::str("007"));
  rt.memvars().assign("XSZEMSZAM", rt::Value::str("8000000008"));
  rt.memvars().assign("XNYILAT", rt::Value::str("M"));
  keys->key(kEnter);
  EXPECT_FALSE(storeBuffer(rt, true, 0));
  rt.memvars().assign("XNYILAT", rt::Value::str("K"));
  EXPECT_TRUE(storeBuffer(rt, true, 0));
  EXPECT_EQ(column("ORBEK", "NYILAT"), (std::vector<rt::Bytes>{"M", "K"}));
}

// Every order's walk meets each live record once, under the key its fields
// give now.
void expectIndexesEqualTable(rt::WorkArea& a) {
  a.setOrder(0);
  size_t live = 0;
  for (a.goTop(); !a.eof(); a.skip(1)) ++live;
  for (int order = 1; order <= a.indexCount(); ++order) {
    a.setOrder(order);
    std::vector<uint32_t> seen;
    for (a.goTop(); !a.eof(); a.skip(1)) {
      seen.push_back(a.recno());
      EXPECT_EQ(a.index(order)->currentKey(), a.currentKey(order)) << "order " << order;
    }
    EXPECT_EQ(seen.size(), live) << "order " << order;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "order " << order;
  }
  a.setOrder(1);
}

// A seat in a child process: loads record 1 of the persons, waits for the
// go (when `go` is open), then stores it under another name.
pid_t seatStoring(const rt::Bytes& name, int ready, int go) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int status = 1;
  {
    rt::Runtime r;
    r.applyProgramSettings();
    r.memvars().declarePublic("EV") = rt::Value::str("21");
    rt::OpenOptions o;
    o.shared = true;
    o.alias = "ORBEK";
    o.indexes = {"orbek21", "orbek212"};
    if (r.areas().use("orbek21", o)) {
      store::PUBI(r);
      rt::WorkArea& a = r.areas().used();
      a.goTo(1);
      store::BEOLV(r);
      char c = 'r';
      if (ready >= 0 && ::write(ready, &c, 1) != 1) _exit(1);
      if (go >= 0 && ::read(go, &c, 1) != 1) _exit(1);
      r.memvars().assign("XNEV", rt::Value::str(name + rt::Bytes(40 - name.size(), ' ')));
      status = storeBuffer(r, false, 1) ? 0 : 1;
      r.areas().closeAll();
    }
  }
  _exit(status);
}

int waitFor(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(SeatsTest, TwoSeatsStoringOneRecordLastWriterWinsIndexesWhole) {
  person("001", "Kiss Anna", "8000000008");
  person("001", "Nagy Ede", "8000000016");
  person("002", "Bodo Ida", "8000000024");
  rt.areas().closeAll();
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  // B has the record on its form before A stores; it stores after A.
  pid_t b = seatStoring("Zold Zita", ready[1], go[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  pid_t a = seatStoring("Arany Adel", -1, -1);
  EXPECT_EQ(waitFor(a), 0);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  EXPECT_EQ(waitFor(b), 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);

  open();
  rt::WorkArea& w = area("ORBEK");
  w.goTo(1);
  EXPECT_EQ(detail::rtrim(field("ORBEK", "NEV")), "Zold Zita");
  expectIndexesEqualTable(w);
  // The new name is found through the name order, the first one is not.
  EXPECT_TRUE(w.seek(rt::Value::str("001ZOLD"), false));
  EXPECT_FALSE(w.seek(rt::Value::str("001ARANY"), false));
  EXPECT_FALSE(w.seek(rt::Value::str("001KISS"), false));
}

}  // namespace
}  // namespace entry::test
