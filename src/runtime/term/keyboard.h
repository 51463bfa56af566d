// The keyboard: the type-ahead buffer, INKEY/LASTKEY/NEXTKEY, hot keys
// (SET KEY) and the key filter.
//
// Keys come from a KeySource (the terminal, or a script in tests), pass the
// key filter once, when they leave the source, and wait in the type-ahead
// buffer together with the keys that KEYBOARD stuffed. Two ways to read:
//  - inkey(): the INKEY function; hot keys do not run.
//  - waitKey(): what every wait state (GET/READ, menus, list choosers, the
//    browser, alert boxes) calls; a key with a hot key runs it there and the
//    wait goes on.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "runtime/core/value.h"
#include "runtime/term/keydecode.h"

namespace rt {

class Runtime;

// Where keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits up to `timeoutMs` for a key (0: only looks, < 0: for ever);
  // nullopt when none came in time.
  virtual std::optional<KeyEvent> wait(int timeoutMs) = 0;
  // CLEAR TYPEAHEAD: drop what was typed but not read yet.
  virtual void discardPending() {}
};

// Thrown when a test's key script has run dry while the program waits for a
// key: a test never hangs on a missing key.
class KeyScriptExhausted : public std::runtime_error {
 public:
  KeyScriptExhausted() : std::runtime_error("the key script ran dry while a key was awaited") {}
};

// A key source for tests: keys in order. Looking (a zero timeout) at an
// empty script finds nothing; waiting on it throws KeyScriptExhausted.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys& key(int code, bool ctrl = false);
  ScriptedKeys& ctrl(char letter) { return key(key::ctrl(letter), true); }
  // Printable text, 852 bytes: one key per byte.
  ScriptedKeys& type(std::string_view text852);
  // The next timed wait (INKEY(n), a wait with a time limit) expires
  // instead of receiving a key; a wait for ever passes over it.
  ScriptedKeys& timeout();
  size_t left() const { return items_.size(); }

  std::optional<KeyEvent> wait(int timeoutMs) override;

 private:
  struct Item {
    KeyEvent k;
    bool timeout = false;
  };
  std::deque<Item> items_;
};

// What the program is doing when a key is read: the hot keys receive it.
// The GET system sets `field` while an entry field is active. The routine
// and line are those of the innermost running routine frame (RT_ROUTINE)
// unless `routine` names another.
struct KeyContext {
  Bytes routine;  // the calling routine's name (empty: the routine frame's)
  int line = 0;   // its line
  Bytes field;    // the active entry field's name (READVAR), upper case
  bool fieldActive = false;
};

// A hot key's routine: receives the calling routine's name, its line and the
// active field's name.
using HotKeyFn = std::function<void(Runtime&, const Bytes& routine, int line, const Bytes& field)>;
// The key filter: sees every key that leaves the source; false drops it.
// It may change the key or stuff others (KEYBOARD) before answering.
using KeyFilter = std::function<bool(Runtime&, KeyEvent&)>;

class Keyboard {
 public:
  explicit Keyboard(Runtime& rt);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // A keyboard starts with no source: nothing is ever typed, and waiting
  // throws KeyScriptExhausted as for an empty script.
  void setSource(std::shared_ptr<KeySource> s) { source_ = std::move(s); }
  KeySource* source() const { return source_.get(); }

  // INKEY(): a key if one is there, else 0. INKEY(0): waits for ever.
  // INKEY(n): waits up to n seconds. Sets LASTKEY when a key is taken.
  int inkey(std::optional<double> seconds = std::nullopt);
  KeyEvent inkeyEvent(std::optional<double> seconds = std::nullopt);
  // The wait states' read: like INKEY(seconds) (0 = for ever) but a key
  // with a hot key runs it (not while that same key's routine is running)
  // and the wait goes on; returns code 0 only when the time is up.
  KeyEvent waitKey(double seconds = 0);
  // NEXTKEY(): the key waiting first, left in place; 0 when none.
  int nextKey();
  KeyEvent nextEvent();
  int lastKey() const { return last_.code; }
  const KeyEvent& lastEvent() const { return last_; }
  void setLastKey(int code, bool ctrl = false) { last_ = {code, ctrl}; }

  // KEYBOARD text / __KEYBOARD(text): empties the buffer, then puts every
  // byte of the text in it as a key. __KEYBOARD() with nothing: clear().
  void keyboard(std::string_view text852);
  // Appends one key after those waiting (and before untyped ones).
  void put(KeyEvent k) { buffer_.push_back(k); }
  void put(int code) { put(KeyEvent{code, false}); }
  // CLEAR TYPEAHEAD: the buffer and what the source holds back.
  void clear();
  size_t waiting() const { return buffer_.size(); }

  // SET KEY code TO fn: returns the previous routine (empty when none);
  // an empty fn removes the hot key.
  HotKeyFn setKey(int code, HotKeyFn fn);
  const HotKeyFn* hotKey(int code) const;

  void setFilter(KeyFilter f) { filter_ = std::move(f); }
  KeyContext& context() { return context_; }

 private:
  // Moves one key from the source through the filter into the buffer;
  // false when none came within the time (ms; < 0 for ever).
  bool pump(int timeoutMs);
  KeyEvent take();

  Runtime& rt_;
  std::shared_ptr<KeySource> source_;
  std::deque<KeyEvent> buffer_;
  KeyEvent last_;
  std::map<int, HotKeyFn> hotKeys_;
  std::set<int> running_;  // hot keys whose routine is running
  KeyFilter filter_;
  KeyContext context_;
};

// Sets the key context for the lifetime of a scope and puts the old back.
class KeyContextScope {
 public:
  KeyContextScope(Keyboard& kb, KeyContext ctx) : kb_(kb), old_(kb.context()) {
    kb.context() = std::move(ctx);
  }
  ~KeyContextScope() { kb_.context() = std::move(old_); }
  KeyContextScope(const KeyContextScope&) = delete;
  KeyContextScope& operator=(const KeyContextScope&) = delete;

 private:
  Keyboard& kb_;
  KeyContext old_;
};

}  // namespace rt
