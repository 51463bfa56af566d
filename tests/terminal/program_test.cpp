// The program as an operator meets it: reveze21 started through the run
// command or its start file in a detached tmux session of 80 x 25.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/fixture.h"

#include "terminal/shell_util.h"

namespace {

namespace fs = std::filesystem;

using termtest::sh;

// Line `row` of a captured pane, and the code-point column where `text`
// begins on it (-1 when absent).
std::string lineOf(const std::string& screen, int row) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i)
    if (i == row) return line;
  return {};
}
int columnOf(const std::string& line, const std::string& text) {
  size_t at = line.find(text);
  if (at == std::string::npos) return -1;
  int col = 0;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
  return col;
}

// Why the real program cannot be driven here, or empty when it can.
std::string missing() {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) return "tmux is missing";
  if (access((std::string(ORBEK_BINARY_DIR) + "/reveze21").c_str(), X_OK) != 0)
    return "reveze21 was not built";
  return {};
}

class Session {
 public:
  Session() {
    char tmpl[] = "/tmp/orbek-prog-XXXXXX";
    dir_ = mkdtemp(tmpl);
    sock_ = "orbek-prog-" + std::to_string(getpid());
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\n";
  }
  ~Session() {
    tmux("kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string tmux(const std::string& args) {
    return sh("env -u TMUX tmux -L " + sock_ + " -f " + termtest::quoted(dir_ + "/tmux.conf") +
              " " + args + " 2>&1");
  }
  // Sessions are seats: "d" unless named.
  void start(const std::string& cmd, const std::string& seat = "d") {
    tmux("new-session -d -s " + seat + " -x 80 -y 25 " + termtest::quoted(cmd));
  }
  void keys(const std::string& k, const std::string& seat = "d") {
    tmux("send-keys -t " + seat + " " + k);
  }
  std::string screen(const std::string& seat = "d") { return tmux("capture-pane -p -t " + seat); }
  // With the colours (escape sequences), so a highlight counts.
  std::string colouredScreen() { return tmux("capture-pane -p -e -t d"); }
  void resize(int cols, int rows) {
    tmux("resize-window -t d -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  // Polls until the text shows; false after the time limit.
  bool waitFor(const std::string& text, int seconds = 20, const std::string& seat = "d") {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (screen(seat).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  const std::string& dir() const { return dir_; }
  // The program directory ORBEK21 under the session's drive root: the
  // shipped tables in "xxx", the built program and its start file.
  std::string programDir() {
    std::string prg = dir_ + "/ORBEK21";
    fs::create_directories(prg + "/xxx");
    for (const char* t : {"vallal", "orbek21", "eltar21", "konstans", "kozter"})
      shell::test::writeTextTable(
          shell::test::readFile(std::string(ORBEK_SOURCE_DIR) + "/data/xxx/" + t + ".txt"),
          prg + "/xxx/" + t + ".dbf");
    fs::copy_file(std::string(ORBEK_BINARY_DIR) + "/reveze21", prg + "/reveze21");
    fs::copy_file(std::string(ORBEK_SOURCE_DIR) + "/scripts/ORBEK21.BAT", prg + "/ORBEK21.BAT");
    fs::permissions(prg + "/ORBEK21.BAT", fs::perms::owner_all, fs::perm_options::add);
    return prg;
  }

 private:
  std::string dir_, sock_;
};

// The README's run command on an empty drive root: the first-start hint, the
// title and processing date, the version's change notes, the main menu at
// its rows and columns, F2, F1 and Alt+V over it, and the exit with "Nem"
// to the backup question; the tables left behind read by another reader.
TEST(Program, TheRunCommandFromTitleToExit) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;

  Session s;
  std::string root = s.dir() + "/demo", prg = root + "/ORBEK21";
  s.start("cd " + termtest::quoted(ORBEK_SOURCE_DIR) +
          " && TERM=xterm-256color ORBEK_BUILT=" + termtest::quoted(ORBEK_BINARY_DIR) +
          " ORBEK_DEMO=" + termtest::quoted(root) + " ./scripts/run; echo EXIT=$?; sleep 120");

  ASSERT_TRUE(s.waitFor("F2-vel lehet a nyomtatót beállítani")) << s.screen();
  s.keys("Enter");

  ASSERT_TRUE(s.waitFor("SZJA ADATSZOLGÁLTATÁS 2021.")) << s.screen();
  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  std::string scr = s.screen();
  EXPECT_EQ(columnOf(lineOf(scr, 8), "ORBEK21"), 36) << scr;
  std::time_t now = std::time(nullptr);
  char today[16];
  std::strftime(today, sizeof today, "%Y.%m.%d", std::localtime(&now));
  std::string dateRow = lineOf(scr, 24);
  EXPECT_EQ(columnOf(dateRow, today), 23) << dateRow;
  EXPECT_EQ(columnOf(dateRow, "Nyomtató és egyéb beállítás: F2"), 46) << dateRow;
  s.keys("Enter");

  // The version's change notes, read and put away.
  ASSERT_TRUE(s.waitFor("Kilép-Esc")) << s.screen();
  EXPECT_EQ(lineOf(s.screen(), 0).rfind("SZJA ADATSZOLGÁLTATÁS 2021", 0), 0u) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("A következő indításkor is láthatók legyenek a fájlok?")) << s.screen();
  s.keys("n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("A fájlokat az egyéb funkciók menüben lehet elolvasni")) << s.screen();
  s.keys("Enter");

  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  scr = s.screen();
  const std::vector<std::pair<int, std::string>> items = {{8, " 1  Adatbevitel, módosítás"},
                                                          {9, " 2  21M30 jövedelemigazolás"},
                                                          {13, " 6  ÁNYK import fájlok készítése"},
                                                          {16, " 0  Kilépés a programból"}};
  for (const auto& [row, item] : items) EXPECT_EQ(columnOf(lineOf(scr, row), item), 24) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 3), "SZJA ADATSZOLGÁLTATÁS v2021.04"), 25) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 22), "F1 - segítség"), 3) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 22), "F2 - beállítások"), 60) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 24), "Magánszemélynek kifizetett összegek módosítása"), 17) << scr;
  const std::string menu = scr;
  auto backToMenu = [&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s.screen() != menu && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.screen(), menu);
  };

  // F2: the printer settings kept as seeded without a payroll program (HP,
  // A4, 852, LPT1, automatic set-up), the update check answered "Nem".
  s.keys("F2");
  ASSERT_TRUE(s.waitFor("Nyomtató és egyéb beállítások")) << s.screen();
  for (const char* k : {"Enter", "Enter", "Enter", "Enter", "Enter", "N"}) {
    s.keys(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  backToMenu();

  // F1 in the menu: no entry field, so the key help.
  s.keys("F1");
  ASSERT_TRUE(s.waitFor("Adatfelvitelnél és kereséskor használható billentyűk")) << s.screen();
  EXPECT_EQ(columnOf(lineOf(s.screen(), 20), "Esc          Kilépés eltárolás nélkül"), 8)
      << s.screen();
  s.keys("Enter");
  backToMenu();

  s.keys("M-v");
  ASSERT_TRUE(s.waitFor("Tovább...")) << s.screen();
  EXPECT_EQ(columnOf(lineOf(s.screen(), 11), "Verzió   : 2021.04"), 24) << s.screen();
  s.keys("Enter");
  backToMenu();

  s.keys("0");
  ASSERT_TRUE(s.waitFor("Adatállomány mentése?")) << s.screen();
  // "n" moves to "Nem" and empties the type-ahead: Enter goes after it.
  s.keys("n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("EXIT=")) << s.screen();
  EXPECT_NE(s.screen().find("EXIT=0"), std::string::npos) << s.screen();
  EXPECT_FALSE(fs::exists(prg + "/gond.baj"));
  EXPECT_TRUE(fs::exists(prg + "/elsoind.jel"));
  EXPECT_TRUE(fs::exists(prg + "/palt2104.txt"));
  EXPECT_FALSE(fs::exists(prg + "/valt2104.txt"));

  // The tables as another program reads them: record counts, the settings
  // record as seeded, the public-space types.
  const char* reader = R"(
import sys, dbfread
for t in ('vallal', 'orbek21', 'eltar21', 'konstans', 'kozter'):
    d = dbfread.DBF(sys.argv[1] + '/' + t + '.dbf', encoding='cp852', char_decode_errors='strict')
    rows = list(d)
    print(t, len(rows))
    if t == 'konstans':
        print(*(rows[0][f] for f in ('NYOMTIP', 'KPAGE', 'KKAR852', 'NPRPORT', 'KHPAUTO', 'KWWWELLEN')))
    if t == 'kozter':
        print('utca' in [str(v).strip() for r in rows for v in r.values()])
)";
  std::string out = termtest::sh("/usr/bin/python3 -c " + termtest::quoted(reader) + " " +
                                 termtest::quoted(prg) + " 2>&1");
  EXPECT_NE(out.find("vallal 0\norbek21 0\neltar21 0\nkonstans 1\n2 2 1 1 1 2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nTrue\n"), std::string::npos) << out;
}

// F2 from the main menu of the real program: the settings dialog over the
// menu, the answers in `konstans`, the menu back as it was.
TEST(Program, F2OpensTheSettingsDialogOverTheMenu) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;

  Session s;
  std::string prg = s.programDir();
  shell::test::writeFile(prg + "/elsoind.jel", "x");
  s.start("cd " + termtest::quoted(prg) + " && TERM=xterm-256color ORBEK_ROOT=" +
          termtest::quoted(s.dir()) + " ./reveze21 x; echo EXIT=$?; sleep 120");

  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  std::string menu = s.screen();
  s.keys("F2");
  ASSERT_TRUE(s.waitFor("Nyomtató és egyéb beállítások")) << s.screen();
  std::string dialog = s.screen();
  EXPECT_EQ(columnOf(lineOf(dialog, 13), "Nyomtató"), 6) << dialog;
  EXPECT_EQ(columnOf(lineOf(dialog, 15), "EPSON"), 6) << dialog;
  // HP, A4, CWI; then the port question shows beside the earlier answers.
  for (const char* k : {"H", "A", "C"}) {
    s.keys(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(s.waitFor("PDF")) << s.screen();
  dialog = s.screen();
  EXPECT_EQ(columnOf(lineOf(dialog, 13), "Karakterkészlet"), 30) << dialog;
  EXPECT_EQ(columnOf(lineOf(dialog, 16), "A4-es lap"), 18) << dialog;
  EXPECT_EQ(columnOf(lineOf(dialog, 21), "PDF"), 48) << dialog;
  // LPT2, no automatic set-up, no update check.
  for (const char* k : {"Down", "Enter", "N", "N"}) {
    s.keys(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.screen() != menu && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(s.screen(), menu);

  s.keys("0");
  ASSERT_TRUE(s.waitFor("Adatállomány mentése?")) << s.screen();
  s.keys("n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("EXIT=0")) << s.screen();

  rt::Runtime r;
  rt::OpenOptions o;
  o.shared = true;
  ASSERT_TRUE(r.areas().use(prg + "/konstans.dbf", o));
  rt::WorkArea& k = r.areas().used();
  k.goTop();
  std::vector<int> got;
  for (int i = 0; i < k.fieldCount(); ++i) got.push_back(static_cast<int>(k.get(i).asNum()));
  EXPECT_EQ(got, (std::vector<int>{2, 2, 2, 2, 2, 2}));
}

TEST(Program, ChangeNotesInTheViewerAndTheVersionWindow) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;

  Session s;
  std::string prg = s.programDir();
  shell::test::writeFile(prg + "/valt2104.txt",
                         rt::cp::fromUtf8("Változások a 2021.04-es verzióban\r\nADÓ sor\r\n"));

  s.start("cd " + termtest::quoted(s.dir()) + " && TERM=xterm-256color ORBEK_ROOT=" +
          termtest::quoted(s.dir()) + " ./ORBEK21/ORBEK21.BAT; echo EXIT=$?; sleep 120");
  ASSERT_TRUE(s.waitFor("F2-vel lehet a nyomtatót beállítani")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  s.keys("Enter");

  ASSERT_TRUE(s.waitFor("Kilép-Esc")) << s.screen();
  std::string scr = s.screen();
  EXPECT_EQ(lineOf(scr, 0).rfind("Változások a 2021.04-es verzióban", 0), 0u) << scr;
  EXPECT_EQ(lineOf(scr, 1).rfind("ADÓ sor", 0), 0u) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 24), "/2"), 12) << scr;
  EXPECT_NE(lineOf(scr, 24).find("Mozgás:↑↓←→PgDn,PgUp   Keresés-K   Nyomtatás-P"),
            std::string::npos)
      << scr;

  // Alt+V over the viewer: the program file is found without ".exe".
  s.keys("M-v");
  ASSERT_TRUE(s.waitFor("Tovább...")) << s.screen();
  scr = s.screen();
  std::time_t now = std::time(nullptr);
  char today[16];
  std::strftime(today, sizeof today, "%Y.%m.%d", std::localtime(&now));
  EXPECT_EQ(columnOf(lineOf(scr, 9), "Könyvtár : "), 24) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 11), "Verzió   : 2021.04"), 24) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 13), std::string("Exe dátum: ") + today), 24) << scr;
  EXPECT_EQ(columnOf(lineOf(scr, 15), "Fordító  : "), 24) << scr;
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("ADÓ sor")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("A következő indításkor is láthatók legyenek a fájlok?")) << s.screen();
  EXPECT_TRUE(fs::exists(prg + "/valt2104.txt"));
  for (const auto& e : fs::directory_iterator(prg))
    EXPECT_NE(rt::cp::lower(e.path().filename().string()).rfind("tmp", 0), 0u) << e.path();
}

// Item 7 on the run command's demo payroll program: the directory prompt,
// two companies chosen, the progress line, "Az átvétel kész"; the persons
// of both companies in the yearly table as another reader sees it.
TEST(Program, TakeOverFromTheDemoPayrollProgram) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
  if (access((std::string(ORBEK_BINARY_DIR) + "/tools/payrollgen").c_str(), X_OK) != 0)
    GTEST_SKIP() << "payrollgen was not built";

  Session s;
  std::string root = s.dir() + "/demo", prg = root + "/ORBEK21";
  s.start("cd " + termtest::quoted(ORBEK_SOURCE_DIR) +
          " && TERM=xterm-256color ORBEK_BUILT=" + termtest::quoted(ORBEK_BINARY_DIR) +
          " ORBEK_DEMO=" + termtest::quoted(root) + " ./scripts/run n; echo EXIT=$?; sleep 120");
  ASSERT_TRUE(s.waitFor("F2-vel lehet a nyomtatót beállítani")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  EXPECT_TRUE(fs::exists(root + "/tevo/vallal.dbf"));
  EXPECT_TRUE(fs::exists(root + "/tevo/001.21/alktb21.dbf"));

  s.keys("7");
  ASSERT_TRUE(s.waitFor("2021. évi bérprogram alkönyvtára: C:\\TEVO")) << s.screen();
  EXPECT_EQ(columnOf(lineOf(s.screen(), 0), "Adatátvétel"), 34) << s.screen();
  s.keys("Enter");
  // The company picker: the first two companies.
  if (s.waitFor("Ügyfél kiválasztás", 5)) {
    for (const char* k : {"Space", "Down", "Space", "K"}) {
      s.keys(k);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
  ASSERT_TRUE(s.waitFor("Az átvétel kész", 60)) << s.screen();
  std::string done = s.screen();
  EXPECT_EQ(columnOf(lineOf(done, 13), "Kész:  100 %"), 2) << done;
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  s.keys("0");
  ASSERT_TRUE(s.waitFor("Adatállomány mentése?")) << s.screen();
  s.keys("n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("EXIT=")) << s.screen();
  EXPECT_EQ(std::ifstream(prg + "/tevodir.txt").get(), 'C');

  const char* reader = R"(
import sys, dbfread
rows = list(dbfread.DBF(sys.argv[1] + '/orbek21.dbf', encoding='cp852', char_decode_errors='strict'))
for code in ('001', '002'):
    names = [r['NEV'].strip() for r in rows if r['VKOD'] == code]
    print(code, len(names), all(n for n in names), sorted(set(r['NYILAT'] for r in rows if r['VKOD'] == code)))
)";
  std::string out = termtest::sh("/usr/bin/python3 -c " + termtest::quoted(reader) + " " +
                                 termtest::quoted(prg) + " 2>&1");
  for (const char* code : {"001 ", "002 "}) {
    size_t at = out.find(code);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(std::atoi(out.c_str() + at + 4), 10) << out;
  }
  EXPECT_EQ(out.find("False"), std::string::npos) << out;
}

// The terminal made too small over the main menu: the notice instead of the
// screen; Down and Enter typed meanwhile are dropped; enlarged again, the
// menu is back exactly as it was, on its last item, and nothing has run.
TEST(Program, KeysTypedUnderTheTooSmallNoticeAreDropped) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;

  Session s;
  std::string prg = s.programDir();
  shell::test::writeFile(prg + "/elsoind.jel", "x");
  s.start("cd " + termtest::quoted(prg) + " && TERM=xterm-256color ORBEK_ROOT=" +
          termtest::quoted(s.dir()) + " ./reveze21 x n; echo EXIT=$?; sleep 120");
  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  // The highlighted item: the text after the only switch to the enhanced
  // background (colour runs in tmux's capture may be split differently
  // after a redraw, so the colours are compared through it).
  auto highlighted = [&] {
    std::string c = s.colouredScreen();
    const std::string mark = "\x1b[43m";
    size_t at = c.find(mark);
    if (at == std::string::npos || c.find(mark, at + 1) != std::string::npos) return c;
    at += mark.size();
    return c.substr(at, c.find('\x1b', at) - at);
  };
  s.keys("Up");  // to the last item, "Kilépés"
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string menu = s.screen();
  ASSERT_EQ(highlighted(), " 0  Kilépés a programból        ");

  s.resize(79, 25);
  ASSERT_TRUE(s.waitFor("A terminál túl kicsi (79×25).")) << s.screen();
  s.keys("Down");
  s.keys("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(s.screen().find("A terminál túl kicsi"), std::string::npos) << s.screen();
  s.resize(80, 25);
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  // Given time to act on anything it might still hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(s.screen(), menu);
  EXPECT_EQ(highlighted(), " 0  Kilépés a programból        ");
  EXPECT_EQ(s.screen().find("Adatállomány mentése?"), std::string::npos) << s.screen();

  s.keys("Enter");  // the last item: the exit path
  ASSERT_TRUE(s.waitFor("Adatállomány mentése?")) << s.screen();
  s.keys("n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("EXIT=0")) << s.screen();
}

// Two seats started with the run command on one demo directory: the second
// start finds the program running and still starts (the program is put in
// place only when changed, by renaming a new file over it); both reach the
// menu, and the version window shows the built program's own file time.
TEST(Program, TwoSeatsStartThroughTheRunCommand) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;

  Session s;
  std::string root = s.dir() + "/demo", prg = root + "/ORBEK21";
  auto run = [&](const std::string& seat, const std::string& build) {
    s.start("cd " + termtest::quoted(ORBEK_SOURCE_DIR) + " && TERM=xterm-256color ORBEK_BUILT=" +
                termtest::quoted(build) + " ORBEK_DEMO=" + termtest::quoted(root) +
                " ./scripts/run n; echo EXIT=$?; sleep 120",
            seat);
  };
  auto toMenu = [&](const std::string& seat, bool firstStart) {
    if (firstStart) {
      ASSERT_TRUE(s.waitFor("F2-vel lehet a nyomtatót beállítani", 20, seat)) << s.screen(seat);
      s.keys("Enter", seat);
    }
    ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:", 20, seat)) << s.screen(seat);
    s.keys("Enter", seat);
    ASSERT_TRUE(s.waitFor("Kilépés a programból", 20, seat)) << s.screen(seat);
  };
  run("d", ORBEK_BINARY_DIR);
  toMenu("d", true);
  // A later build (one byte more, its own file time) started while the
  // first seat runs the earlier one.
  std::string later = s.dir() + "/later";
  fs::create_directories(later);
  fs::create_directory_symlink(std::string(ORBEK_BINARY_DIR) + "/xxx", later + "/xxx");
  fs::copy_file(std::string(ORBEK_BINARY_DIR) + "/reveze21", later + "/reveze21");
  std::ofstream(later + "/reveze21", std::ios::app) << '\n';
  std::tm built{};
  built.tm_year = 2021 - 1900;
  built.tm_mon = 3;
  built.tm_mday = 15;
  built.tm_hour = 10;
  built.tm_min = 20;
  built.tm_sec = 30;
  built.tm_isdst = -1;
  struct timeval times[2] = {{std::mktime(&built), 0}, {std::mktime(&built), 0}};
  ASSERT_EQ(::utimes((later + "/reveze21").c_str(), times), 0);
  run("e", later);
  toMenu("e", false);
  EXPECT_EQ(s.screen("e").find("Text file busy"), std::string::npos) << s.screen("e");

  s.keys("M-v", "e");
  ASSERT_TRUE(s.waitFor("Tovább...", 20, "e")) << s.screen("e");
  EXPECT_NE(s.screen("e").find("Exe dátum: 2021.04.15 10:20:30"), std::string::npos)
      << s.screen("e");
  s.keys("Enter", "e");

  for (const char* seat : {"e", "d"}) {
    ASSERT_TRUE(s.waitFor("Kilépés a programból", 20, seat)) << s.screen(seat);
    s.keys("0", seat);
    ASSERT_TRUE(s.waitFor("Adatállomány mentése?", 20, seat)) << s.screen(seat);
    s.keys("n", seat);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.keys("Enter", seat);
    ASSERT_TRUE(s.waitFor("EXIT=0", 20, seat)) << s.screen(seat);
  }
  EXPECT_FALSE(fs::exists(prg + "/gond.baj"));
}

}  // namespace
