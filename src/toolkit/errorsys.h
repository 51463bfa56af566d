// The program's error handler: expected failures become quiet results,
// two become questions, the rest a dialog and, when the operator gives up,
// the error log and the fatal end.
//
// How a run ends from inside: the handler never calls exit(). It throws
//  - FatalExit (with the exit code) to end the program; main catches it,
//    closes the terminal, prints its note and returns the code;
//  - Abandoned when the operator leaves an operation ("Kilépés" at the
//    printer question); the nearest RecoveryPoint's owner catches it and
//    goes on after the operation. Outside any recovery point the handler
//    throws FatalExit instead.
// Neither derives from the other, and code between the handler and main
// must not swallow them with catch (...).
#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime.h"

namespace toolkit {

class FatalExit : public std::exception {
 public:
  // `note`: what main prints to the terminal after it is restored (UTF-8),
  // e.g. where the error log was saved; may be empty.
  FatalExit(int code, std::string note = {}) : code_(code), note_(std::move(note)) {}
  int code() const { return code_; }
  const std::string& note() const { return note_; }
  const char* what() const noexcept override { return "the program ends"; }

 private:
  int code_;
  std::string note_;
};

class Abandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "operation abandoned"; }
};

// Marks an operation that the operator may leave through the error handler
// (the payroll import, the ANYK file functions). While one is alive,
// "Kilépés" throws Abandoned instead of ending the program.
class RecoveryPoint {
 public:
  explicit RecoveryPoint(rt::Runtime& rt);
  ~RecoveryPoint();
  RecoveryPoint(const RecoveryPoint&) = delete;
  RecoveryPoint& operator=(const RecoveryPoint&) = delete;

  // After an Abandoned was caught: closes the windows the abandoned
  // operation left open, so the screen is as it was at the mark.
  void unwind();

 private:
  rt::Runtime& rt_;
  size_t windows_;
};

// Runs body under a recovery point; false when it was abandoned.
template <class F>
bool recoverable(rt::Runtime& rt, F&& body) {
  RecoveryPoint rp(rt);
  try {
    std::forward<F>(body)();
    return true;
  } catch (const Abandoned&) {
    rp.unwind();
    return false;
  }
}

// The handler's surroundings, in the Runtime's extension slot. The defaults
// are the real ones; tests redirect them.
struct ErrorSysState {
  int recoveryDepth = 0;
  // Where diagnostics go (the standard error stream), UTF-8.
  std::ostream* err = nullptr;  // nullptr: std::cerr
  // The directory the log is written to on the host; empty: the current one.
  std::string logDir;
  // The current directory as the program names it, without drive
  // ("ORBEK21"); empty: derived from the host's current directory.
  rt::Bytes curDir;
  char drive = 'C';
  // The alert box of the general dialog: message lines and buttons (852);
  // returns the button chosen, 0 for Esc. Empty: the runtime's alert box.
  std::function<int(rt::Runtime&, const std::vector<rt::Bytes>&, const std::vector<rt::Bytes>&)>
      alert;
  // "yyyy.mm.dd hh:mm:ss" of the log's first line; empty: the clock.
  std::function<rt::Bytes()> timestamp;
};
ErrorSysState& errorSettings(rt::Runtime& rt);

// Installs DEFERROR as the handler of every run-time error.
void ERRORSYS(rt::Runtime& rt);
// The handler: its answer retries, defaults or substitutes; it throws
// FatalExit or Abandoned when the run or the operation ends.
rt::ErrorAnswer DEFERROR(rt::Runtime& rt, rt::ErrorInfo& e);
// "Error BASE/1001  Undefined function: NINCS" and its kin.
rt::Bytes ERRORMESSAGE(rt::Runtime& rt, const rt::ErrorInfo& e);

// The fatal end: the message and the call stack to the standard error
// stream, the log "hibauzen.dbh", the note where it was saved; then
// FatalExit(1).
[[noreturn]] void fatalEnd(rt::Runtime& rt, const rt::ErrorInfo& e);

// The log's text (852, lines ending CR LF, then the EOF byte 26).
rt::Bytes errorLogText(rt::Runtime& rt, const rt::ErrorInfo& e, const rt::Bytes& message);

}  // namespace toolkit
