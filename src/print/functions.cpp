// The print layer's routines for run-time expressions.
#include "print/ekhoig.h"
#include "print/helpers.h"
#include "print/jovedig.h"
#include "print/kforms.h"
#include "print/print.h"
#include "runtime/ui/get.h"
#include "toolkit/args.h"

namespace print {

namespace {

using toolkit::arg;
using toolkit::strArg;

// The empty value that each registered routine below gives back when it has nothing to return.
rt::Value nil() {
  return rt::Value();
}

}  // namespace

// The helper, M30, EKHO and form routines are registered first, and then the print routines under
// their own names.
void registerPrintFunctions(rt::Runtime& rt) {
  registerHelperFunctions(rt);
  registerJovedigFunctions(rt);
  registerEkhoFunctions(rt);
  registerKFormFunctions(rt);
  rt::Functions& f = rt.functions();
  f.add("NYOMTIPBE", [](rt::Runtime& r, rt::Args) {
    NYOMTIPBE(r);
    return nil();
  });
  f.add("RIDI", [](rt::Runtime& r, rt::Args a) {
    const rt::Value& k = arg(a, 0);
    // The first argument is truncated to an int; a missing or non-numeric argument becomes 0. The
    // bool result of RIDI is handed back as a logical.
    return rt::Value::logical(RIDI(r, k.isNum() ? static_cast<int>(k.asNum()) : 0));
  });
  f.add("SETDEVP0", [](rt::Runtime& r, rt::Args) {
    SETDEVP0(r);
    return nil();
  });
  f.add("SETDEVS0", [](rt::Runtime& r, rt::Args) {
    SETDEVS0(r);
    return nil();
  });
  f.add("PRTWINNEK", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(PRTWINNEK(r)); });
  f.add("DOSPRINTER", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(DOSPRINTER(r)); });
  f.add("PDFBE", [](rt::Runtime& r, rt::Args a) {
    PDFBE(r, strArg(a, 0));
    return nil();
  });
  f.add("EPSONKONV", [](rt::Runtime& r, rt::Args a) { return EPSONKONV(r, arg(a, 0)); });
  f.add("KCWI852", [](rt::Runtime&, rt::Args a) {
    const rt::Value& v = arg(a, 0);
    // Only a string is converted, so a number, date or NIL argument comes back unchanged. K852WIN
    // below follows the same rule.
    return v.isStr() ? rt::Value::str(KCWI852(v.asStr())) : v;
  });
  f.add("K852WIN", [](rt::Runtime&, rt::Args a) {
    const rt::Value& v = arg(a, 0);
    return v.isStr() ? rt::Value::str(K852WIN(v.asStr())) : v;
  });
  f.add("NYVEZ", [](rt::Runtime& r, rt::Args a) {
    NYVEZ(r, strArg(a, 0));
    return nil();
  });
  f.add("WINTXTBE", [](rt::Runtime& r, rt::Args a) {
    WINTXTBE(r, strArg(a, 0));
    return nil();
  });
  // As an expression: the button on the active field of the read, the
  // action a code block.
  f.add("NYOMOGOMB", [](rt::Runtime& r, rt::Args a) {
    // With no active entry field there is nothing to put the button on, and the call gives NIL.
    rt::Get* g = r.gets().active();
    if (!g) return nil();
    rt::Value action = arg(a, 0);
    // The argument is captured by value. If it is not a code block, the button does nothing when
    // it is pressed.
    NYOMOGOMB(r, *g, [action](rt::Runtime& rr) {
      if (action.isBlock()) action.asBlock()->eval(rr, {});
    });
    return nil();
  });
}

}  // namespace print
