// Two seats on one table: the sharing and locking rules, with a forked
// child as the other seat. Pipes sequence the two; every wait has a timeout.
#include <gtest/gtest.h>
#include <set>

#include "runtime/lang/expr.h"
#include "runtime/term/terminal_headless.h"
#include "runtime/ui/browse.h"
#include "seat.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::fld;
using testing::Seat;
using testing::TempDir;

struct Recorder {
  std::vector<ErrorInfo> seen;
  void install(Runtime& rt) {
    rt.setErrorHandler([this](Runtime&, ErrorInfo& e) {
      seen.push_back(e);
      ErrorAnswer a;
      a.kind = ErrorAnswer::Default;
      return a;
    });
  }
};

std::string makeTable(const TempDir& d, int rows) {
  Runtime rt;
  std::string p = d.file("t.dbf");
  EXPECT_TRUE(createTable(rt, p, {{"WHO", 'C', 1, 0}, {"N", 'N', 6, 0}}));
  rt.areas().use(p);
  WorkArea& a = rt.areas().used();
  for (int i = 1; i <= rows; ++i) {
    a.appendBlank();
    a.put(0, Value::str("p"));
    a.put(1, Value::num(i, 6, 0));
  }
  rt.areas().closeAll();
  return p;
}

bool openIn(Runtime& rt, const std::string& p, bool shared) {
  OpenOptions o;
  o.shared = shared;
  return rt.areas().use(p, o);
}

TEST(Sharing, ExclusiveAndSharedOpensBetweenSeats) {
  TempDir d;
  std::string p = makeTable(d, 3);
  for (bool childExclusive : {false, true}) {
    Seat child([&](Seat& s) {
      Runtime rt;
      if (!openIn(rt, p, !childExclusive)) return 1;
      s.send('r');
      return s.receive() == 'q' ? 0 : 2;
    });
    ASSERT_EQ(child.receive(), 'r');
    Runtime rt;
    Recorder rec;
    rec.install(rt);
    EXPECT_FALSE(openIn(rt, p, false));
    EXPECT_TRUE(rt.areas().netErr());
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].genCode, gen::OPEN);
    EXPECT_EQ(rec.seen[0].osCode, 32);
    EXPECT_TRUE(rec.seen[0].canDefault);
    EXPECT_EQ(rt.areas().cur(), nullptr);
    // Two shared opens coexist; a shared one fails against an exclusive one.
    EXPECT_EQ(openIn(rt, p, true), !childExclusive);
    EXPECT_EQ(rt.areas().netErr(), childExclusive);
    rt.areas().closeAll();
    child.send('q');
    EXPECT_EQ(child.wait(), 0);
    // The holder is gone: the table is free for an exclusive open.
    EXPECT_TRUE(openIn(rt, p, false));
    EXPECT_FALSE(rt.areas().netErr());
  }
}

TEST(Sharing, RecordAndFileLocksKeepEachOtherOut) {
  TempDir d;
  std::string p = makeTable(d, 3);
  Seat child([&](Seat& s) {
    Runtime rt;
    if (!openIn(rt, p, true)) return 1;
    WorkArea& a = rt.areas().used();
    if (!a.rlock(2)) return 2;
    s.send('r');
    if (s.receive() != 'u') return 3;
    a.unlock();
    s.send('r');
    if (s.receive() != 't') return 4;
    s.send(a.rlock(1) ? 'y' : 'n');  // while the parent holds the file lock
    if (s.receive() != 't') return 5;
    s.send(a.rlock(1) ? 'y' : 'n');  // after the parent closed
    return s.receive() == 'q' ? 0 : 6;
  });
  ASSERT_EQ(child.receive(), 'r');
  Runtime rt;
  ASSERT_TRUE(openIn(rt, p, true));
  WorkArea& a = rt.areas().used();
  EXPECT_FALSE(a.rlock(2));  // the other's record
  EXPECT_TRUE(a.rlock(3));   // only that record is kept out
  EXPECT_FALSE(a.flock());   // a record lock keeps out the file lock
  child.send('u');
  ASSERT_EQ(child.receive(), 'r');
  EXPECT_TRUE(a.flock());
  child.send('t');
  EXPECT_EQ(child.receive(), 'n');  // the file lock keeps out every record lock
  rt.areas().closeAll();            // closing drops the lock
  child.send('t');
  EXPECT_EQ(child.receive(), 'y');
  child.send('q');
  EXPECT_EQ(child.wait(), 0);
}

TEST(Sharing, LocksVanishWhenTheHolderDies) {
  TempDir d;
  std::string p = makeTable(d, 3);
  Seat child([&](Seat& s) {
    Runtime rt;
    if (!openIn(rt, p, true)) return 1;
    if (!rt.areas().used().flock()) return 2;
    s.send('r');
    s.receive();
    return 0;
  });
  ASSERT_EQ(child.receive(), 'r');
  Runtime rt;
  ASSERT_TRUE(openIn(rt, p, true));
  EXPECT_FALSE(rt.areas().used().rlock(1));
  child.kill();
  EXPECT_TRUE(rt.areas().used().rlock(1));
}

TEST(Sharing, WritesNeedALockAndAppendsAreSeenByTheOtherSeat) {
  TempDir d;
  std::string p = makeTable(d, 3);
  Runtime rt;
  Recorder rec;
  rec.install(rt);
  ASSERT_TRUE(openIn(rt, p, true));
  WorkArea& a = rt.areas().used();
  a.goTo(1);
  a.put(1, Value::num(77, 6, 0));
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].genCode, gen::SHARED);
  EXPECT_EQ(fld(rt, "n").asNum(), 1);
  ASSERT_TRUE(a.rlock());
  a.put(1, Value::num(77, 6, 0));
  a.unlock();
  EXPECT_EQ(rec.seen.size(), 1u);
  // Zap and pack need the table exclusively.
  a.zap();
  a.pack();
  ASSERT_EQ(rec.seen.size(), 3u);
  EXPECT_EQ(rec.seen[1].genCode, gen::SHARED);
  EXPECT_EQ(rec.seen[2].genCode, gen::SHARED);
  EXPECT_EQ(a.recCount(), 3u);

  Seat child([&](Seat& s) {
    Runtime r2;
    if (!openIn(r2, p, true)) return 1;
    WorkArea& b = r2.areas().used();
    b.goTo(1);
    if (b.get(1).asNum() != 77) return 2;  // the parent's committed change
    if (!b.appendBlank()) return 3;        // the new record comes locked
    b.put(1, Value::num(4, 6, 0));
    b.unlock();
    s.send('d');
    return 0;
  });
  ASSERT_EQ(child.receive(), 'd');
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(a.recCount(), 4u);
  a.goBottom();
  EXPECT_EQ(fld(rt, "n").asNum(), 4);
}

TEST(Sharing, ConcurrentAppendsNeverCollide) {
  TempDir d;
  std::string p = makeTable(d, 0);
  constexpr int kEach = 150;
  auto appender = [&](char who) {
    return [&, who](Seat& s) {
      Runtime rt;
      if (!openIn(rt, p, true)) return 1;
      WorkArea& a = rt.areas().used();
      s.send('r');
      if (s.receive() != 'g') return 2;
      for (int i = 1; i <= kEach; ++i) {
        if (!a.appendBlank()) return 3;
        a.put(0, Value::str(std::string(1, who)));
        a.put(1, Value::num(i, 6, 0));
      }
      a.unlock();
      return 0;
    };
  };
  Seat x(appender('x')), y(appender('y'));
  ASSERT_EQ(x.receive(), 'r');
  ASSERT_EQ(y.receive(), 'r');
  x.send('g');
  y.send('g');
  EXPECT_EQ(x.wait(), 0);
  EXPECT_EQ(y.wait(), 0);

  Runtime rt;
  ASSERT_TRUE(openIn(rt, p, false));
  WorkArea& a = rt.areas().used();
  EXPECT_EQ(a.recCount(), 2u * kEach);
  std::set<std::pair<std::string, int>> seen;
  for (a.goTop(); !a.eof(); a.skip(1))
    seen.insert({fld(rt, "who").asStr(), static_cast<int>(fld(rt, "n").asNum())});
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_EQ(seen.count({"x", kEach}) + seen.count({"y", kEach}), 2u);
}

// Rows read ahead of time must not hide another seat's change from a
// browser that re-reads its rows, nor from a skip by 0; our own changes show
// at once, cache or not.
TEST(Sharing, OtherSeatsChangesShowAfterARefreshOwnChangesAtOnce) {
  TempDir d;
  std::string p = makeTable(d, 30);
  Runtime rt;
  auto term = std::make_shared<HeadlessTerminal>();
  rt.screen().setBackend(term);
  ASSERT_TRUE(openIn(rt, p, true));
  WorkArea& a = rt.areas().used();
  auto row = [&](int r) {  // "who n" of a screen row
    std::string s;
    for (int c = 0; c < 7; ++c) s += static_cast<char>(term->ch(r, c));
    return s.substr(0, 1) + s.substr(4);
  };
  WorkAreaSource src(a);
  BrowseOptions o;
  o.top = 0;
  o.left = 0;
  o.bottom = 5;  // no headings: six rows of records
  o.right = 10;
  o.columns = {BrowseColumn::fromBlock(compile(rt, "who"), ""),
               BrowseColumn::fromBlock(compile(rt, "n"), "", "999")};
  a.goTo(11);
  Browser b(rt, src, o);
  b.refreshAll();
  ASSERT_EQ(row(0), "p 11");
  // Up: record 10 comes with the block read backwards from it.
  b.move({key::Up, false});
  ASSERT_EQ(row(0), "p 10");

  Seat child([&](Seat& s) {
    Runtime r2;
    if (!openIn(r2, p, true)) return 1;
    WorkArea& w = r2.areas().used();
    for (uint32_t r : {10u, 22u}) {
      if (r == 22 && s.receive() != 'g') return 2;
      if (!w.rlock(r)) return 3;
      w.goTo(r);
      w.put(0, Value::str("c"));
      w.put(1, Value::num(100 + r, 6, 0));
      w.unlock();
      s.send('w');
    }
    return 0;
  });
  ASSERT_EQ(child.receive(), 'w');
  b.refreshAll();
  EXPECT_EQ(row(0), "c110");
  EXPECT_EQ(row(1), "p 11");

  // A scan reads 21 on, then the other seat changes 22.
  a.goTo(20);
  a.skip(1);
  child.send('g');
  ASSERT_EQ(child.receive(), 'w');
  EXPECT_EQ(child.wait(), 0);
  a.skip(1);
  a.skip(0);
  EXPECT_EQ(a.recno(), 22u);
  EXPECT_EQ(fld(rt, "who").asStr(), "c");
  EXPECT_EQ(fld(rt, "n").asNum(), 122);

  // Our own change, before and after it reaches the file.
  ASSERT_TRUE(a.rlock(23));
  a.goTo(23);
  a.put(1, Value::num(555, 6, 0));
  EXPECT_EQ(fld(rt, "n").asNum(), 555);
  a.skip(1);
  a.skip(-1);
  EXPECT_EQ(fld(rt, "n").asNum(), 555);
  a.unlock();
  a.goTo(21);
  a.skip(2);
  EXPECT_EQ(fld(rt, "n").asNum(), 555);
}

// Under our file lock records are kept in memory between jumps; once the
// lock is gone another seat's change must show on the next read.
TEST(Sharing, RecordsKeptUnderTheFileLockAreDroppedWithIt) {
  TempDir d;
  std::string p = makeTable(d, 40);
  Runtime rt;
  ASSERT_TRUE(openIn(rt, p, true));
  WorkArea& a = rt.areas().used();
  // An order that jumps: 10, 20, 30, 40, 1, 11, 21, 31, 2, ...
  testing::addMemIndex(
      a,
      [](Runtime& r) {
        int n = static_cast<int>(fld(r, "n").asNum());
        char k[8];
        std::snprintf(k, sizeof k, "%d%03d", n % 10, n);
        return Value::str(k);
      },
      4);
  a.setOrder(1);
  ASSERT_TRUE(a.flock());
  std::vector<int> walk;
  for (a.goTop(); !a.eof() && walk.size() < 8;) {
    walk.push_back(static_cast<int>(fld(rt, "n").asNum()));
    if (walk.size() < 8) a.skip(1);
  }
  EXPECT_EQ(walk, (std::vector<int>{10, 20, 30, 40, 1, 11, 21, 31}));
  a.unlock();

  Seat child([&](Seat& s) {
    Runtime r2;
    if (!openIn(r2, p, true)) return 1;
    WorkArea& w = r2.areas().used();
    if (!w.rlock(2)) return 2;
    w.goTo(2);
    w.put(0, Value::str("c"));
    w.unlock();
    s.send('w');
    return 0;
  });
  ASSERT_EQ(child.receive(), 'w');
  ASSERT_EQ(child.wait(), 0);
  a.skip(1);  // record 2, reached by a jump in key order
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_EQ(fld(rt, "who").asStr(), "c");
}

// Another seat's committed change shows at the very next read, whichever
// way the record is reached, though this seat read it just before.
TEST(Sharing, AnotherSeatsChangeShowsAtTheNextReadInEveryOrder) {
  TempDir d;
  std::string p = makeTable(d, 10);
  {
    Runtime rt;
    rt.areas().use(p);
    rt.areas().used().createIndex(d.file("t.ntx"), "STR(100-n,3)");  // 10, 9, ..., 1
  }
  Seat child([&](Seat& s) {
    Runtime r2;
    OpenOptions o;
    o.shared = true;
    o.indexes = {d.file("t.ntx")};
    if (!r2.areas().use(p, o)) return 1;
    WorkArea& w = r2.areas().used();
    for (char c; (c = s.receive()) != 'q';) {
      if (c == 'a') {
        if (!w.appendBlank()) return 2;
        w.put(1, Value::num(0, 6, 0));    // last in key order
      } else if (c == 'k' || c == 'j') {  // 5 then 4 to the front of the order
        const uint32_t r = c == 'k' ? 5 : 4;
        if (!w.rlock(r)) return 4;
        w.goTo(r);
        w.put(1, Value::num(90 + r, 6, 0));
      } else {
        if (!w.rlock(5)) return 3;
        w.goTo(5);
        w.put(0, Value::str(std::string(1, c)));
      }
      w.unlock();
      s.send('w');
    }
    return 0;
  });
  Runtime rt;
  OpenOptions o;
  o.shared = true;
  o.indexes = {d.file("t.ntx")};
  ASSERT_TRUE(rt.areas().use(p, o));
  WorkArea& a = rt.areas().used();
  struct Way {
    char mark;
    const char* what;
    int order;
    std::function<void()> reach;  // onto record 5, from where it stands
  };
  const Way ways[] = {
      {'x', "physical order", 0, [&] { a.skip(1); }},
      {'y', "index order", 1, [&] { a.skip(1); }},
      {'z', "seek", 1, [&] { a.seek(Value::str(" 95")); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    a.setOrder(w.order);
    a.goTo(5);
    ASSERT_NE(fld(rt, "who").asStr(), std::string(1, w.mark));
    a.goTo(w.order == 0 ? 4 : 6);  // the record before 5 in this order
    child.send(w.mark);
    ASSERT_EQ(child.receive(), 'w');
    w.reach();
    EXPECT_EQ(a.recno(), 5u);
    EXPECT_EQ(fld(rt, "who").asStr(), std::string(1, w.mark));
  }

  // A key another seat changes moves the record in our walk at once, though
  // we stand in the very page that held it.
  a.setOrder(1);
  a.goTo(7);
  a.skip(1);
  ASSERT_EQ(a.recno(), 6u);
  child.send('k');
  ASSERT_EQ(child.receive(), 'w');
  a.skip(1);
  EXPECT_EQ(a.recno(), 4u);
  a.goTop();
  EXPECT_EQ(a.recno(), 5u);
  a.goTo(2);
  a.skip(-1);
  ASSERT_EQ(a.recno(), 3u);
  child.send('j');
  ASSERT_EQ(child.receive(), 'w');
  a.skip(-1);
  EXPECT_EQ(a.recno(), 6u);
  a.goTop();
  EXPECT_EQ(a.recno(), 5u);
  a.skip(1);
  EXPECT_EQ(a.recno(), 4u);

  // Records another seat appends are read to the new end, in both orders.
  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    a.setOrder(order);
    a.goBottom();
    const uint32_t last = a.recno();
    child.send('a');
    ASSERT_EQ(child.receive(), 'w');
    a.skip(1);
    EXPECT_FALSE(a.eof());
    EXPECT_EQ(a.recno(), order == 0 ? last + 1 : 11u + order);
    a.skip(1);
    EXPECT_TRUE(a.eof());
  }
  child.send('q');
  EXPECT_EQ(child.wait(), 0);
}

// A table cut short under a shared open (by a program that ignores every
// lock) is an error on the records that are gone, never a crash: inside the
// file's last page they read as zeros, past it the mapping has no page.
TEST(Sharing, ATableCutShortUnderASharedOpenIsAnErrorNotACrash) {
  TempDir d;
  std::string p = makeTable(d, 2000);
  Runtime rt;
  Recorder rec;
  rec.install(rt);
  ASSERT_TRUE(openIn(rt, p, true));
  WorkArea& a = rt.areas().used();
  a.goTo(1500);
  ASSERT_EQ(fld(rt, "n").asNum(), 1500);
  const off_t header = 32 + 2 * 32 + 2, recLen = 8;
  ASSERT_EQ(::truncate(p.c_str(), header + 100 * recLen), 0);
  for (uint32_t r : {300u, 1500u}) {
    SCOPED_TRACE(r);
    rec.seen.clear();
    a.goTo(r);
    EXPECT_TRUE(a.eof());
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].genCode, gen::READ);
    EXPECT_NE(rec.seen[0].description.find("cut short"), std::string::npos);
  }
  // What is left reads as before.
  rec.seen.clear();
  a.goTo(100);
  EXPECT_EQ(fld(rt, "n").asNum(), 100);
  EXPECT_TRUE(rec.seen.empty());
}

}  // namespace
}  // namespace rt
