// The K71 and K91 lists: one block of pages per company, 15 persons a page,
// 93 characters in elite pitch, to the printer or into "tabla71.prn" /
// "tabla91.prn". In file mode (the ÁNYK files) the same pass writes the
// company's ÁNYK document.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace print {

// Without a mode: the print mode of main-menu item 4 (the company range,
// the kind of data supply, the destination; a screen run shown at width
// 93). With "F" and "71" / "91": the file mode for the company `vallal`
// stands on, which asks nothing and shows nothing (EPH, FL_A_B and the file
// list set by the caller).
void TABLA71(rt::Runtime& rt, std::string_view mode = {}, std::string_view form = {});
void TABLA91(rt::Runtime& rt, std::string_view mode = {}, std::string_view form = {});

// Row tests on the current ORBEK record: SA1 := the amount of the row; true
// when it is not 0. K71: NEVERT71. K91: the revenues of EKHO rows 3.2 and
// 3.3 (15 % and pensioners' 9.5 %), each only when its take-over mark is set.
bool VANADAT71(rt::Runtime& rt);
bool VANADAT91(rt::Runtime& rt);

// The page header (LAP counted first) of the company `vallal` stands on.
void FEJTABLA71(rt::Runtime& rt);
void FEJTABLA91(rt::Runtime& rt);
// Part "a": the current person's row (EMBER, SA1); part "b": the page
// footer (K91: the count of filled rows; K71: nothing).
void TABLA71SOR(rt::Runtime& rt, std::string_view part);
void TABLA91SOR(rt::Runtime& rt, std::string_view part);

// Appends to the text memvar A the lines code1 + "=" + value and code2 +
// "=1" (both right-hand sides empty when value is 0), each ended by CR LF.
void ABEVBE(rt::Runtime& rt, double value, double code1, double code2);

// Registers the routines above for run-time expressions and the ÁNYK files
// (which call TABLA71("F", "71") and TABLA91("F", "91") by name).
void registerKFormFunctions(rt::Runtime& rt);

}  // namespace print
