// Internals of the expression language shared by its source files: the
// evaluation context, the node interface and the operators.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/value.h"
#include "runtime/runtime.h"

namespace rt::expr {

// The parameters of a running code block; nested blocks keep their
// enclosing block's parameters alive (detached locals).
struct Env {
  std::vector<Value> vars;
  std::shared_ptr<Env> parent;
};

struct Ctx {
  Runtime& rt;
  const std::shared_ptr<Env>& env;
  uint64_t rtId;  // identifies the runtime whose lookups the nodes cached
};

class Node {
 public:
  virtual ~Node() = default;
  // Leaves the result in out (out's previous content is overwritten; reusing
  // it avoids allocations on the hot path).
  virtual void eval(Ctx& c, Value& out) const = 0;
  virtual bool assignable() const { return false; }
  virtual void assign(Ctx& c, const Value& v) const;
  // Calls an unregistered function somewhere inside (for TYPE's "UI").
  virtual bool callsUnknown() const { return false; }

  int height = 1;  // depth of the subtree: bounds the evaluator's recursion
};
using NodeP = std::unique_ptr<Node>;

// Nesting limits: parsing, tree height and code block evaluation.
constexpr int kMaxParseDepth = 100;
constexpr int kMaxHeight = 160;
constexpr int kMaxEvalDepth = 150;
constexpr size_t kStackBudget = 1 << 20;

// Counts nested evaluations of blocks and macros (a block that evaluates
// itself, a macro naming itself) and stops them before the stack runs out.
class DepthGuard {
 public:
  explicit DepthGuard(Runtime& rt);
  ~DepthGuard();
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

uint64_t runtimeId(Runtime& rt);

// Operators. `out` holds the left operand and receives the result.
enum class Op : uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
  Eq,
  ExactEq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  In,
  And,
  Or,
  Not,
  Neg,
  Plus,
  Macro,
  Iif,
  Index
};
const char* opText(Op op);
void arith(Runtime& rt, Op op, Value& out, const Value& r);
bool relation(Runtime& rt, Op op, const Value& a, const Value& b);
void negate(Runtime& rt, Value& v);
bool truth(Runtime& rt, const Value& v, Op op);  // a logical operand or the type error

Value makeNumber(double v, int dec);
// Raises the type mismatch; returns the handler's substitute, if it gives one.
Value typeError(Runtime& rt, Op op, const Value& a, const Value* b);

}  // namespace rt::expr
