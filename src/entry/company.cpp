// The company form: a company's name, representative, seat and mailing
// address, tax numbers and contacts, edited in the record buffer.
#include <memory>

#include "calc/checks.h"
#include "calc/names.h"
#include "entry/list.h"
#include "entry/list_internal.h"
#include "runtime/core/codepage.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"
#include "store/upgrade.h"
#include "toolkit/windows.h"

namespace entry {

using namespace rt::literals;

namespace {

rt::Bytes textOf(rt::Runtime& rt, rt::Get& g) {
  rt::Value v = g.varGet(rt);
  return v.isStr() ? v.asStr() : rt::Bytes();
}

bool searching(rt::Runtime& rt) {
  // The KERESES flag marks a search, in which the form's fields are criteria rather than data.
  return detail::memFlag(rt, "KERESES");
}

// A new company's number: zero-filled, not empty, not another company's.
bool vkodValid(rt::Runtime& rt, rt::Get& g) {
  rt::Value v = g.varGet(rt);
  // The number is zero-filled in place before any check, so even a search keeps the filled value:
  // "7  " becomes "007".
  if (v.isStr()) g.varPut(rt, rt::Value::str(calc::jobbZero(v.asStr())));
  if (searching(rt)) return true;
  // Outside a search, a number that is empty after trimming is refused.
  if (detail::trim(textOf(rt, g)).empty()) return false;
  // Uniqueness is decided by store::IDXJO on the image XVKOD; its result becomes the field's
  // result.
  return store::IDXJO(rt, "XVKOD", 1);
}

// A public-space type: known and not "postafiók". In a search an empty
// field is no criterion and passes.
bool kozterValid(rt::Runtime& rt, rt::Get& g, bool emptyOk) {
  rt::Bytes t = textOf(rt, g);
  // An empty field passes when `emptyOk` is set or a search runs. Anything else goes to kozterOk,
  // which needs the KOZTER table open.
  if (detail::trim(t).empty() && (emptyOk || searching(rt))) return true;
  return calc::kozterOk(rt, rt::Value::str(t));
}

bool taxNumberValid(rt::Runtime& rt, rt::Get& g, bool emptyOk) {
  rt::Bytes t = textOf(rt, g);
  // The predecessor's tax number may stay empty, but the company's own may be empty only in a
  // search. JOCEG shows its own message when the value is refused.
  if (detail::trim(t).empty() && (emptyOk || searching(rt))) return true;
  return calc::JOCEG(rt, t);
}

}  // namespace

void companyForm(rt::Runtime& rt) {
  RT_ROUTINE(rt, "DBEDGET");
  rt::Screen& s = rt.screen();
  rt::Bytes getszin = detail::memText(rt, "GETSZIN");
  // An empty GETSZIN falls back to the fixed colour string.
  s.setColor(getszin.empty() ? "gr/n,w+/g,n,n,gr+/n" : std::string(getszin));
  toolkit::DOBOZ(rt, 1, 0, 22, 79);
  s.setCursor(rt::CursorShape::Normal);
  const std::pair<std::pair<int, int>, rt::Bytes> labels[] = {
      {{3, 2}, "Szám:"_852},
      {{3, 40}, "Név:"_852},
      {{5, 2}, "Képviselő:"_852},
      {{7, 2}, "Cim: -ir.:          -helység:"_852},
      {{8, 7}, "-közterület (utca,tér stb.) neve :"_852},
      {{9, 7}, "-közterület jellege (út,utca stb):"_852},
      {{10, 7}, "-házszám:       -épület:    -lépcsőház:    -emelet:       -ajtó:"_852},
      {{12, 2}, "Lev. -ir.:          -helység:"_852},
      {{13, 7}, "-közterület (utca,tér stb.) neve :"_852},
      {{14, 7}, "-közterület jellege (út,utca stb):"_852},
      {{15, 7}, "-házszám:       -épület:    -lépcsőház:    -emelet:       -ajtó:"_852},
      {{17, 2}, "Adószám:"_852},
      {{17, 40}, "Jogelőd adószáma:"_852},
      {{19, 2}, "Telefon:"_852},
      {{19, 40}, "Ügyintéző:"_852},
  };
  for (const auto& [pos, text] : labels) s.say(pos.first, pos.second, text);

  rt::GetSystem& gs = rt.gets();
  auto field = [&](int row, int col, const char* name, rt::GetCond valid = {},
                   std::string_view picture = {}) {
    rt::GetDef g = rt::memvarGet(row, col, name, picture);
    g.valid = std::move(valid);
    gs.add(std::move(g));
  };
  // The number is shown read-only unless a new record is being added (FELVITEL) or a search runs.
  // In those cases it becomes an entry field with its check.
  bool fixedNumber = !detail::memFlag(rt, "FELVITEL") && !searching(rt);
  if (fixedNumber)
    s.say(3, 8, detail::memText(rt, "XVKOD"), rt::color::parsePair("gr+").value_or(0x0E));
  else
    field(3, 8, "XVKOD", vkodValid, "@K 999");
  field(3, 46, "XVNEV");
  field(5, 13, "XVKEPV");
  field(7, 13, "XIRSZAM");
  field(7, 32, "XHELYSEG");
  field(8, 42, "XUTCA");
  field(9, 42, "XKOZTER", [](rt::Runtime& r, rt::Get& g) { return kozterValid(r, g, false); });
  // The same five columns serve the house rows of both the seat and the mailing address.
  const int houseCols[] = {17, 32, 47, 59, 72};
  const char* house[] = {"XHAZSZAM", "XEPULET", "XLEPCSO", "XEMELET", "XAJTO"};
  for (int i = 0; i < 5; ++i) field(10, houseCols[i], house[i]);
  field(12, 13, "XIRSZAM2");
  field(12, 32, "XHELYSEG2");
  field(13, 42, "XUTCA2");
  // true here, since the mailing address's type may stay empty.
  field(14, 42, "XKOZTER2", [](rt::Runtime& r, rt::Get& g) { return kozterValid(r, g, true); });
  const char* house2[] = {"XHAZSZAM2", "XEPULET2", "XLEPCSO2", "XEMELET2", "XAJTO2"};
  for (int i = 0; i < 5; ++i) field(15, houseCols[i], house2[i]);
  field(17, 11, "XADOSZAM", [](rt::Runtime& r, rt::Get& g) { return taxNumberValid(r, g, false); });
  // true here, since the predecessor's tax number may stay empty.
  field(17, 58, "XJOGELASZ", [](rt::Runtime& r, rt::Get& g) { return taxNumberValid(r, g, true); });
  field(19, 11, "XTELEFON");
  field(19, 51, "XUGYINT");
}

}  // namespace entry
