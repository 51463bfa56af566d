#include "print/helpers.h"
#include "fixture.h"
#include "runtime/core/memvar.h"
#include "runtime/core/numtext.h"
#include "runtime/lang/expr.h"

namespace print::test {
namespace {

using rt::key::Down;
using rt::key::Enter;
using rt::key::Esc;

class Helpers : public PrintTest {
 protected:
  // The value of an expression as the template tables would call it, shown
  // as text (numbers with STR's two decimals so fractions show).
  std::string eval(const std::string& expr) {
    rt::Value v = rt::evalText(rt, rt::cp::fromUtf8(expr));
    if (v.isStr()) return rt::cp::toUtf8(v.asStr());
    if (v.isLogical()) return v.asLogical() ? ".T." : ".F.";
    if (v.isNum()) return rt::cp::toUtf8(rt::str(v.asNum(), 12, 2));
    return "<" + std::string(1, v.typeLetter()) + ">";
  }
};

TEST_F(Helpers, NumberAndTextRoutines) {
  rt.memvars().declarePrivate("TAX", rt::Value::str("12345678901"));
  rt.memvars().declarePrivate("NOTAX", rt::Value::str("           "));
  rt.memvars().declarePrivate("AMOUNT", rt::Value::num(0, 9, 0));
  rt.memvars().declarePrivate("NAME", rt::Value::str("Kiss"));
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"LSTR(7, 5)", "7"},
      {"LSTR(123, 3)", "123"},
      {"LSTR(-42, 5)", "-42"},
      // The fraction is rounded away, half away from zero.
      {"LSTR(2.5, 5)", "3"},
      {"LSTR(1234, 3)", "***"},
      {"OSZT(5, 0)", "        0.00"},
      {"OSZT(7, 2)", "        3.50"},
      {"EQUAL(0.1 + 0.2, 0.3)", ".T."},
      {"EQUAL(1, 1.0000001)", ".F."},
      {"ASZ(NOTAX)", "00000000000"},
      {"ASZ('')", "00000000000"},
      {"ASZ(TAX)", "12345678901"},
      {"VANADAT3X({'AMOUNT', 'NOTAX'})", ".F."},
      {"VANADAT3X({'AMOUNT', 'NAME', 'UNDEFINEDNAME'})", ".T."},
      {"VANADAT3X({'AMOUNT + 1'})", ".T."},
      {"VANADAT3X({})", ".F."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.want) << c.expr;
}

// JOBB right-aligns the number a text field holds; a blank one stays blank.
TEST_F(Helpers, JobbRightAlignsTheNumber) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"12   ", "   12"}, {" 7x  ", "    7"}, {"     ", "     "}, {"abc  ", "    0"}};
  for (const Case& c : cases) {
    rt.memvars().declarePrivate("KSZAM", rt::Value::str(c.before));
    EXPECT_EQ(eval("JOBB('KSZAM')"), ".T.");
    EXPECT_EQ(rt::cp::toUtf8(rt.memvars().find("KSZAM")->asStr()), c.after) << c.before;
  }
}

// The destination question: Esc and "Képernyőre" give a screen run without
// the paper question; "Nyomtatóra" asks for narrow paper once.
TEST_F(Helpers, DestinationAndPaper) {
  settings("EPSON", "LPT1");
  std::string box;
  snap(box);
  keys->key(Esc);
  EXPECT_FALSE(askPrinterRun(rt));
  EXPECT_NE(box.find("Nyomtatás"), std::string::npos);
  EXPECT_NE(box.find("Képernyőre"), std::string::npos);
  EXPECT_NE(box.find("Nyomtatóra"), std::string::npos);
  keys->key(Enter);
  EXPECT_FALSE(askPrinterRun(rt));
  EXPECT_EQ(rt.memvars().find("PAPIRMERET")->asNum(), 0);

  std::string paper;
  keys->key(Down).key(Enter);
  snap(paper);
  keys->key(Enter);
  EXPECT_TRUE(askPrinterRun(rt));
  EXPECT_NE(paper.find("Tegyen keskeny papírt az EPSON kompatibilis nyomtatóba (LPT1)!"),
            std::string::npos);
  EXPECT_EQ(rt.memvars().find("PAPIRMERET")->asNum(), 1);
  EXPECT_EQ(keys->left(), 0u);
}

}  // namespace
}  // namespace print::test
