// The pure computations below the screens: field checks, names and
// addresses, the derived yearly amounts.
#pragma once

#include "calc/checks.h"
#include "calc/names.h"
#include "calc/szamol.h"

namespace calc {

// Registers for run-time expressions: SZAMOL, FMINBER, VAN02LAP, VAN03LAP,
// VAN04LAP, HANYELTART, and SZEMSZAM, JOADOSZAM, JOCEG, ADO, JOBBZERO,
// UTCAHOSSZ, KOZTERELL, TTITUL.
void registerCalcFunctions(rt::Runtime& rt);

}  // namespace calc
