// The take-over's course: the directory prompt, which companies are taken,
// existing data, dependants, outside tables that lack fields or are
// damaged, a second run over the first, and a run killed half way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "import/fixture.h"
#include "platform/file.h"

namespace import::test {
namespace {

// Ten-digit person ids. relation() and month() pad them in the payroll tables.
const std::string P = "8123456780", Q = "8234567891";
// A default Date serves as the leaving date of a relation that is still open.
const rt::Value kOpen = rt::Value::date(rt::Date{});

// One person with an open relation since 2015 and a single January month. munkaber and szjaalap
// both equal pay, so JOVEDELEM reads back as pay.
payroll::Company onePerson(const std::string& vkod, double pay = 1000) {
  payroll::Company c = ImportFixture::company(vkod);
  c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
  c.alktb = {ImportFixture::month(P, "1", "01", 1, {{"munkaber", N(pay)}, {"szjaalap", N(pay)}})};
  return c;
}

// Turns each record into "NAME=value|" text. Fields come in map order, that is alphabetical, and
// the lines are sorted, so two runs compare whatever their physical record order. Values of other
// types leave nothing after the '='.
std::vector<std::string> sortedRows(ImportFixture& f, const std::string& table) {
  std::vector<std::string> out;
  for (auto& r : f.records(table)) {
    std::string line;
    for (auto& [k, v] : r) {
      line += k + "=";
      if (v.isStr())
        line += v.asStr();
      else if (v.isNum())
        line += std::to_string(v.asNum());
      else if (v.isDate())
        line += rt::dtos(v.asDate());
      line += "|";
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ImportFixture, DirectoryPromptRemembersTheDirectory) {
  writePayroll({onePerson("001")});
  ASSERT_FALSE(fs::exists(dir / "tevodir.txt"));
  // Without tevodir.txt the prompt offers C:\TEVO. Enter accepts it, and the file is written with
  // the directory followed by the \x1A byte.
  runImport();
  EXPECT_TRUE(answers->saw("C:\\TEVO")) << "default directory in the prompt";
  EXPECT_TRUE(answers->saw("2021. évi bérprogram alkönyvtára:"));
  EXPECT_EQ(slurp(dir / "tevodir.txt"), std::string("C:\\TEVO\x1A"));
  // Esc at the prompt: nothing is taken, the file stays.
  write(dir / "tevodir.txt", std::string("\\TEVO\x1A"));
  runImport({}, false, true);
  EXPECT_EQ(slurp(dir / "tevodir.txt"), std::string("\\TEVO\x1A"));
  EXPECT_TRUE(answers->saw("\\TEVO")) << "remembered directory in the prompt";
  EXPECT_FALSE(answers->saw("Az átvétel kész"));
}

TEST_F(ImportFixture, MissingPayrollProgramIsTold) {
  // No payroll tables were written here, so the program cannot be found.
  runImport();
  EXPECT_TRUE(answers->saw("Nem található a bérprogram"));
  EXPECT_FALSE(answers->saw("Az átvétel kész"));
  EXPECT_TRUE(fs::exists(dir / "orbek21.ntx")) << "the final re-indexing runs on every path";
}

TEST_F(ImportFixture, CompaniesWithoutEmployeeTableDisappear) {
  // 002 has no employee table and is dropped from vallal. 003 has no person but is kept. Only
  // 001's single person yields a yearly record.
  payroll::Company none = company("002");
  none.noEmployeeTable = true;
  payroll::Company empty = company("003");  // no person at all
  writePayroll({onePerson("001"), none, empty});
  runImport();
  std::vector<std::string> codes;
  for (auto& r : records("vallal")) codes.push_back(r["VKOD"].asStr());
  EXPECT_EQ(codes, (std::vector<std::string>{"001", "003"}));
  EXPECT_EQ(records("orbek21").size(), 1u);
  EXPECT_TRUE(answers->saw("Az átvétel kész"));
  EXPECT_EQ(text(records("vallal")[0], "HELYSEG"), "Szeged");
}

TEST_F(ImportFixture, AddressesByCompanyType) {
  // b becomes type 5 with vanlevcim "I" and a second town, while a keeps type 1 and has no mailing
  // address.
  payroll::Company a = onePerson("001"), b = onePerson("002");
  for (auto& [k, v] : b.fields)
    if (k == "vtipus") v = S("5");
  b.fields.push_back({"vanlevcim", S("I")});
  b.fields.push_back({"helyseg2", S("Pécs")});
  writePayroll({a, b});
  runImport();
  auto v = records("vallal");
  ASSERT_EQ(v.size(), 2u);
  // Without a mailing address, set 2 gets the seat.
  EXPECT_EQ(text(v[0], "HELYSEG2"), "Szeged");
  // Type 5 with a mailing address: that address first, the seat second.
  EXPECT_EQ(text(v[1], "HELYSEG"), "Pécs");
  EXPECT_EQ(text(v[1], "HELYSEG2"), "Szeged");
}

TEST_F(ImportFixture, RefusingToOverwriteTheLastCompanyEndsWithoutClosingMessage) {
  // The first run takes 1000. The payroll is then rewritten with 5000, and refusing to overwrite
  // its only company leaves 1000. Overwriting on the third run takes 5000.
  writePayroll({onePerson("001", 1000)});
  runImport();
  writePayroll({onePerson("001", 5000)});
  runImport({}, false);
  EXPECT_TRUE(answers->saw("Már vannak a 001. cégnek adatai"));
  EXPECT_FALSE(answers->saw("Az átvétel kész"));
  EXPECT_EQ(num(person("001", P), "JOVEDELEM"), 1000);
  runImport({}, true);
  EXPECT_TRUE(answers->saw("Az átvétel kész"));
  EXPECT_EQ(num(person("001", P), "JOVEDELEM"), 5000);
}

TEST_F(ImportFixture, DependantsFollowTheirEmployeesTaj) {
  // P's taj matches Bence and Anna. Q has an empty taj, so the two dependants with an empty taj
  // attach to nobody. The third relation ended in March, so Ödön is left out. All three persons
  // still get yearly records.
  payroll::Company c = company("001");
  c.tagalk = {
      relation(P, "1", "01", D(2015, 1, 1), kOpen, {{"taj", S("111111111")}}),
      relation(Q, "1", "01", D(2015, 1, 1), kOpen, {{"taj", S("")}}),
      relation("8345678902", "1", "01", D(2015, 1, 1), D(2021, 3, 31), {{"taj", S("333333333")}})};
  for (const std::string& id : {P, Q, std::string("8345678902")})
    c.alktb.push_back(month(id, "1", "01", 1, {{"munkaber", N(10)}}));
  auto kid = [](const char* taj, const char* name, const char* jell) {
    return Row{{"taj", S(taj)},        {"nev", S(name)},           {"csnev", S("Kiss")},
               {"utonev1", S(name)},   {"szulido", D(2015, 5, 6)}, {"adoazon", S("8444444443")},
               {"ekoztjell", S(jell)}, {"kedvtipus", S("1")},      {"eltkod01", S("1")}};
  };
  c.ekartya = {kid("111111111", "Bence", "u."), kid("111111111", "Anna", "utca"),
               kid("", "Nincs", "u "), kid("", "Senki", "tér"), kid("333333333", "Ödön", "út")};
  writePayroll({c});
  runImport();
  auto deps = records("eltar21");
  ASSERT_EQ(deps.size(), 2u) << "the employee without TAJ takes none; the ended relation none";
  for (auto& d : deps) {
    EXPECT_EQ(text(d, "SZEMSZAM"), P);
    EXPECT_EQ(text(d, "VKOD"), "001");
    // Both dependants read "utca", though one was given "u." and the other "utca".
    EXPECT_EQ(text(d, "EKOZTJELL"), "utca");
    EXPECT_EQ(text(d, "ADOAZON"), "8444444443");
    EXPECT_EQ(rt::dtos(d["ESZULIDO"].asDate()), "20150506");
  }
  EXPECT_EQ(records("orbek21").size(), 3u);
}

TEST_F(ImportFixture, MissingFieldsCountAsZeroAndAreToldOnce) {
  // The three fields are left out of the written tables, so 001's betegber of 500 never reaches
  // the take-over and its income stays 1000. The missing fields are reported once per table
  // although two companies lack them.
  payroll::Layout l;
  l.omit = {"alktb21.betegber", "tagalk.nyenyalk", "alktb21.kulfdadok"};
  payroll::Company a = onePerson("001"), b = onePerson("002");
  a.alktb[0].push_back({"betegber", N(500)});
  writePayroll({a, b}, l);
  runImport();
  EXPECT_EQ(num(person("001", P), "JOVEDELEM"), 1000);
  EXPECT_EQ(num(person("002", P), "JOVEDELEM"), 1000);
  EXPECT_EQ(answers->count("alktb21 állományból hiányzó mezők"), 1);
  EXPECT_TRUE(answers->saw("betegber"));
  EXPECT_FALSE(answers->saw("kulfdadok")) << "a field the rules test for is not missed";
  EXPECT_EQ(answers->count("tagalk állományból hiányzó mezők"), 1);
}

TEST_F(ImportFixture, DamagedTableIsNamedAndItsCompanyKept) {
  writePayroll({onePerson("001", 1000), onePerson("002", 2000), onePerson("003", 3000)});
  runImport();
  writePayroll({onePerson("001", 1100), onePerson("002", 2200), onePerson("003", 3300)});
  // Each harm rewrites bytes of one table in place. The short file keeps 40 bytes. The other two
  // put 0x7F 0x7F at offset 4 and 01 00 at offset 8.
  struct Damage {
    const char* what;
    std::function<void(const std::string&)> harm;
  } damages[] = {
      {"short file", [](const std::string& f) { std::filesystem::resize_file(f, 40); }},
      {"record count beyond the file",
       [](const std::string& f) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         io.seekp(4);
         io.put('\x7F').put('\x7F');
       }},
      {"wrong header",
       [](const std::string& f) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         io.seekp(8);
         io.put('\x01').put('\x00');
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // The tables are rewritten before each harm, so every case damages a fresh set and only one
    // harm applies at a time.
    writePayroll({onePerson("001", 1100), onePerson("002", 2200), onePerson("003", 3300)});
    d.harm(tevo + "/002.21/hozot21.dbf");
    runImport({}, true);
    EXPECT_TRUE(answers->saw("Hibás állomány:")) << answers->screens.back();
    EXPECT_TRUE(answers->saw("hozot21.dbf"));
    EXPECT_TRUE(answers->saw("A(z) 002. cég adatai nem vehetők át."));
    EXPECT_EQ(num(person("001", P), "JOVEDELEM"), 1100);
    // 002 keeps 2000 from the first run, while 001 and 003 take their new amounts in the same run.
    EXPECT_EQ(num(person("002", P), "JOVEDELEM"), 2000) << "the old records stay whole";
    EXPECT_EQ(num(person("003", P), "JOVEDELEM"), 3300);
    EXPECT_TRUE(answers->saw("Az átvétel kész"));
  }
}

TEST_F(ImportFixture, CrashMarkerRebuildsValidIndexes) {
  writePayroll({onePerson("001", 1000)});
  runImport();
  // The payroll program appended while its index was not kept up to date,
  // then left its crash marker.
  payroll::Company c = onePerson("001", 1000);
  c.crashMarker = true;
  // The index is saved before a February month is appended and then written back, so it no longer
  // covers the new record. With the crash marker the take-over still reads both months: 1000 + 500
  // = 1500.
  std::string ntx = tevo + "/001.21/alktb21.ntx";
  std::string saved = slurp(ntx);
  c.alktb.push_back(month(P, "1", "01", 2, {{"munkaber", N(500)}}));
  writePayroll({c});
  write(ntx, saved);
  runImport({}, true);
  EXPECT_EQ(num(person("001", P), "JOVEDELEM"), 1500);
  EXPECT_TRUE(fs::exists(tevo + "/001.21/gond.baj")) << "the payroll program's marker is its own";
}

// The generated payroll program's records, keyed for comparison.
struct Snapshot {
  std::vector<std::string> orbek, eltar;
  // The defaulted comparison compares both sorted row lists element by element.
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(ImportFixture& f) {
  return {sortedRows(f, "orbek21"), sortedRows(f, "eltar21")};
}

// Seeded generator: the same seed yields the same payroll. The size checks make sure the
// comparison covers enough records, and the question count shows each of the 3 companies was asked
// about once.
TEST_F(ImportFixture, SecondRunOverwritingGivesTheSameRecords) {
  payroll::Options o;
  o.seed = 7;
  o.companies = 3;
  o.persons = 24;
  writePayroll(payroll::generate(o));
  runImport();
  Snapshot first = snapshot(*this);
  ASSERT_GT(first.orbek.size(), 50u);
  ASSERT_GT(first.eltar.size(), 3u);
  runImport({}, true);
  EXPECT_EQ(answers->count("cégnek adatai"), 3);
  EXPECT_TRUE(snapshot(*this) == first);
}

// A child process runs the take-over and dies at the chosen point.
void killedRun(ImportFixture& f, const std::string& vkod, int person) {
  // All areas are closed before fork, so the child starts with no work area open from the parent.
  f.rt.areas().closeAll();
  pid_t pid = fork();
  if (pid == 0) {
    // The child kills itself at the given company and count. If the run ends or throws instead,
    // _exit(3) ends the child without the parent's test teardown, and the status check in the
    // parent then fails.
    importSettings(f.rt).progress = [vkod, person](rt::Runtime&, const rt::Bytes& v, int n) {
      if (v == vkod && n == person) ::kill(::getpid(), SIGKILL);
    };
    try {
      f.runImport({}, true);
    } catch (...) {
    }
    _exit(3);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "status " << st;
}

// Every table of the program directory opens and reads through, with no
// error handler to hide a failure.
void readable(const fs::path& dir) {
  // A fresh runtime opens each table exclusively and walks every record. The walk must end with no
  // more records than the table's count.
  rt::Runtime r;
  r.applyProgramSettings();
  for (const char* t : {"vallal", "orbek21", "eltar21"}) {
    SCOPED_TRACE(t);
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(r.areas().use((dir / t).string(), o));
    rt::WorkArea& a = r.areas().used();
    uint32_t n = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) ++n;
    EXPECT_EQ(a.dbf().count() >= n, true);
    r.areas().close();
  }
}

TEST_F(ImportFixture, RunKilledHalfWayLeavesReadableTablesAndNoDoubles) {
  payroll::Options o;
  o.seed = 11;
  o.companies = 3;
  o.persons = 15;
  writePayroll(payroll::generate(o));
  runImport();
  // Taken from an uninterrupted run. After each kill, an overwriting run must rebuild exactly
  // these rows.
  Snapshot reference = snapshot(*this);

  struct Point {
    const char* where;
    const char* vkod;
    int person;
  } points[] = {{"between two companies", "001", -1}, {"in the middle of a company", "002", 6}};
  for (const Point& p : points) {
    SCOPED_TRACE(p.where);
    killedRun(*this, p.vkod, p.person);
    readable(dir);
    runImport({}, true);
    Snapshot again = snapshot(*this);
    EXPECT_TRUE(again == reference);
    // VKOD, SZEMSZAM and NYILAT joined into one key. insert().second is false when that key
    // already exists.
    std::set<std::string> keys;
    for (auto& r : records("orbek21"))
      EXPECT_TRUE(
          keys.insert(r["VKOD"].asStr() + r["SZEMSZAM"].asStr() + r["NYILAT"].asStr()).second);
  }
}

}  // namespace
}  // namespace import::test
