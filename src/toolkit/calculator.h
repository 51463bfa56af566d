// The pop-up four-function calculator (Alt+S), and the small file and
// printer routines of the toolkit.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace toolkit {

constexpr int kCalculatorKey = 287;  // Alt+S

// The calculator in the top-left corner. Enter, while a numeric entry field
// is being edited, types the result rounded to a whole number into it.
void CALCULATOR(rt::Runtime& rt);
// SET KEY 287 TO CALCULATOR.
void installCalculator(rt::Runtime& rt);

// How the calculator shows a number: at most 10 characters, no trailing
// zeros, 2.9999999999 as 3.
rt::Bytes calculatorText(double v);

// Copies a file (852 paths as the system names them, mapped to the host by
// `toHost`); the number of bytes copied, or -1 when nothing was copied.
long LF_FCOPY(rt::Runtime& rt, std::string_view source852, std::string_view target852);
// Printer status of a port: always 0, ready.
int STATPRT(rt::Runtime& rt, int port);

// Registers CALCULATOR, LF_FCOPY and STATPRT for run-time expressions.
void registerCalculatorFunctions(rt::Runtime& rt);

}  // namespace toolkit
