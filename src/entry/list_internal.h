// Small text and memvar helpers of the record list and the selections.
#pragma once

#include <string_view>

#include "runtime/core/memvar.h"
#include "runtime/runtime.h"

namespace entry::detail {

inline rt::Bytes rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? rt::Bytes() : rt::Bytes(s.substr(0, e + 1));
}
inline rt::Bytes trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? rt::Bytes() : rtrim(s.substr(b));
}
// Centred in `w` columns (cut when longer), as PADC does.
inline rt::Bytes padc(std::string_view s, size_t w) {
  if (s.size() >= w) return rt::Bytes(s.substr(0, w));
  size_t l = (w - s.size()) / 2;
  return rt::Bytes(l, ' ') + rt::Bytes(s) + rt::Bytes(w - s.size() - l, ' ');
}
inline rt::Bytes memText(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
}
inline bool memFlag(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isLogical() && v->asLogical();
}

}  // namespace entry::detail
