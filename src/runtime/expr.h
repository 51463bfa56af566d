// The expression language: a text is compiled once into a block and
// evaluated many times.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace rt {

// Raises the runtime error (syntax, generic code 10) on a bad text.
BlockRef compile(Runtime& rt, std::string_view src852);
// Compile and evaluate at once (the macro operator).
Value evalText(Runtime& rt, std::string_view src852);

}  // namespace rt
