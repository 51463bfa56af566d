/*
 * Tests for Memvars, the table of public and private variables, checking how declarations,
 * assignments and releases decide which variable a name reaches. A public lives until it is
 * released. A private belongs to the Frame open when it is declared, hides any same-named variable
 * beneath it, and vanishes when that Frame's scope ends. Names match without regard to case. The
 * last two tests drive the same table through RT_ROUTINE scopes and through a compiled expression
 * that resolves its name again at each evaluation.
 */
#include "runtime/core/memvar.h"

#include <gtest/gtest.h>

#include "runtime/lang/expr.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

// Gives -999 when the name is missing or holds a non-number, so a failed lookup shows up as a
// mismatch in EXPECT_EQ rather than as a null dereference.
double num(Memvars& m, const char* name) {
  Value* v = m.find(name);
  return v && v->isNum() ? v->asNum() : -999;
}

TEST(Memvars, PublicStartsFalseAndNamesIgnoreCase) {
  Memvars m;
  m.declarePublic("Ev");
  ASSERT_NE(m.find("EV"), nullptr);
  EXPECT_TRUE(m.find("ev")->isLogical());
  EXPECT_FALSE(m.find("eV")->asLogical());
  EXPECT_EQ(m.find("EV4"), nullptr);
}

TEST(Memvars, PrivateHidesPublicUntilItsFrameCloses) {
  Memvars m;
  // declarePublic returns a reference to the new variable's value, so assigning through it sets
  // the public directly.
  m.declarePublic("X") = Value::integer(1);
  {
    Memvars::Frame outer(m);
    m.declarePrivate("x", Value::integer(2));
    {
      Memvars::Frame callee(m);
      EXPECT_EQ(num(m, "X"), 2) << "a callee sees its caller's private";
      m.declarePrivate("X", Value::integer(3));
      EXPECT_EQ(num(m, "X"), 3);
    }
    EXPECT_EQ(num(m, "X"), 2) << "the callee's private vanished";
  }
  EXPECT_EQ(num(m, "X"), 1) << "the public is back";
}

TEST(Memvars, AssignCreatesPrivateOfCurrentFrameOrUpdatesVisible) {
  Memvars m;
  m.declarePublic("PUB");
  {
    Memvars::Frame f(m);
    m.assign("NEWVAR", Value::integer(5));
    m.assign("PUB", Value::integer(7));
    EXPECT_EQ(num(m, "NEWVAR"), 5);
  }
  // assign found no NEWVAR and made it a private of frame f, so it left with f's scope; PUB was
  // visible, so the public itself was updated.
  EXPECT_FALSE(m.exists("NEWVAR")) << "an undeclared name became a private of the frame";
  EXPECT_EQ(num(m, "PUB"), 7) << "assigning a visible public changes the public";
}

TEST(Memvars, PublicDeclaredInARoutineOutlivesIt) {
  Memvars m;
  {
    Memvars::Frame f(m);
    m.declarePublic("MENU0") = Value::integer(1);
    m.declarePrivate("LOCALIS");
  }
  EXPECT_EQ(num(m, "MENU0"), 1);
  EXPECT_FALSE(m.exists("LOCALIS"));
}

TEST(Memvars, PublicOverVisiblePrivateIsIgnored) {
  Memvars m;
  {
    Memvars::Frame f(m);
    m.declarePrivate("KVKOD1", Value::str("001"));
    // The public declaration finds the private already visible and changes nothing: the string
    // stays, and the name is gone once the frame closes.
    m.declarePublic("KVKOD1");
    EXPECT_TRUE(m.find("KVKOD1")->isStr());
  }
  EXPECT_FALSE(m.exists("KVKOD1"));
}

TEST(Memvars, RedeclaringInTheSameFrameResets) {
  Memvars m;
  Memvars::Frame f(m);
  m.declarePrivate("A", Value::integer(1));
  m.declarePrivate("A");
  EXPECT_TRUE(m.find("A")->isNil());
}

TEST(Memvars, ReleaseDropsOwnPrivateAndNilsOthers) {
  Memvars m;
  m.declarePublic("P") = Value::integer(1);
  Memvars::Frame f(m);
  m.declarePrivate("P", Value::integer(2));
  // The first release drops the private of the current frame and uncovers the public holding 1;
  // the second finds the public, which lives at an outer level, so it stays but holds NIL.
  EXPECT_TRUE(m.release("P"));
  EXPECT_EQ(num(m, "P"), 1) << "the hidden public returns";
  EXPECT_TRUE(m.release("P"));
  ASSERT_TRUE(m.exists("P"));
  EXPECT_TRUE(m.find("P")->isNil()) << "a variable of an outer level is set to NIL";
  EXPECT_FALSE(m.release("NONE"));
}

TEST(Memvars, RoutineOpensAFrameAndNamesTheCallStack) {
  Runtime rt;
  std::vector<Bytes> seen;
  {
    RT_ROUTINE(rt, "JOVEDIG");
    RT_LINE();
    // One less than __LINE__ is the line of RT_LINE, which is the number the call stack reports
    // for this routine.
    int outerLine = __LINE__ - 1;
    rt.memvars().declarePrivate("CONDI", Value::str(".T."));
    {
      RT_ROUTINE(rt, "KIKNEK");
      RT_LINE();
      int innerLine = __LINE__ - 1;
      EXPECT_TRUE(rt.memvars().exists("CONDI"));
      seen = rt.callStack();
      ASSERT_EQ(seen.size(), 2u);
      // The innermost routine comes first in callStack, each entry written as NAME(line).
      EXPECT_EQ(seen[0], "KIKNEK(" + std::to_string(innerLine) + ")");
      EXPECT_EQ(seen[1], "JOVEDIG(" + std::to_string(outerLine) + ")");
    }
    EXPECT_EQ(rt.callStack().size(), 1u);
  }
  EXPECT_TRUE(rt.callStack().empty());
  EXPECT_FALSE(rt.memvars().exists("CONDI"));
}

TEST(Memvars, CompiledExpressionFollowsTheFramesItRunsIn) {
  Runtime rt;
  rt.memvars().declarePublic("X") = Value::integer(1);
  BlockRef b = compile(rt, "x");
  {
    Memvars::Frame f(rt.memvars());
    rt.memvars().declarePrivate("X", Value::integer(2));
    // The block compiled from "x" finds the name anew at each eval: the private 2 inside the
    // frame, the public 1 after it, and NIL once the public is released.
    EXPECT_EQ(b->eval(rt, {}).asNum(), 2);
  }
  EXPECT_EQ(b->eval(rt, {}).asNum(), 1);
  rt.memvars().release("X");
  EXPECT_TRUE(b->eval(rt, {}).isNil());
}

}  // namespace
}  // namespace rt
