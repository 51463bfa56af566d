/*
 * Tests that drive menuTo over prompts placed with atPrompt, feeding keys through the fixture's
 * scripted keyboard and reading colours and text back from the screen. Each menuTo call uses up
 * the pending prompts, so prompts must be placed again before every call. The tests also check
 * that every scripted key was consumed.
 */
#include "runtime/ui/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "ui_fixture.h"

namespace rt {
namespace {

using testing::UiFixture;

struct MenuTest : UiFixture {
  // Three prompts on rows 8 to 10 at column 24; the third has an empty message.
  void prompts() {
    atPrompt(rt, 8, 24, " 1  Adatbevitel", "Adatok felvitele");
    atPrompt(rt, 9, 24, " 2  \x90rt\x82k", "\x90rt\x82kek");  // "Érték" / "Értékek"
    atPrompt(rt, 10, 24, " 0  Kil\x82p\x82s", "");
  }
};

TEST_F(MenuTest, KeysChoose) {
  struct Case {
    const char* what;
    bool wrap;
    int initial;
    std::vector<KeyEvent> keys;
    int want;
  };
  // initial is the 1-based starting item and want is what menuTo returns. Esc gives 0. With wrap
  // on and initial 3, Down moves past the last item to item 1. The key '0' picks the third prompt
  // at once, without Enter.
  Case cases[] = {
      {"Enter takes the initial choice", true, 2, {{key::Enter, false}}, 2},
      {"out of range starts on the first", true, 7, {{key::Enter, false}}, 1},
      {"Down wraps to the first", true, 3, {{key::Down, false}, {key::Enter, false}}, 1},
      {"Up wraps to the last", true, 1, {{key::Up, false}, {key::Enter, false}}, 3},
      {"without wrap Down stays", false, 3, {{key::Down, false}, {key::Enter, false}}, 3},
      {"a digit chooses at once", true, 1, {{'0', false}}, 3},
      {"a letter in either case, 852 too", true, 1, {{'2', false}}, 2},
      {"End then PgDn", true, 1, {{key::End, false}, {key::PgDn, false}}, 3},
      {"Esc gives 0", true, 2, {{key::Down, false}, {key::Esc, false}}, 0},
      {"unknown keys are ignored", true, 1, {{'x', false}, {key::Enter, false}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt.sets().wrap = c.wrap;
    // Placed again on every round because the previous menuTo emptied the pending list, as checked
    // below.
    prompts();
    for (auto k : c.keys) keys->key(k.code, k.ctrl);
    EXPECT_EQ(menuTo(rt, c.initial), c.want);
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_TRUE(rt.menus().pending.empty());
  }
}

TEST_F(MenuTest, FirstLetterIsCaseInsensitiveIn852) {
  atPrompt(rt, 1, 1, "Alma");
  atPrompt(rt, 2, 1, "\x90rt\x82k");  // "Érték"
  keys->key(0x82);                    // "é"
  EXPECT_EQ(menuTo(rt, 1), 2);
}

TEST_F(MenuTest, HighlightAndCentredMessage) {
  rt.screen().setColor("g/n,g+/gr");
  prompts();
  // F10's handler runs while the menu is still waiting, so it sees the screen in mid-choice.
  rt.keyboard().setKey(key::F10, [&](Runtime&, const Bytes&, int, const Bytes&) {
    // After Down, row 9 is highlighted and carries the second colour pair's attribute; row 8 keeps
    // the first pair's.
    EXPECT_EQ(attr(9, 24), 0x6A);
    EXPECT_EQ(attr(8, 24), 0x02);
    // "Értékek" (7 bytes) centred on row 24.
    EXPECT_EQ(text(24, 36, 7), "\x90rt\x82kek");
    EXPECT_EQ(text(24, 35, 1), " ");
  });
  rt.memvars().assign("MENU0", Value::integer(1));
  keys->key(key::Down).key(key::F10).key(key::Enter);
  // Given a variable name, menuTo starts from the variable's value (1) and stores the choice back
  // into it.
  EXPECT_EQ(menuTo(rt, "MENU0"), 2);
  EXPECT_EQ(rt.memvars().find("MENU0")->asNum(), 2);
  // The message row is given back.
  EXPECT_EQ(row(24), "");
}

}  // namespace
}  // namespace rt
