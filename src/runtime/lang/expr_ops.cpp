// The operators of the expression language on runtime values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/core/codepage.h"
#include "runtime/core/numtext.h"
#include "runtime/lang/expr.h"
#include "runtime/lang/expr_impl.h"

namespace rt::expr {

namespace {

struct OpInfo {
  const char* text;
  int subCode;
};

// The table is indexed by the Op's underlying value, so its 22 rows must stay in the enum's order,
// from Add to Index.
const OpInfo& info(Op op) {
  static const OpInfo table[] = {
      {"+", 1081},  {"-", 1082},  {"*", 1083},     {"/", 1084},    {"%", 1085},     {"**", 1088},
      {"=", 1071},  {"==", 1070}, {"<>", 1072},    {"<", 1073},    {"<=", 1074},    {">", 1075},
      {">=", 1076}, {"$", 1109},  {".AND.", 1078}, {".OR.", 1079}, {".NOT.", 1077}, {"-", 1080},
      {"+", 1080},  {"&", 1065},  {"IIF", 1066},   {"[]", 1068},
  };
  return table[static_cast<int>(op)];
}

// Far beyond any text the program builds; stops runaway doubling (a += a).
constexpr size_t kMaxString = 4u << 20;

// The last valid day number (9999-12-31); date arithmetic outside 1..this
// gives the empty date rather than a day no routine could show.
constexpr int64_t kLastDay = 5373484;

// Day numbers below 1 or past kLastDay give the empty date.
Value dateOf(int64_t jd) {
  if (jd < 1 || jd > kLastDay) return Value::date(Date{});
  return Value::date(Date{static_cast<int32_t>(jd)});
}

// Fractions are truncated toward zero: 2.9 gives 2 and -2.9 gives -2. Huge values and NaN map to
// ±2·kLastDay, so dateOf turns any sum with them into the empty date.
int64_t wholeDays(double v) {
  if (!(v > -1e9 && v < 1e9)) return v > 0 ? kLastDay * 2 : -kLastDay * 2;  // NaN lands here too
  return static_cast<int64_t>(std::trunc(v));
}

// The value must be finite, have no fraction and be below 1e15 in magnitude. This lets Pow show
// 2**10 as 1024 with no decimals.
bool isWhole(double v) {
  return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e15;
}

// Strings compare over the common length in the collation; then, unless the
// comparison is exact, a longer left side still counts as equal (the right
// side is a prefix). With Sets.exact on, trailing blanks do not count.
int stringCompare(std::string_view a, std::string_view b, bool exactSet) {
  size_t la = a.size(), lb = b.size();
  // Only the longer side's trailing blanks are trimmed, down to the other side's length, so "AB  "
  // and "AB" compare equal.
  if (exactSet) {
    while (la > lb && a[la - 1] == ' ') --la;
    while (lb > la && b[lb - 1] == ' ') --lb;
  }
  size_t n = std::min(la, lb);
  if (n) {
    int d = cp::compareN(a.data(), b.data(), n);
    if (d) return d < 0 ? -1 : 1;
  }
  // With exact off, "ABC" = "AB" gives 0, but "AB" = "ABC" gives -1.
  if (la == lb) return 0;
  if (exactSet) return la < lb ? -1 : 1;
  return lb > la ? -1 : 0;
}

}  // namespace

const char* opText(Op op) {
  return info(op).text;
}

// The decimals are clamped to 0..15 before numShape is called.
Value makeNumber(double v, int dec) {
  Number n = numShape(v, std::clamp(dec, 0, 15));
  return Value::num(n.v, n.width, n.dec);
}

Value typeError(Runtime& rt, Op op, const Value& a, const Value* b) {
  ErrorInfo e;
  e.genCode = gen::DATATYPE;
  e.subSystem = "BASE";
  e.subCode = info(op).subCode;
  e.description = Bytes("Type mismatch: ") + info(op).text;
  e.canSubstitute = true;
  e.args.push_back(a);
  if (b) e.args.push_back(*b);
  return rt.raise(std::move(e)).value;  // only a substitute comes back
}

namespace {
// A substituted operand of a logical operator must itself be logical.
bool substitutedTruth(Runtime& rt, Op op, const Value& a, const Value* b) {
  // A substitute that is not logical counts as false.
  Value v = typeError(rt, op, a, b);
  return v.isLogical() && v.asLogical();
}
}  // namespace

bool truth(Runtime& rt, const Value& v, Op op) {
  if (!v.isLogical()) return substitutedTruth(rt, op, v, nullptr);
  return v.asLogical();
}

// The width and decimals are kept and only the sign changes.
void negate(Runtime& rt, Value& v) {
  if (!v.isNum()) {
    v = typeError(rt, Op::Neg, v, nullptr);
    return;
  }
  const Number& n = v.asNumber();
  v = Value::num(-n.v, n.width, n.dec);
}

// The result depends on the pair of operand types. Any operator or type pair not handled below
// reaches the type error at the end, and its substitute becomes the result.
void arith(Runtime& rt, Op op, Value& out, const Value& r) {
  if (out.isNum() && r.isNum()) {
    // a is copied because out is overwritten before b's use ends.
    const Number a = out.asNumber();
    const Number& b = r.asNumber();
    switch (op) {
      case Op::Add:
        // Sums take the larger decimals and products the sum of both: 1.5 + 2.25 has 2 decimals,
        // and 1.5 * 2.25 has 3.
        out = makeNumber(a.v + b.v, std::max(a.dec, b.dec));
        return;
      case Op::Sub:
        out = makeNumber(a.v - b.v, std::max(a.dec, b.dec));
        return;
      case Op::Mul:
        out = makeNumber(a.v * b.v, a.dec + b.dec);
        return;
      case Op::Div:
      case Op::Mod: {
        // A zero divisor raises a substitutable error, and the handler's value becomes the result.
        if (b.v == 0) {
          ErrorInfo e;
          e.genCode = gen::ZERODIV;
          e.subSystem = "BASE";
          e.subCode = op == Op::Div ? 1340 : 1341;
          e.description = "Zero divisor";
          e.operation = info(op).text;
          e.canSubstitute = true;
          e.args = {out, r};
          ErrorAnswer ans = rt.raise(std::move(e));
          out = std::move(ans.value);
          return;
        }
        if (op == Op::Mod) {
          out = makeNumber(std::fmod(a.v, b.v), std::max(a.dec, b.dec));
          return;
        }
        // A quotient always shows SET DECIMALS places, even 10/2.
        Number n = numQuotient(a.v / b.v, rt.sets().decimals);
        out = Value::num(n.v, n.width, n.dec);
        return;
      }
      case Op::Pow: {
        double p = std::pow(a.v, b.v);
        // 2**10 stays whole, while 2**-1 or 1.5**2 show SET DECIMALS places.
        bool exact = a.dec == 0 && b.dec == 0 && isWhole(p);
        out = makeNumber(p, exact ? 0 : rt.sets().decimals);
        return;
      }
      default:
        break;
    }
  } else if (out.isStr() && r.isStr()) {
    // The limit, kMaxString, is 4 MiB, and it covers + and - alike because both lengthen the left
    // operand by the right one.
    if ((op == Op::Add || op == Op::Sub) && out.asStr().size() + r.asStr().size() > kMaxString)
      rt.fail(gen::STROVERFLOW, "String overflow", info(op).text, "BASE", 1209);
    if (op == Op::Add) {
      out.asStrMut() += r.asStr();
      return;
    }
    if (op == Op::Sub) {
      // The left operand's trailing blanks move to the end of the result.
      Bytes& s = out.asStrMut();
      // For example, "AB  " - "CD" gives "ABCD  ". An all-blank left side keeps nothing and moves
      // all its blanks to the end.
      size_t keep = s.find_last_not_of(' ');
      keep = keep == Bytes::npos ? 0 : keep + 1;
      size_t blanks = s.size() - keep;
      s.resize(keep);
      s += r.asStr();
      s.append(blanks, ' ');
      return;
    }
  } else if (out.isDate() && r.isNum()) {
    if (op == Op::Add || op == Op::Sub) {
      int64_t n = wholeDays(r.asNum());
      out = dateOf(out.asDate().jd + (op == Op::Add ? n : -n));
      return;
    }
  } else if (out.isNum() && r.isDate()) {
    if (op == Op::Add) {
      out = dateOf(r.asDate().jd + wholeDays(out.asNum()));
      return;
    }
  } else if (out.isDate() && r.isDate()) {
    if (op == Op::Sub) {
      // Subtracting two dates gives their distance in days as an integer.
      out = makeNumber(static_cast<double>(out.asDate().jd) - r.asDate().jd, 0);
      return;
    }
  }
  out = typeError(rt, op, out, &r);
}

bool relation(Runtime& rt, Op op, const Value& a, const Value& b) {
  if (op == Op::In) {
    if (!a.isStr() || !b.isStr()) return substitutedTruth(rt, op, a, &b);
    // An empty left string is never contained, so "" $ "ABC" is false.
    return !a.asStr().empty() && b.asStr().find(a.asStr()) != Bytes::npos;
  }
  if (op == Op::ExactEq) {
    // NIL against another type is simply unequal, while any other type mismatch raises.
    if (a.type() != b.type()) {
      if (a.isNil() || b.isNil()) return false;
      return substitutedTruth(rt, op, a, &b);
    }
    switch (a.type()) {
      case Type::Nil:
        return true;
      case Type::Char:
        return a.asStr() == b.asStr();
      case Type::Num:
        return a.asNum() == b.asNum();
      case Type::Date:
        return a.asDate() == b.asDate();
      case Type::Logical:
        return a.asLogical() == b.asLogical();
      case Type::Array:
        // Arrays and blocks are equal only when they are the same object.
        return a.asArray() == b.asArray();
      case Type::Block:
        return a.asBlock() == b.asBlock();
    }
    return false;
  }
  bool equality = op == Op::Eq || op == Op::Ne;
  int c = 0;
  // NIL works only with = and <>, where two NILs are equal and a NIL against any other value is
  // unequal. Ordering a NIL raises.
  if (a.isNil() || b.isNil()) {
    if (!equality) return substitutedTruth(rt, op, a, &b);
    c = a.isNil() && b.isNil() ? 0 : 1;
  } else if (a.type() != b.type()) {
    return substitutedTruth(rt, op, a, &b);
  } else {
    switch (a.type()) {
      case Type::Char:
        c = stringCompare(a.asStr(), b.asStr(), rt.sets().exact);
        break;
      case Type::Num:
        c = a.asNum() < b.asNum() ? -1 : a.asNum() > b.asNum() ? 1 : 0;
        break;
      case Type::Date:
        c = a.asDate().jd < b.asDate().jd ? -1 : a.asDate().jd > b.asDate().jd;
        break;
      case Type::Logical:
        // Logical values order .F. before .T.
        c = static_cast<int>(a.asLogical()) - static_cast<int>(b.asLogical());
        break;
      // Arrays and blocks can be neither ordered nor compared with =.
      default:
        return substitutedTruth(rt, op, a, &b);
    }
  }
  switch (op) {
    case Op::Eq:
      return c == 0;
    case Op::Ne:
      return c != 0;
    case Op::Lt:
      return c < 0;
    case Op::Le:
      return c <= 0;
    case Op::Gt:
      return c > 0;
    case Op::Ge:
      return c >= 0;
    default:
      return false;
  }
}

}  // namespace rt::expr

namespace rt {

bool valuesEqual(Runtime& rt, const Value& a, const Value& b) {
  return expr::relation(rt, expr::Op::Eq, a, b);
}

bool valuesExactlyEqual(Runtime& rt, const Value& a, const Value& b) {
  return expr::relation(rt, expr::Op::ExactEq, a, b);
}

// Two relations are tried in turn. Under the non-exact =, "ABC" against "AB" gives 0, because < is
// false and = is true.
int compareValues(Runtime& rt, const Value& a, const Value& b) {
  if (expr::relation(rt, expr::Op::Lt, a, b)) return -1;
  return expr::relation(rt, expr::Op::Eq, a, b) ? 0 : 1;
}

}  // namespace rt
