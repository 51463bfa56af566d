/*
 * Implements a table browser over a BrowseSource. Browser keeps one page of formatted cell texts
 * (cells_) with a source bookmark per row (marks_), the highlighted row and column, and the
 * leftmost visible column. Every move goes through the source first (skip, goToBookmark) and then
 * redraws only what changed, scrolling the window when a single-row move passes an edge. fillPage
 * and fillFromTop rebuild the page, and layout fixes column widths and x positions. run's key loop
 * reports idle moments, edges and unhandled keys to the optional user function, whose answer can
 * end the browse or reload it.
 */
#include "runtime/ui/browse.h"

#include <algorithm>
#include <cstring>

#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace rt {

BrowseColumn BrowseColumn::fromBlock(BlockRef b, Bytes heading, Bytes picture) {
  BrowseColumn c;
  c.heading = std::move(heading);
  c.picture = std::move(picture);
  // The block is moved into the lambda, so the column keeps it for as long as its value function
  // exists; it is evaluated with no arguments.
  c.value = [b = std::move(b)](Runtime& rt) { return b->eval(rt, {}); };
  return c;
}

namespace {
std::vector<Bytes> headingLines(const Bytes& h) {
  std::vector<Bytes> out;
  size_t start = 0;
  for (;;) {
    size_t p = h.find(';', start);
    out.push_back(h.substr(start, p == Bytes::npos ? Bytes::npos : p - start));
    if (p == Bytes::npos) break;
    start = p + 1;
  }
  return out;
}
}  // namespace

Browser::Browser(Runtime& rt, BrowseSource& src, BrowseOptions opt)
    : rt_(rt), src_(src), opt_(std::move(opt)) {
  for (const auto& c : opt_.columns) {
    pics_.push_back(parsePicture(c.picture));
    widths_.push_back(c.width);
    headLines_.push_back(headingLines(c.heading));
    // headRows_ becomes the line count of the tallest heading.
    headRows_ = std::max(headRows_, static_cast<int>(headLines_.back().size()));
  }
  bool anyHeading = false;
  for (const auto& c : opt_.columns) anyHeading = anyHeading || !c.heading.empty();
  // If no column has a heading, no heading rows are reserved and no separator line is drawn.
  if (!anyHeading) headRows_ = 0;
  // Example: top 2, a two-line heading and a non-empty headSep put the first data row at 5; an
  // empty headSep would put it at 4.
  dataTop_ = opt_.top + headRows_ + (opt_.headSep.empty() || headRows_ == 0 ? 0 : 1);
  rows_ = std::max(0, opt_.bottom - dataTop_ + 1);
  cells_.assign(rows_, std::vector<Bytes>(opt_.columns.size()));
  marks_.assign(rows_, 0);
}

void Browser::evalRow(int r) {
  auto& row = cells_[r];
  for (size_t i = 0; i < opt_.columns.size(); ++i) {
    const auto& c = opt_.columns[i];
    // Each cell is the column's value formatted through its picture; a column without a value
    // function shows empty.
    row[i] = c.value ? transform(rt_.sets(), c.value(rt_), pics_[i]) : Bytes();
  }
}

// Returns the last column that fits when starting at first, counting a separator before every
// column after the first. The first column always counts, even if it is wider than the window.
// Example: 20 columns available, widths 8, 8, 8 and a one-byte separator use 8, then 17, then 26,
// so the result is first+1.
int Browser::lastFrom(int first) const {
  int n = static_cast<int>(opt_.columns.size());
  int avail = opt_.right - opt_.left + 1;
  int sep = static_cast<int>(opt_.colSep.size());
  int x = 0, last = first;
  for (int i = first; i < n; ++i) {
    int w = widths_[i] + (i > first ? sep : 0);
    if (x + w > avail && i > first) break;
    x += w;
    last = i;
  }
  return last;
}

void Browser::layout() {
  // Columns given width 0 are measured from their headings and the first row shown. widthsKnown_
  // stays false until a row has been filled, so an empty first page is measured again later.
  if (!widthsKnown_) {
    // Widths from the headings and the first row shown.
    for (size_t i = 0; i < opt_.columns.size(); ++i) {
      if (widths_[i] > 0) continue;
      int w = 0;
      for (const auto& l : headLines_[i]) w = std::max(w, static_cast<int>(l.size()));
      if (filled_ > 0) w = std::max(w, static_cast<int>(cells_[0][i].size()));
      widths_[i] = std::max(1, w);
    }
    widthsKnown_ = filled_ > 0;
  }
  int n = static_cast<int>(opt_.columns.size());
  int sep = static_cast<int>(opt_.colSep.size());
  colPos_ = std::clamp(colPos_, 0, std::max(0, n - 1));
  leftCol_ = std::clamp(leftCol_, 0, std::max(0, n - 1));
  if (colPos_ < leftCol_) leftCol_ = colPos_;
  while (leftCol_ < colPos_ && lastFrom(leftCol_) < colPos_) ++leftCol_;
  lastVisible_ = n == 0 ? -1 : lastFrom(leftCol_);
  xs_.clear();
  int x = opt_.left;
  // xs_ holds the screen x of each visible column at index i - leftCol_, including the separators
  // between them.
  for (int i = leftCol_; i <= lastVisible_; ++i) {
    if (i > leftCol_) x += sep;
    xs_.push_back(x);
    x += widths_[i];
  }
}

void Browser::drawRow(int r) {
  Screen& scr = rt_.screen();
  const int y = dataTop_ + r, left = opt_.left, right = opt_.right;
  const int sep = static_cast<int>(opt_.colSep.size());
  Attr std = scr.attr(ColorSlot::Standard);
  Attr enh = scr.attr(ColorSlot::Enhanced);
  // The row is composed first and written in at most three pieces: before,
  // in and after the highlighted cell.
  line_.assign(static_cast<size_t>(std::max(0, right - left + 1)), ' ');
  auto put = [&](int at, const Bytes& t, int n) {  // n bytes of t, blank-padded, clipped
    // put copies the part of t that falls between left and right and pads the rest of n with
    // blanks. When at is left of the window, copying starts from-at bytes into t.
    int from = std::max(at, left), to = std::min(at + n, right + 1);
    if (from >= to) return;
    int have = std::clamp(static_cast<int>(t.size()) - (from - at), 0, to - from);
    char* out = line_.data() + (from - left);
    if (have > 0) std::memcpy(out, t.data() + (from - at), static_cast<size_t>(have));
    std::memset(out + have, ' ', static_cast<size_t>(to - from - have));
  };
  static const Bytes kNone;
  int hiFrom = -1, hiTo = -1;
  for (int i = leftCol_; i <= lastVisible_; ++i) {
    int cx = xs_[i - leftCol_];
    // The last visible column may be cut at the right edge; a width of 0 or less means it starts
    // past the edge.
    int w = std::min(widths_[i], right - cx + 1);
    if (w <= 0) break;
    if (i > leftCol_) put(cx - sep, opt_.colSep, sep);
    put(cx, r < filled_ ? cells_[r][i] : kNone, w);
    // The highlight is set only on a filled row, so the blank rows of a short page are drawn in
    // the standard colour.
    if (r == rowPos_ && i == colPos_ && r < filled_) hiFrom = cx, hiTo = cx + w;
  }
  if (line_.empty()) return;
  std::string_view all = line_;
  if (hiFrom < 0) {
    scr.say(y, left, all, std);
    return;
  }
  if (hiFrom > left) scr.say(y, left, all.substr(0, hiFrom - left), std);
  scr.say(y, hiFrom, all.substr(hiFrom - left, hiTo - hiFrom), enh);
  // The tail is written only when some text remains to the right of the highlighted cell.
  if (hiTo <= right) scr.say(y, hiTo, all.substr(hiTo - left), std);
}

void Browser::drawHeadings() {
  if (headRows_ == 0) return;
  Screen& scr = rt_.screen();
  Attr std = scr.attr(ColorSlot::Standard);
  int width = opt_.right - opt_.left + 1;
  for (int h = 0; h < headRows_; ++h) {
    Bytes line(width, ' ');
    for (int i = leftCol_; i <= lastVisible_; ++i) {
      const auto& lines = headLines_[i];
      if (h >= static_cast<int>(lines.size())) continue;
      int cx = xs_[i - leftCol_] - opt_.left;
      Bytes t = lines[h];
      t.resize(widths_[i], ' ');
      for (int k = 0; k < widths_[i] && cx + k < width; ++k) line[cx + k] = t[k];
    }
    scr.say(opt_.top + h, opt_.left, line, std);
  }
  if (!opt_.headSep.empty()) {
    // The separator's first character under the columns; the whole
    // separator under a column separator of the same length ("═╤═").
    const Bytes& hs = opt_.headSep;
    char fill = hs[0];
    Bytes line(width, fill);
    for (int i = leftCol_ + 1; i <= lastVisible_; ++i) {
      int sx = xs_[i - leftCol_] - opt_.left - static_cast<int>(opt_.colSep.size());
      // A head separator of a different length from colSep leaves the whole line filled with its
      // first character.
      if (hs.size() == opt_.colSep.size())
        for (size_t k = 0; k < hs.size() && sx + static_cast<int>(k) < width; ++k)
          line[sx + k] = hs[k];
    }
    scr.say(opt_.top + headRows_, opt_.left, line, std);
  }
}

void Browser::drawAll() {
  Screen& scr = rt_.screen();
  scr.dispBegin();
  layout();
  drawHeadings();
  for (int r = 0; r < rows_; ++r) drawRow(r);
  scr.dispEnd();
}

void Browser::fillPage() {
  filled_ = 0;
  if (rows_ == 0) return;
  src_.settle();
  if (src_.empty()) {
    rowPos_ = 0;
    return;
  }
  rowPos_ = std::clamp(rowPos_, 0, rows_ - 1);
  // skip returns the signed count actually moved, so above is the number of records that were
  // there to step back over. Example: rowPos_ 5 with only 2 records above makes the current record
  // row 2, not row 5.
  long above = -src_.skip(-rowPos_);
  rowPos_ = static_cast<int>(above);
  fillFromTop();
}

void Browser::fillFromTop() {
  // fillFromTop expects the source to stand on the record for row 0. It reads downwards until the
  // window is full or the source ends, and stores a bookmark for each row.
  marks_[0] = src_.bookmark();
  evalRow(0);
  filled_ = 1;
  while (filled_ < rows_ && src_.skip(1) == 1) {
    marks_[filled_] = src_.bookmark();
    evalRow(filled_++);
  }
  // On a short page the highlight is pulled up to the last filled row, and a bookmark of 0 is
  // treated as none.
  rowPos_ = std::min(rowPos_, filled_ - 1);
  // Back to the current row: at once by its mark, else row by row.
  if (marks_[rowPos_] != 0)
    src_.goToBookmark(marks_[rowPos_]);
  else
    src_.skip(-(filled_ - 1 - rowPos_));
}

void Browser::refreshAll() {
  src_.refresh();
  fillPage();
  drawAll();
}

void Browser::moveRow(int d) {
  Screen& scr = rt_.screen();
  int old = rowPos_;
  // The source moves first; if it cannot move, only the edge flag is set and nothing is drawn.
  if (src_.skip(d) == 0) {
    (d > 0 ? hitBottom_ : hitTop_) = true;
    return;
  }
  int to = rowPos_ + d;
  scr.dispBegin();
  if (to >= 0 && to < filled_) {
    rowPos_ = to;
    drawRow(old);
    drawRow(rowPos_);
  } else if (to < 0) {
    // The rows move down by one; only the new top row is read.
    std::rotate(cells_.rbegin(), cells_.rbegin() + 1, cells_.rend());
    filled_ = std::min(filled_ + 1, rows_);
    evalRow(0);
    rowPos_ = 0;
    // Scrolling the area down by one moves the existing rows without rewriting them. Only the new
    // top row and the old highlighted row, now row 1, are drawn.
    scr.scroll(dataTop_, opt_.left, dataTop_ + rows_ - 1, opt_.right, -1);
    drawRow(0);
    if (rows_ > 1) drawRow(1);
  } else if (filled_ < rows_) {
    // A row beyond the last one shown (added meanwhile).
    evalRow(filled_);
    rowPos_ = filled_++;
    drawRow(old);
    drawRow(rowPos_);
  } else {
    // Rotating left drops the top row, and the new record is read into the bottom row.
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
    evalRow(rows_ - 1);
    rowPos_ = rows_ - 1;
    scr.scroll(dataTop_, opt_.left, dataTop_ + rows_ - 1, opt_.right, 1);
    drawRow(rows_ - 1);
    if (rows_ > 1) drawRow(rows_ - 2);
  }
  scr.dispEnd();
}

void Browser::setColumn(int c) {
  int n = static_cast<int>(opt_.columns.size());
  c = std::clamp(c, 0, std::max(0, n - 1));
  if (c == colPos_) return;
  int oldLeft = leftCol_;
  colPos_ = c;
  layout();
  // A pan needs a full redraw; otherwise only the current row changes, since the highlight moved
  // within it.
  if (leftCol_ != oldLeft) {
    drawAll();
  } else {
    drawRow(rowPos_);
  }
}

bool Browser::move(KeyEvent k) {
  // The edge flags are cleared for every key, so run reports only edges hit by this key.
  hitTop_ = hitBottom_ = false;
  int n = static_cast<int>(opt_.columns.size());
  switch (k.code) {
    case key::Up:
      if (filled_ > 0) moveRow(-1);
      return true;
    case key::Down:
      if (filled_ > 0) moveRow(1);
      return true;
    case key::PgDn: {
      // A PgDn code with ctrl set is Ctrl+C, so returning false hands it to run as an exception.
      if (k.ctrl) return false;  // Ctrl+C
      if (filled_ == 0) return true;
      // Without a bookmark for the bottom row, the source skips a page from the current record and
      // the page is rebuilt. A partial skip puts the highlight on the bottom row, and fillPage
      // lifts it when fewer records lie above.
      if (marks_[filled_ - 1] == 0) {
        long m = src_.skip(rows_);
        if (m == 0) {
          hitBottom_ = true;
          return true;
        }
        if (m < rows_) rowPos_ = rows_ - 1;
        refreshAll();
        return true;
      }
      // From the bottom row straight to the next page's top.
      src_.goToBookmark(marks_[filled_ - 1]);
      // If no record follows the bottom row, PgDn moves the highlight to the bottom row, or
      // reports the bottom when it is already there.
      if (src_.skip(1) == 0) {
        if (rowPos_ == filled_ - 1) {
          hitBottom_ = true;
        } else {
          int old = rowPos_;
          rowPos_ = filled_ - 1;
          drawRow(old);
          drawRow(rowPos_);
        }
        return true;
      }
      // The record after the bottom row becomes the new top row, and rowPos_ keeps its window row
      // where the page is long enough.
      fillFromTop();
      // On a short last page, the last record is placed on the bottom row and the page refills
      // from it, so the window stays full when earlier records exist.
      if (filled_ < rows_) {
        // A short last page: the last rows fill the window from below.
        src_.goToBookmark(marks_[filled_ - 1]);
        rowPos_ = rows_ - 1;
        fillPage();
      }
      drawAll();
      return true;
    }
    case key::PgUp: {
      if (filled_ == 0) return true;
      if (marks_[0] != 0)
        src_.goToBookmark(marks_[0]);
      else
        src_.skip(-rowPos_);
      // m is the number of records moved up from the top row's record; 0 means the top row is
      // already the first record.
      long m = -src_.skip(-rows_);
      if (m == 0) {
        if (rowPos_ == 0) {
          hitTop_ = true;
        } else {
          int old = rowPos_;
          rowPos_ = 0;
          drawRow(old);
          drawRow(0);
        }
        return true;
      }
      // Fewer than a page above means the first record is reached, so the highlight goes to row 0.
      if (m < rows_) rowPos_ = 0;
      fillFromTop();
      drawAll();
      return true;
    }
    case key::CtrlPgUp:
      src_.goTop();
      rowPos_ = 0;
      refreshAll();
      return true;
    case key::CtrlPgDn:
      // Here the last record is asked for on the bottom row; fillPage moves it up when there are
      // fewer records than rows.
      src_.goBottom();
      rowPos_ = rows_ - 1;
      refreshAll();
      return true;
    case key::Home:
      // Home goes to the leftmost visible column and End to the last visible one, without panning.
      setColumn(leftCol_);
      return true;
    case key::End:
      setColumn(lastVisible_);
      return true;
    case key::CtrlHome:
      setColumn(0);
      return true;
    case key::CtrlEnd:
      setColumn(n - 1);
      return true;
    case key::Left:
      setColumn(colPos_ - 1);
      return true;
    case key::Right:
      setColumn(colPos_ + 1);
      return true;
    case key::CtrlLeft:
      // Pan: the view moves one column; the highlight stays on screen.
      if (leftCol_ > 0) {
        --leftCol_;
        // colPos_ is capped to the last column that fits from the new leftCol_, so the highlight
        // stays visible.
        colPos_ = std::min(colPos_, lastFrom(leftCol_));
        drawAll();
      }
      return true;
    case key::CtrlRight:
      if (lastVisible_ < n - 1) {
        ++leftCol_;
        if (colPos_ < leftCol_) colPos_ = leftCol_;
        drawAll();
      }
      return true;
    default:
      return false;
  }
}

int Browser::act(int answer) {
  // Abort returns 0, which ends run; Refresh rereads the source and redraws; any other answer
  // continues.
  if (answer == de::Abort) return 0;
  if (answer == de::Refresh) refreshAll();
  return 1;
}

void Browser::run() {
  Screen& scr = rt_.screen();
  Keyboard& kb = rt_.keyboard();
  CursorShape oldShape = scr.setCursor(CursorShape::None);
  // The destructor puts the cursor shape back on every return from run, including those from
  // inside the loop.
  struct RestoreCursor {
    Screen& s;
    CursorShape c;
    ~RestoreCursor() { s.setCursor(c); }
  } restore{scr, oldShape};
  const Routine* r = rt_.currentRoutine();
  KeyContextScope ctx(kb, KeyContext{r ? r->name : "", r ? r->line : 0, {}, false});

  refreshAll();
  for (;;) {
    if (opt_.fn && kb.nextKey() == 0) {
      // The user function hears Empty instead of Idle while the page has no rows.
      int mode = filled_ == 0 ? de::Empty : de::Idle;
      if (act(opt_.fn(rt_, mode, colPos_ + 1)) == 0) return;
    }
    KeyEvent k = kb.waitKey();
    if (move(k)) {
      // Movement keys are handled here; only a move that hit an edge is reported, as HitTop or
      // HitBottom.
      if (opt_.fn && (hitTop_ || hitBottom_)) {
        int mode = hitTop_ ? de::HitTop : de::HitBottom;
        if (act(opt_.fn(rt_, mode, colPos_ + 1)) == 0) return;
      }
      continue;
    }
    if (!opt_.fn) {
      // Without a user function, only Esc and Enter end the browse, and other keys are ignored.
      if (k.code == key::Esc || k.code == key::Enter) return;
      continue;
    }
    // Any key that is not a move goes to the user function as an exception, together with the
    // 1-based column.
    if (act(opt_.fn(rt_, de::Exception, colPos_ + 1)) == 0) return;
  }
}

void dbedit(Runtime& rt, BrowseSource& src, BrowseOptions opt) {
  Browser b(rt, src, std::move(opt));
  b.run();
}

}  // namespace rt
