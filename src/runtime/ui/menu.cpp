/*
 * Implements the prompt menu. atPrompt draws each prompt at once and queues it in the runtime's
 * MenuState; menuTo later takes the whole queue, highlights one prompt and loops on keys until a
 * choice or Esc. The highlighted prompt's message is drawn on the message row, whose previous
 * content is saved before the loop and put back after it. The memvar overload wraps the numeric
 * one, reading the starting choice from the variable and writing the result to it.
 */
#include "runtime/ui/menu.h"

#include <algorithm>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace rt {

void atPrompt(Runtime& rt, int row, int col, std::string_view text852,
              std::string_view message852) {
  rt.screen().say(row, col, text852, ColorSlot::Standard);
  rt.menus().pending.push_back(MenuPrompt{row, col, Bytes(text852), Bytes(message852)});
}

namespace {
// Returns 0 for an empty or all-blank prompt. No key in the accepted range equals 0, so such a
// prompt cannot be picked by its first character.
unsigned char firstNonBlank(const Bytes& s) {
  for (unsigned char c : s)
    if (c != ' ') return c;
  return 0;
}
}  // namespace

int menuTo(Runtime& rt, int initial) {
  // Taken out at once: a hot key running inside may build a menu of its own.
  std::vector<MenuPrompt> items = std::move(rt.menus().pending);
  rt.menus().pending.clear();
  int n = static_cast<int>(items.size());
  if (n == 0) return 0;

  Screen& scr = rt.screen();
  Keyboard& kb = rt.keyboard();
  const Sets& sets = rt.sets();
  // cur is 0-based: initial 2 with three prompts gives cur 1, while 0 or 4 gives cur 0.
  int cur = (initial >= 1 && initial <= n) ? initial - 1 : 0;
  int msgRow = sets.messageRow;
  bool messages = msgRow >= 0 && msgRow < Screen::kRows;
  Bytes savedMsgRow;
  if (messages) savedMsgRow = scr.save(msgRow, 0, msgRow, Screen::kCols - 1);
  int msgCol = 0, msgLen = 0;

  auto show = [&](int i, bool hi) {
    scr.say(items[i].row, items[i].col, items[i].text,
            hi ? ColorSlot::Enhanced : ColorSlot::Standard);
  };
  auto showMessage = [&](int i) {
    if (!messages) return;
    // The old message's span is blanked first, so a shorter new message leaves no tail of the
    // previous one.
    if (msgLen > 0) scr.say(msgRow, msgCol, Bytes(msgLen, ' '), ColorSlot::Standard);
    const Bytes& m = items[i].message;
    msgLen = static_cast<int>(m.size());
    msgCol = sets.messageCenter ? std::max(0, (Screen::kCols - msgLen) / 2) : 0;
    if (msgLen > 0) scr.say(msgRow, msgCol, m, ColorSlot::Standard);
  };

  CursorShape oldShape = scr.setCursor(CursorShape::None);
  const Routine* r = rt.currentRoutine();
  KeyContextScope ctx(kb, KeyContext{r ? r->name : "", r ? r->line : 0, {}, false});

  scr.dispBegin();
  for (int i = 0; i < n; ++i) show(i, i == cur);
  showMessage(cur);
  scr.dispEnd();

  auto moveTo = [&](int to) {
    if (to == cur) return;
    scr.dispBegin();
    show(cur, false);
    cur = to;
    show(cur, true);
    showMessage(cur);
    scr.dispEnd();
  };

  int choice = -1;
  while (choice < 0) {
    KeyEvent k = kb.waitKey();
    switch (k.code) {
      case key::Up:
      case key::Left:
        if (cur > 0)
          moveTo(cur - 1);
        else if (sets.wrap)
          moveTo(n - 1);
        break;
      case key::Down:
      case key::Right:
        if (cur < n - 1)
          moveTo(cur + 1);
        else if (sets.wrap)
          moveTo(0);
        break;
      case key::Home:
        moveTo(0);
        break;
      case key::End:
        moveTo(n - 1);
        break;
      case key::Enter:
      case key::PgUp:
        choice = cur + 1;
        break;
      case key::PgDn:  // code 3 with Ctrl is Ctrl+C, not PgDn
        if (!k.ctrl) choice = cur + 1;
        break;
      case key::Esc:
        choice = 0;
        break;
      default:
        // Only bytes 33 to 255 are matched. The first prompt in list order whose first non-blank
        // character equals the key is chosen.
        if (k.code > 32 && k.code <= 255) {
          unsigned char u = cp::upper(static_cast<unsigned char>(k.code));
          for (int i = 0; i < n; ++i) {
            if (cp::upper(firstNonBlank(items[i].text)) == u) {
              moveTo(i);
              choice = i + 1;
              break;
            }
          }
        }
        break;
    }
  }
  if (messages) scr.restore(msgRow, 0, msgRow, Screen::kCols - 1, savedMsgRow);
  scr.setCursor(oldShape);
  return choice;
}

int menuTo(Runtime& rt, std::string_view memvarName) {
  Value* v = rt.memvars().find(memvarName);
  // A missing or non-numeric memvar gives 0, which menuTo turns into the first prompt. The result,
  // 0 on Esc, is always assigned back.
  int initial = (v && v->isNum()) ? static_cast<int>(v->asNum()) : 0;
  int choice = menuTo(rt, initial);
  rt.memvars().assign(memvarName, Value::integer(choice));
  return choice;
}

}  // namespace rt
