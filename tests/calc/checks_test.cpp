/*
 * Tests the tax identifier, tax number and company-field checks, the message built from a fault,
 * and the screen wrappers that show a refusal and wait for OK. It also covers the 15 percent tax
 * rounding, zero-filling of codes, the amount and code checks at their boundaries, and what counts
 * as empty. Pure functions are driven by case tables. The wrappers run on a headless terminal
 * whose keyboard script supplies each key a dialog waits for.
 */
#include "calc/checks.h"

#include <memory>

#include "fixture.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/terminal_headless.h"
#include "toolkit/fixture.h"

namespace calc::test {
namespace {

// Each entry passes its own check; the one-digit-change tests below start from these.
const char* const kValidIds[] = {"8000000008", "8123456786", "8462135796",
                                 "8333333338", "8712345679", "8555555558"};
const char* const kValidTaxNumbers[] = {"12345676001", "12345676999", "10773381244",
                                        "24598761142", "11111111000", "65432101213"};

// For 8000000008 only the first digit weighs in, so S = 8 and the tenth digit must be 8;
// 8000000009 and 8000000000 fail on that comparison alone.
TEST(TaxIdentifier, TableOfCases) {
  struct Case {
    const char* id;
    IdFault want;
  };
  const Case cases[] = {
      {"8000000008", IdFault::None},  // S = 8
      {"8000000009", IdFault::Adoazonosito},
      {"8000000000", IdFault::Adoazonosito},
      {"8123456786", IdFault::None},
      {"8000000008  ", IdFault::None},  // positions past the tenth are not looked at
      {"80000000081", IdFault::None},
      {"8A00000008", IdFault::None},  // a letter in 2-9 counts as 0
      {"8000A00008", IdFault::None},
      {"", IdFault::Adoazonosito},            // empty
      {"          ", IdFault::Adoazonosito},  // blanks: VAL is 0
      {"0000000000", IdFault::Adoazonosito},  // VAL is 0
      {"A000000008", IdFault::Adoazonosito},  // does not begin with a digit
      {"800000000", IdFault::Adoazonosito},   // the tenth digit missing counts as 0
      {"0100000002", IdFault::None},          // the first digit is not restricted
      {"0100000003", IdFault::Adoazonosito},
  };
  for (const Case& c : cases) EXPECT_EQ(adoazonositoFault(c.id), c.want) << '"' << c.id << '"';
}

// A remainder of 10 can never equal a single tenth digit, so all ten endings must be refused.
TEST(TaxIdentifier, SumLeavingTenIsAlwaysRefused) {
  // 1*8 + 2*1 + 3*2 + 4*1 + 5*2 + 6*1 + 7*2 + 8*1 + 9*2 = 76 = 6 * 11 + 10
  for (char last = '0'; last <= '9'; ++last)
    EXPECT_EQ(adoazonositoFault(std::string("812121212") + last), IdFault::Adoazonosito) << last;
}

TEST(TaxIdentifier, EveryOneDigitChangeIsRefused) {
  for (const char* valid : kValidIds) {
    // ASSERT rather than EXPECT: a base that fails already would make every changed copy
    // meaningless.
    ASSERT_EQ(adoazonositoFault(valid), IdFault::None) << valid;
    for (size_t pos = 0; pos < 10; ++pos)
      for (char d = '0'; d <= '9'; ++d) {
        std::string changed = valid;
        // Writing the same digit back would leave a valid identifier, so that case is skipped.
        if (changed[pos] == d) continue;
        changed[pos] = d;
        EXPECT_EQ(adoazonositoFault(changed), IdFault::Adoazonosito) << changed;
      }
  }
}

// With S = 144 the eighth digit must be (10 - 4) mod 10 = 6, which is why 0, 5 and 7 fail.
TEST(TaxNumber, TableOfCases) {
  struct Case {
    const char* number;
    IdFault want;
  };
  const Case cases[] = {
      // The first seven digits 1 to 7 sum to 144: only 6 as the eighth
      // digit passes, whatever the last three are.
      {"12345676001", IdFault::None},
      {"12345676999", IdFault::None},
      {"12345670001", IdFault::Adoszam},
      {"12345675001", IdFault::Adoszam},
      {"12345677001", IdFault::Adoszam},
      {"10773381244", IdFault::None},
      {"12345676001   ", IdFault::None},  // trailing blanks do not count
      {"1234567600", IdFault::Adoszam},   // 10 characters: the length alone
      {"123456760011", IdFault::Adoszam},
      {" 1234567600", IdFault::Adoszam},  // a leading blank shifts the digits
      {"", IdFault::Adoszam},
      {"00000000000", IdFault::None},  // S = 0, (10 - 0) mod 10 = 0
  };
  for (const Case& c : cases) EXPECT_EQ(adoszamFault(c.number), c.want) << '"' << c.number << '"';
}

// Starts from a valid number and rewrites each of the eleven digits in turn.
TEST(TaxNumber, EveryOneDigitChangeOfTheBaseNumberIsRefused) {
  for (const char* valid : kValidTaxNumbers) {
    ASSERT_EQ(adoszamFault(valid), IdFault::None) << valid;
    for (size_t pos = 0; pos < 11; ++pos)
      for (char d = '0'; d <= '9'; ++d) {
        std::string changed = valid;
        if (changed[pos] == d) continue;
        changed[pos] = d;
        // The VAT code and the area code (positions 9-11) carry no check.
        IdFault want = pos < 8 ? IdFault::Adoszam : IdFault::None;
        EXPECT_EQ(adoszamFault(changed), want) << changed;
      }
  }
}

// An all-blank value gets the company fault. A value that is 11 digits wide goes to the tax-number
// rule. Ten characters, or ten plus one trailing blank, go to the identifier rule. Any other
// length, such as 9 or 12, gets the company fault.
TEST(CompanyTaxField, LengthChoosesTheRule) {
  struct Case {
    const char* value;
    IdFault want;
  };
  const Case cases[] = {
      {"", IdFault::Ceg},
      {"           ", IdFault::Ceg},
      {"12345676001", IdFault::None},
      {"12345670001", IdFault::Adoszam},
      {"8000000008", IdFault::None},
      {"8000000008 ", IdFault::None},  // in an 11-wide field
      {"8000000009 ", IdFault::Adoazonosito},
      {"800000000", IdFault::Ceg},
      {"123456760011", IdFault::Ceg},
  };
  for (const Case& c : cases) EXPECT_EQ(cegFault(c.value), c.want) << '"' << c.value << '"';
}

// The prefix and the fault text are joined by one blank, and a blank prefix is dropped. A fault of
// None gives an empty text even when a prefix is passed.
TEST(IdMessages, PrefixBlankAndFault) {
  EXPECT_EQ(idFaultMessage(IdFault::None, "x"), "");
  EXPECT_EQ(idFaultMessage(IdFault::Adoazonosito), "Hibás adóazonosító!"_852);
  EXPECT_EQ(idFaultMessage(IdFault::Adoszam), "Hibás adószám!"_852);
  EXPECT_EQ(idFaultMessage(IdFault::Ceg), "Hibás adószám/adóazonosító"_852);
  EXPECT_EQ(idFaultMessage(IdFault::Adoszam, "007 Kovács és Társa Kft"_852),
            "007 Kovács és Társa Kft Hibás adószám!"_852);
  EXPECT_EQ(idFaultMessage(IdFault::Adoszam, "  "), "Hibás adószám!"_852);
}

// The toolkit fixture supplies the runtime and the scripted keyboard used below.
class Wrappers : public toolkit::test::ToolkitTest {};

TEST_F(Wrappers, RefusalShowsItsMessageAndWaitsForOk) {
  std::string shown;
  // The script first copies all 25 screen rows into shown while the dialog is up, then supplies
  // Enter to close it.
  keys->look([&] {
        for (int r = 0; r < 25; ++r) shown += rt.screen().rowText(r) + "\n";
      })
      .key(rt::key::Enter);
  // The identifier in the 11-wide field fails its check, so the wrapper returns false after
  // showing the prefixed message.
  EXPECT_FALSE(JOCEG(rt, "8000000009 ", "001 Teszt Bt"));
  EXPECT_NE(shown.find("001 Teszt Bt Hibás adóazonosító!"), std::string::npos) << shown;
  EXPECT_NE(shown.find("OK"), std::string::npos);
  // Zero keys left proves the refusal consumed exactly the one Enter.
  EXPECT_EQ(keys->left(), 0u);
  // A pass asks nothing: the script is empty, so a wait would fail.
  EXPECT_TRUE(SZEMSZAM(rt, "8000000008"));
  EXPECT_TRUE(JOADOSZAM(rt, "12345676001"));
  EXPECT_TRUE(JOCEG(rt, "12345676001"));
}

TEST(Ado, FifteenPercentHalvesUp) {
  const std::pair<double, double> cases[] = {{1, 0},  {3, 0}, {10, 2},   {100000, 15000}, {30, 5},
                                             {50, 8}, {0, 0}, {-10, -2}, {7, 1}};
  for (auto [amount, want] : cases) EXPECT_EQ(ADO(amount), want) << amount;
  // Every whole amount as the exact decimal would round it: 0.15 in binary
  // must not turn a half into a shade below it.
  for (long long a = 0; a <= 2'000'000; a += 10)
    ASSERT_EQ(ADO(static_cast<double>(a)), static_cast<double>((a * 15 + 50) / 100)) << a;
  // Every amount around one billion is checked, where the products are large enough for a binary
  // error to show.
  for (long long a = 999'999'990; a <= 1'000'000'010; ++a)
    ASSERT_EQ(ADO(static_cast<double>(a)), static_cast<double>((a * 15 + 50) / 100)) << a;
}

// Whatever is not blank is moved to the right end and the gap is filled with zeros, so "12 "
// becomes "012". A letter is kept as it is, as in "A1 " becoming "0A1". All-blank and empty values
// stay unchanged.
TEST(JobbZero, ZeroFillsToItsWidth) {
  const std::pair<const char*, const char*> cases[] = {
      {"7  ", "007"}, {" 7 ", "007"}, {"  7", "007"}, {"123", "123"},
      {"12 ", "012"}, {"   ", "   "}, {"", ""},       {"A1 ", "0A1"}};
  for (auto [in, want] : cases) EXPECT_EQ(jobbZero(in), want) << '"' << in << '"';
}

// With a memvar name, JOBBZERO rewrites that variable in place and returns true, even when a blank
// value is left alone.
TEST_F(CalcTest, JobbZeroOnANamedMemvar) {
  rt.memvars().declarePublic("KVKOD1") = rt::Value::str("7  ");
  rt.memvars().declarePublic("KVKOD2") = rt::Value::str("   ");
  EXPECT_TRUE(JOBBZERO(rt, "KVKOD1"));
  EXPECT_TRUE(JOBBZERO(rt, "KVKOD2"));
  EXPECT_EQ(rt.memvars().find("KVKOD1")->asStr(), "007");
  EXPECT_EQ(rt.memvars().find("KVKOD2")->asStr(), "   ");
  EXPECT_TRUE(JOBBZERO(rt));  // outside a read: nothing to fill
}

// The first argument is the amount; the second is the monthly unit or the base it is checked
// against.
TEST(AmountChecks, EachAtItsBoundary) {
  const double kFogy = 55800, kHaz = 33335;
  struct Case {
    const char* what;
    bool got, want;
  };
  const Case cases[] = {
      {"rokkant 0", rokkantOk(0, kFogy), true},
      {"rokkant 1 month", rokkantOk(55800, kFogy), true},
      {"rokkant 12 months", rokkantOk(12 * 55800, kFogy), true},
      {"rokkant 13 months", rokkantOk(13 * 55800, kFogy), false},
      {"rokkant 55801", rokkantOk(55801, kFogy), false},
      {"rokkant 55799", rokkantOk(55799, kFogy), false},
      {"rokkant no unit", rokkantOk(1, 0), false},
      {"elsohazke 0", elsohazkeOk(0, kHaz), true},
      {"elsohazke 12 months", elsohazkeOk(12 * 33335, kHaz), true},
      {"elsohazke one more", elsohazkeOk(12 * 33335 + 1, kHaz), false},
      {"elsohazke negative", elsohazkeOk(-1, kHaz), false},
      {"csjkj at base*0.185+12", csjkjOk(18512, 100000), true},
      {"csjkj one more", csjkjOk(18513, 100000), false},
      {"csjkj base 0, 12", csjkjOk(12, 0), true},
      {"csjkj base 0, 13", csjkjOk(13, 0), false},
      {"csjkj fraction", csjkjOk(197, 1001), true},  // 185.185 + 12
      {"csjkj fraction over", csjkjOk(198, 1001), false},
      {"csjkk equal", csjkkOk(18500, 18500), true},
      {"csjkk over", csjkkOk(18501, 18500), false},
      {"ekho15 0", ekho15Ok(0, 0), true},
      {"ekho15 164", ekho15Ok(164, 1000), true},
      {"ekho15 165", ekho15Ok(165, 1000), false},
      {"ekho95 0", ekho95Ok(0, 1000), true},
      {"ekho95 80", ekho95Ok(80, 1000), false},
      {"ekho95 81", ekho95Ok(81, 1000), true},
      {"ekho95 109", ekho95Ok(109, 1000), true},
      {"ekho95 110", ekho95Ok(110, 1000), false},
      {"ekhos95 within", ekhos95Ok(109, 1000), true},
      {"ekhos95 at 15", ekhos95Ok(110, 1000), false},
      {"ekhos95 zero is no exception", ekhos95Ok(0, 1000), false},
      {"ekhos95 nothing", ekhos95Ok(0, 0), true},
      {"fajta71 blank", fajta71Ok("   "), true},
      {"fajta71 110", fajta71Ok("110"), true},
      {"fajta71 322", fajta71Ok("322"), true},
      {"fajta71 214", fajta71Ok("214"), true},
      {"fajta71 115", fajta71Ok("115"), false},
      {"fajta71 410", fajta71Ok("410"), false},
      {"fajta71 021", fajta71Ok("021"), false},
      {"fajta71 a single 1", fajta71Ok("1  "), false},
      {"fajta71 short", fajta71Ok("1"), false},
      {"ekhohat no FEOR", ekhohatOk("7", "    "), true},
      {"ekhohat 3", ekhohatOk("3", "1234"), true},
      {"ekhohat 4", ekhohatOk("4", "1234"), false},
      {"ekhohat blank", ekhohatOk(" ", "1234"), false},
      {"nyilat M", codeOk("M", "MKE", false), true},
      {"nyilat blank", codeOk(" ", "MKE", false), false},
      {"nyilat X", codeOk("X", "MKE", false), false},
      {"vanhozott blank", codeOk(" ", "IN", true), true},
      {"elsohnyil 3", codeOk("3", "12", true), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // 100 + 20 + 3 = 123. A mark "X" in the first flag drops the 20, and a mark in the second flag
  // drops the 3 as well.
  EXPECT_EQ(ekhos95Bases(100, 20, 3, " ", " "), 123);
  EXPECT_EQ(ekhos95Bases(100, 20, 3, "X", " "), 103);
  EXPECT_EQ(ekhos95Bases(100, 20, 3, "X", "X"), 100);
}

// Nil, blank or whitespace text, a zero number, an empty date and false all count as empty.
TEST(Empty, AsTheLanguageSeesIt) {
  EXPECT_TRUE(isEmpty(rt::Value()));
  EXPECT_TRUE(isEmpty(rt::Value::str(" \t ")));
  EXPECT_FALSE(isEmpty(rt::Value::str(" x")));
  EXPECT_TRUE(isEmpty(rt::Value::num(0, 9, 0)));
  EXPECT_FALSE(isEmpty(rt::Value::num(-1, 9, 0)));
  EXPECT_TRUE(isEmpty(rt::Value::date(rt::Date{})));
  EXPECT_TRUE(isEmpty(rt::Value::logical(false)));
}

}  // namespace
}  // namespace calc::test
