// A runtime on the headless screen with a key script that can also look at
// the screen at the moment the program waits for the next key.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/terminal_headless.h"

namespace toolkit::test {

using namespace rt::literals;

class KeysAndLooks : public rt::KeySource {
 public:
  KeysAndLooks& key(int code, bool ctrl = false) {
    items_.push_back({rt::KeyEvent{code, ctrl}, {}});
    return *this;
  }
  KeysAndLooks& type(std::string_view text852) {
    for (unsigned char c : text852) key(c);
    return *this;
  }
  // Runs when the program next waits for a key (not when it only looks).
  KeysAndLooks& look(std::function<void()> fn) {
    items_.push_back({{}, std::move(fn)});
    return *this;
  }
  size_t left() const { return items_.size(); }

  std::optional<rt::KeyEvent> wait(int timeoutMs) override {
    while (!items_.empty() && items_.front().look) {
      if (timeoutMs == 0) return std::nullopt;
      auto fn = std::move(items_.front().look);
      items_.pop_front();
      fn();
    }
    if (items_.empty()) {
      if (timeoutMs == 0) return std::nullopt;
      throw rt::KeyScriptExhausted();
    }
    rt::KeyEvent k = items_.front().k;
    items_.pop_front();
    return k;
  }

 private:
  struct Item {
    rt::KeyEvent k;
    std::function<void()> look;
  };
  std::deque<Item> items_;
};

class ToolkitTest : public ::testing::Test {
 protected:
  ToolkitTest() {
    term = std::make_shared<rt::HeadlessTerminal>(true);
    rt.screen().setBackend(term);
    keys = std::make_shared<KeysAndLooks>();
    rt.keyboard().setSource(keys);
  }

  // Row r, columns c .. c+n-1 of the screen model, as UTF-8.
  std::string text(int r, int c, int n) {
    return rt::cp::toUtf8(
        rt.screen().rowBytes(r).substr(static_cast<size_t>(c), static_cast<size_t>(n)));
  }
  std::string trimmedRow(int r) {
    std::string s = rt.screen().rowText(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  rt::Cell cell(int r, int c) { return rt.screen().cell(r, c); }

  rt::Runtime rt;
  std::shared_ptr<rt::HeadlessTerminal> term;
  std::shared_ptr<KeysAndLooks> keys;
};

}  // namespace toolkit::test
