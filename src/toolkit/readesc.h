// The guarded read of the entry forms: Esc asks before the input is
// discarded, and PgDn walks through the remaining fields one by one so that
// every field's check runs, instead of ending the read at once.
#pragma once

#include "runtime/runtime.h"
#include "runtime/ui/get.h"

namespace toolkit {

// Reads the fields with Esc -> RESC and PgDn, PgUp, Ctrl+W -> RPGDN; the
// previous handlers of those keys come back afterwards. LASTKEY() is Esc
// when the operator left without saving. The list is not emptied.
void READESC(rt::Runtime& rt, rt::GetList& fields);
// Esc during the read: "Kilépés tárolás nélkül?" Igen (or Esc) ends the
// read with LASTKEY() Esc; Nem goes back to the field. Outside a guarded
// read only the keyboard buffer is cleared.
void RESC(rt::Runtime& rt);
// PgDn during the read: Enter on the last field; otherwise Tab, and PgDn
// again unless the field just refused to be left.
void RPGDN(rt::Runtime& rt);

}  // namespace toolkit
