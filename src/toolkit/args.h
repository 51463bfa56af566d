// The arguments of a routine that run-time expressions call by name, read
// leniently: one not given, or of another type, reads as NIL, "" or 0, as
// the system's routines take a missing argument for "not given".
#pragma once

#include "runtime/core/functions.h"
#include "runtime/core/value.h"

namespace toolkit {

inline const rt::Value& arg(rt::Args a, size_t i) {
  static const rt::Value nil;
  return i < a.size() ? a[i] : nil;
}
inline rt::Bytes strArg(rt::Args a, size_t i) {
  const rt::Value& v = arg(a, i);
  return v.isStr() ? v.asStr() : rt::Bytes();
}
inline double numArg(rt::Args a, size_t i) {
  const rt::Value& v = arg(a, i);
  return v.isNum() ? v.asNum() : 0;
}
inline int intArg(rt::Args a, size_t i) {
  return static_cast<int>(numArg(a, i));
}

}  // namespace toolkit
