/*
 * Implements the screen model: each writing operation clips to 25 x 80, stores cells in cells_,
 * widens that row's dirty column span with touch and then calls changed(), which flushes unless a
 * dispBegin or box batch is open. flush compares each dirty span of cells_ with shown_, the cells
 * the backend last received, sends only the runs that differ, then the cursor, and then asks for a
 * refresh. Colour strings become attribute bytes through parsePair and turn back into text through
 * pairText. The glyph helpers turn cell bytes into UTF-8 for rowText and dump.
 */
#include "runtime/term/screen.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "runtime/core/codepage.h"
#include "runtime/term/terminal_headless.h"

namespace rt {

// ---------------------------------------------------------------- colours

namespace color {
namespace {

struct Side {
  int value = -1;  // -1: no colour letter seen
  bool bright = false, blink = false, inverse = false, underline = false, blank = false;
};

// One side of a pair: colour letters OR together (b|g = bg, r|g = gr ...).
void parseSide(std::string_view s, Side& side) {
  // num collects the side's digits, capped at 15, and each digit sets value to it outright: "12"
  // gives 12, and "99" gives 15 (9, then min(99, 15)).
  int num = -1;
  for (char ch : s) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    switch (c) {
      case 'n':
        side.value = std::max(side.value, 0);
        break;
      case 'b':
        // Each colour letter ORs its bit into what earlier letters set, so "g" then "r" gives 6,
        // the index of "GR" in kLetters.
        side.value = std::max(side.value, 0) | 1;
        break;
      case 'g':
        side.value = std::max(side.value, 0) | 2;
        break;
      case 'r':
        side.value = std::max(side.value, 0) | 4;
        break;
      case 'w':
        side.value = std::max(side.value, 0) | 7;
        break;
      case '+':
        side.bright = true;
        break;
      case '*':
        side.blink = true;
        break;
      case 'i':
        side.inverse = true;
        break;
      case 'u':
        side.underline = true;
        break;
      case 'x':
        side.blank = true;
        break;
      default:
        if (c >= '0' && c <= '9') {
          num = std::min((num < 0 ? 0 : num) * 10 + (c - '0'), 15);
          side.value = num;
        }
        break;
    }
  }
}

const char* const kLetters[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

}  // namespace

// Without a slash the whole text is the foreground and the background stays unset, which means
// black. Worked example "gr+/b": the foreground is 6 with bright and the background is 1, giving
// 0x10 | 0x08 | 6 = 0x1E.
std::optional<Attr> parsePair(std::string_view pair) {
  auto slash = pair.find('/');
  std::string_view fgText = pair.substr(0, slash);
  std::string_view bgText =
      slash == std::string_view::npos ? std::string_view{} : pair.substr(slash + 1);
  Side fg, bg;
  parseSide(fgText, fg);
  parseSide(bgText, bg);
  bool any = fg.value >= 0 || bg.value >= 0 || fg.inverse || bg.inverse || fg.underline ||
             bg.underline || fg.blank || bg.blank || fg.bright || bg.bright || fg.blink || bg.blink;
  if (!any) return std::nullopt;

  int f = std::max(fg.value, 0);
  int b = std::max(bg.value, 0);
  // Inverse wins over underline, and both discard any colour letters: the result is n/w (0x70) or
  // b/n (0x01) before bright, blink and blank are applied.
  if (fg.inverse || bg.inverse) {
    f = 0;
    b = 7;
  } else if (fg.underline || bg.underline) {
    f = 1;
    b = 0;
  }
  // A numeric foreground may carry its own brightness (15 = W+).
  bool bright = fg.bright || bg.bright || (f & 8);
  bool blink = fg.blink || bg.blink || (b & 8);
  f &= 7;
  b &= 7;
  // Blank copies the masked background into the foreground, so "x" with w/b yields b/b (0x11),
  // while the bright and blink bits still apply.
  if (fg.blank || bg.blank) f = b;
  return static_cast<Attr>((blink ? 0x80 : 0) | (b << 4) | (bright ? 0x08 : 0) | f);
}

// Only plain colours come back: 0x1E gives "GR+/B", and 0x70 gives "N/W", not "I".
std::string pairText(Attr a) {
  std::string s = kLetters[a & 7];
  if (a & 0x08) s += '+';
  if (a & 0x80) s += '*';
  s += '/';
  s += kLetters[(a >> 4) & 7];
  return s;
}

}  // namespace color

void ColorSet::apply(std::string_view text) {
  if (text.empty()) {  // an empty string restores the default colours
    *this = ColorSet{};
    return;
  }
  // i walks the five slots and start walks the text. Each comma-separated part goes to the next
  // slot, parts beyond the fifth are ignored, and unrecognised parts keep the slot. Example
  // "w/b,,r": slot 0 becomes 0x17, slot 1 stays, slot 2 becomes 0x04, and slots 3 and 4 stay.
  size_t i = 0, start = 0;
  while (i < pair.size()) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (auto a = color::parsePair(part)) pair[i] = *a;
    ++i;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

std::string ColorSet::text() const {
  std::string s;
  for (size_t i = 0; i < pair.size(); ++i) {
    if (i) s += ',';
    s += color::pairText(pair[i]);
  }
  return s;
}

namespace frame {
const Bytes kSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
const Bytes kDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
}  // namespace frame

// ---------------------------------------------------------------- glyphs

char32_t controlGlyph(uint8_t c) {
  static const char32_t kLow[32] = {
      U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
      U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
      U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
      U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
  if (c < 32) return kLow[c];
  if (c == 0x7F) return U'\u2302';
  return c;
}

char32_t cellChar(uint8_t c) {
  if (c < 32 || c == 0x7F) return controlGlyph(c);
  // C0 and C1 control values coming back from the code page are replaced by '?', so no control
  // code reaches a terminal by this path.
  char32_t u = cp::toUnicode(c);
  // Until every byte has a character, show something printable.
  if (u < 0x20 || (u >= 0x7F && u < 0xA0)) return U'?';
  return u;
}

// Picks 1 to 4 bytes by range; for example U+00E9 becomes 0xC3 0xA9 (0xE9 >> 6 = 3, 0xE9 & 0x3F =
// 0x29).
void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// ---------------------------------------------------------------- screen

namespace {
// Clip a rectangle to the screen; false when nothing of it is on screen.
bool clipRect(int& r1, int& c1, int& r2, int& c2) {
  // An inverted rectangle is rejected before clamping, so r1=5, r2=3 draws nothing. r1=-2, r2=3
  // becomes rows 0 to 3, and a rectangle wholly off screen fails the last check.
  if (r1 > r2 || c1 > c2) return false;
  r1 = std::max(r1, 0);
  c1 = std::max(c1, 0);
  r2 = std::min(r2, Screen::kRows - 1);
  c2 = std::min(c2, Screen::kCols - 1);
  return r1 <= r2 && c1 <= c2;
}
}  // namespace

// Model and shown copy start equal and every span empty (lo = kCols > hi = -1), so the first flush
// sends only the cursor.
Screen::Screen() : backend_(std::make_shared<HeadlessTerminal>()) {
  cells_.fill(Cell{});
  shown_.fill(Cell{});
  dirtyLo_.fill(kCols);
  dirtyHi_.fill(-1);
}

Screen::~Screen() = default;

void Screen::setBackend(std::shared_ptr<ScreenBackend> b) {
  backend_ = b ? std::move(b) : std::make_shared<HeadlessTerminal>();
  // The new backend knows nothing yet: everything is to be shown.
  dirtyLo_.fill(0);
  dirtyHi_.fill(kCols - 1);
  // Flipping every attribute makes each shown cell unequal to its model cell, so flush resends the
  // whole screen to the new backend.
  for (auto& c : shown_) c.attr ^= 0xFF;  // differs from every model cell
  cursorDirty_ = true;
  flush();
}

std::string Screen::setColor(std::string_view text) {
  std::string old = colors_.text();
  colors_.apply(text);
  return old;
}

bool Screen::setBlink(bool on) {
  bool old = blink_;
  blink_ = on;
  backend_->setBlink(on);
  // Every blinking cell looks different now.
  dirtyLo_.fill(0);
  dirtyHi_.fill(kCols - 1);
  // Only cells with bit 7 are forced to differ; the others compare equal, and the full-width spans
  // cost just a scan.
  for (int i = 0; i < kRows * kCols; ++i)
    if (cells_[i].attr & 0x80) shown_[i].attr ^= 0xFF;
  changed();
  return old;
}

void Screen::setPos(int row, int col) {
  row_ = row;
  col_ = col;
  cursorDirty_ = true;
  changed();
}

CursorShape Screen::setCursor(CursorShape s) {
  CursorShape old = shape_;
  shape_ = s;
  cursorDirty_ = true;
  changed();
  return old;
}

void Screen::touch(int row, int c1, int c2) {
  // Spans only grow until flush resets them: touching columns 3-5 and then 10 leaves 3-10 dirty,
  // and flush skips the unchanged cells between.
  dirtyLo_[row] = std::min(dirtyLo_[row], c1);
  dirtyHi_[row] = std::max(dirtyHi_[row], c2);
}

void Screen::touchRect(int r1, int c1, int r2, int c2) {
  for (int r = r1; r <= r2; ++r) touch(r, c1, c2);
}

void Screen::changed() {
  if (batch_ == 0) flush();
}

// Widened to long long so col + size cannot overflow. Example: col=-3 with "hello" gives first=0
// and last=1, writing "lo" taken from text[3].
void Screen::writeText(int row, int col, std::string_view text, Attr a) {
  if (row < 0 || row >= kRows) return;
  long long n = static_cast<long long>(text.size());
  long long first = std::max<long long>(col, 0);
  long long last = std::min<long long>(static_cast<long long>(col) + n - 1, kCols - 1);
  for (long long c = first; c <= last; ++c)
    at(row, static_cast<int>(c)) = Cell{static_cast<uint8_t>(text[c - col]), a};
  if (first <= last) touch(row, static_cast<int>(first), static_cast<int>(last));
}

void Screen::say(int row, int col, std::string_view text, ColorSlot slot) {
  say(row, col, text, colors_[slot]);
}

void Screen::say(int row, int col, std::string_view text, Attr attr) {
  writeText(row, col, text, attr);
  row_ = row;
  // The cursor follows the text, however far off the screen that ends.
  long long end = static_cast<long long>(col) + static_cast<long long>(text.size());
  // Clamped to int rather than to the screen, so a long text leaves col_ past the right edge, and
  // flush then hides the cursor.
  col_ = static_cast<int>(std::clamp<long long>(end, INT_MIN, INT_MAX));
  cursorDirty_ = true;
  changed();
}

void Screen::out(std::string_view text, ColorSlot slot) {
  say(row_, col_, text, colors_[slot]);
}

void Screen::out(std::string_view text, Attr attr) {
  say(row_, col_, text, attr);
}

void Screen::putCell(int row, int col, Cell c) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  at(row, col) = c;
  touch(row, col, col);
  changed();
}

void Screen::clear() {
  fill(0, 0, kRows - 1, kCols - 1, Cell{' ', colors_[ColorSlot::Standard]});
  setPos(0, 0);
}

void Screen::clearRegion(int r1, int c1, int r2, int c2) {
  fill(r1, c1, r2, c2, Cell{' ', colors_[ColorSlot::Standard]});
  setPos(r1, c1);
}

void Screen::fill(int r1, int c1, int r2, int c2, Cell cell) {
  if (!clipRect(r1, c1, r2, c2)) return;
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) at(r, c) = cell;
  touchRect(r1, c1, r2, c2);
  changed();
}

void Screen::box(int r1, int c1, int r2, int c2, std::string_view frame852) {
  box(r1, c1, r2, c2, frame852, colors_[ColorSlot::Standard]);
}

void Screen::box(int r1, int c1, int r2, int c2, std::string_view f, Attr a) {
  if (r1 > r2 || c1 > c2) return;
  // The batch stops the inside fill and each edge cell from flushing one by one; the single flush
  // comes through setPos after the batch is released.
  ++batch_;
  // Bytes past the frame's end repeat its last byte, so "ab" puts 'a' at the top-left and 'b'
  // everywhere else; an empty frame draws spaces.
  auto byte = [&](size_t i) -> uint8_t {
    if (f.empty()) return ' ';
    return static_cast<uint8_t>(i < f.size() ? f[i] : f.back());
  };
  auto put = [&](long long r, long long c, uint8_t ch) {
    if (r < 0 || r >= kRows || c < 0 || c >= kCols) return;
    at(static_cast<int>(r), static_cast<int>(c)) = Cell{ch, a};
    touch(static_cast<int>(r), static_cast<int>(c), static_cast<int>(c));
  };
  // Only the part of each edge that is on the screen is walked.
  long long top = r1, left = c1, bottom = r2, right = c2;
  // The inside is filled only with a ninth byte and only for a box of 3 x 3 or more, so at least
  // one cell lies strictly inside; fill clips the rest.
  if (f.size() >= 9 && bottom - top >= 2 && right - left >= 2)
    fill(static_cast<int>(std::max(top + 1, -1LL)), static_cast<int>(std::max(left + 1, -1LL)),
         static_cast<int>(std::min(bottom - 1, 100LL)),
         static_cast<int>(std::min(right - 1, 100LL)), Cell{byte(8), a});
  // Edges run between the corners and are clamped to the screen first, so huge coordinates cost no
  // more than the screen's width and height.
  for (long long c = std::max(left + 1, 0LL); c < std::min(right, 1LL * kCols); ++c) {
    put(top, c, byte(1));
    put(bottom, c, byte(5));
  }
  for (long long r = std::max(top + 1, 0LL); r < std::min(bottom, 1LL * kRows); ++r) {
    put(r, right, byte(3));
    put(r, left, byte(7));
  }
  // Corners last; a one-row or one-column box keeps its corner bytes.
  put(top, left, byte(0));
  put(top, right, byte(2));
  put(bottom, right, byte(4));
  put(bottom, left, byte(6));
  --batch_;
  // Kept within -1..kRows and -1..kCols so the cast to int is in range; an off-screen position
  // hides the cursor in flush.
  long long cr = std::clamp(top + 1, -1LL, 1LL * kRows),
            cc = std::clamp(left + 1, -1LL, 1LL * kCols);
  setPos(static_cast<int>(cr), static_cast<int>(cc));
}

void Screen::scroll(int r1, int c1, int r2, int c2, int n) {
  if (!clipRect(r1, c1, r2, c2)) return;
  Cell blank{' ', colors_[ColorSlot::Standard]};
  long long height = r2 - r1 + 1, shift = n;
  // With a zero count, or one at least the height, nothing is left to move, so the region is
  // blanked. Example rows 5-9 with n=2: row 5 takes row 7, 6 takes 8, 7 takes 9, and rows 8 and 9
  // are blanked.
  if (shift == 0 || shift >= height || -shift >= height) {
    fill(r1, c1, r2, c2, blank);
    return;
  }
  if (n > 0) {
    for (int r = r1; r <= r2; ++r)
      for (int c = c1; c <= c2; ++c) at(r, c) = r + n <= r2 ? at(r + n, c) : blank;
  } else {
    // Downward scrolls walk from the bottom, so each source row is read before it is overwritten.
    for (int r = r2; r >= r1; --r)
      for (int c = c1; c <= c2; ++c) at(r, c) = r + n >= r1 ? at(r + n, c) : blank;
  }
  touchRect(r1, c1, r2, c2);
  changed();
}

Bytes Screen::save(int r1, int c1, int r2, int c2) const {
  Bytes buf;
  if (!clipRect(r1, c1, r2, c2)) return buf;
  // Two bytes per cell, the character and then the attribute, in row-major order; a 2 x 3 area
  // gives 12 bytes.
  buf.reserve(static_cast<size_t>((r2 - r1 + 1) * (c2 - c1 + 1) * 2));
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) {
      const Cell& cell = cells_[r * kCols + c];
      buf += static_cast<char>(cell.ch);
      buf += static_cast<char>(cell.attr);
    }
  return buf;
}

void Screen::restore(int r1, int c1, int r2, int c2, std::string_view buf) {
  if (!clipRect(r1, c1, r2, c2)) return;
  size_t i = 0;
  // Filled in save's order until the buffer runs out. Later cells keep their content, but the
  // whole rectangle is touched, which flush settles by comparison.
  for (int r = r1; r <= r2 && i + 2 <= buf.size(); ++r)
    for (int c = c1; c <= c2 && i + 2 <= buf.size(); ++c, i += 2)
      at(r, c) = Cell{static_cast<uint8_t>(buf[i]), static_cast<Attr>(buf[i + 1])};
  touchRect(r1, c1, r2, c2);
  changed();
}

int Screen::dispBegin() {
  return ++batch_;
}

int Screen::dispEnd() {
  // An unmatched dispEnd at depth 0 is ignored and flushes nothing.
  if (batch_ > 0 && --batch_ == 0) flush();
  return batch_;
}

void Screen::flush() {
  bool any = false;
  for (int r = 0; r < kRows; ++r) {
    int lo = dirtyLo_[r], hi = dirtyHi_[r];
    if (lo > hi) continue;
    dirtyLo_[r] = kCols;
    dirtyHi_[r] = -1;
    const Cell* model = &cells_[r * kCols];
    Cell* shown = &shown_[r * kCols];
    int c = lo;
    while (c <= hi) {
      if (model[c] == shown[c]) {
        ++c;
        continue;
      }
      // Each run of consecutive differing cells becomes one backend write, and shown_ is updated
      // on the way, so an immediate second flush sends nothing.
      int start = c;
      while (c <= hi && !(model[c] == shown[c])) {
        shown[c] = model[c];
        ++c;
      }
      backend_->write(r, start, model + start, c - start);
      any = true;
    }
  }
  if (cursorDirty_) {
    cursorDirty_ = false;
    // An off-screen cursor is sent as shape None at 0,0, so the backend only ever receives
    // on-screen positions.
    bool onScreen = row_ >= 0 && row_ < kRows && col_ >= 0 && col_ < kCols;
    backend_->setCursor(onScreen ? row_ : 0, onScreen ? col_ : 0,
                        onScreen ? shape_ : CursorShape::None);
    any = true;
  }
  if (any) backend_->refresh();
}

Cell Screen::cell(int row, int col) const {
  // A default cell, a space in 0x07, is returned outside the screen; rowBytes and rowText rely on
  // this for rows out of range.
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return Cell{};
  return cells_[row * kCols + col];
}

Bytes Screen::rowBytes(int row) const {
  Bytes b;
  for (int c = 0; c < kCols; ++c) b += static_cast<char>(cell(row, c).ch);
  return b;
}

std::string Screen::rowText(int row) const {
  std::string s;
  for (int c = 0; c < kCols; ++c) appendUtf8(s, cellChar(cell(row, c).ch));
  return s;
}

std::string Screen::dump() const {
  std::string s;
  for (int r = 0; r < kRows; ++r) s += rowText(r) + '\n';
  return s;
}

}  // namespace rt
