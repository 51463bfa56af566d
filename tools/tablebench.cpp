// tablebench TABLE.dbf KEYEXPR NUMFIELD: builds an index on KEYEXPR, scans
// every visible record in physical order summing NUMFIELD, seeks 100,000 keys
// taken from random records, walks the whole index. One name=value per line.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/table/workarea.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tablebench TABLE.dbf KEYEXPR NUMFIELD\n");
    return 2;
  }
  rt::Runtime rt;
  rt.applyProgramSettings();  // deleted records hidden, as the program runs
  char tmpl[] = "/tmp/tablebench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string ntx = dir + "/bench.ntx";
  int rc = 0;
  try {
    rt::OpenOptions o;
    o.shared = false;
    o.readOnly = false;
    if (!rt.areas().use(argv[1], o)) throw std::runtime_error("cannot open the table");
    rt::WorkArea& a = rt.areas().used();
    int field = a.fieldPos(argv[3]) - 1;
    if (field < 0) throw std::runtime_error(std::string("no field ") + argv[3]);

    auto t0 = std::chrono::steady_clock::now();
    a.createIndex(ntx, argv[2]);
    std::printf("index_ms=%.1f\n", msSince(t0));

    a.setOrder(0);
    t0 = std::chrono::steady_clock::now();
    double sum = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) sum += a.get(field).asNum();
    std::printf("scan_ms=%.1f\nsum=%.2f\n", msSince(t0), sum);

    // Keys of random records, gathered before the clock starts.
    std::vector<rt::Value> keys;
    uint32_t count = a.recCount();
    std::mt19937 rng(21);
    a.setOrder(1);
    for (int i = 0; i < 100000 && count > 0; ++i) {
      a.goTo(std::uniform_int_distribution<uint32_t>(1, count)(rng));
      keys.push_back(a.keyValue(1));
    }
    t0 = std::chrono::steady_clock::now();
    long found = 0;
    for (const rt::Value& k : keys) found += a.seek(k, false) ? 1 : 0;
    std::printf("seek100k_ms=%.1f\nfound=%ld\n", msSince(t0), found);

    t0 = std::chrono::steady_clock::now();
    long n = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) ++n;
    std::printf("ordered_walk_ms=%.1f\nn=%ld\n", msSince(t0), n);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tablebench: %s\n", e.what());
    rc = 1;
  }
  rt.areas().closeAll();
  ::unlink(ntx.c_str());
  ::rmdir(dir.c_str());
  return rc;
}
