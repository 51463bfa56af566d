// The record buffer: one public memvar "X" + field name per field.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/core/numtext.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "store/buffer.h"

namespace store {

using namespace rt::literals;

namespace {

rt::Bytes bufferName(const rt::FieldDef& f) {
  return "X" + rt::cp::upper(f.name);
}

rt::Value blankOf(const rt::FieldDef& f) {
  switch (f.type) {
    case 'N':
      return rt::Value::num(0, f.len, f.dec);
    case 'D':
      return rt::Value::date(rt::Date{});
    case 'L':
      return rt::Value::logical(false);
    default:
      return rt::Value::str(rt::Bytes(f.len, ' '));
  }
}

// 10^n for a field's width or decimals, without pow() for each field.
double pow10(int n) {
  static const auto table = [] {
    std::array<double, 23> t{};  // exact in a double up to 10^22
    double p = 1;
    for (double& x : t) {
      x = p;
      p *= 10;
    }
    return t;
  }();
  return n >= 0 && n < static_cast<int>(table.size()) ? table[static_cast<size_t>(n)]
                                                      : std::pow(10.0, n);
}

}  // namespace

void PUBI(rt::Runtime& rt) {
  RT_ROUTINE(rt, "PUBI");
  rt::WorkArea& a = rt.areas().used();
  for (int i = 0; i < a.fieldCount(); ++i) rt.memvars().declarePublic(bufferName(a.field(i)));
}

void INI(rt::Runtime& rt) {
  RT_ROUTINE(rt, "INI");
  rt::WorkArea& a = rt.areas().used();
  for (int i = 0; i < a.fieldCount(); ++i)
    rt.memvars().assign(bufferName(a.field(i)), blankOf(a.field(i)));
}

void BEOLV(rt::Runtime& rt) {
  RT_ROUTINE(rt, "BEOLV");
  rt::WorkArea& a = rt.areas().used();
  a.skip(0);
  for (int i = 0; i < a.fieldCount(); ++i) rt.memvars().assign(bufferName(a.field(i)), a.get(i));
}

void CSERE(rt::Runtime& rt) {
  rt::WorkArea& a = rt.areas().used();
  std::vector<const rt::Value*> values(static_cast<size_t>(a.fieldCount()));
  for (int i = 0; i < a.fieldCount(); ++i)
    values[static_cast<size_t>(i)] = rt.memvars().find(bufferName(a.field(i)));
  storeImages(rt, values);
}

void storeImages(rt::Runtime& rt, std::span<const rt::Value* const> values) {
  // Under CSERE's name: the error handler tells a value too wide by it.
  RT_ROUTINE(rt, "CSERE");
  rt::WorkArea& a = rt.areas().used();
  auto text = [&](std::string_view name) {
    int p = a.fieldPos(name);
    const rt::Value* v =
        p && static_cast<size_t>(p) <= values.size() ? values[static_cast<size_t>(p - 1)] : nullptr;
    return v && v->isStr() ? v->asStr() : rt::Bytes();
  };
  int n = std::min(a.fieldCount(), static_cast<int>(values.size()));
  for (int i = 0; i < n; ++i) {
    const rt::FieldDef& f = a.field(i);
    const rt::Value* v = values[static_cast<size_t>(i)];
    if (!v) continue;
    if (f.type == 'N' && v->isNum()) {
      // Digits left of the decimal point in the field's own width; a minus
      // sign takes one of them. The value is compared as it would be stored,
      // rounded to the field's decimals.
      int digits = f.dec > 0 ? f.len - f.dec - 1 : f.len;
      double scale = pow10(f.dec);
      double stored = std::round(v->asNum() * scale) / scale;
      bool fits = stored >= 0 ? stored < pow10(digits) : -stored < pow10(digits - 1);
      if (!fits) {
        rt::Screen& s = rt.screen();
        s.clearRegion(24, 0, 24, 79);
        rt::Bytes num = rt::str(v->asNum(), 20, f.dec);
        num.erase(0, num.find_first_not_of(' '));
        s.say(24, 0,
              "Túl nagy szám: "_852 + text("VKOD") + " " + text("NEV") + " " +
                  rt::cp::lower(f.name) + " " + num);
        rt.keyboard().waitKey();
        s.clearRegion(24, 0, 24, 79);
        continue;
      }
    }
    RT_LINE();
    a.put(i, *v);
  }
}

}  // namespace store
