// Helpers shared by the ÁNYK files menu's files.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "toolkit/text.h"

namespace filing::detail {

using toolkit::memText;
using toolkit::padc;
using toolkit::padr;
using toolkit::rtrim;
using toolkit::trim;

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
