/*
 * Runs the item chooser. Chooser keeps the current item cur_ and the first shown item first_, and
 * every row it draws is derived from those two. Movement keys change them; dead ends and all other
 * keys become a mode that is passed to the user function or, without one, handled by built-in
 * rules. selectableFlags turns a script value into per-item flags, and achoice hides the cursor
 * around the run. Positions inside Chooser are 0-based, while the result is 1-based with 0 for no
 * choice.
 */
#include "runtime/ui/achoice.h"

#include <algorithm>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace rt {

std::vector<bool> selectableFlags(const Value& v, size_t items) {
  // The vector starts all true, so items past the end of a short array, non-logical entries and
  // any other value type stay selectable.
  std::vector<bool> out(items, true);
  if (v.isLogical()) {
    std::fill(out.begin(), out.end(), v.asLogical());
  } else if (v.isArray()) {
    const Array& a = *v.asArray();
    for (size_t i = 0; i < items && i < a.size(); ++i)
      if (a[i].isLogical()) out[i] = a[i].asLogical();
  }
  return out;
}

namespace {

class Chooser {
 public:
  Chooser(Runtime& rt, const AChoice& a) : rt_(rt), a_(a), scr_(rt.screen()) {
    n_ = static_cast<int>(a.items.size());
    // rows_ is at least 1 even when bottom is above top, and width_ is never negative, because
    // drawRow uses it as a resize length.
    rows_ = std::max(1, a.bottom - a.top + 1);
    width_ = std::max(0, a.right - a.left + 1);
  }

  int run();

 private:
  bool can(int i) const {  // 0-based
    // Indices past the end of the selectable vector count as choosable, which keeps AChoice's rule
    // for a short list.
    return i >= 0 && i < n_ && (i >= static_cast<int>(a_.selectable.size()) || a_.selectable[i]);
  }
  bool anySelectable() const {
    for (int i = 0; i < n_; ++i)
      if (can(i)) return true;
    return false;
  }
  // The nearest choosable item from i in direction d (+1/-1), or -1.
  int find(int i, int d) const {
    // The starting index is tested first, so find(i, d) returns i itself when it is choosable.
    for (; i >= 0 && i < n_; i += d)
      if (can(i)) return i;
    return -1;
  }
  void drawRow(int r) {
    int i = first_ + r;
    Bytes text;
    Attr at = scr_.attr(ColorSlot::Standard);
    // Rows past the last item are drawn as blanks in the standard colour, which clears the rest of
    // the window for a short list.
    if (i < n_) {
      text = a_.items[i];
      if (i == cur_)
        at = scr_.attr(ColorSlot::Enhanced);
      else if (!can(i))
        at = scr_.attr(ColorSlot::Unselected);
    }
    // Padding or cutting to the window width makes each row overwrite the whole line, erasing a
    // longer item that was there before.
    text.resize(width_, ' ');
    scr_.say(a_.top + r, a_.left, text, at);
  }
  void drawAll() {
    scr_.dispBegin();
    for (int r = 0; r < rows_; ++r) drawRow(r);
    scr_.dispEnd();
  }
  // Makes `to` current, scrolling as little as possible.
  void moveTo(int to) {
    if (to < 0 || to == cur_) return;
    int old = cur_;
    cur_ = to;
    // Example with rows_ 5 and first_ 0: moving to item 7 sets first_ to 3, which puts item 7 on
    // the bottom row. Moving back to item 1 from first_ 3 makes it the top row.
    if (cur_ < first_ || cur_ >= first_ + rows_) {
      if (cur_ < first_)
        first_ = cur_;
      else
        first_ = cur_ - rows_ + 1;
      drawAll();
    } else {
      scr_.dispBegin();
      // Only the two affected rows are redrawn, and the old row is skipped if it is no longer in
      // the window.
      if (old >= first_ && old < first_ + rows_) drawRow(old - first_);
      drawRow(cur_ - first_);
      scr_.dispEnd();
    }
  }
  void moveToPage(int to) {
    // A page move keeps the highlight on its window row where it can.
    int row = cur_ - first_;
    // Example with n_ 20, rows_ 5, cur_ 6 and first_ 4 (row 2): PgDn asks for 11, so f is 9. If 11
    // is choosable, first_ becomes clamp(9, 7, 11), which is 9, and the highlight stays on row 2.
    int target = std::clamp(to, 0, n_ - 1);
    int f = std::clamp(target - row, 0, std::max(0, n_ - rows_));
    int pick = find(target, to < cur_ ? -1 : 1);
    // If nothing is choosable in the direction of the move, the search goes back the other way.
    // With none in either direction nothing changes.
    if (pick < 0) pick = find(target, to < cur_ ? 1 : -1);
    if (pick < 0) return;
    // This clamp keeps pick inside the window even when f had to move because of the list's ends.
    first_ = std::clamp(f, std::max(0, pick - rows_ + 1), pick);
    cur_ = pick;
    drawAll();
  }
  int call(int mode) {
    int row = cur_ - first_;
    return a_.fn(rt_, mode, cur_ + 1, row);
  }
  // Goto: the next choosable item after the current one whose first
  // character is the key's, wrapping around; false when none.
  bool gotoLetter(int code) {
    // Only codes 32 to 255 can match a first character. Control codes and key codes above 255
    // never match.
    if (code < 32 || code > 255 || n_ == 0) return false;
    unsigned char u = cp::upper(static_cast<unsigned char>(code));
    for (int k = 1; k <= n_; ++k) {
      // k runs from 1 to n_, so the search starts just after the current item, wraps at n_ and
      // ends on the current item itself.
      int i = (cur_ + k) % n_;
      if (!can(i) || a_.items[i].empty()) continue;
      if (cp::upper(static_cast<unsigned char>(a_.items[i][0])) == u) {
        moveTo(i);
        return true;
      }
    }
    return false;
  }

  Runtime& rt_;
  const AChoice& a_;
  Screen& scr_;
  int n_ = 0, rows_ = 1, width_ = 0;
  int cur_ = 0, first_ = 0;
};

int Chooser::run() {
  // When there are no items or none can be chosen, the window is still drawn for a user function
  // and it is told once with NoItem. Its answer is ignored and the result is always 0.
  if (n_ == 0 || !anySelectable()) {
    if (a_.fn) {
      drawAll();
      call(ac::NoItem);
    }
    return 0;
  }
  // initial is clamped into 1..n_. If that item cannot be chosen, the nearest choosable one below
  // is used, else the one above; anySelectable guarantees one exists.
  cur_ = std::clamp(a_.initial, 1, n_) - 1;
  if (!can(cur_)) {
    int f = find(cur_, 1);
    cur_ = f >= 0 ? f : find(cur_, -1);
  }
  int row = std::clamp(a_.initialRow, 0, rows_ - 1);
  // Example: initialRow 3 with cur_ 1 gives first_ clamp(-2, ...), which is 0, so item 1 stands on
  // row 1 rather than row 3.
  first_ = std::clamp(cur_ - row, 0, std::max(0, n_ - rows_));
  if (cur_ < first_ || cur_ >= first_ + rows_) first_ = cur_;
  drawAll();
  Keyboard& kb = rt_.keyboard();
  const Routine* r = rt_.currentRoutine();
  KeyContextScope ctx(kb, KeyContext{r ? r->name : "", r ? r->line : 0, {}, false});

  for (;;) {
    // With nothing typed ahead the user function hears of the idle moment.
    if (a_.fn && kb.nextKey() == 0) {
      int answer = call(ac::Idle);
      if (answer == ac::Abort) return 0;
      if (answer == ac::Select) return cur_ + 1;
    }

    KeyEvent k = kb.waitKey();
    // mode stays -1 for keys that were fully handled here as moves.
    int mode = -1;  // set when the user function must hear of this key
    switch (k.code) {
      case key::Up: {
        int t = find(cur_ - 1, -1);
        if (t < 0)
          mode = ac::HitTop;
        else
          moveTo(t);
        break;
      }
      case key::Down: {
        int t = find(cur_ + 1, 1);
        if (t < 0)
          mode = ac::HitBottom;
        else
          moveTo(t);
        break;
      }
      case key::PgUp:
        if (find(cur_ - 1, -1) < 0)
          mode = ac::HitTop;
        else
          moveToPage(cur_ - rows_);
        break;
      case key::PgDn:
        // A PgDn code with ctrl set is Ctrl+C, so it goes to the user function as an exception
        // instead of paging.
        if (k.ctrl) {  // Ctrl+C: not a movement
          mode = ac::Exception;
          break;
        }
        if (find(cur_ + 1, 1) < 0)
          mode = ac::HitBottom;
        else
          moveToPage(cur_ + rows_);
        break;
      case key::CtrlPgUp:
      case key::Home:
        // Home jumps to the first choosable item; HitTop is reported only when nothing choosable
        // lies above the current item.
        if (find(cur_ - 1, -1) < 0)
          mode = ac::HitTop;
        else
          moveTo(find(0, 1));
        break;
      case key::CtrlPgDn:
      case key::End:
        if (find(cur_ + 1, 1) < 0)
          mode = ac::HitBottom;
        else
          moveTo(find(n_ - 1, -1));
        break;
      default:
        mode = ac::Exception;
        break;
    }
    if (mode < 0) continue;
    // Without a user function, reaching the top or bottom does nothing. Keys that are not moves
    // follow the built-in rules, and keys that match none of them are dropped.
    if (!a_.fn) {
      if (mode != ac::Exception) continue;
      if (k.code == key::Enter) return cur_ + 1;
      if (k.code == key::Esc || k.code == key::Left || k.code == key::Right) return 0;
      gotoLetter(k.code);
      continue;
    }
    switch (call(mode)) {
      case ac::Abort:
        return 0;
      case ac::Select:
        return cur_ + 1;
      case ac::Goto:
        // Goto searches using the key just read. Continue and any other answer keep the loop
        // running.
        gotoLetter(k.code);
        break;
      default:
        break;
    }
  }
}

}  // namespace

int achoice(Runtime& rt, const AChoice& a) {
  Screen& scr = rt.screen();
  // The cursor is hidden for the run and its previous shape is set back after the result is known.
  CursorShape old = scr.setCursor(CursorShape::None);
  int r = Chooser(rt, a).run();
  scr.setCursor(old);
  return r;
}

}  // namespace rt
