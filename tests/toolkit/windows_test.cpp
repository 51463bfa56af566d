/*
 * Tests the window stack. WOPENC saves the screen and cursor, optionally draws a frame with a
 * centred, separately coloured title, clears the inside, places the cursor at the inside top-left
 * and returns the new depth. WCLOSEC pops the topmost window and puts back what it saved; with no
 * window open it changes nothing. WOFFMAX reports the usable edges of the topmost window. DOBOZ
 * draws a standalone box and KEPFO draws the menus' full-screen frame. Every check compares whole
 * screen dumps or single cells.
 */
#include "toolkit/windows.h"

#include "fixture.h"
#include "runtime/core/dates.h"
#include "runtime/ui/get.h"

namespace toolkit::test {
namespace {

class Windows : public ToolkitTest {
 protected:
  // Row r is filled with the letter 'a' + r % 26, so any cell that is wrongly restored shows up in
  // the dump. The cursor is moved off the origin so that its restore can be checked too.
  void paintBackground() {
    for (int r = 0; r < 25; ++r)
      rt.screen().say(r, 0, std::string(80, static_cast<char>('a' + r % 26)));
    rt.screen().setPos(7, 33);
  }
};

TEST_F(Windows, NestedWindowsRestoreScreenAndCursorAndAThirdCloseDoesNothing) {
  paintBackground();
  const std::string before = rt.screen().dump();

  EXPECT_EQ(WOPENC(rt, 10, 25, 14, 55, rt::frame::kSingle), 1);
  // The cursor goes one cell inside the frame: row 10 + 1 = 11 and column 25 + 1 = 26.
  EXPECT_EQ(rt.screen().row(), 11);  // window row 0, column 0
  EXPECT_EQ(rt.screen().col(), 26);
  rt.screen().say(12, 30, "first");
  const std::string inFirst = rt.screen().dump();
  rt.screen().setPos(3, 3);

  EXPECT_EQ(WOPENC(rt, 5, 5, 20, 40), 2);  // no frame: window row 0 is the top row
  EXPECT_EQ(rt.screen().row(), 5);
  EXPECT_EQ(rt.screen().col(), 5);
  // The second window clears row 12 from column 5 across 36 columns (5 to 40), which erases
  // "first" written at column 30.
  EXPECT_EQ(text(12, 5, 36), std::string(36, ' '));

  WCLOSEC(rt);
  // Closing the second window brings back the first window's contents and the cursor set just
  // before the second one opened.
  EXPECT_EQ(rt.screen().dump(), inFirst);
  EXPECT_EQ(rt.screen().row(), 3);
  EXPECT_EQ(rt.screen().col(), 3);

  WCLOSEC(rt);
  EXPECT_EQ(rt.screen().dump(), before);
  EXPECT_EQ(rt.screen().row(), 7);
  EXPECT_EQ(rt.screen().col(), 33);

  // With the stack already empty, a further close leaves both screen and cursor as they were.
  WCLOSEC(rt);
  EXPECT_EQ(rt.screen().dump(), before);
  EXPECT_EQ(rt.screen().row(), 7);
  EXPECT_EQ(rt.screen().col(), 33);
  EXPECT_TRUE(windows(rt).open.empty());
}

TEST_F(Windows, FrameTitleAndTheirColours) {
  rt.screen().setColor("w/b");
  WOPENC(rt, 7, 15, 17, 65, rt::frame::kDouble, "Frissítés ellenőrzés"_852, "gr+/b,w+/r");
  // 51 columns, 20-character title: column 15 + (51 - 20) / 2 = 30.
  EXPECT_EQ(text(7, 15, 1), "╔");
  EXPECT_EQ(text(7, 65, 1), "╗");
  EXPECT_EQ(text(17, 15, 1), "╚");
  EXPECT_EQ(text(7, 30, 20), "Frissítés ellenőrzés");
  EXPECT_EQ(text(7, 29, 1), "═");
  EXPECT_EQ(cell(7, 15).attr, 0x1E);   // frame gr+/b
  EXPECT_EQ(cell(7, 30).attr, 0x4F);   // title w+/r
  EXPECT_EQ(cell(12, 40).attr, 0x17);  // inside: cleared in the current colour

  // Without a colour pair, frame and title take the current colour.
  WOPENC(rt, 1, 1, 4, 10, rt::frame::kSingle, "T");
  // Here the frame corner takes the current colour, the same attribute the previous window's
  // inside received.
  EXPECT_EQ(cell(1, 1).attr, 0x17);
  EXPECT_EQ(text(1, 5, 1), "T");  // 1 + (10 - 1) / 2
}

TEST_F(Windows, UsableEdgesOfTheTopmostWindow) {
  struct Case {
    bool framed;
    int top, left, bottom, right;
  };
  // With no window open, WOFFMAX gives 0 for both edges asked.
  EXPECT_EQ(WOFFMAX(rt, 1), 0);
  EXPECT_EQ(WOFFMAX(rt, 4), 0);
  for (Case c : {Case{true, 10, 25, 14, 55}, Case{false, 3, 4, 20, 70}}) {
    WOPENC(rt, c.top, c.left, c.bottom, c.right, c.framed ? rt::frame::kSingle : rt::Bytes());
    // A frame takes one cell off each side. Without a frame the edges are the given coordinates
    // themselves.
    int f = c.framed ? 1 : 0;
    EXPECT_EQ(WOFFMAX(rt, 1), c.top + f);
    EXPECT_EQ(WOFFMAX(rt, 2), c.left + f);
    EXPECT_EQ(WOFFMAX(rt, 3), c.bottom - f);
    EXPECT_EQ(WOFFMAX(rt, 4), c.right - f);
  }
  WCLOSEC(rt);
  EXPECT_EQ(WOFFMAX(rt, 1), 11);  // back to the framed one below
}

TEST_F(Windows, BoxInItsOwnColourLeavesTheCurrentColour) {
  rt.screen().setColor("gr/n,w+/g");
  const std::string colour = rt.screen().color();
  // DOBOZ returns 0 and draws in its colour argument, yet the colour string read afterwards is
  // unchanged.
  EXPECT_EQ(DOBOZ(rt, 2, 1, 22, 77, "w+/b"), 0);
  EXPECT_EQ(rt.screen().color(), colour);
  EXPECT_EQ(text(2, 1, 1), "┌");
  EXPECT_EQ(text(22, 77, 1), "┘");
  EXPECT_EQ(text(10, 1, 1), "│");
  EXPECT_EQ(cell(2, 1).attr, 0x1F);
  EXPECT_EQ(cell(10, 40).attr, 0x1F);  // cleared inside in the same colour

  // Without a colour argument the box is drawn in the current colour set at the start of the test.
  DOBOZ(rt, 5, 5, 7, 9);
  EXPECT_EQ(cell(5, 5).attr, 0x06);
}

TEST_F(Windows, StandardFrameOfTheMenus) {
  rt.memvars().declarePublic("XNEV") = rt::Value::str("Kiss");
  rt.gets().add(rt::memvarGet(3, 3, "XNEV"));
  rt.screen().say(12, 40, "old");
  rt.setToday(rt::makeDate(2022, 1, 31));
  // KEPFO wipes the screen (the "old" text goes) and empties the pending get list. It draws a
  // double frame from row 1 to row 23 with a divider across row 4, and writes today's date at row
  // 2, column 68.
  KEPFO(rt);
  EXPECT_EQ(text(12, 40, 3), "   ");
  EXPECT_TRUE(rt.gets().list().empty());
  EXPECT_EQ(text(1, 0, 1), "╔");
  EXPECT_EQ(text(23, 79, 1), "╝");
  EXPECT_EQ(
      text(4, 0, 80), "╠" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "═";
        return s;
      }() + "╣");
  // The date is shown as year.month.day with dots.
  EXPECT_EQ(text(2, 68, 10), "2022.01.31");
  EXPECT_EQ(cell(1, 0).attr, 0x02);                            // g/n
  EXPECT_EQ(rt.screen().attr(rt::ColorSlot::Enhanced), 0x6A);  // g+/gr for the menus

  // On a monochrome display KEPFO sets other attributes for the frame and for the menus' enhanced
  // slot.
  term->setColorDisplay(false);
  KEPFO(rt);
  EXPECT_EQ(cell(1, 0).attr, 0x07);
  EXPECT_EQ(rt.screen().attr(rt::ColorSlot::Enhanced), 0x70);
}

}  // namespace
}  // namespace toolkit::test
