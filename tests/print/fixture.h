// A temporary drive root with the program directory ORBEK21 as the current
// directory, the error handler installed, and a runtime on the headless
// screen with the printer settings of a start-up.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/term/screen.h"
#include "runtime/ui/device.h"
#include "toolkit/errorsys.h"
#include "toolkit/fixture.h"
#include "toolkit/toolkit.h"

namespace print::test {

namespace fs = std::filesystem;
using namespace rt::literals;

// Reads the file in binary mode, so CR LF pairs, form feeds and code-page bytes come back exactly
// as written; the tests compare print jobs byte for byte.
inline std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& p, const std::string& content) {
  // Parent directories are created first, so a test can write into a subdirectory such as M30XML
  // or util that does not exist yet.
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Waits up to five seconds for a file to appear (a program started without
// waiting writes it).
inline bool waitForFile(const std::string& p) {
  // 500 rounds of 10 ms give the five seconds; a file counts as there only once it is non-empty,
  // and the extra 20 ms give the writer time to finish.
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(p) && fs::file_size(p) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class PrintTest : public toolkit::test::ToolkitTest {
 protected:
  PrintTest() {
    std::random_device r;
    // The random suffix keeps repeated or parallel runs from sharing one root.
    root = (fs::temp_directory_path() / ("printtest-" + std::to_string(r()))).string();
    prg = root + "/ORBEK21";
    argvLog = root + "/argv.log";
    fs::create_directories(prg);
    oldCwd = fs::current_path();
    // Relative names such as jovedig.prn therefore land in `prg`.
    fs::current_path(prg);
    rt.setPaths(platform::PathMap::fromEnvironment());
    // These variables are saved and removed so that the host's values cannot redirect the
    // temporary directory or the printer ports; the destructor sets the saved ones again.
    for (const char* v :
         {"TEMP", "USERPROFILE", "ORBEK_LPT1", "ORBEK_LPT2", "ORBEK_LPT3", "ORBEK_LPT4"}) {
      if (const char* old = std::getenv(v)) savedEnv.emplace_back(v, old);
      unsetenv(v);
    }
    setenv("ORBEK_ROOT", root.c_str(), 1);
    // The path map is rebuilt once ORBEK_ROOT points at the temporary root.
    rt.setPaths(platform::PathMap::fromEnvironment());
    toolkit::ERRORSYS(rt);
    toolkit::errorSettings(rt).err = &errors;
    // The stub records the lines as UTF-8 and answers with the 1-based position of the button
    // equal to `alertAnswer`, or 0 when none matches; for buttons {"Kilépés", "Default"} and the
    // default answer it returns 2.
    toolkit::errorSettings(rt).alert = [this](rt::Runtime&, const std::vector<rt::Bytes>& lines,
                                              const std::vector<rt::Bytes>& buttons) {
      std::string all;
      for (const auto& l : lines) all += rt::cp::toUtf8(l) + "\n";
      alerts.push_back(all);
      for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == alertAnswer) return static_cast<int>(i) + 1;
      return 0;
    };
    toolkit::registerToolkitFunctions(rt);
    registerPrintFunctions(rt);
    // Records every path handed over and reports success.
    printSettings(rt).openFile = [this](const std::string& p) {
      opened.push_back(p);
      return true;
    };
    rt::Memvars& m = rt.memvars();
    m.declarePrivate("PRGDIR", rt::Value::str("\\ORBEK21"));
    m.declarePrivate("PAPIRMERET", rt::Value::integer(0));
    m.declarePrivate("LKAR852", rt::Value::logical(true));
  }
  ~PrintTest() override {
    rt.device().setPrinterTo("");
    fs::current_path(oldCwd);
    rt.setPaths(platform::PathMap::fromEnvironment());
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
    unsetenv("ORBEK_ROOT");
    rt.setPaths(platform::PathMap::fromEnvironment());
    // Only variables that had a value before the test are set again; the others stay unset.
    for (const auto& [k, v] : savedEnv) setenv(k.c_str(), v.c_str(), 1);
  }

  // The variables KONSBE derives from the settings, then NYOMTIPBE.
  void settings(const std::string& type, const std::string& port, int khpauto = 1,
                bool cwi = false) {
    auto pub = [&](const char* n, rt::Value v) {
      rt.memvars().declarePublic(n);
      rt.memvars().assign(n, std::move(v));
    };
    pub("KNYOMTIP", rt::Value::str(type));
    pub("EPRPORT", rt::Value::str(port));
    // LPT5 maps to the spooler file, USB and PDF to DOSPRINT.PRN, and any other port name is used
    // as it is.
    rt::Bytes target = port;
    if (port == "LPT5") target = "C:\\PRTWRK\\PRTWIN.PRN";
    if (port == "USB" || port == "PDF") target = "\\ORBEK21\\DOSPRINT.PRN";
    pub("KPRPORT", rt::Value::str(target));
    pub("KHPAUTO", rt::Value::integer(khpauto));
    // LKAR852 is the opposite of `cwi`: true keeps the 852 letters.
    rt.memvars().assign("LKAR852", rt::Value::logical(!cwi));
    // Called last, so it sees every variable set above.
    NYOMTIPBE(rt);
  }

  rt::Bytes mem(const char* name) {
    rt::Value* v = rt.memvars().find(name);
    return v && v->isStr() ? v->asStr() : rt::Bytes("<none>");
  }

  // The whole screen as UTF-8 lines.
  std::string screenText() {
    std::string all;
    for (int r = 0; r < 25; ++r) all += rt::cp::toUtf8(rt.screen().rowBytes(r)) + "\n";
    return all;
  }
  // Records the screen at the next key wait.
  void snap(std::string& into) {
    // The callback runs at the next key wait, so `into` is filled only then and must outlive the
    // read.
    keys->look([this, &into] { into = screenText(); });
  }

  // A fake outside print program at the drive root's \util: records its
  // arguments one a line in `argvLog`; with `makePdf` also writes the PDF
  // next to the job it was given.
  void fakeDosprint(const std::string& fileName, bool makePdf = false) {
    // Every argument, with $0 first, goes to a .tmp file that is moved into place at the end, so a
    // reader never sees a half-written log.
    std::string script = "#!/bin/sh\n: > '" + argvLog + ".tmp'\nfor a in \"$0\" \"$@\"; do\n" +
                         "  printf '%s\\n' \"$a\" >> '" + argvLog + ".tmp'\n  last=\"$a\"\ndone\n";
    // The doubled % gives printf a literal %; the PDF is named after the last argument plus
    // ".pdf".
    if (makePdf) script += "printf '%%PDF-1.4 fake' > \"$last.pdf\"\n";
    script += "mv '" + argvLog + ".tmp' '" + argvLog + "'\n";
    writeFile(root + "/util/" + fileName, script);
    // owner_all makes the script executable.
    fs::permissions(root + "/util/" + fileName, fs::perms::owner_all);
  }
  std::vector<std::string> loggedArgv() {
    std::vector<std::string> out;
    std::istringstream in(readFile(argvLog));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  std::string root, prg;
  std::string argvLog;
  fs::path oldCwd;
  std::ostringstream errors;
  std::vector<std::string> alerts;
  rt::Bytes alertAnswer = "Default";
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, std::string>> savedEnv;
};

}  // namespace print::test
