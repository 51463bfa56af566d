// Every benchmark reports its results as ratios to a baseline measured in the
// same run: absolute times change from machine to machine and with the load,
// ratios much less.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// `what` / `base`, by benchmark name; `what` "*" means every other benchmark
// of the run. A goal of 0 prints none.
struct Ratio {
  std::string what;
  std::string base;
  double goal = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Single runs, or the medians when repetitions are asked for: on a
      // shared machine a few disturbed runs move the mean, not the median.
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      times_[median ? r.run_name.str() : r.benchmark_name()] = {r.GetAdjustedRealTime(),
                                                                r.GetAdjustedCPUTime()};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& q : ratios_) {
      if (q.what == "*") {
        for (const auto& [name, t] : times_)
          if (name != q.base) print(name, q.base, q.goal);
      } else {
        print(q.what, q.base, q.goal);
      }
    }
  }

 private:
  void print(const std::string& what, const std::string& base, double goal) {
    auto w = times_.find(what), b = times_.find(base);
    if (w == times_.end() || b == times_.end() || b->second.first <= 0 || b->second.second <= 0)
      return;
    std::printf("ratio %s / %s: %.2f real, %.2f cpu", what.c_str(), base.c_str(),
                w->second.first / b->second.first, w->second.second / b->second.second);
    if (goal > 0) std::printf(" (goal: within %g)", goal);
    std::printf("\n");
  }

  std::vector<Ratio> ratios_;
  std::map<std::string, std::pair<double, double>> times_;  // real, cpu
};

inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
