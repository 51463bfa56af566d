// The terminal backend as an operator meets it: the demo runs in a detached
// tmux session of 80 x 25, keys go in with send-keys, the screen comes back
// with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "terminal/shell_util.h"

namespace {

using termtest::sh;

// The whole file as a string; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Each instance owns a private tmux server, named from the process id and a serial, and a
// temporary directory for the config and the test's files. The destructor kills that server and
// removes the directory, so every test starts from a fresh server.
class Tmux {
 public:
  Tmux() {
    // mkdtemp fills in the X's in place and returns the buffer, which dir_ then copies.
    char tmpl[] = "/tmp/orbek-term-XXXXXX";
    dir_ = mkdtemp(tmpl);
    static int serial = 0;
    // The serial keeps several Tmux objects in one process on separate sockets, for example
    // "-4242-1" and then "-4242-2".
    sock_ = "orbek-term-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // With the status line off, the pane gets every row of the window, all 25 of them.
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\n";
  }
  ~Tmux() {
    // Killing the server also ends a demo that is still running, before its directory is removed.
    tmux("kill-server");
    sh("rm -rf " + termtest::quoted(dir_));
  }
  std::string tmux(const std::string& args) {
    // TMUX is removed from the environment so a run started inside tmux still reaches the private
    // server. stderr is merged into the output, so errors show in the returned text.
    return sh("env -u TMUX tmux -L " + sock_ + " -f " + termtest::quoted(dir_ + "/tmux.conf") +
              " " + args + " 2>&1");
  }
  void start(int cols = 80, int rows = 25) {
    // A detached session named d running sh; every other call addresses it as -t d.
    tmux("new-session -d -s d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " sh");
  }
  // k is passed on as tmux arguments: names such as Enter or C-c are turned into keys, and "-l"
  // sends the text after it literally.
  void keys(const std::string& k) { tmux("send-keys -t d " + k); }
  std::string screen() { return tmux("capture-pane -p -t d"); }
  // Polls the screen until `pred` holds; false after the time limit.
  bool waitFor(const std::function<bool(const std::string&)>& pred, int seconds = 15) {
    // Polling every 50 ms means a check takes its full limit, 15 s by default, only when it fails.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (pred(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Matches anywhere on the screen, the typed command line included.
  bool waitForText(const std::string& text, int seconds = 15) {
    return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                   seconds);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, sock_;
};

// The commands end by echoing DEMO""-ENDED: the typed line never shows the
// marker itself, only the finished command does.
class ScreenDemo : public ::testing::TestWithParam<const char*> {};

// Runs the demo once per terminal type and checks, in order, its drawing, the attributes chosen,
// the decoding of each key, and the screen and tty modes left after it exits.
TEST_P(ScreenDemo, DrawsDecodesKeysAndRestoresTheTerminal) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  std::string demo = std::string(ORBEK_BINARY_DIR) + "/tools/screendemo";
  if (access(demo.c_str(), X_OK) != 0) GTEST_SKIP() << "screendemo was not built";

  Tmux t;
  t.start();
  // stty -g before and after the demo records the terminal modes in a form that can be compared
  // byte for byte. The whole line is quoted so tmux types it literally before Enter.
  std::string cmd = "stty -g > " + t.dir() + "/before; TERM=" + GetParam() + " LANG=C.UTF-8 " +
                    termtest::quoted(demo) + "; stty -g > " + t.dir() +
                    "/after; echo DEMO\"\"-ENDED";
  t.keys(termtest::quoted(cmd) + " Enter");
  // Every check below relies on the demo having drawn its screen and waiting for a key.
  ASSERT_TRUE(t.waitForText("Nyomjon meg egy billenty")) << t.screen();

  {
    std::string s = t.screen();
    EXPECT_NE(s.find("Árvíztűrő tükörfúrógép"), std::string::npos) << s;
    EXPECT_NE(s.find("╔═══"), std::string::npos) << s;
    EXPECT_NE(s.find("╚═══"), std::string::npos) << s;
    EXPECT_NE(s.find("║"), std::string::npos) << s;
    EXPECT_NE(s.find("▒"), std::string::npos) << s;
  }
  if (std::string(GetParam()).find("256color") != std::string::npos) {
    // The window is "gr+/b": bright yellow on blue; the shadow "bg/n".
    std::string e = t.tmux("capture-pane -e -p -t d");
    EXPECT_NE(e.find("\x1b[93m\x1b[44m"), std::string::npos) << e;
    EXPECT_NE(e.find("\x1b[36m\x1b[40m"), std::string::npos) << e;
  } else {
    // Monochrome: no colours; the light-on-blue window is reverse video.
    std::string e = t.tmux("capture-pane -e -p -t d");
    // A blue background here would mean colour reached the monochrome terminal. "7m" matches
    // reverse video whether it stands alone or ends a combined sequence.
    EXPECT_EQ(e.find("\x1b[44m"), std::string::npos) << e;
    EXPECT_NE(e.find("7m"), std::string::npos) << e;
  }

  // The padding fixes each pattern's width, so 22 with Ctrl is told apart from 22 without. The two
  // "-l" cases send non-ASCII text literally, and each must be decoded into one code.
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"F2", "d:     -1     "},    {"F1", "d:     28     "},   {"C-c", "d:      3 Ctrl"},
      {"NPage", "d:      3     "}, {"C-v", "d:     22 Ctrl"},  {"IC", "d:     22     "},
      {"M-s", "d:    287     "},   {"Up", "d:      5     "},   {"C-Left", "d:     26 Ctrl"},
      {"BTab", "d:    271     "},  {"F12", "d:    -41     "},  {"x", "d:    120     "},
      {"-l ő", "d:    139     "},  {"-l Á", "d:    181     "},
  };
  // The keys go in order to one running demo; each match also shows the previous key did not end
  // it.
  for (const auto& c : cases) {
    t.keys(c.keys);
    EXPECT_TRUE(t.waitForText(c.shown)) << c.keys << "\n" << t.screen();
  }

  t.keys("Escape");
  ASSERT_TRUE(t.waitForText("DEMO-ENDED")) << t.screen();
  // The shell's screen is back and the terminal modes are as they were.
  EXPECT_EQ(t.screen().find("Nyomjon meg"), std::string::npos) << t.screen();
  std::string before = readFile(t.dir() + "/before"), after = readFile(t.dir() + "/after");
  // An empty before file would make the equality below hold trivially, so it is checked on its
  // own.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(before, after);
}

// Starts below the required size, checks that the demo waits and drops keys typed meanwhile, and
// that it draws once the window is 80 x 25 or larger.
TEST(ScreenDemoSize, WaitsForATerminalOf80x25) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  std::string demo = std::string(ORBEK_BINARY_DIR) + "/tools/screendemo";
  if (access(demo.c_str(), X_OK) != 0) GTEST_SKIP() << "screendemo was not built";

  Tmux t;
  t.start(70, 20);
  t.keys(termtest::quoted("TERM=xterm-256color LANG=C.UTF-8 " + termtest::quoted(demo) +
                          "; echo DEMO\"\"-ENDED") +
         " Enter");
  ASSERT_TRUE(t.waitForText("A terminál túl kicsi (70×20)")) << t.screen();
  t.keys("x");  // typed unseen: dropped
  t.tmux("resize-window -t d -x 80 -y 25");
  ASSERT_TRUE(t.waitForText("Nyomjon meg egy billenty")) << t.screen();
  t.keys("y");
  EXPECT_TRUE(t.waitForText("d:    121     ")) << t.screen();
  // 120 is the code the dropped 'x' would have shown; it must never appear beside the 121 of 'y'.
  EXPECT_EQ(t.screen().find("d:    120 "), std::string::npos) << t.screen();
  t.tmux("resize-window -t d -x 100 -y 30");  // larger is fine: redrawn
  EXPECT_TRUE(t.waitForText("Nyomjon meg egy billenty")) << t.screen();
  t.keys("Escape");
  EXPECT_TRUE(t.waitForText("DEMO-ENDED")) << t.screen();
}

// A signal ends the program; the terminal must still be given back.
class ScreenDemoSignal : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenDemoSignal, RestoresTheTerminal) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  std::string demo = std::string(ORBEK_BINARY_DIR) + "/tools/screendemo";
  if (access(demo.c_str(), X_OK) != 0) GTEST_SKIP() << "screendemo was not built";

  Tmux t;
  t.start();
  std::string pidFile = t.dir() + "/pid";
  // The inner shell writes its own pid and then execs the demo, so the pid file names the demo
  // process itself.
  std::string inner = "echo $$ > " + pidFile + "; exec " + termtest::quoted(demo);
  // A non-interactive shell goes on after a child killed by SIGINT.
  std::string list = "stty -g > " + t.dir() + "/before; TERM=xterm-256color LANG=C.UTF-8 sh -c " +
                     termtest::quoted(inner) + "; stty -g > " + t.dir() +
                     "/after; echo DEMO\"\"-ENDED";
  // The outer sh -c runs the list, so the second stty and the echo still run after the demo is
  // killed.
  t.keys(termtest::quoted("sh -c " + termtest::quoted(list)) + " Enter");
  ASSERT_TRUE(t.waitForText("Nyomjon meg egy billenty")) << t.screen();
  std::string pid = readFile(pidFile);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  ASSERT_FALSE(pid.empty());
  // For example "kill -HUP" followed by the pid read above.
  sh(std::string("kill -") + GetParam() + " " + pid);
  ASSERT_TRUE(t.waitForText("DEMO-ENDED")) << t.screen();
  EXPECT_EQ(t.screen().find("Nyomjon meg"), std::string::npos) << t.screen();
  EXPECT_EQ(readFile(t.dir() + "/before"), readFile(t.dir() + "/after"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ScreenDemoSignal, ::testing::Values("TERM", "HUP", "INT"));

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenDemo,
                         ::testing::Values("xterm-256color", "screen-256color", "xterm-mono"),
                         [](const auto& info) {
                           // gtest parameter names allow only letters, digits and underscores, so
                           // "xterm-256color" becomes "xterm_256color".
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
