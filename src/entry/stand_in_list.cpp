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

// Every company marked, as if the operator had pressed K at once.
bool UGYFELVAL(rt::Runtime& rt, int, int, int, int) {
  rt::WorkArea& v = rt.areas().used();
  int flag = v.fieldPos("FLAG");
  for (v.goTop(); flag && !v.eof(); v.skip(1)) v.put(flag - 1, rt::Value::str("\xFE"));
  v.goTop();
  rt.keyboard().setLastKey('K');
  return true;
}

// The whole range, every person, from the first certificate, no XML.
void KIKNEK(rt::Runtime& rt, std::string_view) {
  rt::Memvars& m = rt.memvars();
  auto text = [&](const char* name) {
    const rt::Value* v = m.find(name);
    return v && v->isStr() ? v->asStr() : rt::Bytes();
  };
  m.assign("KVKOD1", rt::Value::str(text("KMINVKOD")));
  m.assign("KVKOD2", rt::Value::str(text("KMAXVKOD")));
  m.assign("KSZEMSZAM", rt::Value::str(""));
  m.assign("KEZDOLD", rt::Value::integer(1));
  m.assign("KELLM30XML", rt::Value::str("N"));
  rt.keyboard().setLastKey(13);
}

}  // namespace entry
