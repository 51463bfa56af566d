// The index key "vkod+HUNGORD(nev)" compiled once and evaluated over a
// million records, against hand-written C++ building the same key. Prints
// the ratio expression / hand-written at the end.
#include <benchmark/benchmark.h>

#include "ratio.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/lang/expr.h"
#include "runtime/runtime.h"

namespace {

// Times building the key vkod plus upper-cased nev in plain C++ against evaluating the compiled
// expression "vkod+HUNGORD(nev)". RowScope feeds the expression the fields of the row named by
// scope.current. Both benchmarks cover the same 10,000 rows 100 times and count one item per key.
// main prints the expression time as a ratio to the hand-written time.
constexpr int kRows = 10000;
constexpr int kPasses = 100;  // kRows * kPasses = one million records per iteration

struct Row {
  std::string vkod, nev;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> r = [] {
    std::vector<Row> v;
    const char* names[] = {"Kovács János", "Nagy Éva", "Szabó Ödön", "Tóth Ákos", "Kiss Anna"};
    for (int i = 0; i < kRows; ++i) {
      char vkod[8];
      std::snprintf(vkod, sizeof vkod, "%03d", i % 1000);
      // Names are converted from UTF-8, numbered, and padded to 30 bytes like a fixed-width field;
      // vkod cycles from 000 to 999.
      std::string nev = rt::cp::fromUtf8(names[i % 5]) + " " + std::to_string(i);
      nev.resize(30, ' ');
      v.push_back({vkod, nev});
    }
    return v;
  }();
  return r;
}

// Serves the two fields of the current row, as a table's record buffer would.
class RowScope : public rt::FieldScope {
 public:
  size_t current = 0;
  bool findField(rt::Runtime&, std::string_view alias, std::string_view name,
                 rt::FieldHandle& out) override {
    // Only unaliased VKOD and NEV resolve. Any other name gets field -1 and fails the lookup, and
    // any alias fails at once.
    if (!alias.empty()) return false;
    out.area = 0;
    out.field = name == "VKOD" ? 0 : name == "NEV" ? 1 : -1;
    return out.field >= 0;
  }
  void readField(rt::Runtime&, const rt::FieldHandle& h, rt::Value& out) override {
    const Row& r = rows()[current];
    const std::string& s = h.field == 0 ? r.vkod : r.nev;
    // When out already holds a string, its buffer is reassigned in place instead of building a new
    // Value for each read.
    if (out.isStr())
      out.asStrMut().assign(s);
    else
      out = rt::Value::str(s);
  }
  void writeField(rt::Runtime&, const rt::FieldHandle&, const rt::Value&) override {}
  uint64_t generation() const override { return 1; }
};

void BM_HandWritten(benchmark::State& state) {
  const auto& r = rows();
  for (auto _ : state) {
    for (int p = 0; p < kPasses; ++p) {
      for (const Row& row : r) {
        std::string key = row.vkod + rt::cp::upper(row.nev);
        benchmark::DoNotOptimize(key);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * kPasses);
}

void BM_Expression(benchmark::State& state) {
  rt::Runtime rt;
  // HUNGORD is registered only if the runtime lacks it, as upper-casing its first argument, which
  // is the same work BM_HandWritten does.
  if (!rt.functions().find("HUNGORD"))
    rt.functions().add("HUNGORD", [](rt::Runtime&, rt::Args a) {
      return rt::Value::str(rt::cp::upper(a[0].asStr()));
    });
  RowScope scope;
  rt.setFieldScope(&scope);
  // Compiled once, outside the timed loop, so the loop times only evaluation.
  rt::BlockRef key = rt::compile(rt, "vkod+HUNGORD(nev)");
  for (auto _ : state) {
    for (int p = 0; p < kPasses; ++p) {
      for (size_t i = 0; i < static_cast<size_t>(kRows); ++i) {
        // current must be set before eval, because readField reads the row it names.
        scope.current = i;
        rt::Value v = key->eval(rt, {});
        benchmark::DoNotOptimize(v);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * kPasses);
}

BENCHMARK(BM_HandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expression)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_Expression", "BM_HandWritten", 3}});
}
