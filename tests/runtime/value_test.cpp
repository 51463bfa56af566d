/*
 * Checks how Value copies, moves and guards its accessors. A copied array value reaches the same
 * elements, while a copied string is independent. A moved-from value is nil. Each typed accessor
 * called on a value of another type throws RtError, carrying the argument-error code, the
 * accessor's name and the value it was given.
 */
#include "runtime/core/value.h"

#include <gtest/gtest.h>

#include <functional>

#include "runtime/error.h"

namespace rt {
namespace {

TEST(Value, CopiesShareArraysButNotStrings) {
  Value a = Value::array({Value::integer(1)});
  Value b = a;
  // Pushing through b must show in a, so the one integer plus "x" gives a size of 2.
  b.asArray()->push_back(Value::str("x"));
  EXPECT_EQ(a.asArray()->size(), 2u);

  Value s = Value::str("abc");
  Value t = s;
  // Writing through t's mutable string must leave s reading "abc".
  t.asStrMut()[0] = 'X';
  EXPECT_EQ(s.asStr(), "abc");
}

TEST(Value, MoveLeavesNil) {
  Value s = Value::str("abc");
  Value t = std::move(s);
  EXPECT_TRUE(s.isNil());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(t.asStr(), "abc");
}

// Reading a value as another type raises the argument error in every
// build; the right accessor still reads it.
TEST(Value, WrongAccessorRaisesTheArgumentError) {
  struct Case {
    const char* accessor;
    Value v;
    std::function<void(const Value&)> read;
  };
  std::vector<Case> cases = {
      {"asNum", Value::str("12"), [](const Value& v) { (void)v.asNum(); }},
      {"asNumber", Value::logical(true), [](const Value& v) { (void)v.asNumber(); }},
      {"asStr", Value::num(1, 10, 0), [](const Value& v) { (void)v.asStr(); }},
      {"asDate", Value::str("20211231"), [](const Value& v) { (void)v.asDate(); }},
      {"asLogical", Value(), [](const Value& v) { (void)v.asLogical(); }},
      {"asArray", Value::str("x"), [](const Value& v) { (void)v.asArray(); }},
      {"asBlock", Value::num(0, 10, 0), [](const Value& v) { (void)v.asBlock(); }},
  };
  // A read that returns normally is a failure, so each case must reach the catch.
  for (const auto& c : cases) {
    try {
      c.read(c.v);
      ADD_FAILURE() << c.accessor << " read the wrong member";
    } catch (const RtError& e) {
      EXPECT_EQ(e.info().genCode, gen::ARG) << c.accessor;
      EXPECT_EQ(e.info().operation, c.accessor);
      ASSERT_EQ(e.info().args.size(), 1u);
      EXPECT_TRUE(e.info().args[0].sameAs(c.v)) << c.accessor;
    }
  }
  Value n = Value::num(1, 10, 0);
  // The mutable string accessor refuses a number too, like its read-only counterpart.
  EXPECT_THROW(n.asStrMut(), RtError);
  // A number of matching type reads back exactly, so the throws above come from the type alone.
  EXPECT_EQ(Value::num(2.5, 10, 1).asNum(), 2.5);
}

}  // namespace
}  // namespace rt
