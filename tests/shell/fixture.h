// A temporary drive root with a program directory made from the shipped
// tables, and a runtime on the headless screen inside it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "shell/shell.h"
#include "toolkit/errorsys.h"
#include "toolkit/fixture.h"
#include "toolkit/toolkit.h"

namespace shell::test {

namespace fs = std::filesystem;
using namespace rt::literals;

// Writes a table from the shipped text form (field lines, "---", rows
// separated by "|") through the table engine.
inline void writeTextTable(const std::string& text, const std::string& path) {
  rt::Runtime rt;
  std::istringstream in(text);
  std::string line;
  rt::Structure s;
  std::vector<std::vector<std::string>> rows;
  bool data = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!data && (line.empty() || line[0] == '#')) continue;
    if (line == "---") {
      data = true;
      continue;
    }
    if (!data) {
      std::istringstream f(line);
      rt::FieldDef d;
      std::string type;
      f >> d.name >> type >> d.len >> d.dec;
      d.name = rt::cp::upper(d.name);
      d.type = type[0];
      s.push_back(d);
    } else if (!line.empty()) {
      std::vector<std::string> row;
      size_t start = 0;
      for (;;) {
        size_t bar = line.find('|', start);
        row.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      rows.push_back(row);
    }
  }
  ASSERT_TRUE(rt::createTable(rt, path, s));
  rt::OpenOptions o;
  o.shared = false;
  ASSERT_TRUE(rt.areas().use(path, o));
  rt::WorkArea& a = rt.areas().used();
  for (const auto& row : rows) {
    a.appendBlank();
    for (size_t i = 0; i < row.size() && i < s.size(); ++i) {
      const rt::FieldDef& f = s[i];
      rt::Value v;
      if (f.type == 'N')
        v = rt::Value::num(rt::val(row[i]), f.len, f.dec);
      else if (f.type == 'D')
        v = rt::Value::date(rt::stod(row[i]));
      else if (f.type == 'L')
        v = rt::Value::logical(row[i] == "T");
      else
        v = rt::Value::str(rt::cp::fromUtf8(row[i]));
      a.put(static_cast<int>(i), v);
    }
  }
  rt.areas().closeAll();
}

inline std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

class ShellTest : public toolkit::test::ToolkitTest {
 protected:
  ShellTest() {
    std::random_device r;
    root = (fs::temp_directory_path() / ("shelltest-" + std::to_string(r()))).string();
    fs::create_directories(root);
    oldCwd = fs::current_path();
    setenv("ORBEK_ROOT", root.c_str(), 1);
    rt.setPaths(platform::PathMap::fromEnvironment());
    toolkit::ERRORSYS(rt);
    toolkit::errorSettings(rt).err = &errors;
    toolkit::registerToolkitFunctions(rt);
    shell::registerShellFunctions(rt);
    shellSettings(rt).launchWait = 0.01;
    shellSettings(rt).setTitle = [this](rt::Runtime&, const rt::Bytes& t) { title = t; };
    rt.setToday(rt::makeDate(2022, 1, 20));
  }
  ~ShellTest() override {
    rt.areas().closeAll();
    fs::current_path(oldCwd);
    rt.setPaths(platform::PathMap::fromEnvironment());
    std::error_code ec;
    fs::remove_all(root, ec);
    unsetenv("ORBEK_ROOT");
    rt.setPaths(platform::PathMap::fromEnvironment());
  }

  // The program directory `name` under the root with "xxx" holding the
  // shipped tables; it becomes the current directory.
  std::string programDir(const std::string& name = "ORBEK21") {
    std::string dir = root + "/" + name;
    fs::create_directories(dir + "/xxx");
    for (const char* t : {"vallal", "orbek21", "eltar21", "konstans", "kozter"})
      writeTextTable(readFile(std::string(ORBEK_SOURCE_DIR) + "/data/xxx/" + t + ".txt"),
                     dir + "/xxx/" + t + ".dbf");
    fs::current_path(dir);
    rt.setPaths(platform::PathMap::fromEnvironment());
    return dir;
  }

  bool has(const std::string& name) { return fs::exists(fs::current_path() / name); }

  // Runs MAIN; FatalExit gives its code.
  int runMain(std::vector<std::string> args) {
    try {
      return MAIN(rt, args);
    } catch (const toolkit::FatalExit& e) {
      return e.code();
    }
  }

  // Keys from the title screen to the main menu of an installation that has
  // run before (no first-run note): Enter on the processing date.
  void toMenu() { keys->key(13); }

  std::string root;
  fs::path oldCwd;
  std::ostringstream errors;
  rt::Bytes title;
};

}  // namespace shell::test
