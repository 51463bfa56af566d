// The table browser redrawing a whole page after one key (PgDn, then PgUp)
// over 100,000 records in index order, against writing the same 2,000 cells
// to the screen once: the ratio says what reading the rows through the
// source and formatting the columns cost over the bare screen writes.
#include <benchmark/benchmark.h>

#include "ratio.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "runtime/lang/expr.h"
#include "runtime/runtime.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/terminal_headless.h"
#include "runtime/ui/browse.h"

namespace {

// Three browser benchmarks and one screen-only baseline each build their own headless Screen. The
// two in-memory browses read rows from IndexedSource, a lazily built static of 100,000 Person
// records, and their columns are lambdas that read src.cur(). The table browse builds a DBF with
// an NTX order and compiles its columns from field expressions. Each timed loop alternates two
// keys (PgDn/PgUp or Down/Up), so the browser flips between two states and never runs off the
// data. main reports the benchmarks against BaselineWriteCells.
struct Person {
  std::string vkod, nev, szemszam;
  double amount;
};

// Records in an index order: the order is a sorted vector of record numbers.
class IndexedSource : public rt::BrowseSource {
 public:
  // Name numbers are (i*7919) % n, so consecutive records get scattered names: with n = 100,000, i
  // = 1 gives 007919 and i = 2 gives 015838, and the sort below really reorders. vkod cycles
  // through 100..999 via i % 900, so records sharing a vkod are ordered by name.
  explicit IndexedSource(int n) {
    recs_.reserve(n);
    for (int i = 0; i < n; ++i) {
      char nev[32], tax[16];
      std::snprintf(nev, sizeof nev, "Dolgoz\xA2 %06d", (i * 7919) % n);
      std::snprintf(tax, sizeof tax, "8%09d", i);
      recs_.push_back({std::to_string(100 + i % 900).substr(0, 3), nev, tax, i * 1000.0});
    }
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0);
    // order_ holds record numbers sorted by the concatenated vkod+nev. This runs once, on the
    // first call to source(), which happens before any timing loop starts.
    std::sort(order_.begin(), order_.end(), [this](int a, int b) {
      return recs_[a].vkod + recs_[a].nev < recs_[b].vkod + recs_[b].nev;
    });
  }
  void goTop() override { pos_ = 0; }
  void goBottom() override { pos_ = static_cast<long>(order_.size()) - 1; }
  // Clamps the target into [0, size-1] and returns how far the cursor really moved. bof_ or eof_
  // is set only when a move in that direction fell short: at position 99,998, skip(5) moves 1 and
  // sets eof_.
  long skip(long n) override {
    long to = std::clamp(pos_ + n, 0L, static_cast<long>(order_.size()) - 1);
    long moved = to - pos_;
    bof_ = n < 0 && moved != n;
    eof_ = n > 0 && moved != n;
    pos_ = to;
    return moved;
  }
  bool bof() const override { return bof_; }
  bool eof() const override { return eof_; }
  bool empty() override { return order_.empty(); }
  // Bookmarks are position + 1, so position 0 maps to 1 and goToBookmark subtracts the 1 back.
  // They name positions in order_, not record numbers.
  uint64_t bookmark() override { return static_cast<uint64_t>(pos_) + 1; }
  void goToBookmark(uint64_t m) override { pos_ = static_cast<long>(m) - 1; }
  // Returns the row under the cursor, found through order_. The column lambdas read it after the
  // browser has positioned the source.
  const Person& cur() const { return recs_[order_[pos_]]; }

 private:
  std::vector<Person> recs_;
  std::vector<int> order_;
  long pos_ = 0;
  bool bof_ = false, eof_ = false;
};

// Built on the first call and shared by both in-memory benchmarks, so its position carries over
// between them; each benchmark resets it with goTop before use.
IndexedSource& source() {
  static IndexedSource s(100000);
  return s;
}

// A Runtime whose screen output goes to a headless terminal backend, so drawing is measured
// without a real terminal.
struct Screen {
  rt::Runtime runtime;
  Screen() { runtime.screen().setBackend(std::make_shared<rt::HeadlessTerminal>()); }
};

void BaselineWriteCells(benchmark::State& state) {
  Screen s;
  rt::Screen& scr = s.runtime.screen();
  rt::Bytes lines[2] = {rt::Bytes(80, 'a'), rt::Bytes(80, 'b')};
  int flip = 0;
  for (auto _ : state) {
    // 25 rows of 80: every cell changes, so every cell reaches the backend.
    flip ^= 1;
    scr.dispBegin();
    for (int r = 0; r < 25; ++r) scr.say(r, 0, lines[flip]);
    scr.dispEnd();
  }
}
BENCHMARK(BaselineWriteCells);

void BrowsePageAfterOneKey(benchmark::State& state) {
  Screen s;
  IndexedSource& src = source();
  src.goTop();
  // Starts in the middle of the 100,000 rows, so PgDn and PgUp each have a full page to move to.
  src.skip(50000);
  rt::BrowseOptions o;
  // The browse covers rows 0-24 and columns 0-79, the same 2,000 cells the baseline writes.
  o.top = 0;
  o.left = 0;
  o.bottom = 24;
  o.right = 79;
  // Each column's callback captures src by reference and the getter by copy. It reads whatever row
  // the source is on when the browser calls it.
  auto col = [&](const char* heading, const char* picture, auto get) {
    rt::BrowseColumn c;
    c.heading = heading;
    c.picture = picture;
    c.value = [&src, get](rt::Runtime&) { return get(src.cur()); };
    o.columns.push_back(c);
  };
  col("C\x82g", "", [](const Person& p) { return rt::Value::str(p.vkod); });
  col("N\x82v", "", [](const Person& p) { return rt::Value::str(p.nev + rt::Bytes(16, ' ')); });
  col("Ad\xA2"
      "azonos\xA1t\xA2",
      "@R 9999999999", [](const Person& p) { return rt::Value::str(p.szemszam); });
  col("J\x94vedelem", "@EZ 999,999,999,999",
      [](const Person& p) { return rt::Value::num(p.amount, 12, 0); });
  // The first page is drawn before the timed loop, so each iteration measures only the redraw
  // caused by the key.
  rt::Browser b(s.runtime, src, o);
  b.refreshAll();
  bool down = true;
  for (auto _ : state) {
    // PgDn followed by PgUp returns to the same page every two iterations.
    b.move({down ? rt::key::PgDn : rt::key::PgUp, false});
    down = !down;
  }
}
BENCHMARK(BrowsePageAfterOneKey);

// The same page over a real table: 100,000 records of a DBF in the order of
// its NTX index on company + name, columns compiled from expressions.
void BrowseTablePageAfterOneKey(benchmark::State& state) {
  // mkdtemp replaces the XXXXXX in tmpl and creates the directory.
  char tmpl[] = "/tmp/orbek-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string path = dir + "/orbek.dbf";
  Screen s;
  rt::Runtime& r = s.runtime;
  rt::createTable(
      r, path,
      {{"VKOD", 'C', 3, 0}, {"NEV", 'C', 30, 0}, {"SZEMSZAM", 'C', 10, 0}, {"OSSZEG", 'N', 12, 0}});
  r.areas().use(path);
  rt::WorkArea& a = r.areas().used();
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    char nev[32], tax[16];
    std::snprintf(nev, sizeof nev, "Dolgoz\xA2 %06d", (i * 7919) % n);
    std::snprintf(tax, sizeof tax, "8%09d", i);
    a.appendBlank();
    // Fields are written by position in the order createTable declared them: 0 VKOD, 1 NEV, 2
    // SZEMSZAM, 3 OSSZEG.
    a.put(0, rt::Value::str(std::to_string(100 + i % 900)));
    a.put(1, rt::Value::str(nev));
    a.put(2, rt::Value::str(tax));
    a.put(3, rt::Value::num(i * 1000.0, 12, 0));
  }
  a.commit();
  // The index is built after all rows are committed. setOrder(1) then makes it the order that
  // goTop and skip follow.
  a.createIndex(dir + "/orbek.ntx", "vkod+nev");
  a.setOrder(1);
  a.goTop();
  a.skip(50000);
  // WorkAreaSource gives the browser the work area through the same source interface IndexedSource
  // implements.
  rt::WorkAreaSource src(a);
  rt::BrowseOptions o;
  o.columns = {
      rt::BrowseColumn::fromBlock(rt::compile(r, "vkod"), "C\x82g"),
      rt::BrowseColumn::fromBlock(rt::compile(r, "nev"), "N\x82v"),
      rt::BrowseColumn::fromBlock(rt::compile(r, "szemszam"),
                                  "Ad\xA2"
                                  "azonos\xA1t\xA2",
                                  "@R 9999999999"),
      rt::BrowseColumn::fromBlock(rt::compile(r, "osszeg"), "J\x94vedelem", "@EZ 999,999,999,999")};
  rt::Browser b(r, src, o);
  b.refreshAll();
  bool down = true;
  for (auto _ : state) {
    b.move({down ? rt::key::PgDn : rt::key::PgUp, false});
    down = !down;
  }
  // The areas are closed before the two files are unlinked. rmdir then removes the directory,
  // which must be empty by then.
  r.areas().closeAll();
  ::unlink(path.c_str());
  ::unlink((dir + "/orbek.ntx").c_str());
  ::rmdir(dir.c_str());
}
BENCHMARK(BrowseTablePageAfterOneKey);

// Moving the highlight within the page: two rows rewritten, nothing read.
void BrowseHighlightMove(benchmark::State& state) {
  Screen s;
  IndexedSource& src = source();
  src.goTop();
  rt::BrowseOptions o;
  rt::BrowseColumn c;
  // A single column with no heading or picture set.
  c.value = [&src](rt::Runtime&) { return rt::Value::str(src.cur().nev); };
  o.columns = {c};
  rt::Browser b(s.runtime, src, o);
  b.refreshAll();
  bool down = true;
  for (auto _ : state) {
    // Down followed by Up moves the highlight back and forth between the first two rows of the
    // page.
    b.move({down ? rt::key::Down : rt::key::Up, false});
    down = !down;
  }
}
BENCHMARK(BrowseHighlightMove);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"*", "BaselineWriteCells", 0}});
}
