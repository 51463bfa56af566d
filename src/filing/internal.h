// Helpers shared by the ÁNYK files menu's files.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"

namespace filing::detail {

inline rt::Bytes memStr(rt::Runtime& rt, std::string_view name) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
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

inline rt::Bytes padc(std::string_view s, size_t n) {
  if (s.size() >= n) return rt::Bytes(s.substr(0, n));
  size_t left = (n - s.size()) / 2;
  return rt::Bytes(left, ' ') + rt::Bytes(s) + rt::Bytes(n - s.size() - left, ' ');
}

// An environment variable as 852 text ("" when unset).
inline rt::Bytes env852(const char* name) {
  const char* v = std::getenv(name);
  return v ? rt::cp::fromUtf8(v) : rt::Bytes();
}

// Calls a routine of another folder by its registered name; nothing when
// that routine is not in this build.
inline std::optional<rt::Value> callByName(rt::Runtime& rt, std::string_view name,
                                           std::vector<rt::Value> args = {}) {
  const rt::NativeFn* fn = rt.functions().find(name);
  if (!fn) return std::nullopt;
  return (*fn)(rt, rt::Args(args));
}

}  // namespace filing::detail
