// Helpers shared by the document writers' files.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/table/workarea.h"
#include "toolkit/text.h"

namespace anyk::detail {

using toolkit::memNum;
using toolkit::memText;
using toolkit::padl;
using toolkit::padr;
using toolkit::rtrim;
using toolkit::trim;

// A whole number without leading blanks, halves away from zero.
inline std::string wholeNumber(double v) {
  double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  if (r == 0) r = 0;  // no "-0"
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", r);
  return buf;
}

// The work area of an alias, or nullptr when no area has it.
inline rt::WorkArea* areaOf(rt::Runtime& rt, std::string_view alias) {
  int n = rt.areas().lookup(alias);
  return n ? rt.areas().area(n) : nullptr;
}

// A field of the current record of an area; NIL when the area or the field
// is missing.
inline rt::Value field(rt::WorkArea* a, std::string_view name) {
  if (!a) return rt::Value();
  int pos = a->fieldPos(name);
  return pos ? a->get(pos - 1) : rt::Value();
}

inline rt::Bytes fieldStr(rt::WorkArea* a, std::string_view name) {
  rt::Value v = field(a, name);
  return v.isStr() ? v.asStr() : rt::Bytes();
}

// A host file name in ASCII lower case (the bytes above 127 left alone).
inline std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// 852 -> Windows-1250 for files read by Windows programs.
inline std::string win(std::string_view s852) {
  return rt::cp::to1250(s852);
}

}  // namespace anyk::detail
