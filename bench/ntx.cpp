// NTX index: the bulk build against sorting the same keys in memory with
// the same comparator, and random seeks against a binary search over the
// sorted keys in memory. Ratios are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include "ratio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/table/ntx.h"

namespace {

// Builds, once, a million random 10-byte keys with record numbers 1 to 1,000,000, ordered by
// itemLess. The build benchmark writes an NTX file from those keys and is compared with std::sort
// on a copy. The seek benchmarks probe an index file opened exclusive or shared and are compared
// with lower_bound on the sorted copy, using the same 4,096 probes. The index files live in one
// temporary directory, which main removes after the run.
constexpr int kKeySize = 10;
constexpr size_t kKeys = 1000000;

struct Item {
  std::array<char, kKeySize> key;
  uint32_t rec;
};

bool itemLess(const Item& a, const Item& b) {
  int c = rt::cp::compareN(a.key.data(), b.key.data(), kKeySize);
  // Equal keys fall back to record number, so the order is total and items with equal keys stay in
  // record order.
  return c != 0 ? c < 0 : a.rec < b.rec;
}

const std::vector<Item>& keys() {
  static const std::vector<Item> v = [] {
    std::mt19937 rng(42);
    // Upper-case letters and a few 852 accented ones, as names would have.
    static const unsigned char alpha[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xB5\x90\xD6\xE0\x99\x8A\xE9\x9A\xEB";
    std::vector<Item> out(kKeys);
    for (size_t i = 0; i < kKeys; ++i) {
      // Each byte is picked uniformly from the alphabet; sizeof alpha - 1 leaves out the string's
      // terminating zero.
      for (char& c : out[i].key) c = static_cast<char>(alpha[rng() % (sizeof alpha - 1)]);
      out[i].rec = static_cast<uint32_t>(i + 1);
    }
    return out;
  }();
  return v;
}

const std::string& dir() {
  static const std::string d = [] {
    char tmpl[] = "/tmp/ntxbenchXXXXXX";
    // Falls back to /tmp itself when the directory cannot be created.
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return d;
}

void BM_SortInMemory(benchmark::State& state) {
  for (auto _ : state) {
    // The million-item copy is made while timing is paused, so only the sort is measured.
    state.PauseTiming();
    std::vector<Item> v = keys();
    state.ResumeTiming();
    std::sort(v.begin(), v.end(), itemLess);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_BuildIndex(benchmark::State& state) {
  // Entries are loaded once, before the loop; each iteration writes build.ntx from the same
  // entries.
  rt::NtxEntries e(kKeySize);
  e.reserve(kKeys);
  for (const Item& it : keys()) e.add(std::string_view(it.key.data(), kKeySize), it.rec);
  rt::Runtime rt;
  for (auto _ : state) {
    rt::NtxIndex ix;
    ix.create(rt, dir() + "/build.ntx", "nev", kKeySize, 0, false, e);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

std::vector<std::string> probes() {
  std::mt19937 rng(7);
  std::vector<std::string> p;
  for (int i = 0; i < 4096; ++i) {
    const Item& it = keys()[rng() % kKeys];
    // Odd i take the whole 10-byte key and even i its first 6 bytes, so half the probes are
    // prefixes that can match a run of keys.
    p.emplace_back(it.key.data(), i % 2 ? kKeySize : 6);  // whole keys and prefixes
  }
  return p;
}

void BM_SeekInMemory(benchmark::State& state) {
  std::vector<Item> v = keys();
  std::sort(v.begin(), v.end(), itemLess);
  const auto p = probes();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& k = p[i++ % p.size()];
    // Comparing only b.size() bytes means a 6-byte probe lands on the first key that begins with
    // it.
    auto it = std::lower_bound(v.begin(), v.end(), k, [&](const Item& a, const std::string& b) {
      return rt::cp::compareN(a.key.data(), b.data(), b.size()) < 0;
    });
    benchmark::DoNotOptimize(it);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void seekIndex(benchmark::State& state, bool shared) {
  rt::Runtime rt;
  const std::string path = dir() + "/seek.ntx";
  {
    rt::NtxEntries e(kKeySize);
    for (const Item& it : keys()) e.add(std::string_view(it.key.data(), kKeySize), it.rec);
    rt::NtxIndex ix;
    ix.create(rt, path, "nev", kKeySize, 0, false, e);
  }
  rt::NtxIndex ix;
  ix.open(rt, path, true, shared);
  const auto p = probes();
  size_t i = 0;
  // Each iteration seeks one probe, cycling through all 4,096 of them.
  for (auto _ : state) benchmark::DoNotOptimize(ix.seek(p[i++ % p.size()], false));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
void BM_SeekIndexExclusive(benchmark::State& state) {
  seekIndex(state, false);
}
void BM_SeekIndexShared(benchmark::State& state) {
  seekIndex(state, true);
}

BENCHMARK(BM_SortInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeekInMemory);
BENCHMARK(BM_SeekIndexExclusive);
BENCHMARK(BM_SeekIndexShared);

}  // namespace

int main(int argc, char** argv) {
  int rc = bench::runWithRatios(argc, argv,
                                {{"BM_BuildIndex/iterations:3", "BM_SortInMemory/iterations:3", 2},
                                 {"BM_SeekIndexExclusive", "BM_SeekInMemory", 0},
                                 {"BM_SeekIndexShared", "BM_SeekInMemory", 0}});
  // The temporary directory is removed only after all benchmarks and ratios are done.
  std::filesystem::remove_all(dir());
  return rc;
}
