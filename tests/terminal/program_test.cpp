// The program as an operator meets it: reveze21 started through the run
// command or its start file in a detached tmux session of 80 x 25.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/table/workarea.h"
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

// The run command on the demo under `root` (the change notes skipped),
// through the opening boxes to the main menu.
void startDemo(Session& s, const std::string& root, bool first = true) {
  s.start("cd " + termtest::quoted(ORBEK_SOURCE_DIR) +
          " && TERM=xterm-256color ORBEK_BUILT=" + termtest::quoted(ORBEK_BINARY_DIR) +
          " ORBEK_DEMO=" + termtest::quoted(root) + " ./scripts/run n; echo EXIT=$?; sleep 120");
  // The printer hint comes on the first start only.
  if (first) {
    ASSERT_TRUE(s.waitFor("F2-vel lehet a nyomtatót beállítani")) << s.screen();
    s.keys("Enter");
  }
  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
}

// Item 0 from the main menu, "Nem" to the backup question.
void leaveProgram(Session& s) {
  s.keys("0");
  ASSERT_TRUE(s.waitFor("Adatállomány mentése?")) << s.screen();
  s.keys("n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("EXIT=")) << s.screen();
}

// Item 7 with the directory offered, every company the picker offers.
void takeOver(Session& s) {
  s.keys("7");
  ASSERT_TRUE(s.waitFor("2021. évi bérprogram alkönyvtára: C:\\TEVO")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Ügyfél kiválasztás")) << s.screen();
  for (const char* k : {"M", "K"}) {
    s.keys(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ASSERT_TRUE(s.waitFor("Az átvétel kész", 60)) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
}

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
  ASSERT_NO_FATAL_FAILURE(startDemo(s, root));
  EXPECT_TRUE(fs::exists(root + "/tevo/vallal.dbf"));
  EXPECT_TRUE(fs::exists(root + "/tevo/001.21/alktb21.dbf"));

  s.keys("7");
  ASSERT_TRUE(s.waitFor("2021. évi bérprogram alkönyvtára: C:\\TEVO")) << s.screen();
  EXPECT_EQ(columnOf(lineOf(s.screen(), 0), "Adatátvétel"), 34) << s.screen();
  s.keys("Enter");
  // The company picker: the first two companies.
  ASSERT_TRUE(s.waitFor("Ügyfél kiválasztás")) << s.screen();
  for (const char* k : {"Space", "Down", "Space", "K"}) {
    s.keys(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // The progress line ends at 100 %; the line of the person being read is
  // cleared before the closing message.
  ASSERT_TRUE(s.waitFor("Az átvétel kész", 60)) << s.screen();
  std::string scr = s.screen();
  EXPECT_EQ(columnOf(lineOf(scr, 13), "Kész:  100 %"), 2) << scr;
  EXPECT_EQ(lineOf(scr, 15).find("Név:"), std::string::npos) << scr;
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();

  // Item 1's record list shows the imported persons of the first company
  // on its first rows (in name order, so which ones is left to the list).
  const char* names = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1] + '/orbek21.dbf', encoding='cp852'):
    if r['VKOD'] == '001': print(r['NEV'].strip())
)";
  std::string first = termtest::sh("/usr/bin/python3 -c " + termtest::quoted(names) + " " +
                                   termtest::quoted(prg) + " 2>&1");
  s.keys("1");
  ASSERT_TRUE(s.waitFor("SZJA adatszolgáltatás")) << s.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string list = s.screen();
  int shown = 0;
  std::istringstream lines(first);
  for (std::string name; std::getline(lines, name);)
    if (!name.empty() && list.find(name) != std::string::npos) ++shown;
  EXPECT_GE(shown, 10) << list << first;
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();

  ASSERT_NO_FATAL_FAILURE(leaveProgram(s));
  EXPECT_EQ(std::ifstream(prg + "/tevodir.txt").get(), 'C');

  // The imported persons as another reader sees them: every name filled in,
  // no person twice, the kinds of yearly record.
  const char* reader = R"(
import sys, dbfread
rows = list(dbfread.DBF(sys.argv[1] + '/orbek21.dbf', encoding='cp852', char_decode_errors='strict'))
for code in ('001', '002'):
    mine = [r for r in rows if r['VKOD'] == code]
    names = [r['NEV'].strip() for r in mine]
    keys = [r['SZEMSZAM'] + r['NYILAT'] for r in mine]
    print(code, len(names), all(names), len(set(keys)) == len(keys), sorted(set(r['NYILAT'] for r in mine)))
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

// Every index of a table as stored, and as built again from the table: the
// walk (key and record) of each must be the same.
std::string indexWalks(const std::string& prg, const std::string& table,
                       const std::vector<std::string>& indexes) {
  std::string diff;
  rt::Runtime rt;
  rt::OpenOptions o;
  o.shared = false;
  rt.areas().use(prg + "/" + table + ".dbf", o);
  rt::WorkArea& a = rt.areas().used();
  auto walk = [&a] {
    std::vector<std::pair<rt::Bytes, uint32_t>> w;
    for (a.goTop(); !a.eof(); a.skip(1)) w.emplace_back(a.currentKey(a.order()), a.recno());
    return w;
  };
  for (const std::string& ntx : indexes) {
    a.closeIndexes();
    a.openIndex(prg + "/" + ntx);
    a.setOrder(1);
    rt::Bytes key = a.index(1)->keyExpr();
    auto stored = walk();
    a.closeIndexes();
    a.createIndex(prg + "/rebuilt.ntx", key);
    auto rebuilt = walk();
    if (stored != rebuilt || stored.empty()) diff += ntx + " (" + key + ") differs or is empty\n";
  }
  rt.areas().closeAll();
  fs::remove(prg + "/rebuilt.ntx");
  return diff;
}

// Data entry from the keyboard: a company, a person with the name and
// address windows and one dependant, the person found again by quick search,
// changed and stored; the tables read by another reader and every index as
// a rebuild would make it.
TEST(Program, EntryOfACompanyAPersonAndADependant) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
  Session s;
  std::string root = s.dir() + "/demo", prg = root + "/ORBEK21";
  s.start("cd " + termtest::quoted(ORBEK_SOURCE_DIR) +
          " && TERM=xterm-256color ORBEK_BUILT=" + termtest::quoted(ORBEK_BINARY_DIR) +
          " ORBEK_DEMO=" + termtest::quoted(root) + " ./scripts/run n; echo EXIT=$?; sleep 120");
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  auto type = [&](const std::string& text) { s.keys("-l " + termtest::quoted(text)); };
  ASSERT_TRUE(s.waitFor("F2-vel lehet a nyomtatót beállítani")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();

  // The company.
  s.keys("5");
  ASSERT_TRUE(s.waitFor("Vállalkozások")) << s.screen();
  s.keys("F");
  ASSERT_TRUE(s.waitFor("Jogelőd adószáma:")) << s.screen();
  s.keys("1 Enter");
  type("Teszt Kft");
  s.keys("Enter Enter");
  type("1011Budapest");  // the postcode fills its field and moves on
  s.keys("Enter");
  type("Fő");
  s.keys("Enter");
  type("utca");
  s.keys("Enter PageDown");
  ASSERT_TRUE(s.waitFor("Hibás adószám/adóazonosító")) << s.screen();
  s.keys("Enter");
  pause();
  type("12345676141");
  s.keys("PageDown");
  ASSERT_TRUE(s.waitFor("001 │ Teszt Kft")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();

  // The person: page 1 with the name and address windows.
  s.keys("1");
  ASSERT_TRUE(s.waitFor("SZJA adatszolgáltatás")) << s.screen();
  s.keys("F");
  ASSERT_TRUE(s.waitFor("Születési név:")) << s.screen();
  s.keys("1 Enter");
  type("8000000008");
  ASSERT_TRUE(s.waitFor("Ha a mezőbe elkezd adatot")) << s.screen();
  s.keys("K");
  ASSERT_TRUE(s.waitFor("Vezetéknév: K")) << s.screen();
  type("ovács");
  s.keys("Enter");
  type("Anna");
  s.keys("Enter Enter");
  ASSERT_TRUE(s.waitFor("M  -  munkáltatói")) << s.screen();
  s.keys("M E Enter Enter 2 Enter Enter");
  type("1011Budapest");
  s.keys("Enter");
  pause();
  s.keys("F");
  ASSERT_TRUE(s.waitFor("Cím részletezése")) << s.screen();
  type("ő");
  s.keys("Enter");
  type("utca");
  s.keys("Enter 1 2 Enter Enter Enter 2 Enter 5 Enter");
  ASSERT_TRUE(s.waitFor("Fő utca 12   2 5")) << s.screen();
  s.keys("PageDown");
  ASSERT_TRUE(s.waitFor("Javít   Következő kép")) << s.screen();
  EXPECT_EQ(s.screen().find("Tárolás"), std::string::npos) << s.screen();
  for (int page = 2; page <= 3; ++page) {
    s.keys("K");
    ASSERT_TRUE(s.waitFor(page == 2 ? "Önálló tevékenység" : "Levont adóelőleg")) << s.screen();
    s.keys("PageDown");
    ASSERT_TRUE(s.waitFor("Javít   Következő kép   Előző kép")) << s.screen();
  }
  // Page 4: the dependants' button.
  s.keys("K");
  ASSERT_TRUE(s.waitFor("Eltartottak adatai Enter")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Eltartó: Kovács Anna")) << s.screen();
  s.keys("F");
  ASSERT_TRUE(s.waitFor("Eltartott kód havonta")) << s.screen();
  s.keys("1");
  type("Kovács");
  s.keys("Enter");
  type("Bence");
  s.keys("Enter Enter");
  type("8000000016");
  s.keys("PageDown");
  pause();
  type("111111111111");
  ASSERT_TRUE(s.waitFor("Kovács Bence")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("Eltartottak adatai")) << s.screen();
  EXPECT_NE(s.screen().find("Adóazonosító: 8000000008"), std::string::npos) << s.screen();
  s.keys("PageDown");
  ASSERT_TRUE(s.waitFor("Javít   Következő kép   Előző kép")) << s.screen();
  s.keys("K");
  ASSERT_TRUE(s.waitFor("CSALÁDI JÁRULÉKKEDVEZMÉNY")) << s.screen();
  s.keys("PageDown");
  pause();
  s.keys("K");
  ASSERT_TRUE(s.waitFor("Ekho igazoláshoz")) << s.screen();
  // Without an EKHO take-over the quarters stay closed: Enter on the limit
  // ends the page.
  s.keys("PageDown");
  pause();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Javít   Előző kép   Tárolás")) << s.screen();
  s.keys("T");
  ASSERT_TRUE(s.waitFor("001 │ Kovács Anna")) << s.screen();

  // Found again by quick search, changed on page 1 and stored.
  s.keys("Home G");
  ASSERT_TRUE(s.waitFor("Keresendő:")) << s.screen();
  type("001kov");
  s.keys("Enter");
  pause();
  s.keys("M");
  ASSERT_TRUE(s.waitFor("Módosítás")) << s.screen();
  ASSERT_TRUE(s.waitFor("Javít   Következő kép   Tárolás")) << s.screen();
  s.keys("J");
  pause();
  for (int i = 0; i < 19; ++i) s.keys("Down");  // to the wage income
  type("250000");
  s.keys("Enter PageDown");
  ASSERT_TRUE(s.waitFor("250000")) << s.screen();
  ASSERT_TRUE(s.waitFor("Javít   Következő kép   Tárolás")) << s.screen();
  s.keys("T");
  ASSERT_TRUE(s.waitFor("001 │ Kovács Anna")) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  s.keys("0");
  ASSERT_TRUE(s.waitFor("Adatállomány mentése?")) << s.screen();
  s.keys("n");
  pause();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("EXIT=")) << s.screen();

  const char* reader = R"(
import sys, dbfread
def rows(t):
    return list(dbfread.DBF(sys.argv[1] + '/' + t + '.dbf', encoding='cp852', char_decode_errors='strict'))
for r in rows('vallal'):
    print('C', r['VKOD'], r['VNEV'].strip(), r['ADOSZAM'], r['KOZTER'].strip())
for r in rows('orbek21'):
    print('P', r['VKOD'], r['SZEMSZAM'], r['NYILAT'], r['NEV'].strip(), r['VEZNEV'].strip(),
          r['UTONEV'].strip(), r['NEME'], repr(r['UTCA'].rstrip()), r['JOVEDELEM'])
for r in rows('eltar21'):
    print('D', r['VKOD'], r['SZEMSZAM'], r['CSNEV'].strip(), r['UTONEV1'].strip(), r['ADOAZON'],
          ''.join(r['ELTKOD%02d' % m] for m in range(1, 13)))
)";
  std::string out = termtest::sh("/usr/bin/python3 -c " + termtest::quoted(reader) + " " +
                                 termtest::quoted(prg) + " 2>&1");
  EXPECT_EQ(out,
            "C 001 Teszt Kft 12345676141 utca\n"
            "P 001 8000000008 M Kovács Anna Kovács Anna 2 'Fő utca 12   2 5' 250000\n"
            "D 001 8000000008 Kovács Bence 8000000016 111111111111\n");
  EXPECT_EQ(indexWalks(prg, "vallal", {"vallal.ntx"}), "");
  EXPECT_EQ(indexWalks(prg, "orbek21", {"orbek21.ntx", "orbek212.ntx"}), "");
  EXPECT_EQ(indexWalks(prg, "eltar21", {"eltar21.ntx"}), "");
}

// The file of `dir` named `name` in any case, or empty.
std::string platformPath(const std::string& dir, const std::string& name) {
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  for (const auto& e : fs::directory_iterator(dir))
    if (lower(e.path().filename().string()) == lower(name)) return e.path().string();
  return {};
}

// Puts values into the first `count` yearly records of each company, as the
// data entry would: the demo's payroll program pays no dividends and no
// EKHO, so its take-over leaves nothing for the K forms.
void giveKFormData(const std::string& prg, int count) {
  rt::Runtime r;
  r.applyProgramSettings();
  rt::OpenOptions o;
  o.shared = false;
  ASSERT_TRUE(r.areas().use(prg + "/orbek21", o));
  rt::WorkArea& a = r.areas().used();
  auto put = [&](const char* name, const rt::Value& v) {
    int p = a.fieldPos(name);
    ASSERT_GT(p, 0) << name;
    a.put(p - 1, v);
  };
  std::map<std::string, int> seen;
  for (a.goTop(); !a.eof(); a.skip(1)) {
    std::string vkod = a.get(a.fieldPos("VKOD") - 1).asStr();
    if (++seen[vkod] > count) continue;
    int n = seen[vkod];
    // A name with every character XML must escape, and accented letters.
    if (n == 1) put("UTONEV", rt::Value::str(rt::cp::fromUtf8("Ő&Ű <\"Áé'>")));
    put("NEVERT71", rt::Value::num(10000 * n));
    put("OK71_1", rt::Value::str("1"));
    put("FAJTA71", rt::Value::str("10"));
    // K91: revenue of EKHO row 3.2 taken over by declaration.
    put("EKHO_AV2", rt::Value::str("X"));
    put("EKHO2B15", rt::Value::num(5000 * n));
    put("EKHOHAT", rt::Value::str("1"));
    for (const char* f : {"EKHO1N", "EKHO2N", "EKHO3N", "EKHO4N"}) put(f, rt::Value::num(1000 * n));
    a.flush();
  }
}

// Item 6 on the demo's companies after their take-over: the directory and
// the kind, the data-supply dialog, "fajlok.txt" in the viewer, and every
// document it lists on disk read by an independent XML parser.
TEST(Program, AnykFilesOfTheDemoCompanies) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
  if (access((std::string(ORBEK_BINARY_DIR) + "/tools/payrollgen").c_str(), X_OK) != 0)
    GTEST_SKIP() << "payrollgen was not built";
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is missing";

  Session s;
  std::string root = s.dir() + "/demo", prg = root + "/ORBEK21";
  ASSERT_NO_FATAL_FAILURE(startDemo(s, root));
  ASSERT_NO_FATAL_FAILURE(takeOver(s));
  ASSERT_NO_FATAL_FAILURE(leaveProgram(s));
  ASSERT_NO_FATAL_FAILURE(giveKFormData(prg, 2));
  s.tmux("kill-session -t d");
  fs::create_directories(root + "/anyk");

  ASSERT_NO_FATAL_FAILURE(startDemo(s, root, false));
  s.keys("6");
  ASSERT_TRUE(s.waitFor("Az xml vagy imp fájlok helye:")) << s.screen();
  s.keys(termtest::quoted("C:\\ANYK"));
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Január 31-ig (21K71,21K91 xml)")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Adatszolgáltatás jellege")) << s.screen();
  EXPECT_NE(s.screen().find("Eredeti    : X"), std::string::npos) << s.screen();
  s.keys("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.keys("Enter");
  // Every company in the picker.
  ASSERT_TRUE(s.waitFor("Ügyfél kiválasztás")) << s.screen();
  for (const char* k : {"M", "K"}) {
    s.keys(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ASSERT_TRUE(s.waitFor("Az alábbi ÁNYK fájlok készültek el:", 60)) << s.screen();
  std::string scr = s.screen();
  ASSERT_NE(scr.find("Az alábbi ÁNYK fájlok készültek el:"), std::string::npos) << scr;
  std::string viewer = scr;
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  ASSERT_NO_FATAL_FAILURE(leaveProgram(s));

  // Every line of the list names a document on disk: a K71 and a K91 of
  // each company, each read through by xmllint with the names intact.
  std::ifstream list(prg + "/fajlok.txt", std::ios::binary);
  std::string text = rt::cp::toUtf8(
      std::string((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>()));
  std::vector<std::string> files;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t xml = line.find(".xml");
    if (xml != std::string::npos) files.push_back(line.substr(0, xml + 4));
  }
  EXPECT_EQ(files.size(), 8u) << text;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    std::string name = f.substr(f.find_last_of("\\/") + 1);
    EXPECT_NE(viewer.find(name.substr(0, 30)), std::string::npos) << viewer;
    std::string path = platformPath(root + "/anyk", name);
    ASSERT_FALSE(path.empty()) << name;
    std::string out =
        termtest::sh("xmllint --noout " + termtest::quoted(path) + " 2>&1; echo rc=$?");
    EXPECT_EQ(out, "rc=0\n");
    // The given names of the person sheets, as the parser reads them.
    std::string field = "//*[local-name()='mezo'][@eazon='0A0001C006A']";
    std::string names = termtest::sh(
        "f=" + termtest::quoted(path) + "; for i in $(seq 1 $(xmllint --xpath \"count(" + field +
        ")\" \"$f\")); do xmllint --xpath \"string((" + field + ")[$i])\" \"$f\"; echo; done 2>&1");
    EXPECT_NE(names.find("\nŐ&Ű <\"Áé'>\n"), std::string::npos) << names;
  }
}

// Item 2 for one company to the screen: F1 in the dialog's tax-identifier
// field opens the person picker, Enter there takes the person into the
// field, and the preview of that person's certificate is shown in the
// viewer at the form's width.
TEST(Program, M30ToTheScreenWithThePersonPicker) {
  if (std::string why = missing(); !why.empty()) GTEST_SKIP() << why;
  if (access((std::string(ORBEK_BINARY_DIR) + "/tools/payrollgen").c_str(), X_OK) != 0)
    GTEST_SKIP() << "payrollgen was not built";

  Session s;
  std::string root = s.dir() + "/demo";
  s.start("cd " + termtest::quoted(ORBEK_SOURCE_DIR) +
          " && TERM=xterm-256color ORBEK_BUILT=" + termtest::quoted(ORBEK_BINARY_DIR) +
          " ORBEK_DEMO=" + termtest::quoted(root) + " ./scripts/run n; echo EXIT=$?; sleep 120");
  auto press = [&](std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      s.keys(k);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  };
  ASSERT_TRUE(s.waitFor("F2-vel lehet a nyomtatót beállítani")) << s.screen();
  press({"Enter"});
  ASSERT_TRUE(s.waitFor("A feldolgozás dátuma:")) << s.screen();
  press({"Enter"});
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  // The first company's year taken over, so that there is someone to print.
  press({"7"});
  ASSERT_TRUE(s.waitFor("2021. évi bérprogram alkönyvtára")) << s.screen();
  press({"Enter"});
  if (s.waitFor("Ügyfél kiválasztás", 5)) press({"Space", "K"});
  ASSERT_TRUE(s.waitFor("Az átvétel kész", 60)) << s.screen();
  press({"Enter"});
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();

  press({"2"});
  ASSERT_TRUE(s.waitFor("Munkáltatói igazolás")) << s.screen();
  press({"Enter"});
  ASSERT_TRUE(s.waitFor("Jövedelemigazolás nyomtatása:")) << s.screen();
  press({"0", "0", "1", "0", "0", "1"});  // the range 001-001, typed full
  press({"F1"});
  ASSERT_TRUE(s.waitFor("Kiválasztás az 21M30 nyomtatáshoz")) << s.screen();
  std::string picker = s.screen();
  EXPECT_NE(picker.find("Adóazonosító"), std::string::npos) << picker;
  EXPECT_NE(picker.find("Kiválasztás - ENTER"), std::string::npos) << picker;
  // The second person of the list.
  std::string second = lineOf(picker, 7);
  ASSERT_GE(columnOf(second, "│ 8"), 0) << picker;
  std::string id = second.substr(second.rfind("│ 8") + std::string("│ ").size(), 10);
  press({"Down", "Enter"});
  ASSERT_TRUE(s.waitFor("Jövedelemigazolás nyomtatása:")) << s.screen();
  EXPECT_TRUE(s.waitFor(id, 5)) << s.screen();  // the field shows the chosen person
  EXPECT_EQ(columnOf(lineOf(s.screen(), 13), id), 35) << s.screen();
  press({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(s.waitFor("Képernyőre")) << s.screen();
  press({"Enter"});
  ASSERT_TRUE(s.waitFor("Sorszám:    1")) << s.screen();
  std::string preview = s.screen();
  EXPECT_NE(preview.find("Adózó adóazonosító jele:       " + id), std::string::npos) << preview;
  EXPECT_NE(preview.find("A munkáltató, kifizető összesített igazolása a 2021. évi"),
            std::string::npos)
      << preview;
  // The status line: one certificate of two pages, lines wider than the
  // screen.
  std::string status = lineOf(preview, 24);
  EXPECT_NE(status.find("Kilép-Esc"), std::string::npos) << preview;
  EXPECT_NE(status.find("→"), std::string::npos) << status;
  press({"Escape"});
  ASSERT_TRUE(s.waitFor("Kilépés a programból")) << s.screen();
  press({"0"});
  ASSERT_TRUE(s.waitFor("Adatállomány mentése?")) << s.screen();
  press({"n"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  press({"Enter"});
  ASSERT_TRUE(s.waitFor("EXIT=0")) << s.screen();
  // The preview is the person's one certificate.
  std::ifstream prn(root + "/ORBEK21/jovedig.prn", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(prn)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), 2);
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
