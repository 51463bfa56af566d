// Argument helpers shared by the built-in function files.
#pragma once

#include <string>

#include "runtime/lang/builtins.h"
#include "runtime/lang/expr.h"
#include "runtime/runtime.h"

namespace rt::bi {

// Strings built by the functions stay below this; larger requests are
// argument errors rather than an exhausted machine.
constexpr size_t kMaxString = size_t{1} << 24;
constexpr size_t kMaxArray = size_t{1} << 20;

inline const Value& arg(Args a, size_t i) {
  static const Value nil;
  return i < a.size() ? a[i] : nil;
}

[[noreturn]] inline void argError(Runtime& rt, const char* fn) {
  rt.fail(gen::ARG, Bytes(fn) + ": argument error", fn);
}

inline const Bytes& strArg(Runtime& rt, Args a, size_t i, const char* fn) {
  const Value& v = arg(a, i);
  if (!v.isStr()) argError(rt, fn);
  return v.asStr();
}

inline double numArg(Runtime& rt, Args a, size_t i, const char* fn) {
  const Value& v = arg(a, i);
  if (!v.isNum()) argError(rt, fn);
  return v.asNum();
}

// A whole-number argument clamped into [lo, hi]; NIL gives def.
long intArg(Runtime& rt, Args a, size_t i, const char* fn, long def, long lo, long hi);

inline const ArrayRef& arrArg(Runtime& rt, Args a, size_t i, const char* fn) {
  const Value& v = arg(a, i);
  if (!v.isArray()) argError(rt, fn);
  return v.asArray();
}

inline Date dateArg(Runtime& rt, Args a, size_t i, const char* fn) {
  const Value& v = arg(a, i);
  if (!v.isDate()) argError(rt, fn);
  return v.asDate();
}

// The order of two values of one comparable type; anything else is the
// caller's argument error.
inline int compareArgs(Runtime& rt, const Value& a, const Value& b, const char* fn) {
  if (a.type() != b.type() || !(a.isStr() || a.isNum() || a.isDate() || a.isLogical()))
    argError(rt, fn);
  return compareValues(rt, a, b);
}

void registerNumeric(Functions& f);
void registerStrings(Functions& f);
void registerDates(Functions& f);
void registerArrays(Functions& f);

}  // namespace rt::bi
