/*
 * A framed question box: text lines on top and a choice list below, read through rt::achoice.
 * kerdezGeometry places the box, either centred or anchored at the bottom right. KERDFUNC
 * interprets keys for the chooser. KERDEZ saves the screen, cursor, colour and output device and
 * restores them through its Restore guard. registerKerdezFunction maps the language's argument
 * forms onto KERDEZ.
 */
#include "toolkit/kerdez.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/codepage.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/achoice.h"
#include "runtime/ui/device.h"
#include "toolkit/windows.h"

namespace toolkit {

namespace {

// Truncates toward zero, so the half rows and half columns produced by centring are dropped.
int cut(double v) {
  return static_cast<int>(std::trunc(v));
}

// Only codes 33 to 255 that the code page calls alphabetic count; space and extended keys above
// 255 are excluded.
bool isLetter(int code) {
  return code > 32 && code < 256 && rt::cp::isAlpha(static_cast<unsigned char>(code));
}

}  // namespace

// Example, centred, with 1 line, 2 choices and width 20: bottom is 14.5, right 52, top 9.5 and
// left 26. The frame becomes 9,26 to 14,52, the text starts at 10,28 and the list spans 12,28 to
// 13,51.
KerdezGeometry kerdezGeometry(int lines, int choices, int width, bool centred, bool emptyText) {
  double bottom = centred ? 24 - (25 - choices - lines - 3) / 2.0 : 21;
  double right = centred ? 79 - (80 - width - 6) / 2.0 : 76;
  double top = bottom - choices - 2 - lines;
  double left = right - width - 6;
  KerdezGeometry g;
  // With no text, only the frame's top moves down two rows; the list position stays the same.
  g.top = cut(top + (emptyText ? 2 : 0));
  g.left = cut(left);
  g.bottom = cut(bottom);
  g.right = cut(right);
  g.textRow = cut(top + 1);
  g.textCol = cut(left + 2);
  g.listTop = cut(top + 2 + lines);
  g.listLeft = cut(left + 2);
  g.listBottom = cut(bottom - 1);
  g.listRight = cut(right - 1);
  return g;
}

int KERDFUNC(rt::Runtime& rt, int mode, int, int, const std::vector<rt::Bytes>& choices) {
  // NoItem means nothing can be chosen, so the box closes and returns 0.
  if (mode == rt::ac::NoItem) return rt::ac::Abort;
  if (mode != rt::ac::Exception) return rt::ac::Continue;
  int key = rt.keyboard().lastKey();
  if (key == rt::key::Enter) return rt::ac::Select;
  if (key == rt::key::Esc) return rt::ac::Abort;
  if (isLetter(key)) {
    unsigned char up = rt::cp::upper(static_cast<unsigned char>(key));
    for (const rt::Bytes& c : choices) {
      if (!c.empty() && rt::cp::upper(static_cast<unsigned char>(c[0])) == up) {
        // The buffer is emptied so the letter is not processed again once the chooser has moved.
        rt.keyboard().clear();
        return rt::ac::Goto;
      }
    }
  }
  return rt::ac::Continue;
}

int KERDEZ(rt::Runtime& rt, const std::vector<rt::Bytes>& lines,
           const std::vector<rt::Bytes>& choices, const KerdezOptions& o) {
  rt::Screen& s = rt.screen();
  rt::Bytes device = rt.device().setDevice("SCREEN");

  size_t w = 0;
  // The box is as wide as the widest line or choice, capped at 70 columns.
  for (const rt::Bytes& l : lines) w = std::max(w, l.size());
  for (const rt::Bytes& c : choices) w = std::max(w, c.size());
  w = std::min<size_t>(w, 70);
  bool emptyText = lines.empty() || (lines.size() == 1 && lines[0].empty());
  int nLines = static_cast<int>(lines.size());
  KerdezGeometry g = kerdezGeometry(nLines, static_cast<int>(choices.size()), static_cast<int>(w),
                                    o.centred, emptyText);

  rt::Bytes screen = s.saveAll();
  int row = s.row(), col = s.col();
  // Picks the colour scheme for a colour or monochrome screen. The previous colour is kept for
  // Restore.
  std::string color = s.setColor(s.isColor() ? "n/bg,bg+/n,,,n+/bg" : "w/n,i,,,w/n");
  struct Restore {
    rt::Runtime& rt;
    rt::Bytes& screen;
    int row, col;
    std::string& color;
    rt::Bytes& device;
    ~Restore() {
      rt::Screen& s = rt.screen();
      s.dispBegin();
      s.restoreAll(screen);
      s.setPos(row, col);
      s.setColor(color);
      s.dispEnd();
      rt.device().setDevice(device);
    }
  } restore{rt, screen, row, col, color, device};

  s.dispBegin();
  DOBOZ(rt, g.top, g.left, g.bottom, g.right);
  for (size_t i = 0; i < lines.size(); ++i)
    s.say(g.textRow + static_cast<int>(i), g.textCol, lines[i]);
  s.dispEnd();
  rt::AChoice ac;
  ac.top = g.listTop;
  ac.left = g.listLeft;
  ac.bottom = g.listBottom;
  ac.right = g.listRight;
  ac.items = choices;
  ac.selectable = o.selectable;
  ac.initial = o.first;
  // The lambda captures choices by reference, which holds because it is used only during the
  // achoice call below.
  ac.fn = [&choices](rt::Runtime& r, int mode, int item, int row) {
    return KERDFUNC(r, mode, item, row, choices);
  };
  // Returns the achoice result directly: the number of the choice, or 0.
  return rt::achoice(rt, ac);
}

void registerKerdezFunction(rt::Runtime& rt) {
  rt.functions().add("KERDEZ", [](rt::Runtime& r, rt::Args a) {
    std::vector<rt::Bytes> lines, choices;
    KerdezOptions o;
    // An array first argument gives one line per element, with non-strings as empty lines;
    // otherwise the single text forms one line.
    if (!a.empty() && a[0].isArray()) {
      for (const rt::Value& v : *a[0].asArray())
        lines.push_back(v.isStr() ? v.asStr() : rt::Bytes());
    } else {
      lines.push_back(!a.empty() && a[0].isStr() ? a[0].asStr() : rt::Bytes());
    }
    if (a.size() > 1 && a[1].isArray()) {
      for (const rt::Value& v : *a[1].asArray()) choices.push_back(v.isStr() ? v.asStr() : "");
      if (a.size() > 2 && a[2].isLogical()) {
        o.selectable.assign(choices.size(), a[2].asLogical());
      } else if (a.size() > 2 && a[2].isArray()) {
        for (const rt::Value& v : *a[2].asArray())
          o.selectable.push_back(!v.isLogical() || v.asLogical());
      }
      if (a.size() > 3 && a[3].isNum()) o.first = static_cast<int>(a[3].asNum());
      if (a.size() > 4 && a[4].isLogical()) o.centred = a[4].asLogical();
    } else {
      // In the plain form, the second to seventh arguments become up to six choices, and any
      // argument beyond those is ignored.
      for (size_t i = 1; i < a.size() && i <= 6; ++i)
        choices.push_back(a[i].isStr() ? a[i].asStr() : rt::Bytes());
    }
    return rt::Value::integer(KERDEZ(r, lines, choices, o));
  });
}

}  // namespace toolkit
