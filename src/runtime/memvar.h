// Public and private memory variables.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace rt {

class Memvars {
 public:
  // The visible variable of that name (innermost private first, then the
  // public), or nullptr.
  Value* find(std::string_view name);
};

}  // namespace rt
