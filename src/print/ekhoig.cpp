// The EKHO certificate.
#include "print/ekhoig.h"

#include "calc/names.h"
#include "entry/entry.h"
#include "print/helpers.h"
#include "print/internal.h"
#include "print/layout.h"
#include "print/print.h"
#include "print/viewer.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/lang/expr.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/ui/device.h"

namespace print {

using namespace rt::literals;
using detail::memText;
using detail::padr;
using detail::trim;
using layout::fieldNum;
using layout::fieldText;
using layout::say;

namespace {

// The certificate's width in columns, used to centre titles, to draw the rule line, for the SH
// private and for README_BG.
constexpr int kWidth = 134;

// The three value rows (3.1 employment, 3.2 personal contribution, 3.3
// agency contract): the six columns of each, in their printed order.
constexpr const char* kColumns[] = {"B15", "_15", "B95", "_95", "BEG", "_EG"};
// Only the revenue columns are summed; the tax columns never decide whether a certificate is
// printed.
constexpr const char* kRevenues[] = {"B15", "B95", "BEG"};

// Adds up nine fields, EKHO1B15 through EKHO3BEG; the certificates loop prints a certificate only
// when this sum is nonzero.
double ekhoRevenue(const rt::WorkArea& o) {
  double sum = 0;
  for (char k : {'1', '2', '3'})
    for (const char* c : kRevenues) sum += fieldNum(o, "EKHO" + std::string(1, k) + c);
  return sum;
}

// "yyyy.mm.dd"
rt::Bytes dottedDate(const rt::Value& v) {
  // The eight-character dtos result is cut at offsets 4 and 6; a value that is not a date is
  // formatted as a default Date.
  rt::Bytes s = rt::dtos(v.isDate() ? v.asDate() : rt::Date{});
  return s.substr(0, 4) + "." + s.substr(4, 2) + "." + s.substr(6, 2);
}

void centredTitle(rt::Runtime& rt, int row, const rt::Bytes& text) {
  // The column is computed from the bare text before HUZINT adds its control bytes: a 40-byte
  // title starts at (134 - 40) / 2 = 47.
  say(rt, row, (kWidth - static_cast<int>(text.size())) / 2, HUZINT(rt, text));
}

void amounts(rt::Runtime& rt, const rt::WorkArea& o, int row, char k) {
  // Only the first column is positioned; layout::out then writes the six columns one after another
  // from column 68.
  rt.device().devPos(row, 68);
  for (const char* c : kColumns)
    layout::out(rt, layout::pict(rt, layout::field(o, "EKHO" + std::string(1, k) + c), "PV9"));
}

// One certificate for the current ORBEK record; `v` stands on its company.
void page(rt::Runtime& rt, const rt::WorkArea& o, const rt::WorkArea* v) {
  rt::Device& d = rt.device();
  d.devOut(memText(rt, "COBE") + memText(rt, "LPI6"));
  // The position is reset after the control bytes, so the row numbers of the say calls below count
  // from the top of the page.
  d.setPrc(0, 0);
  // Without a company area every company field prints as empty text.
  auto company = [&](std::string_view name) { return v ? fieldText(*v, name) : rt::Bytes(); };
  const rt::Bytes line(kWidth, '\xc4');
  const rt::Bytes takeOver =
      "-nyilatkozat alapján a magánszemély átvállalta az ekho megfizetését**: ["_852;

  centredTitle(rt, 2, "Igazolás*"_852);
  centredTitle(rt, 3,
               "a magánszemély részére a "_852 + memText(rt, "EV4") +
                   ". adóévben az egyszerűsített közteherviselési"_852);
  centredTitle(rt, 4, "hozzájárulás szerint adózott bevételekről és a levont adóról,"_852);
  centredTitle(rt, 5, "valamint a magánszemély által átvállalt kötelezettségről"_852);

  say(rt, 8, 0, "1. Az igazolás kiállítójának"_852);
  say(rt, 10, 0, padr("   1.1 megnevezése"_852, 30) + trim(company("VNEV")));
  rt::Bytes street;
  // The street is assembled only when the company area is open, and otherwise stays empty.
  if (v) {
    const rt::WorkArea& c = *v;
    street = calc::utcaHossz({fieldText(c, "UTCA"), fieldText(c, "KOZTER"), fieldText(c, "HAZSZAM"),
                              fieldText(c, "EPULET"), fieldText(c, "LEPCSO"),
                              fieldText(c, "EMELET"), fieldText(c, "AJTO")});
  }
  say(rt, 12, 0,
      padr("   1.2 székhelye:"_852, 30) + company("IRSZAM") + " " + trim(company("HELYSEG")) + " " +
          street);
  say(rt, 14, 0,
      padr("   1.3 adószáma:"_852, 30) +
          layout::pict(rt, rt::Value::str(company("ADOSZAM")), "PADO"));

  say(rt, 17, 0, "2. A magánszemély"_852);
  say(rt, 19, 0, padr("   2.1 neve:"_852, 30) + fieldText(o, "NEV"));
  say(rt, 21, 0, padr("   2.2 adóazonosítója:"_852, 30) + fieldText(o, "SZEMSZAM"));
  say(rt, 23, 0,
      padr("   2.3 lakóhelye:"_852, 30) + fieldText(o, "IRSZAM") + " " +
          trim(fieldText(o, "HELYSEG")) + " " + fieldText(o, "UTCA"));
  say(rt, 25, 0, padr("   2.4 FEOR szám:"_852, 30) + fieldText(o, "EKHOFEOR"));
  say(rt, 27, 0,
      "   2.5 Az ekho alkalmazására jogosító értékhatár (1=60 millió Ft, 2=250 millió Ft, 3=500 "
      "millió Ft)*: "_852 +
          fieldText(o, "EKHOHAT"));

  say(rt, 29, 0, line);
  say(rt, 30, 0,
      "3. Az  ekho alkalmazására tett nyilatkozat                                    15%         "
      "      Nyugdíjas 9.5%        EGT állam 9.5%"_852);
  say(rt, 31, 0,
      "   alapján adózott bevétel és adója                                     Bevétel Levont adó "
      "   Bevétel Levont adó    Bevétel Levont adó"_852);
  say(rt, 32, 0,
      "            (a)                                                            (b)      (c)     "
      "     (d)      (e)          (f)      (g)");
  say(rt, 33, 0, line);
  say(rt, 34, 0, "3.1 Az  ekho alkalmazására jogosító munkaviszonyból"_852);
  say(rt, 35, 0, "    származó bevétel és adója"_852);
  amounts(rt, o, 35, '1');
  say(rt, 37, 0, "3.2 Az  ekho alkalmazására jogosító személyes közreműködésre"_852);
  say(rt, 38, 0, "    tekintettel megsz. bevétel és adója"_852);
  amounts(rt, o, 38, '2');
  say(rt, 39, 4, takeOver + fieldText(o, "EKHO_AV2") + "]");
  say(rt, 41, 0, "3.3 Az  ekho alkalmazására jogosító megbízásos jogviszony"_852);
  say(rt, 42, 0, "    alapján megszerzett önálló tevékenységből származó"_852);
  say(rt, 43, 0, "    bevétel és adója"_852);
  amounts(rt, o, 43, '3');
  say(rt, 44, 4, takeOver + fieldText(o, "EKHO_AV3") + "]");

  say(rt, 46, 0, "4. A levont adóból a 9.5 %-os szja összege"_852);
  say(rt, 46, 47, layout::pict(rt, layout::field(o, "EKHOS_95"), "PV9"));
  say(rt, 48, 0, "5. Megjegyzés"_852);

  say(rt, 52, 0,
      "* Az igazolás az egyszerűsített közteherviselési hozzájárulásról szóló 2005. évi CXX. tv. "
      "13.§ (6) bekezdése alapján, legalább a"_852);
  say(rt, 53, 2, "táblázatban jelölt adatokat tartalmazza."_852);
  say(rt, 54, 2,
      "Az igazolást a 2.5 pont szerinti értékhatár jelölésének megfelelően külön-külön kell "
      "kiállítani."_852);
  say(rt, 56, 0,
      "** Az igazolásban jelölni kell, hogy a magánszemély az egyszerűsített közteherviselési "
      "hozzájárulásról szóló 2005. évi CXX. tv."_852);
  say(rt, 57, 3,
      "5.§ (3) bekezdése alapján, az ekho megállapítását, bevallásását és megfizetését átvállalta "
      "a kifizetőtől. Ebben az esetben"_852);
  say(rt, 58, 3, "csak a bevétel oszlopa kitöltött."_852);

  rt::Value* mainap = rt.memvars().find("MAINAP");
  // A missing MAINAP is formatted from an empty Value, that is, as a default date.
  say(rt, 61, 0, trim(company("HELYSEG")) + ", " + dottedDate(mainap ? *mainap : rt::Value()));
  say(rt, 64, 40, "                  ___________________");
  say(rt, 65, 40, "P.H.               cégszerű aláírás"_852);
  d.devOut(memText(rt, "COKI") + memText(rt, "LPI6"));
  // The printer is set back to COKI and LPI6 before the eject, so each certificate ends its own
  // page.
  d.eject();
}

// EKHOIG after its dialog, in its frame (its name is the job's).
void certificates(rt::Runtime& rt) {
  rt::Memvars& m = rt.memvars();
  // A nonblank KSZEMSZAM overwrites CONDI, so only that person's records pass.
  if (!trim(memText(rt, "KSZEMSZAM")).empty())
    m.assign("CONDI", rt::Value::str("szemszam=kszemszam"));
  rt::Bytes condi = memText(rt, "CONDI");
  // An empty CONDI compiles ".T.", which passes every record.
  rt::BlockRef cond = rt::compile(rt, condi.empty() ? rt::Bytes(".T.") : condi);

  const bool printerRun = askPrinterRun(rt);
  m.declarePrivate("PR", rt::Value::logical(printerRun));
  m.declarePrivate("SH", rt::Value::integer(kWidth));
  SETDEVP0(rt);
  rt::Device& d = rt.device();
  if (!printerRun) {
    // When the run does not go to the printer, these controls are given to hideControls and the
    // output goes to ekhoig, which is shown at the end.
    hideControls(rt, {"COBE", "COKI", "AHBE", "AHKI", "LPI6", "LPI8"});
    d.setPrinterTo("ekhoig");
  }

  rt::WorkAreas& areas = rt.areas();
  if (layout::printerTakesJob(rt, printerRun) && areas.lookup("ORBEK")) {
    areas.select("ORBEK");
    rt::WorkArea& o = areas.used();
    rt::WorkArea* v = layout::areaOf(rt, "VALLAL");
    const rt::Value last = rt::Value::str(memText(rt, "KVKOD2"));
    // fieldPos counts from 1 and gives 0 for a missing field, which skips the loop; that is why
    // get is passed vkod - 1.
    const int vkod = o.fieldPos("VKOD");
    // The walk starts at the KVKOD1 key and continues while VKOD compares at most KVKOD2, so both
    // bounds are included.
    o.seek(rt::Value::str(memText(rt, "KVKOD1")), true);
    while (vkod && !o.eof() && rt::compareValues(rt, o.get(vkod - 1), last) <= 0) {
      // CONDI is evaluated for each record while ORBEK is the selected area, so its field names
      // refer to ORBEK.
      rt::Value ok = cond->eval(rt, {});
      if (ok.isLogical() && ok.asLogical() && ekhoRevenue(o) != 0) {
        // The company area is moved to the record's VKOD before printing, so each certificate
        // shows its own company.
        if (v) v->seek(o.get(vkod - 1));
        page(rt, o, v);
      }
      o.skip();
    }
  }

  // The device is reset even when no record was printed; only a run that does not go to the
  // printer opens ekhoig.prn in README_BG.
  d.setPrc(0, 0);
  d.setPrinterTo("");
  SETDEVS0(rt);
  if (!printerRun) README_BG(rt, "ekhoig.prn", kWidth);
}

}  // namespace

rt::Bytes HUZINT(rt::Runtime& rt, std::string_view text852) {
  // The text is wrapped in the AHBE and AHKI controls that NYOMTIPBE set for the selected printer
  // type.
  return memText(rt, "AHBE") + rt::Bytes(text852) + memText(rt, "AHKI");
}

void EKHOIG(rt::Runtime& rt) {
  RT_ROUTINE(rt, "EKHOIG");
  rt::Memvars& m = rt.memvars();
  rt::Screen& s = rt.screen();
  // The old colour is restored at the end, both after Esc and after printing.
  std::string oldColor = s.setColor("GR/N,N/GR");
  m.declarePrivate("KVKOD1", rt::Value::str(memText(rt, "KMINVKOD")));
  m.declarePrivate("KVKOD2", rt::Value::str(memText(rt, "KMAXVKOD")));
  // Ten blanks trim to empty, so by default no single person is selected.
  m.declarePrivate("KSZEMSZAM", rt::Value::str(rt::Bytes(10, ' ')));
  m.declarePrivate("PPP", rt::Value::str(""));
  RT_LINE();
  entry::KIKNEK(rt, "EKHO");
  // Esc in the KIKNEK dialog cancels the whole job.
  if (rt.keyboard().lastKey() != rt::key::Esc) {
    RT_LINE();
    certificates(rt);
  }
  s.setColor(oldColor);
}

void registerEkhoFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  f.add("EKHOIG", [](rt::Runtime& r, rt::Args) {
    EKHOIG(r);
    return rt::Value();
  });
  f.add("HUZINT", [](rt::Runtime& r, rt::Args a) {
    // A missing argument or one that is not a string gives empty text, so the result is the two
    // control strings alone.
    rt::Bytes t = !a.empty() && a[0].isStr() ? a[0].asStr() : rt::Bytes();
    return rt::Value::str(HUZINT(r, t));
  });
}

}  // namespace print
