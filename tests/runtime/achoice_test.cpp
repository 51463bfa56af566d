/*
 * Tests of achoice, the list chooser. AChoiceTest's list puts the items in a 10-column window from
 * row 5, three rows high unless told otherwise, so five items need scrolling. Queued keys drive
 * each call, and the result is the chosen item's number or 0. One test checks colours from inside
 * a key handler, and another checks the modes a user function is called with and the answers it
 * gives. selectableFlags is also tested.
 */
#include "runtime/ui/achoice.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "ui_fixture.h"

namespace rt {
namespace {

using testing::UiFixture;

struct AChoiceTest : UiFixture {
  // The window covers rows 5 to 5+rows-1, so the default of three rows shows Alma to Cseresznye
  // first.
  AChoice list(std::vector<Bytes> items, int rows = 3) {
    AChoice a;
    a.top = 5;
    a.left = 10;
    a.bottom = 5 + rows - 1;
    a.right = 19;
    a.items = std::move(items);
    return a;
  }
};

TEST_F(AChoiceTest, OwnKeys) {
  struct Case {
    const char* what;
    std::vector<bool> selectable;
    int initial;
    std::vector<int> keys;
    int want;
  };
  // With three rows, PgDn from item 1 lands on item 4. End goes to 5, then Up gives 4. The letter
  // 'd' moves to Dinnye, and Enter chooses it.
  Case cases[] = {
      {"Enter chooses", {}, 1, {key::Enter}, 1},
      {"Down twice", {}, 1, {key::Down, key::Down, key::Enter}, 3},
      {"unselectable items are passed over", {true, false, true}, 1, {key::Down, key::Enter}, 3},
      {"the initial item", {}, 4, {key::Enter}, 4},
      {"End and Home", {}, 2, {key::End, key::Up, key::Enter}, 4},
      {"a letter moves without choosing", {}, 1, {'d', key::Enter}, 4},
      {"Esc gives 0", {}, 2, {key::Esc}, 0},
      {"Left gives 0", {}, 2, {key::Left}, 0},
      {"PgDn moves a page", {}, 1, {key::PgDn, key::Enter}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AChoice a = list({"Alma", "Barack", "Cseresznye", "Dinnye", "Eper"});
    a.selectable = c.selectable;
    a.initial = c.initial;
    for (int k : c.keys) keys->key(k);
    EXPECT_EQ(achoice(rt, a), c.want);
    // No keys may be left over, so every queued key was read.
    EXPECT_EQ(keys->left(), 0u);
  }
}

TEST_F(AChoiceTest, WindowScrollsAndShowsColours) {
  rt.screen().setColor("n/bg,bg+/n,,,n+/bg");
  AChoice a = list({"Alma", "Barack", "Cseresznye", "Dinnye", "Eper"});
  a.selectable = {true, true, true, false, true};
  // The F10 handler runs inside achoice when the queued F10 is read, so the screen is checked
  // while the list is still shown.
  rt.keyboard().setKey(key::F10, [&](Runtime&, const Bytes&, int, const Bytes&) {
    // Down three times from Alma passes Dinnye: Eper at the bottom row.
    EXPECT_EQ(text(5, 10, 10), "Cseresznye");
    EXPECT_EQ(text(6, 10, 10), "Dinnye    ");
    EXPECT_EQ(text(7, 10, 10), "Eper      ");
    EXPECT_EQ(attr(7, 10), 0x0B);  // enhanced
    EXPECT_EQ(attr(6, 10), 0x38);  // unselected
    EXPECT_EQ(attr(5, 10), 0x30);  // standard
  });
  keys->key(key::Down).key(key::Down).key(key::Down).key(key::F10).key(key::Enter);
  EXPECT_EQ(achoice(rt, a), 5);
}

// A user function in the manner of the question box's: Enter chooses, Esc
// leaves, a letter moves to the next item beginning with it.
TEST_F(AChoiceTest, UserFunctionHearsModesAndAnswers) {
  std::vector<int> modes;
  AChoice a = list({"Igen", "Nem"}, 2);
  // Up on the first item gives HitTop. 'n' gives Exception and, through Goto, moves to Nem. Enter
  // then selects it, so the answer is 2.
  a.fn = [&](Runtime& r, int mode, int, int) {
    modes.push_back(mode);
    if (mode != ac::Exception) return int(ac::Continue);
    int k = r.keyboard().lastKey();
    if (k == key::Enter) return int(ac::Select);
    if (k == key::Esc) return int(ac::Abort);
    if (k >= 32 && k <= 255) {
      r.keyboard().clear();
      return int(ac::Goto);
    }
    return int(ac::Continue);
  };
  keys->key(key::Up).type("n").key(key::Enter);
  EXPECT_EQ(achoice(rt, a), 2);
  // Keys typed ahead leave no idle moment between them.
  std::vector<int> want{ac::HitTop, ac::Exception, ac::Exception};
  EXPECT_EQ(modes, want);

  // With nothing typed ahead the function first hears of the idle moment.
  modes.clear();
  // The wrapper queues an Esc on the first idle call, so the next call is an Exception that
  // aborts.
  a.fn = [&, inner = a.fn](Runtime& r, int mode, int item, int row) {
    if (mode == ac::Idle && modes.empty()) keys->key(key::Esc);
    return inner(r, mode, item, row);
  };
  EXPECT_EQ(achoice(rt, a), 0);
  EXPECT_EQ(modes, (std::vector<int>{ac::Idle, ac::Exception}));

  // Nothing selectable: the function hears mode 4 and the answer is 0.
  modes.clear();
  a.selectable = {false, false};
  EXPECT_EQ(achoice(rt, a), 0);
  EXPECT_EQ(modes, std::vector<int>{ac::NoItem});
}

// A logical value applies to every item. An array shorter than the count is padded with true. An
// empty value makes every item selectable.
TEST(AChoiceFlags, LogicalOrArray) {
  EXPECT_EQ(selectableFlags(Value::logical(false), 2), (std::vector<bool>{false, false}));
  Array arr{Value::logical(true), Value::logical(false)};
  EXPECT_EQ(selectableFlags(Value::array(arr), 3), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(selectableFlags(Value(), 1), (std::vector<bool>{true}));
}

}  // namespace
}  // namespace rt
