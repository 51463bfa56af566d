/*
 * Registers the window, KERDEZ, calculator and READE routines for run-time expressions.
 */
#include "toolkit/toolkit.h"

namespace toolkit {

void registerToolkitFunctions(rt::Runtime& rt) {
  registerWindowFunctions(rt);
  registerKerdezFunction(rt);
  registerCalculatorFunctions(rt);
  registerReadeFunctions(rt);
}

}  // namespace toolkit
