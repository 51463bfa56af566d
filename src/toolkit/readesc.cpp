#include "toolkit/readesc.h"

#include <array>

#include "runtime/core/codepage.h"
#include "runtime/term/keyboard.h"
#include "runtime/ui/alert.h"

namespace toolkit {

using namespace rt::literals;

namespace {

// The guarded read in progress (a VALID may open another one inside).
struct GuardedRead {
  rt::GetList* fields = nullptr;
  rt::Bytes walkedAt;  // the field the PgDn walk stood on at its last step
  bool walked = false;
};

GuardedRead& guarded(rt::Runtime& rt) {
  return rt.extension<GuardedRead>();
}

constexpr std::array<int, 4> kKeys{rt::key::Esc, rt::key::PgDn, rt::key::PgUp, rt::key::CtrlW};

}  // namespace

void READESC(rt::Runtime& rt, rt::GetList& fields) {
  RT_ROUTINE(rt, "READESC");
  rt::Keyboard& kb = rt.keyboard();
  GuardedRead& g = guarded(rt);
  struct Restore {
    rt::Keyboard& kb;
    GuardedRead& g;
    GuardedRead outer;
    std::array<rt::HotKeyFn, 4> old;
    ~Restore() {
      for (size_t i = 0; i < kKeys.size(); ++i) kb.setKey(kKeys[i], std::move(old[i]));
      g = std::move(outer);
    }
  } restore{kb, g, g, {}};
  g = GuardedRead{&fields, {}, false};
  auto esc = [](rt::Runtime& r, const rt::Bytes&, int, const rt::Bytes&) { RESC(r); };
  auto walk = [](rt::Runtime& r, const rt::Bytes&, int, const rt::Bytes&) { RPGDN(r); };
  restore.old[0] = kb.setKey(rt::key::Esc, esc);
  for (size_t i = 1; i < kKeys.size(); ++i) restore.old[i] = kb.setKey(kKeys[i], walk);

  RT_LINE();
  rt.gets().readModal(fields);
  // A PgDn left over from a walk must not reach the caller.
  rt::KeyEvent next = kb.nextEvent();
  if (next.code == rt::key::PgDn && !next.ctrl) kb.clear();
}

void RESC(rt::Runtime& rt) {
  GuardedRead& g = guarded(rt);
  rt::Keyboard& kb = rt.keyboard();
  if (!g.fields || g.fields->empty()) {
    kb.clear();
    return;
  }
  int k = rt::alert(rt, "Kilépés tárolás nélkül?"_852, {"Igen"_852, "Nem"_852});
  if (k == 2) return;
  rt.gets().readKill(true);
  kb.setLastKey(rt::key::Esc);
}

void RPGDN(rt::Runtime& rt) {
  GuardedRead& g = guarded(rt);
  const rt::Get* active = rt.gets().active();
  if (!g.fields || g.fields->empty() || !active) return;
  rt::Keyboard& kb = rt.keyboard();
  const rt::Bytes name = rt::cp::upper(active->name());
  const rt::Bytes last = rt::cp::upper(g.fields->back()->name());
  if (name.compare(0, last.size(), last) == 0) {
    kb.keyboard("\r");  // the read ends after this field's check
  } else if (g.walked && name == g.walkedAt) {
    kb.keyboard("\t");  // the field refused to be left: the walk stops here
  } else {
    g.walkedAt = name;
    g.walked = true;
    kb.keyboard("\t\x03");  // on to the next field, and PgDn again
  }
}

}  // namespace toolkit
