// The program directory with the shipped tables and their indexes, the
// tables opened as the main menu opens them for data entry (shared), the
// record buffer declared, and helpers that add companies and persons.
#pragma once

#include <string>
#include <vector>

#include "calc/calc.h"
#include "entry/entry.h"
#include "entry/list.h"
#include "runtime/table/workarea.h"
#include "store/fixture.h"
#include "store/store.h"
#include "toolkit/toolkit.h"

namespace entry::test {

using namespace rt::literals;
using store::test::kEnter;
using store::test::kEsc;
namespace fs = std::filesystem;

struct ListFixture : store::test::StoreFixture {
  void SetUp() override {
    StoreFixture::SetUp();
    copyShipped();
    store::INDEXELES(rt);
    rt.areas().closeAll();
    toolkit::registerToolkitFunctions(rt);
    store::registerStoreFunctions(rt);
    calc::registerCalcFunctions(rt);
    registerListFunctions(rt);
    rt::Memvars& m = rt.memvars();
    m.declarePublic("EV4") = rt::Value::str("2021");
    m.declarePublic("PSZ") = rt::Value::str("@KR XXXXXXXXXX");
    m.declarePublic("KNYILATOK") = rt::Value::str("MKE");
    open();
  }

  // As the main menu opens the working set of items 1-5: shared, `vallal`
  // in area 1, the record buffer of every table declared.
  void open() {
    rt::WorkAreas& a = rt.areas();
    a.closeAll();
    auto use = [&](const std::string& t, const std::string& alias, std::vector<std::string> idx) {
      a.select(0);
      rt::OpenOptions o;
      o.shared = true;
      o.alias = alias;
      o.indexes = std::move(idx);
      ASSERT_TRUE(a.use(t, o)) << t;
      store::PUBI(rt);
    };
    a.select(1);
    rt::OpenOptions o;
    o.shared = true;
    o.indexes = {"vallal"};
    ASSERT_TRUE(a.use("vallal", o));
    store::PUBI(rt);
    use("eltar21", "ELTAR", {"eltar21"});
    use("kozter", "kozter", {});
    use("orbek21", "ORBEK", {"orbek21", "orbek212"});
    a.select(1);
  }

  rt::WorkArea& area(const char* alias) { return *rt.areas().area(rt.areas().lookup(alias)); }
  rt::Bytes field(const char* alias, const char* name) {
    rt::WorkArea& w = area(alias);
    rt::Value v = w.get(w.fieldPos(name) - 1);
    return v.isStr() ? v.asStr() : rt::Bytes();
  }

  // Appends a record with the fields given (852 texts) under the file lock.
  void add(const char* alias, std::vector<std::pair<const char*, rt::Bytes>> fields) {
    rt::WorkArea& w = area(alias);
    ASSERT_TRUE(w.flock());
    w.appendBlank();
    for (auto& [name, value] : fields) {
      int p = w.fieldPos(name);
      ASSERT_GT(p, 0) << name;
      w.put(p - 1, rt::Value::str(value));
    }
    w.flush();
    w.unlock();
  }
  void company(const rt::Bytes& vkod, const rt::Bytes& vnev) {
    add("vallal", {{"VKOD", vkod}, {"VNEV", vnev}, {"ADOSZAM", "12345676242"}});
  }
  void person(const rt::Bytes& vkod, const rt::Bytes& nev, const rt::Bytes& szemszam,
              const rt::Bytes& nyilat = "M") {
    add("ORBEK", {{"VKOD", vkod}, {"NEV", nev}, {"SZEMSZAM", szemszam}, {"NYILAT", nyilat}});
  }

  // The live records' values of one field, in the table's physical order.
  std::vector<rt::Bytes> column(const char* alias, const char* name) {
    rt::WorkArea& w = area(alias);
    int order = w.order();
    w.setOrder(0);
    std::vector<rt::Bytes> out;
    for (w.goTop(); !w.eof(); w.skip(1)) out.push_back(field(alias, name));
    w.setOrder(order);
    return out;
  }

  std::string screen() { return term->dump(); }
  // The screen's rows as code page 852 bytes, one byte a column.
  std::vector<rt::Bytes> rows() {
    std::vector<rt::Bytes> out;
    for (int r = 0; r < 25; ++r) out.push_back(rt.screen().rowBytes(r));
    return out;
  }
  void snapRows(std::vector<rt::Bytes>& into) {
    keys->look([this, &into] { into = rows(); });
  }
  // Columns c .. c+n-1 of a row as UTF-8.
  static std::string at(const std::vector<rt::Bytes>& rows, int r, int c, int n) {
    if (rows.size() <= static_cast<size_t>(r)) return "<no screen>";
    return rt::cp::toUtf8(
        rows[static_cast<size_t>(r)].substr(static_cast<size_t>(c), static_cast<size_t>(n)));
  }
  // Records the screen at the next key wait.
  void snap(std::string& into) {
    keys->look([this, &into] { into = screen(); });
  }
};

}  // namespace entry::test
