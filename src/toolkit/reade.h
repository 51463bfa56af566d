// Small helpers of the entry screens and lists that several subsystems
// share: the one-line read, the column table of the browsers and the
// coloured write inside a text expression.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace toolkit {

// Reads the entry fields collected so far (GETLIST) and empties the list;
// true when the read ended with Esc.
bool READE(rt::Runtime& rt);

// Sets entry n (1..20) of the caller's private arrays F1 (column
// expressions), F2 (pictures) and F3 (headings). An entry beyond an array,
// or a missing array, is left alone. Always true.
bool TABLA(rt::Runtime& rt, int n, const rt::Value& column, const rt::Value& picture,
           const rt::Value& heading);

// Writes the text at the cursor in `color` and puts the colour back; the
// empty result lets it stand inside a text expression.
rt::Bytes SZIR(rt::Runtime& rt, std::string_view text852, std::string_view color);

// Registers READE, TABLA and SZIR for run-time expressions.
void registerReadeFunctions(rt::Runtime& rt);

}  // namespace toolkit
