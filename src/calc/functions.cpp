// The computations that run-time expressions may call (the ÁNYK template
// tables, list columns, a company's street text evaluated in `vallal`).
#include "calc/calc.h"
#include "toolkit/args.h"

namespace calc {

namespace {

using toolkit::arg;
using toolkit::strArg;

// A month given as text ("02") or as a number (2).
rt::Bytes monthArg(rt::Args a, size_t i) {
  // A numeric argument is turned into two digits below; any other kind is taken as text, as strArg
  // gives it.
  const rt::Value& v = arg(a, i);
  if (!v.isNum()) return strArg(a, i);
  int m = static_cast<int>(v.asNum());
  // Each number from 0 to 99 becomes two digits, so 7 gives "07" and 2.9 is cut to 2, giving "02".
  // A number outside that range gives an empty month, which FMINBER then compares as the bare
  // year.
  if (m < 0 || m > 99) return {};
  return {static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10)};
}

// Results go back to expressions as whole numbers of width 10 with no decimals.
rt::Value whole(double v) {
  return rt::Value::num(v, 10, 0);
}

}  // namespace

void registerCalcFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  // SZAMOL only stores memvars, so the expression gets a default-constructed value back.
  f.add("SZAMOL", [](rt::Runtime& r, rt::Args a) {
    SZAMOL(r, strArg(a, 0));
    return rt::Value();
  });
  f.add("FMINBER", [](rt::Runtime& r, rt::Args a) { return whole(FMINBER(r, monthArg(a, 0))); });
  f.add("VAN02LAP", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(VAN02LAP(r)); });
  f.add("VAN03LAP", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(VAN03LAP(r)); });
  f.add("VAN04LAP", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(VAN04LAP(r)); });
  f.add("HANYELTART", [](rt::Runtime& r, rt::Args) { return rt::Value::integer(HANYELTART(r)); });
  f.add("SZEMSZAM", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(SZEMSZAM(r, strArg(a, 0), strArg(a, 1)));
  });
  f.add("JOADOSZAM", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(JOADOSZAM(r, strArg(a, 0), strArg(a, 1)));
  });
  f.add("JOCEG", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(JOCEG(r, strArg(a, 0), strArg(a, 1)));
  });
  f.add("ADO", [](rt::Runtime&, rt::Args a) {
    const rt::Value& v = arg(a, 0);
    // A non-numeric argument is taxed as 0.
    return whole(ADO(v.isNum() ? v.asNum() : 0));
  });
  f.add("JOBBZERO",
        [](rt::Runtime& r, rt::Args a) { return rt::Value::logical(JOBBZERO(r, strArg(a, 0))); });
  f.add("UTCAHOSSZ", [](rt::Runtime& r, rt::Args) { return rt::Value::str(UTCAHOSSZ(r)); });
  f.add("KOZTERELL",
        [](rt::Runtime& r, rt::Args a) { return rt::Value::logical(KOZTERELL(r, arg(a, 0))); });
  f.add("TTITUL", [](rt::Runtime&, rt::Args) {
    rt::Array titles;
    // TTITUL's titles are copied into a new array on each call, in list order.
    for (const rt::Bytes& t : TTITUL()) titles.push_back(rt::Value::str(t));
    return rt::Value::array(std::move(titles));
  });
}

}  // namespace calc
