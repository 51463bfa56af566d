// The main menu loop: hot keys, the certificate question, the sub-menus,
// re-indexing, the change-notes list, a busy table and the clipboard keys.
#include "platform/paths.h"
#include "runtime/ui/menu.h"
#include "shell/fixture.h"

namespace shell::test {
namespace {

class MainMenuTest : public ShellTest {
 protected:
  void SetUp() override {
    programDir();
    writeFile("elsoind.jel", "x");
  }
  std::string condi() {
    rt::Value* v = rt.memvars().find("CONDI");
    return v && v->isStr() ? v->asStr() : "?";
  }
  rt::Attr enhanced() { return rt.screen().attr(rt::ColorSlot::Enhanced); }
};

TEST_F(MainMenuTest, CertificateQuestionAppendsItsConditionAndTheMenuComesBackOnItem2) {
  std::string shown, condition;
  rt::Attr item2 = 0, item1 = 0, enh = 0;
  keys->key(13)  // date
      .type("2")
      .look([&] { shown = rt.screen().dump(); })
      .key(13)  // "Munkáltatói igazolás"
      .look([&] { condition = condi(); })
      .key(27)  // Esc in the selection dialog ends the run
      .look([&] {
        item2 = cell(9, 24).attr;
        item1 = cell(8, 24).attr;
        enh = enhanced();
      })
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(shown.find("M30 jövedelemigazolás"), std::string::npos) << shown;
  EXPECT_EQ(condition, ".T..AND.nyilat='M'");
  EXPECT_EQ(item2, enh);
  EXPECT_NE(item1, enh);
}

TEST_F(MainMenuTest, EscInTheQuestionPrintsNothing) {
  std::string row18;
  keys->key(13)
      .type("3")
      .key(27)
      .look([&] { row18 = rt.screen().dump(); })
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(row18.find("Még nem"), std::string::npos);
}

TEST_F(MainMenuTest, ReindexingDeletesAndRebuildsEveryIndex) {
  bool staleGone = false, rebuilt = false;
  std::string note;
  keys->key(13)
      .look([&] { writeFile("regi.ntx", "junk"); })
      .type("8")
      .type("2")
      .look([&] {
        note = trimmedRow(18);
        staleGone = !has("regi.ntx");
        rebuilt = has("vallal.ntx") && has("orbek212.ntx");
      })
      .key(13)
      .type("0")
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(note.find("Indexelés kész"), std::string::npos) << note;
  EXPECT_TRUE(staleGone);
  EXPECT_TRUE(rebuilt);
}

TEST_F(MainMenuTest, ChangeNotesListShowsUnreadAndReadFiles) {
  writeFile("valt2105.txt", "a\r\n");
  writeFile("palt2105.txt", "b\r\n");
  writeFile("palt2103.txt", "c\r\n");
  std::vector<std::string> rows;
  std::string emptyBoxTop;
  keys->key(13)
      .type("8")
      .type("3")
      .look([&] {
        for (int r = 12; r <= 13; ++r) rows.push_back(text(r, 27, 27));
        emptyBoxTop = text(11, 25, 1);
      })
      .key(27)
      .type("0")
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x", "n"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "valt2105.txt     olvasatlan");
  EXPECT_EQ(rows[1], "Valt2103.txt     olvasott  ");
  EXPECT_EQ(emptyBoxTop, "┌");
}

// 25 files: the box spans rows 1-23 and the list scrolls; the last entry
// opens in the viewer and the list comes back after it.
TEST_F(MainMenuTest, TwentyFiveChangeNotesScrollAndOpenInTheViewer) {
  for (int i = 1; i <= 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "valt%04d.txt", 2100 + i);
    writeFile(name, std::string("notes ") + name + "\r\n");
  }
  std::string top, bottom, firstRow, lastRow, viewer, back, inside;
  keys->key(13)
      .type("8")
      .type("3")
      .look([&] {
        top = text(1, 25, 31);
        bottom = text(23, 25, 31);
        firstRow = text(2, 27, 27);
        // The box's inside beside the list: blank in the list's colour, no
        // stripes of the menu behind it.
        rt::Attr boxAttr = cell(12, 27).attr;
        for (int r = 2; r <= 22; ++r)
          for (int c : {26, 54})
            if (cell(r, c).ch != ' ' || (cell(r, c).attr & 0x70) != (boxAttr & 0x70))
              inside += std::to_string(r) + "," + std::to_string(c) + " ";
      })
      .key(rt::key::End)
      .look([&] { lastRow = text(22, 27, 27); })
      .key(13)
      .look([&] { viewer = text(0, 0, 30); })
      .key(27)
      .look([&] { back = text(22, 27, 27); })
      .key(27)
      .type("0")
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x", "n"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(top, "┌─────────────────────────────┐");
  EXPECT_EQ(bottom, "└─────────────────────────────┘");
  EXPECT_EQ(firstRow, "valt2101.txt     olvasatlan");
  EXPECT_EQ(lastRow, "valt2125.txt     olvasatlan");
  EXPECT_EQ(viewer, "notes valt2125.txt            ");
  EXPECT_EQ(back, lastRow);
  EXPECT_EQ(inside, "");
}

TEST_F(MainMenuTest, NoChangeNotesShowsAnEmptyBoxAndReturns) {
  std::string row3;
  keys->key(13)
      .type("8")
      .type("3")
      .look([&] { row3 = trimmedRow(3); })
      .type("0")
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(row3.find("Egyéb funkciók"), std::string::npos);
}

TEST_F(MainMenuTest, BusyTableAsksAndKilepesEndsWithoutTheExitPath) {
  rt::Runtime other;
  std::string question;
  keys->key(13)
      .look([&] {
        rt::OpenOptions o;
        o.shared = true;  // another seat in the entry screens
        ASSERT_TRUE(other.areas().use("vallal", o));
      })
      .type("6")
      .look([&] { question = rt.screen().dump(); })
      .key(24)  // down to "Kilépés"
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(question.find("Az állomány foglalt"), std::string::npos) << question;
  EXPECT_TRUE(has("gond.baj"));  // no exit path
}

TEST_F(MainMenuTest, CtrlCCopiesTheActiveFieldAndPlainPgDnStillActs) {
  rt::Bytes copied;
  shellSettings(rt).copy = [&](rt::Runtime&, const rt::Bytes& t) { copied = t; };
  keys->key(3, true)  // Ctrl+C in the date field
      .key(3)         // PgDn ends the read
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(copied, "2022.01.20");
}

// Item 8 -> 1 on a machine without a floppy: "Igen", Esc in the location
// window (the floppy "A:"), and an archive of small tables waiting in the
// drive root. The restore is refused with a word; the large person table
// stays as it was; the indexes are rebuilt all the same.
TEST_F(MainMenuTest, RestoreFromAnUnavailableFloppyKeepsALargeTable) {
  unsetenv("ORBEK_DRIVE_A");
  rt.setPaths(platform::PathMap::fromEnvironment());
  keys->key(13).type("0").type("N").key(13);
  ASSERT_EQ(runMain({"x", "n"}), 0);
  // The archive a backup left with Esc would have put into the drive root.
  ASSERT_EQ(std::system(("cd '" + root + "/ORBEK21' && 7za a '" + root +
                         "/orbek21#.zip' orbek21.dbf >/dev/null 2>&1")
                            .c_str()),
            0);
  constexpr int kPersons = 20000;
  {
    rt::Runtime r;
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(r.areas().use("orbek21", o));
    rt::WorkArea& a = r.areas().used();
    int vkod = a.fieldPos("VKOD") - 1, nev = a.fieldPos("NEV") - 1;
    for (int i = 0; i < kPersons; ++i) {
      a.appendBlank();
      a.put(vkod, rt::Value::str("001"));
      a.put(nev, rt::Value::str("Szemely " + std::to_string(i)));
    }
    a.commit();
  }
  std::string large = readFile("orbek21.dbf");
  std::string message;
  keys->key(13)
      .type("8")
      .type("1")
      .key(13)  // "Igen"
      .key(27)  // Esc in "Mentés helye"
      .look([&] { message = rt.screen().dump(); })
      .key(13)
      .type("0")
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x", "n"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(message.find("A(z) A: meghajtó nem érhető el!"), std::string::npos) << message;
  EXPECT_NE(message.find("Az adatok nem változtak."), std::string::npos) << message;
  EXPECT_TRUE(readFile("orbek21.dbf") == large);
  EXPECT_TRUE(has("orbek21.ntx"));
  EXPECT_FALSE(has("gond.baj"));
}

// An index left out of step with its table (it could be neither written
// nor removed) keeps the crash marker at the exit: the next start rebuilds
// every index instead of trusting it.
TEST_F(MainMenuTest, AStaleIndexKeepsTheCrashMarkerAtTheExit) {
  for (bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale index" : "all in step");
    if (stale) rt.areas().noteIndexLeftStale();
    keys->key(13).type("0").type("N").key(13);
    EXPECT_EQ(runMain({"x"}), 0);
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(has("gond.baj"), stale);
  }
}

}  // namespace
}  // namespace shell::test
