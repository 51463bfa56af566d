// The 25 x 80 character screen: cells of one code-page-852 byte and one
// colour attribute, colour strings, boxes, save and restore, the cursor.
//
// The screen is a model; a backend shows it. Every operation changes the
// model and, outside a dispBegin()/dispEnd() batch, flushes at once: the
// changed cells (and only those) are handed to the backend. Coordinates
// outside the screen never fail: whatever falls outside is clipped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

// A colour attribute as the runtime's screen knows it: the low nibble is
// the foreground (bit 3 bright), the high nibble the background (bit 7
// blinking, or a bright background when blinking is switched off).
using Attr = uint8_t;

struct Cell {
  uint8_t ch = ' ';
  Attr attr = 0x07;
  friend bool operator==(Cell, Cell) = default;
};

// The five pairs of a colour string, in their order.
enum class ColorSlot { Standard = 0, Enhanced = 1, Border = 2, Background = 3, Unselected = 4 };

// The colour letters: n b g bg r rb gr w. "i" is inverse (n/w), "u"
// underline (shown as blue on black on a colour display, underlined on a
// monochrome one), "x" blank (foreground made equal to the background).
// "+" anywhere in a pair brightens the foreground, "*" sets the blink bit.
// Letters are accepted in either case.
namespace color {
constexpr Attr kDefault = 0x07;  // w/n
// One pair ("gr+/b", "w", "i", "n/bg*"); nullopt for an empty or blank pair.
std::optional<Attr> parsePair(std::string_view pair);
// The canonical text of an attribute, e.g. "GR+/B", "W+*/N".
std::string pairText(Attr a);
}  // namespace color

// The five colour pairs currently in force.
struct ColorSet {
  std::array<Attr, 5> pair{0x07, 0x70, 0x00, 0x00, 0x70};
  Attr operator[](ColorSlot s) const { return pair[static_cast<int>(s)]; }
  // Applies a colour string: pair i of the text replaces pair i; an empty
  // pair, or a pair beyond the text's last, keeps the current one.
  void apply(std::string_view text);
  // The canonical five-pair text; apply(text()) restores this set exactly.
  std::string text() const;
};

// Frame strings (852 bytes): top-left, top, top-right, right, bottom-right,
// bottom, bottom-left, left; a ninth byte, when present, fills the inside.
namespace frame {
extern const Bytes kSingle;       // "┌─┐│┘─└│"
extern const Bytes kDouble;       // "╔═╗║╝═╚║"
constexpr uint8_t kShade = 0xB1;  // "▒"
}  // namespace frame

// Cursor shapes of SETCURSOR.
enum class CursorShape { None = 0, Normal = 1, Insert = 2, Block = 3, UpperHalf = 4 };

// What shows the screen: the headless backend of the tests or a real
// terminal. The screen passes changed cells only.
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  // `n` cells starting at (row, col), all on that row and on the screen.
  virtual void write(int row, int col, const Cell* cells, int n) = 0;
  // Where the cursor stands and how it looks; the position is on screen
  // unless the shape is None.
  virtual void setCursor(int row, int col, CursorShape shape) = 0;
  // The end of a batch of writes: make it visible.
  virtual void refresh() = 0;
  // Whether the display shows colours (ISCOLOR); else it is monochrome.
  virtual bool isColor() const = 0;
  // Bit 7 of an attribute: blinking (true) or a bright background.
  virtual void setBlink(bool /*blink*/) {}
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // Starts with a headless backend, a blank screen in "W/N" and the cursor
  // at 0,0 in the normal shape.
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Hands the screen to another backend and shows the whole model there.
  void setBackend(std::shared_ptr<ScreenBackend> b);
  ScreenBackend& backend() { return *backend_; }

  int maxRow() const { return kRows - 1; }
  int maxCol() const { return kCols - 1; }
  bool isColor() const { return backend_->isColor(); }

  // --- colours (SETCOLOR) ---
  // Applies a colour string and returns the previous one (canonical form).
  std::string setColor(std::string_view text);
  std::string color() const { return colors_.text(); }
  const ColorSet& colors() const { return colors_; }
  Attr attr(ColorSlot s) const { return colors_[s]; }
  // SETBLINK: bit 7 blinks (default) or brightens the background.
  bool setBlink(bool on);

  // --- cursor ---
  // ROW(), COL(): where the next output goes. The column may run past the
  // right edge after a write; such a cursor is not shown.
  int row() const { return row_; }
  int col() const { return col_; }
  void setPos(int row, int col);  // SETPOS, DEVPOS on the screen
  CursorShape cursor() const { return shape_; }
  CursorShape setCursor(CursorShape s);  // returns the previous shape

  // --- output ---
  // @ row, col SAY text: writes in the slot's colour; the cursor ends right
  // after the text. Bytes that fall outside the screen are dropped.
  void say(int row, int col, std::string_view text, ColorSlot slot = ColorSlot::Standard);
  void say(int row, int col, std::string_view text, Attr attr);
  // DEVOUT/DISPOUT at the cursor, advancing it.
  void out(std::string_view text, ColorSlot slot = ColorSlot::Standard);
  void out(std::string_view text, Attr attr);
  // One cell, leaving the cursor alone.
  void putCell(int row, int col, Cell c);

  // CLS: blanks in the standard colour, cursor to 0,0.
  void clear();
  // @ r1,c1 CLEAR TO r2,c2: blanks in the standard colour, cursor to r1,c1.
  void clearRegion(int r1, int c1, int r2, int c2);
  // DISPBOX / @ BOX: the frame on the rectangle's edge; a ninth byte of the
  // frame fills the inside. Without an attribute the standard colour. The
  // cursor ends at r1+1, c1+1.
  void box(int r1, int c1, int r2, int c2, std::string_view frame852);
  void box(int r1, int c1, int r2, int c2, std::string_view frame852, Attr attr);
  // Fill a rectangle with one cell (the shade of a shadow, a coloured area).
  void fill(int r1, int c1, int r2, int c2, Cell c);
  // SCROLL: n > 0 moves the region's rows up, n < 0 down, 0 clears it; new
  // rows are blanks in the standard colour.
  void scroll(int r1, int c1, int r2, int c2, int n);

  // SAVESCREEN/RESTSCREEN: an opaque buffer of the rectangle (clipped to the
  // screen the same way in both); a short or foreign buffer restores what it
  // holds and never reads past its end.
  Bytes save(int r1, int c1, int r2, int c2) const;
  Bytes saveAll() const { return save(0, 0, kRows - 1, kCols - 1); }
  void restore(int r1, int c1, int r2, int c2, std::string_view buf);
  void restoreAll(std::string_view buf) { restore(0, 0, kRows - 1, kCols - 1, buf); }

  // DISPBEGIN/DISPEND: nothing reaches the backend until the outermost
  // dispEnd. Returns the new depth.
  int dispBegin();
  int dispEnd();
  int dispCount() const { return batch_; }
  // Pushes the changes (and the cursor) to the backend now, batch or not.
  void flush();

  // --- reading the model back ---
  Cell cell(int row, int col) const;  // a blank W/N cell outside the screen
  Bytes rowBytes(int row) const;      // 80 bytes of 852
  // The row as UTF-8, as a terminal shows it (control bytes as their glyphs).
  std::string rowText(int row) const;
  // All rows as UTF-8, each followed by '\n'.
  std::string dump() const;

 private:
  Cell& at(int r, int c) { return cells_[r * kCols + c]; }
  void touch(int row, int c1, int c2);
  void touchRect(int r1, int c1, int r2, int c2);
  void changed();  // flush unless batching
  void writeText(int row, int col, std::string_view text, Attr a);

  std::array<Cell, kRows * kCols> cells_;
  std::array<Cell, kRows * kCols> shown_;
  // Per row, the dirty column span [lo, hi]; lo > hi when clean.
  std::array<int, kRows> dirtyLo_;
  std::array<int, kRows> dirtyHi_;
  bool cursorDirty_ = true;
  std::shared_ptr<ScreenBackend> backend_;
  ColorSet colors_;
  int row_ = 0, col_ = 0;
  CursorShape shape_ = CursorShape::Normal;
  int batch_ = 0;
  bool blink_ = true;
};

// The glyph a terminal shows for a control byte of the screen (the arrows
// 24-27 of the help texts and their kin): the screen cell is a byte of the
// runtime's character set, where 0x00-0x1F and 0x7F are pictures, not codes.
char32_t controlGlyph(uint8_t c);
// The Unicode character a screen cell shows.
char32_t cellChar(uint8_t c);
// One code point as UTF-8.
void appendUtf8(std::string& out, char32_t u);

}  // namespace rt
