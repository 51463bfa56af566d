// Public and private memory variables.
//
// Visibility is dynamic: a private belongs to the routine frame that declared
// it, is seen by every routine called while that frame is open, hides any
// variable of the same name, and vanishes when its frame closes, bringing the
// hidden one back. A public lives until the program ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/value.h"

namespace rt {

class Memvars {
 public:
  // All bindings of one name, innermost last. Slots are never freed, so a
  // compiled expression may keep a pointer to one and skip the name lookup.
  class Slot {
   public:
    Value* top() { return stack_.empty() ? nullptr : &stack_.back()->value; }
    const std::string& name() const { return name_; }

   private:
    friend class Memvars;
    struct Binding {
      Value value;
      int frame;  // -1 for the public
    };
    std::string name_;
    std::vector<std::unique_ptr<Binding>> stack_;
  };

  // A routine's frame: the privates declared while it is the innermost one
  // are released when it closes. Frames nest strictly (RAII).
  class Frame {
   public:
    explicit Frame(Memvars& m);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    Memvars& m_;
  };

  Memvars();
  ~Memvars();
  Memvars(const Memvars&) = delete;
  Memvars& operator=(const Memvars&) = delete;

  // The visible variable of that name (innermost private first, then the
  // public), or nullptr.
  Value* find(std::string_view name);
  bool exists(std::string_view name) { return find(name) != nullptr; }

  // Declares a public starting as .F. A name that is already visible is left
  // as it is (public or private), as the runtime does.
  Value& declarePublic(std::string_view name);
  // Declares a private of the current frame, hiding any visible variable of
  // that name until the frame closes. Declaring it again in the same frame
  // just resets the value.
  Value& declarePrivate(std::string_view name, Value init = Value());
  // Assigns the visible variable; an undeclared name becomes a private of
  // the current frame.
  Value& assign(std::string_view name, Value v);
  // A private of the current frame is dropped (the hidden variable returns);
  // any other visible variable is set to NIL. False when nothing is visible.
  bool release(std::string_view name);

  // The slot of a name, created empty when unknown (for compiled lookups).
  Slot* slot(std::string_view name);
  // Frames currently open (0 at the outermost level, which never closes).
  int depth() const { return static_cast<int>(frames_.size()) - 1; }
  // Unique for every Memvars ever made: keys caches of compiled expressions
  // to the runtime they were resolved in.
  uint64_t id() const { return id_; }

 private:
  Slot* lookup(std::string_view name);
  void pushFrame();
  void popFrame();

  std::unordered_map<std::string, std::unique_ptr<Slot>> slots_;
  std::vector<std::vector<Slot*>> frames_;  // slots declared private per frame
  std::string key_;                         // scratch for the upper-cased name
  uint64_t id_;
};

}  // namespace rt
