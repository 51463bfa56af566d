#include "toolkit/errorsys.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/term/screen.h"
#include "runtime/ui/alert.h"
#include "runtime/ui/device.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace toolkit {

using namespace rt::literals;

namespace {

// Code of the operator's own "Kilépés": the program ends as it would at its
// exit, without a log.
constexpr int kQuitCode = 0;
constexpr int kFatalCode = 1;

std::ostream& errStream(rt::Runtime& rt) {
  std::ostream* o = errorSettings(rt).err;
  return o ? *o : std::cerr;
}

// Counts nested handler runs: an error raised by the handler's own dialog
// must not ask again.
struct Depth {
  int& d;
  explicit Depth(int& counter) : d(counter) { ++d; }
  ~Depth() { --d; }
};
int& handlerDepth(rt::Runtime& rt) {
  struct HandlerDepth {
    int n = 0;
  };
  return rt.extension<HandlerDepth>().n;
}

// Asks until a button is chosen (Esc asks again).
int askUntilChosen(rt::Runtime& rt, const rt::Bytes& text, const std::vector<rt::Bytes>& choices) {
  for (;;) {
    int k = KERDEZ(rt, text, choices);
    if (k != 0) return k;
  }
}

[[noreturn]] void quitProgram(rt::Runtime&) {
  throw FatalExit(kQuitCode);
}

// "Kilépés" at a question: the operation ends at the nearest recovery
// point; outside any, the program ends.
[[noreturn]] void abandon(rt::Runtime& rt) {
  if (errorSettings(rt).recoveryDepth > 0) throw Abandoned();
  quitProgram(rt);
}

bool calledFrom(const rt::ErrorInfo& e, std::string_view routine) {
  for (const rt::Bytes& line : e.callStack)
    if (line.size() > routine.size() && line.compare(0, routine.size(), routine) == 0 &&
        line[routine.size()] == '(')
      return true;
  return false;
}

rt::Bytes dosError(int code) {
  return "(DOS Error " + std::to_string(code) + ")";
}

// The runtime's alert box: its lines joined by ";".
int defaultAlert(rt::Runtime& rt, const std::vector<rt::Bytes>& lines,
                 const std::vector<rt::Bytes>& buttons) {
  rt::Bytes text;
  for (const rt::Bytes& l : lines) text += (text.empty() ? "" : ";") + l;
  return rt::alert(rt, text, buttons);
}

// The program's directory as the program names it: below the drive root,
// without the drive ("ORBEK21").
rt::Bytes hostCurDir(const rt::Runtime& rt) {
  return rt::cp::fromUtf8(rt.paths().homeFromRoot());
}

rt::Bytes clockStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

ErrorSysState& errorSettings(rt::Runtime& rt) {
  return rt.extension<ErrorSysState>();
}

RecoveryPoint::RecoveryPoint(rt::Runtime& rt) : rt_(rt), windows_(windows(rt).open.size()) {
  ++errorSettings(rt).recoveryDepth;
}
RecoveryPoint::~RecoveryPoint() {
  --errorSettings(rt_).recoveryDepth;
}

void RecoveryPoint::unwind() {
  while (windows(rt_).open.size() > windows_) WCLOSEC(rt_);
}

void ERRORSYS(rt::Runtime& rt) {
  rt.setErrorHandler([](rt::Runtime& r, rt::ErrorInfo& e) {
    rt::ErrorAnswer a = DEFERROR(r, e);
    // An answer the failed operation cannot take would escape as an
    // exception nobody expects: it ends the program with the log instead.
    bool allowed = (a.kind == rt::ErrorAnswer::Retry && e.canRetry) ||
                   (a.kind == rt::ErrorAnswer::Default && e.canDefault) ||
                   (a.kind == rt::ErrorAnswer::Substitute && e.canSubstitute);
    if (!allowed) fatalEnd(r, e);
    return a;
  });
}

rt::Bytes ERRORMESSAGE(rt::Runtime&, const rt::ErrorInfo& e) {
  rt::Bytes m = e.severity > rt::ES_WARNING ? "Error " : "Warning ";
  m += e.subSystem.empty() ? "???" : e.subSystem;
  m += "/" + std::to_string(e.subCode);
  m += "  " + e.description;
  if (!e.fileName.empty())
    m += ": " + e.fileName;
  else if (!e.operation.empty())
    m += ": " + e.operation;
  return m;
}

rt::ErrorAnswer DEFERROR(rt::Runtime& rt, rt::ErrorInfo& e) {
  using A = rt::ErrorAnswer;
  Depth depth(handlerDepth(rt));
  const bool nested = depth.d > 1;

  // 1. The printer is not ready.
  if (e.genCode == rt::gen::PRINT && !nested) {
    int k =
        askUntilChosen(rt, "A nyomtató nem üzemkész !"_852, {"Újra próbálja"_852, "Kilépés"_852});
    if (k == 1) return {A::Retry, {}};
    rt.device().setPrc(0, 0);
    abandon(rt);
  }
  // 2. A number too wide for its field.
  if (e.genCode == rt::gen::DATAWIDTH && !nested) {
    rt::Bytes text =
        calledFrom(e, "CSERE") ? e.operation + "  túl nagy szám !"_852 : "Túl nagy szám !"_852;
    KERDEZ(rt, text, {"Indítsa újra a programot és javítsa a tételt"_852});
    return {A::Default, {}};
  }
  // 3. Another seat holds the file being created.
  if (e.genCode == rt::gen::CREATE && e.osCode == 51 && !nested) {
    int k = askUntilChosen(rt, e.fileName + " fájlt másik munkaállomás használja"_852,
                           {"Ujra próbálja"_852, "Kilépés"_852});
    if (k == 1) return {A::Retry, {}};
    quitProgram(rt);
  }
  // 4. A printer port that cannot be opened: the run goes on without output.
  if (e.genCode == rt::gen::CREATE) {
    rt::Bytes m = ERRORMESSAGE(rt, e);
    for (const char* port : {"LPT1", "LPT2", "LPT3", "LPT4"})
      if (m.find(port) != rt::Bytes::npos) return {A::Default, {}};
  }
  // 5. Division by zero gives 0.
  if (e.genCode == rt::gen::ZERODIV) return {A::Substitute, rt::Value::integer(0)};
  // 6, 7. Another seat holds the table or the append lock: the caller sees
  // NETERR() and decides.
  if (((e.genCode == rt::gen::OPEN && e.osCode == 32) || e.genCode == rt::gen::APPENDLOCK) &&
      e.canDefault) {
    if (const rt::NativeFn* neterr = rt.functions().find("NETERR")) {
      rt::Value on = rt::Value::logical(true);
      (*neterr)(rt, rt::Args(&on, 1));
    }
    return {A::Default, {}};
  }
  // 8. Anything else: the operator decides.
  rt::Bytes message = ERRORMESSAGE(rt, e);
  if (nested) fatalEnd(rt, e);
  std::vector<rt::Bytes> buttons{"Quit"};
  if (e.canRetry) buttons.push_back("Retry");
  if (e.canDefault) buttons.push_back("Default");
  std::vector<rt::Bytes> lines{message};
  if (e.osCode) lines.push_back(dosError(e.osCode));
  ErrorSysState& st = errorSettings(rt);
  int k = st.alert ? st.alert(rt, lines, buttons) : defaultAlert(rt, lines, buttons);
  if (k >= 1 && static_cast<size_t>(k) <= buttons.size()) {
    if (buttons[static_cast<size_t>(k - 1)] == "Retry") return {A::Retry, {}};
    if (buttons[static_cast<size_t>(k - 1)] == "Default") return {A::Default, {}};
  }
  fatalEnd(rt, e);
}

rt::Bytes errorLogText(rt::Runtime& rt, const rt::ErrorInfo& e, const rt::Bytes& message) {
  ErrorSysState& st = errorSettings(rt);
  const char* nl = "\r\n";
  rt::Bytes log = (st.curDir.empty() ? hostCurDir(rt) : st.curDir) + " " +
                  (st.timestamp ? st.timestamp() : clockStamp()) + nl;
  if (rt::Value* verz = rt.memvars().find("VERZ"))
    log += "Verzió: "_852 + (verz->isStr() ? verz->asStr() : rt::Bytes()) + " 32bites" + nl;
  log += message + nl;
  for (const rt::Bytes& line : e.callStack) log += line + "  " + nl;
  log += '\x1A';
  return log;
}

void fatalEnd(rt::Runtime& rt, const rt::ErrorInfo& e) {
  ErrorSysState& st = errorSettings(rt);
  std::ostream& err = errStream(rt);
  rt::Bytes message = ERRORMESSAGE(rt, e);
  if (e.osCode) message += " " + dosError(e.osCode) + " ";
  err << "\n" << rt::cp::toUtf8(message);
  for (const rt::Bytes& line : e.callStack) err << "\nCalled from " << rt::cp::toUtf8(line);
  err << std::endl;

  rt::Bytes log = errorLogText(rt, e, message);
  rt::Bytes curDir = st.curDir.empty() ? hostCurDir(rt) : st.curDir;
  rt::Bytes shown = rt::Bytes(1, st.drive) + ":\\" + curDir + "\\hibauzen.dbh";
  std::string host =
      platform::joinPath(st.logDir.empty() ? rt.paths().home : st.logDir, "hibauzen.dbh");
  platform::File f;
  int osErr = 0;
  bool saved = f.create(host, osErr) && f.truncate(0) && f.writeAt(0, log.data(), log.size());
  f.close();
  // A log that could not be written is said so, never reported as saved.
  rt::Bytes note = saved ? "A hibaüzenet mentve a "_852 + shown + " fájlba"_852
                         : "A hibaüzenet nem menthető: "_852 + shown;
  rt::Screen& s = rt.screen();
  s.clearRegion(24, 0, 24, 79);
  s.say(24, 0, note);
  s.flush();
  throw FatalExit(kFatalCode, rt::cp::toUtf8(note));
}

}  // namespace toolkit
