#include "runtime/core/numtext.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/value.h"

namespace rt {
namespace {

struct StrCase {
  double v;
  int width, dec;
  const char* want;
};

TEST(Str, RoundsOnTheDecimalFormAndFillsOverflowWithStars) {
  const StrCase cases[] = {
      {2.675, 10, 2, "      2.68"},  // binary value lies just below .675
      {1.005, 6, 2, "  1.01"},      {0.5, 3, 0, "  1"},
      {1.5, 3, 0, "  2"},           {2.5, 3, 0, "  3"},
      {-0.5, 3, 0, " -1"},          {-2.675, 7, 2, "  -2.68"},
      {-0.004, 5, 2, " 0.00"},  // rounds to zero: no minus sign
      {1234, 4, 0, "1234"},         {12345, 4, 0, "****"},
      {-123, 3, 0, "***"},  // the sign needs a place too
      {1234.5, 6, 2, "******"},     {0.1, 5, 2, " 0.10"},
      {999.996, 6, 2, "******"},  // rounding carries into a new digit
      {999.996, 7, 2, "1000.00"},   {1e15, 20, 0, "    1000000000000000"},
      {7, 0, 0, "         7"},  // a width below 1 means the default 10
  };
  for (const auto& c : cases)
    EXPECT_EQ(str(c.v, c.width, c.dec), c.want) << c.v << " " << c.width << " " << c.dec;
}

TEST(Str, OneArgumentUsesTheShapeOfTheNumber) {
  EXPECT_EQ(str(Value::integer(42).asNumber()), "        42");
  EXPECT_EQ(str(Value::num(1.0 / 3).asNumber()), "         0.33");
  EXPECT_EQ(str(Value::num(12.5, 9, 2).asNumber()), "    12.50");
}

// Widths that programs see through STR of a VAL or of a wide whole number.
TEST(Str, WidthsOfReadAndWideNumbers) {
  const struct {
    Number n;
    std::string want;
  } cases[] = {
      {valNumber("12abc"), "   12"},
      {valNumber(""), "         0"},
      {valNumber("12.50"), "12.50"},
      {valNumber("  7  "), "    7"},
      {numShape(9999999999.0, 0), "9999999999"},  // ten digits still fit
      {numShape(12345678901.0, 0), " 12345678901"},
      {numShape(-1234567890.0, 0), " -1234567890"},
      {numShape(12345678901.5, 1), std::string(9, ' ') + "12345678901.5"},
      {numLiteral("123456789012"), " 123456789012"},
  };
  for (const auto& c : cases) EXPECT_EQ(str(c.n), c.want) << c.want;
}

TEST(StrZero, ZerosAfterTheSign) {
  EXPECT_EQ(strZero(7, 3, 0), "007");
  EXPECT_EQ(strZero(-5, 4, 0), "-005");
  EXPECT_EQ(strZero(3.14159, 6, 2), "003.14");
  EXPECT_EQ(strZero(1000, 3, 0), "***");
}

struct ValCase {
  const char* text;
  double v;
  int width, dec;
};

TEST(Val, ReadsBlanksSignDigitsAndOnePoint) {
  const ValCase cases[] = {
      {"12.50", 12.5, 5, 2},  // decimals as written
      {"  -12", -12, 5, 0},   // the whole text's width
      {"+7", 7, 2, 0},
      {"1.2.3", 1.2, 5, 1},  // a second point ends it
      {"abc", 0, 3, 0},      // a non-digit start gives 0
      {"", 0, 10, 0},
      {"   ", 0, 3, 0},
      {"12abc", 12, 5, 0},
      {"LPT2", 0, 4, 0},
      {".5", 0.5, 3, 1},
      {"-.5", -0.5, 4, 1},  // never narrower than the number
      {"0001234567890", 1234567890, 13, 0},
  };
  for (const auto& c : cases) {
    Number n = valNumber(c.text);
    EXPECT_DOUBLE_EQ(n.v, c.v) << c.text;
    EXPECT_EQ(n.width, c.width) << c.text;
    EXPECT_EQ(n.dec, c.dec) << c.text;
    EXPECT_DOUBLE_EQ(val(c.text), c.v) << c.text;
  }
}

TEST(Round, HalvesAwayFromZero) {
  const struct {
    double v;
    int dec;
    double want;
  } cases[] = {
      {2.675, 2, 2.68}, {-2.675, 2, -2.68}, {0.5, 0, 1},       {-0.5, 0, -1},
      {1.4999, 0, 1},   {1234.5, -2, 1200}, {1250, -2, 1300},  {0.285, 2, 0.29},
      {3.5, 0, 4},      {0, 2, 0},          {1e300, 2, 1e300}, {-49, -2, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundHalfUp(c.v, c.dec), c.want) << c.v;
}

TEST(NumShape, LiteralsKeepDecimalsAndArithmeticFollowsItsOperands) {
  Number lit = numLiteral("12.50");
  EXPECT_EQ(lit.dec, 2);
  EXPECT_EQ(str(lit), "        12.50");
  EXPECT_EQ(numLiteral("7").width, 10);
  EXPECT_EQ(numLiteral("1234567890123.5").width, 15);  // as wide as written

  Number a = numLiteral("1.5"), b = numLiteral("2.25");
  EXPECT_EQ(numSum(3.75, a, b).dec, 2);
  EXPECT_EQ(numProduct(3.375, a, b).dec, 3);
  Number q = numQuotient(10.0 / 4, 2);
  EXPECT_EQ(str(q), "         2.50");
  EXPECT_EQ(str(numQuotient(5, 2)), "         5.00");  // division shows decimals even when whole
}

}  // namespace
}  // namespace rt
