/*
 * Implements dynamically scoped memory variables. Each upper-cased name owns a Slot whose binding
 * stack may hold the public at the bottom and privates above it. frames_ records, per open frame,
 * each slot it pushed a private onto. Frame objects open and close these records, and closing pops
 * one binding per record.
 */
#include "runtime/core/memvar.h"

#include <atomic>

namespace rt {

namespace {
char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
}  // namespace

Memvars::Frame::Frame(Memvars& m) : m_(m) {
  m_.pushFrame();
}
Memvars::Frame::~Frame() {
  m_.popFrame();
}

Memvars::Memvars() {
  // Shared by every instance and atomic, so ids stay distinct even when runtimes are built on
  // several threads; the first id is 1.
  static std::atomic<uint64_t> serial{0};
  id_ = ++serial;
  frames_.emplace_back();
}
Memvars::~Memvars() = default;

void Memvars::pushFrame() {
  frames_.emplace_back();
}

void Memvars::popFrame() {
  if (frames_.size() <= 1) return;  // the outermost frame lives as long as the runtime
  // Newest declarations first, so that each pop removes exactly its own binding.
  auto& declared = frames_.back();
  for (auto it = declared.rbegin(); it != declared.rend(); ++it) (*it)->stack_.pop_back();
  frames_.pop_back();
}

Memvars::Slot* Memvars::lookup(std::string_view name) {
  key_.assign(name);
  for (char& c : key_) c = upperAscii(c);
  auto it = slots_.find(key_);
  return it == slots_.end() ? nullptr : it->second.get();
}

Memvars::Slot* Memvars::slot(std::string_view name) {
  if (Slot* s = lookup(name)) return s;
  auto s = std::make_unique<Slot>();
  // key_ still holds the upper-cased name left there by lookup.
  s->name_ = key_;
  Slot* p = s.get();
  slots_.emplace(key_, std::move(s));
  return p;
}

Value* Memvars::find(std::string_view name) {
  Slot* s = lookup(name);
  return s ? s->top() : nullptr;
}

Value& Memvars::declarePublic(std::string_view name) {
  Slot* s = slot(name);
  if (Value* v = s->top()) return *v;
  // Reached only when the stack is empty; the public's frame -1 marks it as no frame's private.
  s->stack_.push_back(std::make_unique<Slot::Binding>(Slot::Binding{Value::logical(false), -1}));
  return s->stack_.back()->value;
}

Value& Memvars::declarePrivate(std::string_view name, Value init) {
  Slot* s = slot(name);
  int frame = depth();
  // Same frame already bound: reset in place, so frames_ gets no duplicate entry and a close still
  // pops just one binding.
  if (!s->stack_.empty() && s->stack_.back()->frame == frame) {
    s->stack_.back()->value = std::move(init);
    return s->stack_.back()->value;
  }
  s->stack_.push_back(std::make_unique<Slot::Binding>(Slot::Binding{std::move(init), frame}));
  frames_.back().push_back(s);
  return s->stack_.back()->value;
}

Value& Memvars::assign(std::string_view name, Value v) {
  Slot* s = slot(name);
  if (Value* cur = s->top()) {
    *cur = std::move(v);
    return *cur;
  }
  return declarePrivate(name, std::move(v));
}

bool Memvars::release(std::string_view name) {
  Slot* s = lookup(name);
  if (!s || s->stack_.empty()) return false;
  // Only a private of the current, non-outermost frame is popped. Its record in frames_ must go
  // too, or closing the frame would pop the stack once more.
  if (s->stack_.back()->frame == depth() && depth() > 0) {
    s->stack_.pop_back();
    auto& declared = frames_.back();
    for (auto it = declared.rbegin(); it != declared.rend(); ++it) {
      if (*it == s) {
        // Converts the reverse iterator to the forward one of the same element, erasing the newest
        // matching record.
        declared.erase(std::next(it).base());
        break;
      }
    }
  } else {
    s->stack_.back()->value = Value();
  }
  return true;
}

}  // namespace rt
