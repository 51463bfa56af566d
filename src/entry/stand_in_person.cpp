// SEAM: stand-ins for the person and dependant forms until they are built;
// the file goes when they land.
#include "entry/entry.h"
#include "runtime/core/codepage.h"
#include "runtime/term/keyboard.h"
#include "toolkit/kerdez.h"

namespace entry {

using namespace rt::literals;

void DBEDGET2(rt::Runtime& rt) {
  toolkit::KERDEZ(rt, "Még nem elérhető funkció!"_852, {"Tovább"_852});
  rt.keyboard().setLastKey(27);
}

void dependantForm(rt::Runtime& rt) {
  DBEDGET2(rt);
}

bool ELTARBE(rt::Runtime& rt) {
  DBEDGET2(rt);
  return true;
}

void registerEntryFunctions(rt::Runtime&) {}

}  // namespace entry
