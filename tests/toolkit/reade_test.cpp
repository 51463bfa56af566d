// The small shared helpers: the one-line read, the column table and the
// coloured write inside an expression.
#include "toolkit/reade.h"
#include "runtime/lang/expr.h"
#include "runtime/term/keydecode.h"
#include "runtime/ui/get.h"
#include "toolkit/fixture.h"
#include "toolkit/toolkit.h"

namespace toolkit::test {
namespace {

class ReadeTest : public ToolkitTest {
 protected:
  ReadeTest() { registerToolkitFunctions(rt); }
};

TEST_F(ReadeTest, ReadEndsWithEscOrNotAndEmptiesTheList) {
  struct Case {
    int key;
    bool esc;
    const char* value;
  };
  const Case cases[] = {{13, false, "ab "}, {rt::key::Esc, true, "   "}};
  for (const Case& c : cases) {
    rt.memvars().declarePublic("XNEV") = rt::Value::str("   ");
    rt.gets().add(rt::memvarGet(5, 5, "XNEV"));
    keys->type("ab").key(c.key);
    EXPECT_EQ(READE(rt), c.esc);
    EXPECT_TRUE(rt.gets().list().empty());
    EXPECT_EQ(rt.memvars().find("XNEV")->asStr(), c.value);
    EXPECT_EQ(keys->left(), 0u);
  }
}

TEST_F(ReadeTest, TablaSetsTheCallersColumnArrays) {
  for (const char* n : {"F1", "F2", "F3"})
    rt.memvars().declarePrivate(n, rt::Value::array(rt::Array(20)));
  EXPECT_TRUE(rt::evalText(rt, "TABLA(2, 'nev', '@!', 'Név')"_852).asLogical());
  EXPECT_TRUE(TABLA(rt, 21, rt::Value::str("x"), {}, {}));  // beyond the arrays: nothing
  const rt::Array& f1 = *rt.memvars().find("F1")->asArray();
  const rt::Array& f3 = *rt.memvars().find("F3")->asArray();
  EXPECT_EQ(f1.size(), 20u);
  EXPECT_EQ(f1[1].asStr(), "nev");
  EXPECT_EQ(rt.memvars().find("F2")->asArray()->at(1).asStr(), "@!");
  EXPECT_EQ(f3[1].asStr(), "Név"_852);
  EXPECT_TRUE(f1[0].isNil());
}

TEST_F(ReadeTest, SzirWritesAtTheCursorInItsColourAndGivesEmptyText) {
  rt.screen().setColor("w/n");
  rt.screen().setPos(3, 4);
  rt::Value v = rt::evalText(rt, "'a' + SZIR('xy', 'w+/r') + 'b'");
  EXPECT_EQ(v.asStr(), "ab");
  EXPECT_EQ(text(3, 4, 2), "xy");
  EXPECT_EQ(cell(3, 4).attr, 0x4F);
  EXPECT_EQ(rt.screen().color().substr(0, 3), "W/N");
  EXPECT_EQ(rt.screen().col(), 6);
}

}  // namespace
}  // namespace toolkit::test
