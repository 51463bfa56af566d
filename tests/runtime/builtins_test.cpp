/*
 * Exercises the runtime's registered native functions: number, string, date, array and error
 * behaviour, then a few of them through the expression evaluator. The Builtins fixture applies the
 * program settings to its own runtime before each test. It looks functions up by name and calls
 * them with an argument vector. Its helpers turn the result into text, a number or a logical, so a
 * wrong result type shows up as a mismatch rather than a crash. FnBlock lets a test pass a C++
 * lambda wherever the language expects a code block, which is how ASCAN and ASORT get predicates
 * and comparators without compiling source.
 */
#include "runtime/lang/builtins.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/lang/expr.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

// Wraps a std::function as a code block; eval hands the runtime and arguments straight to the
// stored function.
class FnBlock : public Block {
 public:
  using Fn = std::function<Value(Runtime&, std::span<const Value>)>;
  explicit FnBlock(Fn f) : f_(std::move(f)) {}
  Value eval(Runtime& rt, std::span<const Value> args) const override { return f_(rt, args); }
  const Bytes& source() const override { return src_; }

 private:
  Fn f_;
  // Fixed text that source() returns for every instance, whatever the wrapped function does.
  Bytes src_ = "{|| ...}";
};

// Short constructors for block, string, number and date values keep the case tables compact.
Value blk(FnBlock::Fn f) {
  return Value::block(std::make_shared<FnBlock>(std::move(f)));
}
Value s(const char* t) {
  return Value::str(t);
}
Value n(double d) {
  return Value::num(d);
}
Value d(int y, int m, int day) {
  return Value::date(makeDate(y, m, day));
}

class Builtins : public ::testing::Test {
 protected:
  // Every expectation is checked against the program settings; tests that change today or the
  // exact flag do so on this fixture's own runtime.
  void SetUp() override { rt.applyProgramSettings(); }
  // An unknown name throws std::runtime_error rather than RtError, so a misspelt name in the
  // argument-error table fails the test instead of passing as an argument error.
  Value call(const char* name, std::vector<Value> args) {
    const NativeFn* fn = rt.functions().find(name);
    if (!fn) throw std::runtime_error(std::string("not registered: ") + name);
    return (*fn)(rt, Args(args));
  }
  Bytes text(const char* name, std::vector<Value> args) {
    Value v = call(name, std::move(args));
    // A non-string result becomes a marker carrying its type letter, so the failing EXPECT_EQ
    // prints the actual type.
    return v.isStr() ? v.asStr() : Bytes("<not a string: ") + v.typeLetter() + ">";
  }
  double num(const char* name, std::vector<Value> args) {
    Value v = call(name, std::move(args));
    // -99999 matches none of the expected numbers, so a non-numeric result fails the comparison.
    return v.isNum() ? v.asNum() : -99999;
  }
  bool logical(const char* name, std::vector<Value> args) {
    Value v = call(name, std::move(args));
    // The type is checked on its own, so a non-logical result fails even where the caller expects
    // false.
    EXPECT_TRUE(v.isLogical()) << name;
    return v.isLogical() && v.asLogical();
  }
  Runtime rt;
};

TEST_F(Builtins, NumberFunctions) {
  // One-argument STR right-aligns in a 13-wide field with two decimals: nine blanks plus "3.14".
  EXPECT_EQ(text("STR", {n(3.14159)}), "         3.14");
  EXPECT_EQ(text("STR", {n(7), n(5)}), "    7");
  // 2.675 is stored as a double slightly below 2.675, yet the expected result is 2.68, so rounding
  // must allow for the binary representation.
  EXPECT_EQ(text("STR", {n(2.675), n(6), n(2)}), "  2.68");
  // A number that does not fit the requested width gives asterisks filling that width.
  EXPECT_EQ(text("STR", {n(1234.5), n(3)}), "***");
  EXPECT_EQ(text("STRZERO", {n(7), n(3)}), "007");
  // VAL's result carries the width and decimals of its text, so STR prints exactly "12.50" rather
  // than the 13-wide default; YEAR's result likewise prints five wide.
  EXPECT_EQ(text("STR", {call("VAL", {s("12.50")})}), "12.50");
  EXPECT_EQ(text("STR", {call("YEAR", {d(2021, 3, 1)})}), " 2021");
  EXPECT_EQ(text("STR", {call("ROUND", {n(2.675), n(2)})}), "         2.68");
  EXPECT_EQ(num("INT", {n(-3.7)}), -3);
  EXPECT_EQ(num("ABS", {n(-3.5)}), 3.5);
  // MOD takes the divisor's sign: -5 mod 3 is 1 and 5 mod -3 is -1, unlike C++ %, which follows
  // the dividend. Non-integers work too: 7.5 mod 2 is 1.5.
  EXPECT_EQ(num("MOD", {n(-5), n(3)}), 1);
  EXPECT_EQ(num("MOD", {n(5), n(-3)}), -1);
  EXPECT_EQ(num("MOD", {n(7.5), n(2)}), 1.5);
  EXPECT_EQ(num("MIN", {n(3), n(2)}), 2);
  EXPECT_EQ(num("MAX", {n(3), n(2)}), 3);
  EXPECT_TRUE(call("MAX", {d(2021, 1, 1), d(2020, 1, 1)}).asDate() == makeDate(2021, 1, 1));
  // @E uses dots as the thousands separator; 1234567 in the 11-place picture leaves two leading
  // blanks.
  EXPECT_EQ(text("TRANSFORM", {n(1234567), s("@EZ 999,999,999")}), "  1.234.567");
}

// Without a handler, MOD by zero raises RtError; once a handler answers Default, the call returns
// 0, and the handler sees the ZERODIV code.
TEST_F(Builtins, ModByZeroAsksTheHandler) {
  EXPECT_THROW(call("MOD", {n(5), n(0)}), RtError);
  rt.setErrorHandler([](Runtime&, ErrorInfo& e) {
    EXPECT_EQ(e.genCode, gen::ZERODIV);
    return ErrorAnswer{ErrorAnswer::Default, {}};
  });
  EXPECT_EQ(num("MOD", {n(5), n(0)}), 0);
}

TEST_F(Builtins, StringFunctions) {
  // SUBSTR starts are 1-based. A negative start counts from the end (-3 on "hello" gives "llo"). A
  // start of 0 or one before the beginning is clamped to 1. A start past the end or a negative
  // length gives an empty string.
  EXPECT_EQ(text("SUBSTR", {s("hello"), n(2), n(3)}), "ell");
  EXPECT_EQ(text("SUBSTR", {s("hello"), n(-3)}), "llo");
  EXPECT_EQ(text("SUBSTR", {s("hello"), n(-9), n(2)}), "he");
  EXPECT_EQ(text("SUBSTR", {s("hello"), n(0), n(2)}), "he");
  EXPECT_EQ(text("SUBSTR", {s("hello"), n(9)}), "");
  EXPECT_EQ(text("SUBSTR", {s("hello"), n(2), n(-1)}), "");
  EXPECT_EQ(text("LEFT", {s("hello"), n(9)}), "hello");
  EXPECT_EQ(text("RIGHT", {s("hello"), n(2)}), "lo");
  EXPECT_EQ(text("RIGHT", {s("hello"), n(-2)}), "");
  // TRIM drops only trailing blanks and LTRIM only leading ones.
  EXPECT_EQ(text("TRIM", {s("  ab  ")}), "  ab");
  EXPECT_EQ(text("LTRIM", {s("  ab  ")}), "ab  ");
  EXPECT_EQ(text("ALLTRIM", {s("  ab  ")}), "ab");
  EXPECT_EQ(text("PADR", {s("ab"), n(4)}), "ab  ");
  EXPECT_EQ(text("PADL", {s("ab"), n(4), s("0")}), "00ab");
  // PADC puts the odd fill character on the right: width 5 around "ab" needs three, one left and
  // two right.
  EXPECT_EQ(text("PADC", {s("ab"), n(5), s("*")}), "*ab**");
  // PADL cuts overlong text to the width keeping its start, and numbers and dates are turned into
  // text before padding.
  EXPECT_EQ(text("PADL", {s("abcdef"), n(3)}), "abc");
  EXPECT_EQ(text("PADL", {n(7), n(3), s("0")}), "007");
  EXPECT_EQ(text("PADR", {d(2021, 1, 2), n(12)}), "2021.01.02  ");
  EXPECT_EQ(num("LEN", {s("abc")}), 3);
  EXPECT_EQ(num("LEN", {Value::array({n(1), n(2)})}), 2);
  // AT and RAT give 1-based positions of the first and last match; an empty needle counts as not
  // found.
  EXPECT_EQ(num("AT", {s("lo"), s("hello lo")}), 4);
  EXPECT_EQ(num("RAT", {s("lo"), s("hello lo")}), 7);
  EXPECT_EQ(num("AT", {s(""), s("abc")}), 0);
  // With no replacement, every occurrence is deleted; the fourth and fifth arguments pick the
  // first occurrence to replace and how many, so only the second "-" changes.
  EXPECT_EQ(text("STRTRAN", {s("a-b-c"), s("-")}), "abc");
  EXPECT_EQ(text("STRTRAN", {s("a-b-c-d"), s("-"), s("+"), n(2), n(1)}), "a-b+c-d");
  EXPECT_EQ(text("REPLICATE", {s("ab"), n(3)}), "ababab");
  EXPECT_EQ(text("SPACE", {n(3)}), "   ");
  EXPECT_EQ(text("CHR", {n(65)}), "A");
  // CHR takes its argument modulo 256: 321 - 256 = 65, the same byte as CHR(65).
  EXPECT_EQ(text("CHR", {n(321)}), "A");
  EXPECT_EQ(num("ASC", {s("A")}), 65);
  EXPECT_EQ(num("ASC", {s("")}), 0);
  EXPECT_EQ(text("UPPER", {Value::str(cp::fromUtf8("árvíz"))}), cp::upper(cp::fromUtf8("árvíz")));
  EXPECT_EQ(text("LOWER", {s("AbC")}), "abc");
  // The ISxxx tests look at the first character only, and an empty string gives false.
  EXPECT_TRUE(logical("ISDIGIT", {s("7a")}));
  EXPECT_FALSE(logical("ISDIGIT", {s("")}));
  EXPECT_TRUE(logical("ISALPHA", {s("a7")}));
  EXPECT_TRUE(logical("ISUPPER", {s("Ab")}));
  EXPECT_EQ(text("IIF", {Value::logical(false), s("y"), s("n")}), "n");
  EXPECT_EQ(text("VALTYPE", {d(2021, 1, 1)}), "D");
  EXPECT_EQ(text("VALTYPE", {Value()}), "U");
  EXPECT_EQ(text("DESCEND", {s("\x01")}), "\xFF");
}

// EMPTY is true for nil, strings of only blanks, tabs, CR and LF, zero, the empty date, false and
// an empty array; an array holding even one nil is not empty.
TEST_F(Builtins, Empty) {
  for (const Value& v : {Value(), s(""), s(" \t\r\n"), n(0), Value::date(Date{}),
                         Value::logical(false), Value::array()})
    EXPECT_TRUE(logical("EMPTY", {v})) << v.typeLetter();
  for (const Value& v :
       {s(" x"), n(0.01), d(2021, 1, 1), Value::logical(true), Value::array({Value()})})
    EXPECT_FALSE(logical("EMPTY", {v})) << v.typeLetter();
}

// A trailing CRLF adds no line. Wrapping breaks at a blank when the next word would overflow:
// "aaaa bbbb cccc" at 9 gives "aaaa bbbb" and "cccc". A word longer than the width is cut hard: 10
// letters at width 4 give 4, 4 and 2.
TEST_F(Builtins, MlcountWrapsWordsAndHonoursHardReturns) {
  EXPECT_EQ(num("MLCOUNT", {s(""), n(10)}), 0);
  EXPECT_EQ(num("MLCOUNT", {s("abc"), n(10)}), 1);
  EXPECT_EQ(num("MLCOUNT", {s("one\r\ntwo\r\n"), n(10)}), 2);
  EXPECT_EQ(num("MLCOUNT", {s("aaaa bbbb cccc"), n(9)}), 2);
  EXPECT_EQ(num("MLCOUNT", {s("abcdefghij"), n(4)}), 3);
}

TEST_F(Builtins, DateFunctions) {
  // Fixing today makes DATE() give a known result.
  rt.setToday(makeDate(2022, 1, 31));
  EXPECT_EQ(text("DTOC", {call("DATE", {})}), "2022.01.31");
  // Two-digit years pivot between 58 and 59: 59 means 1959 and 58 means 2058.
  EXPECT_EQ(call("CTOD", {s("59.06.01")}).asDate(), makeDate(1959, 6, 1));
  EXPECT_EQ(call("CTOD", {s("58.06.01")}).asDate(), makeDate(2058, 6, 1));
  EXPECT_EQ(text("DTOS", {d(2021, 2, 3)}), "20210203");
  // An impossible date such as 29 February 2021 gives the empty date, not an error.
  EXPECT_EQ(call("STOD", {s("20210229")}).asDate(), Date{});
  EXPECT_EQ(num("MONTH", {d(2021, 2, 3)}), 2);
  EXPECT_EQ(num("DAY", {d(2021, 2, 3)}), 3);
  // DOW counts Sunday as 1, so Wednesday 3 February 2021 is 4.
  EXPECT_EQ(num("DOW", {d(2021, 2, 3)}), 4);
  EXPECT_EQ(text("CMONTH", {d(2021, 2, 3)}), cp::fromUtf8("Február"));
  EXPECT_EQ(text("CDOW", {d(2021, 2, 3)}), "Szerda");
  // LDOFM(month, year) follows leap years; a lone date argument uses that date's month.
  EXPECT_EQ(call("LDOFM", {n(2), n(2021)}).asDate(), makeDate(2021, 2, 28));
  EXPECT_EQ(call("LDOFM", {n(2), n(2024)}).asDate(), makeDate(2024, 2, 29));
  EXPECT_EQ(call("FDOFM", {n(1), n(2021)}).asDate(), makeDate(2021, 1, 1));
  EXPECT_EQ(call("LDOFM", {d(2021, 12, 5)}).asDate(), makeDate(2021, 12, 31));
  // A non-numeric, non-date argument gives nil, whereas an out-of-range month gives the empty
  // date.
  EXPECT_TRUE(call("FDOFM", {s("x")}).isNil());
  EXPECT_TRUE(call("LDOFM", {n(13), n(2021)}).asDate().empty());
  EXPECT_EQ(call("NUMTOD", {n(31), n(12), n(2021)}).asDate(), makeDate(2021, 12, 31));
  // NUMTOD takes day, month, year and gives the empty date for 31 April.
  EXPECT_TRUE(call("NUMTOD", {n(31), n(4), n(2021)}).asDate().empty());
  EXPECT_EQ(text("HONAPNEV", {n(3)}), cp::fromUtf8("március"));
  EXPECT_EQ(text("HONAPNEV", {n(12)}), "december");
  EXPECT_EQ(text("HONAPNEV", {n(0)}), "");
  EXPECT_EQ(text("HUNGORD", {Value::str(cp::fromUtf8("Kovács"))}),
            cp::upper(cp::fromUtf8("Kovács")));
  // BETWEEN includes both bounds and accepts dates as well as numbers.
  EXPECT_TRUE(logical("BETWEEN", {n(5), n(1), n(5)}));
  EXPECT_FALSE(logical("BETWEEN", {n(6), n(1), n(5)}));
  EXPECT_TRUE(logical("BETWEEN", {d(2021, 5, 1), d(2021, 1, 1), d(2021, 12, 31)}));
  // Inexact comparison: "ABC" counts as equal to the shorter high bound "AB".
  EXPECT_TRUE(logical("BETWEEN", {s("ABC"), s("A"), s("AB")}));
  // With exact comparison on, "ABC" is greater than "AB" and so falls outside the range.
  rt.sets().exact = true;
  EXPECT_FALSE(logical("BETWEEN", {s("ABC"), s("A"), s("AB")}));
}

TEST_F(Builtins, ArrayFunctions) {
  // Arrays are shared by reference, so each call that receives a changes it in place; AADD returns
  // the value it added.
  Value a = Value::array();
  EXPECT_EQ(num("AADD", {a, n(3)}), 3);
  call("AADD", {a, n(1)});
  call("AADD", {a, n(2)});
  call("ASORT", {a});
  ASSERT_EQ(a.asArray()->size(), 3u);
  EXPECT_EQ((*a.asArray())[0].asNum(), 1);
  EXPECT_EQ((*a.asArray())[2].asNum(), 3);
  EXPECT_EQ(num("ASCAN", {a, n(2)}), 2);
  EXPECT_EQ(num("ASCAN", {a, n(9)}), 0);
  // With a block, ASCAN returns the 1-based position of the first element the block accepts: 2 in
  // [1,2,3].
  EXPECT_EQ(num("ASCAN", {a, blk([](Runtime&, std::span<const Value> x) {
                            return Value::logical(x[0].asNum() > 1);
                          })}),
            2);
  EXPECT_EQ(num("ATAIL", {a}), 3);
  // AINS shifts right from the position and drops the last element, keeping size 3: [1,2,3]
  // becomes [nil,1,2]; ADEL then shifts left and puts nil last, giving [1,2,nil].
  call("AINS", {a, n(1)});
  EXPECT_TRUE((*a.asArray())[0].isNil());
  EXPECT_EQ((*a.asArray())[2].asNum(), 2);
  call("ADEL", {a, n(1)});
  EXPECT_EQ((*a.asArray())[0].asNum(), 1);
  EXPECT_TRUE((*a.asArray())[2].isNil());
  // ASIZE grows the array to 5 with nils, and AFILL from position 4 writes only positions 4 and 5,
  // giving [1,2,nil,x,x].
  call("ASIZE", {a, n(5)});
  call("AFILL", {a, s("x"), n(4)});
  EXPECT_EQ((*a.asArray())[4].asStr(), "x");
  EXPECT_EQ((*a.asArray())[1].asNum(), 2);

  // Two sizes build a nested 2 by 3 array of nils.
  Value b = call("ARRAY", {n(2), n(3)});
  ASSERT_EQ(b.asArray()->size(), 2u);
  EXPECT_EQ((*b.asArray())[1].asArray()->size(), 3u);
  // The write into c below must not reach b.
  Value c = call("ACLONE", {b});
  (*(*c.asArray())[0].asArray())[0] = n(9);
  EXPECT_TRUE((*(*b.asArray())[0].asArray())[0].isNil());  // a deep copy

  Value dst = call("ARRAY", {n(3)});
  // Source start 2, count 5, target position 2: only source elements 2 and 3 exist, so they land
  // in target 2 and 3, the count is cut to what is available, and target 1 stays nil.
  call("ACOPY", {Value::array({n(1), n(2), n(3)}), dst, n(2), n(5), n(2)});
  EXPECT_TRUE((*dst.asArray())[0].isNil());
  EXPECT_EQ((*dst.asArray())[1].asNum(), 2);
  EXPECT_EQ((*dst.asArray())[2].asNum(), 3);
}

TEST_F(Builtins, AsortWithBlock) {
  Value a = Value::array({s("Szabó"), s("Abai"), s("Kiss"), s("Nagy")});
  // Nil placeholders skip ASORT's start and count, so the block arrives as the fourth argument; it
  // answers true when its first argument should come first.
  call("ASORT", {a, Value(), Value(), blk([](Runtime&, std::span<const Value> x) {
                   return Value::logical(x[0].asStr() > x[1].asStr());  // descending
                 })});
  std::vector<Bytes> got;
  for (const Value& v : *a.asArray()) got.push_back(v.asStr());
  EXPECT_EQ(got, (std::vector<Bytes>{"Szabó", "Nagy", "Kiss", "Abai"}));

  // A block that is no order at all, and one that empties the array while
  // the sort runs, must leave a sane array behind.
  Value big = call("ARRAY", {n(200)});
  for (size_t i = 0; i < 200; ++i) (*big.asArray())[i] = n(static_cast<double>(i % 7));
  // A block that always answers true is no strict order; the sort must still finish and keep all
  // 200 elements.
  call("ASORT", {big, Value(), Value(),
                 blk([](Runtime&, std::span<const Value>) { return Value::logical(true); })});
  EXPECT_EQ(big.asArray()->size(), 200u);
  ArrayRef held = big.asArray();
  // The block clears the very array being sorted; the sort must still return, and the array ends
  // up empty.
  call("ASORT", {big, Value(), Value(), blk([held](Runtime&, std::span<const Value>) {
                   held->clear();
                   return Value::logical(false);
                 })});
  EXPECT_TRUE(big.asArray()->empty());
}

// Each case passes a wrong type or an impossibly large size; each must raise RtError with the ARG
// code and the description "<name>: argument error".
TEST_F(Builtins, ArgumentErrorsRaiseTheRuntimeError) {
  const struct {
    const char* fn;
    std::vector<Value> args;
  } cases[] = {
      {"SUBSTR", {n(1), n(1)}},
      {"SUBSTR", {s("abc")}},
      {"LEN", {n(3)}},
      {"UPPER", {Value()}},
      {"STR", {s("1")}},
      {"VAL", {n(1)}},
      {"ROUND", {n(1)}},
      {"DTOC", {s("x")}},
      {"ASORT", {s("x")}},
      {"AADD", {Value(), n(1)}},
      {"REPLICATE", {s("ab"), n(1e12)}},
      {"SPACE", {n(1e12)}},
      {"ARRAY", {n(1e7), n(1e7)}},
      {"IIF", {n(1), n(1), n(2)}},
      {"TRANSFORM", {Value::array(), s("9")}},
      {"BETWEEN", {n(1), s("a"), n(3)}},
  };
  for (const auto& c : cases) {
    try {
      std::vector<Value> args = c.args;
      call(c.fn, args);
      ADD_FAILURE() << c.fn << ": no error";
    } catch (const RtError& e) {
      EXPECT_EQ(e.info().genCode, gen::ARG) << c.fn;
      EXPECT_EQ(e.info().description, Bytes(c.fn) + ": argument error");
    }
  }
}

// Function lookup ignores case.
TEST_F(Builtins, NamesAreCaseInsensitive) {
  EXPECT_NE(rt.functions().find("substr"), nullptr);
  EXPECT_NE(rt.functions().find("HonapNev"), nullptr);
}

}  // namespace
}  // namespace rt

namespace rt {
namespace {

// The built-ins as run-time expressions call them.
TEST(BuiltinsInExpressions, CalledThroughTheLanguage) {
  // A fresh runtime outside the fixture; 31 December 2021 makes DATE() + 1 cross into the next
  // year.
  Runtime rt;
  rt.applyProgramSettings();
  rt.setToday(makeDate(2021, 12, 31));
  const struct {
    const char* src;
    const char* want;
  } cases[] = {
      {"TRANSFORM(1234567, '@EZ 999,999,999')", "  1.234.567"},
      {"TRANSFORM(0, '@E 999,999,999')", "          0"},
      {"TRANSFORM('12345678912', '@R 99999999-9-99')", "12345678-9-12"},
      {"STR(2.675, 6, 2)", "  2.68"},
      {"LTRIM(STR(7, 5))", "7"},
      {"STRZERO(42, 3)", "042"},
      {"DTOC(LDOFM(2, 2021))", "2021.02.28"},
      {"DTOC(DATE() + 1)", "2022.01.01"},
      {"DTOS(CTOD('58.01.01'))", "20580101"},
      {"SUBSTR('ORBEK21', -2)", "21"},
      {"PADL(ALLTRIM(STR(7)), 3, '0')", "007"},
      {"VALTYPE(ASORT({3, 1, 2}, , , {|x, y| x > y}))", "A"},
      {"STR(ASORT({3, 1, 2}, , , {|x, y| x > y})[1], 1)", "3"},
      {"STR(ASCAN({'a', 'b'}, {|x| x == 'b'}), 1)", "2"},
      {"IIF(BETWEEN(5, 1, 9), 'in', 'out')", "in"},
      {"HUNGORD('abc')", "ABC"},
  };
  // evalText parses and runs each source text through the language, so arguments, blocks and
  // indexing go through the real call path; the ASSERT ends the test at the first non-string
  // result.
  for (const auto& c : cases) {
    Value v = evalText(rt, c.src);
    ASSERT_TRUE(v.isStr()) << c.src;
    EXPECT_EQ(v.asStr(), c.want) << c.src;
  }
  // HONAPNEV returns code-page bytes, so it is compared with the converted literal rather than
  // UTF-8 text.
  EXPECT_EQ(evalText(rt, "HONAPNEV(3)").asStr(), cp::fromUtf8("március"));
}

}  // namespace
}  // namespace rt
