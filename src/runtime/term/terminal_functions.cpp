/*
 * Registers the screen and keyboard built-ins in a Functions table. Each entry is a lambda that
 * forwards to the runtime's screen or keyboard and wraps the result as an integer, logical or
 * string Value.
 */
#include "runtime/term/terminal_functions.h"

#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace rt {

void registerTerminalFunctions(Functions& f) {
  f.add("ROW", [](Runtime& rt, Args) { return Value::integer(rt.screen().row()); });
  f.add("COL", [](Runtime& rt, Args) { return Value::integer(rt.screen().col()); });
  f.add("MAXROW", [](Runtime& rt, Args) { return Value::integer(rt.screen().maxRow()); });
  f.add("MAXCOL", [](Runtime& rt, Args) { return Value::integer(rt.screen().maxCol()); });
  f.add("ISCOLOR", [](Runtime& rt, Args) { return Value::logical(rt.screen().isColor()); });
  // SETCOLOR always returns the setting as it was before the call. A missing or non-string
  // argument only reports it and changes nothing.
  f.add("SETCOLOR", [](Runtime& rt, Args a) {
    std::string old = rt.screen().color();
    if (!a.empty() && a[0].isStr()) rt.screen().setColor(a[0].asStr());
    return Value::str(old);
  });
  // INKEY(): a key or 0; INKEY(0) waits for ever; INKEY(n) up to n seconds.
  f.add("INKEY", [](Runtime& rt, Args a) {
    std::optional<double> secs;
    // A non-numeric argument counts as no argument, so secs stays empty and inkey gets the no-wait
    // case.
    if (!a.empty() && a[0].isNum()) secs = a[0].asNum();
    return Value::integer(rt.keyboard().inkey(secs));
  });
  f.add("LASTKEY", [](Runtime& rt, Args) { return Value::integer(rt.keyboard().lastKey()); });
  f.add("NEXTKEY", [](Runtime& rt, Args) { return Value::integer(rt.keyboard().nextKey()); });
}

}  // namespace rt
