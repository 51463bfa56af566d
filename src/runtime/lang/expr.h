// The expression language: a text is compiled once into a block and
// evaluated many times.
#pragma once

#include <string_view>

#include "runtime/core/value.h"

namespace rt {

// Raises the runtime error (syntax, generic code 10) on a bad text. The
// block's eval ignores its arguments, except when the whole text is a block
// literal ("{|a, b| ...}"): then that block itself is returned, so its
// parameters take eval's arguments.
BlockRef compile(Runtime& rt, std::string_view src852);
// Compile and evaluate at once (the macro operator).
Value evalText(Runtime& rt, std::string_view src852);

// TYPE(): the type letter of what the text evaluates to, never raising:
// "UE" for a syntax error, "UI" when it calls an unknown function, "U" when
// it cannot be evaluated (an undefined name, any runtime error) or is NIL.
Bytes typeOfText(Runtime& rt, std::string_view src852);

// The language's operators for other modules (ASCAN, SEEK-like lookups).
// `=`: the non-exact comparison of strings unless Sets.exact; NIL equals
// only NIL. Raises the type-mismatch error for values that do not compare.
bool valuesEqual(Runtime& rt, const Value& a, const Value& b);
// `==`: strings byte for byte, arrays and blocks by identity.
bool valuesExactlyEqual(Runtime& rt, const Value& a, const Value& b);
// <0, 0, >0 as `<`, `=`, `>` decide (strings in the HU852 collation).
int compareValues(Runtime& rt, const Value& a, const Value& b);

// Registers EVAL and TYPE (the Runtime does this when it is created).
void registerExprFunctions(Runtime& rt);

}  // namespace rt
