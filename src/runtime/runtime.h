// The runtime object: owns all runtime state. The system's routines receive
// it as their first parameter; there are no hidden globals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "runtime/core/functions.h"
#include "runtime/core/memvar.h"
#include "runtime/core/value.h"
#include "runtime/error.h"
#include "runtime/sets.h"

namespace rt {

class WorkAreas;
class Screen;
class Keyboard;
class Device;

// Where an unprefixed or alias-qualified name in an expression finds a
// table field. The table layer implements it; the expression evaluator
// knows only this interface.
struct FieldHandle {
  int area = -1;
  int field = -1;
};

class FieldScope {
 public:
  virtual ~FieldScope() = default;
  // alias empty: the current work area. False when there is no such field
  // (or no table in that area); an unknown alias raises the runtime error.
  // The expression evaluator passes alias and name upper-cased.
  virtual bool findField(Runtime& rt, std::string_view alias, std::string_view name,
                         FieldHandle& out) = 0;
  virtual void readField(Runtime& rt, const FieldHandle& h, Value& out) = 0;
  virtual void writeField(Runtime& rt, const FieldHandle& h, const Value& v) = 0;
  // Changes whenever a resolved handle may have become stale (a table was
  // opened, closed or selected), so compiled expressions can cache handles.
  virtual uint64_t generation() const = 0;
};

// The handler's answer: retry the operation, let it go on with its default
// result, or substitute a value as its result. An unresolved error throws.
struct ErrorAnswer {
  enum Kind { Retry, Default, Substitute, Break } kind = Break;
  Value value;
};
using ErrorHandler = std::function<ErrorAnswer(Runtime&, ErrorInfo&)>;

class Routine;
class GetSystem;
struct MenuState;

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Sets& sets() { return sets_; }
  const Sets& sets() const { return sets_; }
  Memvars& memvars() { return *memvars_; }
  Functions& functions() { return functions_; }
  // The screen (headless until a terminal backend is set), the keyboard (no
  // key source until one is set) and the output device.
  Screen& screen() { return *screen_; }
  Keyboard& keyboard() { return *keyboard_; }
  Device& device() { return *device_; }
  // The entry system (GETLIST, the read in progress) and the pending
  // prompts of a prompt menu.
  GetSystem& gets() { return *gets_; }
  MenuState& menus() { return *menus_; }

  // Where the program's files lie on the host: the drive map and the
  // program's own directory, read from the environment and the current
  // directory once, when the runtime is made (a test gives its own).
  const platform::PathMap& paths() const { return paths_; }
  void setPaths(platform::PathMap m) { paths_ = std::move(m); }

  // The work areas with their tables; also the default field scope.
  WorkAreas& areas() { return *areas_; }

  FieldScope* fieldScope() const { return fieldScope_; }
  void setFieldScope(FieldScope* s) { fieldScope_ = s; }

  // Every runtime failure passes here. With no handler installed, or when
  // the handler breaks, RtError is thrown.
  void setErrorHandler(ErrorHandler h) { errorHandler_ = std::move(h); }
  // Installs h and returns the handler it replaces (to suspend the handler
  // for a while, e.g. TYPE, which must never reach the program's handler).
  ErrorHandler exchangeErrorHandler(ErrorHandler h);
  ErrorAnswer raise(ErrorInfo info);
  // Runs attempt() until it succeeds, raising `info` after each failure and
  // trying again while the handler answers Retry (info.tries counts the
  // raises: 1 the first time).
  // attempt fills info with the failure's details (osCode...). True when it
  // succeeded; false when the handler let it go on with the default result
  // (or a substitute, stored in *substitute when given).
  template <class F>
  bool retrying(ErrorInfo info, F&& attempt, Value* substitute = nullptr);
  // Convenience for failures that can neither retry nor default.
  [[noreturn]] void fail(int genCode, Bytes description, Bytes operation = {},
                         std::string subSystem = "BASE", int subCode = 0);

  // The run-time settings the program chooses at start: four-digit years,
  // "yyyy.mm.dd", epoch 1959, inexact comparison, deleted records hidden.
  void applyProgramSettings();

  // The routines now running, innermost first, as "NAME(line)" (the error
  // log's call-stack lines).
  std::vector<Bytes> callStack() const;
  const Routine* currentRoutine() const { return routine_; }
  // DATE(): the host's date unless a test fixed one (the empty date clears it).
  Date today() const;
  void setToday(Date d) { today_ = d; }

  // Room for the state of the layers above the runtime (the toolkit's
  // window stack, its recovery points): one object of each type, default
  // constructed on first use, destroyed with the Runtime before its screen,
  // keyboard and device, so their destructors may still use them.
  template <class T>
  T& extension();

 private:
  friend class Routine;
  Routine* routine_ = nullptr;
  Sets sets_;
  std::unique_ptr<Memvars> memvars_;
  Functions functions_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<GetSystem> gets_;
  std::unique_ptr<MenuState> menus_;
  FieldScope* fieldScope_ = nullptr;
  ErrorHandler errorHandler_;
  Date today_;
  platform::PathMap paths_;
  std::unique_ptr<WorkAreas> areas_;
  template <class T>
  static constexpr char extensionKey_ = 0;  // its address identifies T
  std::vector<std::pair<const void*, std::shared_ptr<void>>> extensions_;  // last member
};

template <class T>
T& Runtime::extension() {
  for (auto& [key, obj] : extensions_)
    if (key == &extensionKey_<T>) return *static_cast<T*>(obj.get());
  auto obj = std::make_shared<T>();
  T& ref = *obj;
  extensions_.emplace_back(&extensionKey_<T>, std::move(obj));
  return ref;
}

// A routine's frame: its name and current line for the error log, and its
// memvar frame (privates it declares vanish when it returns). Cheap enough to
// stay on in production: a few pointer moves per call.
//   void JOVEDIG(rt::Runtime& rt) { RT_ROUTINE(rt, "JOVEDIG"); ... RT_LINE(); ... }
class Routine {
 public:
  Routine(Runtime& rt, const char* name)
      : rt_(rt), prev_(rt.routine_), frame_(rt.memvars()), name(name) {
    rt.routine_ = this;
  }
  ~Routine() { rt_.routine_ = prev_; }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

  const Routine* caller() const { return prev_; }

 private:
  Runtime& rt_;
  Routine* prev_;
  Memvars::Frame frame_;

 public:
  const char* name;
  int line = 0;
};

#define RT_ROUTINE(rt, NAME) ::rt::Routine rt_routine_((rt), (NAME))
// Marks the current source line of the enclosing routine for the error log.
#define RT_LINE() (rt_routine_.line = __LINE__)

template <class F>
bool Runtime::retrying(ErrorInfo info, F&& attempt, Value* substitute) {
  for (;;) {
    if (attempt(info)) return true;
    ++info.tries;                 // 1 at the first raise
    ErrorAnswer a = raise(info);  // throws when nothing may go on
    if (a.kind == ErrorAnswer::Retry) continue;
    if (a.kind == ErrorAnswer::Substitute && substitute) *substitute = std::move(a.value);
    return false;
  }
}

}  // namespace rt
