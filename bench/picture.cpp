// TRANSFORM and STR against printf formatting of the same amounts: the
// printouts show every amount through a picture, so the ratio tells what
// the picture language costs over the bare C library.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "runtime/numtext.h"
#include "runtime/picture.h"
#include "runtime/runtime.h"

namespace {

constexpr double kAmounts[] = {0, 7, 1234567, -98765, 999999999, 55800, 33335, 120000};

void BaselineSnprintf(benchmark::State& state) {
  char buf[32];
  for (auto _ : state)
    for (double a : kAmounts) {
      std::snprintf(buf, sizeof buf, "%11.0f", a);
      benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BaselineSnprintf);

void Str(benchmark::State& state) {
  for (auto _ : state)
    for (double a : kAmounts) benchmark::DoNotOptimize(rt::str(a, 11, 0));
}
BENCHMARK(Str);

void TransformPV9(benchmark::State& state) {
  rt::Runtime runtime;
  for (auto _ : state)
    for (double a : kAmounts)
      benchmark::DoNotOptimize(rt::transform(runtime, rt::Value::num(a, 10, 0), "@EZ 999,999,999"));
}
BENCHMARK(TransformPV9);

void TransformParsedPV9(benchmark::State& state) {
  rt::Runtime runtime;
  rt::Picture p = rt::parsePicture("@EZ 999,999,999");
  for (auto _ : state)
    for (double a : kAmounts)
      benchmark::DoNotOptimize(rt::transform(runtime, rt::Value::num(a, 10, 0), p));
}
BENCHMARK(TransformParsedPV9);

// Prints each benchmark's time as a ratio to the baseline of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double base = times_["BaselineSnprintf"];
    if (base <= 0) return;
    for (const auto& [name, t] : times_) std::printf("ratio %-20s %.2f\n", name.c_str(), t / base);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
