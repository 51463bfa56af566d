/*
 * Checks how TRANSFORM formats values under a picture, and the helpers behind it. parsePicture
 * splits the "@" function codes from the template, editTemplate makes a template from the value
 * when there is none, and acceptKey filters typed keys by template character. The Transform
 * fixture applies the program settings before each case. That is why "@E" numbers show '.' between
 * thousands and ',' before decimals.
 */
#include "runtime/core/picture.h"

#include <gtest/gtest.h>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/lang/expr.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

// The expected result is Bytes, so code-page text such as accented capitals is compared byte for
// byte.
struct Case {
  const char* picture;
  Value v;
  Bytes want;
};

class Transform : public ::testing::Test {
 protected:
  void SetUp() override { rt.applyProgramSettings(); }
  // Each case goes through transform with the runtime's current sets; a failure names the picture
  // and the value's type letter.
  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases)
      EXPECT_EQ(transform(rt.sets(), c.v, c.picture), c.want)
          << "picture \"" << c.picture << "\" value type " << c.v.typeLetter();
  }
  Runtime rt;
};

// Width 10 with no decimals, so the template decides the layout; with a bare "@Z" the value's
// width gives ten blanks for zero.
Value n(double d) {
  return Value::num(d, 10, 0);
}

// The run-wide masks of the program.
TEST_F(Transform, ProgramMasks) {
  // A zero under "@Z" blanks every place of the template; a value too wide for its digit places,
  // such as 1000 under "999", turns every place into '*', separators included.
  check({
      {"@KR XXXXXXXXXX", Value::str("8123456789"), "8123456789"},
      {"@R 99999999-9-99", Value::str("12345678912"), "12345678-9-12"},
      {"999", n(7), "  7"},
      {"999", n(1000), "***"},
      {"@Z 9999", n(0), "    "},
      {"@Z 9999", n(42), "  42"},
      {"@EZ 99,999,999", n(1234567), " 1.234.567"},
      {"@EZ 99,999,999", n(0), "          "},
      {"@E 99,999,999", n(0), "         0"},
      {"@EZ 999,999,999", n(1234567), "  1.234.567"},
      {"@EZ 999,999,999", n(0), "           "},
      {"@E 999,999,999", n(0), "          0"},
      {"@E 999,999,999", n(999999999), "999.999.999"},
      {"@E 999,999,999", n(1000000000), "***********"},
      {"@EZ 999,999,999", n(-1234), "     -1.234"},
      {"@E 999,999,999", n(-123), "       -123"},
      {"@Z 99999999", n(0), "        "},
      {"99999999", n(12345), "   12345"},
      {"@Z 999999999", n(123456789), "123456789"},
      {"999999999", n(0), "        0"},
      {"@Z 9999999999", n(1200000000), "1200000000"},
  });
}

// Pictures of the form, the certificates and the K forms.
TEST_F(Transform, PrintoutPictures) {
  // "!" upper-cases the first letter and each "X" takes one more character, so "!XXXXXXXXXX" keeps
  // at most 11; 99.5 under "9999 %" rounds to 100 before it is placed.
  check({
      // the dividend row for ten-digit amounts: no separators, 11 columns
      {"@Z 99999999999", n(1200000000), " 1200000000"},
      {"@Z 99999999999", n(0), "           "},
      {"@ZE 99,999,999,999", n(12345678901), "12.345.678.901"},
      {"@ZE 99,999,999,999", n(0), "              "},
      {"!XXXXXXXXXX", Value::str(cp::fromUtf8("március")), cp::fromUtf8("Március")},
      {"!XXXXXXXXXXXX", Value::str("szeptember"), "Szeptember"},
      {"!XXXXXXXXXX", Value::str("abcdefghijklmno"), "Abcdefghijk"},  // at most 11
      {"@R !   !   !   !", Value::str("ijni"), "I   J   N   I"},      // 13 columns
      {"@R !   !   !   !", Value::str("    "), Bytes(13, ' ')},
      {"9999 %", n(42), "  42 %"},
      {"9999 %", Value::num(99.5, 10, 2), " 100 %"},
      {"@K 999", n(5), "  5"},
      {"@!", Value::str("hu"), "HU"},
      {"9", Value::str("1"), "1"},
      {"@S60", Value::str("C:\\abevjava"), "C:\\abevjava"},
  });
}

// The sign sits just before the first digit and needs a free place of its own; -3.145 rounds away
// from zero to -3.15, and an empty picture keeps the value's own width of 10.
TEST_F(Transform, NumericTemplates) {
  check({
      {"999.99", Value::num(3.14159, 10, 5), "  3.14"},
      {"999.99", Value::num(-3.145, 10, 3), " -3.15"},
      {"@E 999,999.99", Value::num(1234.5, 10, 2), "  1.234,50"},
      {"999,999.99", Value::num(1234.5, 10, 2), "  1,234.50"},
      {"9,999", n(-123), " -123"},  // the sign sits right before the first digit
      {"999,999", n(-1234), " -1,234"},
      {"9,999", n(-1234), "*****"},  // no room for the sign
      {"99.99", Value::num(-0.001, 10, 3), " 0.00"},
      {"99.99", n(1000), "**.**"},
      {".99", Value::num(0.5, 10, 2), ".50"},
      {"$$$,$$9", n(1234), "$$1,234"},
      {"***9", n(12), "**12"},
      {"##,###", n(12345), "12,345"},
      {"@B 9999", n(12), "12  "},
      {"@( 9999", n(-12), " (12)"},
      {"@C 9999", n(12), "  12 CR"},
      {"@X 9999", n(-12), "  12 DB"},
      {"@Z", n(0), "          "},
      {"@E", Value::num(1.5, 6, 2), "  1,50"},
      {"", n(12), "        12"},
  });
}

// With "@R" template literals are inserted without using up value characters; without it each
// literal position swallows one, so "abcde" under "XX-XX" gives "ab-de".
TEST_F(Transform, CharacterTemplates) {
  check({
      {"@R 99999999-9-99", Value::str("1234567891"), "12345678-9-1 "},  // short value
      {"@R 99999999-9-99", Value::str(""), "        - -  "},
      {"@R! XX-XX", Value::str("abcd"), "AB-CD"},
      {"XX-XX", Value::str("abcde"), "ab-de"},  // without @R a literal takes a place
      {"@!", Value::str(cp::fromUtf8("árvíztűrő")), cp::upper(cp::fromUtf8("árvíztűrő"))},
      {"AAA", Value::str("abcdef"), "abc"},
      {"", Value::str("as is "), "as is "},
      {"@Z", Value::str("   "), "   "},
  });
}

// An empty date still shows its separators unless "@Z" blanks it; a nil value gives an empty
// result whatever the picture.
TEST_F(Transform, DatesLogicalsAndNil) {
  Value d = Value::date(makeDate(2021, 3, 5));
  check({
      {"", d, "2021.03.05"},
      {"@D", d, "2021.03.05"},
      {"@E", d, "05/03/2021"},
      {"@Z", Value::date(Date{}), "          "},
      {"", Value::date(Date{}), "    .  .  "},
      {"", Value::logical(true), "T"},
      {"Y", Value::logical(false), "N"},
      {"L", Value::logical(true), "T"},
      {"@R [Y]", Value::logical(true), "[Y]"},
      {"999", Value(), ""},
  });
}

TEST_F(Transform, ArraysAreArgumentErrors) {
  // An array argument must raise RtError with the ARG code and this exact description rather than
  // return text.
  try {
    evalText(rt, "TRANSFORM({}, '999')");
    FAIL() << "no error";
  } catch (const RtError& e) {
    EXPECT_EQ(e.info().genCode, gen::ARG);
    EXPECT_EQ(e.info().description, "TRANSFORM: argument error");
  }
}

// Codes after "@" are read up to the first blank, in any case; the rest is the template, and a
// number after S becomes scroll with no template left.
TEST(PictureParse, FunctionsTemplateAndScroll) {
  Picture p = parsePicture("@KR XXXXXXXXXX");
  EXPECT_TRUE(p.k);
  EXPECT_TRUE(p.r);
  EXPECT_EQ(p.tmpl, "XXXXXXXXXX");
  p = parsePicture("@S60");
  EXPECT_EQ(p.scroll, 60);
  EXPECT_TRUE(p.tmpl.empty());
  p = parsePicture("@ez 999");  // codes are case-insensitive
  EXPECT_TRUE(p.e && p.z);
  p = parsePicture("999,999");
  EXPECT_FALSE(p.r || p.z || p.e);
  EXPECT_EQ(p.tmpl, "999,999");
}

// With no template, characters give one X each, numbers give nines with the point at the value's
// decimals (width 9, dec 2 gives "999999.99") and an explicit template is returned unchanged.
TEST(PictureEdit, TemplateFromTheValueWhenThePictureHasNone) {
  Runtime rt;
  rt.applyProgramSettings();
  EXPECT_EQ(editTemplate(rt.sets(), parsePicture("@K"), Value::str("abc")), "XXX");
  EXPECT_EQ(editTemplate(rt.sets(), parsePicture("@Z"), Value::num(0, 9, 2)), "999999.99");
  EXPECT_EQ(editTemplate(rt.sets(), Picture{}, Value::num(5, 3, 0)), "999");
  EXPECT_EQ(editTemplate(rt.sets(), Picture{}, Value::date(Date{})), "9999.99.99");
  EXPECT_EQ(editTemplate(rt.sets(), Picture{}, Value::logical(true)), "L");
  EXPECT_EQ(editTemplate(rt.sets(), parsePicture("@R 99-99"), Value::str("1234")), "99-99");
}

// acceptKey returns the key to store, upper-cased where the picture asks, or -1 when the template
// character refuses it; a literal such as '-' refuses every key.
TEST(PictureKeys, TemplateCharactersFilterKeys) {
  Picture p = parsePicture("@! 9AN!X");
  EXPECT_EQ(acceptKey(p, '9', '5', Type::Char), '5');
  EXPECT_EQ(acceptKey(p, '9', 'a', Type::Char), -1);
  EXPECT_EQ(acceptKey(p, 'A', 'a', Type::Char), 'A');
  EXPECT_EQ(acceptKey(p, 'A', '1', Type::Char), -1);
  EXPECT_EQ(acceptKey(p, 'N', '1', Type::Char), '1');
  EXPECT_EQ(acceptKey(p, '-', '1', Type::Char), -1);  // a literal takes no key
  // With no picture at all, '!' still upper-cases and 'Y' on a logical stores 'N' for 'n'.
  EXPECT_EQ(acceptKey(Picture{}, '!', 'q', Type::Char), 'Q');
  EXPECT_EQ(acceptKey(Picture{}, 'Y', 'n', Type::Logical), 'N');
  EXPECT_EQ(acceptKey(Picture{}, '9', '-', Type::Num), '-');
  EXPECT_EQ(acceptKey(Picture{}, ',', '1', Type::Num), -1);
}

}  // namespace
}  // namespace rt
