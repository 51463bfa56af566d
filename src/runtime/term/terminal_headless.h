// The headless screen backend: keeps what would be on a terminal, for tests
// and for runs without one.
#pragma once

#include <array>
#include <string>

#include "runtime/term/screen.h"

namespace rt {

class HeadlessTerminal : public ScreenBackend {
 public:
  explicit HeadlessTerminal(bool colorDisplay = true) : color_(colorDisplay) {}

  void write(int row, int col, const Cell* cells, int n) override;
  void setCursor(int row, int col, CursorShape shape) override;
  void refresh() override { ++refreshes_; }
  bool isColor() const override { return color_; }
  void setColorDisplay(bool on) { color_ = on; }

  // What has been shown so far.
  Cell cell(int row, int col) const;
  uint8_t ch(int row, int col) const { return cell(row, col).ch; }
  Attr attr(int row, int col) const { return cell(row, col).attr; }
  std::string rowText(int row) const;  // UTF-8
  std::string dump() const;            // 25 lines of UTF-8, each ending '\n'
  int cursorRow() const { return curRow_; }
  int cursorCol() const { return curCol_; }
  CursorShape cursorShape() const { return shape_; }

  // Counters that show how much reached the backend.
  long cellsWritten() const { return cellsWritten_; }
  long refreshes() const { return refreshes_; }

 private:
  std::array<Cell, Screen::kRows * Screen::kCols> cells_{};
  bool color_;
  int curRow_ = 0, curCol_ = 0;
  CursorShape shape_ = CursorShape::Normal;
  long cellsWritten_ = 0;
  long refreshes_ = 0;
};

}  // namespace rt
