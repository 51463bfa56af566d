/*
 * Drives the calculator through the toolkit fixture. Keys and looks are queued on the scripted key
 * source, and then CALCULATOR, or a read that can open it, consumes them. Each look captures the
 * screen at the moment the calculator waits for its next key. The tests check the display after
 * typed sequences, the drawing and restoring of the screen, how Enter hands a rounded result to a
 * numeric GET, and the hot-key from a plain key wait. They also check calculatorText's
 * number-to-text rules and LF_FCOPY's byte count or -1.
 */
#include "toolkit/calculator.h"
#include "platform/paths.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "runtime/ui/get.h"

namespace toolkit::test {
namespace {

class Calculator : public ToolkitTest {
 protected:
  // The display is row 2, columns 2 to 11; results are right-aligned in those ten columns, so 42
  // reads as eight spaces and "42".
  std::string display() { return text(2, 2, 10); }
  // Types `keys852` into the calculator, then reads the display while it
  // waits for the next key, then leaves it with Esc.
  std::string after(std::string_view typed) {
    std::string shown;
    // The whole script is queued before CALCULATOR runs. Esc comes last so the call returns
    // instead of meeting an empty script, which the key source answers by throwing
    // KeyScriptExhausted.
    keys->type(typed).look([&] { shown = display(); }).key(rt::key::Esc);
    CALCULATOR(rt);
    return shown;
  }
};

TEST_F(Calculator, WorkedExamples) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // "10/3=" shows 3.33333333 because 3, the point and eight decimals fill all ten columns.
  // "99999*99999*99999=" keeps only the first ten characters of its result.
  const Case cases[] = {
      {"12+30=", "        42"},
      {"12+30=5", "         5"},   // a digit after "=" starts anew
      {"12+30=5+", "         5"},  // ... so the 42 is gone
      {"1/0=", "         0"},
      {"12345678901", "1234567890"},  // the eleventh digit is ignored
      {"1.2.3", "      1.23"},        // so is a second point
      {"5**", "         0"},          // times the empty entry
      {"7/2=", "       3.5"},
      {"1/8=", "     0.125"},
      {"2-5=", "        -3"},
      {"1/3=", "0.33333333"},    // 8 decimals
      {"10/3=", "3.33333333"},   // cut to 10 characters
      {"2/3*3=", "         2"},  // 1.99999999.. shows as 2
      {"99999*99999*99999=", "9999700002"},
  };
  for (const Case& c : cases) EXPECT_EQ(after(c.typed), c.shown) << c.typed;
}

TEST_F(Calculator, ShowsTheOperatorAndLaysOutTheKeypad) {
  // Text and a cursor position are placed first, so the final dump and cursor checks prove the
  // calculator put both back.
  rt.screen().say(5, 5, "under");
  rt.screen().setPos(12, 44);
  const std::string before = rt.screen().dump();
  std::string op, keypad[4];
  rt::Attr frame = 0, displayAttr = 0;
  keys->type("3*").look([&] {
    op = text(1, 10, 1);
    // The keypad rows lie on every second row from row 5, ten columns wide from column 2, like the
    // display.
    for (int i = 0; i < 4; ++i) keypad[i] = text(5 + 2 * i, 2, 10);
    frame = cell(0, 0).attr;
    displayAttr = cell(2, 5).attr;
  });
  keys->key(rt::key::Esc);
  CALCULATOR(rt);
  EXPECT_EQ(op, "*");
  EXPECT_EQ(keypad[0], "7  8  9  /");
  EXPECT_EQ(keypad[1], "4  5  6  *");
  EXPECT_EQ(keypad[2], "1  2  3  -");
  EXPECT_EQ(keypad[3], "0  .  =  +");
  EXPECT_EQ(frame, 0x70);        // "i"
  EXPECT_EQ(displayAttr, 0x07);  // "w/n"
  EXPECT_EQ(rt.screen().dump(), before);
  EXPECT_EQ(rt.screen().row(), 12);
  EXPECT_EQ(rt.screen().col(), 44);
}

TEST_F(Calculator, EnterTypesTheRoundedResultOnlyIntoANumericField) {
  // installCalculator makes kCalculatorKey open the calculator while a read or a key wait is
  // running.
  installCalculator(rt);
  struct Case {
    const char* field;
    rt::Value start;
    const char* typed;
    rt::Value want;
  };
  const Case cases[] = {
      {"XOSSZEG", rt::Value::integer(0), "7/2", rt::Value::integer(4)},     // 3.5 rounded
      {"XOSSZEG", rt::Value::integer(0), "0-7/2", rt::Value::integer(-4)},  // away from zero
      {"XNEV", rt::Value::str("Kiss      "), "7/2", rt::Value::str("Kiss      ")},
  };
  for (const Case& c : cases) {
    // Each field is declared again per case. The picture "999999" makes the GET numeric, while an
    // empty picture leaves XNEV a character field, which must keep its text.
    rt.memvars().declarePublic(c.field) = c.start;
    rt.gets().add(rt::memvarGet(5, 10, c.field, c.start.isNum() ? "999999" : ""));
    // The first Enter closes the calculator and types the rounded result into the field being
    // read; the second Enter ends the read. left() being 0 shows both keys were consumed.
    keys->key(kCalculatorKey).type(c.typed).key(rt::key::Enter).key(rt::key::Enter);
    rt.gets().read();
    EXPECT_TRUE(rt.memvars().find(c.field)->sameAs(c.want)) << c.field << " " << c.typed;
    EXPECT_EQ(keys->left(), 0u);
  }
  // Outside a read, Enter just closes it.
  keys->type("7/2").key(rt::key::Enter);
  CALCULATOR(rt);
  EXPECT_EQ(rt.keyboard().nextKey(), 0);
}

TEST_F(Calculator, AltSRunsItFromAWait) {
  installCalculator(rt);
  std::string shown;
  // The hot-key is swallowed by waitKey, which opens the calculator and returns only the next key,
  // 'z', once the calculator has closed.
  keys->key(kCalculatorKey).type("6*7=").look([&] { shown = display(); }).key(rt::key::Esc);
  keys->key('z');
  EXPECT_EQ(rt.keyboard().waitKey().code, 'z');
  EXPECT_EQ(shown, "        42");
}

TEST(CalculatorText, DisplayRules) {
  struct Case {
    double v;
    const char* text;
  };
  // 2.9999999999 and 0.999999999999 round up to whole numbers, while 12345678901 and -123456789.25
  // keep only their first ten characters, the sign counting as one.
  const Case cases[] = {{0, "0"},
                        {42, "42"},
                        {-3, "-3"},
                        {0.125, "0.125"},
                        {-0.5, "-0.5"},
                        {1.5, "1.5"},
                        {2.9999999999, "3"},
                        {1.0000000001, "1"},
                        {0.999999999999, "1"},
                        {12345678901.0, "1234567890"},
                        {-123456789.25, "-123456789"}};
  for (const Case& c : cases) EXPECT_EQ(calculatorText(c.v), c.text) << c.v;
}

TEST_F(Calculator, FileCopyCountsBytesOrSaysNothingWasCopied) {
  // The pid in the name keeps parallel test processes from sharing the directory.
  auto dir = std::filesystem::temp_directory_path() / ("tk_fcopy_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string data(70000, '\0');
  // Multiplying by 7, which is odd, runs through all 256 byte values in every 256 bytes, zeros
  // included, so any change or loss during the copy shows in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::ofstream(dir / "a.txt", std::ios::binary) << data;
  // "\" is the drive root; names are found whatever their case.
  const char* oldRoot = std::getenv("ORBEK_ROOT");
  const bool hadRoot = oldRoot != nullptr;
  const std::string saved = hadRoot ? oldRoot : "";
  ::setenv("ORBEK_ROOT", dir.c_str(), 1);
  rt.setPaths(platform::PathMap::fromEnvironment());
  // The uppercase "\A.TXT" finds the lowercase a.txt under the new root, and "C:\b.txt" lands in
  // the same directory.
  EXPECT_EQ(LF_FCOPY(rt, "\\A.TXT", "C:\\b.txt"), 70000);
  std::ifstream in(dir / "b.txt", std::ios::binary);
  std::string back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, data);

  // A missing source gives -1 and creates no target; a target in a directory that does not exist
  // gives -1 as well.
  EXPECT_EQ(LF_FCOPY(rt, "\\nincs.txt", "\\c.txt"), -1);
  EXPECT_FALSE(std::filesystem::exists(dir / "c.txt"));
  EXPECT_EQ(LF_FCOPY(rt, "\\a.txt", "\\nincs\\c.txt"), -1);
  EXPECT_EQ(STATPRT(rt, 1), 0);
  if (hadRoot)
    ::setenv("ORBEK_ROOT", saved.c_str(), 1);
  else
    ::unsetenv("ORBEK_ROOT");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace toolkit::test
