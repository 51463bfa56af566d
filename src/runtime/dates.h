// Calendar arithmetic on Julian day numbers.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace rt {

// The date of y-m-d, or the empty date when there is no such day.
Date makeDate(int y, int m, int d);
void splitDate(Date d, int& y, int& m, int& day);  // 0, 0, 0 for the empty date
// "YYYYMMDD"; eight blanks for the empty date.
Bytes dtos(Date d);
// Reads "YYYYMMDD"; blanks or an impossible date give the empty date.
Date stod(std::string_view s);

}  // namespace rt
