/*
 * Connects the screen and keyboard to a real terminal through wide-character ncurses, which is why
 * NCURSES_WIDECHAR is set before curses.h. CursesTerminal keeps its own copy of the cells it is
 * sent, so it can repaint everything after a resize or after the too-small notice. Input is read
 * with poll alongside a self-pipe that the SIGWINCH handler writes to, passed through decoder_ and
 * queued as key events, with a lone ESC released after kEscMs. Process-wide state lets signal,
 * atexit and terminate hooks put the terminal back even if the object is never destroyed, and only
 * one instance may be open.
 */
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "runtime/term/terminal_curses.h"

#include "runtime/runtime.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/runtime.h"

// term.h defines macros named like ordinary words; keep them out of the way.
#undef lines
#undef columns

namespace rt {

namespace {

// ---- process-wide terminal state, usable from signal handlers ----

volatile std::sig_atomic_t gActive = 0;
// The terminal modes from before curses started; both restore paths put them back.
struct termios gSaved;
// Filled from the sgr0, cnorm and rmcup capabilities into a fixed buffer, so the signal path needs
// no allocation or curses call.
char gReset[256];  // bytes that put the terminal's display back
size_t gResetLen = 0;
int gWakeRead = -1, gWakeWrite = -1;
bool gHooksInstalled = false;
std::terminate_handler gPrevTerminate = nullptr;
CursesTerminal* gTerminal = nullptr;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL, SIGABRT};
// Previous handlers, indexed like kFatalSignals, so each one can be put back.
struct sigaction gPrevAction[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction gPrevWinch;

// Async-signal-safe: only write(2) and tcsetattr(3).
void emergencyRestore() {
  // gActive is cleared first, so a second signal or a later exit hook finds nothing left to do.
  if (!gActive) return;
  gActive = 0;
  if (gResetLen) {
    ssize_t r = ::write(STDOUT_FILENO, gReset, gResetLen);
    static_cast<void>(r);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

// The previous action is reinstated, then faults simply return and trap again under it, while
// other signals are raised again for it.
void onFatalSignal(int sig) {
  emergencyRestore();
  // Hand the signal to whoever had it before (the default: die of it).
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &gPrevAction[i], nullptr);
  // A fault recurs by itself when the instruction runs again.
  if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) return;
  raise(sig);
}

// Saves errno because the interrupted code may be reading it. The pipe is non-blocking, so a full
// pipe loses the byte instead of blocking, and a byte already waiting is enough.
void onWinch(int) {
  int saved = errno;
  if (gWakeWrite >= 0) {
    char b = 'w';
    ssize_t r = ::write(gWakeWrite, &b, 1);
    static_cast<void>(r);
  }
  errno = saved;
}

// The full curses restore runs first; after it, emergencyRestore finds gActive cleared and writes
// nothing.
void onTerminate() {
  if (gTerminal) gTerminal->restore();
  emergencyRestore();
  if (gPrevTerminate) gPrevTerminate();
  std::abort();
}

void atExit() {
  if (gTerminal) gTerminal->restore();
  emergencyRestore();
}

// tigetstr returns null for an absent capability and (char*)-1 for a non-string one; a string that
// would not fit is skipped.
void appendCap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (gResetLen + n >= sizeof gReset) return;
  std::memcpy(gReset + gResetLen, s, n);
  gResetLen += n;
}

// Steady clock, so setting the wall clock cannot stretch or cut the ESC wait.
long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How long a lone ESC waits for the rest of a sequence.
constexpr int kEscMs = 40;

// The runtime's colour numbers (b g r bits) as curses numbers (r g b).
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

CursesTerminal::CursesTerminal() {
  if (gTerminal) throw std::runtime_error("a terminal is already open");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");

  // Wide characters need a UTF-8 locale; the program does not depend on the
  // user's choice of one.
  std::setlocale(LC_CTYPE, "");
  // Falls back to C.UTF-8 when the user's locale is not UTF-8.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  tcgetattr(STDIN_FILENO, &gSaved);
  int fds[2];
  // The pipe is created once per process and reused by later terminals, since gWakeRead stays set.
  if (gWakeRead < 0 && pipe(fds) == 0) {
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
    for (int fd : fds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }

  // Our own SIGWINCH handler first, so that ncurses does not install its own.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &gPrevWinch);

  SCREEN* scr = newterm(nullptr, stdout, stdin);
  if (!scr) {
    sigaction(SIGWINCH, &gPrevWinch, nullptr);
    throw std::runtime_error("the terminal type is unknown");
  }
  screen_ = scr;
  set_term(scr);
  raw();  // Ctrl+C, Ctrl+Z, Ctrl+S are keys, not signals or flow control
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the decoder reads the sequences itself
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    colors_ = COLORS;
  }
  color_ = has_colors() && colors_ >= 8;

  // The reset bytes are read after newterm because tigetstr needs the terminal's description
  // loaded.
  gResetLen = 0;
  appendCap("sgr0");
  appendCap("cnorm");
  appendCap("rmcup");
  gActive = 1;
  gTerminal = this;
  open_ = true;

  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    sigaction(kFatalSignals[i], &sa, &gPrevAction[i]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (gPrevAction[i].sa_handler == SIG_IGN) sigaction(kFatalSignals[i], &gPrevAction[i], nullptr);
  }
  // The atexit and terminate hooks are registered once per process and reach the current terminal
  // through gTerminal.
  if (!gHooksInstalled) {
    gHooksInstalled = true;
    std::atexit(atExit);
    gPrevTerminate = std::set_terminate(onTerminate);
  }

  for (auto& c : cells_) c = Cell{};
  erase();
  checkSize();
}

CursesTerminal::~CursesTerminal() {
  restore();
}

// open_ makes this idempotent, so the destructor after an exit hook or a second call does nothing.
void CursesTerminal::restore() {
  if (!open_) return;
  open_ = false;
  endwin();
  gActive = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    sigaction(kFatalSignals[i], &gPrevAction[i], nullptr);
  sigaction(SIGWINCH, &gPrevWinch, nullptr);
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  gTerminal = nullptr;
}

std::shared_ptr<CursesTerminal> CursesTerminal::attach(Runtime& rt) {
  auto t = std::make_shared<CursesTerminal>();
  rt.screen().setBackend(t);
  rt.keyboard().setSource(t);
  return t;
}

// Pairs are numbered from 1 in order of first use, keyed by fg * 256 + bg; once curses has no more
// pairs, 0 (the default pair) is used.
short CursesTerminal::pairFor(int fg, int bg) {
  int key = fg * 256 + bg;
  auto it = pairs_.find(key);
  if (it != pairs_.end()) return it->second;
  short n = static_cast<short>(pairs_.size() + 1);
  if (n >= COLOR_PAIRS || n >= 32767) return 0;
  init_pair(n, static_cast<short>(fg), static_cast<short>(bg));
  pairs_[key] = n;
  return n;
}

// Example in colour, attr 0x1E: fg 14 maps index 6 to COLOR_YELLOW and bg 1 to COLOR_BLUE. Bit 3
// adds A_BOLD with 8 colours, or selects COLOR_YELLOW + 8 with 16.
void CursesTerminal::draw(int row, int col) {
  const Cell& cell = cells_[row * Screen::kCols + col];
  int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  bool blink = cell.attr & 0x80;
  attr_t a = A_NORMAL;
  short pair = 0;
  char32_t ch = cellChar(cell.ch);
  if (color_) {
    // Bit 7 means a bright background when blinking is off, and that is only shown with 16 or more
    // colours.
    bool brightBg = blink && !blink_;
    if (blink && blink_) a |= A_BLINK;
    int cf = kCursesColor[fg & 7], cb = kCursesColor[bg];
    if (fg & 8) {
      if (colors_ >= 16)
        cf += 8;
      else
        a |= A_BOLD;
    }
    if (brightBg && colors_ >= 16) cb += 8;
    pair = pairFor(cf, cb);
  } else {
    // Monochrome: light backgrounds become reverse video.
    if (fg & 8) a |= A_BOLD;
    if (blink && blink_) a |= A_BLINK;
    if (bg != 0 && bg != (fg & 7)) a |= A_REVERSE;
    // 0x01 is exactly what parsePair produces for "u", so monochrome shows it underlined.
    if ((cell.attr & 0x7F) == 0x01) a |= A_UNDERLINE;
    // Equal non-bright colours, as "x" produces, would be invisible, so a space is drawn; 0x11,
    // for example, shows nothing.
    if ((fg & 7) == bg && !(fg & 8)) ch = U' ';  // invisible text
  }
  wchar_t wc[2] = {static_cast<wchar_t>(ch), L'\0'};
  cchar_t cc;
  setcchar(&cc, wc, a, pair, nullptr);
  mvadd_wch(row, col, &cc);
}

// Cells are stored even while the terminal is too small, so the redraw after enlarging shows them.
void CursesTerminal::write(int row, int col, const Cell* cells, int n) {
  for (int i = 0; i < n; ++i) {
    int c = col + i;
    if (row < 0 || row >= Screen::kRows || c < 0 || c >= Screen::kCols) continue;
    cells_[row * Screen::kCols + c] = cells[i];
    if (!tooSmall_) draw(row, c);
  }
}

void CursesTerminal::setCursor(int row, int col, CursorShape shape) {
  curRow_ = row;
  curCol_ = col;
  shape_ = shape;
}

void CursesTerminal::refresh() {
  if (tooSmall_) return;
  // Visibility 0, 1 or 2: None hides the cursor, Normal is 1, and every other shape is 2.
  curs_set(shape_ == CursorShape::None ? 0 : shape_ == CursorShape::Normal ? 1 : 2);
  move(curRow_, curCol_);
  wrefresh(stdscr);
}

void CursesTerminal::setBlink(bool blink) {
  blink_ = blink;
}

void CursesTerminal::redrawAll() {
  erase();
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kCols; ++c) draw(r, c);
  // clearok on curscr makes the next refresh repaint the whole terminal, not just its differences.
  clearok(curscr, TRUE);
  refresh();
}

// Shows a two-line notice with the actual size, each line cut to the terminal's width (at least
// 1), and hides the cursor.
void CursesTerminal::showTooSmall(int rows, int cols) {
  erase();
  curs_set(0);
  wchar_t line[160];
  std::swprintf(line, 160, L"A terminál túl kicsi (%d×%d).", cols, rows);
  mvaddnwstr(0, 0, line, std::max(cols, 1));
  mvaddnwstr(1, 0, L"Legalább 80 oszlop × 25 sor kell: kérem, nagyítsa meg!", std::max(cols, 1));
  wrefresh(stdscr);
}

// The size from ioctl is preferred over LINES and COLS, and curses is resized when they disagree.
void CursesTerminal::checkSize() {
  struct winsize ws;
  int rows = LINES, cols = COLS;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
    if (rows != LINES || cols != COLS) resizeterm(rows, cols);
  }
  tooSmall_ = rows < Screen::kRows || cols < Screen::kCols;
  if (tooSmall_)
    showTooSmall(rows, cols);
  else
    redrawAll();
}

bool CursesTerminal::readInput(int timeoutMs) {
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
  int r = poll(fds, gWakeRead >= 0 ? 2 : 1, timeoutMs);
  if (r < 0) return false;  // EINTR: the caller looks again
  if (gWakeRead >= 0 && (fds[1].revents & POLLIN)) {
    char buf[64];
    // Drains the non-blocking pipe, so several resize signals lead to a single size check.
    while (::read(gWakeRead, buf, sizeof buf) > 0) {
    }
    checkSize();
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    unsigned char buf[256];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // End of file or a real read error means the terminal has gone away.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
      throw std::runtime_error("the terminal is gone");
    // The size as it is now, should its signal still be on the way.
    struct winsize ws;
    // Rechecked only when the too-small state would flip, so ordinary key reads do not repaint.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row < Screen::kRows || ws.ws_col < Screen::kCols) != tooSmall_)
      checkSize();
    std::vector<KeyEvent> out;
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], out);
    // Keys typed while the notice hides the screen would act unseen (a
    // menu moved, an item run): they are dropped.
    if (!tooSmall_) queue_.insert(queue_.end(), out.begin(), out.end());
    if (n > 0) lastByteMs_ = nowMs();
    return n > 0;
  }
  return false;
}

std::optional<KeyEvent> CursesTerminal::wait(int timeoutMs) {
  // A negative timeout waits forever, and 0 looks once. While an ESC is pending the wait shrinks
  // to the rest of its window: ESC 10 ms ago and 490 ms left gives a 30 ms poll, after which the
  // decoder releases it.
  long long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  bool looked = false;
  for (;;) {
    if (decoder_.pending() && nowMs() - lastByteMs_ >= kEscMs) {
      std::vector<KeyEvent> out;
      decoder_.flush(out);
      if (!tooSmall_) queue_.insert(queue_.end(), out.begin(), out.end());
    }
    if (!tooSmall_ && !queue_.empty()) {
      KeyEvent k = queue_.front();
      queue_.pop_front();
      return k;
    }
    long long left = timeoutMs < 0 ? -1 : std::max(0LL, deadline - nowMs());
    // looked guarantees at least one read even with a zero timeout, and a pending ESC is always
    // waited out before giving up.
    if (left == 0 && looked && !decoder_.pending()) return std::nullopt;
    if (decoder_.pending()) {
      long long esc = std::max(0LL, kEscMs - (nowMs() - lastByteMs_));
      left = left < 0 ? esc : std::min(left, esc);
    }
    readInput(static_cast<int>(std::min(left, 1000000000LL)));
    looked = true;
  }
}

// Reads everything available now and flushes the decoder into scratch; the queue is cleared again
// because those reads added events.
void CursesTerminal::discardPending() {
  queue_.clear();
  std::vector<KeyEvent> scratch;
  while (readInput(0)) {
  }
  decoder_.flush(scratch);
  queue_.clear();
}

}  // namespace rt
