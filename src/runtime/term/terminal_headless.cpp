/*
 * Keeps a row-major copy of every cell written, kRows by kCols, and reads it back as cells or
 * UTF-8 text; refresh only counts calls.
 */
#include "runtime/term/terminal_headless.h"

namespace rt {

void HeadlessTerminal::write(int row, int col, const Cell* cells, int n) {
  for (int i = 0; i < n; ++i) {
    int c = col + i;
    // Each cell is checked on its own, so a run that starts off-screen or crosses the right edge
    // still stores the part that fits. cellsWritten_ counts only stored cells.
    if (row < 0 || row >= Screen::kRows || c < 0 || c >= Screen::kCols) continue;
    cells_[row * Screen::kCols + c] = cells[i];
    ++cellsWritten_;
  }
}

void HeadlessTerminal::setCursor(int row, int col, CursorShape shape) {
  curRow_ = row;
  curCol_ = col;
  shape_ = shape;
}

Cell HeadlessTerminal::cell(int row, int col) const {
  // Positions off the screen read back as a default Cell instead of failing.
  if (row < 0 || row >= Screen::kRows || col < 0 || col >= Screen::kCols) return Cell{};
  return cells_[row * Screen::kCols + col];
}

std::string HeadlessTerminal::rowText(int row) const {
  std::string s;
  for (int c = 0; c < Screen::kCols; ++c) appendUtf8(s, cellChar(cell(row, c).ch));
  return s;
}

std::string HeadlessTerminal::dump() const {
  std::string s;
  for (int r = 0; r < Screen::kRows; ++r) s += rowText(r) + '\n';
  return s;
}

}  // namespace rt
