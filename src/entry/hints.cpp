// The hint box of the entry fields, the bottom-row menu of the paged form and
// the income shown beside a revenue/cost pair.
#include <algorithm>

#include "entry/forms.h"
#include "runtime/core/picture.h"
#include "runtime/term/screen.h"
#include "runtime/ui/menu.h"
#include "toolkit/windows.h"

namespace entry {

namespace {

// The one hint box that can be open: what it covers and where.
struct HintBox {
  bool open = false;
  int top = 0, left = 0, bottom = 0, right = 0;
  rt::Bytes saved;
};

}  // namespace

bool GET_MESS(rt::Runtime& rt, std::string_view mode, const std::vector<rt::Bytes>& lines, int top,
              int left, std::string_view colors, std::string_view textColor) {
  rt::Screen& s = rt.screen();
  HintBox& box = rt.extension<HintBox>();
  if (mode == "ki") {
    if (box.open) s.restore(box.top, box.left, box.bottom, box.right, box.saved);
    box.open = false;
    return true;
  }
  // A box left open by a read that ended with Esc belongs to a screen that
  // is gone: it is forgotten, not given back.
  size_t longest = 0;
  for (const rt::Bytes& l : lines) longest = std::max(longest, l.size());
  int width = static_cast<int>(longest) + 4;
  if (left + width > 79) left = 78 - width;
  int n = static_cast<int>(lines.size());
  box = HintBox{true, top, left, top + n, left + width, {}};
  box.saved = s.save(box.top, box.left, box.bottom, box.right);

  std::string_view pair = colors.empty() ? std::string_view("g,n/w") : colors;
  if (s.isColor()) pair = "g,n/g";
  size_t comma = pair.find(',');
  std::string_view frameColor = pair.substr(0, comma);
  std::string_view titleColor = comma == std::string_view::npos ? "" : pair.substr(comma + 1);
  rt::Attr frameAttr = rt::color::parsePair(frameColor).value_or(s.attr(rt::ColorSlot::Standard));
  rt::Attr titleAttr = rt::color::parsePair(titleColor).value_or(frameAttr);
  rt::Attr textAttr =
      rt::color::parsePair(textColor.empty() ? "gr" : textColor).value_or(frameAttr);

  s.dispBegin();
  s.box(box.top, box.left, box.bottom, box.right, rt::frame::kSingle + " ", frameAttr);
  if (n > 0 && !lines[0].empty()) {
    int span = width - 1;
    int col = left + 1 + (span - static_cast<int>(lines[0].size())) / 2;
    s.say(top, std::max(col, left + 1), lines[0], titleAttr);
  }
  for (int i = 1; i < n; ++i) s.say(top + i, left + 2, lines[static_cast<size_t>(i)], textAttr);
  s.dispEnd();
  return true;
}

char ALSOMENU(rt::Runtime& rt, const std::vector<rt::Bytes>& prompts, std::string_view title) {
  RT_ROUTINE(rt, "ALSOMENU");
  rt::Screen& s = rt.screen();
  std::string oldColor = s.setColor(s.isColor() ? "gr+/n,w+/g" : "w/n,i");
  toolkit::WOPENC(rt, 24, 0, 24, 79);
  int col = 0;
  if (!title.empty()) {
    s.say(24, 0, rt::Bytes(title) + " ", *rt::color::parsePair("gr"));
    col = static_cast<int>(title.size()) + 1;
  }
  for (const rt::Bytes& p : prompts) {
    rt::atPrompt(rt, 24, col, p);
    col += static_cast<int>(p.size()) + 3;
  }
  int choice = rt::menuTo(rt, 1);
  toolkit::WCLOSEC(rt);
  s.setColor(oldColor);
  if (choice <= 0 || choice > static_cast<int>(prompts.size())) return 27;
  const rt::Bytes& p = prompts[static_cast<size_t>(choice - 1)];
  return p.empty() ? 27 : p[0];
}

bool MELLEJOV(rt::Runtime& rt, double amount, int row, int col) {
  rt.screen().say(row, col,
                  rt::transform(rt.sets(), rt::Value::num(amount, 10, 0), "@Z 999999999"));
  return true;
}

}  // namespace entry
