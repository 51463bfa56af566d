/*
 * Implements the keyboard's read paths. ScriptedKeys replays a queue of keys and timeout markers
 * for tests. Keyboard pulls keys from its source, passes each through the filter, and holds them
 * in a type-ahead buffer. inkeyEvent and nextEvent read that buffer and pump the source only when
 * it is empty. waitKey loops on inkeyEvent, and when a key has a hot key it runs the routine and
 * waits again instead of returning the key. Only take sets the last key, so NEXTKEY leaves LASTKEY
 * alone.
 */
#include "runtime/term/keyboard.h"

#include <algorithm>
#include <chrono>

#include "runtime/runtime.h"
#include "runtime/term/screen.h"

namespace rt {

// ---------------------------------------------------------------- script

ScriptedKeys& ScriptedKeys::key(int code, bool ctrl) {
  items_.push_back({KeyEvent{code, ctrl}, false});
  return *this;
}

ScriptedKeys& ScriptedKeys::type(std::string_view text852) {
  for (unsigned char c : text852) items_.push_back({KeyEvent{c, false}, false});
  return *this;
}

ScriptedKeys& ScriptedKeys::timeout() {
  items_.push_back({KeyEvent{}, true});
  return *this;
}

// Timeout markers at the front decide the outcome. A timed wait consumes one and returns nothing;
// a look returns nothing and leaves it in place; a wait for ever discards markers until a key
// appears. Example: with a script of timeout then 'a', wait(0) gives nullopt and wait(-1) gives
// 'a'.
std::optional<KeyEvent> ScriptedKeys::wait(int timeoutMs) {
  while (!items_.empty() && items_.front().timeout) {
    if (timeoutMs > 0) {
      items_.pop_front();
      return std::nullopt;  // this timed wait runs out
    }
    if (timeoutMs == 0) return std::nullopt;  // a look finds nothing yet
    items_.pop_front();                       // a wait for ever cannot time out
  }
  if (items_.empty()) {
    if (timeoutMs == 0) return std::nullopt;
    throw KeyScriptExhausted();
  }
  KeyEvent k = items_.front().k;
  items_.pop_front();
  return k;
}

// ---------------------------------------------------------------- keyboard

namespace {
using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point deadlineAfter(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}
}  // namespace

Keyboard::Keyboard(Runtime& rt) : rt_(rt) {}
Keyboard::~Keyboard() = default;

bool Keyboard::pump(int timeoutMs) {
  // The deadline is fixed once, so keys the filter drops do not extend the total wait.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    // A negative timeout stays for ever and zero stays a look. A positive timeout becomes the time
    // still left, which turns into a look once msLeft clamps it to 0.
    int wait = timeoutMs < 0 ? -1 : timeoutMs == 0 ? 0 : msLeft(deadline);
    std::optional<KeyEvent> k;
    if (source_) {
      k = source_->wait(wait);
    } else if (wait != 0) {
      throw KeyScriptExhausted();
    }
    if (!k) return false;
    KeyEvent e = *k;
    if (!filter_ || filter_(rt_, e)) {
      buffer_.push_back(e);
      return true;
    }
    // Dropped; the filter may have stuffed keys in its place.
    if (!buffer_.empty()) return true;
    // After a drop, a look or a wait for ever tries again, and a timed wait gives up once its
    // deadline has passed.
    if (timeoutMs > 0 && msLeft(deadline) == 0) return false;
  }
}

KeyEvent Keyboard::take() {
  KeyEvent k = buffer_.front();
  buffer_.pop_front();
  last_ = k;
  return k;
}

KeyEvent Keyboard::inkeyEvent(std::optional<double> seconds) {
  // Plain INKEY() only looks and does not flush the screen.
  if (!seconds || *seconds < 0) {
    if (buffer_.empty()) pump(0);
    return buffer_.empty() ? KeyEvent{} : take();
  }
  if (!buffer_.empty()) return take();
  rt_.screen().flush();  // the operator must see what is asked before answering
  if (*seconds == 0) {
    while (buffer_.empty()) pump(-1);
    return take();
  }
  // A source answers "nothing" to a timed wait only when the time is up.
  pump(std::max(1, static_cast<int>(std::min(*seconds * 1000.0, 2e9))));
  return buffer_.empty() ? KeyEvent{} : take();
}

int Keyboard::inkey(std::optional<double> seconds) {
  return inkeyEvent(seconds).code;
}

KeyEvent Keyboard::waitKey(double seconds) {
  bool forever = seconds <= 0;
  auto deadline = deadlineAfter(forever ? 0 : seconds);
  for (;;) {
    KeyEvent k;
    if (forever) {
      k = inkeyEvent(0.0);
    } else {
      int left = msLeft(deadline);
      // Once the time is used up, one last look still delivers a key that is already waiting
      // before code 0 is returned.
      k = left > 0 ? inkeyEvent(left / 1000.0) : inkeyEvent(std::nullopt);
    }
    if (k.code == 0) return k;
    auto it = hotKeys_.find(k.code);
    // The key is returned as is when it has no hot key, has an empty one, or its own routine is
    // already running, so pressing it inside its routine reaches the routine's reads.
    if (it == hotKeys_.end() || !it->second || running_.count(k.code)) return k;
    // A copy: the routine may SET KEY this very key to something else.
    HotKeyFn fn = it->second;
    // The guard removes the code from running_ even when the routine throws.
    struct Running {
      std::set<int>& set;
      int code;
      ~Running() { set.erase(code); }
    } guard{running_, k.code};
    running_.insert(k.code);
    KeyContext ctx = context_;
    // An empty routine in the context means the innermost running routine's name and line are
    // used.
    if (ctx.routine.empty()) {
      if (const Routine* r = rt_.currentRoutine()) {
        ctx.routine = r->name;
        ctx.line = r->line;
      }
    }
    fn(rt_, ctx.routine, ctx.line, ctx.field);
  }
}

KeyEvent Keyboard::nextEvent() {
  if (buffer_.empty()) pump(0);
  return buffer_.empty() ? KeyEvent{} : buffer_.front();
}

int Keyboard::nextKey() {
  return nextEvent().code;
}

void Keyboard::keyboard(std::string_view text852) {
  // Zero bytes are skipped, since code 0 reads as "no key".
  buffer_.clear();
  for (unsigned char c : text852)
    if (c) buffer_.push_back(KeyEvent{c, false});
}

void Keyboard::clear() {
  buffer_.clear();
  if (source_) source_->discardPending();
}

// The old entry is removed first and a new one is stored only for a non-empty fn, so an empty fn
// leaves no entry behind.
HotKeyFn Keyboard::setKey(int code, HotKeyFn fn) {
  HotKeyFn old;
  auto it = hotKeys_.find(code);
  if (it != hotKeys_.end()) {
    old = std::move(it->second);
    hotKeys_.erase(it);
  }
  if (fn) hotKeys_[code] = std::move(fn);
  return old;
}

// The pointer refers into the map and stays valid until setKey changes that code.
const HotKeyFn* Keyboard::hotKey(int code) const {
  auto it = hotKeys_.find(code);
  return it == hotKeys_.end() ? nullptr : &it->second;
}

}  // namespace rt
