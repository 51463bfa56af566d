/*
 * Keeps a stack of opened windows in the Runtime's extension slot. WOPENC saves the covered
 * rectangle and the cursor, pushes the entry and only then draws; WCLOSEC pops the top entry and
 * restores both; WOFFMAX reports the top entry's inner edges. Opens and closes therefore pair up
 * in last-in order. DOBOZ and KEPFO draw directly without touching the stack, and
 * registerWindowFunctions exposes all five to expressions.
 */
#include "toolkit/windows.h"

#include <cstdio>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/ui/get.h"

namespace toolkit {

using namespace rt::literals;

namespace {

// "frame,title": split at the first comma; an empty or missing half is the
// current colour.
struct WindowColors {
  rt::Attr frame;
  rt::Attr title;
};

// With no comma, find gives npos, so both halves are the whole string and "w/b" colours frame and
// title alike; a half that parsePair rejects falls back to the Standard slot's attribute.
WindowColors splitColors(rt::Screen& s, std::string_view colors) {
  rt::Attr std = s.attr(rt::ColorSlot::Standard);
  if (colors.empty()) return {std, std};
  size_t comma = colors.find(',');
  std::string_view f = colors.substr(0, comma);
  std::string_view t = comma == std::string_view::npos ? f : colors.substr(comma + 1);
  return {rt::color::parsePair(f).value_or(std), rt::color::parsePair(t).value_or(std)};
}

// A missing or non-numeric argument gives def; the cast truncates, so 3.7 becomes 3.
int intArg(const rt::Args& a, size_t i, int def = 0) {
  return i < a.size() && a[i].isNum() ? static_cast<int>(a[i].asNum()) : def;
}
std::string_view strArg(const rt::Args& a, size_t i) {
  return i < a.size() && a[i].isStr() ? std::string_view(a[i].asStr()) : std::string_view();
}

}  // namespace

WindowStack& windows(rt::Runtime& rt) {
  return rt.extension<WindowStack>();
}

int WOPENC(rt::Runtime& rt, int top, int left, int bottom, int right, std::string_view frame852,
           std::string_view title852, std::string_view colors) {
  rt::Screen& s = rt.screen();
  WindowStack& ws = windows(rt);
  Window w;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  // The covered cells and the cursor are saved before the rectangle is cleared, and the window is
  // pushed before drawing so that WOFFMAX below already measures it.
  w.saved = s.save(top, left, bottom, right);
  w.framed = !frame852.empty();
  w.cursorRow = s.row();
  w.cursorCol = s.col();
  ws.open.push_back(std::move(w));

  WindowColors c = splitColors(s, colors);
  s.dispBegin();
  s.clearRegion(top, left, bottom, right);
  if (!frame852.empty()) s.box(top, left, bottom, right, frame852.substr(0, 8), c.frame);
  if (!title852.empty()) {
    // Centred on the top row: left 10, right 29 and a 6-column title give column 10 + (20 - 6) / 2
    // = 17.
    int col = left + (right - left + 1 - static_cast<int>(title852.size())) / 2;
    s.say(top, col, title852, c.title);
  }
  s.setPos(WOFFMAX(rt, 1), WOFFMAX(rt, 2));
  s.dispEnd();
  return static_cast<int>(ws.open.size());
}

void WCLOSEC(rt::Runtime& rt) {
  WindowStack& ws = windows(rt);
  if (ws.open.empty()) return;
  // Moved out before the pop so the saved cells outlive the stack entry.
  Window w = std::move(ws.open.back());
  ws.open.pop_back();
  rt::Screen& s = rt.screen();
  s.dispBegin();
  s.restore(w.top, w.left, w.bottom, w.right, w.saved);
  s.setPos(w.cursorRow, w.cursorCol);
  s.dispEnd();
}

int WOFFMAX(rt::Runtime& rt, int n) {
  WindowStack& ws = windows(rt);
  if (ws.open.empty()) return 0;
  const Window& w = ws.open.back();
  // A frame takes one cell from each edge: a framed window 5,10,15,40 gives 6, 11, 14 and 39 for n
  // = 1 to 4.
  int f = w.framed ? 1 : 0;
  switch (n) {
    case 1:
      return w.top + f;
    case 2:
      return w.left + f;
    case 3:
      return w.bottom - f;
    case 4:
      return w.right - f;
    default:
      return 0;
  }
}

int DOBOZ(rt::Runtime& rt, int top, int left, int bottom, int right, std::string_view color) {
  rt::Screen& s = rt.screen();
  std::string old;
  if (!color.empty()) old = s.setColor(color);
  s.dispBegin();
  s.clearRegion(top, left, bottom, right);
  s.box(top, left, bottom, right, rt::frame::kSingle);
  s.dispEnd();
  if (!color.empty()) s.setColor(old);
  return 0;
}

rt::Date today(rt::Runtime& rt) {
  return rt.today();
}

void KEPFO(rt::Runtime& rt) {
  rt::Screen& s = rt.screen();
  s.dispBegin();
  s.clear();
  rt.gets().clearGets();  // CLEAR also drops the fields put but not read
  s.setColor(s.isColor() ? "g/n,g+/gr,n,n" : "w/n,i,n,n,w/n");
  s.box(1, 0, 23, 79, rt::frame::kDouble);
  // One ╠, 78 ═ and one ╣ make 80 columns, meeting the double frame at columns 0 and 79.
  rt::Bytes sep = "╠"_852 + rt::Bytes(78, "═"_852[0]) + "╣"_852;
  s.say(4, 0, sep);
  int y, m, d;
  rt::splitDate(today(rt), y, m, d);
  char buf[48];
  // The ten characters start at column 68 and end at 77, inside the frame's right edge at 79.
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", y, m, d);
  s.say(2, 68, buf);
  s.dispEnd();
}

void registerWindowFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  // Arguments are taken by position through intArg and strArg, so a missing one becomes 0 or an
  // empty view.
  f.add("WOPENC", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::integer(WOPENC(r, intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3),
                                     strArg(a, 4), strArg(a, 5), strArg(a, 6)));
  });
  f.add("WCLOSEC", [](rt::Runtime& r, rt::Args) {
    WCLOSEC(r);
    return rt::Value();
  });
  f.add("_WOFFMAX",
        [](rt::Runtime& r, rt::Args a) { return rt::Value::integer(WOFFMAX(r, intArg(a, 0))); });
  f.add("DOBOZ", [](rt::Runtime& r, rt::Args a) {
    return rt::Value::integer(
        DOBOZ(r, intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3), strArg(a, 4)));
  });
  f.add("KEPFO", [](rt::Runtime& r, rt::Args) {
    KEPFO(r);
    return rt::Value();
  });
}

}  // namespace toolkit
