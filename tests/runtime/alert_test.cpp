/*
 * Tests of alert. Queued keys pick one of the buttons and alert returns its number, or 0 when Esc
 * leaves. An F10 handler checks the centred box's frame, text and colours while it is shown, and
 * the test then checks that the screen is restored.
 */
#include "runtime/ui/alert.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "ui_fixture.h"

namespace rt {
namespace {

using testing::UiFixture;

struct AlertTest : UiFixture {};

TEST_F(AlertTest, ButtonsChoose) {
  struct Case {
    std::vector<KeyEvent> keys;
    int want;
  } cases[] = {
      {{{key::Enter, false}}, 1},
      {{{key::Right, false}, {key::Enter, false}}, 2},
      {{{key::Tab, false}, {key::Tab, false}, {key::Enter, false}}, 1},
      {{{key::Left, false}, {key::Enter, false}}, 2},
      {{{'n', false}}, 2},
      {{{'I', false}}, 1},
      {{{'x', false}, {key::Esc, false}}, 0},
  };
  for (const auto& c : cases) {
    for (auto k : c.keys) keys->key(k.code, k.ctrl);
    EXPECT_EQ(alert(rt, "Kil\x82p\x82s t\xA0rol\xA0s n\x82lk\x81l?", {"Igen", "Nem"}), c.want);
    EXPECT_EQ(keys->left(), 0u);
  }
}

TEST_F(AlertTest, CentredBoxInItsColoursAndTheScreenComesBack) {
  // Row 12 is filled with dots, so the restore check compares a screen that is not blank.
  rt.screen().say(12, 0, Bytes(80, '.'));
  Bytes before = rt.screen().saveAll();
  rt.keyboard().setKey(key::F10, [&](Runtime&, const Bytes&, int, const Bytes&) {
    // Two lines, a blank row and the buttons inside a frame: rows 9-14;
    // "Második sor" (11) with two blanks each side: columns 31-47.
    EXPECT_EQ(text(9, 31, 1), "\xC9");  // the frame's corner
    EXPECT_EQ(text(14, 47, 1), "\xBC");
    EXPECT_EQ(text(10, 38, 3), "Egy");
    EXPECT_EQ(text(11, 34, 11), "M\xA0sodik sor");
    EXPECT_EQ(text(13, 37, 4), " Ok ");
    EXPECT_EQ(attr(10, 38), 0x4F);  // W+/R
    EXPECT_EQ(attr(13, 37), 0x1F);  // W+/B
  });
  keys->key(key::F10).key(key::Enter);
  EXPECT_EQ(alert(rt, "Egy;M\xA0sodik sor"), 1);
  EXPECT_EQ(rt.screen().saveAll(), before);
}

}  // namespace
}  // namespace rt
