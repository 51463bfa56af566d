// The print run: its start, its end and the hand-over of the finished job.
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "print/internal.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/core/numtext.h"
#include "runtime/table/filecopy.h"
#include "runtime/ui/device.h"
#include "toolkit/kerdez.h"

namespace print {

using namespace rt::literals;
using detail::memNum;
using detail::memText;

namespace detail {

rt::Bytes env852(const char* name) {
  return rt::cp::fromUtf8(platform::envVar(name));
}

rt::Bytes currentDirWithDrive(rt::Runtime& rt) {
  return "C:\\" + rt::cp::fromUtf8(rt.paths().homeFromRoot());
}

}  // namespace detail

namespace {

int randomGroup(rt::Runtime& rt) {
  PrintSettings& ps = printSettings(rt);
  if (ps.random) return ps.random();
  return std::uniform_int_distribution<int>(1, 256)(ps.engine);
}

// "PR" + two random groups 001..256 + ".PRN".
rt::Bytes jobName(rt::Runtime& rt) {
  rt::Bytes a = rt::strZero(randomGroup(rt), 3, 0);
  rt::Bytes b = rt::strZero(randomGroup(rt), 3, 0);
  return "PR" + a + b + ".PRN";
}

// Both hand-over steps go on only after a printer-device run.
bool wasPrinterRun(rt::Runtime& rt) {
  return rt.device().setDevice("PRINT").starts_with("PRINT");
}

// At least one ordinary file in the directory (no hidden ones, no
// subdirectories): what a plain "*.*" listing finds.
bool hasPlainFile(const std::string& dir) {
  for (const std::string& name : platform::listFiles(dir))
    if (!name.empty() && name[0] != '.') return true;
  return false;
}

// The host program of a Windows program path: the path as mapped, or the
// same without ".exe" (how a host build names it). Empty when neither is
// there.
std::string hostProgram(const rt::Runtime& rt, std::string_view winPath) {
  std::string p = rt::hostPath(rt, winPath);
  if (platform::exists(p) && !platform::isDirectory(p)) return p;
  if (p.size() > 4 && rt::cp::upper(p.substr(p.size() - 4)) == ".EXE") {
    std::string bare = platform::resolvePath(p.substr(0, p.size() - 4));
    if (platform::exists(bare) && !platform::isDirectory(bare)) return bare;
  }
  return {};
}

// The argument vector of the command line "\util\dosprint.exe" + switches
// + the quoted file: split by the Windows rules; the program and the file
// (the last argument) become host paths. Empty when the program is missing.
std::vector<std::string> dosprintArgv(const rt::Runtime& rt, const rt::Bytes& switches852,
                                      const rt::Bytes& file852) {
  rt::Bytes cmd = "\\util\\dosprint.exe" + switches852 + "\"" + file852 + "\"";
  std::vector<std::string> argv = splitWindowsCommandLine(rt::cp::toUtf8(cmd));
  std::string program = hostProgram(rt, "\\util\\dosprint.exe");
  if (program.empty() || argv.size() < 2) return {};
  argv.front() = program;
  argv.back() = rt::hostPath(rt, file852);
  return argv;
}

// A port whose host path cannot be written is passed over by the error
// handler without a word; the operator is told here, so that a job is
// never lost unnoticed.
void warnUnreachablePort(rt::Runtime& rt, const rt::Bytes& target) {
  rt::Bytes t = rt::cp::upper(detail::trim(target));
  if (t.size() != 4 || !t.starts_with("LPT") || t[3] < '1' || t[3] > '4') return;
  std::string path = rt.paths().port(t[3] - '0');
  if (platform::canAppend(path)) return;
  toolkit::KERDEZ(rt,
                  std::vector<rt::Bytes>{"Az "_852 + t + " nyomtatóport nem nyitható meg:"_852,
                                         rt::cp::fromUtf8(path).substr(0, 70)},
                  {"Tovább"_852});
}

}  // namespace

PrintSettings& printSettings(rt::Runtime& rt) {
  return rt.extension<PrintSettings>();
}

std::vector<std::string> splitWindowsCommandLine(std::string_view cmd) {
  std::vector<std::string> out;
  size_t i = 0;
  auto blank = [&](size_t k) { return k < cmd.size() && (cmd[k] == ' ' || cmd[k] == '\t'); };
  while (blank(i)) ++i;
  if (i >= cmd.size()) return out;
  // The program name: up to a blank, or between quotes; no escapes.
  std::string prog;
  if (cmd[i] == '"') {
    ++i;
    while (i < cmd.size() && cmd[i] != '"') prog += cmd[i++];
    if (i < cmd.size()) ++i;
  } else {
    while (i < cmd.size() && !blank(i)) prog += cmd[i++];
  }
  out.push_back(prog);
  for (;;) {
    while (blank(i)) ++i;
    if (i >= cmd.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < cmd.size() && (quoted || !blank(i))) {
      if (cmd[i] == '\\') {
        size_t n = 0;
        while (i < cmd.size() && cmd[i] == '\\') {
          ++n;
          ++i;
        }
        if (i < cmd.size() && cmd[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (cmd[i] == '"') {
        if (quoted && i + 1 < cmd.size() && cmd[i + 1] == '"') {
          arg += '"';  // "" inside quotes is a quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += cmd[i++];
    }
    out.push_back(arg);
  }
  return out;
}

void installPrinterTargets(rt::Runtime& rt) {
  rt::Device& d = rt.device();
  d.setPathResolver([&rt](std::string_view name) { return rt::hostPath(rt, name); });
  for (int n = 1; n <= 4; ++n) d.setPortPath(n, rt.paths().port(n));
}

bool RIDI(rt::Runtime& rt, int kind) {
  RT_ROUTINE(rt, "RIDI");
  if (kind != static_cast<int>(memNum(rt, "PAPIRMERET"))) {
    rt::Bytes port = memText(rt, "EPRPORT");
    rt::Bytes text;
    if (port == "USB") {
      text = "Nyomtatás USB portos nyomtatóra"_852;
    } else if (port != "PDF") {
      text = "Tegyen "_852 + (kind == 1 ? "keskeny papírt"_852 : "széles papírt"_852) +
             (memText(rt, "KNYOMTIP") == "EPSON" ? " az EPSON"_852 : " a HP"_852) +
             " kompatibilis nyomtatóba ("_852 + port + ")!";
    }
    if (!text.empty()) toolkit::KERDEZ(rt, text, {"Ha kész, ENTER"_852});
  }
  rt.memvars().assign("PAPIRMERET", rt::Value::integer(kind));
  return true;
}

void SETDEVP0(rt::Runtime& rt) {
  RT_ROUTINE(rt, "SETDEVP0");
  installPrinterTargets(rt);
  rt::Device& d = rt.device();
  rt::Bytes target = memText(rt, "KPRPORT");
  rt::Value* pr = rt.memvars().find("PR");
  bool printerRun = !pr || (pr->isLogical() && pr->asLogical());
  RT_LINE();
  // A screen run only passes through the port on its way to the preview.
  if (printerRun) warnUnreachablePort(rt, target);
  d.setPrinterTo(target);
  d.setDevice("PRINTER");
  if (memNum(rt, "KHPAUTO") == 1 && printerRun) {
    d.devOut(memText(rt, "NYINI"));
    d.setPrc(d.prow(), 0);
  }
}

void SETDEVS0(rt::Runtime& rt) {
  const rt::Routine* caller = rt.currentRoutine();
  PrintSettings& ps = printSettings(rt);
  ps.jobRoutine = caller ? rt::Bytes(caller->name) : rt::Bytes();
  ps.viewerJob = false;
  for (const rt::Routine* r = caller; r; r = r->caller())
    if (std::string_view(r->name) == "README_BG") ps.viewerJob = true;
  RT_ROUTINE(rt, "SETDEVS0");
  RT_LINE();
  PRTWINNEK(rt);
  RT_LINE();
  DOSPRINTER(rt);
  RT_LINE();
  installPrinterTargets(rt);
  rt.device().setPrinterTo(memText(rt, "KPRPORT"));
  rt.device().setDevice("SCREEN");
}

bool PRTWINNEK(rt::Runtime& rt) {
  RT_ROUTINE(rt, "PRTWINNEK");
  bool printed = wasPrinterRun(rt);
  if (memText(rt, "EPRPORT") != "LPT5" || !printed) return true;
  rt::Bytes name = jobName(rt);
  rt.device().setPrinterTo("");
  std::string job = rt::hostPath(rt, "C:\\prtwrk\\prtwin.prn");
  if (platform::regularFileSize(job) > 0) {
    rt::Bytes target = "C:\\prtwrk\\prt1\\" + name;
    RT_LINE();
    rt::copyFile(rt, job, rt::hostPath(rt, target), "C:\\prtwrk\\prtwin.prn", target);
  }
  return true;
}

bool DOSPRINTER(rt::Runtime& rt) {
  RT_ROUTINE(rt, "DOSPRINTER");
  bool printed = wasPrinterRun(rt);
  rt::Bytes port = memText(rt, "EPRPORT");
  if ((port != "USB" && port != "PDF") || !printed) return true;
  rt.device().setPrinterTo("");
  rt::Bytes kprport = memText(rt, "KPRPORT");
  std::string job = rt::hostPath(rt, kprport);
  if (platform::regularFileSize(job) <= 0) return true;
  PrintSettings& ps = printSettings(rt);
  int err = 0;
  if (port == "PDF") {
    std::vector<std::string> argv = dosprintArgv(rt, " /PDF /FILE /F'Courier New' ", kprport);
    RT_LINE();
    // A missing program makes no PDF; the dialog then says the file cannot
    // be made and the operator leaves it.
    if (!argv.empty()) platform::runProgram(argv, &err, {}, ps.programOutput);
    PDFBE(rt, kprport + ".pdf");
    return true;
  }
  rt::Bytes name = "\\" + jobName(rt);
  rt::Bytes dir = detail::env852("USERPROFILE");
  if (dir.empty() || !hasPlainFile(rt::hostPath(rt, dir))) dir = memText(rt, "PRGDIR");
  rt::Bytes copy = dir + name;
  RT_LINE();
  if (rt::copyFile(rt, job, rt::hostPath(rt, copy), kprport, copy) < 0) return true;
  std::string par = rt::hostPath(rt, memText(rt, "PRGDIR") + "\\dosprint.par");
  if (std::string text; platform::readWholeFile(par, text)) {
    if (size_t eol = text.find_first_of("\r\n\x1a"); eol != std::string::npos) text.resize(eol);
    std::vector<std::string> argv = dosprintArgv(rt, " " + detail::trim(text) + " ", copy);
    RT_LINE();
    if (!argv.empty()) platform::startDetached(argv, &err);
  } else {
    std::vector<std::string> argv = dosprintArgv(rt, " /DEL /F'Courier New' ", copy);
    RT_LINE();
    if (!argv.empty()) platform::runProgram(argv, &err, {}, ps.programOutput);
  }
  return true;
}

}  // namespace print
