// A runtime with its tables in a temporary directory, built at test time
// from small field lists and rows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/core/numtext.h"
#include "runtime/runtime.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"

namespace calc::test {

using namespace rt::literals;
namespace fs = std::filesystem;

// One field of a test table: name, type, width (decimals 0).
struct F {
  const char* name;
  char type;
  int len;
};
// A row: one text per field (852), numbers as digits.
using Row = std::vector<rt::Bytes>;

class CalcTest : public ::testing::Test {
 protected:
  CalcTest() {
    std::string tmpl = (fs::temp_directory_path() / "calcXXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    rt.applyProgramSettings();
    rt.memvars().declarePublic("EV4") = rt::Value::str("2021");
  }
  ~CalcTest() override {
    rt.areas().closeAll();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Creates the table `name` in its own work area under `alias`, fills the
  // rows and leaves it selected on its first record.
  rt::WorkArea& table(const std::string& name, const std::string& alias,
                      const std::vector<F>& fields, const std::vector<Row>& rows) {
    rt::Structure s;
    for (const F& f : fields) {
      rt::FieldDef d;
      d.name = rt::cp::upper(f.name);
      d.type = f.type;
      d.len = f.len;
      d.dec = 0;
      s.push_back(d);
    }
    std::string path = dir_ + "/" + name + ".dbf";
    EXPECT_TRUE(rt::createTable(rt, path, s));
    rt.areas().select(0);
    rt::OpenOptions o;
    o.shared = false;
    o.alias = alias;
    EXPECT_TRUE(rt.areas().use(path, o));
    rt::WorkArea& a = rt.areas().used();
    for (const Row& row : rows) {
      a.appendBlank();
      for (size_t i = 0; i < row.size() && i < fields.size(); ++i) {
        if (fields[i].type == 'N')
          a.put(static_cast<int>(i), rt::Value::num(rt::val(row[i]), fields[i].len, 0));
        else
          a.put(static_cast<int>(i), rt::Value::str(row[i]));
      }
    }
    a.flush();
    a.goTop();
    return a;
  }
  std::string path(const std::string& file) const { return dir_ + "/" + file; }

  // Sets a numeric image "X" + field.
  void image(const std::string& field, double v) {
    rt.memvars().declarePublic("X" + field) = rt::Value::num(v, 9, 0);
  }
  void image(const std::string& field, const rt::Bytes& v) {
    rt.memvars().declarePublic("X" + field) = rt::Value::str(v);
  }
  double num(const std::string& memvar) {
    rt::Value* v = rt.memvars().find(memvar);
    EXPECT_TRUE(v && v->isNum()) << memvar;
    return v && v->isNum() ? v->asNum() : -1e18;
  }

  rt::Runtime rt;

 private:
  std::string dir_;
};

}  // namespace calc::test
