/*
 * Helpers of the built-in functions: intArg reads an optional whole-number argument, compareValues
 * orders two values of one type, isEmptyValue decides EMPTY(), and registerBuiltins fills the
 * function table group by group.
 */
#include "runtime/builtins.h"

#include <cmath>

#include "runtime/builtins_util.h"
#include "runtime/codepage.h"

namespace rt {

namespace bi {
// NIL gives def; a non-number or NaN raises the argument error; other values are clamped to
// lo..hi, then truncated toward zero: with lo 1 and hi 10, 25 gives 10 and 3.7 gives 3.
long intArg(Runtime& rt, Args a, size_t i, const char* fn, long def, long lo, long hi) {
  const Value& v = arg(a, i);
  if (v.isNil()) return def;
  if (!v.isNum()) argError(rt, fn);
  double d = v.asNum();
  if (std::isnan(d)) argError(rt, fn);
  if (d < static_cast<double>(lo)) return lo;
  if (d > static_cast<double>(hi)) return hi;
  return static_cast<long>(d);
}
}  // namespace bi

namespace {
std::string_view rtrimmed(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

int sign(double d) {
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}
}  // namespace

int compareValues(Runtime& rt, const Value& a, const Value& b, const char* fn) {
  if (a.type() != b.type()) bi::argError(rt, fn);
  switch (a.type()) {
    case Type::Nil:
      return 0;
    case Type::Char: {
      std::string_view x = a.asStr(), y = b.asStr();
      if (rt.sets().exact) return cp::compare(rtrimmed(x), rtrimmed(y));
      // SET EXACT off: "ABC" against "AB" compares only two bytes and gives 0, while "AB" against
      // "ABC" takes the full compare and gives -1.
      if (y.size() <= x.size()) return sign(cp::compareN(x.data(), y.data(), y.size()));
      return cp::compare(x, y);
    }
    case Type::Num:
      return sign(a.asNum() - b.asNum());
    case Type::Date:
      return sign(static_cast<double>(a.asDate().jd) - b.asDate().jd);
    case Type::Logical:
      // .F. counts as 0 and .T. as 1.
      return static_cast<int>(a.asLogical()) - static_cast<int>(b.asLogical());
    case Type::Array:
    case Type::Block:
      break;
  }
  bi::argError(rt, fn);
}

bool isEmptyValue(const Value& v) {
  switch (v.type()) {
    case Type::Nil:
      return true;
    case Type::Char:
      // Only blanks, tabs, CR and LF, or no characters at all, count as empty.
      for (char c : v.asStr())
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    case Type::Num:
      return v.asNum() == 0;
    case Type::Date:
      return v.asDate().empty();
    case Type::Logical:
      return !v.asLogical();
    case Type::Array:
      return v.asArray()->empty();
    case Type::Block:
      return false;
  }
  return true;
}

void registerBuiltins(Functions& f) {
  bi::registerNumeric(f);
  bi::registerStrings(f);
  bi::registerDates(f);
  bi::registerArrays(f);
}

}  // namespace rt
