/*
 * Checks the tables shipped with the program. Each built .dbf must match its text form in
 * data/xxx, and the text parser must reject malformed input naming the line. seedFromShipped must
 * copy only the tables that are missing, and upgradeTables must build a fresh installation once
 * and leave it alone on a second run.
 */
#include "store/shipped.h"

#include <algorithm>
#include <cctype>
#include "fixture.h"

namespace store::test {
namespace {

using ShippedTest = StoreFixture;

fs::path sourceDir() {
  return fs::path(ORBEK_SOURCE_DIR) / "data" / "xxx";
}

// Every .txt text form is parsed, and the .dbf of the same lower-cased stem is opened from
// shippedDir. Its field list and record count must equal the parsed ones. Exactly 8 text forms are
// expected.
TEST_F(ShippedTest, BuiltTablesMatchTheirTextForm) {
  int tables = 0;
  for (const auto& e : fs::directory_iterator(sourceDir())) {
    if (e.path().extension() != ".txt") continue;
    ++tables;
    ShippedTable t;
    std::string error;
    ASSERT_TRUE(parseShippedTable(slurp(e.path()), t, error)) << error;
    std::string stem = e.path().stem().string();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    fs::path dbf = shippedDir() / (stem + ".dbf");
    ASSERT_TRUE(fs::exists(dbf)) << dbf;
    rt::OpenOptions o;
    o.shared = true;
    o.newArea = true;
    ASSERT_TRUE(rt.areas().use(dbf.string(), o));
    rt::WorkArea& a = rt.areas().used();
    rt::Structure st = rt::structureOf(a);
    ASSERT_EQ(st.size(), t.fields.size()) << dbf;
    for (size_t i = 0; i < st.size(); ++i) {
      EXPECT_EQ(st[i].name, t.fields[i].name);
      EXPECT_EQ(st[i].type, t.fields[i].type);
      EXPECT_EQ(st[i].len, t.fields[i].len);
      EXPECT_EQ(st[i].dec, t.fields[i].dec);
    }
    EXPECT_EQ(a.recCount(), t.rows.size()) << dbf;
    rt.areas().close();
  }
  EXPECT_EQ(tables, 8);
}

TEST_F(ShippedTest, KonstansHasOneRecordAndKozterItsTypes) {
  rt::OpenOptions o;
  o.shared = true;
  ASSERT_TRUE(rt.areas().use((shippedDir() / "konstans.dbf").string(), o));
  rt::WorkArea& k = rt.areas().used();
  EXPECT_EQ(k.recCount(), 1u);
  k.goTop();
  // fieldPos is 1-based while get takes a 0-based index, hence the - 1 here and throughout.
  EXPECT_EQ(k.get(k.fieldPos("NYOMTIP") - 1).asNum(), 0);
  rt.areas().close();

  ASSERT_TRUE(rt.areas().use((shippedDir() / "kozter.dbf").string(), o));
  rt::WorkArea& z = rt.areas().used();
  std::vector<std::string> names;
  for (z.goTop(); !z.eof(); z.skip(1)) {
    // Values are stored in the table's code page, so they are converted to UTF-8 before comparing.
    // The trim keeps up to the last non-blank; for an all-blank value npos + 1 wraps to 0, which
    // gives an empty name.
    std::string v = rt::cp::toUtf8(z.get(0).asStr());
    names.push_back(v.substr(0, v.find_last_not_of(' ') + 1));
  }
  ASSERT_GE(names.size(), 40u);
  EXPECT_EQ(names.front(), "akna");
  EXPECT_NE(std::find(names.begin(), names.end(), "dűlő"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "utca"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "tér"), names.end());
  rt.areas().close();
}

TEST(ShippedParseTest, MalformedTextsNameTheirLine) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"# c\nvkod C 3 0\n", "line 2"},                             // no "---"
      {"---\n", "line 1"},                                         // no fields
      {"vkod C 3\n---\n", "line 1"},                               // decimals missing
      {"vkod C 3 0\nnev X 5 0\n---\n", "line 3"},                  // bad type, found at "---"
      {"vkod C 3 0\nosszeg N 5 0\n---\n001|12\n002\n", "line 5"},  // too few values
      {"osszeg N 5 0\n---\n12x\n", "line 3"},                      // not a number
      {"kelt D 8 0\n---\n20210230\n", "line 3"},                   // no such day
  };
  for (const Case& c : cases) {
    ShippedTable t;
    std::string error;
    EXPECT_FALSE(parseShippedTable(c.text, t, error)) << c.text;
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
  }
  ShippedTable t;
  std::string error;
  // Comment lines are accepted before and after "---" and the empty line is skipped. A lone "|" is
  // a row of empty values, so two rows result.
  ASSERT_TRUE(parseShippedTable("# x\nnev C 5 0\nkelt D 8 0\n---\n# source: y\nÁ|20210101\n\n|\n",
                                t, error))
      << error;
  EXPECT_EQ(t.rows.size(), 2u);
}

// The shipped tables are copied into dir/xxx as the source of the seeding. VALLAL.DBF already
// exists under another case, so it must be kept and not overwritten. When anything was copied, the
// stale vallal.ntx is removed.
TEST_F(ShippedTest, SeedingCopiesMissingTablesAndDropsIndexes) {
  fs::create_directories(dir / "xxx");
  for (const auto& e : fs::directory_iterator(shippedDir()))
    fs::copy_file(e.path(), dir / "xxx" / e.path().filename());
  write(dir / "VALLAL.DBF", "keep");  // present under another case
  write(dir / "vallal.ntx", "x");
  EXPECT_EQ(seedFromShipped(rt), 4);
  EXPECT_EQ(slurp(dir / "VALLAL.DBF"), "keep");
  EXPECT_TRUE(fs::exists(dir / "orbek21.dbf"));
  EXPECT_FALSE(fs::exists(dir / "seg21m30.dbf"));  // read in "xxx"
  EXPECT_FALSE(fs::exists(dir / "vallal.ntx"));
  write(dir / "vallal.ntx", "x");
  // A second seeding copies nothing and therefore leaves the new index in place.
  EXPECT_EQ(seedFromShipped(rt), 0);
  EXPECT_TRUE(fs::exists(dir / "vallal.ntx"));
}

// On a fresh installation the upgrade writes gond.baj and builds the four indexes. It also adds
// the newer fields; each of the four tables checked must have its named field. A second run must
// leave orbek21.dbf byte for byte as it was.
TEST_F(ShippedTest, UpgradeOfAFreshInstallationBuildsEverything) {
  copyShipped();
  upgradeTables(rt);
  rt.areas().closeAll();
  EXPECT_TRUE(fs::exists(dir / "gond.baj"));
  for (const char* f : {"vallal.ntx", "eltar21.ntx", "orbek21.ntx", "orbek212.ntx"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  rt::OpenOptions o;
  o.shared = false;
  for (auto [table, field] : {std::pair{"konstans", "KWWWELLEN"},
                              {"vallal", "AJTO2"},
                              {"orbek21", "EKHO3_EG"},
                              {"eltar21", "ELTKOD12"}}) {
    ASSERT_TRUE(rt.areas().use(table, o));
    EXPECT_NE(rt.areas().used().fieldPos(field), 0) << table << " " << field;
    rt.areas().close();
  }
  // A second start changes no table.
  std::string orbek = slurp(dir / "orbek21.dbf");
  upgradeTables(rt);
  rt.areas().closeAll();
  EXPECT_EQ(slurp(dir / "orbek21.dbf"), orbek);
}

}  // namespace
}  // namespace store::test
