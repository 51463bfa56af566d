// The built-in functions of the expression language: strings, numbers,
// dates and arrays.
#pragma once

#include "runtime/core/functions.h"

namespace rt {

// Registers every built-in under its language name. The Runtime constructor
// calls it; a later add() of the same name replaces the built-in.
void registerBuiltins(Functions& f);

// Comparisons of values are the expression language's (expr.h:
// compareValues, valuesEqual); the built-ins check the types first, so that
// a mismatch is their argument error rather than the operator's.

// EMPTY(): NIL, blanks, 0, the empty date, .F., an empty array.
bool isEmptyValue(const Value& v);

}  // namespace rt
