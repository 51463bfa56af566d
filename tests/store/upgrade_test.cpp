/*
 * Tests of the table upgrades and index helpers. UJMEZOINSA adds fields, MEZOHMOD changes one
 * field's definition, and parseUjmezokLine with addListedFields reads a field list from
 * ujmezok.txt. INDEXELES and UJRAINDEX build indexes, and IDXJO checks a key for duplicates.
 * UpgradeTest creates an old-style orbek21 and reads back its structure and live records;
 * IndexTest adds persons to the shipped orbek21 for the index tests.
 */
#include "store/upgrade.h"
#include "fixture.h"
#include "runtime/lang/expr.h"
#include "store/netuse.h"
#include "store/store.h"

namespace store::test {
namespace {

// Builds one field definition; the decimals default to 0.
rt::FieldDef fd(const char* name, char type, int len, int dec = 0) {
  rt::FieldDef f;
  f.name = name;
  f.type = type;
  f.len = len;
  f.dec = dec;
  return f;
}

rt::Value n(double v) {
  return rt::Value::num(v);
}
// Converts the UTF-8 literal into the table's code page, so that stored and expected bytes compare
// equal.
rt::Value s(const char* v) {
  return rt::Value::str(rt::cp::fromUtf8(v));
}

struct UpgradeTest : StoreFixture {
  // An orbek21 of an older version: no EKHO fields, a narrow dividend.
  void makeOldOrbek() {
    makeTable(
        "orbek21",
        {fd("VKOD", 'C', 3), fd("SZEMSZAM", 'C', 10), fd("NYILAT", 'C', 1), fd("NEV", 'C', 30),
         fd("OSZT16", 'N', 9), fd("OSZT16P", 'N', 9), fd("ALLAMPOLG", 'C', 10),
         fd("ALLAMKOD", 'C', 2)},
        {{s("001"), s("8123456789"), s("M"), s("Ödön Ede"), n(123456789), n(5), s("magyar"), s("")},
         {s("001"), s("8000000000"), s("K"), s("törölt"), n(1), n(1), s(""), s("")},
         {s("002"), s("8234567890"), s("M"), s("Ábel Anna"), n(42), n(0), s("osztrák"), s("AT")}});
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(rt.areas().use("orbek21", o));
    // Record 2, "törölt", is marked deleted. That leaves two live records, which the rebuild tests
    // expect to see kept.
    rt.areas().used().goTo(2);
    rt.areas().used().deleteRecord();
    rt.areas().close();
  }
  // Opens the table exclusively in a new area, reads its structure and closes it, so the caller's
  // selection is left as it was.
  rt::Structure structure(const std::string& table) {
    rt::OpenOptions o;
    o.shared = false;
    o.newArea = true;
    EXPECT_TRUE(rt.areas().use(table, o));
    rt::Structure st = rt::structureOf(rt.areas().used());
    rt.areas().close();
    return st;
  }
  // Every live record as "field=value;..." in physical order.
  std::vector<std::string> records(const std::string& table) {
    rt::OpenOptions o;
    o.shared = false;
    o.newArea = true;
    EXPECT_TRUE(rt.areas().use(table, o));
    rt::WorkArea& a = rt.areas().used();
    std::vector<std::string> out;
    // Order 0 walks the records in physical order, not in any open index's order.
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip(1)) {
      std::string r;
      for (int i = 0; i < a.fieldCount(); ++i) {
        rt::Value v = a.get(i);
        r += a.field(i).name + "=" +
             (v.isStr() ? rt::cp::toUtf8(v.asStr()) : std::to_string(v.asNum())) + ";";
      }
      out.push_back(r);
    }
    rt.areas().close();
    return out;
  }
};

TEST_F(UpgradeTest, AddingFieldsKeepsDataDropsDeletedAndIsIdempotent) {
  makeOldOrbek();
  write(dir / "orbek21.ntx", "stale");
  write(dir / "orbek212.ntx", "stale");
  std::string row24 = row(24);
  // "nev" already exists as NEV under another case, so only EKHOHAT and EKHO1N are new. That gives
  // the 8 old fields plus 2.
  std::vector<NewField> add{{"ekhohat", 'C', 1, 0}, {"nev", 'C', 40, 0}, {"ekho1n", 'N', 9, 0}};
  ASSERT_TRUE(UJMEZOINSA(rt, "orbek21", add));
  EXPECT_EQ(row(24), row24);  // the message row came back

  rt::Structure st = structure("orbek21");
  ASSERT_EQ(st.size(), 10u);
  EXPECT_EQ(st[3].name, "NEV");
  EXPECT_EQ(st[3].len, 30);  // an existing field is left as it is
  EXPECT_EQ(st[8].name, "EKHOHAT");
  EXPECT_EQ(st[9].name, "EKHO1N");
  EXPECT_EQ(st[9].type, 'N');
  std::vector<std::string> recs = records("orbek21");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_NE(recs[0].find("NEV=Ödön Ede"), std::string::npos);
  EXPECT_NE(recs[0].find("OSZT16=123456789"), std::string::npos);
  // Added fields start blank: a space for the character field, and 0 (printed "0.000000") for the
  // number.
  EXPECT_NE(recs[0].find("EKHOHAT= ;EKHO1N=0"), std::string::npos);
  EXPECT_NE(recs[1].find("NEV=Ábel Anna"), std::string::npos);
  // Record numbers changed: the table's indexes must be built again.
  EXPECT_FALSE(fs::exists(dir / "orbek21.ntx"));
  EXPECT_FALSE(fs::exists(dir / "orbek212.ntx"));

  std::string bytes = slurp(dir / "orbek21.dbf");
  std::string screen = term->dump();
  // A second identical call must neither rewrite the table nor draw anything.
  ASSERT_TRUE(UJMEZOINSA(rt, "orbek21", add));
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), bytes);
  EXPECT_EQ(term->dump(), screen);
}

TEST_F(UpgradeTest, WideningAFieldKeepsValuesAndRunsOnce) {
  makeOldOrbek();
  // OSZT16 goes from width 9 to 10. Its stored values must survive the rebuild, and the deleted
  // record is still not counted.
  ASSERT_TRUE(MEZOHMOD(rt, "orbek21", "oszt16", 'N', 10, 0));
  rt::Structure st = structure("orbek21");
  EXPECT_EQ(st[4].len, 10);
  EXPECT_EQ(st[5].len, 9);  // "oszt16" names the first field it begins
  std::vector<std::string> recs = records("orbek21");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_NE(recs[0].find("OSZT16=123456789"), std::string::npos);
  std::string bytes = slurp(dir / "orbek21.dbf");
  ASSERT_TRUE(MEZOHMOD(rt, "orbek21", "oszt16", 'N', 10, 0));
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), bytes);
  // No such field: nothing happens.
  ASSERT_TRUE(MEZOHMOD(rt, "orbek21", "nincs", 'N', 10, 0));
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), bytes);
}

// While another seat holds the table exclusively, UJMEZOINSA fails and leaves the file unchanged.
// The hold is released before the bytes are read back.
TEST_F(UpgradeTest, TableHeldElsewhereIsNotRebuilt) {
  makeOldOrbek();
  std::string bytes = slurp(dir / "orbek21.dbf");
  OtherSeat other("orbek21", OtherSeat::Hold::Exclusive);
  ASSERT_TRUE(other.ready());
  EXPECT_FALSE(UJMEZOINSA(rt, "orbek21", {{"uj", 'C', 2, 0}}));
  other.release();
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), bytes);
}

// The cases pin a fixed-column layout. The name ends before column 12, which holds the type, and
// the width sits in columns 15-16 with the decimals after it. A trailing CR is allowed and missing
// decimals read as 0. A misplaced or bad type, a non-digit or zero width, decimals on a character
// field, a name that starts with a digit, is blank or holds a space, a truncated line, and a
// number wider than 24 are all refused.
TEST(UjmezokLineTest, Columns) {
  struct Case {
    const char* line;
    bool ok;
    const char* name;
    char type;
    int len, dec;
  } cases[] = {
      {"mezo01     C  10  0", true, "mezo01", 'C', 10, 0},
      {"osszeg     N   9  2\r", true, "osszeg", 'N', 9, 2},
      {"osszeg     N 9    2", false, "", 'C', 0, 0},  // width outside columns 15-16
      {"kelt       D   8  0", true, "kelt", 'D', 8, 0},
      {"jelzo      L   1", true, "jelzo", 'L', 1, 0},  // decimals column missing: 0
      {"mezo01xC  10  0", false, "", 'C', 0, 0},
      {"mezo01     X  10  0", false, "", 'C', 0, 0},
      {"mezo01     C  1x  0", false, "", 'C', 0, 0},
      {"mezo01     C   0  0", false, "", 'C', 0, 0},
      {"mezo01     C  10  2", false, "", 'C', 0, 0},
      {"1mezo      C  10  0", false, "", 'C', 0, 0},
      {"           C  10  0", false, "", 'C', 0, 0},
      {"mezo01     C", false, "", 'C', 0, 0},
      {"ab cd      C  10  0", false, "", 'C', 0, 0},
      {"nagy       N  25  0", false, "", 'C', 0, 0},  // wider than a number can be
  };
  for (const Case& c : cases) {
    NewField f;
    EXPECT_EQ(parseUjmezokLine(c.line, f), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(f.len, c.len);
    EXPECT_EQ(f.dec, c.dec);
  }
}

TEST_F(UpgradeTest, UjmezokAddsItsFieldsAndTheHazhoFields) {
  makeOldOrbek();
  // The CRLF line ends, the empty line and the trailing 0x1a end-of-file byte must all be
  // tolerated.
  write(dir / "ujmezok.txt", "mezo01     C  10  0\r\n\r\nadat02     N   8  0\r\n\x1a");
  ASSERT_TRUE(addListedFields(rt));
  rt::Structure st = structure("orbek21");
  // The two listed fields follow the 8 old ones. After them come 24 HAZHO fields, HAZHO101-112
  // then HAZHO201-212, each one character wide.
  ASSERT_EQ(st.size(), 8u + 2u + 24u);
  EXPECT_EQ(st[8].name, "MEZO01");
  EXPECT_EQ(st[8].len, 10);
  EXPECT_EQ(st[9].name, "ADAT02");
  EXPECT_EQ(st[10].name, "HAZHO101");
  EXPECT_EQ(st[21].name, "HAZHO112");
  EXPECT_EQ(st[22].name, "HAZHO201");
  EXPECT_EQ(st[33].name, "HAZHO212");
  EXPECT_EQ(st[33].len, 1);
}

TEST_F(UpgradeTest, MalformedUjmezokLineIsReportedAndAddsNothing) {
  makeOldOrbek();
  write(dir / "ujmezok.txt", "mezo01     C  10  0\r\nrossz sor\r\n");
  std::string bytes = slurp(dir / "orbek21.dbf");
  std::string message;
  keys->look([&] { message = term->dump(); }).key(kEnter);
  EXPECT_FALSE(addListedFields(rt));
  EXPECT_NE(message.find("ujmezok.txt"), std::string::npos);
  EXPECT_NE(message.find("2. sor"), std::string::npos);
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), bytes);
}

TEST_F(UpgradeTest, UnreadableUjmezokIsReportedAndAddsNothing) {
  makeOldOrbek();
  // A directory at the file's name makes the file exist but fail to read.
  fs::create_directories(dir / "ujmezok.txt");  // there, but no file to read
  std::string bytes = slurp(dir / "orbek21.dbf");
  std::string message;
  keys->look([&] { message = term->dump(); }).key(kEnter);
  EXPECT_FALSE(addListedFields(rt));
  EXPECT_NE(message.find("ujmezok.txt fájl olvasási hiba"), std::string::npos) << message;
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), bytes);
}

// Without ujmezok.txt the call succeeds and changes nothing.
TEST_F(UpgradeTest, NoUjmezokNoFields) {
  makeOldOrbek();
  std::string bytes = slurp(dir / "orbek21.dbf");
  EXPECT_TRUE(addListedFields(rt));
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), bytes);
}

struct IndexTest : UpgradeTest {
  // The shipped orbek21 starts empty, so these become records 1-5. Records 2 and 4 share SZEMSZAM
  // 8000000001 and differ only in NYILAT, so only the full VKOD+SZEMSZAM+NYILAT key tells them
  // apart.
  void addPersons() {
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(rt.areas().use("orbek21", o));
    rt::WorkArea& a = rt.areas().used();
    struct P {
      const char* vkod;
      const char* szemszam;
      const char* nyilat;
      const char* nev;
    } people[] = {{"002", "8000000002", "M", "zoltán"},
                  {"001", "8000000001", "M", "Ödön"},
                  {"001", "8000000003", "K", "ábel"},
                  {"001", "8000000001", "K", "Béla"},
                  {"001", "8000000004", "M", "Oszkár"}};
    for (const P& p : people) {
      a.appendBlank();
      a.put(a.fieldPos("VKOD") - 1, s(p.vkod));
      a.put(a.fieldPos("SZEMSZAM") - 1, s(p.szemszam));
      a.put(a.fieldPos("NYILAT") - 1, s(p.nyilat));
      a.put(a.fieldPos("NEV") - 1, s(p.nev));
    }
    a.commit();
    rt.areas().close();
  }
};

TEST_F(IndexTest, IndexelesCreatesTheFourIndexFilesAndLeavesExistingOnes) {
  copyShipped();
  addPersons();
  // INDEXELES builds the four index files and leaves the last table it used open.
  INDEXELES(rt);
  for (const char* f : {"vallal.ntx", "eltar21.ntx", "orbek21.ntx", "orbek212.ntx"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  EXPECT_NE(rt.areas().cur(), nullptr);  // the last table stays open
  rt.areas().closeAll();

  // The name order: per company, upper-cased, in the Hungarian collation.
  ASSERT_TRUE(NETUSE(rt, "orbek21", false, false, "ORBEK"));
  // Opened in this order, orbek21 is order 1 (names) and orbek212 is order 2, the key order used
  // for seek below.
  rt.areas().used().openIndex("orbek21");
  rt.areas().used().openIndex("orbek212");
  rt::WorkArea& a = rt.areas().used();
  std::vector<std::string> names;
  for (a.goTop(); !a.eof(); a.skip(1))
    names.push_back(rt::cp::toUtf8(a.get(a.fieldPos("NEV") - 1).asStr().substr(0, 6)));
  // Company 001 comes first, then 002. Within it the collation ignores case and puts Ö after O; a
  // six-byte cut keeps the padding.
  EXPECT_EQ(names, (std::vector<std::string>{"ábel  ", "Béla  ", "Oszkár", "Ödön  ", "zoltán"}));
  a.setOrder(2);
  // 001 + 8000000001 + K is record 4, Béla, and not record 2, which has the same number with M.
  EXPECT_TRUE(a.seek(s("0018000000001K")));
  EXPECT_EQ(a.recno(), 4u);
  rt.areas().closeAll();

  // Existing files are left as they are.
  auto stamp = fs::last_write_time(dir / "orbek21.ntx");
  std::string bytes = slurp(dir / "orbek21.ntx");
  INDEXELES(rt);
  EXPECT_EQ(slurp(dir / "orbek21.ntx"), bytes);
  EXPECT_EQ(fs::last_write_time(dir / "orbek21.ntx"), stamp);
}

TEST_F(IndexTest, UjraindexRebuildsWhatWasDeleted) {
  copyShipped();
  write(dir / "vallal.ntx", "garbage");
  write(dir / "orbek2.ntx", "import order");
  // UJRAINDEX removes the stray orbek2.ntx and rebuilds vallal.ntx, whose key must read back as
  // "vkod".
  UJRAINDEX(rt);
  rt.areas().closeAll();
  EXPECT_FALSE(fs::exists(dir / "orbek2.ntx"));
  EXPECT_NE(slurp(dir / "vallal.ntx"), "garbage");
  ASSERT_TRUE(NETUSE(rt, "vallal", false));
  rt.areas().used().openIndex("vallal");
  EXPECT_EQ(rt.areas().used().index(1)->keyExpr(), "vkod");
}

// IDXJO evaluates the key from the memory variables and looks for it in the given order. With
// FELVITEL false the current record's own key is allowed; with it true any match is refused. Each
// refusal shows a message that consumes one Enter, and afterwards order 1 is restored.
TEST_F(IndexTest, IdxjoRefusesAnotherRecordsKeyOnly) {
  copyShipped();
  addPersons();
  INDEXELES(rt);
  rt.areas().closeAll();
  ASSERT_TRUE(NETUSE(rt, "orbek21", false, false, "ORBEK"));
  rt.areas().used().openIndex("orbek21");
  rt.areas().used().openIndex("orbek212");
  rt::WorkArea& a = rt.areas().used();
  rt::Memvars& m = rt.memvars();
  m.declarePublic("XVKOD") = s("001");
  m.declarePublic("XSZEMSZAM") = s("8000000001");
  m.declarePublic("XNYILAT") = s("K");
  m.declarePublic("FELVITEL") = rt::Value::logical(false);
  const char* key = "Xvkod+Xszemszam+Xnyilat";

  // Editing record 4 itself: its own key is free.
  a.goTo(4);
  EXPECT_TRUE(IDXJO(rt, key, 2));
  EXPECT_EQ(a.recno(), 4u);
  EXPECT_EQ(a.order(), 1);

  // Adding a new record with that key: refused with the message.
  m.assign("FELVITEL", rt::Value::logical(true));
  std::string message;
  keys->look([&] { message = term->dump(); }).key(kEnter);
  EXPECT_FALSE(IDXJO(rt, key, 2));
  EXPECT_NE(message.find("Ez már volt. Nem lehet újra felvinni !"), std::string::npos);
  // A refused addition leaves the area at end of file.
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.order(), 1);

  // Editing record 1 (002, M) but typing record 4's key: refused.
  m.assign("FELVITEL", rt::Value::logical(false));
  a.goTo(1);
  keys->key(kEnter);
  EXPECT_FALSE(IDXJO(rt, key, 2));
  // After a refused edit the record pointer is back on the record being edited.
  EXPECT_EQ(a.recno(), 1u);

  // A free key passes; so does leaving the field upwards.
  m.assign("XNYILAT", s("E"));
  EXPECT_TRUE(IDXJO(rt, key, 2));
  // As an entry field's validation names it.
  registerStoreFunctions(rt);
  // Once the store functions are registered, the same check can be reached by name from expression
  // text, as a field's validation does.
  EXPECT_TRUE(rt::evalText(rt, "IDXJO('Xvkod+Xszemszam+Xnyilat', 2)").asLogical());
  m.assign("XNYILAT", s("K"));
  keys->key(kEnter);
  EXPECT_FALSE(rt::evalText(rt, "IDXJO('Xvkod+Xszemszam+Xnyilat', 2)").asLogical());
  m.assign("XNYILAT", s("K"));
  // The key is taken again here, yet it passes because the last key was Up, which skips the check.
  // left() == 0 shows that each refusal used exactly its one Enter.
  rt.keyboard().setLastKey(kUp);
  EXPECT_TRUE(IDXJO(rt, key, 2));
  EXPECT_EQ(keys->left(), 0u);
}

}  // namespace
}  // namespace store::test
