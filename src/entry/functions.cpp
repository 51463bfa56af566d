// The data-entry routines that run-time expressions call by name (the
// entry fields' checks written as text, the help's context rules).
#include "entry/entry.h"
#include "entry/forms.h"
#include "entry/list.h"
#include "runtime/term/screen.h"
#include "toolkit/args.h"

namespace entry {

namespace {

using toolkit::arg;
using toolkit::intArg;
using toolkit::strArg;

// Turns argument i into hint lines: an array gives one line per element, with any non-string
// element becoming an empty line; a single string gives one line; any other value gives no lines.
std::vector<rt::Bytes> linesArg(rt::Args a, size_t i) {
  std::vector<rt::Bytes> out;
  const rt::Value& v = arg(a, i);
  if (v.isArray())
    for (const rt::Value& l : *v.asArray()) out.push_back(l.isStr() ? l.asStr() : rt::Bytes());
  else if (v.isStr())
    out.push_back(v.asStr());
  return out;
}

}  // namespace

void registerEntryFunctions(rt::Runtime& rt) {
  // The list's routines are registered before the entry routines below.
  registerListFunctions(rt);
  rt::Functions& f = rt.functions();
  f.add("GET_MESS", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(GET_MESS(r, strArg(a, 0), linesArg(a, 1), intArg(a, 2), intArg(a, 3),
                                       strArg(a, 4), strArg(a, 5)));
  });
  f.add("MELLEJOV", [](rt::Runtime& r, rt::Args a) {
    const rt::Value& v = arg(a, 0);
    // A non-numeric column falls back to 69, matching MELLEJOV's default.
    int col = arg(a, 1).isNum() ? intArg(a, 1) : 69;
    // A non-numeric amount prints as 0, on the cursor's current row.
    return rt::Value::logical(MELLEJOV(r, v.isNum() ? v.asNum() : 0, r.screen().row(), col));
  });
  f.add("KOTMEZO", [](rt::Runtime& r, rt::Args) {
    rt::Get* g = r.gets().active();
    // With no active field, the check is given NIL.
    return rt::Value::logical(KOTMEZO(r, g ? g->value(r) : rt::Value()));
  });
  f.add("ELTARBE", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(ELTARBE(r)); });
  f.add("NEVGET", [](rt::Runtime& r, rt::Args) {
    // With no active field, nothing is read; the result is always NIL.
    if (rt::Get* g = r.gets().active()) NEVGET(r, *g);
    return rt::Value();
  });
  f.add("KOZ_TER", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(KOZ_TER(r, strArg(a, 0), intArg(a, 1), intArg(a, 2)));
  });
}

}  // namespace entry
