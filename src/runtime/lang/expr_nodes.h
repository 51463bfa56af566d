// The node types of a compiled expression.
#pragma once

#include <string>
#include <vector>

#include "runtime/core/functions.h"
#include "runtime/lang/expr_impl.h"

namespace rt::expr {

class Literal : public Node {
 public:
  explicit Literal(Value v) : v_(std::move(v)) {}
  void eval(Ctx&, Value& out) const override { out = v_; }

 private:
  Value v_;
};

// A name without a block parameter of that name: a field or a memvar.
class NameRef : public Node {
 public:
  enum Kind { Auto, Memvar, Field };
  NameRef(std::string name, std::string alias, Kind kind)
      : name_(std::move(name)), alias_(std::move(alias)), kind_(kind) {}
  void eval(Ctx& c, Value& out) const override;
  bool assignable() const override { return true; }
  void assign(Ctx& c, const Value& v) const override;

 private:
  bool resolveField(Ctx& c) const;
  Memvars::Slot* slot(Ctx& c) const;
  [[noreturn]] void missing(Ctx& c) const;

  std::string name_, alias_;
  Kind kind_;
  // Cached lookups: the field handle while the scope's generation holds,
  // the memvar slot for one runtime.
  mutable FieldScope* scope_ = nullptr;
  mutable uint64_t gen_ = 0;
  mutable uint64_t scopeRt_ = 0;
  mutable bool isField_ = false;
  mutable FieldHandle handle_;
  mutable uint64_t slotRt_ = 0;
  mutable Memvars::Slot* slot_ = nullptr;
};

class ParamRef : public Node {
 public:
  ParamRef(int depth, int index) : depth_(depth), index_(index) {}
  void eval(Ctx& c, Value& out) const override { out = var(c); }
  bool assignable() const override { return true; }
  void assign(Ctx& c, const Value& v) const override { var(c) = v; }

 private:
  Value& var(Ctx& c) const;
  int depth_, index_;
};

// &name, &(expr) and names with macro parts (X&a): the text is built at
// run time, compiled (the last compilation is kept) and evaluated.
class Macro : public Node {
 public:
  struct Part {
    std::string text;  // literal text, or the memvar name when isVar
    bool isVar;
  };
  explicit Macro(std::vector<Part> parts) : parts_(std::move(parts)) {}
  explicit Macro(NodeP inner) : inner_(std::move(inner)) { height = inner_->height + 1; }
  void eval(Ctx& c, Value& out) const override;
  // &name := v assigns to what the text names.
  bool assignable() const override { return true; }
  void assign(Ctx& c, const Value& v) const override;

 private:
  // Builds the text into lastText_ (dropping a stale compilation); false
  // when the handler substituted a result (left in out).
  bool buildText(Ctx& c, Value& out) const;

  std::vector<Part> parts_;
  NodeP inner_;
  mutable Bytes lastText_;
  mutable uint64_t lastRt_ = 0;
  mutable BlockRef last_;
};

class Index : public Node {
 public:
  Index(NodeP base, NodeP index);
  void eval(Ctx& c, Value& out) const override;
  bool assignable() const override { return true; }
  void assign(Ctx& c, const Value& v) const override;

 private:
  Value* element(Ctx& c, Value& holder) const;
  NodeP base_, index_;
};

class Call : public Node {
 public:
  Call(std::string name, const NativeFn* fn, std::vector<NodeP> args, uint64_t rtId);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override;

 private:
  std::string name_;
  std::vector<NodeP> args_;
  mutable const NativeFn* fn_;
  mutable uint64_t fnRt_;
  // Argument values kept between calls so that their string buffers are
  // reused; a re-entrant call (a block calling itself) uses fresh ones.
  mutable std::vector<Value> scratch_;
  mutable bool busy_ = false;
};

class Iif : public Node {
 public:
  Iif(NodeP c, NodeP a, NodeP b);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override;

 private:
  NodeP c_, a_, b_;
};

class ArrayLit : public Node {
 public:
  explicit ArrayLit(std::vector<NodeP> items);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override;

 private:
  std::vector<NodeP> items_;
};

// (a, b, c): every one evaluated, the last is the value.
class List : public Node {
 public:
  explicit List(std::vector<NodeP> items);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override;

 private:
  std::vector<NodeP> items_;
};

class Binary : public Node {
 public:
  Binary(Op op, NodeP a, NodeP b);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override { return a_->callsUnknown() || b_->callsUnknown(); }

 private:
  Op op_;
  NodeP a_, b_;
};

class Unary : public Node {
 public:
  Unary(Op op, NodeP a);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override { return a_->callsUnknown(); }

 private:
  Op op_;
  NodeP a_;
};

// target := value, and target op= value when op is given.
class Assign : public Node {
 public:
  Assign(NodeP target, NodeP value, bool compound, Op op);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override { return target_->callsUnknown() || value_->callsUnknown(); }

 private:
  NodeP target_, value_;
  bool compound_;
  Op op_;
};

// ++x, --x, x++, x--.
class IncDec : public Node {
 public:
  IncDec(NodeP target, bool increment, bool prefix);
  void eval(Ctx& c, Value& out) const override;

 private:
  NodeP target_;
  bool increment_, prefix_;
};

// The body of a code block literal, shared by every closure made from it.
struct BlockProto {
  Bytes source;
  int params = 0;
  std::vector<NodeP> body;
};

class BlockLit : public Node {
 public:
  explicit BlockLit(std::shared_ptr<const BlockProto> proto);
  void eval(Ctx& c, Value& out) const override;
  bool callsUnknown() const override;

 private:
  std::shared_ptr<const BlockProto> proto_;
};

}  // namespace rt::expr
