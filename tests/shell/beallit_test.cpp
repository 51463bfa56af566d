// The settings dialog on F2: the answers stored in `konstans`, the printer
// variables reloaded, the window's layout, F2 from the menu and from an
// entry field, and a settings table held by another seat.
#include "runtime/table/tableops.h"
#include "shell/fixture.h"
#include "toolkit/windows.h"

namespace shell::test {
namespace {

// kDown is 24, the same byte as the \x18 used in the key strings below.
constexpr int kF2 = -1, kEsc = 27, kEnter = 13, kDown = 24;

// Each test copies the stored settings table into the program directory and sets PRGDIR, which the
// PDF case without TEMP expects as the folder of DOSPRINT.PRN.
class BeallitTest : public ShellTest {
 protected:
  void SetUp() override {
    programDir();
    fs::copy_file("xxx/konstans.dbf", "konstans.dbf");
    rt.applyProgramSettings();
    rt.memvars().declarePublic("PRGDIR");
    rt.memvars().assign("PRGDIR", rt::Value::str("\\ORBEK21"));
    // TEMP is saved here and put back in TearDown, because the dialog cases set or unset it and
    // the environment outlives each test.
    const char* t = std::getenv("TEMP");
    hadTemp = t != nullptr;
    if (t) savedTemp = t;
  }
  void TearDown() override {
    if (hadTemp)
      setenv("TEMP", savedTemp.c_str(), 1);
    else
      unsetenv("TEMP");
  }
  // Writes the numbers into the first record's fields in order, through its own Runtime with the
  // table opened exclusively, so rt's work areas stay untouched.
  void setKonstans(const std::vector<int>& v) {
    rt::Runtime w;
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(w.areas().use("konstans", o));
    rt::WorkArea& a = w.areas().used();
    a.goTop();
    for (size_t i = 0; i < v.size(); ++i) a.put(static_cast<int>(i), rt::Value::integer(v[i]));
  }
  // Reads every field of the first record, truncated to int, through its own Runtime with the
  // table opened shared.
  std::vector<int> konstans() {
    rt::Runtime r;
    rt::OpenOptions o;
    o.shared = true;
    EXPECT_TRUE(r.areas().use("konstans", o));
    rt::WorkArea& a = r.areas().used();
    a.goTop();
    std::vector<int> out;
    for (int i = 0; i < a.fieldCount(); ++i) out.push_back(static_cast<int>(a.get(i).asNum()));
    return out;
  }
  // Gives '?' when the variable is missing or of another type, numbers truncated to int and
  // logicals as .T. or .F.
  std::string var(const char* name) {
    rt::Value* v = rt.memvars().find(name);
    if (!v) return "?";
    if (v->isStr()) return rt::cp::toUtf8(v->asStr());
    if (v->isNum()) return std::to_string(static_cast<int>(v->asNum()));
    if (v->isLogical()) return v->asLogical() ? ".T." : ".F.";
    return "?";
  }
  // The attribute a highlighted menu item is expected to carry.
  rt::Attr enhanced() { return *rt::color::parsePair("w/b"); }

  bool hadTemp = false;
  std::string savedTemp;
};

struct DialogCase {
  const char* what;
  std::vector<int> before;  // nyomtip kpage kkar852 nprport khpauto kwwwellen
  std::string keys;         // one key per question; "\x1b" Esc, "\r" Enter
  const char* temp;         // TEMP, nullptr: unset
  std::vector<int> after;
  const char* knyomtip;
  const char* eprport;
  const char* kprport;
  const char* npage;
  const char* lkar852;
};

TEST_F(BeallitTest, AnswersAreStoredAndThePrinterVariablesReloaded) {
  const DialogCase cases[] = {
      // The HP type counts only on ports 1-4: USB falls back to EPSON.
      {"HP on USB",
       {1, 1, 1, 1, 2, 2},
       "HA8UIN",
       "C:\\TEMP",
       {2, 2, 1, 6, 1, 2},
       "EPSON",
       "USB",
       "C:\\TEMP\\DOSPRINT.PRN",
       "64",
       ".T."},
      {"HP on LPT3",
       {1, 1, 1, 1, 1, 1},
       std::string("HLC") + "\x18\x18\r" + "NN",
       nullptr,
       {2, 1, 2, 3, 2, 2},
       "HP",
       "LPT3",
       "LPT3",
       "72",
       ".F."},
      // EPSON skips the HP question; the stored khpauto stays.
      {"EPSON keeps khpauto",
       {2, 1, 1, 2, 2, 1},
       "ELC\rI",
       nullptr,
       {1, 1, 2, 2, 2, 1},
       "EPSON",
       "LPT2",
       "LPT2",
       "72",
       ".F."},
      {"PDF without TEMP",
       {1, 1, 1, 1, 1, 1},
       "EA8PN",
       nullptr,
       {1, 2, 1, 7, 1, 2},
       "EPSON",
       "PDF",
       "\\ORBEK21\\DOSPRINT.PRN",
       "64",
       ".T."},
      {"PDF with TEMP",
       {1, 1, 1, 1, 1, 1},
       "EA8PN",
       "C:\\Users\\x\\Temp",
       {1, 2, 1, 7, 1, 2},
       "EPSON",
       "PDF",
       "C:\\Users\\x\\Temp\\DOSPRINT.PRN",
       "64",
       ".T."},
      // Esc everywhere: five questions are asked and all six fields end 0.
      {"Esc everywhere",
       {2, 1, 2, 3, 1, 1},
       "\x1b\x1b\x1b\x1b\x1b",
       nullptr,
       {0, 0, 0, 0, 0, 0},
       "EPSON",
       "LPT1",
       "LPT1",
       "64",
       ".T."},
      // Esc on the HP question alone stores 0 there.
      {"Esc on the HP question",
       {2, 2, 1, 1, 1, 1},
       "\r\r\r\r\x1b\r",
       nullptr,
       {2, 2, 1, 1, 0, 1},
       "HP",
       "LPT1",
       "LPT1",
       "64",
       ".T."},
  };
  // All keys are queued before BEALLIT runs, and keys->left() being 0 shows that none went unread.
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.what);
    setKonstans(c.before);
    // With TEMP set, the USB and PDF cases expect DOSPRINT.PRN in TEMP; without it, the PDF case
    // expects it under PRGDIR.
    if (c.temp)
      setenv("TEMP", c.temp, 1);
    else
      unsetenv("TEMP");
    // In the LPT3 case the port menu opens on the stored LPT1, two Downs reach LPT3 and Enter
    // stores 3; in the EPSON case Enter keeps the stored port 2.
    for (unsigned char k : c.keys) keys->key(k);
    BEALLIT(rt);
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(konstans(), c.after);
    EXPECT_EQ(var("KNYOMTIP"), c.knyomtip);
    EXPECT_EQ(var("EPRPORT"), c.eprport);
    EXPECT_EQ(var("KPRPORT"), c.kprport);
    EXPECT_EQ(var("NPAGE"), c.npage);
    EXPECT_EQ(var("LKAR852"), c.lkar852);
    // KHPAUTO and KWWWELLEN must follow fields 5 and 6, also when the HP question was skipped or
    // escaped.
    EXPECT_EQ(var("KHPAUTO"), std::to_string(c.after[4]));
    EXPECT_EQ(var("KWWWELLEN"), std::to_string(c.after[5]));
  }
}

TEST_F(BeallitTest, WindowLayoutEarlierAnswersStayAndEachMenuStartsOnTheStoredValue) {
  // As the stored printer is 2 (HP), all six questions are asked, and each Enter keeps the value
  // it opened on.
  setKonstans({2, 1, 2, 5, 2, 1});
  rt::Screen& s = rt.screen();
  s.setColor("w/n");
  // Text, colour, cursor and a selected area 3 are set beforehand, so the checks at the end can
  // show that the dialog restores them.
  s.say(15, 6, "alatta");
  rt.areas().select(3);
  std::string before = s.dump(), beforeColor = s.color();
  int beforeRow = s.row(), beforeCol = s.col();

  // The highlighted item when each question opens: window row 3 + value - 1.
  struct Start {
    int row, col;
  };
  // From the expected layout, the first menu's items start on row 15, so stored 2 is row 16, and
  // LPT5 (port 5) is row 19. The last menu's header is on row 19, so its item 1 is on row 20. The
  // columns are where each menu's text begins.
  const Start starts[] = {{16, 6}, {15, 18}, {16, 30}, {19, 48}, {16, 60}, {20, 6}};
  std::vector<bool> startsOnStored;
  // The inner lambda runs later, from inside BEALLIT, so st is copied into it instead of kept as a
  // reference to the argument.
  auto checkStart = [&](const Start& st) {
    return [&, st] { startsOnStored.push_back(cell(st.row, st.col).attr == enhanced()); };
  };
  std::string all;
  std::vector<std::string> rows;
  size_t windowsOpen = 0;
  keys->look(checkStart(starts[0]))
      .key(kEnter)
      .look(checkStart(starts[1]))
      .key(kEnter)
      .look(checkStart(starts[2]))
      .key(kEnter)
      .look(checkStart(starts[3]))
      .key(kEnter)
      .look(checkStart(starts[4]))
      .key(kEnter)
      .look(checkStart(starts[5]))
      .look([&] {
        // This look comes before the last Enter, while the window is still up: rows 11 to 22 from
        // column 2 hold all of it.
        for (int r = 11; r <= 22; ++r) rows.push_back(text(r, 2, 77));
        windowsOpen = toolkit::windows(rt).open.size();
      })
      .key(kEnter);
  BEALLIT(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(startsOnStored, std::vector<bool>(6, true));
  EXPECT_EQ(windowsOpen, 1u);
  ASSERT_EQ(rows.size(), 12u);
  const char* want[] = {
      "╔═══════════════════════Nyomtató és egyéb beállítások═══════════════════════╗",
      "║                                                                           ║",
      "║   Nyomtató    Lapméret    Karakterkészlet   Nyomtató    HP nyomtató       ║",
      "║                                             port        autom. beáll.     ║",
      "║   EPSON       Leporelló   852               LPT1        Igen              ║",
      "║   HP          A4-es lap   CWI               LPT2        Nem               ║",
      "║                                             LPT3                          ║",
      "║                                             LPT4                          ║",
      "║   Frissítés ellenőrzés                      LPT5                          ║",
      "║   Igen                                      USB                           ║",
      "║   Nem                                       PDF                           ║",
      "╚═══════════════════════════════════════════════════════════════════════════╝",
  };
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], want[i]) << "row " << 11 + i;
  // Closed again: the old screen, cursor, colour and work area are back.
  EXPECT_EQ(s.dump(), before);
  EXPECT_EQ(s.row(), beforeRow);
  EXPECT_EQ(s.col(), beforeCol);
  EXPECT_EQ(s.color(), beforeColor);
  // Area 3 stays selected and empty, so the dialog leaves no table open in the caller's area.
  EXPECT_EQ(rt.areas().current(), 3);
  EXPECT_EQ(rt.areas().area(3), nullptr);
}

TEST_F(BeallitTest, SettingsHeldByAnotherSeatWaitAndEscChangesNothing) {
  setKonstans({1, 1, 1, 2, 1, 2});
  KONSBE(rt);
  rt::Runtime other;  // another seat in its own settings dialog
  rt::OpenOptions o;
  o.shared = false;
  // The exclusive open in a second Runtime holds the table, so rt's dialog has to wait for it.
  ASSERT_TRUE(other.areas().use("konstans", o));

  std::string before = rt.screen().dump(), waiting;
  // While the table is held, the 'x' does not end the wait; Esc then gives up without opening the
  // dialog.
  keys->look([&] { waiting = rt.screen().dump(); }).key('x').key(kEsc);
  BEALLIT(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(waiting.find("Várakozás állományra..."), std::string::npos) << waiting;
  EXPECT_EQ(rt.screen().dump(), before);
  // LPT2 matches the stored port 2, so the Esc left the variables as they were.
  EXPECT_EQ(var("EPRPORT"), "LPT2");
  other.areas().closeAll();
  EXPECT_EQ(konstans(), (std::vector<int>{1, 1, 1, 2, 1, 2}));

  // Once the other seat lets go, the wait ends and the dialog opens.
  ASSERT_TRUE(other.areas().use("konstans", o));
  std::string dialog;
  keys->look([&] { other.areas().closeAll(); })
      .key('x')
      .look([&] { dialog = trimmedRow(11); })
      .type("EL8")
      .key(kDown)
      .key(kEnter)
      .type("I");
  BEALLIT(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(dialog.find("Nyomtató és egyéb beállítások"), std::string::npos) << dialog;
  EXPECT_EQ(konstans(), (std::vector<int>{1, 1, 1, 3, 1, 1}));
  EXPECT_EQ(var("EPRPORT"), "LPT3");
}

TEST_F(BeallitTest, ASettingsTableWithoutItsRecordKeepsTheAnswers) {
  {
    rt::Runtime w;
    rt::OpenOptions o;
    o.shared = false;
    ASSERT_TRUE(w.areas().use("konstans", o));
    // zap leaves the settings table with no record, so nothing stored is there for the dialog to
    // start from.
    w.areas().used().zap();
  }
  // The port menu opens on its first item here, so one Down and Enter store 2.
  keys->type("HA8").key(kDown).key(kEnter).type("IN");
  BEALLIT(rt);
  EXPECT_EQ(keys->left(), 0u);
  // Reading the answers back from the first record shows that they were written to a record of the
  // table.
  EXPECT_EQ(konstans(), (std::vector<int>{2, 2, 1, 2, 1, 2}));
  EXPECT_EQ(var("KNYOMTIP"), "HP");
  EXPECT_EQ(var("EPRPORT"), "LPT2");
}

// F2 is reached from the program's own screens through runMain, not by calling BEALLIT directly.
class BeallitHotKeyTest : public ShellTest {
 protected:
  void SetUp() override {
    programDir();
    writeFile("elsoind.jel", "x");
  }
};

TEST_F(BeallitHotKeyTest, F2FromTheMainMenuReturnsToTheMenuAndDoesNotNest) {
  std::string menu, back;
  size_t nested = 0;
  std::vector<rt::Attr> item5;
  // After Enter on the processing date, four Downs highlight item 5. The screen and that item's
  // attribute are recorded before F2 and again after the dialog, and both must match.
  keys->key(kEnter)  // the processing date
      .key(kDown)
      .key(kDown)
      .key(kDown)
      .key(kDown)  // item 5 highlighted
      .look([&] {
        menu = rt.screen().dump();
        item5.push_back(cell(12, 24).attr);
      })
      .key(kF2)
      .key(kF2)  // inside the dialog: nothing
      .look([&] { nested = toolkit::windows(rt).open.size(); })
      .type("E")
      .type("L")
      .type("C")
      .type("U")
      .type("N")
      .look([&] {
        back = rt.screen().dump();
        item5.push_back(cell(12, 24).attr);
      })
      .type("0")
      .type("N")
      .key(kEnter);
  // E, L, C, U and N answer the five questions asked for EPSON, so EPRPORT must end as USB.
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  // The second F2 inside the dialog must not open another window.
  EXPECT_EQ(nested, 1u);
  EXPECT_EQ(back, menu);
  ASSERT_EQ(item5.size(), 2u);
  EXPECT_EQ(item5[0], item5[1]);
  rt::Value* port = rt.memvars().find("EPRPORT");
  ASSERT_TRUE(port && port->isStr());
  EXPECT_EQ(port->asStr(), "USB");
  // F2 is installed again after the dialog.
  EXPECT_NE(rt.keyboard().hotKey(kF2), nullptr);
}

TEST_F(BeallitHotKeyTest, F2InsideAnEntryFieldReturnsToTheSameFieldAndPosition) {
  // The before and after values start different, so the equality checks fail unless both looks
  // ran.
  int rowBefore = -1, colBefore = -1, rowAfter = -2, colAfter = -2;
  std::string dateRowBefore, dateRowAfter;
  rt::Value mainap;
  // H picks HP, so all six questions are asked: L, 8, then Enter keeping LPT1, then N and N.
  keys->type("2023")
      .look([&] {
        rowBefore = rt.screen().row();
        colBefore = rt.screen().col();
        dateRowBefore = trimmedRow(24);
      })
      .key(kF2)
      .type("H")
      .type("L")
      .type("8")
      .key(kEnter)  // LPT1
      .type("N")
      .type("N")
      .look([&] {
        rowAfter = rt.screen().row();
        colAfter = rt.screen().col();
        dateRowAfter = trimmedRow(24);
      })
      .type("0506")  // the last digit ends the read
      .look([&] { mainap = *rt.memvars().find("MAINAP"); })
      .type("0")
      .type("N")
      .key(kEnter);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(rowAfter, rowBefore);
  EXPECT_EQ(colAfter, colBefore);
  EXPECT_EQ(dateRowAfter, dateRowBefore);
  ASSERT_TRUE(mainap.isDate());
  // The date is built from the four digits typed before F2 and the four after, so the field kept
  // its content through the dialog.
  EXPECT_EQ(mainap.asDate(), rt::makeDate(2023, 5, 6));
  rt::Value* hp = rt.memvars().find("KNYOMTIP");
  ASSERT_TRUE(hp && hp->isStr());
  EXPECT_EQ(hp->asStr(), "HP");
}

}  // namespace
}  // namespace shell::test
