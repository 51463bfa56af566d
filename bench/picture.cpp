// TRANSFORM and STR against printf formatting of the same amounts: the
// printouts show every amount through a picture, so the ratio tells what
// the picture language costs over the bare C library.
#include <benchmark/benchmark.h>

#include "ratio.h"

#include <cstdio>
#include <map>
#include <string>

#include "runtime/core/numtext.h"
#include "runtime/core/picture.h"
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
      benchmark::DoNotOptimize(
          rt::transform(runtime.sets(), rt::Value::num(a, 10, 0), "@EZ 999,999,999"));
}
BENCHMARK(TransformPV9);

void TransformParsedPV9(benchmark::State& state) {
  rt::Runtime runtime;
  rt::Picture p = rt::parsePicture("@EZ 999,999,999");
  for (auto _ : state)
    for (double a : kAmounts)
      benchmark::DoNotOptimize(rt::transform(runtime.sets(), rt::Value::num(a, 10, 0), p));
}
BENCHMARK(TransformParsedPV9);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"*", "BaselineSnprintf", 0}});
}
