// Date built-ins, with the month helpers and the Hungarian names.
#include <cmath>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/lang/builtins_util.h"

namespace rt::bi {

namespace {

int part(Date d, int which) {
  int y, m, day;
  splitDate(d, y, m, day);
  // 0 selects the year, 1 the month and anything else the day. The empty date gives 0 for each.
  return which == 0 ? y : which == 1 ? m : day;
}

// NUMTOD(day, month, year): the empty date for an impossible combination.
Date numToDate(double d, double m, double y) {
  // The check only requires finite values from 0 to 9999. Fractions truncate in the cast, so 15.9
  // becomes day 15, and makeDate turns day 0, month 0 or NUMTOD(31, 2, 2024) into the empty date.
  auto whole = [](double v) { return std::isfinite(v) && v >= 0 && v <= 9999; };
  if (!whole(d) || !whole(m) || !whole(y)) return Date{};
  return makeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

// FDOFM/LDOFM: (month, year) or (date); NIL for anything else.
Value monthEdge(Args a, bool last) {
  const Value& x = arg(a, 0);
  Date d;
  if (x.isDate()) {
    d = x.asDate();
  } else if (x.isNum() && arg(a, 1).isNum()) {
    // With a month and year, the first day of that month stands for the date.
    d = numToDate(1, x.asNum(), arg(a, 1).asNum());
  } else {
    return Value();
  }
  return Value::date(last ? lastOfMonth(d) : firstOfMonth(d));
}

Value fnNumtod(Runtime& rt, Args a) {
  double d = numArg(rt, a, 0, "NUMTOD");
  double m = numArg(rt, a, 1, "NUMTOD");
  double y = numArg(rt, a, 2, "NUMTOD");
  return Value::date(numToDate(d, m, y));
}

Value fnBetween(Runtime& rt, Args a) {
  const Value& v = arg(a, 0);
  // Both bounds are inclusive; compareArgs decides which types may be compared.
  return Value::logical(compareArgs(rt, v, arg(a, 1), "BETWEEN") >= 0 &&
                        compareArgs(rt, v, arg(a, 2), "BETWEEN") <= 0);
}

Value fnHonapnev(Runtime&, Args a) {
  const Value& m = arg(a, 0);
  // The negated test also rejects NaN. 12.5 passes and truncates to month 12, and anything outside
  // 1..12 gives empty text.
  if (!m.isNum() || !(m.asNum() >= 1 && m.asNum() < 13)) return Value::str("");
  return Value::str(monthNameLower(static_cast<int>(m.asNum())));
}

}  // namespace

void registerDates(Functions& f) {
  f.add("DATE", [](Runtime& rt, Args) { return Value::date(rt.today()); });
  f.add("DTOC",
        [](Runtime& rt, Args a) { return Value::str(dtoc(rt.sets(), dateArg(rt, a, 0, "DTOC"))); });
  f.add("CTOD",
        [](Runtime& rt, Args a) { return Value::date(ctod(rt.sets(), strArg(rt, a, 0, "CTOD"))); });
  f.add("DTOS", [](Runtime& rt, Args a) { return Value::str(dtos(dateArg(rt, a, 0, "DTOS"))); });
  f.add("STOD", [](Runtime& rt, Args a) {
    const Value& s = arg(a, 0);
    // NIL gives the empty date instead of an error; other non-strings go through strArg.
    if (s.isNil()) return Value::date(Date{});
    return Value::date(rt::stod(strArg(rt, a, 0, "STOD")));
  });
  // YEAR has width 5; MONTH, DAY and DOW have width 3.
  f.add("YEAR",
        [](Runtime& rt, Args a) { return Value::num(part(dateArg(rt, a, 0, "YEAR"), 0), 5, 0); });
  f.add("MONTH",
        [](Runtime& rt, Args a) { return Value::num(part(dateArg(rt, a, 0, "MONTH"), 1), 3, 0); });
  f.add("DAY",
        [](Runtime& rt, Args a) { return Value::num(part(dateArg(rt, a, 0, "DAY"), 2), 3, 0); });
  f.add("DOW", [](Runtime& rt, Args a) { return Value::num(dow(dateArg(rt, a, 0, "DOW")), 3, 0); });
  f.add("CDOW", [](Runtime& rt, Args a) { return Value::str(cdow(dateArg(rt, a, 0, "CDOW"))); });
  f.add("CMONTH",
        [](Runtime& rt, Args a) { return Value::str(cmonth(dateArg(rt, a, 0, "CMONTH"))); });
  f.add("FDOFM", [](Runtime&, Args a) { return monthEdge(a, false); });
  f.add("LDOFM", [](Runtime&, Args a) { return monthEdge(a, true); });
  f.add("NUMTOD", fnNumtod);
  f.add("BETWEEN", fnBetween);
  f.add("HONAPNEV", fnHonapnev);
  // HUNGORD returns cp::upper of its text argument.
  f.add("HUNGORD",
        [](Runtime& rt, Args a) { return Value::str(cp::upper(strArg(rt, a, 0, "HUNGORD"))); });
}

}  // namespace rt::bi
