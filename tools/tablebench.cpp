// tablebench TABLE.dbf KEYEXPR NUMFIELD [CHARFIELD]: works on a copy of the
// table. Builds an index on KEYEXPR, scans every visible record in physical
// order summing NUMFIELD, seeks 100,000 keys taken from random records, walks
// the whole index opened exclusively and shared, reads the same records in
// the same order from memory, then (shared, index open) appends 30,000
// records and changes CHARFIELD (default: the first character field) of
// 20,000, each under its record lock. One name=value per line.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "runtime/runtime.h"
#include "runtime/table/workarea.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The process's CPU time: on a machine shared with other work it moves far
// less than the wall clock.
double cpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall and CPU time of a phase, printed as NAME_ms and NAME_cpu_ms.
struct Phase {
  const char* name;
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  double c0 = cpuMs();
  double wall = 0, cpu = 0;
  explicit Phase(const char* n) : name(n) {}
  double stop() {
    wall = msSince(t0);
    cpu = cpuMs() - c0;
    std::printf("%s_ms=%.1f\n%s_cpu_ms=%.1f\n", name, wall, name, cpu);
    return wall;
  }
};

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in && out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: tablebench TABLE.dbf KEYEXPR NUMFIELD [CHARFIELD]\n");
    return 2;
  }
  rt::Runtime rt;
  rt.applyProgramSettings();  // deleted records hidden, as the program runs
  char tmpl[] = "/tmp/tablebench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string dbf = dir + "/bench.dbf", ntx = dir + "/bench.ntx";
  int rc = 0;
  try {
    if (!copyFile(platform::resolvePath(argv[1]), dbf))
      throw std::runtime_error("cannot copy the table");
    rt::OpenOptions o;
    o.shared = false;
    if (!rt.areas().use(dbf, o)) throw std::runtime_error("cannot open the table");
    rt::WorkArea* a = &rt.areas().used();
    int field = a->fieldPos(argv[3]) - 1;
    if (field < 0) throw std::runtime_error(std::string("no field ") + argv[3]);
    int text = argc == 5 ? a->fieldPos(argv[4]) - 1 : -1;
    for (int i = 0; text < 0 && i < a->fieldCount(); ++i)
      if (a->field(i).type == 'C') text = i;
    if (text < 0) throw std::runtime_error("no character field to change");

    Phase index("index");
    a->createIndex(ntx, argv[2]);
    index.stop();

    a->setOrder(0);
    Phase scan("scan");
    double sum = 0;
    for (a->goTop(); !a->eof(); a->skip(1)) sum += a->get(field).asNum();
    scan.stop();
    std::printf("sum=%.2f\n", sum);

    // Keys of random records, gathered before the clock starts.
    std::vector<rt::Value> keys;
    uint32_t count = a->recCount();
    std::mt19937 rng(21);
    a->setOrder(1);
    for (int i = 0; i < 100000 && count > 0; ++i) {
      a->goTo(std::uniform_int_distribution<uint32_t>(1, count)(rng));
      keys.push_back(a->keyValue(1));
    }
    Phase seek("seek100k");
    long found = 0;
    for (const rt::Value& k : keys) found += a->seek(k, false) ? 1 : 0;
    seek.stop();
    std::printf("found=%ld\n", found);

    // The walk touches one field per record, as a report over the order does.
    std::vector<uint32_t> order;
    order.reserve(count);
    Phase walk("ordered_walk");
    double walkSum = 0;
    for (a->goTop(); !a->eof(); a->skip(1)) walkSum += a->get(field).asNum();
    walk.stop();
    for (a->goTop(); !a->eof(); a->skip(1)) order.push_back(a->recno());
    std::printf("n=%zu\n", order.size());

    // The same records in the same order, straight from memory: the floor.
    const rt::Dbf& t = a->dbf();
    const rt::FieldDef& fd = a->field(field);
    std::vector<char> all(static_cast<size_t>(count) * t.recordLength());
    {
      platform::File f;
      int err = 0;
      if (!f.open(dbf, platform::File::Mode::Read, err) ||
          f.readAt(t.header().headerLen, all.data(), all.size()) !=
              static_cast<int64_t>(all.size()))
        throw std::runtime_error("cannot read the table");
    }
    Phase mem("memory_walk");
    double memSum = 0;
    for (uint32_t r : order)
      memSum += rt::decodeNumber(fd, all.data() + static_cast<size_t>(r - 1) * t.recordLength());
    mem.stop();
    if (memSum != walkSum) throw std::runtime_error("the walks disagree");
    all = {};

    rt.areas().closeAll();
    o.shared = true;
    o.indexes = {ntx};
    if (!rt.areas().use(dbf, o)) throw std::runtime_error("cannot open the table shared");
    a = &rt.areas().used();
    Phase sharedWalk("ordered_walk_shared");
    double sharedSum = 0;
    for (a->goTop(); !a->eof(); a->skip(1)) sharedSum += a->get(field).asNum();
    sharedWalk.stop();
    if (sharedSum != walkSum) throw std::runtime_error("the shared walk disagrees");

    // Appends and key changes, each under its record lock, index open.
    const int width = a->field(text).len;
    auto name = [&](uint32_t i) {
      std::string s = "Bench " + std::to_string(i * 7919u % 1000003u);
      s.resize(static_cast<size_t>(width), ' ');
      return rt::Value::str(s);
    };
    Phase changes("shared_changes");
    for (uint32_t i = 0; i < 30000; ++i) {
      if (!a->appendBlank()) throw std::runtime_error("append failed");
      a->put(text, name(i));
      a->unlock();
    }
    for (uint32_t i = 0; i < 20000; ++i) {
      uint32_t r = std::uniform_int_distribution<uint32_t>(1, count)(rng);
      if (!a->rlock(r)) throw std::runtime_error("record lock failed");
      a->goTo(r);
      a->put(text, name(i + 30000));
      a->unlock();
    }
    changes.stop();

    std::printf(
        "# wall (cpu) ms: index build %.0f (%.0f); ordered walk %.0f (%.0f) exclusive, "
        "%.0f (%.0f) shared; changes %.0f (%.0f); scan %.0f (%.0f); 100,000 seeks %.0f (%.0f)\n"
        "# ordered walk / the same records from memory: %.1f exclusive, %.1f shared "
        "(cpu: %.1f, %.1f)\n",
        index.wall, index.cpu, walk.wall, walk.cpu, sharedWalk.wall, sharedWalk.cpu, changes.wall,
        changes.cpu, scan.wall, scan.cpu, seek.wall, seek.cpu, walk.wall / mem.wall,
        sharedWalk.wall / mem.wall, walk.cpu / mem.cpu, sharedWalk.cpu / mem.cpu);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tablebench: %s\n", e.what());
    rc = 1;
  }
  rt.areas().closeAll();
  ::unlink(ntx.c_str());
  ::unlink(dbf.c_str());
  ::rmdir(dir.c_str());
  return rc;
}
