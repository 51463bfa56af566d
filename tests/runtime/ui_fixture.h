// A runtime on the headless terminal with a scripted keyboard, set up as the
// program sets itself up, for the screen tests of the entry system and the
// widgets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal_headless.h"

namespace rt::testing {

struct UiFixture : ::testing::Test {
  Runtime rt;
  std::shared_ptr<HeadlessTerminal> term = std::make_shared<HeadlessTerminal>();
  std::shared_ptr<ScriptedKeys> keys = std::make_shared<ScriptedKeys>();

  UiFixture() {
    rt.applyProgramSettings();
    rt.screen().setBackend(term);
    rt.keyboard().setSource(keys);
  }
  // A row of the terminal as UTF-8, trailing blanks cut.
  std::string row(int r) const {
    std::string s = term->rowText(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The 852 bytes of a row from a column on.
  std::string text(int r, int c, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(term->ch(r, c + i));
    return s;
  }
  Attr attr(int r, int c) const { return term->attr(r, c); }
};

}  // namespace rt::testing
