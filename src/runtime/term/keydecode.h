// The runtime's inkey codes and the decoder that turns the bytes a terminal
// sends (xterm, the Linux console, tmux, screen) into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// One key as the keyboard delivers it. `ctrl` tells whether a Ctrl key was
// held, because some codes are shared: 3 is PgDn and Ctrl+C, 22 is Ins and
// Ctrl+V. Printable keys carry their code-page-852 byte as the code.
struct KeyEvent {
  int code = 0;
  bool ctrl = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

namespace key {
constexpr int Enter = 13, Esc = 27, Up = 5, Down = 24, Left = 19, Right = 4, PgUp = 18, PgDn = 3,
              Home = 1, End = 6, Ins = 22, Del = 7, Backspace = 8, Tab = 9, ShiftTab = 271;
constexpr int CtrlLeft = 26, CtrlRight = 2, CtrlHome = 29, CtrlEnd = 23, CtrlPgUp = 31,
              CtrlPgDn = 30, CtrlUp = 397, CtrlDown = 401, CtrlEnter = 10, CtrlIns = 402,
              CtrlDel = 403, CtrlTab = 404, CtrlBackspace = 127;
constexpr int AltUp = 408, AltDown = 416, AltLeft = 411, AltRight = 413, AltHome = 407,
              AltEnd = 415, AltPgUp = 409, AltPgDn = 417, AltIns = 418, AltDel = 419,
              AltEnter = 284, AltEsc = 257, AltBackspace = 270, AltTab = 421;
constexpr int CtrlW = 23, CtrlU = 21, CtrlY = 25, CtrlC = 3, CtrlV = 22;
constexpr int F1 = 28, F2 = -1, F3 = -2, F4 = -3, F5 = -4, F6 = -5, F7 = -6, F8 = -7, F9 = -8,
              F10 = -9, F11 = -40, F12 = -41;

// F1..F12 with Shift, Ctrl or Alt (n = 1..12; 0 for other n).
int fn(int n);
int shiftFn(int n);
int ctrlFn(int n);
int altFn(int n);
// Alt with a letter (either case) or a digit; 0 when there is no such code.
int alt(char c);
// Ctrl with a letter: 1..26.
constexpr int ctrl(char c) {
  return (c | 0x20) - 'a' + 1;
}
}  // namespace key

// Ctrl with a letter arrives as its control byte and gives the letter's
// number 1..26 with `ctrl` set, except where the byte is another key too:
// Ctrl+H is Backspace, Ctrl+I Tab, Ctrl+M Enter, Ctrl+J Ctrl+Enter (10), as
// on a PC keyboard. Ctrl+Space, Ctrl+\ ] ^ _ are dropped (their
// bytes would read as F1, Ctrl+Home, Ctrl+PgDn and Ctrl+PgUp).
//
// A state machine over the terminal's input bytes. Feed bytes as they
// arrive; a complete key is appended to `out`. A lone ESC (or an incomplete
// sequence) stays pending until more bytes come or the caller, having seen
// no byte for a short while, calls flush(). Any byte string is accepted:
// what cannot be understood is dropped, never misread as another key.
class KeyDecoder {
 public:
  void feed(uint8_t byte, std::vector<KeyEvent>& out);
  void feed(const std::string& bytes, std::vector<KeyEvent>& out) {
    for (unsigned char b : bytes) feed(b, out);
  }
  // No more bytes for now: a pending ESC is the Esc key, a pending Alt
  // prefix with an unfinished sequence is dropped.
  void flush(std::vector<KeyEvent>& out);
  bool pending() const { return state_ != State::Ground; }

 private:
  enum class State { Ground, Esc, Csi, Ss3, Utf8, Skip };
  void ground(uint8_t b, std::vector<KeyEvent>& out);
  void finishCsi(uint8_t final, std::vector<KeyEvent>& out);
  void finishSs3(uint8_t final, std::vector<KeyEvent>& out);
  void emit(KeyEvent k, std::vector<KeyEvent>& out);
  void reset();

  State state_ = State::Ground;
  bool alt_ = false;      // ESC seen before this key (Alt held)
  std::string params_;    // CSI parameter and intermediate bytes
  bool linuxFn_ = false;  // ESC [ [ seen: a Linux console F1..F5 follows
  char32_t cp_ = 0;       // UTF-8 code point being built
  int utfLeft_ = 0;       // continuation bytes still expected
  char32_t utfMin_ = 0;   // smallest code point for this length (overlong check)
};

}  // namespace rt
