// The company picker the take-over runs after replacing the company table.
#pragma once

#include "runtime/runtime.h"

namespace import {

// Marks the companies to take over in `vallal` (the current work area);
// Esc as the last key abandons the run.
void UGYFELVAL(rt::Runtime& rt, int top, int left, int bottom, int right);

}  // namespace import
