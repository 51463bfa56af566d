// The runtime's error object and the hook through which every runtime
// failure passes.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "runtime/core/value.h"

namespace rt {

// Generic codes of the error object, as the handler's rules name them.
namespace gen {
constexpr int ARG = 1;          // argument error
constexpr int BOUND = 2;        // array bound
constexpr int NOVAR = 14;       // undefined variable
constexpr int NOFUNC = 12;      // undefined function
constexpr int STROVERFLOW = 3;  // string grows beyond the limit
constexpr int ZERODIV = 5;      // division by zero
constexpr int SYNTAX = 10;      // expression syntax
constexpr int COMPLEXITY = 8;   // expression nested too deeply
constexpr int NOALIAS = 15;     // alias does not exist
constexpr int PRINT = 25;       // printer not ready
constexpr int CREATE = 20;      // create error
constexpr int OPEN = 21;        // open error
constexpr int CLOSE = 22;
constexpr int READ = 23;
constexpr int WRITE = 24;
constexpr int CORRUPTION = 32;
constexpr int DATATYPE = 33;   // type mismatch
constexpr int DATAWIDTH = 34;  // number does not fit its field
constexpr int NOTABLE = 35;    // work area not in use
constexpr int SHARED = 38;
constexpr int APPENDLOCK = 40;
constexpr int LOCK = 41;
}  // namespace gen

// The table and index drivers' subcode for a generic code, as the error log
// reports it ("DBF/1012"). 39 is the driver's own read-only code.
constexpr int driverSubCode(int genCode) {
  switch (genCode) {
    case gen::OPEN:
      return 1001;
    case gen::CREATE:
      return 1004;
    case gen::READ:
      return 1010;
    case gen::WRITE:
      return 1011;
    case gen::CORRUPTION:
      return 1012;
    case gen::DATATYPE:
      return 1020;
    case gen::DATAWIDTH:
      return 1021;
    case gen::SHARED:
      return 1022;
    case gen::APPENDLOCK:
      return 1024;
    case 39:
      return 1025;
    default:
      return 1000 + genCode;
  }
}

constexpr int ES_WARNING = 1;
constexpr int ES_ERROR = 2;
constexpr int ES_CATASTROPHIC = 3;

struct ErrorInfo {
  int genCode = 0;
  int osCode = 0;
  std::string subSystem;  // "BASE", "DBF", "TERM" ...
  int subCode = 0;
  Bytes description;
  Bytes fileName;
  Bytes operation;
  int severity = ES_ERROR;
  bool canRetry = false;
  bool canDefault = false;
  bool canSubstitute = false;
  int tries = 0;
  std::vector<Value> args;
  // "NAME(line)" of the routines running when it was raised, innermost
  // first; filled by Runtime::raise for the error log.
  std::vector<Bytes> callStack;
};

// Thrown when an error is not resolved by the handler: the operation is
// abandoned up to whoever catches it (a recovery point, or the fatal end).
class RtError : public std::exception {
 public:
  explicit RtError(ErrorInfo info);
  const char* what() const noexcept override { return what_.c_str(); }
  const ErrorInfo& info() const { return info_; }

 private:
  ErrorInfo info_;
  std::string what_;
};

}  // namespace rt
