// A person's dependants: the list opened from the person form and the
// dependant form that the list shows.
#include <array>
#include <cstdio>

#include "calc/checks.h"
#include "entry/entry.h"
#include "entry/forms.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace entry {

using namespace rt::literals;

bool ELTARBE(rt::Runtime& rt) {
  RT_ROUTINE(rt, "ELTARBE");
  rt::Memvars& m = rt.memvars();
  // The person's company code and tax identifier are kept in private memvars. The filter
  // expression and dependantForm read them, and they are released when ELTARBE returns.
  m.declarePrivate("MVKOD", image(rt, "XVKOD"));
  m.declarePrivate("MSZEMSZAM", image(rt, "XSZEMSZAM"));
  rt::WorkAreas& areas = rt.areas();
  areas.select("ELTAR");
  // The filter is an expression over ELTAR's fields and these memvars, so only this person's
  // dependants are listed.
  areas.used().setFilter("vkod+szemszam=mvkod+mszemszam");
  areas.used().goTop();
  {
    // The person form's read waits underneath: its fields, and the keys its
    // guarded read took over, are put aside until the list closes (else Esc
    // would ask about the person form instead of closing the list).
    rt::GetListScope aside(rt.gets());
    static constexpr std::array<int, 4> kGuarded{rt::key::Esc, rt::key::PgDn, rt::key::PgUp,
                                                 rt::key::CtrlW};
    rt::Keyboard& kb = rt.keyboard();
    // Restore's destructor puts back the escape setting and the four hot keys, so they are
    // restored even if DBEDFELV leaves by an exception.
    struct Restore {
      rt::Runtime& rt;
      bool escape;
      std::array<rt::HotKeyFn, 4> keys;
      ~Restore() {
        rt.sets().escape = escape;
        for (size_t i = 0; i < kGuarded.size(); ++i)
          rt.keyboard().setKey(kGuarded[i], std::move(keys[i]));
      }
    } restore{rt, rt.sets().escape, {}};
    // setKey returns the previous handler, which Restore keeps; an empty handler leaves each key
    // unbound while the list runs.
    for (size_t i = 0; i < kGuarded.size(); ++i) restore.keys[i] = kb.setKey(kGuarded[i], {});
    rt.sets().escape = true;
    RT_LINE();
    DBEDFELV(rt);
  }
  // After the list, ELTAR's filter is removed and ORBEK is selected again.
  areas.select("ELTAR");
  areas.used().clearFilter();
  areas.select("ORBEK");
  // The images get back the person's values saved at the start.
  m.assign("XVKOD", image(rt, "MVKOD"));
  m.assign("XSZEMSZAM", image(rt, "MSZEMSZAM"));
  return true;
}

namespace {

rt::Get& field(rt::Runtime& rt, int row, int col, std::string_view name,
               std::string_view picture = {}, rt::GetCond valid = {}) {
  // The memvar is "X" plus the name in upper case, so "kedvtipus" edits XKEDVTIPUS.
  rt::GetDef d = rt::memvarGet(row, col, "X" + rt::cp::upper(name), picture);
  d.valid = std::move(valid);
  // The added Get is returned so that the caller can attach more conditions, as is done for
  // eltjogc.
  return rt.gets().add(std::move(d));
}

bool mandatory(rt::Runtime& rt, rt::Get& g) {
  // KOTMEZO decides whether a required field's value is accepted.
  return KOTMEZO(rt, g.varGet(rt));
}

rt::GetCond oneOf(std::string allowed, bool blankOk) {
  // `allowed` is copied into the lambda, so the condition keeps its own string.
  return [allowed, blankOk](rt::Runtime& r, rt::Get& g) {
    rt::Value v = g.varGet(r);
    // A non-text value is checked as empty text.
    return calc::codeOk(v.isStr() ? v.asStr() : rt::Bytes(), allowed, blankOk);
  };
}

}  // namespace

void dependantForm(rt::Runtime& rt) {
  RT_ROUTINE(rt, "dependantForm");
  rt::Screen& s = rt.screen();
  const rt::Value* getszin = rt.memvars().find("GETSZIN");
  s.setColor(getszin && getszin->isStr() ? getszin->asStr() : rt::Bytes("gr/n,w+/g,n,n,gr+/n"));
  s.clearRegion(1, 0, 24, 79);
  s.box(1, 0, 24, 79, rt::frame::kSingle);
  s.setCursor(rt::CursorShape::Normal);
  rt::Memvars& m = rt.memvars();
  // The form always shows the code and identifier that ELTARBE saved, whatever record the list is
  // on.
  m.assign("XVKOD", image(rt, "MVKOD"));
  m.assign("XSZEMSZAM", image(rt, "MSZEMSZAM"));

  // The trimmed name, so that the tax identifier after it stays on the row.
  rt::Bytes nev = imageText(rt, "XNEV");
  while (!nev.empty() && nev.back() == ' ') nev.pop_back();
  s.say(2, 2, "Eltartó neve : "_852 + nev);
  // The column is 2, plus the 15-character label, plus the name, plus 2 blanks. A 10-byte name
  // puts the identifier at column 29.
  s.say(2, 2 + 15 + static_cast<int>(nev.size()) + 2,
        "-adóazonosító: "_852 + imageText(rt, "XSZEMSZAM"));
  rt::Attr plain = *rt::color::parsePair("w/n");
  s.say(3, 2, "Kedvezmény típusa (1-családi 2-négy gyermek 3-mindkettő):"_852, plain);
  const std::pair<int, const char*> left[] = {{4, "Eltartott"},
                                              {5, "-családi név:"},
                                              {6, "-utónév 1:"},
                                              {7, "-adóazonosító:"},
                                              {8, "-születési hely:"},
                                              {9, "-születési idő:"},
                                              {10, "-anyja családi név:"},
                                              {11, "-anyja utónev 1:"},
                                              {13, "Címe"},
                                              {14, "-ir.szám:"},
                                              {15, "-kerület:"},
                                              {16, "-közter.jell.:"},
                                              {17, "-épület:"},
                                              {18, "-emelet:"},
                                              {20, "Eltartott kód havonta"}};
  for (const auto& [row, label] : left) s.say(row, 2, rt::cp::fromUtf8(label));
  const std::pair<int, const char*> right[] = {
      {6, "-utónév 2:"}, {11, "-anyja utónev 2:"}, {14, "-helység:"}, {15, "-közter.neve:"},
      {16, "-házszám:"}, {17, "-lépcsőház:"},      {18, "-ajtó:"}};
  for (const auto& [row, label] : right) s.say(row, 40, rt::cp::fromUtf8(label));
  s.say(12, 2, "-jogosultság jogcíme:"_852, plain);
  s.say(21, 2, "1-kedvezményezett 2-eltartott 3-felváltva gondozott 0-kedvezménybe nem szám."_852);

  // The picture "9" takes one digit; a blank or 1-3 is accepted.
  field(rt, 3, 61, "kedvtipus", "9", oneOf("123", true));
  field(rt, 5, 16, "csnev");
  field(rt, 6, 13, "utonev1");
  field(rt, 6, 51, "utonev2");
  field(rt, 7, 17, "adoazon", {}, [](rt::Runtime& r, rt::Get& g) {
    rt::Value v = g.varGet(r);
    // An empty identifier passes. Otherwise SZEMSZAM checks it and shows its message on a fault.
    return calc::isEmpty(v) || calc::SZEMSZAM(r, v.isStr() ? v.asStr() : rt::Bytes());
  });
  field(rt, 8, 19, "eszulhely", {}, mandatory);
  field(rt, 9, 19, "eszulido", {}, [](rt::Runtime& r, rt::Get& g) {
    if (!mandatory(r, g)) return false;
    rt::Value v = g.varGet(r);
    // Once the mandatory check passes, a non-date value or an empty date is accepted. A real date
    // is accepted only from 1900 on, so 1899-12-31 is refused.
    if (!v.isDate() || v.asDate().empty()) return true;
    int y, mo, d;
    rt::splitDate(v.asDate(), y, mo, d);
    return y >= 1900;
  });
  field(rt, 10, 22, "acsnev", {}, mandatory);
  field(rt, 11, 19, "autonev1", {}, mandatory);
  field(rt, 11, 57, "autonev2");
  rt::Get& jogc = field(rt, 12, 24, "eltjogc", "9");
  // The when condition calls GET_MESS with "be" and the lines of the codes, and its result decides
  // entry to the field.
  jogc.def().when = [](rt::Runtime& r, rt::Get&) {
    return GET_MESS(
        r, "be",
        {"Jogosultság jogcíme"_852, "4 - gyermek után családi pótlékra jogosult"_852,
         "5 - családi pótlékra saját jogán jogosult"_852, "6 - rokkantsági járadékban részesül"_852,
         "", "A várandósságal kapcsolatos adatok"_852, "egy másik képernyőn adhatók meg."_852},
        11, 32);
  };
  jogc.def().valid = [](rt::Runtime& r, rt::Get& g) {
    rt::Value v = g.varGet(r);
    // A blank or 4-6 is accepted. A refused code returns before GET_MESS is called with "ki".
    if (!calc::codeOk(v.isStr() ? v.asStr() : rt::Bytes(), "456", true)) return false;
    return GET_MESS(r, "ki");
  };
  field(rt, 14, 12, "eirszam", {}, mandatory);
  field(rt, 14, 50, "ehelyseg", {}, mandatory);
  field(rt, 15, 12, "ekerulet");
  field(rt, 15, 54, "ekozter", {}, mandatory);
  field(rt, 16, 17, "ekoztjell", {}, mandatory);
  field(rt, 16, 50, "ehazszam", {}, mandatory);
  field(rt, 17, 11, "eepulet");
  field(rt, 17, 52, "elepcso");
  field(rt, 18, 11, "eemelet");
  field(rt, 18, 47, "eajto");
  for (int mo = 1; mo <= 12; ++mo) {
    char mm[3];
    // "%02d" gives "01" to "12", which fit mm together with its terminator.
    std::snprintf(mm, sizeof mm, "%02d", mo);
    // The label goes at column 6*mo-4 and the field at 6*mo-1: January at 2 and 5, December at 68
    // and 71.
    s.say(22, 6 * mo - 4, rt::Bytes(mm) + ":");
    // Each month's code must be 1, 2, 3 or 0; a blank is refused.
    field(rt, 22, 6 * mo - 1, rt::Bytes("eltkod") + mm, "9", oneOf("1230", false));
  }
}

}  // namespace entry
