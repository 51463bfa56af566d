// Helpers shared by the print layer's files.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"
#include "runtime/ui/get.h"
#include "toolkit/text.h"

namespace print::detail {

using toolkit::memNum;
using toolkit::memText;
using toolkit::padr;
using toolkit::rtrim;
using toolkit::trim;

inline void setPublic(rt::Runtime& rt, std::string_view name, rt::Value v) {
  rt.memvars().declarePublic(name);
  rt.memvars().assign(name, std::move(v));
}

// An environment variable as 852 text ("" when unset).
rt::Bytes env852(const char* name);

// "C:\ORBEK21": the current drive and directory as the program names them.
rt::Bytes currentDirWithDrive(rt::Runtime& rt);

}  // namespace print::detail
