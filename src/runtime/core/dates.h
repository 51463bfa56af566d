// Calendar arithmetic on Julian day numbers, and dates as text under the
// SET DATE / CENTURY / EPOCH settings.
#pragma once

#include <string_view>

#include "runtime/core/value.h"

namespace rt {

struct Sets;

// The date of y-m-d, or the empty date when there is no such day.
Date makeDate(int y, int m, int d);
void splitDate(Date d, int& y, int& m, int& day);  // 0, 0, 0 for the empty date
// "YYYYMMDD"; eight blanks for the empty date.
Bytes dtos(Date d);
// Reads "YYYYMMDD"; blanks or an impossible date give the empty date.
Date stod(std::string_view s);

// The date format in force: the year group of Sets::dateFormat widened to
// four digits with SET CENTURY ON, narrowed to two with it off.
Bytes dateFormat(const Sets& s);
// DTOC: the date in the format in force; the empty date keeps only the
// separators ("    .  .  ").
Bytes dtoc(const Sets& s, Date d);
// CTOD: the digit groups of the text in the order of the format; a year of
// one or two digits falls in the hundred years from SET EPOCH. Blank or
// impossible text gives the empty date.
Date ctod(const Sets& s, std::string_view text);
// A two-digit year under the epoch: epoch 1959 puts 59-99 in 1959-1999 and
// 00-58 in 2000-2058.
int epochYear(int yy, int epoch);

bool isLeapYear(int y);
int daysInMonth(int y, int m);
// 1 = Sunday ... 7 = Saturday; 0 for the empty date.
int dow(Date d);
// Day and month names of the Hungarian language module (852); "" for the
// empty date or a month outside 1-12.
Bytes cdow(Date d);
Bytes cmonth(Date d);
Bytes monthName(int m);       // "Január"
Bytes monthNameLower(int m);  // "január"
// Date arithmetic; the empty date stays empty.
Date addDays(Date d, long days);
long daysBetween(Date a, Date b);  // a - b
Date firstOfMonth(Date d);
Date lastOfMonth(Date d);
// The host's local date (Runtime::today() gives the overridable one).
Date systemToday();

}  // namespace rt
