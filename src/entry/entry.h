// The data-entry screens: the record list, the company, person and dependant
// forms, the company and person selections of the printouts.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace entry {

// The list of the selected work area (vallal, orbek21 or the filtered
// eltar21); true when it was left with Esc.
bool DBEDFELV(rt::Runtime& rt);
// The list's key function; the list's action code.
int DBEDFELVFN(rt::Runtime& rt, int mode, int column);
// The record form of the selected alias.
void DBEDGET(rt::Runtime& rt);

// The six-page person form (alias ORBEK only).
void DBEDGET2(rt::Runtime& rt);
// Draws the dependant form and fills the GET list; the list runs the read.
void dependantForm(rt::Runtime& rt);
// The dependants button of the person form's page 4.
bool ELTARBE(rt::Runtime& rt);

// The company picker: marks companies in FLAG; the caller stops on Esc.
bool UGYFELVAL(rt::Runtime& rt, int top, int left, int bottom, int right);
// The print-range dialog ("JOV", "EKHO", year + "K71"/"K91"): sets KVKOD1,
// KVKOD2, KSZEMSZAM, KEZDOLD, KELLM30XML; the caller stops on Esc.
void KIKNEK(rt::Runtime& rt, std::string_view kind);

// Registers the routines that run-time expressions call by name.
void registerEntryFunctions(rt::Runtime& rt);

}  // namespace entry
