// F1 help: the key help, the company list of a company-code field, the
// person picker of a tax-identifier field; and the version window.
#include <sys/time.h>

#include <ctime>

#include "platform/paths.h"
#include "runtime/term/keydecode.h"
#include "runtime/ui/get.h"
#include "shell/fixture.h"

namespace shell::test {
namespace {

// Key code that installF1 binds to HELP and that the key scripts send to open help during a read.
constexpr int kF1 = 28;

// Help tests that work in the temporary drive root itself; only the main-menu test builds a
// program directory.
class HelpTest : public ShellTest {
 protected:
  // Makes the root the current directory and reloads the path map, so the tables written here by
  // bare path resolve in the same place the runtime looks.
  void SetUp() override {
    fs::current_path(root);
    rt.setPaths(platform::PathMap::fromEnvironment());
  }

  // Binds HELP to kF1 as a hot key, so F1 during a read calls HELP with the routine, line and
  // field name of the active get.
  void installF1() {
    rt.keyboard().setKey(kF1, [](rt::Runtime& r, const rt::Bytes& routine, int line,
                                 const rt::Bytes& field) { HELP(r, routine, line, field); });
  }
  // A table of three persons, current on the second.
  void persons() {
    // The current record stays on the second row, so each test can check that HELP puts the
    // pointer back after a picker moves it.
    writeTextTable(
        "szemszam C 10 0\nnev C 20 0\n---\n1111111111|Elso\n2222222222|Masodik\n"
        "3333333333|Harmadik\n",
        root + "/szemely.dbf");
    ASSERT_TRUE(rt.areas().use(root + "/szemely.dbf"));
    rt.areas().used().goTo(2);
  }
};

// "XNEV123" loses the leading X and the last two digits, giving "NEV1". "NEV1" as given stays
// unchanged. Lower-case "kvkod12" comes back as upper-case "VKOD".
TEST_F(HelpTest, ContextDropsThePrefixAndUpToTwoDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"XVKOD", "VKOD"},   {"KVKOD1", "VKOD"}, {"KVKOD2", "VKOD"}, {"KSZEMSZAM", "SZEMSZAM"},
      {"XNEV123", "NEV1"}, {"NEV1", "NEV1"},   {"", ""},           {"kvkod12", "VKOD"},
  };
  for (const auto& [field, ctx] : cases) EXPECT_EQ(helpContext(field), ctx) << field;
}

// The look step runs while HELP waits for its closing key; 'x' closes the window, and the checks
// after it test that the screen, the colour and F1 come back.
TEST_F(HelpTest, KeyHelpRowsFrameAndRestore) {
  // Row, text from column 1 (column 0 is the frame).
  const std::pair<int, std::string> rows[] = {
      {2, "            Adatfelvitelnél és kereséskor használható billentyűk"},
      {5, "       Home         A kurzor a mező elejére áll"},
      {6, "       End          A kurzor a mező végére áll"},
      {8, "       ↑            A kurzor az előző mezőre áll"},
      {9, "       ↓            A kurzor a következő mezőre áll"},
      {11, "       PgDn         Az adatbeviteli képernyőn végigmegy, helyettesíti"},
      {12, "                    az ENTER billentyű ismételt megnyomását"},
      {14, "       Ctrl U       Visszaadja a mező eredeti tartalmát"},
      {16, "       Ctrl Y       Törlés a kurzortól a mező végéig"},
      {18, "       Ins          Beszúrás mód be. Ismételt megnyomása felülirás mód"},
      {20, "       Esc          Kilépés eltárolás nélkül"},
  };
  // Text and colour set before the call, so their return afterwards shows that HELP restored what
  // the window covered.
  rt.screen().say(10, 10, "alatta");
  rt.screen().setColor("w/n");
  installF1();
  std::vector<std::string> shown(25);
  rt::Attr attr = 0;
  bool f1Off = false;
  keys->look([&] {
        for (int r = 0; r < 25; ++r) shown[r] = rt.screen().rowText(r);
        attr = cell(2, 20).attr;
        f1Off = rt.keyboard().hotKey(kF1) == nullptr;
      })
      .key('x');
  // An empty field name gives the key help rather than a list or picker.
  HELP(rt, "MAIN", 1, "");
  for (const auto& [r, t] : rows) {
    SCOPED_TRACE(r);
    EXPECT_TRUE(shown[r].starts_with("║" + t)) << shown[r];
    EXPECT_TRUE(shown[r].ends_with("║")) << shown[r];
  }
  // Blank rows hold 78 spaces between the two borders, so the frame is 80 columns wide and runs
  // from row 1 to row 23.
  for (int r : {3, 7, 10, 13, 15, 17, 19, 21, 22})
    EXPECT_EQ(shown[r], "║" + std::string(78, ' ') + "║") << r;
  EXPECT_TRUE(shown[1].starts_with("╔═")) << shown[1];
  EXPECT_TRUE(shown[23].starts_with("╚═")) << shown[23];
  EXPECT_EQ(
      shown[4], "║" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "─";
        return s;
      }() + "║");
  EXPECT_EQ(attr, 0x1E);  // GR+/B
  // HELP removes the F1 hot key while the window is shown and sets it again at the end, as the
  // last check shows.
  EXPECT_TRUE(f1Off);
  EXPECT_EQ(text(10, 10, 6), "alatta");
  EXPECT_EQ(rt.screen().color().substr(0, 3), "W/N");
  EXPECT_NE(rt.keyboard().hotKey(kF1), nullptr);
}

// The elsoind.jel marker skips the first-run note. The keys are Enter on the date, F1, Enter to
// close the help, then "0", "N", Enter to leave the program.
TEST_F(HelpTest, F1InTheMainMenuShowsTheKeyHelp) {
  programDir();
  writeFile("elsoind.jel", "x");
  std::string row2, menuAfter;
  keys->key(13)
      .key(kF1)
      .look([&] { row2 = trimmedRow(2); })
      .key(13)
      .look([&] { menuAfter = rt.screen().dump(); })
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(row2.find("Adatfelvitelnél és kereséskor használható billentyűk"), std::string::npos)
      << row2;
  // Once the help is closed, the menu screen no longer shows its title, so the menu under it was
  // restored.
  EXPECT_EQ(menuAfter.find("billentyűk"), std::string::npos);
}

TEST_F(HelpTest, F1InACompanyCodeFieldListsTheCompaniesAndEnterTypesTheCode) {
  writeTextTable(
      "vkod C 3 0\nvnev C 40 0\nhelyseg C 25 0\n---\n001|Elso Kft|Budapest\n"
      "002|Masodik Bt|Pecs\n",
      root + "/vallal.dbf");
  rt::OpenOptions o;
  o.newArea = true;
  ASSERT_TRUE(rt.areas().use(root + "/vallal.dbf", o));
  // The filter and the switch to area 4 are there so the test can check that the list clears the
  // filter and returns to the area that was current.
  rt.areas().used().setFilter(std::string_view("vkod <> 'zzz'"));
  rt.areas().select(4);
  installF1();
  // The name "KVKOD1" gives the context "VKOD", which selects the company list.
  rt.memvars().declarePublic("KVKOD1") = rt::Value::str("   ");
  rt.gets().add(rt::memvarGet(10, 30, "KVKOD1"));
  std::vector<std::string> rows;
  // Rows 2 to 6 hold the box top, the header, the separator and the two companies; Down then Enter
  // picks "002".
  keys->key(kF1)
      .look([&] {
        for (int r = 2; r <= 6; ++r) rows.push_back(trimmedRow(r));
      })
      .key(rt::key::Down)
      .key(13);
  rt.gets().read();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0].starts_with(" ┌──")) << rows[0];
  EXPECT_TRUE(rows[1].starts_with(" │Kód   Név")) << rows[1];
  EXPECT_NE(rows[1].find("Cim"), std::string::npos) << rows[1];
  EXPECT_TRUE(rows[2].starts_with(" │────")) << rows[2];
  EXPECT_TRUE(rows[3].starts_with(" │001 │ Elso Kft")) << rows[3];
  EXPECT_NE(rows[3].find("Budapest"), std::string::npos) << rows[3];
  EXPECT_TRUE(rows[4].starts_with(" │002 │ Masodik Bt")) << rows[4];
  EXPECT_EQ(rt.memvars().find("KVKOD1")->asStr(), "002");
  EXPECT_EQ(rt.areas().current(), 4);
  EXPECT_FALSE(rt.areas().area(rt.areas().lookup("vallal"))->hasFilter());
  // A company form stores where the pointer stands: the list leaves it.
  EXPECT_EQ(rt.areas().area(rt.areas().lookup("vallal"))->recno(), 1u);
  EXPECT_EQ(keys->left(), 0u);
}

// A stub stands in for M30VAL; it records its numeric arguments and the record it was called on.
// It then moves to the last record and stores that record's first field into KSZEMSZAM.
TEST_F(HelpTest, PersonPickerRunsOnTheCurrentAreaAndTheRecordComesBack) {
  persons();
  std::vector<double> args;
  uint32_t recInPicker = 0;
  rt.functions().add("M30VAL", [&](rt::Runtime& r, rt::Args a) {
    for (const rt::Value& v : a) args.push_back(v.asNum());
    rt::WorkArea& w = r.areas().used();
    recInPicker = w.recno();
    w.goBottom();  // the operator moved through the list
    r.memvars().assign("KSZEMSZAM", w.get(0));
    return rt::Value();
  });
  installF1();
  rt.memvars().declarePublic("KSZEMSZAM") = rt::Value::str(std::string(10, ' '));
  rt.gets().add(rt::memvarGet(10, 30, "KSZEMSZAM"));
  keys->key(kF1).key(13);
  rt.gets().read();
  EXPECT_EQ(args, (std::vector<double>{3, 0, 24, 79}));
  EXPECT_EQ(recInPicker, 2u);
  // The stub went to record 3, yet the area is back on 2: HELP restores the pointer, while the
  // value the picker assigned stays.
  EXPECT_EQ(rt.areas().used().recno(), 2u);
  EXPECT_EQ(rt.memvars().find("KSZEMSZAM")->asStr(), "3333333333");

  // The record buffer's field of the person form is the same context.
  args.clear();
  // Routine "ORBEKGET" with "XSZEMSZAM" reaches the same picker; it gets four arguments again and
  // the pointer is restored.
  HELP(rt, "ORBEKGET", 1, "XSZEMSZAM");
  EXPECT_EQ(args.size(), 4u);
  EXPECT_EQ(rt.areas().used().recno(), 2u);
}

// No stub is added here. With routine "M30", HELP shows a notice closed by Enter and leaves the
// record where it was.
TEST_F(HelpTest, PersonPickerNotBuiltYetSaysSo) {
  persons();
  std::string box;
  keys->look([&] { box = rt.screen().dump(); }).key(13);
  HELP(rt, "M30", 1, "KSZEMSZAM");
  EXPECT_NE(box.find("Még nem elérhető funkció!"), std::string::npos) << box;
  EXPECT_EQ(rt.areas().used().recno(), 2u);
}

// Turns the "Mmm dd yyyy" form of __DATE__, where the day is padded with a space, into yyyymmdd:
// "Jan  5 2024" becomes "20240105".
TEST_F(HelpTest, BuildDateInEightDigits) {
  EXPECT_EQ(buildDate8("Dec 12 2026"), "20261212");
  EXPECT_EQ(buildDate8("Jan  5 2024"), "20240105");
  EXPECT_EQ(buildDate8(__DATE__).size(), 8u);
}

TEST_F(HelpTest, VersionWindowShowsDirectoryVersionFileDateAndCompiler) {
  rt.memvars().declarePublic("EV") = rt::Value::str("21");
  rt.memvars().declarePublic("VERZ") = rt::Value::str("2021.04");
  shellSettings(rt).curDir = "ORBEK21";
  std::tm tm{};
  tm.tm_year = 2021 - 1900;
  // Months count from 0, so 3 is April. tm_isdst -1 lets mktime pick daylight time, so the window
  // shows local 10:20:30.
  tm.tm_mon = 3;
  tm.tm_mday = 15;
  tm.tm_hour = 10;
  tm.tm_min = 20;
  tm.tm_sec = 30;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  struct Case {
    const char* file;  // nullptr: no program file
    const char* dateLine;
  };
  const Case cases[] = {
      {"reveze21.exe", "Exe dátum: 2021.04.15 10:20:30"},
      {"REVEZE21", "Exe dátum: 2021.04.15 10:20:30"},
      {nullptr, "Exe dátum:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "none");
    // "&c - cases" is the case index 0, 1 or 2, so each case gets a fresh directory without an
    // earlier program file.
    std::string dir = root + "/v" + std::to_string(&c - cases);
    fs::create_directories(dir);
    fs::current_path(dir);
    rt.setPaths(platform::PathMap::fromEnvironment());
    if (c.file) {
      writeFile(c.file, "x");
      // Sets both the access and the modification time of the program file to the chosen moment.
      timeval tv[2] = {{t, 0}, {t, 0}};
      ASSERT_EQ(::utimes(c.file, tv), 0);
    }
    std::vector<std::string> rows(25);
    bool cursorOn = false;
    keys->look([&] {
          for (int r = 7; r <= 18; ++r) rows[r] = trimmedRow(r);
          cursorOn = rt.screen().cursor() != rt::CursorShape::None;
        })
        .key(13);
    // The cursor is hidden before the call; the window turns it on while it waits and puts it back
    // to hidden when it closes.
    rt.screen().setCursor(rt::CursorShape::None);
    VERZ_DRV(rt);
    EXPECT_TRUE(rows[7].starts_with(std::string(21, ' ') + "┌")) << rows[7];
    // substr(21) drops the left margin; the directory row is compared whole, as "C:\" followed by
    // curDir, padded to the right border.
    EXPECT_EQ(rows[9].substr(21), "│  Könyvtár : C:\\ORBEK21" + std::string(14, ' ') + "│");
    EXPECT_TRUE(rows[11].starts_with(std::string(21, ' ') + "│  Verzió   : 2021.04")) << rows[11];
    EXPECT_TRUE(rows[13].starts_with(std::string(21, ' ') + "│  " + c.dateLine)) << rows[13];
    EXPECT_TRUE(rows[15].starts_with(std::string(21, ' ') + "│  Fordító  : ")) << rows[15];
    EXPECT_NE(rows[15].find(" (" + buildDate8(__DATE__) + ")"), std::string::npos) << rows[15];
    EXPECT_TRUE(
        rows[17].starts_with(std::string(21, ' ') + "│" + std::string(13, ' ') + "Tovább..."))
        << rows[17];
    EXPECT_TRUE(cursorOn);
    EXPECT_EQ(rt.screen().cursor(), rt::CursorShape::None);
    // Row 9 is empty again after Enter, so the window restored what it covered.
    EXPECT_EQ(trimmedRow(9), "");
  }
}

}  // namespace
}  // namespace shell::test
