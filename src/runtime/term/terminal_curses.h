// The real terminal: the screen drawn with ncursesw, the keyboard read raw
// from the terminal and decoded by KeyDecoder.
//
// - 852 cells are drawn as Unicode (cp::toUnicode; control bytes as their
//   glyphs); only changed cells are written.
// - The sixteen colours map to the terminal's 16 (or 8, bright foreground
//   then shown bold); bit 7 blinks, or brightens the background when
//   blinking is off and the terminal has 16 colours. A terminal without
//   colours gets the monochrome rendering (bold, reverse, underline, blink).
// - Raw mode: Ctrl+C, Ctrl+S, Ctrl+Z reach the program as keys, the
//   keyboard raises no signal.
// - A terminal smaller than 80 x 25 shows a message instead of the screen
//   and drops the keys typed meanwhile; large enough again, the screen
//   comes back as it was.
// - The terminal is given back on every way out: destruction, exit(),
//   an uncaught exception (std::terminate), SIGTERM, SIGHUP, SIGINT,
//   SIGQUIT and the crash signals. Terminal state is process-wide, so only
//   one CursesTerminal may be open at a time.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"

namespace rt {

class Runtime;

class CursesTerminal : public ScreenBackend, public KeySource {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error when there is none (or one is already open).
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Opens the terminal and makes it the runtime's screen and key source.
  static std::shared_ptr<CursesTerminal> attach(Runtime& rt);

  void write(int row, int col, const Cell* cells, int n) override;
  void setCursor(int row, int col, CursorShape shape) override;
  void refresh() override;
  bool isColor() const override { return color_; }
  void setBlink(bool blink) override;

  std::optional<KeyEvent> wait(int timeoutMs) override;
  void discardPending() override;

  // Gives the terminal back now (idempotent); the destructor calls it.
  void restore();

 private:
  void draw(int row, int col);
  void redrawAll();
  void checkSize();
  void showTooSmall(int rows, int cols);
  short pairFor(int fg, int bg);
  bool readInput(int timeoutMs);

  std::array<Cell, Screen::kRows * Screen::kCols> cells_{};
  std::deque<KeyEvent> queue_;
  KeyDecoder decoder_;
  long long lastByteMs_ = 0;
  std::map<int, short> pairs_;
  bool color_ = false;
  int colors_ = 0;
  bool blink_ = true;
  bool tooSmall_ = false;
  bool open_ = false;
  int curRow_ = 0, curCol_ = 0;
  CursorShape shape_ = CursorShape::Normal;
  void* screen_ = nullptr;  // the ncurses SCREEN
};

}  // namespace rt
