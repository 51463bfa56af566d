/*
 * Holds the integer-argument reader that the built-ins share, the EMPTY test, and the registration
 * that calls each group's register function in turn.
 */
#include "runtime/lang/builtins.h"

#include <cmath>

#include "runtime/lang/builtins_util.h"

namespace rt {

namespace bi {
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

bool isEmptyValue(const Value& v) {
  switch (v.type()) {
    case Type::Nil:
      return true;
    case Type::Char:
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
      // A block is never empty.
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
