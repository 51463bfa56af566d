// The text-file viewer: the scratch table's slices, the status line, the
// search, the print and save keys and the clean-up.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/paths.h"
#include "print/fixture.h"
#include "print/viewer.h"
#include "runtime/core/codepage.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/ui/device.h"
#include "toolkit/fixture.h"
#include "toolkit/toolkit.h"

namespace print::test {
namespace {

namespace fs = std::filesystem;
using namespace rt::literals;

// Tests of the text-file viewer. Each test queues keys and look callbacks, then calls README_BG,
// which reads the queued keys. The callbacks record the screen, the used area's fields and the
// scratch tables while the viewer is open, and the assertions check them after it returns.
// ViewerTest runs each test in a fresh temporary directory that is also the working directory, so
// the viewer's scratch table can be found by listing it. ViewerPrintTest runs the viewer on the
// print fixture, where printer output is read back from lpt1.prn.
class ViewerTest : public toolkit::test::ToolkitTest {
 protected:
  // A random suffix gives each run its own directory. The working directory moves into it before
  // the paths are read again, so relative file names resolve there. The toolkit and viewer
  // functions are then registered on the runtime.
  ViewerTest() {
    std::random_device r;
    dir = fs::temp_directory_path() / ("viewertest-" + std::to_string(r()));
    fs::create_directories(dir);
    oldCwd = fs::current_path();
    fs::current_path(dir);
    rt.setPaths(platform::PathMap::fromEnvironment());
    toolkit::registerToolkitFunctions(rt);
    registerViewerFunctions(rt);
  }
  // Areas are closed first, then the old working directory and paths are restored. remove_all
  // takes an error_code, so a failed removal does not throw from the destructor.
  ~ViewerTest() override {
    rt.areas().closeAll();
    fs::current_path(oldCwd);
    rt.setPaths(platform::PathMap::fromEnvironment());
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Binary mode keeps the \r\n line ends byte for byte.
  static void writeFile(const std::string& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
  }
  // Binary mode returns the file's bytes unchanged, so converted code-page text can be compared
  // exactly.
  static std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Names are lower-cased before the "tmp" test, so the scratch table is found whatever case the
  // viewer gives it.
  std::vector<std::string> scratchTables() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (rt::cp::lower(n).starts_with("tmp")) out.push_back(n);
    }
    return out;
  }
  // The current line of the viewer as its status line shows it.
  int shownLine() { return std::stoi(text(24, 5, 6)); }

  fs::path dir, oldCwd;
};

// The same 136-character file is opened with a different line length each time. The slices are 20
// wide and there are at least four: 0 and 80 give C1 to C61, 81 needs a fifth (C81), and 136
// rounds up to seven, ending at C121.
TEST_F(ViewerTest, LineLengthGivesTheSlicesAndTheArrowForWideLines) {
  struct Case {
    int lineLen;
    std::vector<std::string> fields;
    bool arrow;
  };
  const Case cases[] = {
      {0, {"C1", "C21", "C41", "C61"}, false},
      {80, {"C1", "C21", "C41", "C61"}, false},
      {81, {"C1", "C21", "C41", "C61", "C81"}, true},
      {136, {"C1", "C21", "C41", "C61", "C81", "C101", "C121"}, true},
  };
  std::string line136;
  // Letters repeat A to Z, so each column holds a known character and the top row must equal the
  // first 80.
  for (int i = 0; i < 136; ++i) line136 += static_cast<char>('A' + i % 26);
  writeFile("wide.prn", line136 + "\r\nmasodik\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineLen);
    std::vector<std::string> fields, tables;
    std::string row0;
    rt::Cell corner;
    // The look runs while the viewer waits, before the queued Esc closes it.
    keys->look([&] {
      rt::WorkArea& a = rt.areas().used();
      for (int i = 0; i < a.fieldCount(); ++i) fields.push_back(a.field(i).name);
      tables = scratchTables();
      row0 = text(0, 0, 80);
      corner = cell(24, 79);
    });
    keys->key(27);
    EXPECT_EQ(README_BG(rt, "wide.prn", c.lineLen), 0);
    EXPECT_EQ(fields, c.fields);
    ASSERT_EQ(tables.size(), 1u);
    // Twelve characters means "tmp", five digits and ".dbf", which matches viewerTableName's
    // eight-character name plus the extension.
    EXPECT_TRUE(tables[0].size() == 12 && tables[0].starts_with("tmp") &&
                tables[0].ends_with(".dbf"))
        << tables[0];
    EXPECT_EQ(row0, line136.substr(0, 80));
    // The corner cell holds character 26 only when the line is wider than the 80-column screen.
    if (c.arrow) {
      EXPECT_EQ(corner.ch, 26);
      EXPECT_EQ(corner.attr, 0xF0);  // inverse, blinking
    } else {
      EXPECT_NE(corner.ch, 26);
    }
    // Once README_BG returns the scratch table is gone, and the Esc that closed the viewer is not
    // left as the last key.
    EXPECT_TRUE(scratchTables().empty());
    EXPECT_NE(rt.keyboard().lastKey(), 27);
  }
}

// Four Right presses shift the view by 20 columns, five per press, so the top row shows characters
// 20 to 99.
TEST_F(ViewerTest, RightArrowScrollsAWideLine) {
  std::string line136;
  for (int i = 0; i < 136; ++i) line136 += static_cast<char>('a' + i % 26);
  writeFile("wide.prn", line136 + "\r\n");
  std::string row0;
  keys->key(rt::key::Right)
      .key(rt::key::Right)
      .key(rt::key::Right)
      .key(rt::key::Right)
      .look([&] { row0 = text(0, 0, 80); })
      .key(27);
  README_BG(rt, "wide.prn", 136);
  EXPECT_EQ(row0, line136.substr(20, 80));
}

// The status line is row 24, and columns 5 to 10 hold the current line number, which shownLine
// reads.
TEST_F(ViewerTest, StatusLineCountsTheLinesAndFollowsTheCurrentOne) {
  writeFile("harom.txt", "egy\r\nketto\r\nharom\r\n");
  std::string status, statusNy;
  int first = 0, afterDown = 0;
  rt::Attr statusAttr = 0;
  keys->look([&] {
        status = rt.screen().rowText(24);
        statusAttr = cell(24, 40).attr;
        first = shownLine();
      })
      .key(rt::key::Down)
      .look([&] { afterDown = shownLine(); })
      .key(27);
  // The fourth argument chooses the extra key on the status line: "t" lists the TXT-file key, and
  // "ny" lists the print key instead.
  README_BG(rt, "harom.txt", 80, "t");
  keys->look([&] { statusNy = rt.screen().rowText(24); }).key(27);
  README_BG(rt, "harom.txt", 80, "ny");
  // An empty file: no current line to count.
  writeFile("ures.txt", "");
  std::string statusEmpty;
  keys->look([&] { statusEmpty = rt.screen().rowText(24); }).key(27);
  README_BG(rt, "ures.txt", 80, "t");

  // A file with no lines shows 0 for both the current line and the count.
  EXPECT_EQ(statusEmpty.substr(0, 20), "  Sor     0 /0      ") << statusEmpty;
  EXPECT_EQ(status.substr(0, 5), "  Sor");
  EXPECT_EQ(status.substr(11, 10), " /3      M") << status;
  EXPECT_EQ(status,
            "  Sor     1 /3      Mozgás:↑↓←→PgDn,PgUp   Keresés-K   TXT fájlba-T  "
            "Kilép-Esc  ");
  EXPECT_TRUE(statusNy.ends_with("   Nyomtatás-P   Kilép-Esc  ")) << statusNy;
  EXPECT_EQ(statusAttr, 0x70);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(afterDown, 2);
}

TEST_F(ViewerTest, SearchFindsUpperCaseTextAndRepeatsUntilNotFound) {
  // The file is in 852, as the program writes its texts.
  writeFile("ado.txt", "elso sor\r\n" + "AZ ADÓ ÖSSZEGE"_852 + "\r\nharmadik\r\n" +
                           "az adó masodszor"_852 + "\r\nvege\r\n");
  int afterFirst = 0, afterSecond = 0, afterMissing = 0;
  std::string title, prompt, missing;
  keys->type("K")
      .look([&] {
        title = text(18, 10, 61);
        prompt = text(19, 11, 12);
      })
      .type("adó"_852)
      .key(13)
      .look([&] { afterFirst = shownLine(); })
      .type("k")
      .key(13)
      .look([&] { afterSecond = shownLine(); })
      .type("K")
      .key(13)
      .look([&] { missing = text(19, 11, 59); })
      .key(13)  // any key after the note
      .look([&] { afterMissing = shownLine(); })
      .key(27);
  README_BG(rt, "ado.txt");
  EXPECT_NE(title.find("Keresés"), std::string::npos) << title;
  EXPECT_EQ(prompt, "  Keresendő:");
  EXPECT_EQ(afterFirst, 2);
  EXPECT_EQ(afterSecond, 4);
  // The note is centred in the 59-column field: 21 blanks, 16 bytes of text (one byte per accented
  // letter in 852) and 22 blanks.
  EXPECT_EQ(missing, std::string(21, ' ') + "Nem található..." + std::string(22, ' '));
  EXPECT_EQ(afterMissing, 4);
}

// Esc closes only the search window. The line stays at 1, row 19 no longer shows the window, and
// the second Esc leaves the viewer with no key left over.
TEST_F(ViewerTest, EscInTheSearchWindowNeitherSearchesNorLeaves) {
  writeFile("a.txt", "egy\r\nketto\r\nharom\r\n");
  int after = 0;
  std::string row19;
  keys->type("K")
      .key(27)
      .look([&] {
        after = shownLine();
        row19 = text(19, 0, 80);
      })
      .key(27);
  README_BG(rt, "a.txt");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(row19.find("Keres"), std::string::npos) << row19;
  EXPECT_EQ(keys->left(), 0u);
}

// Area 3 is selected first, to check that the viewer restores the caller's area even when it ends
// by exception.
TEST_F(ViewerTest, AMissingFileStillRemovesTheScratchTable) {
  // No error handler here: the open error ends the viewer by exception.
  rt.areas().select(3);
  EXPECT_THROW(README_BG(rt, "nincs.txt"), rt::RtError);
  EXPECT_TRUE(scratchTables().empty());
  EXPECT_EQ(rt.areas().current(), 3);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(rt.areas().area(n), nullptr) << n;
}

// The 50-byte line has "abc" at offsets 19 to 21, across the first slice border at 20. RMBGFN2
// must join the slices back together, padded with 10 blanks to the line length of 60.
TEST_F(ViewerTest, CurrentLineJoinsTheSlices) {
  std::string line(50, 'x');
  line.replace(19, 3, "abc");
  writeFile("egy.txt", line + "\r\n");
  rt::Bytes joined;
  keys->look([&] { joined = RMBGFN2(rt); }).key(27);
  README_BG(rt, "egy.txt", 60);
  EXPECT_EQ(joined, line + std::string(10, ' '));
}

// The caller's area 5 and colour must survive, and the viewer must not leave its JAR1 variable
// behind.
TEST_F(ViewerTest, ViewerKeepsTheCallersAreaAndColour) {
  writeFile("a.txt", "x\r\n");
  rt.areas().select(5);
  rt.screen().setColor("w/b,gr+/r");
  std::string before = rt.screen().color();
  keys->key(27);
  README_BG(rt, "a.txt");
  EXPECT_EQ(rt.areas().current(), 5);
  EXPECT_EQ(rt.screen().color(), before);
  EXPECT_EQ(rt.memvars().find("JAR1"), nullptr);
}

// The viewer on the print layer: the printer is the file of port LPT1.
class ViewerPrintTest : public PrintTest {
 protected:
  // lpt1 reads the printer file the print fixture writes for port LPT1.
  ViewerPrintTest() { registerViewerFunctions(rt); }
  std::string lpt1() { return readFile(root + "/lpt1.prn"); }
  int shownLine() { return std::stoi(text(24, 5, 6)); }
};

TEST_F(ViewerPrintTest, PrintKeyWritesEveryLineConvertedAndEjectsByNpage) {
  settings("EPSON", "LPT1", 0, /*cwi=*/true);
  std::string file;
  for (int i = 1; i <= 4; ++i) file += "sor" + std::to_string(i) + "\r\n";
  file += "ő"_852 + "\r\n";
  writeFile(prg + "/nyomtat.prn", file);
  rt.memvars().declarePublic("NPAGE") = rt::Value::num(5, 2, 0);
  int line = 0;
  keys->key(rt::key::Down).key(rt::key::Down).type("P").look([&] { line = shownLine(); }).key(27);
  README_BG(rt, "nyomtat.prn", 20, "ny");
  std::string s16 = std::string(16, ' ');
  // A page ends when the row passes NPAGE - 2; the text goes out in the
  // printer's character set.
  EXPECT_EQ(lpt1(), "\r\nsor1" + s16 + "\r\nsor2" + s16 + "\r\nsor3" + s16 + "\r\nsor4" + s16 +
                        "\f\r" + "\r\n" + rt::cp::toCwi("ő"_852) + std::string(19, ' ') + "\f\r");
  // The conversion changes the byte, so the expected output proves it took place.
  EXPECT_NE(rt::cp::toCwi("ő"_852), "ő"_852);
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(rt.device().toPrinter());
  EXPECT_EQ(keys->left(), 0u);
}

// With NPAGE 4 the two lines fill the page exactly, so a single form feed ends the output.
TEST_F(ViewerPrintTest, PrintKeyEndsExactlyOnAPageWithoutAnEmptyPage) {
  settings("EPSON", "LPT1", 0);
  writeFile(prg + "/ket.txt", "a\r\nb\r\n");
  rt.memvars().declarePublic("NPAGE") = rt::Value::num(4, 2, 0);
  keys->type("p").key(27);
  README_BG(rt, "ket.txt", 20);
  std::string s19 = std::string(19, ' ');
  EXPECT_EQ(lpt1(), "\r\na" + s19 + "\r\nb" + s19 + "\f\r");
}

// Under the PDF setting, P opens a save dialog that offers a name built from the file's base name.
// Two Escs leave the dialog and then the viewer.
TEST_F(ViewerPrintTest, PdfOfAPrintedFileIsNamedAfterTheFile) {
  settings("EPSON", "PDF", 0);
  fakeDosprint("dosprint.exe", /*makePdf=*/true);
  writeFile(prg + "/jovedig.prn", "igazolas\r\n");
  std::string dialog;
  keys->type("P");
  snap(dialog);
  keys->key(27).key(27);  // leave the PDF dialog, then the viewer
  README_BG(rt, "jovedig.prn", 105, "ny");
  EXPECT_NE(dialog.find("Mentés PDF fájlba"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("jovedig."), std::string::npos) << dialog;
  EXPECT_EQ(rt.memvars().find("JAR1"), nullptr);
}

// T opens the conversion dialog, and the two Enters accept the offered directory and the name
// lista.txt. The saved file holds the viewed text converted from 852 to 1250.
TEST_F(ViewerPrintTest, SaveKeyWritesTheWindowsTextFile) {
  writeFile(prg + "/lista.prn", "Adóazonosító\r\n"_852);
  std::string dialog;
  keys->type("T");
  snap(dialog);
  keys->key(13).key(13).key(27);  // directory, name, then leave the viewer
  README_BG(rt, "lista.prn", 80);
  EXPECT_NE(dialog.find("Konvertálás windows-os TXT fájlba"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("lista.txt"), std::string::npos) << dialog;
  EXPECT_EQ(readFile(prg + "/lista.txt"), rt::cp::to1250("Adóazonosító\r\n"_852));
}

// The seconds are zero-padded to five digits after "TMP". Zero gives TMP00000, and 86400 also fits
// in five digits.
TEST(ViewerTableName, SecondsSinceMidnightInFiveDigits) {
  EXPECT_EQ(viewerTableName(0), "TMP00000");
  EXPECT_EQ(viewerTableName(43210), "TMP43210");
  EXPECT_EQ(viewerTableName(86400), "TMP86400");
}

}  // namespace
}  // namespace print::test
