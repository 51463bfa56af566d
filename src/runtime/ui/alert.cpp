/*
 * Shows a modal message box. The message is split at semicolons into centred lines inside a double
 * frame in the middle of the screen, and the buttons sit on the row above the bottom frame. A key
 * loop moves the highlight or picks a button. The covered area and the cursor shape and position
 * are saved before drawing and put back before the 1-based button number, or 0 for Esc, is
 * returned.
 */
#include "runtime/ui/alert.h"

#include <algorithm>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace rt {

namespace {
std::vector<Bytes> splitLines(std::string_view s) {
  std::vector<Bytes> out;
  size_t start = 0;
  for (;;) {
    // Every semicolon ends a line, so "a;;b" gives three lines with an empty middle one, and text
    // without a semicolon gives one line.
    size_t p = s.find(';', start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? s.npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}
}  // namespace

int alert(Runtime& rt, std::string_view message852, const std::vector<Bytes>& buttonsIn,
          std::string_view colors) {
  Screen& scr = rt.screen();
  std::vector<Bytes> buttons = buttonsIn.empty() ? std::vector<Bytes>{"Ok"} : buttonsIn;
  std::vector<Bytes> lines = splitLines(message852);

  // The box works on a copy of the screen's colour set, so applying the colors string leaves the
  // screen's own colours unchanged.
  ColorSet cs = scr.colors();
  cs.apply(colors);
  Attr boxAttr = cs[ColorSlot::Standard];
  Attr selAttr = cs[ColorSlot::Enhanced];

  // Each button shows as " text ", two blanks between buttons.
  int buttonsWidth = 0;
  // Example: buttons "Yes" and "No" give (3+2) + (2+2) + 2 for the one gap between them, which is
  // 11.
  for (const auto& b : buttons) buttonsWidth += static_cast<int>(b.size()) + 2;
  buttonsWidth += 2 * (static_cast<int>(buttons.size()) - 1);
  int inner = buttonsWidth;
  for (const auto& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  // inner is the width inside the frame: the longest line or the button row plus two blanks on
  // each side. It is capped so that the two frame columns still fit on the screen.
  inner = std::min(inner + 4, Screen::kCols - 2);
  // The height counts the top frame, the lines, a blank row, the button row and the bottom frame.
  // A message too tall for the screen loses its extra lines.
  int height = static_cast<int>(lines.size()) + 4;
  if (height > Screen::kRows) {
    lines.resize(Screen::kRows - 4);
    height = Screen::kRows;
  }
  int top = (Screen::kRows - height) / 2;
  int left = (Screen::kCols - inner - 2) / 2;
  int bottom = top + height - 1, right = left + inner + 1;

  Bytes saved = scr.save(top, left, bottom, right);
  int oldRow = scr.row(), oldCol = scr.col();
  CursorShape oldShape = scr.setCursor(CursorShape::None);

  scr.dispBegin();
  scr.fill(top, left, bottom, right, Cell{' ', boxAttr});
  scr.box(top, left, bottom, right, frame::kDouble, boxAttr);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    // A line wider than the box is cut, and its centring is computed from the cut length.
    if (static_cast<int>(l.size()) > inner) l = l.substr(0, inner);
    int col = left + 1 + (inner - static_cast<int>(l.size())) / 2;
    scr.say(top + 1 + static_cast<int>(i), col, l, boxAttr);
  }
  scr.dispEnd();

  std::vector<int> pos;
  // The button row is centred inside the box. Each button steps by its text plus its two padding
  // blanks plus the two-blank gap, the same sum used in buttonsWidth.
  int col = left + 1 + std::max(0, (inner - buttonsWidth) / 2);
  for (const auto& b : buttons) {
    pos.push_back(col);
    col += static_cast<int>(b.size()) + 4;
  }
  int btnRow = bottom - 1;
  auto drawButtons = [&](int cur) {
    scr.dispBegin();
    for (size_t i = 0; i < buttons.size(); ++i)
      scr.say(btnRow, pos[i], " " + buttons[i] + " ",
              static_cast<int>(i) == cur ? selAttr : boxAttr);
    scr.dispEnd();
  };

  int n = static_cast<int>(buttons.size());
  int cur = 0, choice = -1;
  KeyContextScope ctx(rt.keyboard(),
                      KeyContext{rt.currentRoutine() ? rt.currentRoutine()->name : "",
                                 rt.currentRoutine() ? rt.currentRoutine()->line : 0,
                                 {},
                                 false});
  while (choice < 0) {
    drawButtons(cur);
    KeyEvent k = rt.keyboard().waitKey();
    switch (k.code) {
      case key::Left:
      case key::ShiftTab:
        // Adding n-1 instead of subtracting 1 keeps the value non-negative, so Left on the first
        // button wraps to the last.
        cur = (cur + n - 1) % n;
        break;
      case key::Right:
      case key::Tab:
        cur = (cur + 1) % n;
        break;
      case key::Enter:
        choice = cur + 1;
        break;
      case key::Esc:
        choice = 0;
        break;
      default:
        // Only codes 32 to 255 are compared. The first button whose first character matches,
        // ignoring case, is chosen at once without Enter, and keys that match nothing are ignored.
        if (k.code >= 32 && k.code <= 255) {
          unsigned char u = cp::upper(static_cast<unsigned char>(k.code));
          for (int i = 0; i < n; ++i) {
            if (!buttons[i].empty() && cp::upper(static_cast<unsigned char>(buttons[i][0])) == u) {
              choice = i + 1;
              break;
            }
          }
        }
        break;
    }
  }

  // The covered area comes back first, then the cursor shape and position.
  scr.restore(top, left, bottom, right, saved);
  scr.setCursor(oldShape);
  scr.setPos(oldRow, oldCol);
  return choice;
}

}  // namespace rt
