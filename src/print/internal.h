// Helpers shared by the print layer's files.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"
#include "runtime/ui/get.h"

namespace print::detail {

inline rt::Bytes memStr(rt::Runtime& rt, std::string_view name) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
}

inline double memNum(rt::Runtime& rt, std::string_view name, double def = 0) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isNum() ? v->asNum() : def;
}

inline void setPublic(rt::Runtime& rt, std::string_view name, rt::Value v) {
  rt.memvars().declarePublic(name);
  rt.memvars().assign(name, std::move(v));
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

inline rt::Bytes pad(std::string_view s, size_t n) {
  rt::Bytes out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

// An environment variable as 852 text ("" when unset).
rt::Bytes env852(const char* name);

// "C:\ORBEK21": the current drive and directory as the program names them.
rt::Bytes currentDirWithDrive(rt::Runtime& rt);

// A bound entry field on a local string.

// Whether the host directory exists.
bool isDir(const std::string& hostPath);

}  // namespace print::detail
