// Storing a modified person from the entry form on a 100,000-person table
// with both of its indexes, as the list stores it: the file lock, the unique
// key checked again under it, the record written from the images, the two
// changed keys moved in their indexes, the commit and the unlock. Against writing the record's
// bytes at its place in the file, made durable the same way (and, for scale, without the sync).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entry/list.h"
#include "platform/file.h"
#include "ratio.h"
#include "runtime/runtime.h"
#include "runtime/table/dbf.h"
#include "runtime/table/workarea.h"
#include "store/buffer.h"
#include "store/shipped.h"

namespace {

constexpr uint32_t kPersons = 100000;

struct Table {
  std::string dir, path;
  uint32_t headerLen = 0, recordLen = 0;
};

// The person table with the shipped layout, filled byte for byte: 100
// companies of 1,000 persons, names and tax identifiers all different.
const Table& table() {
  static const Table t = [] {
    Table t;
    char tmpl[] = "/tmp/orbek-personstore-XXXXXX";
    t.dir = ::mkdtemp(tmpl);
    t.path = t.dir + "/orbek21.dbf";
    std::ifstream in(std::string(ORBEK_SOURCE_DIR) + "/data/xxx/orbek21.txt");
    std::stringstream text;
    text << in.rdbuf();
    store::ShippedTable shipped;
    std::string error;
    rt::DbfError e;
    if (!store::parseShippedTable(text.str(), shipped, error) ||
        !rt::Dbf::create(t.path, shipped.fields, e))
      std::abort();
    rt::Dbf probe;
    probe.open(t.path, false, false, e);
    t.headerLen = probe.header().headerLen;
    t.recordLen = probe.recordLength();
    rt::Structure fields = probe.fields();
    probe.close();
    auto offset = [&](const char* name) {
      for (const rt::FieldDef& f : fields)
        if (f.name == name) return f.offset;
      std::abort();
    };
    const int vkod = offset("VKOD"), szemszam = offset("SZEMSZAM"), nyilat = offset("NYILAT"),
              nev = offset("NEV");
    std::vector<char> all(static_cast<size_t>(kPersons) * t.recordLen + 1, ' ');
    for (uint32_t i = 0; i < kPersons; ++i) {
      char* r = all.data() + static_cast<size_t>(i) * t.recordLen;
      char buf[48];
      std::snprintf(buf, sizeof buf, "%03u", i / 1000 + 1);
      std::memcpy(r + vkod, buf, 3);
      std::snprintf(buf, sizeof buf, "%010lu", 8000000000UL + i * 13UL);
      std::memcpy(r + szemszam, buf, 10);
      r[nyilat] = "MKE"[i % 3];
      int n = std::snprintf(buf, sizeof buf, "Dolgozo %06u", (i * 7919u) % kPersons);
      std::memcpy(r + nev, buf, static_cast<size_t>(n));
      for (const rt::FieldDef& f : fields)
        if (f.type == 'N')
          r[f.offset + f.len - 1] = '0';
        else if (f.type == 'L')
          r[f.offset] = 'F';
    }
    all.back() = 0x1A;
    platform::File f;
    int err = 0;
    f.open(t.path, platform::File::Mode::ReadWrite, err);
    f.writeAt(t.headerLen, all.data(), all.size());
    unsigned char cnt[4] = {static_cast<unsigned char>(kPersons),
                            static_cast<unsigned char>(kPersons >> 8),
                            static_cast<unsigned char>(kPersons >> 16), 0};
    f.writeAt(4, cnt, 4);
    f.close();
    // Both indexes, built once.
    rt::Runtime rt;
    rt.applyProgramSettings();
    rt.areas().use(t.path);
    rt::WorkArea& a = rt.areas().used();
    a.createIndex(t.dir + "/orbek1.ntx", "vkod+HUNGORD(nev)");
    a.createIndex(t.dir + "/orbek2.ntx", "vkod+szemszam+nyilat");
    rt.areas().closeAll();
    return t;
  }();
  return t;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(table().dir, ec);
  }
};

// The record the n-th store changes, spread over the table.
uint32_t recordOf(int64_t n) {
  return static_cast<uint32_t>((n * 7919) % kPersons) + 1;
}

void BM_StorePerson(benchmark::State& state) {
  const Table& t = table();
  rt::Runtime rt;
  rt.applyProgramSettings();
  rt::OpenOptions o;
  o.shared = true;
  o.alias = "ORBEK";
  rt.areas().use(t.path, o);
  rt::WorkArea& a = rt.areas().used();
  a.openIndex(t.dir + "/orbek1.ntx");
  a.openIndex(t.dir + "/orbek2.ntx");
  a.setOrder(1);
  store::PUBI(rt);
  rt::Memvars& m = rt.memvars();
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.goTo(recordOf(n));
    store::BEOLV(rt);
    // The operator changed the name and the tax identifier: both keys move.
    char buf[48];
    std::snprintf(buf, sizeof buf, "Modositott %08lld", static_cast<long long>(n));
    rt::Bytes nev(buf);
    nev.resize(40, ' ');
    m.assign("XNEV", rt::Value::str(nev));
    std::snprintf(buf, sizeof buf, "%010lld", 9000000000LL + n);
    m.assign("XSZEMSZAM", rt::Value::str(buf));
    state.ResumeTiming();
    if (!entry::storeBuffer(rt, false, recordOf(n))) std::abort();
    ++n;
  }
  rt.areas().closeAll();
}

// The same record's bytes written at their place.
void writeRecords(benchmark::State& state, bool sync) {
  const Table& t = table();
  platform::File f;
  int err = 0;
  f.open(t.path, platform::File::Mode::ReadWrite, err);
  std::vector<char> rec(t.recordLen, ' ');
  int64_t n = 0;
  for (auto _ : state) {
    uint64_t off = t.headerLen + static_cast<uint64_t>(recordOf(n) - 1) * t.recordLen;
    rec[1] = static_cast<char>('A' + n % 26);
    f.writeAt(off, rec.data(), rec.size());
    if (sync) f.sync();
    ++n;
  }
}

void BM_WriteRecordSynced(benchmark::State& state) {
  writeRecords(state, true);
}

void BM_WriteRecord(benchmark::State& state) {
  writeRecords(state, false);
}

BENCHMARK(BM_WriteRecordSynced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StorePerson)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  Cleanup cleanup;
  table();
  return bench::runWithRatios(
      argc, argv,
      {{"BM_StorePerson", "BM_WriteRecordSynced", 10}, {"BM_StorePerson", "BM_WriteRecord", 0}});
}
