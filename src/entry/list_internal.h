// Small text and memvar helpers of the record list and the selections.
#pragma once

#include <string_view>

#include "runtime/core/memvar.h"
#include "runtime/runtime.h"
#include "toolkit/text.h"

namespace entry::detail {

using toolkit::memText;
using toolkit::padc;
using toolkit::rtrim;
using toolkit::trim;

inline bool memFlag(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isLogical() && v->asLogical();
}

}  // namespace entry::detail
