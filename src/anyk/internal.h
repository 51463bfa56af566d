// Helpers shared by the document writers' files.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/table/workarea.h"

namespace anyk::detail {

inline rt::Bytes memStr(rt::Runtime& rt, std::string_view name) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
}

inline double memNum(rt::Runtime& rt, std::string_view name) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isNum() ? v->asNum() : 0;
}

inline rt::Bytes trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return rt::Bytes(s);
}

inline rt::Bytes rtrim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return rt::Bytes(s);
}

inline rt::Bytes padr(std::string_view s, size_t n) {
  rt::Bytes out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

inline rt::Bytes padl(std::string_view s, size_t n) {
  if (s.size() >= n) return rt::Bytes(s.substr(0, n));
  return rt::Bytes(n - s.size(), ' ') + rt::Bytes(s);
}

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
