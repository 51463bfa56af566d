// The derived yearly amounts, the minimum wage by month and the record
// predicates of the ÁNYK templates.
#include "calc/szamol.h"

#include <algorithm>
#include <optional>
#include <string>

#include "calc/checks.h"
#include "runtime/core/numtext.h"
#include "runtime/table/workarea.h"

namespace calc {

namespace {

// A numeric image; a missing one (or one never loaded: PUBI starts them
// as .F.) counts as 0 rather than stopping a print run.
double image(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  // A missing memvar, or one that is not numeric, reads as 0.
  return v && v->isNum() ? v->asNum() : 0;
}

void output(rt::Runtime& rt, std::string_view name, double v) {
  rt::Memvars& m = rt.memvars();
  m.declarePublic(name);
  // numShape(v, 0) gives the width and decimals stored with the value. The memvar is declared
  // public before the assignment.
  rt::Number n = rt::numShape(v, 0);
  m.assign(name, rt::Value::num(n.v, n.width, n.dec));
}

// The current person record: ORBEK when it is open, else the selected area.
rt::WorkArea* personArea(rt::Runtime& rt) {
  rt::WorkAreas& areas = rt.areas();
  int n = areas.lookup("ORBEK");
  // When ORBEK is not open, lookup gives 0 and the current area is used instead. A null current
  // area is handled by fieldOf.
  return n ? areas.area(n) : areas.cur();
}

std::optional<rt::Value> fieldOf(const rt::WorkArea* a, std::string_view name) {
  if (!a) return std::nullopt;
  int pos = a->fieldPos(name);
  // fieldPos is 1-based, and 0 means the table has no such field.
  if (pos == 0) return std::nullopt;
  return a->get(pos - 1);
}

// A field of the current record as an unprefixed name reads it: the
// selected area first, then the person table, then the image.
rt::Value recordValue(rt::Runtime& rt, std::string_view name) {
  // The selected area comes first, so its field shadows the person table's field of the same name.
  if (auto v = fieldOf(rt.areas().cur(), name)) return *v;
  if (auto v = fieldOf(personArea(rt), name)) return *v;
  // The image name is "X" plus the field name: JOVEDELEM is read from XJOVEDELEM. An absent image
  // gives a default value.
  const rt::Value* img = rt.memvars().find("X" + std::string(name));
  return img ? *img : rt::Value();
}

bool personFieldFilled(rt::Runtime& rt, std::string_view name) {
  auto v = fieldOf(personArea(rt), name);
  return v && !isEmpty(*v);
}

rt::Bytes month2(int m) {
  // Two digits for months 1-12: 3 gives "03".
  return {static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10)};
}

}  // namespace

double FMINBER(std::string_view ev4, std::string_view month) {
  std::string ym = std::string(ev4) + std::string(month);
  // Year and month are compared as text. "2021" + "05" = "202105" lies between the two limits and
  // gives 167400, while "202101" gives 161000.
  if (ym >= "202201") return 200000;
  if (ym >= "202102") return 167400;
  return 161000;
}

double FMINBER(rt::Runtime& rt, std::string_view month) {
  const rt::Value* ev4 = rt.memvars().find("EV4");
  // A missing or non-text EV4 is reported through rt.fail as an undefined variable.
  if (!ev4 || !ev4->isStr()) rt.fail(rt::gen::NOVAR, "EV4", "FMINBER");
  return FMINBER(ev4->asStr(), month);
}

double KFOGYATEK(rt::Runtime& rt) {
  // The value is rounded to hundreds (-2 places). For 2021, 167400 / 3 = 55800.
  return rt::roundHalfUp(FMINBER(rt, "02") / 3, -2);
}

void SZAMOL(rt::Runtime& rt, std::string_view caller) {
  RT_ROUTINE(rt, "SZAMOL");
  (void)caller;
  auto x = [&rt](std::string_view field) { return image(rt, "X" + std::string(field)); };
  auto out = [&rt](std::string_view name, double v) { output(rt, name, v); };

  double kulalap = x("ARFNYERP") + x("OSZT16P") + x("PRIVLIZP") + x("KIVONTP") + x("EGYFORRP");
  double kuljovado = x("ARFNYERA") + x("OSZT16A") + x("PRIVLIZA") + x("KIVONTA") + x("EGYFORRA");
  double kuljovlev = x("ARFNYERL") + x("OSZT16L") + x("PRIVLIZL") + x("KIVONTL") + x("EGYFORRL");
  out("KKULALAP", kulalap);
  out("KKULJOVADO", kuljovado);
  out("KKULJOVLEV", kuljovlev);
  // KLEVFORADO gets the same withheld foreign total as KKULJOVLEV.
  out("KLEVFORADO", kuljovlev);

  double kulszolg = x("KULSZOLG") - x("KULSZBIZN");
  double mvktgjov = x("MVKTGTER") - x("MVKTGBIZN");
  double ktgjov = x("KTGTELJES") - x("KTGBIZNEL");
  double onalljov = x("ONALLOTEV") - x("ONALLKTG");
  double ingberjov = x("INGBERBE") - x("INGBERKTG");
  double kulfejov = x("KULFEGYEZ") - x("KULFEKTG");
  double kulfhjov = x("KULFHIANY") - x("KULFHKTG");
  // Nine tenths of ONALLOTEV, rounded to a whole forint: 1005 * 9 / 10 = 904.5 gives 905.
  double onallotev = rt::roundHalfUp(x("ONALLOTEV") * 9 / 10, 0);
  double egyebjogc = x("EGYEBJOGC") - x("EGYEBJKTG");
  out("KKULSZOLG", kulszolg);
  out("KMVKTGJOV", mvktgjov);
  out("KKTGJOV", ktgjov);
  out("KONALLJOV", onalljov);
  out("KINGBERJOV", ingberjov);
  out("KKULFEJOV", kulfejov);
  out("KKULFHJOV", kulfhjov);
  out("KONALLOTEV", onallotev);
  out("KEGYEBJOGC", egyebjogc);

  RT_LINE();
  // JOVEDELEM is read from the current record, or from its image. A non-numeric value counts as 0.
  rt::Value jov = recordValue(rt, "JOVEDELEM");
  double osszjov = (jov.isNum() ? jov.asNum() : 0) + kulszolg + mvktgjov + x("MASBERJOV") +
                   x("NEMONALLO") + ktgjov + onalljov + egyebjogc + kulfejov + kulfhjov;
  out("KOSSZJOV", osszjov);

  double eloleg = x("ELOLEG"), gyerk30 = x("GYERK30"), elsohaz30 = x("ELSOHAZ30");
  out("KELOLEG", eloleg);
  out("KGYERK30", gyerk30);
  out("KELSOHAZ30", elsohaz30);
  double figyalap = osszjov + kulalap;
  out("KFIGYALAP", figyalap);
  // The first-marriage and family allowances are taken from the base, which is floored at 0 before
  // the 15 % tax; ROKKANT is then subtracted. A base of 100000 with allowances of 120000 gives
  // ADO(0) - ROKKANT, which can be negative.
  double terhszja = ADO(std::max(figyalap - elsohaz30 - gyerk30, 0.0)) - x("ROKKANT");
  out("KTERHSZJA", terhszja);
  double adolevont = eloleg + kuljovlev;
  out("KADOLEVONT", adolevont);
  rt::Value nyilat = recordValue(rt, "NYILAT");
  // Only a NYILAT starting with "M" sends the difference to KMUNKUL and sets KKIFKUL to 0; any
  // other NYILAT does the reverse.
  bool employer = nyilat.isStr() && !nyilat.asStr().empty() && nyilat.asStr()[0] == 'M';
  out("KMUNKUL", employer ? adolevont - terhszja : 0);
  out("KKIFKUL", employer ? 0 : adolevont - terhszja);

  double onall4gy = x("EUP4GY") + x("HOK4GY") + x("VKV4GY") + x("DIJMV4GY");
  out("KONALL4GY", onall4gy);
  out("KNEGYGYKE", x("JOVED4GY") + x("MVKTG4GY") + x("KULSZ4GY") + x("MASBER4GY") + x("NEMON4GY") +
                       x("KTGJOV4GY") + onall4gy + x("KULFE4GY") + x("KULFH4GY"));

  // The family contribution allowance: what was applied, and what the
  // month's contributions would have allowed when the income falls short of
  // the family allowance.
  double scsjkk = 0, scsjkj = 0, lcsjkj = 0;
  // The shortfall is decided once for the whole year, from the total income against GYERKEDV.
  bool short_ = osszjov < x("GYERKEDV");
  for (int m = 1; m <= 12; ++m) {
    rt::Bytes mm = month2(m);
    double a = x("CSJKA" + mm), j = x("CSJKJ" + mm), k = x("CSJKK" + mm);
    scsjkk += k;
    if (short_) {
      // Each month's available amount is the smaller of the contributions established and 18.5 %
      // of the base, rounded. A base of 200000 gives 37000. With J = 30000 the available amount is
      // 30000, and with K = 10000, LCSJKJ grows by 20000.
      double available = std::min(j, rt::roundHalfUp(a * 185 / 1000, 0));
      lcsjkj += available - k;
      scsjkj += available;
    }
  }
  out("SCSJKK", scsjkk);
  out("SCSJKJ", scsjkj);
  out("LCSJKJ", lcsjkj);

  // The limit is 24 of January's minimum wages less SZCTV1_3, never below 0, and the result is
  // capped at SZCTV5. For a 2022 year the limit is 24 * 200000 = 4800000 before the subtraction.
  out("KSZCTERH", std::min(x("SZCTV5"), std::max(24 * FMINBER(rt, "01") - x("SZCTV1_3"), 0.0)));
}

bool VAN02LAP(rt::Runtime& rt) {
  RT_ROUTINE(rt, "VAN02LAP");
  auto gyerkedv = fieldOf(personArea(rt), "GYERKEDV");
  // A family allowance counts only when it is numeric and not 0.
  if (gyerkedv && gyerkedv->isNum() && gyerkedv->asNum() != 0) return true;
  for (std::string_view f : {"MAGZAT1", "MAGZAT2", "HAZASAZ1", "HAZASAZ2"})
    if (personFieldFilled(rt, f)) return true;
  return false;
}

bool VAN03LAP(rt::Runtime& rt) {
  RT_ROUTINE(rt, "VAN03LAP");
  return personFieldFilled(rt, "MNYOK");
}

bool VAN04LAP(rt::Runtime& rt) {
  RT_ROUTINE(rt, "VAN04LAP");
  return personFieldFilled(rt, "ONKPUTNEV");
}

int HANYELTART(rt::Runtime& rt) {
  RT_ROUTINE(rt, "HANYELTART");
  auto text = [](const std::optional<rt::Value>& v) {
    return v && v->isStr() ? v->asStr() : rt::Bytes();
  };
  rt::WorkArea* person = personArea(rt);
  // The key joins the person's VKOD and SZEMSZAM as text; a missing or non-text field adds
  // nothing.
  rt::Bytes key = text(fieldOf(person, "VKOD")) + text(fieldOf(person, "SZEMSZAM"));
  rt::WorkAreas& areas = rt.areas();
  int n = areas.lookup("ELTAR");
  if (n == 0) {
    // Not open: the runtime's missing-alias error, with its own handling.
    int prev = areas.select("ELTAR");
    areas.select(prev);
    return 0;
  }
  RT_LINE();
  return areas.with(n, [&] {
    rt::WorkArea& e = areas.used();
    auto keyOf = [&e, &text] { return text(fieldOf(&e, "VKOD")) + text(fieldOf(&e, "SZEMSZAM")); };
    int count = 0;
    // A positive order means an index is active. The seek lands on the key, and counting stops at
    // the first different key, so the count relies on matching records lying together in that
    // order.
    if (e.order() > 0) {
      e.seek(rt::Value::str(key), false);
      for (; !e.eof() && keyOf() == key; e.skip()) ++count;
    } else {
      // Without its index the table is read whole.
      for (e.goTop(); !e.eof(); e.skip())
        if (keyOf() == key) ++count;
    }
    return count;
  });
}

}  // namespace calc
