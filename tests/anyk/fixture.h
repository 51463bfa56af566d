// A temporary drive root with the program directory ORBEK21 as the current
// directory, the shipped tables (and "xxx") in it, the company, yearly and
// dependants tables open as the main menu leaves them for item 6, and small
// builders of records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "anyk/anyk.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/table/workarea.h"
#include "toolkit/errorsys.h"
#include "toolkit/fixture.h"
#include "toolkit/toolkit.h"

namespace anyk::test {

namespace fs = std::filesystem;
using namespace rt::literals;

inline std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& p, const std::string& content) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A reviewable golden text (UTF-8, LF) as the program writes it:
// Windows-1250 with CR LF.
inline std::string asWindowsFile(const std::string& utf8) {
  std::string w = rt::cp::to1250(rt::cp::fromUtf8(utf8)), out;
  for (char c : w) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A written file back as UTF-8 with LF, for messages and golden updates.
inline std::string asReviewText(const std::string& w1250) {
  std::string out;
  for (char c : w1250)
    if (c != '\r') out += c;
  return rt::cp::toUtf8(rt::cp::from1250(out));
}

inline std::string goldenPath(const std::string& name) {
  return std::string(ORBEK_SOURCE_DIR) + "/tests/anyk/golden/" + name;
}

// Compares a written file with its golden text; ORBEK_UPDATE_GOLDEN=1
// rewrites the golden text instead (review the diff before committing).
// Files for Windows programs are in Windows-1250, the program's own list
// in code page 852.
inline void expectGolden(const std::string& written, const std::string& name, bool cp852 = false) {
  auto review = [&](const std::string& w) {
    if (!cp852) return asReviewText(w);
    std::string out;
    for (char c : w)
      if (c != '\r') out += c;
    return rt::cp::toUtf8(out);
  };
  if (const char* u = std::getenv("ORBEK_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    writeFile(goldenPath(name), review(written));
    return;
  }
  std::string golden = readFile(goldenPath(name));
  ASSERT_FALSE(golden.empty()) << goldenPath(name);
  std::string expected;
  if (cp852) {
    for (char c : rt::cp::fromUtf8(golden)) {
      if (c == '\n') expected += '\r';
      expected += c;
    }
  } else {
    expected = asWindowsFile(golden);
  }
  EXPECT_EQ(written, expected) << "written:\n" << review(written);
}

// xmllint's answer to an XPath expression over a file (UTF-8), or the
// parser's complaint; `ok` false when it refused the file.
inline std::string xpath(const std::string& file, const std::string& expr, bool* ok = nullptr) {
  std::string out = file + ".xpath";
  fs::remove(out);
  int code = platform::runProgram({"xmllint", "--noout", "--xpath", expr, file}, nullptr, {}, out);
  if (ok) *ok = code == 0;
  std::string r = readFile(out);
  if (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

// Whether xmllint parses the file as well-formed XML.
inline bool wellFormed(const std::string& file, std::string* why = nullptr) {
  std::string out = file + ".lint";
  fs::remove(out);
  int code = platform::runProgram({"xmllint", "--noout", file}, nullptr, {}, out);
  if (why) *why = readFile(out);
  return code == 0;
}

// The value of the field `eazon` in a document, as xmllint reads it.
inline std::string mezo(const std::string& file, const std::string& eazon) {
  return xpath(file, "string(//*[local-name()='mezo'][@eazon='" + eazon + "'])");
}

using Fields = std::map<std::string, std::string>;  // field -> value (UTF-8; N and D as text)

class AnykTest : public toolkit::test::ToolkitTest {
 protected:
  AnykTest() {
    std::random_device r;
    root = (fs::temp_directory_path() / ("anyktest-" + std::to_string(r()))).string();
    prg = root + "/ORBEK21";
    fs::create_directories(prg + "/xxx");
    oldCwd = fs::current_path();
    for (const auto& e : fs::directory_iterator(std::string(ORBEK_BINARY_DIR) + "/xxx")) {
      fs::copy_file(e.path(), prg + "/xxx/" + e.path().filename().string());
      fs::copy_file(e.path(), prg + "/" + e.path().filename().string());
    }
    fs::current_path(prg);
    rt.setPaths(platform::PathMap::fromEnvironment());
    for (const char* v : {"USERPROFILE", "WINDIR", "PUBLIC", "OS", "USERNAME", "HOME"}) {
      if (const char* old = std::getenv(v)) savedEnv.emplace_back(v, old);
      unsetenv(v);
    }
    setenv("ORBEK_ROOT", root.c_str(), 1);
    rt.setPaths(platform::PathMap::fromEnvironment());
    toolkit::ERRORSYS(rt);
    toolkit::registerToolkitFunctions(rt);
    registerAnykFunctions(rt);
    rt.applyProgramSettings();
    rt::Memvars& m = rt.memvars();
    auto pub = [&](const char* n, rt::Value v) {
      m.declarePublic(n);
      m.assign(n, std::move(v));
    };
    pub("EV", rt::Value::str("21"));
    pub("EV4", rt::Value::str("2021"));
    pub("PRGDIR", rt::Value::str("\\ORBEK21"));
    pub("MAINAP", rt::Value::date(rt::makeDate(2022, 1, 20)));
    for (const char* k : {"KELOLEG", "KNEGYGYKE", "KELSOHAZ30", "KGYERK30"})
      pub(k, rt::Value::num(0, 10, 0));
    anykState(rt).start = [this](const std::vector<std::string>& argv, const std::string& dir) {
      started.push_back(argv);
      startedIn.push_back(dir);
      return true;
    };
    openTables();
  }
  ~AnykTest() override {
    rt.areas().closeAll();
    fs::current_path(oldCwd);
    rt.setPaths(platform::PathMap::fromEnvironment());
    std::error_code ec;
    if (!std::getenv("ORBEK_KEEP_TEST_DIR")) fs::remove_all(root, ec);
    unsetenv("ORBEK_ROOT");
    for (const auto& [k, v] : savedEnv) setenv(k.c_str(), v.c_str(), 1);
  }

  void openTables() {
    rt::WorkAreas& a = rt.areas();
    auto open = [&](const char* file, const char* alias) {
      a.select(0);
      rt::OpenOptions o;
      o.alias = alias;
      o.shared = false;
      ASSERT_TRUE(a.use(file, o));
    };
    open("vallal", "VALLAL");
    a.used().createIndex("vallal.ntx", "vkod");
    open("eltar21", "ELTAR");
    a.used().createIndex("eltar21.ntx", "vkod+szemszam");
    open("orbek21", "ORBEK");
    a.used().createIndex("orbek21.ntx", "vkod+HUNGORD(nev)");
  }

  // Appends a record to the table of `alias` with the given fields.
  void append(const char* alias, const Fields& f) {
    rt::WorkAreas& a = rt.areas();
    int prev = a.select(alias);
    rt::WorkArea& w = a.used();
    ASSERT_TRUE(w.appendBlank());
    for (const auto& [name, value] : f) {
      int p = w.fieldPos(rt::cp::upper(name));
      ASSERT_GT(p, 0) << name;
      char type = w.field(p - 1).type;
      rt::Value v;
      if (type == 'N')
        v = rt::Value::num(std::stod(value), w.field(p - 1).len, w.field(p - 1).dec);
      else if (type == 'D')
        v = rt::Value::date(rt::stod(value));
      else if (type == 'L')
        v = rt::Value::logical(value == "T");
      else
        v = rt::Value::str(rt::cp::fromUtf8(value));
      w.put(p - 1, v);
    }
    w.flush();
    a.select(prev);
  }

  // Positions ORBEK and VALLAL on the person with this tax identifier.
  void onPerson(const std::string& szemszam, const std::string& nyilat = "M") {
    rt::WorkAreas& a = rt.areas();
    a.select("ORBEK");
    rt::WorkArea& o = a.used();
    ASSERT_TRUE(o.locate("szemszam='" + szemszam + "' .AND. nyilat='" + nyilat + "'"));
    rt::Value vkod = o.get(o.fieldPos("VKOD") - 1);
    a.select("VALLAL");
    ASSERT_TRUE(a.used().seek(vkod));
    a.select("ORBEK");
  }

  std::string host(const std::string& rel) { return prg + "/" + rel; }

  std::string root, prg;
  fs::path oldCwd;
  std::vector<std::pair<std::string, std::string>> savedEnv;
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> startedIn;
};

// Every Hungarian accented letter, both cases, and the characters XML
// reserves.
inline const char* const kAllAccents = "áéíóöőúüű ÁÉÍÓÖŐÚÜŰ";

}  // namespace anyk::test
