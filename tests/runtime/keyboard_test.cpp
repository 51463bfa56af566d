#include "runtime/term/keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/keydecode.h"

namespace rt {
namespace {

std::vector<KeyEvent> decode(const std::string& bytes, bool flush = true) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed(bytes, out);
  if (flush) d.flush(out);
  return out;
}

TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
  };
  const Case cases[] = {
      // xterm and tmux, normal and application cursor mode
      {"up", "\x1b[A", {{key::Up, false}}},
      {"down ss3", "\x1bOB", {{key::Down, false}}},
      {"right", "\x1b[C", {{key::Right, false}}},
      {"left ss3", "\x1bOD", {{key::Left, false}}},
      {"home", "\x1b[H", {{key::Home, false}}},
      {"end ss3", "\x1bOF", {{key::End, false}}},
      {"home tilde", "\x1b[1~", {{key::Home, false}}},
      {"end tilde", "\x1b[4~", {{key::End, false}}},
      {"ins", "\x1b[2~", {{key::Ins, false}}},
      {"del", "\x1b[3~", {{key::Del, false}}},
      {"pgup", "\x1b[5~", {{key::PgUp, false}}},
      {"pgdn", "\x1b[6~", {{key::PgDn, false}}},
      {"f1 ss3", "\x1bOP", {{key::F1, false}}},
      {"f2 ss3", "\x1bOQ", {{key::F2, false}}},
      {"f4 ss3", "\x1bOS", {{key::F4, false}}},
      {"f5", "\x1b[15~", {{key::fn(5), false}}},
      {"f10", "\x1b[21~", {{key::F10, false}}},
      {"f11", "\x1b[23~", {{key::F11, false}}},
      {"f12", "\x1b[24~", {{key::F12, false}}},
      {"shift tab", "\x1b[Z", {{key::ShiftTab, false}}},
      // modifiers ;2..;8
      {"ctrl left", "\x1b[1;5D", {{key::CtrlLeft, true}}},
      {"ctrl right", "\x1b[1;5C", {{key::CtrlRight, true}}},
      {"ctrl home", "\x1b[1;5H", {{key::CtrlHome, true}}},
      {"ctrl end", "\x1b[1;5F", {{key::CtrlEnd, true}}},
      {"ctrl pgup", "\x1b[5;5~", {{key::CtrlPgUp, true}}},
      {"ctrl pgdn", "\x1b[6;5~", {{key::CtrlPgDn, true}}},
      {"ctrl ins", "\x1b[2;5~", {{key::CtrlIns, true}}},
      {"alt up", "\x1b[1;3A", {{key::AltUp, false}}},
      {"ctrl+alt up is ctrl", "\x1b[1;7A", {{key::CtrlUp, true}}},
      {"shift up is up", "\x1b[1;2A", {{key::Up, false}}},
      {"shift f1", "\x1b[1;2P", {{key::shiftFn(1), false}}},
      {"ctrl f2", "\x1b[1;5Q", {{key::ctrlFn(2), true}}},
      {"alt f3", "\x1b[1;3R", {{key::altFn(3), false}}},
      {"shift f5", "\x1b[15;2~", {{-14, false}}},
      {"ctrl f10", "\x1b[21;5~", {{-29, true}}},
      {"alt f12", "\x1b[24;3~", {{-47, false}}},
      {"shift f12", "\x1b[24;2~", {{-43, false}}},
      {"meta counts as alt", "\x1b[1;9B", {{key::AltDown, false}}},
      // the Linux console
      {"linux f1", "\x1b[[A", {{key::F1, false}}},
      {"linux f5", "\x1b[[E", {{key::fn(5), false}}},
      {"linux shift f3", "\x1b[25~", {{key::shiftFn(3), false}}},
      {"linux shift f10", "\x1b[34~", {{key::shiftFn(10), false}}},
      {"rxvt home", "\x1b[7~", {{key::Home, false}}},
      // Alt as an ESC prefix
      {"alt s", "\x1bs", {{287, false}}},
      {"alt v", "\x1bV", {{303, false}}},
      {"alt a",
       "\x1b"
       "a",
       {{286, false}}},
      {"alt 1",
       "\x1b"
       "1",
       {{376, false}}},
      {"alt enter", "\x1b\r", {{key::AltEnter, false}}},
      {"alt up prefix", "\x1b\x1b[A", {{key::AltUp, false}}},
      {"esc esc x", "\x1b\x1bx", {{key::Esc, false}, {key::alt('x'), false}}},
      // control bytes
      {"ctrl c", "\x03", {{key::CtrlC, true}}},
      {"ctrl v", "\x16", {{key::CtrlV, true}}},
      {"ctrl w", "\x17", {{key::CtrlW, true}}},
      {"ctrl u", "\x15", {{key::CtrlU, true}}},
      {"ctrl y", "\x19", {{key::CtrlY, true}}},
      {"enter", "\r", {{key::Enter, false}}},
      {"ctrl enter", "\n", {{key::CtrlEnter, true}}},
      {"tab", "\t", {{key::Tab, false}}},
      {"backspace del", "\x7f", {{key::Backspace, false}}},
      {"backspace bs", "\x08", {{key::Backspace, false}}},
      {"ctrl backslash dropped", "\x1c", {}},
      // modifyOtherKeys and CSI u (tmux extended keys)
      {"csi u ctrl c", "\x1b[99;5u", {{key::CtrlC, true}}},
      {"csi 27 ctrl v", "\x1b[27;5;118~", {{key::CtrlV, true}}},
      {"csi u shift tab", "\x1b[9;2u", {{key::ShiftTab, false}}},
      // a lone ESC, known only when no more bytes come
      {"lone esc", "\x1b", {{key::Esc, false}}},
      {"esc then text",
       "\x1b[A"
       "ab",
       {{key::Up, false}, {'a', false}, {'b', false}}},
      // not keys: mouse reports, focus, paste brackets, unknown finals
      {"sgr mouse", "\x1b[<0;10;5M", {}},
      {"focus", "\x1b[I", {}},
      {"paste", "\x1b[200~x\x1b[201~", {{'x', false}}},
      {"unknown", "\x1b[99~", {}},
      {"overlong params", "\x1b[" + std::string(100, '1') + "~q", {{'q', false}}},
      {"broken utf8", "\xc3(", {{'(', false}}},
      {"stray continuation", "\x80z", {{'z', false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, EscWaitsForTheTimeout) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  d.feed("[", out);  // the rest of the sequence arrives later
  d.feed("B", out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{{key::Down, false}}));
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, HungarianLettersFromUtf8) {
  // á é í ó ö ő ú ü ű and their capitals
  std::string text = "áéíóöőúüűÁÉÍÓÖŐÚÜŰ";
  std::vector<KeyEvent> keys = decode(text);
  Bytes expected = cp::fromUtf8(text);
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].code, static_cast<unsigned char>(expected[i]));
    EXPECT_FALSE(keys[i].ctrl);
  }
  EXPECT_EQ(decode("\xc5\x91"), (std::vector<KeyEvent>{{0x8B, false}}));  // ő
  EXPECT_EQ(decode("\xe2\x82\xac"), (std::vector<KeyEvent>{}));           // € is not in 852
}

TEST(KeyCodes, AltLettersAndFunctionKeys) {
  EXPECT_EQ(key::alt('s'), 287);
  EXPECT_EQ(key::alt('V'), 303);
  EXPECT_EQ(key::alt('q'), 272);
  EXPECT_EQ(key::alt('m'), 306);
  EXPECT_EQ(key::alt('0'), 385);
  EXPECT_EQ(key::alt('!'), 0);
  int fns[] = {28, -1, -2, -3, -4, -5, -6, -7, -8, -9, -40, -41};
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(key::fn(n), fns[n - 1]) << n;
  EXPECT_EQ(key::shiftFn(1), -10);
  EXPECT_EQ(key::ctrlFn(1), -20);
  EXPECT_EQ(key::altFn(10), -39);
  EXPECT_EQ(key::ctrlFn(12), -45);
}

// ---------------------------------------------------------------- keyboard

struct KeyboardFixture : ::testing::Test {
  Runtime rt;
  std::shared_ptr<ScriptedKeys> keys = std::make_shared<ScriptedKeys>();
  Keyboard& kb = rt.keyboard();
  void SetUp() override { kb.setSource(keys); }
};

TEST_F(KeyboardFixture, TypeAheadNextKeyAndLastKey) {
  keys->type("ab").key(key::Enter);
  EXPECT_EQ(kb.nextKey(), 'a');  // looking leaves the key
  EXPECT_EQ(kb.nextKey(), 'a');
  EXPECT_EQ(kb.lastKey(), 0);
  EXPECT_EQ(kb.inkey(), 'a');
  EXPECT_EQ(kb.lastKey(), 'a');
  // KEYBOARD empties the buffer and goes before what is still untyped.
  kb.keyboard("xy");
  EXPECT_EQ(kb.inkey(0), 'x');
  EXPECT_EQ(kb.inkey(0), 'y');
  EXPECT_EQ(kb.inkey(0), 'b');
  EXPECT_EQ(kb.inkey(0), key::Enter);
  EXPECT_EQ(kb.lastKey(), key::Enter);
  EXPECT_EQ(kb.inkey(), 0);  // a look at an empty script finds nothing
  EXPECT_EQ(kb.nextKey(), 0);
  EXPECT_EQ(kb.lastKey(), key::Enter);  // no key taken: LASTKEY stays
  kb.keyboard("q");
  kb.clear();
  EXPECT_EQ(kb.inkey(), 0);
}

TEST_F(KeyboardFixture, WaitingOnADryScriptThrowsAtOnce) {
  EXPECT_THROW(kb.inkey(0), KeyScriptExhausted);
  EXPECT_THROW(kb.inkey(5), KeyScriptExhausted);
  EXPECT_THROW(kb.waitKey(), KeyScriptExhausted);
  Runtime other;  // no key source at all
  EXPECT_EQ(other.keyboard().inkey(), 0);
  EXPECT_THROW(other.keyboard().inkey(0), KeyScriptExhausted);
}

TEST_F(KeyboardFixture, ScriptedTimeoutEndsATimedWait) {
  keys->timeout().key('z');
  EXPECT_EQ(kb.inkey(5), 0);  // INKEY(5) runs out
  EXPECT_EQ(kb.inkey(5), 'z');
  keys->timeout().key('w');
  EXPECT_EQ(kb.inkey(0), 'w');  // a wait for ever passes over it
}

TEST_F(KeyboardFixture, HotKeysRunInWaitStatesWithTheContext) {
  std::vector<std::string> calls;
  kb.setKey(key::F1, [&](Runtime& r, const Bytes& routine, int line, const Bytes& field) {
    calls.push_back(routine + ":" + std::to_string(line) + ":" + field);
    // A wait inside the hot key: F1 is an ordinary key here, not re-entered.
    KeyEvent k = r.keyboard().waitKey();
    calls.push_back("inner " + std::to_string(k.code));
  });
  keys->key(key::F1).key(key::F1).key('x');
  {
    KeyContextScope scope(kb, KeyContext{"SZEMELY", 120, "XVKOD", true});
    EXPECT_EQ(kb.waitKey().code, 'x');
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"SZEMELY:120:XVKOD", "inner 28"}));
  EXPECT_EQ(kb.context().field, "");  // the scope put the old context back

  // Without a routine in the context: the running routine frame's.
  calls.clear();
  keys->key(key::F1).key('y').key('z');
  {
    RT_ROUTINE(rt, "JOVEDIG");
    rt_routine_.line = 42;
    EXPECT_EQ(kb.waitKey().code, 'z');
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"JOVEDIG:42:", "inner 121"}));

  // INKEY does not run hot keys.
  keys->key(key::F1);
  EXPECT_EQ(kb.inkey(0), key::F1);
  // SET KEY returns the old routine; an empty one removes the hot key.
  HotKeyFn old = kb.setKey(key::F1, nullptr);
  EXPECT_TRUE(static_cast<bool>(old));
  EXPECT_EQ(kb.hotKey(key::F1), nullptr);
  keys->key(key::F1);
  EXPECT_EQ(kb.waitKey().code, key::F1);
}

TEST_F(KeyboardFixture, HotKeyThatThrowsIsNotLeftRunning) {
  int runs = 0;
  kb.setKey(key::alt('s'), [&](Runtime&, const Bytes&, int, const Bytes&) {
    ++runs;
    throw std::runtime_error("abandoned");
  });
  keys->key(287).key(287).key('k');
  EXPECT_THROW(kb.waitKey(), std::runtime_error);
  EXPECT_THROW(kb.waitKey(), std::runtime_error);  // runs again: not stuck as running
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(kb.waitKey().code, 'k');
}

TEST_F(KeyboardFixture, FilterSeesEveryKeyAndMayDropOrStuff) {
  // As the shell's filter: Ctrl+V pastes into an active field, Ctrl+C is
  // taken; Ins and PgDn (the same codes without Ctrl) pass.
  std::vector<KeyEvent> seen;
  kb.setFilter([&](Runtime& r, KeyEvent& k) {
    seen.push_back(k);
    if (!r.keyboard().context().fieldActive || !k.ctrl) return true;
    if (k.code == key::CtrlV) {
      r.keyboard().keyboard("1234");
      return false;
    }
    return k.code != key::CtrlC;
  });
  KeyContextScope scope(kb, KeyContext{"", 0, "XNEV", true});
  keys->key(key::Ins).key(22, true).key(3, true).key(key::PgDn).key(key::Enter);
  std::vector<int> got;
  for (int i = 0; i < 7; ++i) got.push_back(kb.waitKey().code);
  EXPECT_EQ(got, (std::vector<int>{key::Ins, '1', '2', '3', '4', key::PgDn, key::Enter}));
  EXPECT_EQ(seen.size(), 5u);  // the stuffed keys do not pass the filter again
  EXPECT_EQ(kb.nextKey(), 0);
}

TEST_F(KeyboardFixture, InkeyFunctionInExpressions) {
  keys->key('m');
  Value secs[1] = {Value::integer(0)};
  EXPECT_EQ((*rt.functions().find("INKEY"))(rt, Args(secs, 1)).asNum(), 'm');
  Value none[1];
  EXPECT_EQ((*rt.functions().find("LASTKEY"))(rt, Args(none, 0)).asNum(), 'm');
  EXPECT_EQ((*rt.functions().find("NEXTKEY"))(rt, Args(none, 0)).asNum(), 0);
}

}  // namespace
}  // namespace rt
