// Numeric built-ins and the number <-> text functions.
#include <cmath>

#include "runtime/core/numtext.h"
#include "runtime/core/picture.h"
#include "runtime/lang/builtins_util.h"

namespace rt::bi {

namespace {

// STR and STRZERO: one argument uses the number's own shape; a width alone
// means no decimals.
void strShape(Runtime& rt, Args a, const char* fn, double& v, int& width, int& dec) {
  const Value& n = arg(a, 0);
  if (!n.isNum()) argError(rt, fn);
  v = n.asNum();
  width = n.asNumber().width;
  dec = n.asNumber().dec;
  // A width alone sets decimals to 0, so STR(1.25, 5) shows no fraction. The width is clamped to
  // -1..255 and the decimals to 0..255.
  if (!arg(a, 1).isNil()) {
    width = static_cast<int>(intArg(rt, a, 1, fn, 10, -1, 255));
    dec = static_cast<int>(intArg(rt, a, 2, fn, 0, 0, 255));
  }
}

Value fnStr(Runtime& rt, Args a) {
  double v;
  int w, d;
  strShape(rt, a, "STR", v, w, d);
  return Value::str(str(v, w, d));
}

Value fnStrZero(Runtime& rt, Args a) {
  double v;
  int w, d;
  strShape(rt, a, "STRZERO", v, w, d);
  return Value::str(strZero(v, w, d));
}

Value fnVal(Runtime& rt, Args a) {
  Number n = valNumber(strArg(rt, a, 0, "VAL"));
  return Value::num(n.v, n.width, n.dec);
}

Value fnTransform(Runtime& rt, Args a) {
  const Value& pic = arg(a, 1);
  if (!pic.isStr() && !pic.isNil()) argError(rt, "TRANSFORM");
  if (arg(a, 0).isArray() || arg(a, 0).isBlock()) argError(rt, "TRANSFORM");
  return Value::str(
      transform(rt.sets(), arg(a, 0), pic.isNil() ? std::string_view() : pic.asStr()));
}

Value fnRound(Runtime& rt, Args a) {
  double v = numArg(rt, a, 0, "ROUND");
  int dec = static_cast<int>(intArg(rt, a, 1, "ROUND", 0, -300, 300));
  // intArg has already read the decimals, but a missing decimals argument is still the argument
  // error. Only positive decimals shape the result.
  if (arg(a, 1).isNil()) argError(rt, "ROUND");
  double r = roundHalfUp(v, dec);
  Number n = numShape(r, dec > 0 ? dec : 0);
  return Value::num(r, n.width, n.dec);
}

Value fnInt(Runtime& rt, Args a) {
  double v = std::trunc(numArg(rt, a, 0, "INT"));
  // Truncating -0.7 gives -0.0, which compares equal to 0 and is replaced by +0.
  if (v == 0) v = 0;  // no "-0"
  Number n = numShape(v, 0);
  return Value::num(v, n.width, 0);
}

Value fnAbs(Runtime& rt, Args a) {
  // The call only checks the type; the result keeps the argument's own width and decimals.
  numArg(rt, a, 0, "ABS");
  const Number& n = arg(a, 0).asNumber();
  return Value::num(std::fabs(n.v), n.width, n.dec);
}

Value minMax(Runtime& rt, Args a, const char* fn, bool wantMax) {
  const Value& x = arg(a, 0);
  const Value& y = arg(a, 1);
  int c = compareArgs(rt, x, y, fn);
  // On a tie the first argument is returned.
  return (wantMax ? c >= 0 : c <= 0) ? x : y;
}

Value fnMod(Runtime& rt, Args a) {
  double x = numArg(rt, a, 0, "MOD");
  double y = numArg(rt, a, 1, "MOD");
  const Number& nx = arg(a, 0).asNumber();
  const Number& ny = arg(a, 1).asNumber();
  if (y == 0) {
    ErrorInfo e;
    e.genCode = gen::ZERODIV;
    e.subCode = gen::ZERODIV;
    e.subSystem = "BASE";
    e.description = "MOD: zero divisor";
    e.operation = "MOD";
    e.canDefault = true;
    e.canSubstitute = true;
    e.args = {arg(a, 0), arg(a, 1)};
    ErrorAnswer ans = rt.raise(std::move(e));
    // raise returns only when the handler chose substitute or default, and throws otherwise.
    // Default gives 0 with the dividend's width.
    if (ans.kind == ErrorAnswer::Substitute) return ans.value;
    return Value::num(0, nx.width, 0);
  }
  // The remainder takes the divisor's sign: MOD(-5, 3) is 1.
  double r = std::fmod(x, y);
  // For example, MOD(5, -3) takes fmod = 2, whose sign differs from the divisor, so 2 + (-3) = -1.
  // The result takes the larger of the two decimal counts.
  if (r != 0 && ((r < 0) != (y < 0))) r += y;
  Number n = numShape(r, std::max(nx.dec, ny.dec));
  return Value::num(r, n.width, n.dec);
}

}  // namespace

void registerNumeric(Functions& f) {
  f.add("STR", fnStr);
  f.add("STRZERO", fnStrZero);
  f.add("VAL", fnVal);
  f.add("TRANSFORM", fnTransform);
  f.add("ROUND", fnRound);
  f.add("INT", fnInt);
  f.add("ABS", fnAbs);
  f.add("MIN", [](Runtime& rt, Args a) { return minMax(rt, a, "MIN", false); });
  f.add("MAX", [](Runtime& rt, Args a) { return minMax(rt, a, "MAX", true); });
  f.add("MOD", fnMod);
}

}  // namespace rt::bi
