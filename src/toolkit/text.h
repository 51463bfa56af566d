// Small text and memvar helpers that the subsystems share: trimming and
// padding with blanks as the runtime's TRIM/PADR/PADL/PADC do, and a memvar
// read as text or number without raising when it is missing.
#pragma once

#include <string_view>

#include "runtime/core/memvar.h"
#include "runtime/runtime.h"

namespace toolkit {

inline rt::Bytes rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? rt::Bytes() : rt::Bytes(s.substr(0, e + 1));
}
inline rt::Bytes trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? rt::Bytes() : rtrim(s.substr(b));
}
// Cut or filled with blanks to `n` columns.
inline rt::Bytes padr(std::string_view s, size_t n) {
  rt::Bytes out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}
inline rt::Bytes padl(std::string_view s, size_t n) {
  if (s.size() >= n) return rt::Bytes(s.substr(0, n));
  return rt::Bytes(n - s.size(), ' ') + rt::Bytes(s);
}
inline rt::Bytes padc(std::string_view s, size_t n) {
  if (s.size() >= n) return rt::Bytes(s.substr(0, n));
  size_t l = (n - s.size()) / 2;
  return rt::Bytes(l, ' ') + rt::Bytes(s) + rt::Bytes(n - s.size() - l, ' ');
}

// A memvar's text ("" when missing or not text) and number (`def`).
inline rt::Bytes memText(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
}
inline double memNum(rt::Runtime& rt, std::string_view name, double def = 0) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isNum() ? v->asNum() : def;
}

}  // namespace toolkit
