/*
 * The one-line read, the browser column-table setter and the coloured write, each followed by a
 * wrapper that exposes it to run-time expressions.
 */
#include "toolkit/reade.h"

#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"

namespace toolkit {

bool READE(rt::Runtime& rt) {
  rt.gets().read();  // empties GETLIST
  // Esc is detected from the last key the read consumed.
  return rt.keyboard().lastKey() == rt::key::Esc;
}

bool TABLA(rt::Runtime& rt, int n, const rt::Value& column, const rt::Value& picture,
           const rt::Value& heading) {
  const std::pair<const char*, const rt::Value*> entries[] = {
      {"F1", &column}, {"F2", &picture}, {"F3", &heading}};
  for (const auto& [name, v] : entries) {
    // F1, F2 and F3 are looked up among the memory variables, and a missing or non-array one is
    // skipped.
    rt::Value* arr = rt.memvars().find(name);
    if (!arr || !arr->isArray()) continue;
    rt::Array& a = *arr->asArray();
    // n is 1-based and never grows an array.
    if (n >= 1 && static_cast<size_t>(n) <= a.size()) a[static_cast<size_t>(n - 1)] = *v;
  }
  return true;
}

rt::Bytes SZIR(rt::Runtime& rt, std::string_view text852, std::string_view color) {
  rt::Screen& s = rt.screen();
  std::string old = s.setColor(color);
  s.out(text852);
  s.setColor(old);
  // Returns an empty value so that it adds nothing to the expression it sits in.
  return {};
}

void registerReadeFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  f.add("READE", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(READE(r)); });
  f.add("TABLA", [](rt::Runtime& r, rt::Args a) {
    auto at = [&a](size_t i) { return i < a.size() ? a[i] : rt::Value(); };
    // A missing or non-numeric index reads as 0, which changes no array.
    int n = !a.empty() && a[0].isNum() ? static_cast<int>(a[0].asNum()) : 0;
    return rt::Value::logical(TABLA(r, n, at(1), at(2), at(3)));
  });
  f.add("SZIR", [](rt::Runtime& r, rt::Args a) {
    auto str = [&a](size_t i) {
      // A missing or non-string argument reads as an empty view.
      return i < a.size() && a[i].isStr() ? std::string_view(a[i].asStr()) : std::string_view();
    };
    return rt::Value::str(SZIR(r, str(0), str(1)));
  });
}

}  // namespace toolkit
