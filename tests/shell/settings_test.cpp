// The settings load (KONSBE), the seeding of `konstans` (KONS_INI) and the
// record buffer's refusal of numbers too wide for their field (CSERE).
#include "shell/fixture.h"

namespace shell::test {
namespace {

class SettingsTest : public ShellTest {
 protected:
  void SetUp() override {
    programDir();
    // The fixture's konstans table is copied from the xxx directory, and each test overwrites its
    // first record before calling the code under test.
    fs::copy_file("xxx/konstans.dbf", "konstans.dbf");
    rt.memvars().declarePublic("PRGDIR");
    // PRGDIR is the base of the printer file name for PDF output; for example, nyomtip 1 with
    // nprport 7 expects KPRPORT "\ORBEK21\DOSPRINT.PRN".
    rt.memvars().assign("PRGDIR", rt::Value::str("\\ORBEK21"));
  }
  // Writes v[i] into field i of the first record with the table opened exclusively. It then closes
  // every area so that KONSBE and KONS_INI must open konstans themselves.
  void setKonstans(std::vector<int> v) {
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(rt.areas().use("konstans", o));
    rt::WorkArea& a = rt.areas().used();
    a.goTop();
    for (size_t i = 0; i < v.size(); ++i) a.put(static_cast<int>(i), rt::Value::integer(v[i]));
    rt.areas().closeAll();
  }
  // Reads the first five fields of the first record as ints through a shared open, then closes all
  // areas again.
  std::vector<int> konstans() {
    std::vector<int> out;
    rt::OpenOptions o;
    o.shared = true;
    EXPECT_TRUE(rt.areas().use("konstans", o));
    rt::WorkArea& a = rt.areas().used();
    a.goTop();
    for (int i = 0; i < 5; ++i) out.push_back(static_cast<int>(a.get(i).asNum()));
    rt.areas().closeAll();
    return out;
  }
  // Yields "?" when the variable is missing or is not a string, so a failed expectation prints a
  // value instead of dereferencing null.
  std::string str(const char* name) {
    rt::Value* v = rt.memvars().find(name);
    return v && v->isStr() ? rt::cp::toUtf8(v->asStr()) : "?";
  }
  double num(const char* name) {
    rt::Value* v = rt.memvars().find(name);
    return v && v->isNum() ? v->asNum() : -1;
  }
};

// The first four fields are written into konstans; the rest are the memory variables KONSBE must
// derive from them.
struct PrinterCase {
  int nyomtip, kpage, kkar852, nprport;
  const char* temp;  // TEMP, nullptr: unset
  const char* knyomtip;
  int npage;
  const char* eprport;
  const char* kprport;
  bool lkar852;
};

TEST_F(SettingsTest, KonsbeDerivesThePrinterVariables) {
  const PrinterCase cases[] = {
      {2, 2, 1, 1, nullptr, "HP", 64, "LPT1", "LPT1", true},
      {2, 1, 1, 4, nullptr, "HP", 72, "LPT4", "LPT4", true},
      {2, 2, 2, 5, nullptr, "EPSON", 64, "LPT5", "C:\\PRTWRK\\PRTWIN.PRN", false},
      {2, 2, 1, 6, "C:\\TEMP", "EPSON", 64, "USB", "C:\\TEMP\\DOSPRINT.PRN", true},
      {1, 2, 1, 7, nullptr, "EPSON", 64, "PDF", "\\ORBEK21\\DOSPRINT.PRN", true},
      {1, 1, 1, 2, nullptr, "EPSON", 72, "LPT2", "LPT2", true},
      {0, 0, 0, 0, nullptr, "EPSON", 64, "LPT1", "LPT1", true},
  };
  // TEMP is process-wide and the cases set or unset it, so its old value is restored after the
  // loop.
  const char* oldTemp = std::getenv("TEMP");
  std::string savedTemp = oldTemp ? oldTemp : "";
  for (const PrinterCase& c : cases) {
    SCOPED_TRACE("nyomtip " + std::to_string(c.nyomtip) + " nprport " + std::to_string(c.nprport));
    // The fifth konstans field is 1 in every case; only the first four vary.
    setKonstans({c.nyomtip, c.kpage, c.kkar852, c.nprport, 1});
    if (c.temp)
      setenv("TEMP", c.temp, 1);
    else
      unsetenv("TEMP");
    // Traced from the fourth case: nprport 6 with TEMP "C:\TEMP" yields EPRPORT "USB" and KPRPORT
    // "C:\TEMP\DOSPRINT.PRN".
    KONSBE(rt);
    EXPECT_EQ(str("KNYOMTIP"), c.knyomtip);
    EXPECT_EQ(num("NPAGE"), c.npage);
    EXPECT_EQ(str("EPRPORT"), c.eprport);
    EXPECT_EQ(str("KPRPORT"), c.kprport);
    // The control strings follow the derived type (HP only on LPT1-LPT4).
    EXPECT_EQ(str("COBE"), std::string(c.knyomtip) == "HP" ? "\x1b(s16.67H" : "\x0f");
    rt::Value* l = rt.memvars().find("LKAR852");
    ASSERT_TRUE(l && l->isLogical());
    EXPECT_EQ(l->asLogical(), c.lkar852);
    // Without LKAR852, A_ holds the single byte 0x8F converted to UTF-8 rather than "Á".
    EXPECT_EQ(str("A_"), c.lkar852 ? "Á" : rt::cp::toUtf8(rt::Bytes(1, '\x8f')));
    // KONSBE must leave no current area with an open table.
    EXPECT_EQ(rt.areas().cur() ? rt.areas().cur()->dbf().isOpen() : false, false);
  }
  if (oldTemp)
    setenv("TEMP", savedTemp.c_str(), 1);
  else
    unsetenv("TEMP");
}

// An all-zero record gets the defaults {2, 2, 1, 1, 1}; a record with any settings made is kept as
// it is.
TEST_F(SettingsTest, SeedingWithoutPayrollSettingsTakesTheDefaults) {
  setKonstans({0, 0, 0, 0, 0});
  KONS_INI(rt);
  EXPECT_EQ(konstans(), (std::vector<int>{2, 2, 1, 1, 1}));
  // Settings once made are left alone.
  setKonstans({1, 1, 2, 3, 2});
  KONS_INI(rt);
  EXPECT_EQ(konstans(), (std::vector<int>{1, 1, 2, 3, 2}));
}

// Settings are taken from tevo/global.dbf. In the first case EPSON maps to 1, page 72 to 1, 852 to
// 1, LPT2 to 2 and Igen to 1.
TEST_F(SettingsTest, SeedingFromThePayrollProgramsSettings) {
  fs::create_directories(root + "/tevo");
  struct Case {
    std::string rows;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"KNYOMTIP|EPSON\nKPAGE|72\nKKAR852|852\nKPRPORT|LPT2\nKHPAUTO|Igen\n", {1, 1, 1, 2, 1}},
      {"KNYOMTIP|HP\nKPAGE|64\nKKAR852|CWI\nKPRPORT|LPT3\nKHPAUTO|Nem\n", {2, 2, 2, 3, 2}},
      // Missing rows leave `ertek` blank.
      {"MASIK|x\n", {2, 2, 2, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // The text table lists field specs, then "---", then one row per line with "|" between the
    // values.
    writeTextTable("valt C 10 0\nertek C 20 0\n---\n" + c.rows, root + "/tevo/global.dbf");
    setKonstans({0, 0, 0, 0, 0});
    KONS_INI(rt);
    EXPECT_EQ(konstans(), c.want);
  }
}

// PUBI and BEOLV load the proba record into X-prefixed memory variables such as XNEV and XOSSZEG,
// which CSERE writes back.
class BufferTest : public ShellTest {
 protected:
  void SetUp() override {
    programDir();
    writeTextTable("vkod C 3 0\nnev C 20 0\nosszeg N 9 0\narany N 6 2\n---\n001|Kiss Anna|5|1.5\n",
                   "proba.dbf");
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(rt.areas().use("proba", o));
    PUBI(rt);
    BEOLV(rt);
  }
};

// osszeg is N 9 0, so 1000000000 (ten digits) is refused with a row-24 note that waits for Enter.
// The other fields are still written.
TEST_F(BufferTest, CsereRefusesANumberTooWideForItsField) {
  rt::Memvars& m = rt.memvars();
  EXPECT_EQ(rt::cp::toUtf8(m.find("XNEV")->asStr()), "Kiss Anna           ");
  m.assign("XOSSZEG", rt::Value::integer(1000000000));
  m.assign("XARANY", rt::Value::num(999.99, 6, 2));
  m.assign("XNEV", rt::Value::str("Nagy Béla"_852));
  std::string note;
  keys->look([&] { note = trimmedRow(24); }).key(13);
  CSERE(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(note, "Túl nagy szám: 001 Nagy Béla osszeg 1000000000");
  EXPECT_EQ(trimmedRow(24), "");
  rt::WorkArea& a = rt.areas().used();
  EXPECT_EQ(a.get(2).asNum(), 5);       // kept
  EXPECT_EQ(a.get(3).asNum(), 999.99);  // fits N 6 2
  EXPECT_EQ(rt::cp::toUtf8(a.get(1).asStr()), "Nagy Béla           ");

  // The widest number that fits goes in without a word.
  m.assign("XOSSZEG", rt::Value::integer(999999999));
  CSERE(rt);
  EXPECT_EQ(a.get(2).asNum(), 999999999);
}

// The sign takes a column: -99999999 is nine characters and fits N 9 0, while -100000000 is ten.
// Likewise -99.99 fits N 6 2 but -100.00 does not.
TEST_F(BufferTest, CsereRefusesANegativeNumberWhoseSignDoesNotFit) {
  rt::Memvars& m = rt.memvars();
  struct Case {
    double osszeg, arany;  // N 9 0, N 6 2
    bool refused;
    const char* note;
  } cases[] = {
      {-99999999, -99.99, false, ""},
      {-100000000, 0, true, "Túl nagy szám: 001 Kiss Anna            osszeg -100000000"},
      {0, -100, true, "Túl nagy szám: 001 Kiss Anna            arany -100.00"},
  };
  rt::WorkArea& a = rt.areas().used();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // BEOLV reloads the record before each case, so the kept values are those the previous case
    // left.
    BEOLV(rt);
    double keptOsszeg = a.get(2).asNum(), keptArany = a.get(3).asNum();
    m.assign("XOSSZEG", rt::Value::num(c.osszeg, 12, 0));
    m.assign("XARANY", rt::Value::num(c.arany, 8, 2));
    std::string note;
    if (c.refused) keys->look([&] { note = trimmedRow(24); }).key(13);
    CSERE(rt);
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(note, c.note);
    if (c.refused) {
      // The refused field keeps its stored value; a field assigned 0 in that case is written as 0.
      EXPECT_EQ(a.get(2).asNum(), c.osszeg ? keptOsszeg : 0);
      EXPECT_EQ(a.get(3).asNum(), c.arany ? keptArany : 0);
    } else {
      EXPECT_EQ(a.get(2).asNum(), c.osszeg);
      EXPECT_EQ(a.get(3).asNum(), c.arany);
    }
  }
}

// INI fills character fields with spaces to their width and sets numeric fields to 0.
TEST_F(BufferTest, IniBlanksEveryFieldByType) {
  INI(rt);
  rt::Memvars& m = rt.memvars();
  EXPECT_EQ(m.find("XVKOD")->asStr(), "   ");
  EXPECT_EQ(m.find("XOSSZEG")->asNum(), 0);
  EXPECT_TRUE(m.find("XARANY")->isNum());
}

}  // namespace
}  // namespace shell::test
