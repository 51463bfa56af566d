// One quick-search keystroke of the person list (the text grows by a letter,
// is shown, and the whole text is sought in the name order) on 100,000
// persons with both indexes open shared, against one seek of the same key
// in the same order. A second figure adds the list's re-reading of its 17
// rows that follows the keystroke.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "ratio.h"
#include "runtime/core/memvar.h"
#include "runtime/lang/expr.h"
#include "runtime/runtime.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/terminal_headless.h"
#include "runtime/ui/browse.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPersons = 100000;
const char* kSurnames[] = {"KOVACS", "NAGY", "TOTH", "SZABO", "HORVATH", "KISS", "VARGA", "MOLNAR"};

// The table, made once for the run in a temporary directory.
struct Table {
  std::string dir;
  Table() {
    char tmpl[] = "/tmp/quicksearchXXXXXX";
    dir = mkdtemp(tmpl);
    rt::Runtime r;
    rt::Structure s;
    for (auto [name, len] :
         {std::pair{"VKOD", 3}, std::pair{"SZEMSZAM", 10}, std::pair{"NYILAT", 1},
          std::pair{"ASZJELL", 1}, std::pair{"NEV", 40}, std::pair{"IRSZAM", 4},
          std::pair{"HELYSEG", 25}, std::pair{"UTCA", 50}}) {
      rt::FieldDef d;
      d.name = name;
      d.type = 'C';
      d.len = len;
      s.push_back(d);
    }
    std::string path = dir + "/orbek21.dbf";
    rt::createTable(r, path, s);
    rt::OpenOptions o;
    o.shared = false;
    r.areas().use(path, o);
    rt::WorkArea& a = r.areas().used();
    char buf[64];
    for (int i = 0; i < kPersons; ++i) {
      a.appendBlank();
      std::snprintf(buf, sizeof buf, "%03d", 1 + i % 100);
      a.put(0, rt::Value::str(buf));
      std::snprintf(buf, sizeof buf, "8%09d", i);
      a.put(1, rt::Value::str(buf));
      a.put(2, rt::Value::str("M"));
      std::snprintf(buf, sizeof buf, "%s Dolgozo %06d", kSurnames[i % 8], (i * 7919) % kPersons);
      a.put(4, rt::Value::str(buf));
      a.put(6, rt::Value::str("Szeged"));
    }
    a.flush();
    a.createIndex(dir + "/orbek21.ntx", "vkod+HUNGORD(nev)");
    a.createIndex(dir + "/orbek212.ntx", "vkod+szemszam+nyilat");
    r.areas().closeAll();
  }
  ~Table() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Table& table() {
  static Table t;
  return t;
}

// A seat with the persons open shared in both orders, as the list has them.
struct Seat {
  rt::Runtime r;
  Seat() {
    r.screen().setBackend(std::make_shared<rt::HeadlessTerminal>());
    rt::OpenOptions o;
    o.shared = true;
    o.alias = "ORBEK";
    o.indexes = {table().dir + "/orbek21.ntx", table().dir + "/orbek212.ntx"};
    r.areas().use(table().dir + "/orbek21.dbf", o);
    r.areas().used().goTop();
    rt::Memvars& m = r.memvars();
    m.declarePublic("GYORSKERES") = rt::Value::logical(true);
    m.declarePublic("CGYORS") = rt::Value::str("");
    m.declarePublic("GYORSKEP") = rt::Value::str(rt::Bytes(4 * 80 * 2, ' '));
  }
};

// The texts typed so far before the measured letter, and that letter.
struct Typed {
  rt::Bytes before;
  char key;
};
std::vector<Typed> typed() {
  std::vector<Typed> out;
  char buf[16];
  for (int i = 0; i < 64; ++i) {
    std::snprintf(buf, sizeof buf, "%03d%s", 1 + (i * 37) % 100, kSurnames[i % 8]);
    rt::Bytes t = buf;
    out.push_back({t.substr(0, t.size() - 1), t.back()});
  }
  return out;
}

// The same bookkeeping of the typed text as the keystrokes below, so that
// the ratio is the keystroke's own work over the seek.
void BaselineIndexSeek(benchmark::State& state) {
  Seat seat;
  rt::Runtime& r = seat.r;
  rt::WorkArea& a = r.areas().used();
  std::vector<Typed> keys = typed();
  size_t i = 0;
  for (auto _ : state) {
    const Typed& t = keys[i++ % keys.size()];
    r.memvars().assign("CGYORS", rt::Value::str(t.before));
    r.keyboard().setLastKey(static_cast<unsigned char>(t.key));
    benchmark::DoNotOptimize(a.seek(rt::Value::str(t.before + t.key), false));
  }
}
BENCHMARK(BaselineIndexSeek);

void QuickSearchKeystroke(benchmark::State& state) {
  Seat seat;
  rt::Runtime& r = seat.r;
  std::vector<Typed> keys = typed();
  size_t i = 0;
  for (auto _ : state) {
    const Typed& t = keys[i++ % keys.size()];
    r.memvars().assign("CGYORS", rt::Value::str(t.before));
    r.keyboard().setLastKey(static_cast<unsigned char>(t.key));
    benchmark::DoNotOptimize(entry::DBEDFELVFN(r, 4, 1));
  }
}
BENCHMARK(QuickSearchKeystroke);

void QuickSearchKeystrokeAndRows(benchmark::State& state) {
  Seat seat;
  rt::Runtime& r = seat.r;
  rt::WorkArea& a = r.areas().used();
  rt::WorkAreaSource src(a);
  rt::BrowseOptions o;
  o.top = 4;
  o.left = 1;
  o.bottom = 20;
  o.right = 78;
  for (const char* e : {"vkod", "nev", "szemszam", "nyilat", "aszjell"})
    o.columns.push_back(rt::BrowseColumn::fromBlock(rt::compile(r, e), e));
  rt::Browser browser(r, src, o);
  browser.refreshAll();
  std::vector<Typed> keys = typed();
  size_t i = 0;
  for (auto _ : state) {
    const Typed& t = keys[i++ % keys.size()];
    r.memvars().assign("CGYORS", rt::Value::str(t.before));
    r.keyboard().setLastKey(static_cast<unsigned char>(t.key));
    entry::DBEDFELVFN(r, 4, 1);
    browser.refreshAll();
  }
}
BENCHMARK(QuickSearchKeystrokeAndRows);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"QuickSearchKeystroke", "BaselineIndexSeek", 3},
                               {"QuickSearchKeystrokeAndRows", "BaselineIndexSeek", 0}});
}
