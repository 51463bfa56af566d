#include "runtime/core/value.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

TEST(Value, CopiesShareArraysButNotStrings) {
  Value a = Value::array({Value::integer(1)});
  Value b = a;
  b.asArray()->push_back(Value::str("x"));
  EXPECT_EQ(a.asArray()->size(), 2u);

  Value s = Value::str("abc");
  Value t = s;
  t.asStrMut()[0] = 'X';
  EXPECT_EQ(s.asStr(), "abc");
}

TEST(Value, MoveLeavesNil) {
  Value s = Value::str("abc");
  Value t = std::move(s);
  EXPECT_TRUE(s.isNil());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(t.asStr(), "abc");
}

}  // namespace
}  // namespace rt
