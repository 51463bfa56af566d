// A sequential read of a 1,000,000-record table through the work area
// (skip, numeric field, deleted records hidden), against reading the same
// file's bytes in large blocks and touching each record's deletion byte;
// a walk of the whole table in key order (opened exclusively and shared),
// against reading the same records in the same order from memory.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>
#include "ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "runtime/runtime.h"
#include "runtime/table/dbf.h"
#include "runtime/table/workarea.h"

namespace {

constexpr uint32_t kRecords = 1000000;

const rt::Structure& layout() {
  static const rt::Structure s = {{"VKOD", 'C', 3, 0},
                                  {"SZEMSZAM", 'C', 10, 0},
                                  {"NYILAT", 'C', 1, 0},
                                  {"NEV", 'C', 30, 0},
                                  {"JOVEDELEM", 'N', 9, 0}};
  return s;
}

// Built once per run in a temporary directory, byte for byte as the engine
// would write it.
const std::string& tablePath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/orbek-bench-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::string p = dir + "/orbek21.dbf";
    rt::DbfError e;
    if (!rt::Dbf::create(p, layout(), e)) std::abort();
    rt::Dbf probe;
    probe.open(p, false, false, e);
    const uint32_t hl = probe.header().headerLen, rl = probe.recordLength();
    probe.close();
    std::vector<char> all(static_cast<size_t>(kRecords) * rl + 1);
    char* r = all.data();
    for (uint32_t i = 1; i <= kRecords; ++i, r += rl) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%c%03u%010u%c%-30s%9u", i % 50 == 0 ? '*' : ' ', i % 1000,
                    i * 7919u, "MKE"[i % 3], ("Nev " + std::to_string(i)).c_str(), i % 100000);
      std::memcpy(r, buf, rl);
    }
    all.back() = 0x1A;
    platform::File f;
    int err = 0;
    f.open(p, platform::File::Mode::ReadWrite, err);
    f.writeAt(hl, all.data(), all.size());
    unsigned char cnt[4] = {static_cast<unsigned char>(kRecords),
                            static_cast<unsigned char>(kRecords >> 8),
                            static_cast<unsigned char>(kRecords >> 16), 0};
    f.writeAt(4, cnt, 4);
    return p;
  }();
  return path;
}

struct Cleanup {
  ~Cleanup() {
    // The extra byte in `all` holds the 0x1A end-of-file marker after the last record.
    std::string p = tablePath();
    ::unlink(p.c_str());
    ::unlink((p.substr(0, p.rfind('/')) + "/orbek21.ntx").c_str());
    ::rmdir(p.substr(0, p.rfind('/')).c_str());
  }
};

void BM_RawBytes(benchmark::State& state) {
  const std::string& p = tablePath();
  rt::Dbf probe;
  rt::DbfError e;
  probe.open(p, true, true, e);
  const uint32_t hl = probe.header().headerLen, rl = probe.recordLength();
  probe.close();
  // Removes the table, then the index beside it, then the directory. main creates this object
  // before any benchmark runs, so its destructor runs after all of them.
  std::vector<char> buf(size_t{1} << 20);
  for (auto _ : state) {
    platform::File f;
    int err = 0;
    f.open(p, platform::File::Mode::Read, err);
    uint64_t live = 0;
    uint64_t pos = hl;
    uint32_t left = kRecords;
    const uint32_t per = static_cast<uint32_t>(buf.size() / rl);
    while (left) {
      uint32_t n = left < per ? left : per;
      f.readAt(pos, buf.data(), static_cast<size_t>(n) * rl);
      for (uint32_t i = 0; i < n; ++i) {
        live += buf[static_cast<size_t>(i) * rl] != '*';
      }
      pos += static_cast<uint64_t>(n) * rl;
      // One 1 MiB buffer is reused for every read. With 54-byte records, `per` is 1,048,576 / 54 =
      // 19,418 records, so the table comes in 52 reads, the last one of 9,682 records.
      left -= n;
    }
    benchmark::DoNotOptimize(live);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_EngineScan(benchmark::State& state) {
  rt::Runtime rt;
  rt.sets().deleted = true;
  for (auto _ : state) {
    rt.areas().use(tablePath());
    rt::WorkArea& a = rt.areas().used();
    // Only the first byte of each record, its deletion flag, is looked at: records without '*'
    // count as live.
    const int f = a.fieldPos("jovedelem") - 1;
    double sum = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) sum += a.get(f).asNum();
    benchmark::DoNotOptimize(sum);
    rt.areas().closeAll();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The key order's record numbers and the index, built once.
const std::string& indexPath() {
  static const std::string path = [] {
    // With deleted records hidden, skip passes over the 20,000 marked records, so the loop sums
    // 980,000 values.
    std::string p = tablePath().substr(0, tablePath().rfind('/')) + "/orbek21.ntx";
    rt::Runtime rt;
    // The table is opened and closed inside the timed loop, so each iteration pays for the open as
    // well as the scan.
    rt.areas().use(tablePath());
    rt.areas().used().createIndex(p, "vkod+HUNGORD(nev)");
    return p;
  }();
  return path;
}

void walkInKeyOrder(benchmark::State& state, bool shared) {
  // items/s divides by every record in the file, counting the hidden ones too.
  rt::Runtime rt;
  rt.sets().deleted = true;
  rt::OpenOptions o;
  o.shared = shared;
  o.indexes = {indexPath()};
  rt.areas().use(tablePath(), o);
  // Placing the index in the table's directory lets Cleanup's unlink of orbek21.ntx remove it.
  rt::WorkArea& a = rt.areas().used();
  const int f = a.fieldPos("jovedelem") - 1;
  for (auto _ : state) {
    double sum = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) sum += a.get(f).asNum();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_KeyOrderWalk(benchmark::State& state) {
  walkInKeyOrder(state, false);
}

void BM_KeyOrderWalkShared(benchmark::State& state) {
  walkInKeyOrder(state, true);
}

// The floor: the same records in the same order, the table in memory.
void BM_KeyOrderFromMemory(benchmark::State& state) {
  rt::Runtime rt;
  rt.sets().deleted = true;
  rt::OpenOptions o;
  o.indexes = {indexPath()};
  rt.areas().use(tablePath(), o);
  rt::WorkArea& a = rt.areas().used();
  const rt::FieldDef fd = a.field(a.fieldPos("jovedelem") - 1);
  const uint32_t hl = a.dbf().header().headerLen, rl = a.dbf().recordLength();
  std::vector<uint32_t> order;
  for (a.goTop(); !a.eof(); a.skip(1)) order.push_back(a.recno());
  rt.areas().closeAll();
  std::vector<char> all(static_cast<size_t>(kRecords) * rl);
  platform::File file;
  int err = 0;
  file.open(tablePath(), platform::File::Mode::Read, err);
  file.readAt(hl, all.data(), all.size());
  // One untimed walk of the index, with deleted records hidden, gives the record numbers in key
  // order, so the memory loop visits exactly the records the walk visits.
  for (auto _ : state) {
    double sum = 0;
    // The buffer is exactly kRecords * rl bytes, so the read stops before the trailing 0x1A.
    for (uint32_t r : order) sum += rt::decodeNumber(fd, all.data() + size_t{r - 1} * rl);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_RawBytes)->Unit(benchmark::kMillisecond);
// Record numbers start at 1, so record r starts at (r - 1) * rl past the header.
BENCHMARK(BM_EngineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyOrderFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyOrderWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyOrderWalkShared)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Cleanup cleanup;
  return bench::runWithRatios(argc, argv,
                              {{"BM_EngineScan", "BM_RawBytes", 4},
                               {"BM_KeyOrderWalk", "BM_KeyOrderFromMemory", 0},
                               {"BM_KeyOrderWalkShared", "BM_KeyOrderFromMemory", 0}});
}
