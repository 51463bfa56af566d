/*
 * Small output and table helpers for the form layouts. Printed text is always converted through
 * EPSONKONV before DEVOUT. Fields are read by name, so a table without a field yields NIL, empty
 * text or 0 instead of failing. Pictures are looked up through their memvar names at call time.
 */
#include "print/layout.h"

#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/picture.h"
#include "runtime/ui/device.h"

namespace print::layout {

bool printerTakesJob(rt::Runtime& rt, bool printerRun) {
  // A screen run always takes the job. A printer run takes it only when the device reports the
  // port open.
  return !printerRun || rt.device().printerOpen();
}

void say(rt::Runtime& rt, double row, double col, std::string_view text852) {
  rt.device().devPos(row, col);
  out(rt, text852);
}

void out(rt::Runtime& rt, std::string_view text852) {
  rt.device().devOut(EPSONKONV(rt, rt::Bytes(text852)));
}

rt::Value field(const rt::WorkArea& a, std::string_view name) {
  int p = a.fieldPos(name);
  // fieldPos is 1-based and returns 0 for a missing field, which gives NIL.
  return p ? a.get(p - 1) : rt::Value();
}

rt::Bytes fieldText(const rt::WorkArea& a, std::string_view name) {
  rt::Value v = field(a, name);
  return v.isStr() ? v.asStr() : rt::Bytes();
}

double fieldNum(const rt::WorkArea& a, std::string_view name) {
  rt::Value v = field(a, name);
  return v.isNum() ? v.asNum() : 0;
}

rt::WorkArea* areaOf(rt::Runtime& rt, std::string_view alias) {
  int n = rt.areas().lookup(alias);
  return n ? rt.areas().area(n) : nullptr;
}

rt::Bytes pict(rt::Runtime& rt, const rt::Value& v, std::string_view pictureMemvar) {
  rt::Value* p = rt.memvars().find(pictureMemvar);
  rt::Bytes picture = p && p->isStr() ? p->asStr() : rt::Bytes();
  // A missing picture memvar gives an empty picture. A NIL value is shown as the number 0, so an
  // absent amount does not break the transform.
  return rt::transform(rt.sets(), v.isNil() ? rt::Value::num(0, 9, 0) : v, picture);
}

}  // namespace print::layout
