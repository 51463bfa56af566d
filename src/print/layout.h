// What the EKHO and K-form layouts share: text at a printer position, the
// fields of a table by name, pictures by their run-wide names.
#pragma once

#include <string_view>

#include "runtime/runtime.h"
#include "runtime/table/workarea.h"

namespace print::layout {

// Whether the printer of a printer run can take the job: a port that could
// not be opened (the operator has been told) swallows every page, so the run
// stops before the first one.
bool printerTakesJob(rt::Runtime& rt, bool printerRun);

// DEVPOS then DEVOUT of the text through EPSONKONV.
void say(rt::Runtime& rt, double row, double col, std::string_view text852);
// DEVOUT at the current position through EPSONKONV.
void out(rt::Runtime& rt, std::string_view text852);

// The field of the work area by name; NIL when the table has no such field
// (an older table), so a missing amount prints as nothing.
rt::Value field(const rt::WorkArea& a, std::string_view name);
rt::Bytes fieldText(const rt::WorkArea& a, std::string_view name);
double fieldNum(const rt::WorkArea& a, std::string_view name);

// The work area of an alias, or nullptr.
rt::WorkArea* areaOf(rt::Runtime& rt, std::string_view alias);

// A picture memvar (PV9, P8, PADO ...); the value shown under it.
rt::Bytes pict(rt::Runtime& rt, const rt::Value& v, std::string_view pictureMemvar);

}  // namespace print::layout
