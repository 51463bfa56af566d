// Numbers as text: the runtime's STR and VAL.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace rt {

// STR(v, width, dec): right-aligned, rounded half away from zero; a value
// that does not fit is all "*".
Bytes str(double v, int width, int dec);
// VAL: leading blanks, sign, digits and one point; anything else ends it.
double val(std::string_view s);

}  // namespace rt
