// Scenario tests of the start-up: from MAIN's first statement to the main
// menu and out through its exit, in temporary program directories.
#include "platform/paths.h"
#include "shell/fixture.h"

namespace shell::test {
namespace {

class StartupTest : public ShellTest {};

TEST_F(StartupTest, FreshInstallationReachesTheMenuAndLeavesCleanly) {
  programDir();
  std::string titleRow11, dateRow, menuRow8, menuRow16, menuRow22;
  double kfogyatek = 0;
  rt::Cell shade, frame, f2;
  keys->key(13)  // the first-run note
      .look([&] {
        titleRow11 = trimmedRow(11);
        dateRow = trimmedRow(24);
        shade = cell(17, 65);
        frame = cell(6, 17);
        f2 = cell(24, 75);
      })
      .key(13)  // the processing date
      .look([&] {
        menuRow8 = text(8, 24, 32);
        menuRow16 = text(16, 24, 32);
        menuRow22 = trimmedRow(22);
        rt::Value* k = rt.memvars().find("KFOGYATEK");
        if (k && k->isNum()) kfogyatek = k->asNum();
      })
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);

  // The title screen and the date row.
  EXPECT_NE(titleRow11.find("SZJA ADATSZOLGÁLTATÁS 2021."), std::string::npos);
  EXPECT_EQ(shade.ch, rt::frame::kShade);
  EXPECT_EQ(frame.ch, static_cast<uint8_t>(rt::frame::kDouble[0]));
  EXPECT_EQ(frame.attr, *rt::color::parsePair("gr+/b"));
  EXPECT_TRUE(dateRow.starts_with("A feldolgozás dátuma:  2022.01.20")) << dateRow;
  EXPECT_EQ(f2.attr, *rt::color::parsePair("w+*/n"));
  EXPECT_EQ(rt::cp::toUtf8(title), "Szja adatszolgáltatás 2021  (32 bites változat)");
  EXPECT_EQ(kfogyatek, 55800);  // a third of February's minimum wage, in hundreds

  // The main menu.
  EXPECT_EQ(menuRow8, " 1  Adatbevitel, módosítás      ");
  EXPECT_EQ(menuRow16, " 0  Kilépés a programból        ");
  EXPECT_NE(menuRow22.find("F1 - segítség"), std::string::npos);
  EXPECT_NE(menuRow22.find("F2 - beállítások"), std::string::npos);

  // Tables seeded, the first-run marker written, the crash marker gone.
  for (const char* t : {"vallal.dbf", "orbek21.dbf", "eltar21.dbf", "konstans.dbf", "kozter.dbf"})
    EXPECT_TRUE(has(t)) << t;
  EXPECT_EQ(readFile("elsoind.jel"), "Első indítás jelző fájl"_852 + "\x1a");
  EXPECT_FALSE(has("gond.baj"));
  // The settings seeded with the defaults.
  rt::Value* port = rt.memvars().find("EPRPORT");
  ASSERT_TRUE(port && port->isStr());
  EXPECT_EQ(port->asStr(), "LPT1");
}

struct LaunchCase {
  const char* dir;
  std::vector<std::string> args;
  bool starts;
  const char* message;  // row 0 when it does not start
};

TEST_F(StartupTest, LaunchMarkerAndDirectoryCheck) {
  const LaunchCase cases[] = {
      {"ORBEK21", {"x"}, true, ""},
      {"ORBEK21OLD", {"x"}, true, ""},
      {"ORBEK20", {"x"}, false, "A program nem az \\ORBEK21 könyvtárban van, nem indítható !"},
      {"ORBEK20", {"bg"}, true, ""},
      {"ORBEK21", {}, false, "A program indítása: ORBEK21.BAT-tal, ne az EXE-t indítsa !"},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + (c.args.empty() ? "" : " " + c.args[0]));
    std::string dir = programDir(c.dir);
    keys = std::make_shared<toolkit::test::KeysAndLooks>();
    rt.keyboard().setSource(keys);
    if (c.starts) keys->key(13).key(13).type("0").type("N").key(13);
    EXPECT_EQ(runMain(c.args), 0);
    EXPECT_EQ(has("vallal.dbf"), c.starts);
    if (!c.starts) {
      EXPECT_EQ(trimmedRow(0), c.message);
    }
    EXPECT_EQ(keys->left(), 0u);
    fs::current_path(root);
    rt.setPaths(platform::PathMap::fromEnvironment());
    fs::remove_all(dir);
  }
}

TEST_F(StartupTest, ChangeNotesMoveToTheirReadNamesAfterNem) {
  std::string dir = programDir();
  writeFile("valt2103.txt", "Elso\r\n");
  writeFile("valt2104.txt", "Masodik\r\n");
  writeFile("palt2104.txt", "regi\r\n");
  keys->key(13)
      .key(13)  // first-run note, date
      .key(27)
      .key(27)  // each file in the viewer, left with Esc
      .type("N")
      .key(13)  // "Nem"
      .key(13)  // "Ok"
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_FALSE(has("valt2103.txt"));
  EXPECT_FALSE(has("valt2104.txt"));
  EXPECT_EQ(readFile("palt2103.txt"), "Elso\r\n");
  EXPECT_EQ(readFile("palt2104.txt"), "Masodik\r\n");

  // The next start shows nothing: only the date and the menu.
  keys->key(13).type("0").type("N").key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  (void)dir;
}

TEST_F(StartupTest, SecondArgumentHidesTheChangeNotes) {
  programDir();
  writeFile("valt2103.txt", "Elso\r\n");
  keys->key(13).key(13).type("0").type("N").key(13);
  EXPECT_EQ(runMain({"x", "n"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_TRUE(has("valt2103.txt"));
}

}  // namespace
}  // namespace shell::test

namespace shell::test {
namespace {

TEST_F(StartupTest, FreshInstallationBuildsTheFourIndexFiles) {
  programDir();
  keys->key(13).key(13).type("0").type("N").key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  for (const char* ntx : {"vallal.ntx", "eltar21.ntx", "orbek21.ntx", "orbek212.ntx"})
    EXPECT_TRUE(has(ntx)) << ntx;
}

TEST_F(StartupTest, CrashMarkerForcesEveryIndexToBeRebuilt) {
  programDir();
  keys->key(13).key(13).type("0").type("N").key(13);
  ASSERT_EQ(runMain({"x"}), 0);
  std::string good = readFile("vallal.ntx");
  ASSERT_FALSE(good.empty());

  // A run that did not end normally: the marker stays; an index is stale.
  writeFile("gond.baj", "");
  writeFile("vallal.ntx", std::string(good.size(), 'x'));
  writeFile("regi.ntx", "junk");
  keys->key(13).type("0").type("N").key(13);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(readFile("vallal.ntx"), good);
  EXPECT_FALSE(has("regi.ntx"));
  EXPECT_FALSE(has("gond.baj"));  // this seat was the last one
}

}  // namespace
}  // namespace shell::test

namespace shell::test {
namespace {

// The processing date: an impossible date and a blank one are explained
// and asked again; F2 in the middle of the entry keeps what was typed.
TEST_F(StartupTest, ProcessingDateRefusesImpossibleAndBlankDatesWithAMessage) {
  programDir();
  writeFile("elsoind.jel", "x");
  std::string impossible, blank, afterF2;
  rt::Value date;
  // Typing past the last digit leaves the field, as Enter does.
  keys->type("20210230")
      .look([&] { impossible = rt.screen().dump(); })
      .key(13)  // OK
      .key(25)  // Ctrl+Y: the field emptied
      .key(13)
      .look([&] { blank = rt.screen().dump(); })
      .key(13)  // OK
      .type("2021111")
      .key(-1);  // F2: the settings as they are, no update check
  for (int i = 0; i < 5; ++i) keys->key(13);
  keys->type("N")
      .look([&] { afterF2 = text(24, 23, 10); })
      .type("5")
      .look([&] {
        if (rt::Value* v = rt.memvars().find("MAINAP")) date = *v;
      })
      .type("0")
      .type("N")
      .key(13);
  EXPECT_EQ(runMain({"x", "n"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(impossible.find("Nem létező dátum: 2021.02.30"), std::string::npos) << impossible;
  EXPECT_NE(impossible.find("Kérem, adja meg újra!"), std::string::npos) << impossible;
  EXPECT_NE(blank.find("A feldolgozás dátuma nem lehet üres!"), std::string::npos) << blank;
  EXPECT_EQ(afterF2, "2021.11.1 ");
  ASSERT_TRUE(date.isDate());
  EXPECT_EQ(date.asDate(), rt::makeDate(2021, 11, 15));
}

}  // namespace
}  // namespace shell::test
