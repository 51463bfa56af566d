/*
 * Tests KERDEZ, a framed question with a list of choices. Each test queues looks and keys and then
 * calls KERDEZ, or the expression function from registerKerdezFunction. It checks the returned
 * 1-based choice, or 0 on Esc, and what the box shows while it waits: text, frame and attributes.
 * It also checks that the screen, the cursor and the output device come back afterwards.
 * kerdezGeometry is tested on its own for where the box sits.
 */
#include "toolkit/kerdez.h"

#include "fixture.h"
#include "runtime/lang/expr.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/device.h"

namespace toolkit::test {
namespace {

class Kerdez : public ToolkitTest {};

TEST_F(Kerdez, OneLineQuestionSitsBottomRight) {
  // Text and a cursor position are set under the box's area, so the restore can be checked against
  // the dump.
  rt.screen().say(18, 60, "under");
  rt.screen().setPos(3, 4);
  const std::string before = rt.screen().dump();
  std::string frameTop, frameBottom, textRow, choiceRow, emptyRow;
  rt::Attr choiceAttr = 0, boxAttr = 0;
  // The look runs when KERDEZ first waits and reads the 21-column box, columns 56 to 76, on rows
  // 17 to 21.
  keys->look([&] {
        frameTop = text(17, 56, 21);
        frameBottom = text(21, 56, 21);
        textRow = text(18, 56, 21);
        emptyRow = text(19, 56, 21);
        choiceRow = text(20, 56, 21);
        choiceAttr = cell(20, 58).attr;
        boxAttr = cell(18, 60).attr;
      })
      .key(rt::key::Enter)
      .key(rt::key::Esc);

  // Enter returns the highlighted first choice, 1; the queued Esc is taken by the second call,
  // which returns 0.
  EXPECT_EQ(KERDEZ(rt, "Indexelés kész"_852, {"Tovább"_852}), 1);
  EXPECT_EQ(frameTop, "┌───────────────────┐");
  EXPECT_EQ(frameBottom, "└───────────────────┘");
  EXPECT_EQ(textRow, "│ Indexelés kész    │");
  EXPECT_EQ(emptyRow, "│                   │");
  EXPECT_EQ(choiceRow, "│ Tovább            │");
  EXPECT_EQ(choiceAttr, 0x0B);  // the highlight: bg+/n
  EXPECT_EQ(boxAttr, 0x30);     // n/bg
  EXPECT_EQ(rt.screen().dump(), before);
  EXPECT_EQ(rt.screen().row(), 3);
  EXPECT_EQ(rt.screen().col(), 4);

  EXPECT_EQ(KERDEZ(rt, "Indexelés kész"_852, {"Tovább"_852}), 0);
  EXPECT_EQ(rt.screen().dump(), before);
}

TEST_F(Kerdez, GeometryGrowsUpwardsAndCentres) {
  struct Case {
    int lines, choices, width;
    bool centred, empty;
    KerdezGeometry want;
  };
  // Fields are top, left, bottom, right, textRow, textCol, listTop, listLeft, listBottom,
  // listRight. The box is the width plus 6 columns with its right edge at 76, so width 14 gives
  // left 56, and the widest, 70, gives left 0.
  const Case cases[] = {
      // The worked example: frame 17-21 / 56-76, text 18/58, choices from 20.
      {1, 1, 14, false, false, {17, 56, 21, 76, 18, 58, 20, 58, 20, 75}},
      // One more line and one more choice: two rows higher.
      {2, 2, 14, false, false, {15, 56, 21, 76, 16, 58, 19, 58, 20, 75}},
      // An empty text: the frame starts two rows lower, on the empty row.
      {1, 1, 16, false, true, {19, 54, 21, 76, 18, 56, 20, 56, 20, 75}},
      // The widest box: 70 + 6 columns.
      {1, 2, 70, false, false, {16, 0, 21, 76, 17, 2, 19, 2, 20, 75}},
      // Centred, fractions dropped only when drawn: bottom 14.5, top 9.5.
      {1, 2, 15, true, false, {9, 28, 14, 49, 10, 30, 12, 30, 13, 48}},
      {1, 1, 14, true, false, {10, 29, 14, 49, 11, 31, 13, 31, 13, 48}},
  };
  for (const Case& c : cases) {
    KerdezGeometry g = kerdezGeometry(c.lines, c.choices, c.width, c.centred, c.empty);
    SCOPED_TRACE(::testing::Message() << c.lines << " lines, " << c.choices << " choices, width "
                                      << c.width << (c.centred ? " centred" : ""));
    EXPECT_EQ(g.top, c.want.top);
    EXPECT_EQ(g.left, c.want.left);
    EXPECT_EQ(g.bottom, c.want.bottom);
    EXPECT_EQ(g.right, c.want.right);
    EXPECT_EQ(g.textRow, c.want.textRow);
    EXPECT_EQ(g.textCol, c.want.textCol);
    EXPECT_EQ(g.listTop, c.want.listTop);
    EXPECT_EQ(g.listLeft, c.want.listLeft);
    EXPECT_EQ(g.listBottom, c.want.listBottom);
    EXPECT_EQ(g.listRight, c.want.listRight);
  }
}

TEST_F(Kerdez, ALetterMovesTheHighlightWithoutChoosing) {
  rt::Attr igen = 0, nem = 0;
  keys->key('n')
      .look([&] {
        // The look shows 'n' moved the highlight to "Nem" without returning. 'x' starts no choice,
        // so the Enter that follows returns 2.
        igen = cell(19, 66).attr;
        nem = cell(20, 66).attr;
      })
      .key('x')  // begins no choice: ignored
      .key(rt::key::Enter);
  EXPECT_EQ(KERDEZ(rt, "Mehet?"_852, {"Igen"_852, "Nem"_852}), 2);
  EXPECT_EQ(igen, 0x30);
  EXPECT_EQ(nem, 0x0B);
}

TEST_F(Kerdez, ALetterDropsWhatWasTypedAhead) {
  // keyboard() puts both keys in the keyboard buffer before KERDEZ starts; the scripted Enter
  // comes from the key source afterwards.
  rt.keyboard().keyboard("nI");  // both waiting before the box opens
  keys->key(rt::key::Enter);
  // 'n' moves to "Nem" and empties the buffer, so the 'I' never arrives.
  EXPECT_EQ(KERDEZ(rt, "Mehet?"_852, {"Igen"_852, "Nem"_852}), 2);
}

TEST_F(Kerdez, ArrowsSkipWhatCannotBeChosenAndLettersCycle) {
  KerdezOptions o;
  o.selectable = {true, false, true, true};
  o.first = 2;  // not selectable: the highlight starts on the next one
  // Up from choice 3 skips the unselectable choice 2 and lands on 1.
  keys->key(rt::key::Up).key(rt::key::Enter);
  EXPECT_EQ(KERDEZ(rt, "Melyik?"_852, {"Alma"_852, "Banán"_852, "Barack"_852, "Alsó"_852}, o), 1);

  keys->key('a').key('a').key(rt::key::Enter);  // 3 -> 4 -> 1 (wraps round)
  o.first = 3;
  EXPECT_EQ(KERDEZ(rt, "Melyik?"_852, {"Alma"_852, "Banán"_852, "Barack"_852, "Alsó"_852}, o), 1);

  // 'b' passes over the unselectable "Banán" to "Barack", so Enter returns 3.
  keys->key('b').key(rt::key::Enter);  // "Banán" cannot be chosen
  o.first = 1;
  EXPECT_EQ(KERDEZ(rt, "Melyik?"_852, {"Alma"_852, "Banán"_852, "Barack"_852, "Alsó"_852}, o), 3);
}

TEST_F(Kerdez, MonochromeColours) {
  // With colour off, the box and the highlight become 0x07 and 0x70 in place of 0x30 and 0x0B.
  term->setColorDisplay(false);
  rt::Attr box = 0, hi = 0;
  keys->look([&] {
        box = cell(18, 60).attr;
        hi = cell(20, 58).attr;
      })
      .key(rt::key::Esc);
  KERDEZ(rt, "Indexelés kész"_852, {"Tovább"_852});
  EXPECT_EQ(box, 0x07);
  EXPECT_EQ(hi, 0x70);
}

TEST_F(Kerdez, ALineOver70CharactersRunsOverTheFrame) {
  const std::string longLine(75, 'x');
  std::string row17, row18;
  keys->look([&] {
        row17 = rt.screen().rowText(17);
        row18 = rt.screen().rowText(18);
      })
      .key(rt::key::Enter);
  // The 75-character line is over the 70-column limit, so the frame keeps its widest size and the
  // text runs past the right edge.
  KERDEZ(rt, longLine, {"OK"});
  // "┌──" is three UTF-8 characters of three bytes each, hence the 9 bytes. The end check takes
  // the 3 bytes of "┐" plus the three blank columns 77 to 79.
  EXPECT_EQ(row17.substr(0, 9), "┌──");
  EXPECT_EQ(row17.substr(row17.size() - 3 - 3), "┐   ");       // the right edge at column 76
  EXPECT_EQ(rt::cp::fromUtf8(row18).substr(2, 75), longLine);  // columns 2..76, over the edge
}

TEST_F(Kerdez, TheOutputDeviceComesBack) {
  // KERDEZ sends output to the screen while it shows and gives the printer back afterwards; the
  // device is reset at the end so it does not affect other tests.
  rt.device().setDevice("PRINTER");
  bool toPrinterInside = true;
  keys->look([&] { toPrinterInside = rt.device().toPrinter(); }).key(rt::key::Enter);
  KERDEZ(rt, "?", {"OK"});
  EXPECT_FALSE(toPrinterInside);
  EXPECT_TRUE(rt.device().toPrinter());
  rt.device().setDevice("SCREEN");
}

TEST_F(Kerdez, CalledFromAnExpressionInBothArgumentForms) {
  registerKerdezFunction(rt);
  keys->key('n').key(rt::key::Enter);
  // Plain strings pass the text and each choice as separate arguments. The array form also takes
  // selectable flags and a first choice: 2 is not selectable, so the highlight starts on 3 and
  // Enter returns 3.
  EXPECT_EQ(rt::evalText(rt, "KERDEZ('Biztos ?', 'Igen', 'Nem')").asNum(), 2);
  keys->key(rt::key::Enter);
  EXPECT_EQ(rt::evalText(rt, "KERDEZ({'a','b'}, {'X','Y','Z'}, {.T.,.F.,.T.}, 2)").asNum(), 3);
}

}  // namespace
}  // namespace toolkit::test
