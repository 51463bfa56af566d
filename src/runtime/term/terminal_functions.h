// The screen, keyboard and device functions that run-time expressions may
// call: ROW, COL, MAXROW, MAXCOL, ISCOLOR, SETCOLOR, INKEY, LASTKEY,
// NEXTKEY, PROW, PCOL.
#pragma once

#include "runtime/core/functions.h"

namespace rt {

void registerTerminalFunctions(Functions& f);

}  // namespace rt
