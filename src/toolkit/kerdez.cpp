#include "toolkit/kerdez.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "runtime/codepage.h"
#include "toolkit/windows.h"

namespace toolkit {

namespace {

int cut(double v) {
  return static_cast<int>(std::trunc(v));
}

bool canChoose(const std::vector<bool>& sel, int i) {
  return i < 0 || static_cast<size_t>(i) >= sel.size() || sel[static_cast<size_t>(i)];
}

// The list chooser the question box runs on: the items in a column, the
// highlight on one, the arrows moving it over the choosable ones; every other
// key goes to the user function, whose answer decides.
using UserFn = std::function<int(int mode, int current, int row)>;

int chooseList(rt::Runtime& rt, int top, int left, int bottom, int right,
               const std::vector<rt::Bytes>& items, const std::vector<bool>& sel, int first,
               const UserFn& user) {
  rt::Screen& s = rt.screen();
  const int n = static_cast<int>(items.size());
  const int rows = std::max(1, bottom - top + 1);
  const int width = std::max(0, right - left + 1);
  auto nextChoosable = [&](int from, int step) {
    for (int i = from; i >= 0 && i < n; i += step)
      if (canChoose(sel, i)) return i;
    return -1;
  };
  int cur = nextChoosable(std::clamp(first - 1, 0, std::max(0, n - 1)), 1);
  if (cur < 0) cur = nextChoosable(std::min(first - 1, n - 1), -1);
  if (cur < 0) {
    user(ac::NoItem, 0, 0);
    return 0;
  }
  int scroll = 0;
  auto draw = [&] {
    if (cur < scroll) scroll = cur;
    if (cur >= scroll + rows) scroll = cur - rows + 1;
    s.dispBegin();
    for (int r = 0; r < rows; ++r) {
      int i = scroll + r;
      rt::Bytes text = i < n ? items[static_cast<size_t>(i)] : rt::Bytes();
      text.resize(static_cast<size_t>(width), ' ');
      rt::ColorSlot slot = i == cur                      ? rt::ColorSlot::Enhanced
                           : i < n && !canChoose(sel, i) ? rt::ColorSlot::Unselected
                                                         : rt::ColorSlot::Standard;
      s.say(top + r, left, text, slot);
    }
    s.setPos(top + cur - scroll, left);
    s.dispEnd();
  };
  draw();
  for (;;) {
    rt::KeyEvent k = rt.keyboard().waitKey();
    int mode = -1;
    switch (k.code) {
      case rt::key::Up: {
        int p = nextChoosable(cur - 1, -1);
        if (p < 0)
          mode = ac::HitTop;
        else
          cur = p;
        break;
      }
      case rt::key::Down: {
        int p = nextChoosable(cur + 1, 1);
        if (p < 0)
          mode = ac::HitBottom;
        else
          cur = p;
        break;
      }
      case rt::key::Home:
      case rt::key::CtrlPgUp:
        cur = nextChoosable(0, 1);
        break;
      case rt::key::End:
      case rt::key::CtrlPgDn:
        cur = nextChoosable(n - 1, -1);
        break;
      case rt::key::PgUp:
        if (!k.ctrl) {
          int p = nextChoosable(std::max(0, cur - rows), 1);
          if (p >= 0 && p < cur) cur = p;
          break;
        }
        mode = ac::Exception;
        break;
      case rt::key::PgDn:
        if (!k.ctrl) {
          int p = nextChoosable(std::min(n - 1, cur + rows), -1);
          if (p > cur) cur = p;
          break;
        }
        mode = ac::Exception;
        break;
      default:
        mode = ac::Exception;
    }
    draw();
    if (mode < 0 && rt.keyboard().nextKey() == 0) mode = ac::Idle;
    if (mode < 0) continue;
    int answer = user(mode, cur + 1, cur - scroll);
    if (answer == ac::Abort) return 0;
    if (answer == ac::Select) return cur + 1;
    if (answer == ac::Goto) {
      unsigned char want = rt::cp::upper(static_cast<unsigned char>(k.code & 0xFF));
      for (int step = 1; step <= n; ++step) {
        int i = (cur + step) % n;
        const rt::Bytes& it = items[static_cast<size_t>(i)];
        if (canChoose(sel, i) && !it.empty() &&
            rt::cp::upper(static_cast<unsigned char>(it[0])) == want) {
          cur = i;
          break;
        }
      }
      draw();
    }
  }
}

bool isLetter(int code) {
  return code > 32 && code < 256 && rt::cp::isAlpha(static_cast<unsigned char>(code));
}

}  // namespace

KerdezGeometry kerdezGeometry(int lines, int choices, int width, bool centred, bool emptyText) {
  double bottom = centred ? 24 - (25 - choices - lines - 3) / 2.0 : 21;
  double right = centred ? 79 - (80 - width - 6) / 2.0 : 76;
  double top = bottom - choices - 2 - lines;
  double left = right - width - 6;
  KerdezGeometry g;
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
  if (mode == ac::NoItem) return ac::Abort;
  if (mode != ac::Exception) return ac::Continue;
  int key = rt.keyboard().lastKey();
  if (key == rt::key::Enter) return ac::Select;
  if (key == rt::key::Esc) return ac::Abort;
  if (isLetter(key)) {
    unsigned char up = rt::cp::upper(static_cast<unsigned char>(key));
    for (const rt::Bytes& c : choices) {
      if (!c.empty() && rt::cp::upper(static_cast<unsigned char>(c[0])) == up) {
        rt.keyboard().clear();
        return ac::Goto;
      }
    }
  }
  return ac::Continue;
}

int KERDEZ(rt::Runtime& rt, const std::vector<rt::Bytes>& lines,
           const std::vector<rt::Bytes>& choices, const KerdezOptions& o) {
  rt::Screen& s = rt.screen();
  rt::Bytes device = rt.device().setDevice("SCREEN");

  size_t w = 0;
  for (const rt::Bytes& l : lines) w = std::max(w, l.size());
  for (const rt::Bytes& c : choices) w = std::max(w, c.size());
  w = std::min<size_t>(w, 70);
  bool emptyText = lines.empty() || (lines.size() == 1 && lines[0].empty());
  int nLines = static_cast<int>(lines.size());
  KerdezGeometry g = kerdezGeometry(nLines, static_cast<int>(choices.size()), static_cast<int>(w),
                                    o.centred, emptyText);

  rt::Bytes screen = s.saveAll();
  int row = s.row(), col = s.col();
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
  return chooseList(rt, g.listTop, g.listLeft, g.listBottom, g.listRight, choices, o.selectable,
                    o.first,
                    [&](int mode, int cur, int r) { return KERDFUNC(rt, mode, cur, r, choices); });
}

void registerKerdezFunction(rt::Runtime& rt) {
  rt.functions().add("KERDEZ", [](rt::Runtime& r, rt::Args a) {
    std::vector<rt::Bytes> lines, choices;
    KerdezOptions o;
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
      for (size_t i = 1; i < a.size() && i <= 6; ++i)
        choices.push_back(a[i].isStr() ? a[i].asStr() : rt::Bytes());
    }
    return rt::Value::integer(KERDEZ(r, lines, choices, o));
  });
}

}  // namespace toolkit
