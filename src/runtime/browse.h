// The table browser (DBEDIT): rows of a data source in a window, one column
// per expression, a highlighted cell moved with the keyboard, and a user
// function that hears of everything else.
#pragma once

#include <functional>
#include <vector>

#include "runtime/keydecode.h"
#include "runtime/picture.h"
#include "runtime/screen.h"
#include "runtime/value.h"

namespace rt {

class Runtime;

// What the browser moves over: a work area in any order, filtered or not,
// or anything else with a current row. skip() never leaves the source
// beyond its first or last row: it moves by up to n rows and returns how
// many it moved (negative backwards); bof()/eof() tell whether the last
// movement ran into the start/end. An empty source is both.
class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual void goTop() = 0;
  virtual void goBottom() = 0;
  virtual long skip(long n) = 0;
  virtual bool bof() const = 0;
  virtual bool eof() const = 0;
  // A source left beyond its last row (the row was deleted or filtered
  // away) moves back onto a row before the browser reads the page.
  virtual void settle() {}
  // The rows are about to be read again because they may have changed
  // elsewhere (another seat): nothing read before may be trusted.
  virtual void refresh() {}
  // No rows at all (asked after settle()).
  virtual bool empty() = 0;
  // Optional: a mark of the current row to come back to at once (a record
  // number); 0 when the source has none, and the browser skips back instead.
  virtual uint64_t bookmark() { return 0; }
  virtual void goToBookmark(uint64_t /*mark*/) {}
};

class WorkArea;

// A work area as a source: its controlling order, filter and the hidden
// deleted records decide what a row is.
class WorkAreaSource : public BrowseSource {
 public:
  explicit WorkAreaSource(WorkArea& a) : a_(a) {}
  void goTop() override;
  void goBottom() override;
  long skip(long n) override;
  bool bof() const override { return bof_; }
  bool eof() const override { return eof_; }
  void settle() override;
  void refresh() override;
  bool empty() override;
  uint64_t bookmark() override;
  void goToBookmark(uint64_t mark) override;

 private:
  WorkArea& a_;
  bool bof_ = false, eof_ = false;
};

struct BrowseColumn {
  Bytes heading;                         // ";" starts a new heading line
  std::function<Value(Runtime&)> value;  // evaluated at the current row
  Bytes picture;
  int width = 0;  // 0: the heading's and the first shown value's width

  // A column from a compiled block (a run-time expression).
  static BrowseColumn fromBlock(BlockRef b, Bytes heading, Bytes picture = {});
};

namespace de {
enum Mode { Idle = 0, HitTop = 1, HitBottom = 2, Empty = 3, Exception = 4 };
enum Answer { Abort = 0, Continue = 1, Refresh = 2 };
}  // namespace de

// The user function: the mode and the current column (1-based); the key
// of an exception is LASTKEY(). Answers 0 leave, 1 go on, 2 re-read every
// row and go on.
using BrowseFn = std::function<int(Runtime&, int mode, int column)>;

struct BrowseOptions {
  int top = 0, left = 0, bottom = Screen::kRows - 1, right = Screen::kCols - 1;
  std::vector<BrowseColumn> columns;
  BrowseFn fn;              // empty: Esc and Enter leave
  Bytes headSep = "\xCD";   // "═"; empty: no separator row
  Bytes colSep = " \xB3 ";  // " │ "
};

class Browser {
 public:
  Browser(Runtime& rt, BrowseSource& src, BrowseOptions opt);

  // The whole browse: draws, reads keys until the user function (or, without
  // one, Esc or Enter) ends it. The cursor is hidden meanwhile.
  void run();

  // The pieces, for callers that drive the browser themselves.
  // Re-reads every row from the source's current row, from the store
  // itself (another seat's changes show).
  void refreshAll();
  void drawAll();
  // Applies a movement key; false when the key is not one.
  bool move(KeyEvent k);
  bool hitTop() const { return hitTop_; }
  bool hitBottom() const { return hitBottom_; }
  int rowPos() const { return rowPos_; }
  int colPos() const { return colPos_; }
  int leftColumn() const { return leftCol_; }
  int rowsShown() const { return filled_; }
  int dataRows() const { return rows_; }

 private:
  void layout();
  int lastFrom(int first) const;  // the last column that fits from `first` on
  void evalRow(int r);
  void drawRow(int r);
  void drawHeadings();
  void fillPage();
  void fillFromTop();  // the source stands on the top row
  void moveRow(int d);
  void setColumn(int c);
  int act(int answer);  // 0 leave, 1 go on

  Runtime& rt_;
  BrowseSource& src_;
  BrowseOptions opt_;
  std::vector<Picture> pics_;
  std::vector<int> widths_;
  int headRows_ = 0;
  int dataTop_ = 0;
  int rows_ = 0;
  int filled_ = 0;
  int rowPos_ = 0, colPos_ = 0, leftCol_ = 0;
  int lastVisible_ = 0;
  std::vector<int> xs_;  // screen column of each visible column, from leftCol_
  std::vector<std::vector<Bytes>> headLines_;  // each column's heading lines
  Bytes line_;                                 // the row being drawn
  std::vector<std::vector<Bytes>> cells_;
  std::vector<uint64_t> marks_;  // the source's bookmark of each row shown
  bool hitTop_ = false, hitBottom_ = false;
  bool widthsKnown_ = false;
};

// DBEDIT over a source.
void dbedit(Runtime& rt, BrowseSource& src, BrowseOptions opt);

}  // namespace rt
