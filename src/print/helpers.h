// Small number and text routines of the printouts, also reachable from the
// run-time field expressions of the ÁNYK template tables.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace print {

// STR(number, width) without its leading blanks: an integer text (a
// fraction is rounded away); "*" when it does not fit the width.
rt::Bytes LSTR(double number, int width);
// The VALID routine of a numeric text field: a non-blank visible memvar
// `name` (blank: the active entry field) becomes STR(VAL(content)) right
// aligned in its own length. True.
bool JOBB(rt::Runtime& rt, std::string_view name = {});
// a / b, or 0 when b is 0.
double OSZT(double a, double b);
// |x - y| < 1e-10.
bool EQUAL(double x, double y);
// Eleven "0" for an empty tax number, else the value itself.
rt::Value ASZ(const rt::Value& taxNumber);
// Whether any of the texts (field names or expressions, macro-evaluated in
// order) has a non-empty value; stops at the first one.
bool VANADAT3X(rt::Runtime& rt, const std::vector<rt::Bytes>& names);

// The first steps of every form's print run: asks "Nyomtatás" with
// "Képernyőre" / "Nyomtatóra" (Esc: the screen) and, for the printer, the
// narrow paper (RIDI(1)). True for a printer run.
bool askPrinterRun(rt::Runtime& rt);
// A screen run's preview holds no control codes: each named control string
// becomes an empty private of the calling routine's frame.
void hideControls(rt::Runtime& rt, std::initializer_list<const char*> names);

// Registers LSTR, JOBB, OSZT, EQUAL, ASZ and VANADAT3X for run-time
// expressions (registerPrintFunctions calls it).
void registerHelperFunctions(rt::Runtime& rt);

}  // namespace print
