/*
 * Drives the expression compiler and evaluator through evalText and compile, checking results as
 * compact type-prefixed strings made by show and failures as the ErrorInfo an RtError carries. The
 * Expr fixture gives each test a fresh Runtime. Tests that need fields install FakeFields as the
 * field scope, and tests that need error handling install a handler answering Retry, Default or
 * Substitute. The cases cover precedence, string comparison under EXACT and the code page's
 * collation, number width and decimals, syntax and runtime error details, nesting and recursion
 * limits, name resolution between fields and memvars, code blocks, macros, assignments, function
 * calls, TYPE and the retry loop.
 */
#include "runtime/lang/expr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

// Work areas as maps of field values; the current one has the empty alias.
class FakeFields : public FieldScope {
 public:
  // Keyed by alias and then by field name as the runtime passes them, upper-cased.
  std::map<std::string, std::map<std::string, Value>> areas;  // alias -> field -> value
  // Filled lazily by areaOf, so area numbers follow the order in which aliases are first resolved.
  std::vector<std::string> aliases;                           // area number -> alias
  // Returned by generation(); a test bumps it to tell the runtime that cached field handles are
  // stale.
  uint64_t gen = 1;
  // Counts findField calls so a test can check that resolved names are cached.
  int lookups = 0;

  // Returns the alias's index, appending it on first sight, so repeated lookups of one alias share
  // an area number.
  int areaOf(const std::string& alias) {
    for (size_t i = 0; i < aliases.size(); ++i)
      if (aliases[i] == alias) return static_cast<int>(i);
    aliases.push_back(alias);
    return static_cast<int>(aliases.size() - 1);
  }
  // An unknown alias raises NOALIAS through the runtime, while a known alias without the field
  // returns false, which for a bare name lets the runtime go on to a memvar. Each success appends
  // the name and hands out its index as the field handle.
  bool findField(Runtime& rt, std::string_view alias, std::string_view name,
                 FieldHandle& out) override {
    ++lookups;
    std::string a(alias);
    if (!areas.count(a)) rt.fail(gen::NOALIAS, "Alias does not exist", Bytes(alias));
    if (!areas[a].count(std::string(name))) return false;
    out.area = areaOf(a);
    fieldNames.push_back(std::string(name));
    out.field = static_cast<int>(fieldNames.size() - 1);
    return true;
  }
  // Reading and writing go from the handle's indices back to alias and name to reach the stored
  // value.
  void readField(Runtime&, const FieldHandle& h, Value& out) override {
    out = areas[aliases[static_cast<size_t>(h.area)]][fieldNames[static_cast<size_t>(h.field)]];
  }
  void writeField(Runtime&, const FieldHandle& h, const Value& v) override {
    areas[aliases[static_cast<size_t>(h.area)]][fieldNames[static_cast<size_t>(h.field)]] = v;
  }
  uint64_t generation() const override { return gen; }

 private:
  // Indexed by FieldHandle::field; entries are only appended, so handles already given out stay
  // valid.
  std::vector<std::string> fieldNames;
};

// "N:7", "C:abc", "L:.T.", "D:20210228", "U:", "A:2" (length), "B:"
std::string show(const Value& v) {
  // typeLetter gives the prefix; types without a case below, such as NIL or a block, show only the
  // letter and the colon.
  std::string s(1, v.typeLetter());
  s += ':';
  switch (v.type()) {
    case Type::Char:
      s += v.asStr();
      break;
    case Type::Num: {
      char buf[64];
      // %g drops trailing zeros, so 2.5 shows as 2.5 and 4.0 as 4.
      std::snprintf(buf, sizeof buf, "%g", v.asNum());
      s += buf;
      break;
    }
    case Type::Date:
      s += dtos(v.asDate());
      break;
    case Type::Logical:
      s += v.asLogical() ? ".T." : ".F.";
      break;
    case Type::Array:
      s += std::to_string(v.asArray()->size());
      break;
    default:
      break;
  }
  return s;
}

class Expr : public ::testing::Test {
 protected:
  Runtime rt;
  std::string eval(std::string_view text) { return show(evalText(rt, text)); }
  // The generic code of the error the text raises, or 0.
  ErrorInfo errorOf(std::string_view text) {
    // Only RtError is caught; any other exception escapes to gtest and fails the test.
    try {
      evalText(rt, text);
    } catch (const RtError& e) {
      return e.info();
    }
    return ErrorInfo{};
  }
};

struct Case {
  const char* text;
  const char* expected;
};

TEST_F(Expr, OperatorsFollowTheRuntimesPrecedence) {
  // Power is left-associative here, so 2^3^2 is (2^3)^2 = 64; minus and division also group left,
  // giving 10-4-3 = 3 and 8/4/2 = 1. .AND. binds tighter than .OR., and logical literals and
  // dotted operators may touch without spaces, as in .t..and..y.
  const Case cases[] = {
      {"1+2*3", "N:7"},
      {"(1+2)*3", "N:9"},
      {"2*3**2", "N:18"},
      {"-2**2", "N:4"},  // unary minus binds tighter than the power
      {"2^3^2", "N:64"},
      {"10-4-3", "N:3"},
      {"8/4/2", "N:1"},
      {"7%4*2", "N:6"},
      {"- -3", "N:3"},
      {"+5", "N:5"},
      {".T. .OR. .F. .AND. .F.", "L:.T."},
      {".NOT. .T. .OR. .T.", "L:.T."},
      {"!.T. .AND. .F.", "L:.F."},
      {".NOT. 1 = 2", "L:.T."},  // relations bind tighter than .NOT.
      {"'A'+'B'='AB'", "L:.T."},
      {"1 < 2 .AND. 'a' $ 'abc'", "L:.T."},
      {".t..and..y.", "L:.T."},
      {".T..AND.'M'='M'", "L:.T."},
      {"1=1.AND.2=2", "L:.T."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(Expr, StringEqualityNonExactAndExact) {
  // With EXACT off, = compares only as many characters as the right side has, so 'ABC'='AB' holds
  // and anything = '' holds; with EXACT on, trailing blanks are ignored, so 'AB'='AB ' holds. ==
  // compares exactly without trimming, and !=, <> and # are the negation of = under the same
  // setting.
  struct {
    const char* text;
    bool exactOff, exactOn;
  } cases[] = {
      {"'ABC'='AB'", true, false},   {"'AB'='ABC'", false, false},  {"'AB'=''", true, false},
      {"''=''", true, true},         {"''='AB'", false, false},     {"'AB '='AB'", true, true},
      {"'AB'='AB '", false, true},   {"'ABC'=='AB'", false, false}, {"'AB'=='AB'", true, true},
      {"'AB '=='AB'", false, false}, {"'ABC'!='AB'", false, true},  {"'ABC'<>'AB'", false, true},
      {"'ABC'#'AB'", false, true},   {"'AB'<'ABC'", true, true},    {"'ABC'>'AB'", false, true},
      {"'ABC'>='AB'", true, true},   {"'ABC'<='AB'", true, false},  {"'a'<'b'", true, true},
      {"'b'>'a'", true, true},       {"'Kiss'='Kis'", true, false},
  };
  for (const auto& c : cases) {
    // The setting is read at each evaluation, so changing it between calls changes the outcome of
    // the same text.
    rt.sets().exact = false;
    EXPECT_EQ(eval(c.text), c.exactOff ? "L:.T." : "L:.F.") << c.text << " exact off";
    rt.sets().exact = true;
    EXPECT_EQ(eval(c.text), c.exactOn ? "L:.T." : "L:.F.") << c.text << " exact on";
  }
}

TEST_F(Expr, StringOrderUsesTheCollation) {
  // Whatever the code page's weights, < and > must agree with them.
  const unsigned char a = 0xB5, b = 'B';  // "Á" in 852 and "B"
  int expected = cp::compare(std::string(1, static_cast<char>(a)), "B");
  rt.memvars().declarePublic("A1") = Value::str(std::string(1, static_cast<char>(a)));
  rt.memvars().declarePublic("B1") = Value::str(std::string(1, static_cast<char>(b)));
  EXPECT_EQ(eval("a1 < b1"), expected < 0 ? "L:.T." : "L:.F.");
  EXPECT_EQ(eval("a1 > b1"), expected > 0 ? "L:.T." : "L:.F.");
  // A Á Ä B ... O Ó Ö Ő P: accented letters sort beside their base letter.
  const Case cases[] = {{"'Á' < 'B'", "L:.T."},
                        {"'Ő' < 'P'", "L:.T."},
                        {"'O' < 'Ö'", "L:.T."},
                        {"'KÁLMÁN' > 'KAZAL'", "L:.T."}};
  // The UTF-8 text is converted to code-page bytes before parsing, so the literals the evaluator
  // sees hold single-byte letters.
  for (const Case& c : cases) EXPECT_EQ(eval(cp::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(Expr, SubstringStringArithmeticAndOtherTypes) {
  // A date plus or minus a number shifts by days in either order, and date minus date counts days:
  // 0d20210301-0d20210101 is 31 + 28 = 59. Subscripts written as [2,1] or chained as [2][2] reach
  // the same nested element, an empty array slot is NIL, and a parenthesised list yields its last
  // value.
  const Case cases[] = {
      {"'b'$'abc'", "L:.T."},
      {"'x'$'abc'", "L:.F."},
      {"''$'abc'", "L:.F."},
      {"'abc'$'abc'", "L:.T."},
      {"'MK'$'K'", "L:.F."},
      {"'ab'+'cd'", "C:abcd"},
      {"'ab  '-'cd'", "C:abcd  "},  // trailing blanks of the left move to the end
      {"'  '-'x'", "C:x  "},
      {"'ab'-'cd '", "C:abcd "},
      {"0d20210301-1", "D:20210228"},
      {"0d20201231+1", "D:20210101"},
      {"1+0d20201231", "D:20210101"},
      {"0d20210301-0d20210101", "N:59"},
      {"0d20210101<0d20210102", "L:.T."},
      {"0d20210101=0d20210101", "L:.T."},
      {".F.<.T.", "L:.T."},
      {".T.=.T.", "L:.T."},
      {"NIL=NIL", "L:.T."},
      {"NIL==NIL", "L:.T."},
      {"1=NIL", "L:.F."},
      {"10/4", "N:2.5"},
      {"10%3", "N:1"},
      {"{1,2,3}[2]", "N:2"},
      {"{{1,2},{3,4}}[2,1]", "N:3"},
      {"{{1,2},{3,4}}[2][2]", "N:4"},
      {"{}", "A:0"},
      {"{1,,3}[2]", "U:"},
      {"IIF(1>2,'y','n')", "C:n"},
      {"IF(.T.,1,1/0)", "N:1"},  // only the chosen branch runs
      {"[abc]", "C:abc"},
      {"\"it's\"", "C:it's"},
      {"(1, 2, 3)", "N:3"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(Expr, NumbersKeepWidthAndDecimals) {
  // An integer literal gets width 10, and decimals widen that by the point and the digits, so 1.50
  // is 13 wide with 2 decimals. Division gives 2 decimals even when exact, multiplication adds the
  // decimal counts (1.5*1.25 has 1+2 = 3), addition keeps the larger count, and 12345678901 gets
  // width 12.
  struct {
    const char* text;
    int width, dec;
  } cases[] = {{"123", 10, 0},  {"1.50", 13, 2},     {"1.5+1", 12, 1}, {"10/4", 13, 2},
               {"10/2", 13, 2}, {"1.5*1.25", 14, 3}, {"-7", 10, 0},    {"12345678901", 12, 0}};
  for (const auto& c : cases) {
    Value v = evalText(rt, c.text);
    ASSERT_TRUE(v.isNum()) << c.text;
    EXPECT_EQ(v.asNumber().width, c.width) << c.text;
    EXPECT_EQ(v.asNumber().dec, c.dec) << c.text;
  }
}

TEST_F(Expr, ErrorsCarryCodeAndWhatFailed) {
  struct {
    const char* text;
    int genCode;
    // Names appear upper-cased, as NOSUCHVAR for nosuchvar, and subscripting reports as []; index
    // 0 is out of bounds just like 2 on a one-element array.
    const char* mentions;  // found in the description or the operation
  } cases[] = {
      {"1+'a'", gen::DATATYPE, "+"},
      {"'a'*2", gen::DATATYPE, "*"},
      {"-'a'", gen::DATATYPE, "-"},
      {".NOT. 1", gen::DATATYPE, ".NOT."},
      {"1 .AND. .T.", gen::DATATYPE, ".AND."},
      {"0d20210101+0d20210101", gen::DATATYPE, "+"},
      {"NIL<1", gen::DATATYPE, "<"},
      {"'a'$1", gen::DATATYPE, "$"},
      {"'a'=1", gen::DATATYPE, "="},
      {"{1}=={1}[1]", gen::DATATYPE, "=="},
      {"IIF(1,2,3)", gen::DATATYPE, "IIF"},
      {"{1}[2]", gen::BOUND, "[]"},
      {"{1}[0]", gen::BOUND, "[]"},
      {"1[1]", gen::DATATYPE, "[]"},
      {"NOSUCH(1)", gen::NOFUNC, "NOSUCH"},
      {"nosuchvar+1", gen::NOVAR, "NOSUCHVAR"},
      {"M->nosuch", gen::NOVAR, "NOSUCH"},
      {"FIELD->nosuch", gen::NOVAR, "NOSUCH"},
      {"10/0", gen::ZERODIV, "/"},
      {"10%0", gen::ZERODIV, "%"},
      {"EVAL(1)", gen::ARG, "EVAL"},
  };
  for (const auto& c : cases) {
    ErrorInfo e = errorOf(c.text);
    EXPECT_EQ(e.genCode, c.genCode) << c.text;
    // The mentioned text may sit in either the description or the operation for a case to pass.
    EXPECT_TRUE(e.description.find(c.mentions) != Bytes::npos ||
                e.operation.find(c.mentions) != Bytes::npos)
        << c.text << ": " << e.description << " / " << e.operation;
  }
}

TEST_F(Expr, SyntaxErrorsNamePositionAndText) {
  struct {
    const char* text;
    int position;
  } cases[] = {{"1+", 3},    {"(1", 3},     {"'abc", 1},      {"1 2", 3},        {")", 1},
               {"a :=", 5},  {"1 := 2", 3}, {"{|a,a| a}", 5}, {"x[1", 4},        {"", 1},
               {"F(1", 4},   {".FOO.", 1},  {"a->(b)", 4},    {"IIF(.T.,1)", 1}, {"1 + @x", 5},
               {"12abc", 3}, {"a:b", 2},    {"{1,2", 5},      {"&", 2},          {"0d2021", 2}};
  for (const auto& c : cases) {
    ErrorInfo e = errorOf(c.text);
    EXPECT_EQ(e.genCode, gen::SYNTAX) << c.text;
    EXPECT_NE(e.description.find("position " + std::to_string(c.position)), Bytes::npos)
        << c.text << ": " << e.description;
    // The operation holds the whole source text that failed to parse.
    EXPECT_EQ(e.operation, c.text);
  }
}

TEST_F(Expr, DeepNestingIsRefusedNotFatal) {
  // Each text nests one construct thousands deep: parentheses, a long chain of +, repeated prefix
  // operators, nested array literals and chained subscripts; each must be refused as a syntax
  // error rather than ending the process.
  const std::string texts[] = {
      std::string(5000, '(') + "1" + std::string(5000, ')'),
      "1" +
          [] {
            std::string s;
            for (int i = 0; i < 20000; ++i) s += "+1";
            return s;
          }(),
      std::string(5000, '-') + "1",
      std::string(5000, '!') + ".T.",
      std::string(3000, '{') + std::string(3000, '}'),
      "x" +
          [] {
            std::string s;
            for (int i = 0; i < 5000; ++i) s += "[1]";
            return s;
          }(),
  };
  for (const std::string& t : texts) {
    ErrorInfo e = errorOf(t);
    EXPECT_EQ(e.genCode, gen::SYNTAX) << t.substr(0, 20);
  }
  // Moderate nesting is fine.
  EXPECT_EQ(eval(std::string(30, '(') + "1" + std::string(30, ')')), "N:1");
}

TEST_F(Expr, RecursiveBlocksAndMacrosStop) {
  // The block evaluates itself through the memvar b, so EVAL recurses until the runtime's guard
  // raises COMPLEXITY.
  rt.memvars().declarePublic("B") = Value::block(compile(rt, "{|| EVAL(b)}"));
  EXPECT_EQ(errorOf("EVAL(b)").genCode, gen::COMPLEXITY);
  // The macro text names its own variable, so each expansion expands again until the same guard
  // stops it.
  rt.memvars().declarePublic("M1") = Value::str("&m1");
  EXPECT_EQ(errorOf("&m1").genCode, gen::COMPLEXITY);
  // The guard unwinds: evaluation works afterwards.
  EXPECT_EQ(eval("1+1"), "N:2");
}

TEST_F(Expr, RunawayStringsStop) {
  std::string text = "s := '0123456789abcdef'";
  // Each s += s doubles the string; 30 doublings of 16 bytes would reach 16 * 2^30 bytes, so the
  // length limit must raise STROVERFLOW before that.
  for (int i = 0; i < 30; ++i) text += ", s += s";
  EXPECT_EQ(errorOf(text).genCode, gen::STROVERFLOW);
}

TEST_F(Expr, ZeroDivisorTakesTheHandlersSubstitute) {
  int calls = 0;
  rt.setErrorHandler([&](Runtime&, ErrorInfo& e) {
    ++calls;
    ErrorAnswer a;
    // Only a zero divide that can be substituted gets a value; every other error gets the default
    // answer and is thrown as an RtError.
    if (e.genCode == gen::ZERODIV && e.canSubstitute) {
      a.kind = ErrorAnswer::Substitute;
      a.value = Value::integer(0);
    }
    return a;
  });
  // 10/0 becomes 0 and evaluation continues, giving 0 + 5.
  EXPECT_EQ(eval("10/0+5"), "N:5");
  EXPECT_EQ(eval("7%0"), "N:0");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(errorOf("1+'a'").genCode, gen::DATATYPE) << "other errors still break";
}

TEST_F(Expr, UnprefixedNameIsFieldBeforeMemvar) {
  FakeFields f;
  f.areas[""] = {
      {"NEV", Value::str("Kiss Anna")}, {"VKOD", Value::str("001")}, {"NYILAT", Value::str("M")}};
  f.areas["VALLAL"] = {{"VNEV", Value::str("Alfa Kft")}};
  rt.memvars().declarePublic("NEV") = Value::str("memvar");
  rt.memvars().declarePublic("KSZEMSZAM") = Value::str("8123456789");

  EXPECT_EQ(eval("nev"), "C:memvar") << "no work area: the memvar";
  rt.setFieldScope(&f);
  // With a field scope set, a bare name the current area holds resolves to the field ahead of a
  // memvar of the same name; M-> and MEMVAR-> force the memvar, FIELD-> and _FIELD-> the current
  // area, and an alias in any case names its area. A name the area lacks, like kszemszam, falls
  // through to the memvar.
  const Case cases[] = {
      {"nev", "C:Kiss Anna"},          {"M->nev", "C:memvar"},
      {"MEMVAR->nev", "C:memvar"},     {"FIELD->nev", "C:Kiss Anna"},
      {"_FIELD->nev", "C:Kiss Anna"},  {"vkod+nev", "C:001Kiss Anna"},
      {"VALLAL->vnev", "C:Alfa Kft"},  {"vallal->VNEV", "C:Alfa Kft"},
      {"kszemszam", "C:8123456789"},   {".T..AND.nyilat='M'", "L:.T."},
      {".T..AND.nyilat$'K'", "L:.F."}, {".T..AND.nyilat$'MK'", "L:.T."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // An unknown alias fails with NOALIAS from FakeFields, but an unknown field in a known alias is
  // NOVAR.
  EXPECT_EQ(errorOf("NOSUCH->x").genCode, gen::NOALIAS);
  EXPECT_EQ(errorOf("VALLAL->nosuch").genCode, gen::NOVAR);

  // Assignment: a bare name or M-> sets the memvar; FIELD-> or an alias the field.
  eval("nev := 'mv1'");
  EXPECT_EQ(rt.memvars().find("NEV")->asStr(), "mv1");
  EXPECT_EQ(f.areas[""]["NEV"].asStr(), "Kiss Anna");
  eval("M->nev := 'mv2'");
  EXPECT_EQ(rt.memvars().find("NEV")->asStr(), "mv2");
  eval("FIELD->nev := 'Nagy Bea'");
  EXPECT_EQ(f.areas[""]["NEV"].asStr(), "Nagy Bea");
  EXPECT_EQ(errorOf("FIELD->nincs := 1").genCode, gen::NOVAR);
  eval("VALLAL->vnev := 'Beta'");
  EXPECT_EQ(f.areas["VALLAL"]["VNEV"].asStr(), "Beta");
  // Assigning a name that exists nowhere creates a memvar.
  eval("ujvaltozo := 5");
  EXPECT_TRUE(rt.memvars().exists("UJVALTOZO"));
}

TEST_F(Expr, FieldLookupsAreCachedPerGeneration) {
  FakeFields f;
  f.areas[""] = {{"NEV", Value::str("a")}};
  rt.setFieldScope(&f);
  rt.memvars().declarePublic("NEV") = Value::str("memvar");
  // Each of the two occurrences of nev is resolved on the first evaluation and reused while the
  // generation stays the same.
  BlockRef b = compile(rt, "nev+nev");
  for (int i = 0; i < 100; ++i) b->eval(rt, {});
  EXPECT_EQ(f.lookups, 2) << "one lookup per name, not per evaluation";
  // Another table in the area: the name resolves afresh.
  f.areas[""] = {{"VKOD", Value::str("001")}};
  // With the generation bumped and NEV gone from the area, both occurrences fall back to the
  // memvar.
  ++f.gen;
  EXPECT_EQ(show(b->eval(rt, {})), "C:memvarmemvar");
}

TEST_F(Expr, CodeBlocksTakeParametersAndKeepThemAlive) {
  BlockRef add = compile(rt, "{|a, b| a + b}");
  Value args[] = {Value::integer(40), Value::integer(2)};
  // Arguments bind to parameters by position.
  EXPECT_EQ(show(add->eval(rt, args)), "N:42");
  // source() keeps the text exactly as compiled, spaces included.
  EXPECT_EQ(add->source(), "{|a, b| a + b}");
  // Too few arguments leave the rest NIL. A parameter can be assigned inside its block, and the
  // block's value is its last expression, so 1 becomes 2 and then 20. An empty block yields NIL.
  const Case cases[] = {
      {"EVAL({|a,b| a*b}, 6, 7)", "N:42"},
      {"EVAL({|a,b| b}, 6)", "U:"},
      {"EVAL(EVAL({|x| {|y| x+y}}, 40), 2)", "N:42"},  // the inner block outlives the outer call
      {"EVAL({|x| x := x + 1, x * 10}, 1)", "N:20"},
      {"EVAL({|| 5})", "N:5"},
      {"EVAL({||})", "U:"},
      {"EVAL({|n| {|| n}}, 3) != NIL", "L:.T."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(Expr, MissingBlockArgumentsAreNil) {
  BlockRef add = compile(rt, "{|a, b| b == NIL}");
  // Two parameters get a single argument, so b is NIL inside the block.
  Value one[] = {Value::integer(1)};
  EXPECT_EQ(show(add->eval(rt, one)), "L:.T.");
}

TEST_F(Expr, MacroOperator) {
  Memvars& m = rt.memvars();
  m.declarePublic("C") = Value::str("1+1");
  m.declarePublic("A") = Value::str("NEV");
  m.declarePublic("XNEV") = Value::str("hello");
  m.declarePublic("CONDI") = Value::str(".T..AND.2>1");
  m.declarePublic("N") = Value::integer(3);
  // A trailing period ends the macro name, so &c. is &c, X&a. builds XNEV, and &condi..AND. leaves
  // .AND. after the period. &( ) expands the value of any character expression, and expanding
  // block text yields a block.
  const Case cases[] = {
      {"&c", "N:2"},          {"&c.", "N:2"},           {"X&a", "C:hello"},
      {"X&a.", "C:hello"},    {"&condi", "L:.T."},      {"&condi..AND..F.", "L:.F."},
      {"&('1'+'+2')", "N:3"}, {"&('{|x| x*2}')", "B:"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // A macro variable that is not character raises DATATYPE, an undefined one NOVAR, and text that
  // does not parse SYNTAX.
  EXPECT_EQ(errorOf("&n").genCode, gen::DATATYPE);
  EXPECT_EQ(errorOf("&nosuch").genCode, gen::NOVAR);
  m.assign("C", Value::str("1+"));
  EXPECT_EQ(errorOf("&c").genCode, gen::SYNTAX);
  // Assignment through a macro: to the variable the text names.
  m.declarePublic("TARGET") = Value::str("XNEV");
  // The text of TARGET names XNEV, so the assignment lands there; text that is not a plain name
  // cannot be assigned.
  EXPECT_EQ(eval("&target := 'bye'"), "C:bye");
  EXPECT_EQ(m.find("XNEV")->asStr(), "bye");
  EXPECT_EQ(eval("&target += '!'"), "C:bye!");
  m.assign("TARGET", Value::str("1+1"));
  EXPECT_EQ(errorOf("&target := 1").genCode, gen::SYNTAX);
  // A compiled macro follows its variable's changes.
  BlockRef b = compile(rt, "&c");
  // The block expands c again at each evaluation, so new text takes effect without recompiling.
  m.assign("C", Value::str("'x'"));
  EXPECT_EQ(show(b->eval(rt, {})), "C:x");
  m.assign("C", Value::str("'y'"));
  EXPECT_EQ(show(b->eval(rt, {})), "C:y");
}

TEST_F(Expr, AssignmentsAndArrays) {
  // The cases share one Runtime and run in order, so each sees the variables the earlier ones
  // left: x goes 5, 7, 6, 12, 3, then x++ yields the old 3 and leaves 4. d++ steps a date by one
  // day.
  const Case cases[] = {
      {"x := 5", "N:5"},
      {"x += 2", "N:7"},
      {"x -= 1, x", "N:6"},
      {"x *= 2", "N:12"},
      {"x /= 4", "N:3"},
      {"x++", "N:3"},
      {"x", "N:4"},
      {"++x", "N:5"},
      {"--x", "N:4"},
      {"s := 'ab', s += 'c'", "C:abc"},
      {"y := z := 1, y + z", "N:2"},
      {"arr := {1, 2, 3}, arr[2] := 20, arr[2]", "N:20"},
      {"arr[3] += 1", "N:4"},
      {"d := 0d20210101, d++, d", "D:20210102"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(Expr, FunctionCalls) {
  rt.functions().add("NARGS", [](Runtime&, Args a) { return Value::integer(a.size()); });
  // Args indexes from 0, so a[1] is the second argument, the empty one in ISNIL(1,,3).
  rt.functions().add("ISNIL", [](Runtime&, Args a) { return Value::logical(a[1].isNil()); });
  rt.functions().add("SUM", [](Runtime&, Args a) {
    double s = 0;
    for (const Value& v : a) s += v.asNum();
    return Value::num(s);
  });
  // Empty argument slots arrive as NIL and count toward the size, so NARGS(1,,) is 3; function
  // names match regardless of case.
  const Case cases[] = {
      {"NARGS()", "N:0"},
      {"nargs(1, 2)", "N:2"},
      {"ISNIL(1,,3)", "L:.T."},
      {"NARGS(1,,)", "N:3"},
      {"SUM(1,2,3,4,5,6,7,8,9,10,11,12)", "N:78"},
      {"SUM(SUM(1,2),SUM(3,4))", "N:10"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;

  // A function registered after compiling is found when the block runs.
  BlockRef late = compile(rt, "LATER(2)");
  // The direct call fails now, which shows compile did not need LATER to exist.
  EXPECT_EQ(errorOf("LATER(2)").genCode, gen::NOFUNC);
  rt.functions().add("LATER", [](Runtime&, Args a) { return Value::num(a[0].asNum() * 2); });
  EXPECT_EQ(show(late->eval(rt, {})), "N:4");
}

TEST_F(Expr, TypeNeverRaises) {
  int calls = 0;
  rt.setErrorHandler([&](Runtime&, ErrorInfo&) {
    ++calls;
    return ErrorAnswer{};
  });
  rt.memvars().declarePublic("KNYILATOK") = Value::str("MKE");
  // TYPE evaluates its text quietly: U for an undefined name, NIL or a runtime error such as 1/0,
  // UE when the text fails to parse, UI when it calls an unknown function even inside a block, and
  // otherwise the letter of the value's type.
  const Case cases[] = {
      {"TYPE('1')", "C:N"},          {"TYPE('knyilatok')", "C:C"}, {"TYPE('x')", "C:U"},
      {"TYPE('1+')", "C:UE"},        {"TYPE('FOO()')", "C:UI"},    {"TYPE('{||FOO()}')", "C:UI"},
      {"TYPE('{||1}')", "C:B"},      {"TYPE('{1}')", "C:A"},       {"TYPE('NIL')", "C:U"},
      {"TYPE('0d20210101')", "C:D"}, {"TYPE('.T.')", "C:L"},       {"TYPE('1+\"a\"')", "C:U"},
      {"TYPE('1/0')", "C:U"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  EXPECT_EQ(calls, 0) << "TYPE never reaches the program's handler";
  // typeOfText returns the letter directly, without going through the TYPE function.
  EXPECT_EQ(typeOfText(rt, "knyilatok"), "C");
}

TEST_F(Expr, ErrorsListTheRoutinesRunning) {
  std::vector<Bytes> stack;
  rt.setErrorHandler([&](Runtime&, ErrorInfo& e) {
    stack = e.callStack;
    return ErrorAnswer{};
  });
  {
    // RT_ROUTINE and RT_LINE record a frame for this scope, so the handler's callStack holds an
    // entry beginning JOVEDIG(.
    RT_ROUTINE(rt, "JOVEDIG");
    RT_LINE();
    // The handler gives the default answer, so the NOFUNC error still throws after the stack is
    // captured.
    EXPECT_THROW(evalText(rt, "NINCSILYEN()"), RtError);
  }
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack[0].rfind("JOVEDIG(", 0), 0u);
}

TEST(Retrying, RepeatsWhileTheHandlerSaysRetry) {
  Runtime rt;
  rt.setErrorHandler([](Runtime&, ErrorInfo& e) {
    ErrorAnswer a;
    // e.tries counts the attempts made so far; the handler asks for a retry until it reaches 3.
    a.kind = e.tries < 3 ? ErrorAnswer::Retry : ErrorAnswer::Default;
    return a;
  });
  ErrorInfo info;
  info.genCode = gen::OPEN;
  info.canRetry = info.canDefault = true;
  int attempts = 0;
  // The operation succeeds on its third attempt, before the handler would default, so retrying
  // returns true.
  EXPECT_TRUE(rt.retrying(info, [&](ErrorInfo&) { return ++attempts == 3; }));
  EXPECT_EQ(attempts, 3);
  attempts = 0;
  // This operation never succeeds, so after the third failure the handler answers Default and
  // retrying returns false.
  EXPECT_FALSE(rt.retrying(info, [&](ErrorInfo&) { return ++attempts > 10; }));
  EXPECT_EQ(attempts, 3) << "two retries, then the default";
}

}  // namespace
}  // namespace rt
