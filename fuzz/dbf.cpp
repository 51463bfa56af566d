// The DBF reader on arbitrary bytes: the header parser directly, then the
// whole table through a work area (open, walk both ways, every field), and
// the writer: each field of a few records written back and given a value of
// its type, then a record appended.
// An input "P<offset>:<bytes>" patches a valid table instead of replacing
// it (the offset in decimal), so the fuzzer reaches the record paths from
// plain-text seeds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"
#include "runtime/core/dates.h"
#include "runtime/runtime.h"
#include "runtime/table/dbf.h"
#include "runtime/table/workarea.h"

namespace {

const std::string& tmpPath() {
  static const std::string p = "/tmp/orbek-fuzz-" + std::to_string(::getpid()) + ".dbf";
  return p;
}

const std::string& templateTable() {
  static const std::string bytes = [] {
    std::string p = tmpPath();
    rt::Runtime rt;
    rt::DbfError e;
    rt::Dbf::create(
        p, {{"NEV", 'C', 12, 0}, {"OSSZEG", 'N', 8, 2}, {"DATUM", 'D', 8, 0}, {"JEL", 'L', 1, 0}},
        e);
    rt.areas().use(p);
    rt::WorkArea& a = rt.areas().used();
    for (int i = 0; i < 3; ++i) {
      a.appendBlank();
      a.put(0, rt::Value::str("Nev" + std::to_string(i)));
      a.put(1, rt::Value::num(i * 1.25, 8, 2));
    }
    a.deleteRecord();
    rt.areas().closeAll();
    platform::File f;
    int err = 0;
    f.open(p, platform::File::Mode::Read, err);
    std::string out(static_cast<size_t>(f.size()), '\0');
    f.readAt(0, out.data(), out.size());
    return out;
  }();
  return bytes;
}

rt::Runtime& runtime() {
  static rt::Runtime* r = [] {
    auto* rt = new rt::Runtime;
    rt->setErrorHandler([](rt::Runtime&, rt::ErrorInfo&) {
      rt::ErrorAnswer a;
      a.kind = rt::ErrorAnswer::Default;
      return a;
    });
    return rt;
  }();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file;
  if (size >= 2 && data[0] == 'P') {
    file = templateTable();
    size_t i = 1, at = 0;
    while (i < size && data[i] >= '0' && data[i] <= '9' && at < 100000)
      at = at * 10 + (data[i++] - '0');
    if (i < size && data[i] == ':') ++i;
    at %= file.size() + 1;
    std::string patch(reinterpret_cast<const char*>(data) + i, size - i);
    file.replace(at, patch.size(), patch);
  } else {
    file.assign(reinterpret_cast<const char*>(data), size);
  }
  rt::DbfHeader h;
  rt::DbfError e;
  rt::parseDbfHeader(reinterpret_cast<const unsigned char*>(file.data()), file.size(), h, e);
  {
    platform::File f;
    int err = 0;
    if (!f.create(tmpPath(), err)) return 0;
    f.writeAt(0, file.data(), file.size());
  }
  rt::Runtime& rt = runtime();
  try {
    if (rt.areas().use(tmpPath())) {
      rt::WorkArea& a = rt.areas().used();
      int steps = 0;
      for (a.goTop(); !a.eof() && steps < 2000; a.skip(1), ++steps)
        for (int i = 0; i < a.fieldCount(); ++i) (void)a.get(i);
      a.goBottom();
      a.skip(-3);
      a.goTo(a.recCount() / 2 + 1);
      (void)a.deleted();
      auto writeAll = [&a] {
        for (int i = 0; i < a.fieldCount(); ++i) {
          rt::Value v = a.get(i);
          a.put(i, v);
          a.put(i, rt::blankValue(a.field(i)));
          if (v.isDate()) a.put(i, rt::Value::date(rt::stod("20211231")));
          if (v.isLogical()) a.put(i, rt::Value::logical(true));
          if (v.isNum()) a.put(i, rt::Value::num(-12345.678, a.field(i).len, a.field(i).dec));
        }
      };
      a.goTop();
      for (int n = 0; n < 3 && !a.eof(); ++n, a.skip(1)) writeAll();
      if (a.appendBlank()) writeAll();
      a.commit();
    }
  } catch (const rt::RtError&) {
  }
  rt.areas().closeAll();
  return 0;
}
