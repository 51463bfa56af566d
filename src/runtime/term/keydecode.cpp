/*
 * Maps terminal input bytes to the runtime's key codes. The key functions give codes for function
 * keys with modifiers and for Alt with a letter or digit. The anonymous-namespace helpers turn an
 * xterm modifier parameter, a navigation table entry or a character into a KeyEvent.
 * KeyDecoder::feed drives a state machine: ground handles single bytes and UTF-8 lead bytes, ESC
 * leads to CSI, SS3 or an Alt prefix, and finishCsi and finishSs3 decode a sequence once its final
 * byte arrives. alt_ carries an ESC prefix to the next key only, because emit clears it, and flush
 * settles whatever is pending when input pauses.
 */
#include "runtime/term/keydecode.h"

#include <cctype>

#include "runtime/core/codepage.h"

namespace rt {

namespace key {

// F1 is 28, while F2..F10 count down from -1: fn(2) gives -1 and fn(10) gives -9.
int fn(int n) {
  if (n == 1) return F1;
  if (n >= 2 && n <= 10) return 1 - n;
  if (n == 11) return F11;
  if (n == 12) return F12;
  return 0;
}
// Shift+F1..F10 give -10..-19; for example, shiftFn(3) gives -12.
int shiftFn(int n) {
  return n >= 1 && n <= 10 ? -9 - n : n == 11 ? -42 : n == 12 ? -43 : 0;
}
// Ctrl+F1..F10 give -20..-29.
int ctrlFn(int n) {
  return n >= 1 && n <= 10 ? -19 - n : n == 11 ? -44 : n == 12 ? -45 : 0;
}
// Alt+F1..F10 give -30..-39.
int altFn(int n) {
  return n >= 1 && n <= 10 ? -29 - n : n == 11 ? -46 : n == 12 ? -47 : 0;
}

// A letter's code is 256 plus its row's first scan code plus its place in the row. For example,
// 'w' gives 256+16+1 = 273 and 'A' gives 256+30 = 286. Digits 1..9 give 376..384, then 0, '-' and
// '=' give 385..387. Any other character gives 0.
int alt(char c) {
  // The codes follow the keys' scan codes, row by row of the keyboard.
  static const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int kFirst[] = {16, 30, 44};
  char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == l) return 256 + kFirst[r] + i;
  if (c >= '1' && c <= '9') return 376 + (c - '1');
  if (c == '0') return 385;
  if (c == '-') return 386;
  if (c == '=') return 387;
  return 0;
}

}  // namespace key

namespace {

struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
Mods modsFrom(int param) {
  // A parameter below 2, whether absent or 1, means no modifiers. For example, 6 gives bits 5,
  // which is Shift plus Ctrl. Meta (8) counts as Alt.
  Mods m;
  if (param < 2) return m;
  int bits = param - 1;
  m.shift = bits & 1;
  m.alt = (bits & 2) || (bits & 8);
  m.ctrl = bits & 4;
  return m;
}

// Cursor and editing keys: the plain, Ctrl and Alt codes.
struct NavKey {
  int plain, ctrl, alt;
};
constexpr NavKey kUp{key::Up, key::CtrlUp, key::AltUp};
constexpr NavKey kDown{key::Down, key::CtrlDown, key::AltDown};
constexpr NavKey kLeft{key::Left, key::CtrlLeft, key::AltLeft};
constexpr NavKey kRight{key::Right, key::CtrlRight, key::AltRight};
constexpr NavKey kHome{key::Home, key::CtrlHome, key::AltHome};
constexpr NavKey kEnd{key::End, key::CtrlEnd, key::AltEnd};
constexpr NavKey kPgUp{key::PgUp, key::CtrlPgUp, key::AltPgUp};
constexpr NavKey kPgDn{key::PgDn, key::CtrlPgDn, key::AltPgDn};
constexpr NavKey kIns{key::Ins, key::CtrlIns, key::AltIns};
constexpr NavKey kDel{key::Del, key::CtrlDel, key::AltDel};

// Ctrl wins over Alt and Shift is ignored. Only the Ctrl code carries the ctrl flag.
KeyEvent nav(const NavKey& k, Mods m) {
  if (m.ctrl) return {k.ctrl, true};
  if (m.alt) return {k.alt, false};
  return {k.plain, false};
}

// The modifiers rank Ctrl first, then Alt, then Shift, and the first one held picks the code.
KeyEvent function(int n, Mods m) {
  if (m.ctrl) return {key::ctrlFn(n), true};
  if (m.alt) return {key::altFn(n), false};
  if (m.shift) return {key::shiftFn(n), false};
  return {key::fn(n), false};
}

// A key named by its character (CSI u, modifyOtherKeys): the code the
// runtime gives it with these modifiers; code 0 when it has none.
KeyEvent fromChar(char32_t u, Mods m) {
  // Enter, Tab, Esc and Backspace have codes of their own for each modifier.
  switch (u) {
    case 13:
      return m.ctrl ? KeyEvent{key::CtrlEnter, true}
                    : KeyEvent{m.alt ? key::AltEnter : key::Enter, false};
    case 9:
      if (m.ctrl) return {key::CtrlTab, true};
      if (m.alt) return {key::AltTab, false};
      return {m.shift ? key::ShiftTab : key::Tab, false};
    case 27:
      // Ctrl+Esc keeps the Esc code and only sets the ctrl flag.
      return {m.alt ? key::AltEsc : key::Esc, m.ctrl};
    case 8:
    case 127:
      if (m.ctrl) return {key::CtrlBackspace, true};
      return {m.alt ? key::AltBackspace : key::Backspace, false};
    default:
      break;
  }
  // Other control characters have no key and give code 0, which emit then drops.
  if (u < 0x20) return {0, false};
  // ASCII letters with Ctrl give 1..26, with Alt give the Alt code, and with Shift give the upper
  // case letter.
  if (u < 0x80 && std::isalpha(static_cast<int>(u))) {
    char c = static_cast<char>(u);
    if (m.ctrl) return {key::ctrl(c), true};
    if (m.alt) return {key::alt(c), false};
    if (m.shift) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {static_cast<unsigned char>(c), false};
  }
  // Alt with a digit, '-' or '=' has its own code. Other characters fall through and lose the Alt.
  if (m.alt && u < 0x80) {
    int a = key::alt(static_cast<char>(u));
    if (a) return {a, false};
  }
  if (u < 0x80) return {static_cast<int>(u), m.ctrl};
  // A real '?' is below 0x80 and returns earlier, so '?' here can only mean the character could
  // not be mapped.
  unsigned char b = cp::fromUnicode(u);
  if (b == '?') return {0, false};  // no such character in the code page
  return {b, m.ctrl};
}

// The final letters CSI and SS3 sequences share: arrows, Home, End, F1-F4.
bool arrowOrFunction(uint8_t final, Mods m, KeyEvent& k) {
  // Returns true with k set for a final byte this switch knows. Returns false and leaves k
  // untouched so that the caller's own switch can try.
  switch (final) {
    case 'A':
      k = nav(kUp, m);
      break;
    case 'B':
      k = nav(kDown, m);
      break;
    case 'C':
      k = nav(kRight, m);
      break;
    case 'D':
      k = nav(kLeft, m);
      break;
    case 'H':
      k = nav(kHome, m);
      break;
    case 'F':
      k = nav(kEnd, m);
      break;
    case 'P':
      k = function(1, m);
      break;
    case 'Q':
      k = function(2, m);
      break;
    case 'R':
      k = function(3, m);
      break;
    case 'S':
      k = function(4, m);
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

// cp_ and utfMin_ are left as they are because they are only read in the Utf8 state, which always
// sets them first.
void KeyDecoder::reset() {
  state_ = State::Ground;
  alt_ = false;
  linuxFn_ = false;
  params_.clear();
  utfLeft_ = 0;
}

// Alt is cleared even when nothing is emitted, so a prefix applies to one key at most.
void KeyDecoder::emit(KeyEvent k, std::vector<KeyEvent>& out) {
  if (k.code != 0) out.push_back(k);
  alt_ = false;
}

void KeyDecoder::feed(uint8_t b, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::Ground:
      ground(b, out);
      return;

    case State::Esc:
      // ESC [ opens a CSI sequence and ESC O opens an SS3 one. The Alt prefix stays set for it.
      if (b == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::Ss3;
        params_.clear();
      } else if (b == 0x1B) {
        // ESC ESC: the first one is Alt for whatever follows, or, if this
        // was a third one, an Esc key of its own.
        if (alt_) emit({key::Esc, false}, out);
        alt_ = true;
      } else {
        if (alt_) emit({key::Esc, false}, out);  // ESC ESC x: Esc, then Alt+x
        state_ = State::Ground;
        alt_ = true;
        ground(b, out);
      }
      return;

    case State::Csi:
      if (linuxFn_) {  // Linux console F1..F5: ESC [ [ A..E
        state_ = State::Ground;
        linuxFn_ = false;
        // ESC [ [ A..E give F1..F5. Any other byte drops the sequence and its Alt.
        if (b >= 'A' && b <= 'E')
          emit(function(b - 'A' + 1, Mods{false, alt_, false}), out);
        else
          alt_ = false;
        return;
      }
      // Parameter and intermediate bytes 0x20..0x3F accumulate. Beyond 32 of them the sequence is
      // skipped until its final byte.
      if (b >= 0x20 && b <= 0x3F) {
        if (params_.size() >= 32) {
          state_ = State::Skip;  // too long to be a key: drop it whole
          return;
        }
        params_ += static_cast<char>(b);
        return;
      }
      if (b >= 0x40 && b <= 0x7E) {
        if (b == '[' && params_.empty()) {
          linuxFn_ = true;
          return;
        }
        // The state returns to Ground before decoding, and params_ is cleared only afterwards
        // because finishCsi reads it.
        state_ = State::Ground;
        finishCsi(b, out);
        params_.clear();
        return;
      }
      // A control byte breaks the sequence off; the byte counts by itself.
      reset();
      ground(b, out);
      return;

    case State::Ss3:
      // SS3 accepts only digits and ';' as parameters. A ninth one abandons the sequence without
      // rereading that byte.
      if ((b >= '0' && b <= '9') || b == ';') {
        if (params_.size() >= 8) {
          reset();
          return;
        }
        params_ += static_cast<char>(b);
        return;
      }
      state_ = State::Ground;
      // Any byte that is not a final byte abandons the sequence and its Alt, and is then read as a
      // key of its own.
      if (b >= 0x40 && b <= 0x7E) {
        finishSs3(b, out);
      } else {
        alt_ = false;
        ground(b, out);
      }
      params_.clear();
      return;

    case State::Utf8:
      if ((b & 0xC0) != 0x80) {  // broken sequence: drop it, take the byte anew
        state_ = State::Ground;
        utfLeft_ = 0;
        ground(b, out);
        return;
      }
      // Each continuation byte adds 6 bits to the code point.
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--utfLeft_ == 0) {
        state_ = State::Ground;
        // Overlong forms, values above 0x10FFFF and surrogates are dropped. For example, E0 80 80
        // builds 0, which is below the minimum 0x800.
        bool valid = cp_ >= utfMin_ && cp_ <= 0x10FFFF && !(cp_ >= 0xD800 && cp_ <= 0xDFFF);
        if (valid) {
          emit(fromChar(cp_, Mods{false, alt_, false}), out);
        } else {
          alt_ = false;
        }
      }
      return;

    case State::Skip:
      // Skip waits for the final byte. A control byte ends it too and is then read by itself.
      if (b >= 0x40 && b <= 0x7E)
        reset();
      else if (b < 0x20) {
        reset();
        ground(b, out);
      }
      return;
  }
}

void KeyDecoder::ground(uint8_t b, std::vector<KeyEvent>& out) {
  // alt is copied because emit clears alt_.
  bool alt = alt_;
  if (b == 0x1B) {
    if (alt) emit({key::Esc, false}, out);  // ESC ESC ESC...
    state_ = State::Esc;
    alt_ = false;
    return;
  }
  // Lead bytes C2..DF, E0..EF and F0..F4 start 2-, 3- and 4-byte sequences. Each records its
  // length's smallest code point for the overlong check.
  if (b >= 0x80) {
    if (b >= 0xC2 && b <= 0xDF) {
      utfLeft_ = 1;
      cp_ = b & 0x1F;
      utfMin_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utfLeft_ = 2;
      cp_ = b & 0x0F;
      utfMin_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utfLeft_ = 3;
      cp_ = b & 0x07;
      utfMin_ = 0x10000;
    } else {
      alt_ = false;  // not a lead byte: nothing sensible to make of it
      return;
    }
    state_ = State::Utf8;
    return;
  }
  Mods m{false, alt, false};
  switch (b) {
    case 0x00:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
      // Ctrl+Space and Ctrl+\ ] ^ _ would read as F1, Ctrl+Home, Ctrl+PgDn
      // and Ctrl+PgUp: drop them rather than mistake them.
      alt_ = false;
      return;
    // Both BS and DEL read as Backspace.
    case 0x08:
    case 0x7F:
      emit(fromChar(8, m), out);
      return;
    case 0x09:
      emit(fromChar(9, m), out);
      return;
    case 0x0D:
      emit(fromChar(13, m), out);
      return;
    // LF is Ctrl+Enter, as Ctrl+J is on a PC keyboard.
    case 0x0A:
      emit({key::CtrlEnter, true}, out);
      return;
    default:
      break;
  }
  // The control bytes left give their own value as a Ctrl+letter; for example, 0x01 is Ctrl+A (1).
  if (b < 0x20) {
    emit({b, true}, out);  // Ctrl+letter
    return;
  }
  // A printable byte after ESC gives its Alt code. Bytes with none give the plain byte, and the
  // Alt is lost.
  if (alt) {
    int a = key::alt(static_cast<char>(b));
    emit(a ? KeyEvent{a, false} : KeyEvent{b, false}, out);
    return;
  }
  emit({b, false}, out);
}

void KeyDecoder::finishCsi(uint8_t final, std::vector<KeyEvent>& out) {
  // A leading '<', '?', '>' or '=' marks a private sequence, which is dropped together with its
  // Alt.
  if (!params_.empty() &&
      (params_[0] == '<' || params_[0] == '?' || params_[0] == '>' || params_[0] == '=')) {
    alt_ = false;  // mouse reports and terminal replies: not keys
    return;
  }
  // Numbers separated by ';'; sub-parameters after ':' are ignored.
  int p[4] = {0, 0, 0, 0};
  bool given[4] = {false, false, false, false};
  int n = 0;
  bool sub = false;
  for (char c : params_) {
    if (c == ';') {
      if (++n >= 4) break;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      p[n] = p[n] < 100000 ? p[n] * 10 + (c - '0') : p[n];
      given[n] = true;
    }
  }
  // The modifiers come from the second parameter, defaulting to none. An ESC prefix adds Alt.
  Mods m = modsFrom(given[1] ? p[1] : 1);
  if (alt_) m.alt = true;
  KeyEvent k{0, false};
  if (arrowOrFunction(final, m, k)) {
    emit(k, out);
    return;
  }
  switch (final) {
    case 'Z':
      k = {key::ShiftTab, false};
      break;
    // In CSI u the first parameter is the character; for example, "97;5u" gives Ctrl+a, which is 1
    // with ctrl set.
    case 'u':
      k = fromChar(static_cast<char32_t>(p[0]), m);
      break;
    case '~':
      switch (p[0]) {
        case 1:
        case 7:
          k = nav(kHome, m);
          break;
        case 2:
          k = nav(kIns, m);
          break;
        case 3:
          k = nav(kDel, m);
          break;
        case 4:
        case 8:
          k = nav(kEnd, m);
          break;
        case 5:
          k = nav(kPgUp, m);
          break;
        case 6:
          k = nav(kPgDn, m);
          break;
        // Codes 11..15 give F1..F5, 17..21 give F6..F10 (17-11=6), and 23 and 24 give F11 and F12.
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          k = function(p[0] - 10, m);
          break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          k = function(p[0] - 11, m);
          break;
        case 23:
        case 24:
          k = function(p[0] - 12, m);
          break;
        // The Linux console and rxvt send Shift+F3..F10 as F13..F20.
        case 25:
        // Codes 25 and 26 give Shift+F3 and F4, 28 and 29 give Shift+F5 and F6, and 31..34 give
        // Shift+F7..F10.
        case 26:
          k = function(p[0] - 22, Mods{true, m.alt, m.ctrl});
          break;
        case 28:
        case 29:
          k = function(p[0] - 23, Mods{true, m.alt, m.ctrl});
          break;
        case 31:
        case 32:
        case 33:
        case 34:
          k = function(p[0] - 24, Mods{true, m.alt, m.ctrl});
          break;
        case 27:  // modifyOtherKeys: CSI 27 ; mod ; char ~
          // Here the modifiers come only from the second parameter, and the ESC prefix is not
          // added.
          k = fromChar(static_cast<char32_t>(p[2]), modsFrom(p[1]));
          break;
        // 200 and 201 bracket a paste, whose text comes as keys: no key.
        default:
          break;
      }
      break;
    default:
      break;  // focus reports and the like
  }
  // Unrecognised sequences leave code 0, so emit drops them and clears the Alt.
  emit(k, out);
}

void KeyDecoder::finishSs3(uint8_t final, std::vector<KeyEvent>& out) {
  // The digits are read as the modifier parameter; for example, ESC O 5 A gives 5, which is
  // Ctrl+Up.
  int mod = 0;
  for (char c : params_)
    if (c >= '0' && c <= '9') mod = mod * 10 + (c - '0');
  Mods m = modsFrom(mod);
  if (alt_) m.alt = true;
  KeyEvent k{0, false};
  if (arrowOrFunction(final, m, k)) {
    emit(k, out);
    return;
  }
  switch (final) {
    case 'M':
      k = fromChar(13, m);
      break;  // keypad Enter
    case 'X':
      k = {'=', false};
      break;
    default:
      // The application keypad: ESC O j .. y are * + , - . / 0..9.
      if (final >= 'j' && final <= 'y')
        k = {final - 'j' + '*', false};
      else if (params_.empty() && alt_)
        k = {key::alt(static_cast<char>(final)), false};
      // Otherwise, with an Alt prefix and no parameters, the final byte is taken as Alt with that
      // letter. Without one, the key is dropped.
      break;
  }
  emit(k, out);
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::Esc:
      // A pending ESC is the Esc key, and a doubled ESC before it gives one more Esc.
      if (alt_) emit({key::Esc, false}, out);
      emit({key::Esc, false}, out);
      break;
    case State::Ss3:
      // Any other unfinished sequence, including partial CSI and UTF-8, is dropped by the reset
      // that follows.
      if (params_.empty()) {  // ESC O and nothing more: Alt+O
        if (alt_) emit({key::Esc, false}, out);
        emit({key::alt('o'), false}, out);
      }
      break;
    default:
      break;
  }
  reset();
}

}  // namespace rt
