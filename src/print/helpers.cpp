// The printouts' small number and text routines.
#include "print/helpers.h"

#include <cmath>

#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/numtext.h"
#include "runtime/lang/builtins.h"
#include "runtime/lang/expr.h"
#include "runtime/ui/get.h"
#include "toolkit/args.h"
#include "toolkit/kerdez.h"

namespace print {

using namespace rt::literals;

namespace {

using toolkit::arg;
using toolkit::numArg;

// An empty text also counts as blank, because find_first_not_of then finds nothing.
bool blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// Blank content stays as it is rather than becoming a right-aligned 0. Otherwise VAL then STR in
// the content's own length: "12   " (5 long) becomes "   12".
rt::Bytes rightNumber(std::string_view content) {
  if (blank(content)) return rt::Bytes(content);
  return rt::str(rt::val(content), static_cast<int>(content.size()), 0);
}

}  // namespace

// rt::str pads to the width and the leading blanks are cut, so LSTR(42, 10) gives "42". An
// all-blank result gives an empty text.
rt::Bytes LSTR(double number, int width) {
  rt::Bytes s = rt::str(number, width, 0);
  size_t first = s.find_first_not_of(' ');
  return first == rt::Bytes::npos ? rt::Bytes() : s.substr(first);
}

bool JOBB(rt::Runtime& rt, std::string_view name) {
  // An empty name means the active entry field. Without one, or with a non-string value, nothing
  // changes, and the result is still true.
  if (name.empty()) {
    rt::Get* g = rt.gets().active();
    if (!g) return true;
    rt::Value v = g->varGet(rt);
    if (v.isStr()) g->varPut(rt, rt::Value::str(rightNumber(v.asStr())));
    return true;
  }
  // A missing or non-string memvar is left alone. The result is true in every path, so as a VALID
  // routine it never keeps the cursor in the field.
  rt::Value* v = rt.memvars().find(name);
  if (v && v->isStr()) *v = rt::Value::str(rightNumber(v->asStr()));
  return true;
}

double OSZT(double a, double b) {
  // Only an exact zero divisor is caught: OSZT(7, 0) is 0 and OSZT(7, 2) is 3.5.
  return b == 0 ? 0 : a / b;
}

bool EQUAL(double x, double y) {
  return std::fabs(x - y) < 1e-10;
}

rt::Value ASZ(const rt::Value& taxNumber) {
  return rt::isEmptyValue(taxNumber) ? rt::Value::str(rt::Bytes(11, '0')) : taxNumber;
}

bool VANADAT3X(rt::Runtime& rt, const std::vector<rt::Bytes>& names) {
  for (const rt::Bytes& n : names)
    if (!rt::isEmptyValue(rt::evalText(rt, n))) return true;
  return false;
}

bool askPrinterRun(rt::Runtime& rt) {
  // KERDEZ returns the number of the chosen option. Only 2 means the printer, so 1 or Esc gives a
  // screen run and RIDI is not called.
  bool printer = toolkit::KERDEZ(rt, "Nyomtatás"_852, {"Képernyőre"_852, "Nyomtatóra"_852}) == 2;
  if (printer) RIDI(rt, 1);
  return printer;
}

void hideControls(rt::Runtime& rt, std::initializer_list<const char*> names) {
  // Each name is declared private with an empty string, which hides the caller's control string
  // for the rest of that frame.
  for (const char* n : names) rt.memvars().declarePrivate(n, rt::Value::str(""));
}

void registerHelperFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  f.add("LSTR", [](rt::Runtime&, rt::Args a) {
    const rt::Value& w = arg(a, 1);
    // The width defaults to 10 when the second argument is missing or not numeric.
    return rt::Value::str(LSTR(numArg(a, 0), w.isNum() ? static_cast<int>(w.asNum()) : 10));
  });
  f.add("JOBB", [](rt::Runtime& r, rt::Args a) {
    const rt::Value& n = arg(a, 0);
    return rt::Value::logical(
        JOBB(r, n.isStr() ? std::string_view(n.asStr()) : std::string_view()));
  });
  f.add("OSZT", [](rt::Runtime& r, rt::Args a) {
    // Shaped as the language's own division.
    double q = OSZT(numArg(a, 0), numArg(a, 1));
    // numQuotient takes the quotient and SET DECIMALS and gives the width and decimals for the
    // result value.
    rt::Number n = rt::numQuotient(q, r.sets().decimals);
    return rt::Value::num(q, n.width, n.dec);
  });
  f.add("EQUAL", [](rt::Runtime&, rt::Args a) {
    return rt::Value::logical(EQUAL(numArg(a, 0), numArg(a, 1)));
  });
  f.add("ASZ", [](rt::Runtime&, rt::Args a) { return ASZ(arg(a, 0)); });
  f.add("VANADAT3X", [](rt::Runtime& r, rt::Args a) {
    std::vector<rt::Bytes> names;
    const rt::Value& v = arg(a, 0);
    // A non-array argument, or a non-string element, adds no name. An empty list makes VANADAT3X
    // false.
    if (v.isArray())
      for (const rt::Value& e : *v.asArray())
        if (e.isStr()) names.push_back(e.asStr());
    return rt::Value::logical(VANADAT3X(r, names));
  });
}

}  // namespace print
