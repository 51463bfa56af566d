// A quotient whose divisor is 0 goes through the error handler, which
// answers 0; the derived amounts do this for many records. Measures
// "a / b" with b = 0 under DEFERROR, five routines deep, against the same
// expression with b = 4 in the same run, and prints the ratio.
#include <benchmark/benchmark.h>

#include "ratio.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/lang/expr.h"
#include "runtime/runtime.h"
#include "toolkit/errorsys.h"

namespace {

constexpr int kEvals = 10000;

template <int Depth>
void nested(rt::Runtime& rt, const rt::BlockRef& b, benchmark::State& state) {
  if constexpr (Depth == 0) {
    for (auto _ : state) {
      for (int i = 0; i < kEvals; ++i) {
        rt::Value v = b->eval(rt, {});
        benchmark::DoNotOptimize(v);
      }
    }
  } else {
    RT_ROUTINE(rt, "SZAMOL");
    RT_LINE();
    nested<Depth - 1>(rt, b, state);
  }
}

void run(benchmark::State& state, double divisor) {
  rt::Runtime rt;
  toolkit::ERRORSYS(rt);
  rt.memvars().declarePublic("A") = rt::Value::integer(1000);
  rt.memvars().declarePublic("B") = rt::Value::num(divisor);
  rt::BlockRef b = rt::compile(rt, "A / B");
  nested<5>(rt, b, state);
  state.SetItemsProcessed(state.iterations() * kEvals);
}

void BM_NonZeroDivisor(benchmark::State& state) {
  run(state, 4);
}
void BM_ZeroDivisorThroughTheHandler(benchmark::State& state) {
  run(state, 0);
}

BENCHMARK(BM_NonZeroDivisor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZeroDivisorThroughTheHandler)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_ZeroDivisorThroughTheHandler", "BM_NonZeroDivisor", 0}});
}
