/*
 * Checks the text screen: Screen keeps its own cells and sends changes to a backend terminal, here
 * a headless one the test reads back. Colour strings parse into five attribute slots, and setColor
 * returns the previous string. Output is clipped to the screen. Between dispBegin and dispEnd
 * nothing reaches the terminal, and dispEnd sends only cells that changed. The Runtime's screen
 * functions read the same Screen.
 */
#include "runtime/term/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/terminal_headless.h"

namespace rt {
namespace {

// A screen on a headless terminal the test can read back.
struct ScreenFixture : ::testing::Test {
  Screen screen;
  // The test keeps its own pointer to the terminal so it can read what the screen sent.
  std::shared_ptr<HeadlessTerminal> term = std::make_shared<HeadlessTerminal>();
  void SetUp() override { screen.setBackend(term); }
  // The terminal renders a row as UTF-8, so substring lengths count bytes, not cells.
  std::string row(int r) { return term->rowText(r); }
};

// Going by these cases, the foreground is the low nibble and the background the high one ("w/n"
// 0x07, "n/bg" 0x30); '+' adds 0x08 ("n+/bg" 0x38), '*' adds 0x80, a lone colour sets only the
// foreground, and blank text gives nothing.
TEST(ColorString, PairsParseToAttributes) {
  struct Case {
    const char* pair;
    int attr;  // -1: empty pair
  } cases[] = {
      {"w/n", 0x07},   {"W/N", 0x07}, {"gr+/b", 0x1E}, {"w+*/n", 0x8F}, {"n/bg", 0x30},
      {"bg", 0x03},    {"i", 0x70},   {"I", 0x70},     {"n+/bg", 0x38}, {"rb/gr", 0x65},
      {"g+/gr", 0x6A}, {"u", 0x01},   {"x/b", 0x11},   {"n/w*", 0xF0},  {"15/1", 0x1F},
      {"", -1},        {"  ", -1},
  };
  for (const auto& c : cases) {
    auto a = color::parsePair(c.pair);
    if (c.attr < 0) {
      EXPECT_FALSE(a.has_value()) << c.pair;
    } else {
      // ASSERT ends the test here, so *a below never reads an empty optional.
      ASSERT_TRUE(a.has_value()) << c.pair;
      EXPECT_EQ(*a, c.attr) << c.pair;
    }
  }
}

TEST(ColorString, FiveSlotsAndEmptyPairsKeepTheCurrent) {
  ColorSet set;
  // The pairs go to the slots in order; the third pair sets Border and the fifth Unselected.
  set.apply("w/n,i,n,n,w/n");
  EXPECT_EQ(set[ColorSlot::Standard], 0x07);
  EXPECT_EQ(set[ColorSlot::Enhanced], 0x70);
  EXPECT_EQ(set[ColorSlot::Border], 0x00);
  EXPECT_EQ(set[ColorSlot::Unselected], 0x07);

  // Empty pairs leave their slots as they were.
  set.apply("n/bg,bg+/n,,,n+/bg");  // the question box: border/background kept
  EXPECT_EQ(set[ColorSlot::Standard], 0x30);
  EXPECT_EQ(set[ColorSlot::Enhanced], 0x0B);
  EXPECT_EQ(set[ColorSlot::Border], 0x00);
  EXPECT_EQ(set[ColorSlot::Unselected], 0x38);

  set.apply("gr+/b");  // one pair: only the standard colour changes
  EXPECT_EQ(set[ColorSlot::Standard], 0x1E);
  EXPECT_EQ(set[ColorSlot::Enhanced], 0x0B);

  // text() renders the five pairs so that apply() rebuilds the same pair array.
  ColorSet copy;
  copy.apply(set.text());  // the returned string restores exactly
  EXPECT_EQ(copy.pair, set.pair);
}

TEST_F(ScreenFixture, SetColorReturnsThePreviousString) {
  // A fresh screen reports its colours in the canonical upper-case five-pair form, whatever form
  // the new string was written in.
  std::string first = screen.setColor("n/bg,n/bg,bg,bg");
  EXPECT_EQ(first, "W/N,N/W,N/N,N/N,N/W");
  std::string second = screen.setColor(first);
  screen.clear();
  EXPECT_EQ(term->attr(10, 10), 0x07);
  screen.setColor(second);
  screen.clear();
  EXPECT_EQ(term->attr(10, 10), 0x30);  // CLS fills in the standard colour
}

TEST_F(ScreenFixture, SayWritesInTheSlotColourAndMovesTheCursor) {
  // Text goes in the Standard slot unless another is named: "gr/n" gives 0x06 and the Enhanced
  // "w+/g" 0x2F. The cursor stops after the last character, so "de" at column 5 leaves it at 7.
  screen.setColor("gr/n,w+/g");
  screen.say(3, 5, "abc");
  screen.say(4, 5, "de", ColorSlot::Enhanced);
  EXPECT_EQ(row(3).substr(5, 3), "abc");
  EXPECT_EQ(term->attr(3, 5), 0x06);
  EXPECT_EQ(term->attr(4, 6), 0x2F);
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.col(), 7);
  screen.out("f");  // DEVOUT continues at the cursor
  EXPECT_EQ(term->ch(4, 7), 'f');
  EXPECT_EQ(term->cursorRow(), 4);
  EXPECT_EQ(term->cursorCol(), 8);
}

// Each call here reaches partly or wholly past the 25 by 80 screen; nothing may wrap or be written
// outside it.
TEST_F(ScreenFixture, OutputOutsideTheScreenIsClipped) {
  screen.say(0, 78, "xyz");   // runs off the right edge
  screen.say(-1, 0, "gone");  // above the screen
  screen.say(25, 0, "gone");  // below
  screen.say(5, -2, "abcd");  // starts left of the screen
  screen.clearRegion(-5, -5, 1000, 2);
  screen.box(20, 70, 30, 90, frame::kSingle);
  screen.scroll(-3, -3, 200, 200, 1);
  screen.restore(-10, -10, 40, 100, "short");
  // Extreme coordinates neither crash nor take long.
  screen.say(0, INT_MAX, "x");
  screen.say(0, INT_MIN, "x");
  // Every frame edge lies off screen, so only the ninth fill byte reaches visible cells such as
  // row 12, column 40.
  screen.box(INT_MIN, INT_MIN, INT_MAX, INT_MAX, frame::kDouble + Bytes("."));
  EXPECT_EQ(term->ch(12, 40), '.');
  screen.scroll(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN);
  screen.clearRegion(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  // The save is clipped to rows 0 to 24 and one column, two bytes per cell: 25 times 2 gives 50.
  EXPECT_TRUE(screen.save(INT_MIN, 0, INT_MAX, 0).size() == 50u);
  // An off-screen position leaves the terminal cursor hidden.
  screen.setPos(99, 99);  // the cursor may stand off screen; it is not shown
  EXPECT_EQ(term->cursorShape(), CursorShape::None);
  EXPECT_EQ(screen.cell(-1, 500).ch, ' ');
}

TEST_F(ScreenFixture, RightEdgeAndLeftEdgeClipping) {
  screen.say(0, 78, "xyz");
  EXPECT_EQ(term->ch(0, 78), 'x');
  EXPECT_EQ(term->ch(0, 79), 'y');
  EXPECT_EQ(term->ch(1, 0), ' ');  // no wrap to the next row
  screen.say(5, -2, "abcd");
  EXPECT_EQ(term->ch(5, 0), 'c');
  EXPECT_EQ(term->ch(5, 1), 'd');
}

// An eight-byte frame draws only the border and leaves the inside alone; the border takes the
// Standard colour and the cursor moves to the first inside cell, row 6, column 17.
TEST_F(ScreenFixture, BoxesWithFramesFillAndShade) {
  screen.setColor("gr+/b");
  screen.clearRegion(6, 17, 16, 63);
  screen.box(5, 16, 17, 64, frame::kDouble);
  EXPECT_EQ(term->ch(5, 16), 0xC9);
  EXPECT_EQ(term->ch(5, 40), 0xCD);
  EXPECT_EQ(term->ch(5, 64), 0xBB);
  EXPECT_EQ(term->ch(10, 64), 0xBA);
  EXPECT_EQ(term->ch(17, 64), 0xBC);
  EXPECT_EQ(term->ch(17, 30), 0xCD);
  EXPECT_EQ(term->ch(17, 16), 0xC8);
  EXPECT_EQ(term->ch(10, 16), 0xBA);
  EXPECT_EQ(term->ch(10, 30), ' ');  // eight bytes: the inside is left alone
  EXPECT_EQ(term->attr(5, 16), 0x1E);
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.col(), 17);

  // A shadow: frame and fill all shade, in its own colour.
  Bytes shade(9, static_cast<char>(frame::kShade));
  // An explicit attribute replaces the slot colour; nine shade bytes fill border and inside alike,
  // and cells just past the edges stay blank.
  screen.box(7, 19, 17, 65, shade, *color::parsePair("bg/n"));
  for (int r = 7; r <= 17; ++r)
    for (int c = 19; c <= 65; ++c) ASSERT_EQ(term->cell(r, c), (Cell{0xB1, 0x03})) << r << "," << c;
  EXPECT_EQ(term->ch(6, 19), ' ');
  EXPECT_EQ(term->ch(7, 66), ' ');

  screen.box(1, 1, 3, 5, frame::kSingle + Bytes("."));
  EXPECT_EQ(screen.rowBytes(1).substr(1, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(screen.rowBytes(2).substr(1, 5), "\xB3...\xB3");
  EXPECT_EQ(screen.rowBytes(3).substr(1, 5), "\xC0\xC4\xC4\xC4\xD9");
}

TEST_F(ScreenFixture, SaveAndRestoreRegions) {
  screen.say(10, 10, "under");
  Bytes all = screen.saveAll();
  Bytes part = screen.save(9, 8, 11, 20);
  // Each cell saves as two bytes, character then attribute: 3 rows times 13 columns times 2 is 78.
  EXPECT_EQ(part.size(), 3u * 13u * 2u);
  screen.setColor("w+/r");
  screen.clearRegion(0, 0, 24, 79);
  screen.box(8, 6, 12, 22, frame::kDouble);
  // The saved attributes come back too, so the cell shows 0x07 and not the colour used for
  // clearing.
  screen.restore(9, 8, 11, 20, part);
  EXPECT_EQ(screen.rowBytes(10).substr(10, 5), "under");
  EXPECT_EQ(term->attr(10, 10), 0x07);
  EXPECT_EQ(term->ch(8, 6), 0xC9);  // outside the saved part: the box stays
  screen.restoreAll(all);
  EXPECT_EQ(screen.save(0, 0, 24, 79), all);
  // A buffer too short for the region restores what it has and no more.
  screen.restore(0, 0, 0, 79,
                 Bytes("A\x1F"
                       "B",
                       3));
  EXPECT_EQ((term->cell(0, 0)), (Cell{'A', 0x1F}));
  EXPECT_EQ(term->ch(0, 1), ' ');
}

TEST_F(ScreenFixture, ScrollMovesRowsAndFillsWithBlanks) {
  for (int r = 0; r < 5; ++r) screen.say(r, 0, std::string(1, static_cast<char>('a' + r)));
  // A positive count moves rows up: a to e become c, d, e and two blank rows.
  screen.scroll(0, 0, 4, 10, 2);
  EXPECT_EQ(term->ch(0, 0), 'c');
  EXPECT_EQ(term->ch(2, 0), 'e');
  EXPECT_EQ(term->ch(3, 0), ' ');
  screen.scroll(0, 0, 4, 10, -1);
  EXPECT_EQ(term->ch(0, 0), ' ');
  EXPECT_EQ(term->ch(1, 0), 'c');
  // A count of zero blanks the whole region.
  screen.scroll(0, 0, 4, 10, 0);
  EXPECT_EQ(term->ch(1, 0), ' ');
}

TEST_F(ScreenFixture, BatchesReachTheBackendOnceAndOnlyChangedCells) {
  long before = term->cellsWritten();
  // The two says write ten cells, but dispEnd sends only the five that differ from what the
  // terminal holds.
  screen.dispBegin();
  screen.say(1, 0, "hello");
  screen.say(1, 0, "HELLO");
  EXPECT_EQ(term->ch(1, 0), ' ');  // nothing shown inside the batch
  EXPECT_EQ(screen.cell(1, 0).ch, 'H');
  screen.dispEnd();
  EXPECT_EQ(term->rowText(1).substr(0, 5), "HELLO");
  EXPECT_EQ(term->cellsWritten() - before, 5);
  screen.say(1, 0, "HELLO");  // the same again: nothing to write
  EXPECT_EQ(term->cellsWritten() - before, 5);
}

TEST_F(ScreenFixture, CursorShapeAndPosition) {
  // setCursor returns the previous shape; while it is None, setPos moves the cursor without
  // showing it.
  EXPECT_EQ(screen.setCursor(CursorShape::None), CursorShape::Normal);
  screen.setPos(12, 40);
  EXPECT_EQ(term->cursorShape(), CursorShape::None);
  screen.setCursor(CursorShape::Insert);
  EXPECT_EQ(term->cursorRow(), 12);
  EXPECT_EQ(term->cursorCol(), 40);
  EXPECT_EQ(term->cursorShape(), CursorShape::Insert);
}

TEST_F(ScreenFixture, ControlBytesShowAsGlyphs) {
  // Each arrow is three bytes in the rendered UTF-8, so four glyphs take 12 bytes.
  screen.say(0, 0, "\x18\x19\x1B\x1A");  // the arrows of the help texts
  EXPECT_EQ(row(0).substr(0, 12), "\u2191\u2193\u2190\u2192");
}

TEST_F(ScreenFixture, HungarianTextAndBoxCharactersAsUtf8) {
  screen.box(0, 0, 2, 3, frame::kDouble);
  screen.say(1, 1, cp::fromUtf8("Ár"));
  // Box characters take three bytes each and "Á" two: the frame row is 4 times 3 and "║Ár║"
  // 3+2+1+3 bytes.
  EXPECT_EQ(row(0).substr(0, 12), "╔══╗");
  EXPECT_EQ(row(1).substr(0, 9), "║Ár║");
}

TEST(RuntimeScreen, FunctionsSeeTheScreen) {
  Runtime rt;
  rt.screen().setPos(7, 9);
  Value none[1];
  // Functions are looked up by name and called with no arguments; the lower-case "setcolor" below
  // finds its function too.
  auto call = [&](const char* name) { return (*rt.functions().find(name))(rt, Args(none, 0)); };
  EXPECT_EQ(call("ROW").asNum(), 7);
  EXPECT_EQ(call("COL").asNum(), 9);
  // MAXROW and MAXCOL give the last row and column index of the 25 by 80 screen.
  EXPECT_EQ(call("MAXROW").asNum(), 24);
  EXPECT_EQ(call("MAXCOL").asNum(), 79);
  Value arg[1] = {Value::str("gr+/b")};
  EXPECT_EQ((*rt.functions().find("setcolor"))(rt, Args(arg, 1)).asStr(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(rt.screen().attr(ColorSlot::Standard), 0x1E);

  EXPECT_TRUE(call("ISCOLOR").asLogical());
  // ISCOLOR follows the backend now attached, so swapping in a terminal built with false turns it
  // off.
  rt.screen().setBackend(std::make_shared<HeadlessTerminal>(false));  // monochrome display
  EXPECT_FALSE(call("ISCOLOR").asLogical());
}

}  // namespace
}  // namespace rt
