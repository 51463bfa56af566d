// The table browser (DBEDIT): rows of a data source in a window, one column
// per expression, a highlighted cell moved with the keyboard, and a user
// function that hears of everything else.
#pragma once

#include <functional>
#include <vector>

#include "runtime/core/picture.h"
#include "runtime/core/value.h"
#include "runtime/table/browse_source.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"

namespace rt {

class Runtime;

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
