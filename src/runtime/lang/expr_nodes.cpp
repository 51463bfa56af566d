// Evaluation of the compiled expression nodes.
#include "runtime/lang/expr_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rt::expr {

// Macro passes its last_ as the cache to both of these, and buildText clears last_ whenever the
// built text or the runtime changes, so a kept block always belongs to lastText_.
Value compileAndRunText(Runtime& rt, std::string_view text, BlockRef& cache);
void assignToText(Runtime& rt, std::string_view text, const Value& v, BlockRef& cache);

namespace {

// These are per thread, so nested evaluations on different threads are counted separately.
// stackBase is the probe address of the outermost DepthGuard on this thread.
thread_local int evalDepth = 0;
thread_local uintptr_t stackBase = 0;

// Returns 0 for an empty list, so a childless node such as an empty ArrayLit gets height 1 after
// its constructor adds one.
int maxHeight(const std::vector<NodeP>& v) {
  int h = 0;
  for (const auto& n : v) h = std::max(h, n->height);
  return h;
}

bool anyUnknown(const std::vector<NodeP>& v) {
  for (const auto& n : v)
    if (n->callsUnknown()) return true;
  return false;
}

// A code block made by evaluating a block literal: the shared body plus
// the parameters of the blocks it sits in.
class Closure : public Block {
 public:
  // parent is null for a top-level block made by makeClosure. For a block literal met during
  // evaluation, it is that evaluation's Env, taken by BlockLit::eval.
  Closure(std::shared_ptr<const BlockProto> proto, std::shared_ptr<Env> parent)
      : proto_(std::move(proto)), parent_(std::move(parent)) {}

  // The DepthGuard counts this evaluation, so a block that evaluates itself stops with the
  // complexity error instead of exhausting the stack.
  Value eval(Runtime& rt, std::span<const Value> args) const override {
    DepthGuard guard(rt);
    std::shared_ptr<Env> env = parent_;
    // A block without parameters pushes no Env, and its body sees parent_ directly.
    if (proto_->params > 0) {
      env = std::make_shared<Env>();
      size_t n = static_cast<size_t>(proto_->params);
      // Extra arguments are dropped and missing ones stay default Values after the resize: with
      // params 3 and two arguments, vars is {a0, a1, default}.
      env->vars.assign(args.begin(), args.begin() + std::min(n, args.size()));
      env->vars.resize(n);
      env->parent = parent_;
    }
    Ctx c{rt, env, runtimeId(rt)};
    Value out;
    // Every body node writes into the same out, so the block returns the last node's value; an
    // empty body returns a default Value.
    for (const auto& node : proto_->body) node->eval(c, out);
    return out;
  }
  const Bytes& source() const override { return proto_->source; }

 private:
  std::shared_ptr<const BlockProto> proto_;
  std::shared_ptr<Env> parent_;
};

// Raises a substitutable BASE error and returns the value carried by the handler's answer, which
// callers then use as the node's result.
Value raiseSimple(Runtime& rt, int genCode, int subCode, Bytes description, Bytes operation) {
  ErrorInfo e;
  e.genCode = genCode;
  e.subSystem = "BASE";
  e.subCode = subCode;
  e.description = std::move(description);
  e.operation = std::move(operation);
  e.canSubstitute = true;
  return rt.raise(std::move(e)).value;
}

}  // namespace

// The memvar table's id stands for the runtime. NameRef, Macro and Call compare it with their
// cached id and redo their lookups when a node runs under a different runtime.
uint64_t runtimeId(Runtime& rt) {
  return rt.memvars().id();
}

// The first guard on a thread records its own frame as the base, and deeper guards measure their
// distance from it in either direction. Evaluation stops beyond kMaxEvalDepth nested guards or
// past kStackBudget (1,048,576 bytes) of stack.
DepthGuard::DepthGuard(Runtime& rt) {
  char probe = 0;
  auto here = reinterpret_cast<uintptr_t>(&probe);
  if (evalDepth == 0) stackBase = here;
  uintptr_t used = stackBase > here ? stackBase - here : here - stackBase;
  // The failure comes before the increment, and a throwing constructor runs no destructor, so
  // evalDepth stays balanced.
  if (evalDepth >= kMaxEvalDepth || used > kStackBudget)
    rt.fail(gen::COMPLEXITY, "Expression nesting too deep", "EVAL");
  ++evalDepth;
}

DepthGuard::~DepthGuard() {
  --evalDepth;
}

void Node::assign(Ctx& c, const Value&) const {
  c.rt.fail(gen::SYNTAX, "Cannot assign to this expression", ":=");
}

// --- names --------------------------------------------------------------

bool NameRef::resolveField(Ctx& c) const {
  // Without a field scope no name is a field. The search is repeated only when the scope object,
  // its generation or the runtime differs from the cached one. A miss is cached too, so a memvar
  // read does not search the fields every time.
  FieldScope* fs = c.rt.fieldScope();
  if (!fs) return false;
  uint64_t g = fs->generation();
  if (fs != scope_ || g != gen_ || c.rtId != scopeRt_) {
    FieldHandle h;
    bool found = fs->findField(c.rt, alias_, name_, h);
    scope_ = fs;
    gen_ = g;
    scopeRt_ = c.rtId;
    isField_ = found;
    handle_ = h;
  }
  return isField_;
}

// The slot pointer is reused for as long as the runtime id matches.
Memvars::Slot* NameRef::slot(Ctx& c) const {
  if (slotRt_ != c.rtId) {
    slot_ = c.rt.memvars().slot(name_);
    slotRt_ = c.rtId;
  }
  return slot_;
}

void NameRef::missing(Ctx& c) const {
  Bytes shown = alias_.empty() ? name_ : alias_ + "->" + name_;
  c.rt.fail(gen::NOVAR, "Variable does not exist", shown, "BASE", 1003);
}

// An Auto name tries the field first, then the memvar. A Memvar name skips the fields and a Field
// name skips the memvars. When nothing is found, the handler's substitute becomes the value.
void NameRef::eval(Ctx& c, Value& out) const {
  if (kind_ != Memvar && resolveField(c)) {
    c.rt.fieldScope()->readField(c.rt, handle_, out);
    return;
  }
  if (kind_ != Field) {
    if (Value* v = slot(c)->top()) {
      out = *v;
      return;
    }
  }
  Bytes shown = alias_.empty() ? name_ : alias_ + "->" + name_;
  out = raiseSimple(c.rt, gen::NOVAR, 1003, "Variable does not exist", shown);
}

// Reading a bare name prefers the field; assigning one never writes a
// field: only FIELD-> or an alias does. A bare assignment sets the memvar,
// creating a private when none is visible, as the runtime does.
void NameRef::assign(Ctx& c, const Value& v) const {
  // An explicit field target that resolves to no field raises the missing-variable error instead
  // of creating anything.
  if (kind_ == Field) {
    if (!resolveField(c)) missing(c);
    c.rt.fieldScope()->writeField(c.rt, handle_, v);
    return;
  }
  if (Value* cur = slot(c)->top()) {
    *cur = v;
    return;
  }
  c.rt.memvars().declarePrivate(name_, v);
}

// depth_ is the number of Env parent links to follow. For example, depth 1 and index 0 read the
// first parameter of the next Env outward. Closure::eval pushes an Env only for blocks that have
// parameters.
Value& ParamRef::var(Ctx& c) const {
  Env* e = c.env.get();
  for (int i = 0; i < depth_; ++i) e = e->parent.get();
  return e->vars[static_cast<size_t>(index_)];
}

// --- macro --------------------------------------------------------------

bool Macro::buildText(Ctx& c, Value& out) const {
  // The &(expr) form needs inner_ to yield a string. The parts form joins the literal text with
  // the string values of the named memvars. A missing memvar fails, and a non-string one takes the
  // type-error path.
  Bytes text;
  if (inner_) {
    Value t;
    inner_->eval(c, t);
    if (!t.isStr()) {
      out = typeError(c.rt, Op::Macro, t, nullptr);
      return false;
    }
    text = t.asStr();
  } else {
    for (const Part& p : parts_) {
      if (!p.isVar) {
        text += p.text;
        continue;
      }
      Value* v = c.rt.memvars().find(p.text);
      if (!v) c.rt.fail(gen::NOVAR, "Variable does not exist", p.text, "BASE", 1003);
      if (!v->isStr()) {
        out = typeError(c.rt, Op::Macro, *v, nullptr);
        return false;
      }
      text += v->asStr();
    }
  }
  // The compiled block survives only while the text and the runtime repeat, so evaluating &cVar
  // twice with the same content compiles once.
  if (!last_ || lastRt_ != c.rtId || text != lastText_) {
    last_.reset();
    lastText_ = std::move(text);
    lastRt_ = c.rtId;
  }
  return true;
}

void Macro::eval(Ctx& c, Value& out) const {
  if (buildText(c, out)) out = compileAndRunText(c.rt, lastText_, last_);
}

// When buildText takes the type-error path, the assignment is dropped and the handler's substitute
// is discarded.
void Macro::assign(Ctx& c, const Value& v) const {
  Value ignored;
  if (!buildText(c, ignored)) return;
  assignToText(c.rt, lastText_, v, last_);
}

// --- arrays ---------------------------------------------------------------

Index::Index(NodeP base, NodeP index) : base_(std::move(base)), index_(std::move(index)) {
  height = std::max(base_->height, index_->height) + 1;
}

// holder keeps the array alive. The returned pointer addresses an element inside it, so it is
// valid only while holder lives and the array keeps its size.
Value* Index::element(Ctx& c, Value& holder) const {
  base_->eval(c, holder);
  Value i;
  index_->eval(c, i);
  if (!holder.isArray() || !i.isNum())
    c.rt.fail(gen::DATATYPE, "Type mismatch: []", "[]", "BASE", 1068);
  const Array& a = *holder.asArray();
  double d = i.asNum();
  // Indexes run from 1 to size, and the fraction is truncated. For a 3-element array, 3.9 reaches
  // element 3, while 0.5, 4 and NaN fail the test.
  if (!(d >= 1 && d < static_cast<double>(a.size()) + 1))
    c.rt.fail(gen::BOUND, "Bound error: array access", "[]", "BASE", 1132);
  return &(*holder.asArray())[static_cast<size_t>(d) - 1];
}

void Index::eval(Ctx& c, Value& out) const {
  Value holder;
  Value* e = element(c, holder);
  out = *e;
}

// The write goes into the shared array, so every value referring to that array sees it.
void Index::assign(Ctx& c, const Value& v) const {
  Value holder;
  *element(c, holder) = v;
}

ArrayLit::ArrayLit(std::vector<NodeP> items) : items_(std::move(items)) {
  height = maxHeight(items_) + 1;
}

// Each item evaluates straight into its own element, with no temporary.
void ArrayLit::eval(Ctx& c, Value& out) const {
  auto a = std::make_shared<Array>(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->eval(c, (*a)[i]);
  out = Value::array(std::move(a));
}

bool ArrayLit::callsUnknown() const {
  return anyUnknown(items_);
}

List::List(std::vector<NodeP> items) : items_(std::move(items)) {
  height = maxHeight(items_) + 1;
}

// Each item overwrites out, so the list's value is the last item's value.
void List::eval(Ctx& c, Value& out) const {
  for (const auto& n : items_) n->eval(c, out);
}

bool List::callsUnknown() const {
  return anyUnknown(items_);
}

// --- calls ----------------------------------------------------------------

Call::Call(std::string name, const NativeFn* fn, std::vector<NodeP> args, uint64_t rtId)
    : name_(std::move(name)), args_(std::move(args)), fn_(fn), fnRt_(rtId) {
  height = maxHeight(args_) + 1;
}

// fn_ is null when the name was unregistered at compile time or at the last lookup.
bool Call::callsUnknown() const {
  return !fn_ || anyUnknown(args_);
}

// A cached function pointer is reused only for the runtime it was found in. A failed lookup
// raises, and the handler's substitute becomes the result without the arguments being evaluated.
void Call::eval(Ctx& c, Value& out) const {
  if (!fn_ || fnRt_ != c.rtId) {
    fn_ = c.rt.functions().find(name_);
    fnRt_ = c.rtId;
    if (!fn_) {
      out = raiseSimple(c.rt, gen::NOFUNC, 1001, "Undefined function", name_);
      return;
    }
  }
  size_t n = args_.size();
  // The outer activation borrows scratch_. A nested activation of the same node, reached through a
  // block the function evaluates, finds busy_ set and uses a local vector instead, so it cannot
  // overwrite arguments the outer call is still reading.
  if (!busy_) {
    busy_ = true;
    // The destructor also runs when an argument or the function throws, so busy_ is always
    // cleared.
    struct Release {
      const Call& c;
      ~Release() {
        // Strings keep their buffers for the next call; nothing else is held.
        for (Value& v : c.scratch_)
          if (!v.isStr()) v = Value();
        c.busy_ = false;
      }
    } release{*this};
    scratch_.resize(n);
    for (size_t i = 0; i < n; ++i) args_[i]->eval(c, scratch_[i]);
    out = (*fn_)(c.rt, Args(scratch_.data(), n));
    return;
  }
  std::vector<Value> argv(n);
  for (size_t i = 0; i < n; ++i) args_[i]->eval(c, argv[i]);
  out = (*fn_)(c.rt, Args(argv.data(), n));
}

Iif::Iif(NodeP c, NodeP a, NodeP b) : c_(std::move(c)), a_(std::move(a)), b_(std::move(b)) {
  height = std::max({c_->height, a_->height, b_->height}) + 1;
}

bool Iif::callsUnknown() const {
  return c_->callsUnknown() || a_->callsUnknown() || b_->callsUnknown();
}

// Only the chosen branch is evaluated, and it overwrites the condition left in out.
void Iif::eval(Ctx& c, Value& out) const {
  c_->eval(c, out);
  if (truth(c.rt, out, Op::Iif))
    a_->eval(c, out);
  else
    b_->eval(c, out);
}

// --- operators --------------------------------------------------------------

Binary::Binary(Op op, NodeP a, NodeP b) : op_(op), a_(std::move(a)), b_(std::move(b)) {
  height = std::max(a_->height, b_->height) + 1;
}

// And and Or evaluate the right side only when the left does not decide the result. A non-logical
// operand goes through truth, where only a logical .T. substitute counts as true.
void Binary::eval(Ctx& c, Value& out) const {
  switch (op_) {
    case Op::And:
      a_->eval(c, out);
      if (!truth(c.rt, out, op_)) {
        out = Value::logical(false);
        return;
      }
      b_->eval(c, out);
      out = Value::logical(truth(c.rt, out, op_));
      return;
    case Op::Or:
      a_->eval(c, out);
      if (truth(c.rt, out, op_)) {
        out = Value::logical(true);
        return;
      }
      b_->eval(c, out);
      out = Value::logical(truth(c.rt, out, op_));
      return;
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
    case Op::Mod:
    case Op::Pow: {
      a_->eval(c, out);
      Value r;
      b_->eval(c, r);
      arith(c.rt, op_, out, r);
      return;
    }
    // Every remaining operator is a comparison that yields a logical value.
    default: {
      a_->eval(c, out);
      Value r;
      b_->eval(c, r);
      bool res = relation(c.rt, op_, out, r);
      out = Value::logical(res);
      return;
    }
  }
}

Unary::Unary(Op op, NodeP a) : op_(op), a_(std::move(a)) {
  height = a_->height + 1;
}

void Unary::eval(Ctx& c, Value& out) const {
  a_->eval(c, out);
  switch (op_) {
    case Op::Neg:
      negate(c.rt, out);
      return;
    case Op::Not:
      out = Value::logical(!truth(c.rt, out, op_));
      return;
    // Unary plus leaves a number unchanged, and any other value takes the type-error path.
    default:
      if (!out.isNum()) out = typeError(c.rt, op_, out, nullptr);
      return;
  }
}

Assign::Assign(NodeP target, NodeP value, bool compound, Op op)
    : target_(std::move(target)), value_(std::move(value)), compound_(compound), op_(op) {
  height = std::max(target_->height, value_->height) + 1;
}

// The expression's value is the value assigned. In the compound form, an Index target evaluates
// its base and index twice: once to read and once to write.
void Assign::eval(Ctx& c, Value& out) const {
  if (compound_) {
    target_->eval(c, out);
    Value r;
    value_->eval(c, r);
    arith(c.rt, op_, out, r);
  } else {
    value_->eval(c, out);
  }
  target_->assign(c, out);
}

IncDec::IncDec(NodeP target, bool increment, bool prefix)
    : target_(std::move(target)), increment_(increment), prefix_(prefix) {
  height = target_->height + 1;
}

// The postfix form yields the old value and the prefix form the new one. For example, with x = 5,
// x++ gives 5 and stores 6.
void IncDec::eval(Ctx& c, Value& out) const {
  target_->eval(c, out);
  Value old = out;
  arith(c.rt, increment_ ? Op::Add : Op::Sub, out, Value::integer(1));
  target_->assign(c, out);
  if (!prefix_) out = std::move(old);
}

// --- blocks -----------------------------------------------------------------

BlockLit::BlockLit(std::shared_ptr<const BlockProto> proto) : proto_(std::move(proto)) {
  height = maxHeight(proto_->body) + 1;
}

bool BlockLit::callsUnknown() const {
  return anyUnknown(proto_->body);
}

// The new block captures the current Env, so it can still read the enclosing block's parameters
// after that evaluation returns.
void BlockLit::eval(Ctx& c, Value& out) const {
  out = Value::block(std::make_shared<Closure>(proto_, c.env));
}

BlockRef makeClosure(std::shared_ptr<const BlockProto> proto) {
  return std::make_shared<Closure>(std::move(proto), nullptr);
}

}  // namespace rt::expr
