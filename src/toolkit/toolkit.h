// The system's common toolkit: windows and question boxes, the error
// handler, the calculator and the file helpers.
#pragma once

#include "runtime/runtime.h"
#include "toolkit/calculator.h"
#include "toolkit/errorsys.h"
#include "toolkit/kerdez.h"
#include "toolkit/reade.h"
#include "toolkit/windows.h"

namespace toolkit {

// Makes the toolkit's routines callable from run-time expressions.
void registerToolkitFunctions(rt::Runtime& rt);

}  // namespace toolkit
