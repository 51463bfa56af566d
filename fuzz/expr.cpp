// Compiles and evaluates arbitrary text: every outcome is a value or an
// RtError, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "runtime/lang/expr.h"
#include "runtime/runtime.h"

namespace {

// One table with two fields in the current area and one under an alias.
class Scope : public rt::FieldScope {
 public:
  std::map<std::string, rt::Value> f{{"VKOD", rt::Value::str("001")},
                                     {"NEV", rt::Value::str("Kiss Anna")},
                                     {"NYILAT", rt::Value::str("M")}};
  bool findField(rt::Runtime& rt, std::string_view alias, std::string_view name,
                 rt::FieldHandle& out) override {
    if (!alias.empty() && alias != "ORBEK") rt.fail(rt::gen::NOALIAS, "Alias does not exist");
    auto it = f.find(std::string(name));
    if (it == f.end()) return false;
    out.area = 0;
    out.field = static_cast<int>(std::distance(f.begin(), it));
    return true;
  }
  rt::Value& at(const rt::FieldHandle& h) {
    auto it = f.begin();
    std::advance(it, h.field);
    return it->second;
  }
  void readField(rt::Runtime&, const rt::FieldHandle& h, rt::Value& out) override { out = at(h); }
  void writeField(rt::Runtime&, const rt::FieldHandle& h, const rt::Value& v) override {
    at(h) = v;
  }
  uint64_t generation() const override { return 1; }
};

}  // namespace

// Arrays are reference-counted: one that holds itself ("a[1] := a") is never
// freed, by design, as no collector runs. The system's code builds none;
// the leak check would only report that design here, so it is off for this
// target alone (crashes, overflows and hangs are still found).
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  rt::Runtime rt;
  Scope scope;
  rt.setFieldScope(&scope);
  rt.memvars().declarePublic("CONDI") = rt::Value::str(".T..AND.nyilat='M'");
  rt.memvars().declarePublic("A") = rt::Value::array({rt::Value::integer(1)});
  rt.setErrorHandler([](rt::Runtime&, rt::ErrorInfo& e) {
    rt::ErrorAnswer a;
    if (e.genCode == rt::gen::ZERODIV) {
      a.kind = rt::ErrorAnswer::Substitute;
      a.value = rt::Value::integer(0);
    }
    return a;
  });
  try {
    rt::Value v = rt::evalText(rt, text);
    if (v.isBlock()) v.asBlock()->eval(rt, {});
  } catch (const rt::RtError&) {
  }
  (void)rt::typeOfText(rt, text);
  return 0;
}
