// SEAM: stand-ins for the record list, the company form and the selections
// until they are built; the file goes when they land.
#include "entry/entry.h"
#include "runtime/core/codepage.h"
#include "runtime/core/memvar.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "toolkit/kerdez.h"

namespace entry {

using namespace rt::literals;

namespace {
void notYet(rt::Runtime& rt) {
  toolkit::KERDEZ(rt, "Még nem elérhető funkció!"_852, {"Tovább"_852});
}
}  // namespace

bool DBEDFELV(rt::Runtime& rt) {
  notYet(rt);
  return true;
}

int DBEDFELVFN(rt::Runtime&, int, int) {
  return 1;
}

void DBEDGET(rt::Runtime& rt) {
  rt::Bytes alias = rt.areas().cur() ? rt.areas().used().alias() : rt::Bytes();
  if (alias == "ORBEK")
    DBEDGET2(rt);
  else if (alias == "ELTAR")
    dependantForm(rt);
}

}  // namespace entry
