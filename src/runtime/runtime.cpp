#include "runtime/runtime.h"

#include "runtime/builtins.h"
#include "runtime/expr.h"
#include "runtime/get.h"
#include "runtime/menu.h"
#include "runtime/terminal_functions.h"
#include "runtime/workarea.h"

namespace rt {

RtError::RtError(ErrorInfo info) : info_(std::move(info)) {
  what_ = info_.subSystem + "/" + std::to_string(info_.subCode) + " " + info_.description;
  if (!info_.fileName.empty())
    what_ += ": " + info_.fileName;
  else if (!info_.operation.empty())
    what_ += ": " + info_.operation;
}

Runtime::Runtime()
    : memvars_(std::make_unique<Memvars>()),
      screen_(std::make_unique<Screen>()),
      keyboard_(std::make_unique<Keyboard>(*this)),
      device_(std::make_unique<Device>(*this)),
      gets_(std::make_unique<GetSystem>(*this)),
      menus_(std::make_unique<MenuState>()),
      areas_(std::make_unique<WorkAreas>(*this)) {
  registerBuiltins(functions_);
  registerExprFunctions(*this);
  registerTerminalFunctions(functions_);
  registerGetFunctions(functions_);
  fieldScope_ = areas_.get();
  registerTableFunctions(*this);
}

Runtime::~Runtime() {
  // The layers above go first, then the tables close (and write their last
  // record) while the rest still stands.
  extensions_.clear();
  areas_.reset();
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

}  // namespace rt
