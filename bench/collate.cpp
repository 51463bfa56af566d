// Index-key comparison under the HU852 collation against plain memcmp on the
// same keys: a million pairs of company-code + upper-cased name keys, blank
// padded as the NTX engine holds them. Reports compareN / memcmp.
#include <benchmark/benchmark.h>

#include "ratio.h"

#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/codepage.h"

namespace {

// Builds, once, a pool of 20,000 fixed-width keys and a million random pairs of offsets into that
// pool. It then times three comparators over every pair: memcmp, rt::cp::compareN, and a loop that
// subtracts rt::cp::weight byte by byte. run counts how many pairs compare less, so the result is
// used, and reports one item per pair. main prints both non-memcmp variants as ratios to memcmp.
constexpr size_t kKeyLen = 43;  // vkod (3) + name (40)
constexpr size_t kPairs = 1'000'000;

struct Keys {
  std::string pool;  // keys back to back
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
};

const Keys& keys() {
  static const Keys k = [] {
    using namespace rt::literals;
    const std::vector<std::string> parts = {
        "KOVÁCS"_852, "NAGY"_852,    "SZABÓ"_852,  "TÓTH"_852,     "KISS"_852,   "HORVÁTH"_852,
        "VARGA"_852,  "MOLNÁR"_852,  "NÉMETH"_852, "FARKAS"_852,   "BALOGH"_852, "PAPP"_852,
        "ÖDÖN"_852,   "ŐRSÉG"_852,   "ÜVEGES"_852, "ÚRI"_852,      "ÁBEL"_852,   "ÉVA"_852,
        "ISTVÁN"_852, "KATALIN"_852, "ZOLTÁN"_852, "ERZSÉBET"_852, "LÁSZLÓ"_852, "GYŐZŐ"_852};
    std::mt19937 rng(852);
    Keys k;
    constexpr size_t kPool = 20000;
    for (size_t i = 0; i < kPool; ++i) {
      char vkod[4];
      // rng() % 8 yields only eight company codes, 000 to 007, so many pairs share their first
      // three bytes and the comparison has to reach the names.
      std::snprintf(vkod, sizeof vkod, "%03u", static_cast<unsigned>(rng() % 8));
      std::string name = parts[rng() % parts.size()] + ' ' + parts[rng() % parts.size()];
      if (rng() % 2) name += ' ' + parts[rng() % parts.size()];
      // Two- or three-part names are cut or blank-padded to exactly 40 bytes, so every key is 43
      // bytes and lies at a multiple of kKeyLen in the pool.
      name.resize(kKeyLen - 3, ' ');
      k.pool += vkod + name;
    }
    for (size_t i = 0; i < kPairs; ++i)
      k.pairs.emplace_back(static_cast<uint32_t>(rng() % kPool * kKeyLen),
                           static_cast<uint32_t>(rng() % kPool * kKeyLen));
    return k;
  }();
  return k;
}

template <typename Cmp>
void run(benchmark::State& state, Cmp cmp) {
  const Keys& k = keys();
  const char* base = k.pool.data();
  for (auto _ : state) {
    long sum = 0;
    // Only the sign of the result is used, so a comparator may return any magnitude.
    for (const auto& [a, b] : k.pairs) sum += cmp(base + a, base + b) < 0;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPairs));
}

void BM_memcmp(benchmark::State& state) {
  run(state, [](const char* a, const char* b) { return std::memcmp(a, b, kKeyLen); });
}
void BM_compareN(benchmark::State& state) {
  run(state, [](const char* a, const char* b) { return rt::cp::compareN(a, b, kKeyLen); });
}
// What a plain weight-per-byte loop costs, for comparison.
void BM_weightLoop(benchmark::State& state) {
  run(state, [](const char* a, const char* b) {
    // The first byte whose weights differ decides the result; bytes with equal weights count as
    // equal.
    for (size_t i = 0; i < kKeyLen; ++i)
      if (int d = rt::cp::weight(a[i]) - rt::cp::weight(b[i])) return d;
    return 0;
  });
}
BENCHMARK(BM_memcmp);
BENCHMARK(BM_compareN);
BENCHMARK(BM_weightLoop);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_compareN", "BM_memcmp", 0}, {"BM_weightLoop", "BM_memcmp", 0}});
}
