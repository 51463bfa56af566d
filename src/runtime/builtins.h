// The built-in functions of the expression language: strings, numbers,
// dates and arrays.
#pragma once

#include "runtime/functions.h"

namespace rt {

// Registers every built-in under its language name. The Runtime constructor
// calls it; a later add() of the same name replaces the built-in.
void registerBuiltins(Functions& f);

// The relational order of two values of one type, as <, <=, >, >= and =
// see it: strings by the HU852 weights, and with SET EXACT OFF only over the
// right operand's length ("ABC" = "AB"); with it on, trailing blanks do not
// count. Values of different types raise the argument error (fn names the
// caller in the message).
int compareValues(Runtime& rt, const Value& a, const Value& b, const char* fn);
// EMPTY(): NIL, blanks, 0, the empty date, .F., an empty array.
bool isEmptyValue(const Value& v);

}  // namespace rt
