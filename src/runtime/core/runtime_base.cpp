// The parts of the Runtime that every room relies on: raising errors, the
// routine stack and the program's settings. Building the Runtime, which needs
// every room, is in runtime.cpp.
#include "runtime/core/dates.h"
#include "runtime/runtime.h"

namespace rt {

RtError::RtError(ErrorInfo info) : info_(std::move(info)) {
  what_ = info_.subSystem + "/" + std::to_string(info_.subCode) + " " + info_.description;
  if (!info_.fileName.empty())
    what_ += ": " + info_.fileName;
  else if (!info_.operation.empty())
    what_ += ": " + info_.operation;
}

ErrorHandler Runtime::exchangeErrorHandler(ErrorHandler h) {
  std::swap(h, errorHandler_);
  return h;
}

std::vector<Bytes> Runtime::callStack() const {
  std::vector<Bytes> out;
  for (const Routine* r = routine_; r; r = r->caller())
    out.push_back(Bytes(r->name) + "(" + std::to_string(r->line) + ")");
  return out;
}

ErrorAnswer Runtime::raise(ErrorInfo info) {
  if (info.callStack.empty()) info.callStack = callStack();
  if (errorHandler_) {
    ErrorAnswer a = errorHandler_(*this, info);
    if (a.kind == ErrorAnswer::Retry && info.canRetry) return a;
    if (a.kind == ErrorAnswer::Default && info.canDefault) return a;
    if (a.kind == ErrorAnswer::Substitute && info.canSubstitute) return a;
  }
  throw RtError(std::move(info));
}

void Runtime::fail(int genCode, Bytes description, Bytes operation, std::string subSystem,
                   int subCode) {
  ErrorInfo e;
  e.genCode = genCode;
  e.subCode = subCode ? subCode : genCode;
  e.subSystem = std::move(subSystem);
  e.description = std::move(description);
  e.operation = std::move(operation);
  raise(std::move(e));
  throw RtError(ErrorInfo{});  // not reached: raise throws when nothing may go on
}

void Runtime::applyProgramSettings() {
  sets_.bell = false;
  sets_.century = true;
  sets_.escape = true;
  sets_.dateFormat = "yyyy.mm.dd";
  sets_.exact = false;
  sets_.intensity = true;
  sets_.scoreboard = false;
  sets_.wrap = true;
  sets_.messageRow = 24;
  sets_.messageCenter = true;
  sets_.deleted = true;
  sets_.epoch = 1959;
}

Date Runtime::today() const {
  return today_.empty() ? systemToday() : today_;
}

}  // namespace rt
