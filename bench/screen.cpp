// Drawing through the Screen against filling the same cells by hand: 2,000
// cells (25 rows of 80) written as @ SAY rows and flushed to the headless
// backend, the way a full form is drawn, against a plain fill of a cell
// array. The ratio is what the model, the dirty tracking and the backend
// hand-over cost over touching the memory.
#include <benchmark/benchmark.h>

#include "ratio.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "runtime/term/screen.h"
#include "runtime/term/terminal_headless.h"

namespace {

constexpr int kRows = rt::Screen::kRows, kCols = rt::Screen::kCols;

// Two alternating contents, so that every pass really changes every cell.
std::string rowText(int r, int pass) {
  std::string s(kCols, ' ');
  for (int c = 0; c < kCols; ++c) s[c] = static_cast<char>('A' + (r + c + pass) % 26);
  return s;
}

void BaselineFill(benchmark::State& state) {
  std::array<rt::Cell, kRows * kCols> cells{};
  std::string text[2][kRows];
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < kRows; ++r) text[p][r] = rowText(r, p);
  int pass = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        cells[r * kCols + c] = rt::Cell{static_cast<uint8_t>(text[pass][r][c]), 0x1E};
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
    pass ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BaselineFill);

void ScreenSayRows(benchmark::State& state) {
  rt::Screen screen;
  screen.setBackend(std::make_shared<rt::HeadlessTerminal>());
  screen.setColor("gr+/b");
  std::string text[2][kRows];
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < kRows; ++r) text[p][r] = rowText(r, p);
  int pass = 0;
  for (auto _ : state) {
    screen.dispBegin();
    for (int r = 0; r < kRows; ++r) screen.say(r, 0, text[pass][r]);
    screen.dispEnd();
    pass ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(ScreenSayRows);

// Every row flushed on its own, as outside a dispBegin/dispEnd batch.
void ScreenSayRowsUnbatched(benchmark::State& state) {
  rt::Screen screen;
  screen.setBackend(std::make_shared<rt::HeadlessTerminal>());
  std::string text[2][kRows];
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < kRows; ++r) text[p][r] = rowText(r, p);
  int pass = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRows; ++r) screen.say(r, 0, text[pass][r]);
    pass ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(ScreenSayRowsUnbatched);

// Redrawing what is already there: the flush finds nothing to hand over.
void ScreenSayUnchanged(benchmark::State& state) {
  rt::Screen screen;
  screen.setBackend(std::make_shared<rt::HeadlessTerminal>());
  std::string text[kRows];
  for (int r = 0; r < kRows; ++r) text[r] = rowText(r, 0);
  for (auto _ : state) {
    screen.dispBegin();
    for (int r = 0; r < kRows; ++r) screen.say(r, 0, text[r]);
    screen.dispEnd();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(ScreenSayUnchanged);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"*", "BaselineFill", 0}});
}
