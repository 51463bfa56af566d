// The table functions that run-time expressions may call.
#include <optional>

#include "runtime/error.h"
#include "runtime/table/workarea.h"

namespace rt {

namespace {
// Every function below that uses this checks for null and answers with a neutral value instead of
// raising: 0 for numbers, an empty string, true for EOF and BOF, and false for FOUND and DELETED.
WorkArea* cur(Runtime& rt) {
  return rt.areas().cur();
}

}  // namespace

void registerTableFunctions(Runtime& rt) {
  Functions& f = rt.functions();
  f.add("RECNO", [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::integer(a ? a->recno() : 0);
  });
  // RECCOUNT and LASTREC share this one lambda, so they always give the same result.
  auto count = [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::integer(a ? a->recCount() : 0);
  };
  f.add("RECCOUNT", count);
  f.add("LASTREC", count);
  f.add("EOF", [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::logical(!a || a->eof());
  });
  f.add("BOF", [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::logical(!a || a->bof());
  });
  f.add("FOUND", [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::logical(a && a->found());
  });
  f.add("DELETED", [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::logical(a && a->deleted());
  });
  f.add("FIELDPOS", [](Runtime& r, Args args) {
    WorkArea* a = cur(r);
    // The name must be a string. A missing or non-string argument, or no table in use, gives 0
    // without asking the work area.
    if (!a || args.empty() || !args[0].isStr()) return Value::integer(0);
    return Value::integer(a->fieldPos(args[0].asStr()));
  });
  auto fieldName = [](Runtime& r, Args args) {
    WorkArea* a = cur(r);
    if (!a || args.empty() || !args[0].isNum()) return Value::str("");
    // The argument is 1-based and truncated by the cast. FIELDNAME(1) reads field(0), 2.9 reads
    // the second field, and 0, negatives or anything past fieldCount give "".
    int i = static_cast<int>(args[0].asNum());
    if (i < 1 || i > a->fieldCount()) return Value::str("");
    return Value::str(a->field(i - 1).name);
  };
  f.add("FIELDNAME", fieldName);
  f.add("FIELD", fieldName);
  f.add("FCOUNT", [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::integer(a ? a->fieldCount() : 0);
  });
  f.add("ALIAS", [](Runtime& r, Args args) {
    // With no numeric argument, or with 0, the current area is meant. An area with no open table
    // gives an empty alias.
    int n = args.size() > 0 && args[0].isNum() ? static_cast<int>(args[0].asNum())
                                               : r.areas().current();
    if (n == 0) n = r.areas().current();
    WorkArea* a = r.areas().area(n);
    return Value::str(a ? a->alias() : std::string());
  });
  f.add("SELECT", [](Runtime& r, Args args) {
    if (!args.empty() && args[0].isStr()) return Value::integer(r.areas().lookup(args[0].asStr()));
    return Value::integer(r.areas().current());
  });
  f.add("USED", [](Runtime& r, Args) { return Value::logical(cur(r) != nullptr); });
  f.add("NETERR", [](Runtime& r, Args args) {
    // NETERR returns the flag as it stood before an optional logical argument replaced it.
    bool was = r.areas().netErr();
    if (!args.empty() && args[0].isLogical()) r.areas().setNetErr(args[0].asLogical());
    return Value::logical(was);
  });
  f.add("DBSEEK", [](Runtime& r, Args args) {
    // Unlike the functions above, DBSEEK, RLOCK and FLOCK go through used(), which fails with
    // NOTABLE when no table is in use. A soft flag left empty lets seek fall back to the SOFTSEEK
    // setting.
    WorkArea& a = r.areas().used();
    std::optional<bool> soft;
    if (args.size() > 1 && args[1].isLogical()) soft = args[1].asLogical();
    return Value::logical(a.seek(args.empty() ? Value() : args[0], soft));
  });
  f.add("RLOCK", [](Runtime& r, Args) { return Value::logical(r.areas().used().rlock()); });
  f.add("FLOCK", [](Runtime& r, Args) { return Value::logical(r.areas().used().flock()); });
  f.add("INDEXORD", [](Runtime& r, Args) {
    WorkArea* a = cur(r);
    return Value::integer(a ? a->order() : 0);
  });
}

}  // namespace rt
