// The writers for run-time expressions and for callers that reach them by
// name. A document's lines travel as an array of strings, changed in place.
#include "anyk/anyk.h"
#include "anyk/internal.h"
#include "toolkit/args.h"

namespace anyk {

namespace {

using toolkit::arg;
using toolkit::strArg;

// Runs fn on the lines held by the array argument i, then puts them back.
template <class F>
void withLines(rt::Args a, size_t i, F&& fn) {
  const rt::Value& v = arg(a, i);
  Lines lines;
  if (v.isArray())
    for (const rt::Value& l : *v.asArray())
      if (l.isStr()) lines.push_back(l.asStr());
  fn(lines);
  if (!v.isArray()) return;
  rt::Array& out = *v.asArray();
  out.clear();
  out.reserve(lines.size());
  for (std::string& l : lines) out.push_back(rt::Value::str(std::move(l)));
}

}  // namespace

void registerAnykFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  f.add("XMLSZUR", [](rt::Runtime&, rt::Args a) { return rt::Value::str(XMLSZUR(strArg(a, 0))); });
  f.add("M30XML", [](rt::Runtime& r, rt::Args) {
    M30XML(r);
    return rt::Value();
  });
  f.add("M30XMLPREP", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(M30XMLPREP(r)); });
  f.add("M30XMLANYK", [](rt::Runtime& r, rt::Args) {
    M30XMLANYK(r);
    return rt::Value();
  });
  f.add("XMLMEZO", [](rt::Runtime& r, rt::Args a) {
    const rt::Value& z = arg(a, 2);
    XMLMEZO(r, strArg(a, 0), arg(a, 1), z.isLogical() && z.asLogical());
    return rt::Value();
  });
  f.add("XMLFOLAP", [](rt::Runtime& r, rt::Args a) {
    withLines(a, 1, [&](Lines& l) { XMLFOLAP(r, strArg(a, 0), l); });
    return rt::Value();
  });
  f.add("XMLMLAP", [](rt::Runtime& r, rt::Args a) {
    std::vector<SheetField> fields;
    const rt::Value& v = arg(a, 2);
    if (v.isArray())
      for (const rt::Value& p : *v.asArray())
        if (p.isArray() && p.asArray()->size() >= 2 && (*p.asArray())[0].isStr())
          fields.emplace_back((*p.asArray())[0].asStr(), (*p.asArray())[1]);
    withLines(a, 1, [&](Lines& l) { XMLMLAP(r, strArg(a, 0), l, fields); });
    return rt::Value();
  });
  // XMLKLAP(form, lines): the person sheet of K71 or K91 (by the form's last
  // two characters) with the fields the ÁNYK files menu writes.
  f.add("XMLKLAP", [](rt::Runtime& r, rt::Args a) {
    rt::Bytes form = strArg(a, 0);
    rt::Bytes hkit = form.size() >= 2 ? form.substr(form.size() - 2) : form;
    withLines(a, 1, [&](Lines& l) { XMLMLAP(r, form, l, kFormFields(r, hkit)); });
    return rt::Value();
  });
  f.add("XMLFAJLBA", [](rt::Runtime& r, rt::Args a) {
    const rt::Value& n = arg(a, 2);
    bool ok = true;
    withLines(a, 1, [&](Lines& l) {
      ok = XMLFAJLBA(r, strArg(a, 0), l, n.isNum() ? static_cast<int>(n.asNum()) : 0);
    });
    return rt::Value::logical(ok);
  });
  f.add("IMPVALASZT", [](rt::Runtime& r, rt::Args a) {
    std::vector<rt::Bytes> paths;
    const rt::Value& v = arg(a, 0);
    if (v.isArray())
      for (const rt::Value& p : *v.asArray())
        if (p.isStr()) paths.push_back(p.asStr());
    IMPVALASZT(r, paths);
    return rt::Value();
  });
  f.add("ANYKM30NYIT", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(ANYKM30NYIT(r, strArg(a, 0)));
  });
}

}  // namespace anyk
