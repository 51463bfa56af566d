// A program directory of an older version: tables without the fields this
// version adds, with deleted records and stale index files. One start to
// the main menu and out brings it up to date (read back by an independent
// DBF reader); a second start changes no byte.
#include <map>
#include <set>

#include "platform/process.h"
#include "runtime/lang/expr.h"
#include "runtime/table/tableops.h"
#include "shell/fixture.h"

namespace shell::test {
namespace {

// The independent reader: every table's field list, every live record's
// non-blank values, and the number of deleted records.
const char* kReader = R"(
import sys, dbfread
with open(sys.argv[1], 'w', encoding='utf-8') as out:
    for path in sys.argv[2:]:
        t = dbfread.DBF(path, encoding='cp852', char_decode_errors='strict')
        out.write(' '.join('%s:%s%d.%d' % (f.name, f.type, f.length, f.decimal_count)
                           for f in t.fields) + '\n')
        for r in t.records:
            out.write('|'.join('%s=%s' % (k, v) for k, v in r.items()
                               if v is not None and v != '' and v is not False and v != 0) + '\n')
        out.write('deleted=%d\n' % len(list(t.deleted)))
)";

// The current layout of a shipped table, from its text form.
rt::Structure shippedLayout(const std::string& table) {
  std::istringstream in(readFile(std::string(ORBEK_SOURCE_DIR) + "/data/xxx/" + table + ".txt"));
  rt::Structure s;
  std::string line;
  while (std::getline(in, line) && line != "---") {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    rt::FieldDef d;
    std::string type;
    f >> d.name >> type >> d.len >> d.dec;
    d.name = rt::cp::upper(d.name);
    d.type = type[0];
    s.push_back(d);
  }
  return s;
}

std::string fieldList(const rt::Structure& s) {
  std::string out;
  for (const rt::FieldDef& f : s)
    out += (out.empty() ? "" : " ") + f.name + ":" + f.type + std::to_string(f.len) + "." +
           std::to_string(f.dec);
  return out;
}

rt::FieldDef def(std::string name, char type, int len, int dec = 0) {
  rt::FieldDef f;
  f.name = rt::cp::upper(name);
  f.type = type;
  f.len = len;
  f.dec = dec;
  return f;
}

// The fields that this version adds, in the order it adds them.
struct OldTable {
  const char* name;
  std::vector<std::string> added;   // removed from the old layout, appended after
  std::vector<std::string> narrow;  // N 9 0 in the old layout, N 10 0 now
};

std::vector<std::string> range(const char* stem, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d", stem, i);
    out.push_back(buf);
  }
  return out;
}

using Row = std::vector<std::pair<std::string, std::string>>;  // field, UTF-8 value

class UpgradeScenarioTest : public ShellTest {
 protected:
  // Writes the table with the old layout and the rows; the rows whose
  // number is in `deleted` (1-based) are marked deleted.
  void writeOld(const std::string& table, const rt::Structure& s, const std::vector<Row>& rows,
                const std::set<int>& deleted) {
    rt::Runtime w;
    ASSERT_TRUE(rt::createTable(w, table + ".dbf", s));
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(w.areas().use(table, o));
    rt::WorkArea& a = w.areas().used();
    int n = 0;
    for (const Row& row : rows) {
      ASSERT_TRUE(a.appendBlank());
      for (const auto& [name, value] : row) {
        int pos = a.fieldPos(name);
        ASSERT_NE(pos, 0) << table << "." << name;
        const rt::FieldDef& f = a.field(pos - 1);
        if (f.type == 'N')
          a.put(pos - 1, rt::Value::num(rt::val(value), f.len, f.dec));
        else if (f.type == 'D')
          a.put(pos - 1, rt::Value::date(rt::stod(value)));
        else
          a.put(pos - 1, rt::Value::str(rt::cp::fromUtf8(value)));
      }
      if (deleted.count(++n)) a.deleteRecord();
    }
  }
  // Index files as the older version left them, over the deleted records.
  void writeOldIndex(const std::string& table, const std::string& file, const char* key) {
    rt::Runtime w;
    w.applyProgramSettings();
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(w.areas().use(table, o));
    w.areas().used().createIndex(file, key);
  }
  // The values of `expr` over the table walked in the order of `index`.
  std::vector<std::string> walk(const std::string& table, const std::string& index,
                                const char* expr) {
    rt::Runtime r;
    r.applyProgramSettings();
    rt::OpenOptions o;
    o.shared = true;
    EXPECT_TRUE(r.areas().use(table, o));
    rt::WorkArea& a = r.areas().used();
    a.openIndex(index);
    std::vector<std::string> out;
    for (a.goTop(); !a.eof() && out.size() < 20; a.skip(1))
      out.push_back(rt::cp::toUtf8(rt::evalText(r, expr).asStr()));
    return out;
  }
  // Every file of the program directory; the update date of a table's
  // header (bytes 1-3) is masked.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(".")) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string(), bytes = readFile(e.path().string());
      if (name.ends_with(".dbf") && bytes.size() > 4) bytes.replace(1, 3, "---");
      out[name] = bytes;
    }
    return out;
  }
};

TEST_F(UpgradeScenarioTest, OldTablesAreBroughtUpToDateOnceAndKeepEveryLiveRecord) {
  int err = 0;
  if (platform::runProgram({"/usr/bin/python3", "-c", "import dbfread"}, &err) != 0)
    GTEST_SKIP() << "python3-dbfread is not installed";
  programDir();
  writeFile("elsoind.jel", "x");
  writeFile("ujmezok.txt", "kulonmezo  C  10  0\r\n");

  std::vector<std::string> ekho{"ekhohat",  "ekho1n",   "ekho2n",   "ekho3n",
                                "ekho4n",   "ekho1beg", "ekho1_eg", "ekho2beg",
                                "ekho2_eg", "ekho3beg", "ekho3_eg"};
  std::vector<std::string> eltar{"kedvtipus", "eltjogc"};
  for (const std::string& f : range("eltkod", 1, 12)) eltar.push_back(f);
  const OldTable tables[] = {
      {"konstans", {"kwwwellen"}, {}},
      {"vallal",
       {"irszam2", "helyseg2", "utca2", "kozter2", "hazszam2", "epulet2", "lepcso2", "emelet2",
        "ajto2"},
       {}},
      {"orbek21", ekho, {"OSZT16", "OSZT16P"}},
      {"eltar21", eltar, {}},
  };
  // The old layouts, and the layouts expected after the start: the added
  // fields at the end in the order they are added, the dividends widened
  // in place, and on orbek21 the listed field and the 24 hazho fields.
  std::map<std::string, rt::Structure> oldLayout, newLayout;
  for (const OldTable& t : tables) {
    rt::Structure old, now;
    for (rt::FieldDef f : shippedLayout(t.name)) {
      bool added = false;
      for (const std::string& a : t.added) added = added || rt::cp::upper(a) == f.name;
      if (added) continue;
      now.push_back(f);
      for (const std::string& n : t.narrow)
        if (n == f.name) f.len = 9;
      old.push_back(f);
    }
    for (const std::string& a : t.added) {
      for (const rt::FieldDef& f : shippedLayout(t.name))
        if (f.name == rt::cp::upper(a)) now.push_back(f);
    }
    oldLayout[t.name] = old;
    newLayout[t.name] = now;
  }
  newLayout["orbek21"].push_back(def("kulonmezo", 'C', 10));
  for (int half : {1, 2})
    for (const std::string& f : range(("hazho" + std::to_string(half)).c_str(), 1, 12))
      newLayout["orbek21"].push_back(def(f, 'C', 1));

  writeOld(
      "konstans", oldLayout["konstans"],
      {{{"nyomtip", "1"}, {"kpage", "1"}, {"kkar852", "1"}, {"nprport", "2"}, {"khpauto", "1"}}},
      {});
  writeOld("vallal", oldLayout["vallal"],
           {{{"vkod", "001"},
             {"vnev", "Első Kft."},
             {"irszam", "1111"},
             {"helyseg", "Budapest"},
             {"utca", "Fő"},
             {"kozter", "utca"},
             {"hazszam", "1"}},
            {{"vkod", "002"}, {"vnev", "Törölt Zrt."}},
            {{"vkod", "003"},
             {"vnev", "Harmadik Bt."},
             {"irszam", "6720"},
             {"helyseg", "Szeged"},
             {"utca", "Tisza"},
             {"emelet", "2"},
             {"ajto", "5"}}},
           {2});
  writeOld("orbek21", oldLayout["orbek21"],
           {{{"vkod", "001"},
             {"szemszam", "1234567890"},
             {"nyilat", "M"},
             {"nev", "Kiss Anna"},
             {"allampolg", "magyar"},
             {"oszt16", "123456789"},
             {"jovedelem", "1000000"},
             {"szulido", "19800517"}},
            {{"vkod", "002"}, {"szemszam", "9999999999"}, {"nyilat", "M"}, {"nev", "Törölt"}},
            {{"vkod", "001"},
             {"szemszam", "2222222222"},
             {"nyilat", "K"},
             {"nev", "Ábel Béla"},
             {"allampolg", "MAGYAR"},
             {"allamkod", "RO"},
             {"oszt16p", "5"}},
            {{"vkod", "001"}, {"szemszam", "8888888888"}, {"nyilat", "E"}, {"nev", "Aaa Törölt"}},
            {{"vkod", "003"},
             {"szemszam", "3333333333"},
             {"nyilat", "M"},
             {"nev", "Zoltán Éva"},
             {"allampolg", "NÉMET"}}},
           {2, 4});
  writeOld("eltar21", oldLayout["eltar21"],
           {{{"vkod", "001"},
             {"szemszam", "1234567890"},
             {"csnev", "Kiss"},
             {"utonev1", "Peti"},
             {"eszulido", "20100102"}},
            {{"vkod", "001"}, {"szemszam", "0000000000"}, {"csnev", "Törölt"}},
            {{"vkod", "003"}, {"szemszam", "3333333333"}, {"csnev", "Zoltán"}, {"utonev1", "Ági"}}},
           {2});
  fs::copy_file("xxx/kozter.dbf", "kozter.dbf");
  writeOldIndex("vallal", "vallal", "vkod");
  writeOldIndex("eltar21", "eltar21", "vkod+szemszam");
  writeOldIndex("orbek21", "orbek21", "vkod+HUNGORD(nev)");
  writeOldIndex("orbek21", "orbek212", "vkod+szemszam+nyilat");

  keys->key(13).type("0").type("N").key(13);
  ASSERT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_FALSE(has("gond.baj"));
  EXPECT_FALSE(has("temp.dbf"));

  // Read back by the independent reader.
  ASSERT_EQ(platform::runProgram({"/usr/bin/python3", "-c", kReader, "read.txt", "konstans.dbf",
                                  "vallal.dbf", "orbek21.dbf", "eltar21.dbf"}),
            0);
  std::string got = readFile("read.txt");
  fs::remove("read.txt");
  std::string want =
      fieldList(newLayout["konstans"]) + "\n" +
      "NYOMTIP=1|KPAGE=1|KKAR852=1|NPRPORT=2|KHPAUTO=1\n"
      "deleted=0\n" +
      fieldList(newLayout["vallal"]) + "\n" +
      "VKOD=001|VNEV=Első Kft.|IRSZAM=1111|HELYSEG=Budapest|UTCA=Fő|KOZTER=utca|HAZSZAM=1|"
      "IRSZAM2=1111|HELYSEG2=Budapest|UTCA2=Fő|KOZTER2=utca|HAZSZAM2=1\n"
      "VKOD=003|VNEV=Harmadik Bt.|IRSZAM=6720|HELYSEG=Szeged|UTCA=Tisza|EMELET=2|AJTO=5|"
      "IRSZAM2=6720|HELYSEG2=Szeged|UTCA2=Tisza|EMELET2=2|AJTO2=5\n"
      "deleted=0\n" +
      fieldList(newLayout["orbek21"]) + "\n" +
      "VKOD=001|SZEMSZAM=1234567890|NYILAT=M|NEV=Kiss Anna|SZULIDO=1980-05-17|ALLAMPOLG=magyar|"
      "ALLAMKOD=HU|JOVEDELEM=1000000|OSZT16=123456789\n"
      "VKOD=001|SZEMSZAM=2222222222|NYILAT=K|NEV=Ábel Béla|ALLAMPOLG=MAGYAR|ALLAMKOD=RO|"
      "OSZT16P=5\n"
      "VKOD=003|SZEMSZAM=3333333333|NYILAT=M|NEV=Zoltán Éva|ALLAMPOLG=NÉMET\n"
      "deleted=0\n" +
      fieldList(newLayout["eltar21"]) + "\n" +
      "VKOD=001|SZEMSZAM=1234567890|CSNEV=Kiss|UTONEV1=Peti|ESZULIDO=2010-01-02\n"
      "VKOD=003|SZEMSZAM=3333333333|CSNEV=Zoltán|UTONEV1=Ági\n"
      "deleted=0\n";
  EXPECT_EQ(got, want);

  // The indexes hold the new record numbers.
  EXPECT_EQ(walk("vallal", "vallal", "vkod"), (std::vector<std::string>{"001", "003"}));
  EXPECT_EQ(walk("eltar21", "eltar21", "csnev"),
            (std::vector<std::string>{"Kiss                     ", "Zoltán                   "}));
  EXPECT_EQ(walk("orbek21", "orbek21", "szemszam"),
            (std::vector<std::string>{"2222222222", "1234567890", "3333333333"}));
  EXPECT_EQ(walk("orbek21", "orbek212", "szemszam+nyilat"),
            (std::vector<std::string>{"1234567890M", "2222222222K", "3333333333M"}));

  // A second start finds nothing to do.
  auto before = snapshot();
  keys->key(13).type("0").type("N").key(13);
  ASSERT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  auto after = snapshot();
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " changed";
  }
}

}  // namespace
}  // namespace shell::test
