// The text-file viewer over a print preview of 5,000 lines of 134
// characters (the width of the widest form): opening it (scratch table,
// import, first page) and leaving, and a search that runs to the last line,
// against reading the same file's lines into memory: the ratio says what the
// scratch copy costs over the bare reading of the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ratio.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "print/viewer.h"
#include "runtime/runtime.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal_headless.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 5000;
constexpr int kWidth = 134;

// The run's own directory; empty until the preview is made.
fs::path benchDir;

// A directory with the preview file, current for the whole run.
const std::string& previewFile() {
  static const std::string name = [] {
    fs::path dir = fs::temp_directory_path() / ("orbek-bench-viewer-" + std::to_string(getpid()));
    fs::create_directories(dir);
    benchDir = dir;
    fs::current_path(dir);
    std::ofstream out("preview.prn", std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
      std::string line = "sor " + std::to_string(i);
      line.resize(kWidth, static_cast<char>('a' + i % 26));
      if (i == kLines - 1) line.replace(40, 6, "VEGSOR");
      out << line << "\r\n";
    }
    return std::string("preview.prn");
  }();
  return name;
}

struct Viewer {
  rt::Runtime runtime;
  std::shared_ptr<rt::ScriptedKeys> keys = std::make_shared<rt::ScriptedKeys>();
  Viewer() {
    runtime.screen().setBackend(std::make_shared<rt::HeadlessTerminal>());
    runtime.keyboard().setSource(keys);
  }
};

void BaselineReadLines(benchmark::State& state) {
  const std::string& file = previewFile();
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BaselineReadLines)->Unit(benchmark::kMillisecond);

void ViewerOpenAndLeave(benchmark::State& state) {
  const std::string& file = previewFile();
  Viewer v;
  for (auto _ : state) {
    v.keys->key(rt::key::Esc);
    print::README_BG(v.runtime, file, kWidth, "ny");
  }
}
BENCHMARK(ViewerOpenAndLeave)->Unit(benchmark::kMillisecond);

void ViewerSearchToTheLastLine(benchmark::State& state) {
  const std::string& file = previewFile();
  Viewer v;
  for (auto _ : state) {
    v.keys->key('K').type("vegsor").key(rt::key::Enter).key(rt::key::Esc);
    print::README_BG(v.runtime, file, kWidth, "ny");
  }
}
BENCHMARK(ViewerSearchToTheLastLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int rc = bench::runWithRatios(argc, argv, {{"*", "BaselineReadLines", 0}});
  if (!benchDir.empty()) {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(benchDir, ec);
  }
  return rc;
}
