// A runtime on the headless screen over a temporary directory holding the
// shipped person, dependant and public-space tables, opened as the entry
// item opens them, with their field images declared.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "calc/calc.h"
#include "entry/entry.h"
#include "entry/forms.h"
#include "runtime/core/numtext.h"
#include "runtime/table/workarea.h"
#include "shell/fixture.h"
#include "store/buffer.h"
#include "store/store.h"
#include "toolkit/fixture.h"
#include "toolkit/toolkit.h"

namespace entry::test {

namespace fs = std::filesystem;
using namespace rt::literals;

// Gives each test its own temporary directory holding the person, dependant and public-space
// tables, rebuilt from their text sources, indexed, opened shared and with their field images
// declared; the destructor closes the areas and removes the directory.
class PersonFormTest : public toolkit::test::ToolkitTest {
 protected:
  PersonFormTest() {
    std::random_device r;
    // The random number in the directory name keeps test instances apart, so no test can see
    // another's tables or indexes.
    dir = (fs::temp_directory_path() / ("entryp-" + std::to_string(r()))).string();
    fs::create_directories(dir);
    rt.applyProgramSettings();
    rt.sets().wrap = true;
    toolkit::registerToolkitFunctions(rt);
    store::registerStoreFunctions(rt);
    calc::registerCalcFunctions(rt);
    registerEntryFunctions(rt);
    rt::Memvars& m = rt.memvars();
    m.declarePublic("EV") = rt::Value::str("21");
    m.declarePublic("EV4") = rt::Value::str("2021");
    m.declarePublic("KNYILATOK") = rt::Value::str("MKE");
    // These two limits are the values that the person tests' amount cases multiply (f = 55800, h =
    // 33335), so a change here moves those boundaries too.
    m.declarePublic("KFOGYATEK") = rt::Value::num(55800, 10, 0);
    m.declarePublic("KELSOHAZ") = rt::Value::num(33335, 10, 0);
    // Every run builds the .dbf files afresh from the source tree's text copies, so no test sees
    // records that an earlier test stored.
    for (const char* t : {"orbek21", "eltar21", "kozter"})
      shell::test::writeTextTable(
          shell::test::readFile(std::string(ORBEK_SOURCE_DIR) + "/data/xxx/" + t + ".txt"),
          dir + "/" + t + ".dbf");
    open("kozter", "KOZTER", {});
    open("eltar21", "ELTAR", {"vkod+szemszam"});
    // ORBEK is opened last, so it is the selected area when a test starts; tests that call
    // rt.areas().used() without selecting rely on this.
    open("orbek21", "ORBEK", {"vkod+HUNGORD(nev)", "vkod+szemszam+nyilat"});
    m.declarePublic("FELVITEL") = rt::Value::logical(false);
    m.declarePublic("KERESES") = rt::Value::logical(false);
  }
  ~PersonFormTest() override {
    // The areas are closed before the directory is removed, because the open tables and indexes
    // live in it; the error_code overload keeps a failed removal from throwing in a destructor.
    rt.areas().closeAll();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Each key expression becomes table+n.ntx, counting from 1: for orbek21, order 1 is orbek211.ntx
  // (vkod+HUNGORD(nev)) and order 2 is orbek212.ntx (vkod+szemszam+nyilat). The indexes are closed
  // and reopened in key order, so order n+1 is keys[n]. The order is set to 1, or to 0 when there
  // are no keys, and then the record's images are declared and cleared.
  void open(const std::string& table, const std::string& alias,
            const std::vector<std::string>& keys) {
    rt.areas().select(0);
    rt::OpenOptions o;
    o.shared = true;
    o.alias = alias;
    ASSERT_TRUE(rt.areas().use(dir + "/" + table + ".dbf", o));
    rt::WorkArea& a = rt.areas().used();
    for (size_t n = 0; n < keys.size(); ++n)
      a.createIndex(dir + "/" + table + std::to_string(n + 1) + ".ntx", keys[n]);
    a.closeIndexes();
    for (size_t n = 0; n < keys.size(); ++n)
      a.openIndex(dir + "/" + table + std::to_string(n + 1) + ".ntx");
    rt.areas().used().setOrder(keys.empty() ? 0 : 1);
    store::PUBI(rt);
    store::INI(rt);
  }

  // A new person record's form (the images cleared, as the list does).
  void asNew() {
    rt.areas().select("ORBEK");
    store::INI(rt);
    flag("FELVITEL", true);
  }
  void flag(const char* name, bool on) { rt.memvars().assign(name, rt::Value::logical(on)); }

  // The image must already exist and be text. The value is padded with blanks or cut to the
  // image's width, e.g. "Kiss Anna" into the 40-wide XNEV.
  void set(const std::string& image, const rt::Bytes& v) {
    rt::Value* cur = rt.memvars().find(image);
    ASSERT_TRUE(cur && cur->isStr()) << image;
    rt::Bytes padded = v;
    padded.resize(cur->asStr().size(), ' ');
    *cur = rt::Value::str(padded);
  }
  // The image must already exist and be numeric; the value is stored with width 9 and no decimals.
  void set(const std::string& image, double v) {
    rt::Value* cur = rt.memvars().find(image);
    ASSERT_TRUE(cur && cur->isNum()) << image;
    *cur = rt::Value::num(v, 9, 0);
  }
  rt::Bytes str(const std::string& image) { return imageText(rt, image); }

  std::string row(int r) { return trimmedRow(r); }

  std::string dir;
};

}  // namespace entry::test
