// Tables seen through the expression language: filters as text, fields by
// bare name and through an alias, the table functions.
#include <gtest/gtest.h>

#include "runtime/lang/expr.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::TempDir;

// Creates the table and opens it under the alias ORBEK, which the `ORBEK->` filter and the alias
// lookups below rely on. It appends records 1 to 4 with NYILAT values M, K, E and M, and leaves
// the area on record 1.
void makeOrbek(Runtime& rt, const std::string& path) {
  ASSERT_TRUE(
      createTable(rt, path, {{"VKOD", 'C', 3, 0}, {"NEV", 'C', 20, 0}, {"NYILAT", 'C', 1, 0}}));
  ASSERT_TRUE(rt.areas().use(path, {.alias = "ORBEK"}));
  WorkArea& a = rt.areas().used();
  const char* rows[][3] = {{"001", "Kiss Anna", "M"},
                           {"001", "Nagy Béla", "K"},
                           {"002", "Kovács Éva", "E"},
                           {"002", "Szabó Ödön", "M"}};
  for (auto& r : rows) {
    ASSERT_TRUE(a.appendBlank());
    for (int i = 0; i < 3; ++i) a.put(i, Value::str(r[i]));
  }
  a.goTop();
}

std::vector<uint32_t> visibleRecords(WorkArea& a) {
  std::vector<uint32_t> out;
  // Walks with skip from the top, so only records that pass the active filter are collected.
  for (a.goTop(); !a.eof(); a.skip(1)) out.push_back(a.recno());
  return out;
}

TEST(TableExpr, FilterTextIsCompiledOnceAndHonoured) {
  TempDir d;
  Runtime rt;
  makeOrbek(rt, d.file("orbek21.dbf"));
  WorkArea& a = rt.areas().used();
  struct Case {
    const char* filter;
    std::vector<uint32_t> records;
  };
  // Worked cases: `nyilat='M'` keeps records 1 and 4. `$'MK'` also admits record 2, whose K is
  // contained in "MK". `vkod='002'` gives 3 and 4, and `RECNO()>3` leaves only 4. No row has X, so
  // the alias form matches nothing.
  std::vector<Case> cases = {
      {".T..AND.nyilat='M'", {1, 4}},
      {".T..AND.nyilat$'MK'", {1, 2, 4}},
      {"vkod='002'.AND.RECNO()>3", {4}},
      {"ORBEK->nyilat=='X'", {}},
  };
  for (const auto& c : cases) {
    a.setFilter(std::string_view(c.filter));
    EXPECT_EQ(a.filterText(), c.filter);
    EXPECT_EQ(visibleRecords(a), c.records) << c.filter;
  }
  a.clearFilter();
  EXPECT_EQ(visibleRecords(a).size(), 4u);

  // Locate from the top, and a continued search from the current record on.
  EXPECT_TRUE(a.locate(std::string_view("nyilat='M'")));
  EXPECT_EQ(a.recno(), 1u);
  // With the second argument the search starts at the current record rather than the top. Record 1
  // already matches, so the area stays there; after a skip the next match is 4.
  EXPECT_TRUE(a.locate(std::string_view("nyilat='M'"), true));
  EXPECT_EQ(a.recno(), 1u);
  a.skip(1);
  EXPECT_TRUE(a.locate(std::string_view("nyilat='M'"), true));
  EXPECT_EQ(a.recno(), 4u);
  // No match lies past record 4, so the continued search fails and leaves the area at eof.
  EXPECT_FALSE(a.continueLocate());
  EXPECT_TRUE(a.eof());
}

TEST(TableExpr, NamesResolveInTheCurrentAreaOrThroughTheirAlias) {
  TempDir d;
  Runtime rt;
  makeOrbek(rt, d.file("orbek21.dbf"));
  ASSERT_TRUE(createTable(rt, d.file("vallal.dbf"), {{"VKOD", 'C', 3, 0}, {"VNEV", 'C', 10, 0}}));
  ASSERT_TRUE(rt.areas().use(d.file("vallal.dbf"), {.newArea = true}));
  WorkArea& v = rt.areas().used();
  ASSERT_TRUE(v.appendBlank());
  v.put(0, Value::str("009"));
  v.put(1, Value::str("Ceg"));

  // VALLAL was opened in a new area and is now current, so bare `vkod` reads its "009". `vnev`
  // comes back padded to its 10-character width. `ORBEK->nyilat` reads ORBEK's record 1, which is
  // M.
  BlockRef bare = compile(rt, "vkod");
  BlockRef both = compile(rt, "vkod+ORBEK->nyilat+vallal->vnev");
  EXPECT_EQ(bare->eval(rt, {}).asStr(), "009");
  EXPECT_EQ(both->eval(rt, {}).asStr(), "009MCeg       ");
  rt.areas().select("orbek");
  // Record 4 has vkod 002 and nyilat M, so only the bare part of the result changes.
  rt.areas().used().goBottom();
  // The same compiled block now reads the newly selected area.
  EXPECT_EQ(bare->eval(rt, {}).asStr(), "002");
  EXPECT_EQ(both->eval(rt, {}).asStr(), "002MCeg       ");
  // In the selected ORBEK area, RECNO 4 plus LASTREC 4 gives 8.
  EXPECT_EQ(evalText(rt, "RECNO()+LASTREC()").asNum(), 8);
  EXPECT_EQ(evalText(rt, "FIELDPOS('nyilat')").asNum(), 3);
  EXPECT_EQ(evalText(rt, "FIELDPOS('hianyzo')").asNum(), 0);
  // VALLAL was opened with newArea, so its area number is 2.
  EXPECT_EQ(evalText(rt, "SELECT('VALLAL')").asNum(), 2);
  EXPECT_THROW(evalText(rt, "NINCS->vkod"), RtError);
}

}  // namespace
}  // namespace rt
