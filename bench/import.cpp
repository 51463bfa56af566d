// The payroll take-over of a generated year (100 companies x 50 persons x
// 12 months) against reading the same source tables once, every field of
// every record, without applying any rule.
#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "import/import.h"
#include "payrollgen/payroll.h"
#include "ratio.h"
#include "runtime/runtime.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/terminal_headless.h"
#include "toolkit/errorsys.h"

namespace {

namespace fs = std::filesystem;

// Enter to every question: the directory prompt, the closing message.
// The operator's keys: Enter at the directory, every company in the picker
// (M, K), then Enter at whatever is asked.
class Enter : public rt::KeySource {
 public:
  std::optional<rt::KeyEvent> wait(int timeoutMs) override {
    if (timeoutMs == 0) return std::nullopt;
    static constexpr int kKeys[] = {13, 'M', 'K'};
    int code = next_ < std::size(kKeys) ? kKeys[next_++] : 13;
    return rt::KeyEvent{code, false};
  }

 private:
  size_t next_ = 0;
};

struct Year {
  fs::path root;
  Year() {
    char tmpl[] = "/tmp/orbek-bench-import-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("ORBEK_ROOT", root.c_str(), 1);
    rt::Runtime rt;
    rt.applyProgramSettings();
    payroll::Options o;
    o.seed = 2021;
    o.companies = 100;
    o.persons = 50;
    o.months = 12;
    payroll::write(rt, payroll::generate(o), (root / "tevo").string());
  }
  ~Year() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Year& year() {
  static Year y;
  return y;
}

void ReadSources(benchmark::State& state) {
  fs::path tevo = year().root / "tevo";
  for (auto _ : state) {
    rt::Runtime rt;
    rt.applyProgramSettings();
    double sum = 0;
    for (const auto& e : fs::directory_iterator(tevo)) {
      if (!e.is_directory()) continue;
      for (const auto& t : fs::directory_iterator(e.path())) {
        if (t.path().extension() != ".dbf") continue;
        rt::OpenOptions o;
        o.shared = false;
        rt.areas().use(t.path().string(), o);
        rt::WorkArea& a = rt.areas().used();
        for (a.goTop(); !a.eof(); a.skip(1))
          for (int i = 0; i < a.fieldCount(); ++i) {
            rt::Value v = a.get(i);
            if (v.isNum()) sum += v.asNum();
          }
        rt.areas().close();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

// One take-over into a fresh program directory; with a state, only the
// take-over itself is timed.
void importOnce(const fs::path& prg, benchmark::State* state = nullptr) {
  if (state) state->PauseTiming();
  fs::remove_all(prg);
  fs::create_directories(prg);
  for (const auto& e : fs::directory_iterator(fs::path(ORBEK_BINARY_DIR) / "xxx"))
    fs::copy_file(e.path(), prg / e.path().filename());
  fs::path old = fs::current_path();
  fs::current_path(prg);
  {
    rt::Runtime rt;
    rt.applyProgramSettings();
    rt.screen().setBackend(std::make_shared<rt::HeadlessTerminal>());
    rt.keyboard().setSource(std::make_shared<Enter>());
    toolkit::ERRORSYS(rt);
    rt.memvars().declarePublic("EV") = rt::Value::str("21");
    rt.memvars().declarePublic("EV4") = rt::Value::str("2021");
    if (state) state->ResumeTiming();
    import::ATVESZ(rt);
    if (state) state->PauseTiming();
  }
  fs::current_path(old);
  if (state) state->ResumeTiming();
}

// The index files the take-over builds in the payroll directories when
// they are missing, as on a first take-over.
void dropPayrollIndexes() {
  for (const auto& e : fs::recursive_directory_iterator(year().root / "tevo"))
    if (e.path().extension() == ".ntx") fs::remove(e.path());
}

// The payroll directories already hold the index files a former take-over
// built there: the take-over itself, the figure the goal is about.
void Import(benchmark::State& state) {
  fs::path prg = year().root / "ORBEK21";
  importOnce(prg);
  for (auto _ : state) importOnce(prg, &state);
}

// A first take-over, which also builds the payroll indexes, 12 per company.
void ImportBuildingIndexes(benchmark::State& state) {
  fs::path prg = year().root / "ORBEK21";
  for (auto _ : state) {
    state.PauseTiming();
    dropPayrollIndexes();
    state.ResumeTiming();
    importOnce(prg, &state);
  }
}

}  // namespace

BENCHMARK(ReadSources)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportBuildingIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"Import/iterations:3", "ReadSources/iterations:3", 3},
                               {"ImportBuildingIndexes/iterations:3", "ReadSources/iterations:3"}});
}
