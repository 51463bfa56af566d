// The record buffer: one public memvar "X" + field name per field of the
// tables the forms, the printouts and the take-over fill a record through.
#pragma once

#include <span>

#include "runtime/runtime.h"

namespace store {

// "X" + field name for every field of the current area.
void PUBI(rt::Runtime& rt);
// Every buffer variable of the current area blank: spaces, 0, empty date,
// false.
void INI(rt::Runtime& rt);
// The current record into the buffer.
void BEOLV(rt::Runtime& rt);
// Writes the buffer into the current record; a number too wide for its
// field is refused with a note on row 24 and the field keeps its value.
void CSERE(rt::Runtime& rt);
// CSERE from values held by the caller, one per field of the current area
// (null: the field is left alone), for a caller that fills many records.
void storeImages(rt::Runtime& rt, std::span<const rt::Value* const> values);

}  // namespace store
