/*
 * Tests of the browser, through dbedit and Browser. The sources are a MemorySource, holding rows
 * in memory with an optional filter and bookmarks, and a WorkAreaSource over a real indexed table.
 * BrowseTest's options set up a code and a name column in rows 2 to 9. The code column counts its
 * evaluations, so redraw tests can see how many rows were read again. Some tests call
 * Browser::move directly, and others queue keys for dbedit and record its user function's modes.
 */
#include "runtime/ui/browse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/lang/expr.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "table_fixture.h"
#include "ui_fixture.h"

namespace rt {
namespace {

using testing::UiFixture;

// Rows in memory, with a filter, counting how often a column is evaluated.
class MemorySource : public BrowseSource {
 public:
  std::vector<std::string> rows;
  std::function<bool(const std::string&)> filter;
  // A filter or an empty list can leave pos at -1, and then every move fails.
  int pos = -1;  // index of the current row; -1 when empty

  // step from -1 forward finds the first row passing the filter. Finding none marks both bof and
  // eof.
  void goTop() override {
    pos = step(-1, 1);
    bof_ = eof_ = pos < 0;
  }
  // Starting one past the end and stepping back gives the last row that passes the filter.
  void goBottom() override {
    pos = step(static_cast<int>(rows.size()), -1);
    bof_ = eof_ = pos < 0;
  }
  // Moves up to |n| filtered rows and returns the signed count actually moved. Hitting an edge
  // sets only that side's flag. skip(0) moves nothing but clears both flags.
  long skip(long n) override {
    long moved = 0;
    int d = n < 0 ? -1 : 1;
    bof_ = eof_ = false;
    while (moved != n && pos >= 0) {
      int next = step(pos, d);
      if (next < 0) {
        (d < 0 ? bof_ : eof_) = true;
        break;
      }
      pos = next;
      moved += d;
    }
    return moved;
  }
  bool bof() const override { return bof_; }
  bool eof() const override { return eof_; }
  bool empty() override { return step(-1, 1) < 0; }
  const std::string& current() const { return rows[pos]; }
  // Bookmarks (the row's index + 1) only when asked for: the browser works
  // both with and without them.
  bool marks = false;
  // An index is stored plus one, so 0 stays free to mean no bookmark. goToBookmark subtracts the
  // one again.
  uint64_t bookmark() override { return marks && pos >= 0 ? pos + 1 : 0; }
  void goToBookmark(uint64_t m) override {
    pos = static_cast<int>(m) - 1;
    bof_ = eof_ = false;
  }

 private:
  bool ok(int i) const { return !filter || filter(rows[i]); }
  // Returns the next index in direction d that passes the filter, or -1 at either end.
  int step(int from, int d) const {
    for (int i = from + d; i >= 0 && i < static_cast<int>(rows.size()); i += d)
      if (ok(i)) return i;
    return -1;
  }
  // Both flags start true, as for an empty source, until goTop runs.
  bool bof_ = true, eof_ = true;
};

struct BrowseTest : UiFixture {
  MemorySource src;
  int evaluations = 0;
  // The code column counts its evaluations, so tests can see how many rows were read from the
  // source.
  BrowseOptions options() {
    BrowseOptions o;
    o.top = 2;
    o.left = 1;
    o.bottom = 9;  // two heading rows, the separator, five data rows
    o.right = 40;
    BrowseColumn code;
    code.heading =
        ";K\xA2"
        "d";  // ";Kód"
    code.value = [this](Runtime&) {
      ++evaluations;
      return Value::str(src.current().substr(0, 3));
    };
    BrowseColumn name;
    name.heading = ";N\x82v";
    name.value = [this](Runtime&) { return Value::str(src.current().substr(3)); };
    o.columns = {code, name};
    o.headSep = "\xC4";
    return o;
  }
  // Rows look like "001Name01". goTop after filling makes the first row current.
  void fill(int n) {
    for (int i = 1; i <= n; ++i) {
      char buf[32];
      snprintf(buf, sizeof buf, "%03dName%02d", i, i);
      src.rows.push_back(buf);
    }
    src.goTop();
  }
};

TEST_F(BrowseTest, DrawsHeadingsSeparatorAndTheHighlightedCell) {
  rt.screen().setColor("bg/n,bg+/b,n,n,bg/n");
  fill(3);
  BrowseOptions o = options();
  // Aborting on the first idle call leaves only the first full drawing on screen.
  o.fn = [&](Runtime&, int mode, int) {
    EXPECT_EQ(mode, de::Idle);
    return int(de::Abort);
  };
  dbedit(rt, src, o);
  // The leading ';' in each heading makes a blank first heading line, so row 2 is empty and the
  // names sit on row 3.
  EXPECT_EQ(text(2, 1, 8), "        ");
  EXPECT_EQ(text(3, 1, 12),
            "K\xA2"
            "d   N\x82v   ");
  EXPECT_EQ(text(4, 1, 12), "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  EXPECT_EQ(text(5, 1, 12), "001 \xB3 Name01");
  EXPECT_EQ(text(7, 1, 12), "003 \xB3 Name03");
  // With three rows, row 8 shows only the column separator.
  EXPECT_EQ(text(8, 1, 12), "    \xB3       ");
  EXPECT_EQ(attr(5, 1), 0x1B);  // the current cell
  EXPECT_EQ(attr(5, 7), 0x03);
  EXPECT_EQ(attr(6, 1), 0x03);
}

TEST_F(BrowseTest, MovementKeysOverAFilteredSource) {
  struct Case {
    const char* what;
    std::vector<KeyEvent> keys;
    const char* current;
    int rowPos;
  };
  // Odd rows only: 001, 003, ... 039 (20 rows), five on a page.
  Case cases[] = {
      {"Down", {{key::Down, false}}, "003", 1},
      {"Down past the page scrolls",
       {{key::Down, false},
        {key::Down, false},
        {key::Down, false},
        {key::Down, false},
        {key::Down, false}},
       "011",
       4},
      {"Up at the top stays", {{key::Up, false}}, "001", 0},
      {"PgDn keeps the row", {{key::Down, false}, {key::PgDn, false}}, "013", 1},
      {"PgDn near the end goes to the last",
       {{key::CtrlPgDn, false}, {key::PgUp, false}, {key::PgDn, false}},
       "039",
       4},
      {"Ctrl+PgDn", {{key::CtrlPgDn, false}}, "039", 4},
      {"Ctrl+PgUp", {{key::CtrlPgDn, false}, {key::CtrlPgUp, false}}, "001", 0},
      {"PgUp at the top", {{key::PgUp, false}}, "001", 0},
      {"Up scrolls back", {{key::PgDn, false}, {key::Up, false}}, "009", 0},
      {"PgDn on the last page goes to the last row",
       {{key::CtrlPgDn, false}, {key::Up, false}, {key::Up, false}, {key::PgDn, false}},
       "039",
       4},
      {"PgUp on the first page goes to the first row",
       {{key::Down, false}, {key::Down, false}, {key::PgUp, false}},
       "001",
       0},
      {"PgUp from the middle",
       {{key::PgDn, false}, {key::PgDn, false}, {key::Down, false}, {key::PgUp, false}},
       "013",
       1},
  };
  fill(40);
  src.filter = [](const std::string& r) { return (std::stoi(r.substr(0, 3)) & 1) == 1; };
  // Each case runs with and without bookmarks, and the browser must give the same rows either way.
  for (bool marks : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what + std::string(marks ? " (bookmarks)" : ""));
      src.marks = marks;
      src.goTop();
      Browser b(rt, src, options());
      b.refreshAll();
      for (auto k : c.keys) b.move(k);
      EXPECT_EQ(src.current().substr(0, 3), c.current);
      EXPECT_EQ(b.rowPos(), c.rowPos);
      // The screen row of the highlight shows the current row.
      EXPECT_EQ(text(5 + b.rowPos(), 1, 3), c.current);
      EXPECT_EQ(attr(5 + b.rowPos(), 1), rt.screen().attr(ColorSlot::Enhanced));
    }
}

TEST_F(BrowseTest, UserFunctionModesAndAnswers) {
  fill(3);
  std::vector<std::pair<int, int>> calls;  // mode, last key
  BrowseOptions o = options();
  bool renamed = false;
  o.fn = [&](Runtime& r, int mode, int column) {
    calls.push_back({mode, r.keyboard().lastKey()});
    EXPECT_EQ(column, 1);
    if (mode != de::Exception) return int(de::Continue);
    switch (r.keyboard().lastKey()) {
      case 'r':
        src.rows[1] = "002Other";
        renamed = true;
        return int(de::Refresh);
      case key::Esc:
        return int(de::Abort);
      default:
        return int(de::Continue);
    }
  };
  keys->key(key::Up).key(key::Down).key(key::Down).key(key::Down).type("r").key(key::Esc);
  dbedit(rt, src, o);
  // Downs that stay inside the rows make no call. Keys were queued ahead, so no Idle mode is
  // heard.
  std::vector<std::pair<int, int>> want{{de::HitTop, key::Up},
                                        {de::HitBottom, key::Down},
                                        {de::Exception, 'r'},
                                        {de::Exception, key::Esc}};
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(renamed);
  // The Refresh answer redraws row 2's name, so the renamed text shows on screen row 6.
  EXPECT_EQ(text(6, 7, 6), "Other ");
}

TEST_F(BrowseTest, EmptySourceTellsTheUserFunction) {
  src.goTop();
  std::vector<int> modes;
  BrowseOptions o = options();
  o.fn = [&](Runtime& r, int mode, int) {
    modes.push_back(mode);
    // On the empty source, Down makes no call. 'F' arrives as an Exception, and the function
    // aborts on it.
    if (modes.size() == 1) keys->key(key::Down).key('F');
    return r.keyboard().lastKey() == 'F' ? int(de::Abort) : int(de::Continue);
  };
  dbedit(rt, src, o);
  EXPECT_EQ(modes, (std::vector<int>{de::Empty, de::Exception}));
  EXPECT_EQ(text(5, 1, 12), "    \xB3       ");
}

// Moving within the page reads no row again and rewrites two rows; a scroll
// reads one new row.
TEST_F(BrowseTest, RedrawsOnlyWhatChanged) {
  fill(40);
  Browser b(rt, src, options());
  b.refreshAll();
  int before = evaluations;
  long cells = term->cellsWritten();
  b.move({key::Down, false});
  EXPECT_EQ(evaluations, before);
  // Moving within the page repaints only the code cells of the old and new rows, at most 2 times 3
  // cells.
  EXPECT_LE(term->cellsWritten() - cells, 2 * 3);  // the two code cells' colours
  for (int i = 0; i < 3; ++i) b.move({key::Down, false});
  EXPECT_EQ(evaluations, before);
  // The fifth Down goes past row 4, so the page scrolls and only the new row 006 is evaluated.
  b.move({key::Down, false});  // scrolls
  EXPECT_EQ(evaluations, before + 1);
  EXPECT_EQ(text(9, 1, 3), "006");
  EXPECT_EQ(text(5, 1, 3), "002");
}

// Rows wider than the window: Right moves the column and scrolls the view
// a column at a time; Ctrl+Left pans back.
TEST_F(BrowseTest, WideRowsScrollByColumns) {
  // Seven 20-wide columns make a 140-byte row, and 80 columns show four of them. Each column
  // starts with its digit, so the screen shows which column is leftmost.
  src.rows = {std::string(140, 'a'), std::string(140, 'b')};
  for (auto& r : src.rows)
    for (int i = 0; i < 7; ++i) r[i * 20] = static_cast<char>('0' + i);
  src.goTop();
  BrowseOptions o;
  o.top = 0;
  o.left = 0;
  o.bottom = 23;
  o.right = 79;
  o.headSep = "";
  o.colSep = "";
  for (int i = 0; i < 7; ++i) {
    BrowseColumn c;
    c.value = [this, i](Runtime&) { return Value::str(src.current().substr(i * 20, 20)); };
    o.columns.push_back(c);
  }
  Browser b(rt, src, o);
  b.refreshAll();
  EXPECT_EQ(text(0, 0, 1), "0");
  EXPECT_EQ(text(0, 60, 1), "3");
  // Four Rights reach column 4, past the visible 0 to 3, so the view starts at column 1.
  for (int i = 0; i < 4; ++i) b.move({key::Right, false});
  EXPECT_EQ(b.colPos(), 4);
  EXPECT_EQ(b.leftColumn(), 1);
  EXPECT_EQ(text(0, 0, 1), "1");
  EXPECT_EQ(text(1, 60, 1), "4");
  b.move({key::End, false});
  b.move({key::Right, false});
  b.move({key::Right, false});
  EXPECT_EQ(b.leftColumn(), 3);
  b.move({key::CtrlLeft, false});
  EXPECT_EQ(b.leftColumn(), 2);
  EXPECT_EQ(b.colPos(), 5);
  EXPECT_EQ(text(0, 0, 1), "2");
}

// Over a table in index order with a filter and a deleted record, columns
// from run-time expressions; a delete under the cursor leaves the rows right.
TEST_F(BrowseTest, OverAWorkAreaInIndexOrder) {
  testing::TempDir dir;
  std::string path = dir.file("t.dbf");
  ASSERT_TRUE(createTable(rt, path, {{"NAME", 'C', 8, 0}, {"N", 'N', 4, 0}}));
  ASSERT_TRUE(rt.areas().use(path));
  WorkArea& a = rt.areas().used();
  const char* names[] = {"kata", "anna", "bela", "bence", "zoli", "anna", "xena", "cecil"};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(a.appendBlank());
    a.put(0, Value::str(names[i]));
    a.put(1, Value::num(i + 1, 4, 0));
  }
  a.goTo(3);
  a.deleteRecord();  // bela
  a.commit();
  testing::addMemIndex(
      a, [](Runtime& r) { return testing::fld(r, "name"); }, 8);
  a.setOrder(1);
  a.setFilter("n <> 7");  // not xena
  a.goTop();

  WorkAreaSource src(a);
  BrowseOptions o;
  o.top = 0;
  o.left = 0;
  // Two data rows force scrolling. The "9999" picture formats the N column.
  o.bottom = 3;  // a heading, the separator, two rows
  o.right = 30;
  o.columns = {BrowseColumn::fromBlock(compile(rt, "name"), "Name"),
               BrowseColumn::fromBlock(compile(rt, "n"), "N", "9999")};
  std::vector<std::string> seen;
  o.fn = [&](Runtime& r, int mode, int) {
    if (mode != de::Exception) return int(de::Continue);
    int k = r.keyboard().lastKey();
    if (k == 'r') {
      seen.push_back(text(2, 0, 4) + text(3, 0, 4));
      return int(de::Continue);
    }
    if (k == 'd') {
      r.areas().used().deleteRecord();
      r.areas().used().skip(1);
      return int(de::Refresh);
    }
    return int(de::Abort);
  };
  // Order: anna(2) anna(6) bence(4) cecil(8) kata(1) zoli(5).
  keys->type("r").key(key::Down).key(key::Down).type("r");
  // CtrlPgDn shows kata and zoli. Up moves to kata, 'd' deletes it and skips to zoli, and Refresh
  // then shows zoli with an empty row below.
  keys->key(key::CtrlPgDn).type("r").key(key::Up).type("d").type("r");
  keys->key(key::Down).key(key::Down).key(key::Esc);
  dbedit(rt, src, o);
  EXPECT_EQ(seen, (std::vector<std::string>{"annaanna", "annabenc", "katazoli", "zoli    "}));
  // The last Downs cannot pass the end, so the record left current is zoli, number 5.
  EXPECT_EQ(a.recno(), 5u);
}

}  // namespace
}  // namespace rt
