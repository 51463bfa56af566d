// Numbers as text: the runtime's STR and VAL, rounding, and the display
// shape (width, decimals) that numbers carry.
#pragma once

#include <string_view>

#include "runtime/core/value.h"

namespace rt {

// STR(v, width, dec): right-aligned, rounded half away from zero; a value
// that does not fit is all "*".
Bytes str(double v, int width, int dec);
// STR with one argument: the number's own width and decimals.
Bytes str(const Number& n);
// STRZERO: as STR, with the leading blanks turned into zeros after the sign.
Bytes strZero(double v, int width, int dec);
// VAL: leading blanks, sign, digits and one point; anything else ends it.
double val(std::string_view s);
// VAL keeping the shape of the text: decimals as written, the width of the
// text read (at least 3 integer places). The expression language reads its
// numeric literals with numLiteral instead.
Number valNumber(std::string_view s);

// Rounds half away from zero on the shortest decimal form of v, so that
// 2.675 rounds to 2.68 although its binary value lies just below. A negative
// dec rounds to tens, hundreds...
double roundHalfUp(double v, int dec);

// Display shapes. Widths are total widths (sign, integer places, point and
// decimals), as a field's N 9 2 has width 9. A computed number gets 10
// integer places (20 when its magnitude needs more), plus the point and its
// decimals.
Number numShape(double v, int dec);
// A numeric literal of an expression: "12.50" keeps its 2 decimals.
Number numLiteral(std::string_view text);
// Shapes of arithmetic results: + and - keep the larger decimals of the two
// operands, * their sum, / the SET DECIMALS count; ** and functions without
// a rule of their own give SET DECIMALS when the result has a fraction.
Number numSum(double v, const Number& a, const Number& b);
Number numProduct(double v, const Number& a, const Number& b);
Number numQuotient(double v, int setDecimals);

}  // namespace rt
