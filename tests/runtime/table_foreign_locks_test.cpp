// Locks seen by other programs on the same tables: the other program is a
// child process making plain flock and POSIX fcntl calls, with the offsets
// those programs use, never the engine's code.
#include <fcntl.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/file.h"
#include "runtime/table/ntx.h"
#include "runtime/table/tableops.h"
#include "seat.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::Seat;
using testing::TempDir;

constexpr off_t kBase = 1000000000;

struct Files {
  std::string dbf, ntx;
};

Files makeIndexed(const TempDir& d) {
  Runtime rt;
  Files f{d.file("t.dbf"), d.file("t.ntx")};
  EXPECT_TRUE(createTable(rt, f.dbf, {{"NAME", 'C', 8, 0}}));
  rt.areas().use(f.dbf);
  WorkArea& a = rt.areas().used();
  for (const char* n : {"anna", "bela", "cili", "dani"}) {
    a.appendBlank();
    a.put(0, Value::str(n));
  }
  a.createIndex(f.ntx, "UPPER(name)");
  rt.areas().closeAll();
  return f;
}

// False when the table or its index is refused.
bool openBoth(Runtime& rt, const Files& f, bool shared) {
  OpenOptions o;
  o.shared = shared;
  o.indexes = {f.ntx};
  try {
    return rt.areas().use(f.dbf, o);
  } catch (const RtError&) {
    return false;
  }
}

// Runtime errors become defaults: a refused open is a false return.
void quiet(Runtime& rt) {
  rt.setErrorHandler([](Runtime&, ErrorInfo&) {
    ErrorAnswer a;
    a.kind = ErrorAnswer::Default;
    return a;
  });
}

// One lock of the other program: a whole-file flock or a POSIX byte range.
struct PlainLock {
  bool index = false;  // on the index file, else the table
  int flockOp = 0;     // LOCK_SH / LOCK_EX, or 0 for a byte range
  short type = F_WRLCK;
  off_t start = 0, len = 1;
};

bool take(int fd, const PlainLock& l) {
  if (l.flockOp) return ::flock(fd, l.flockOp | LOCK_NB) == 0;
  struct flock fl = {};
  fl.l_type = l.type;
  fl.l_whence = SEEK_SET;
  fl.l_start = l.start;
  fl.l_len = l.len;
  return ::fcntl(fd, F_SETLK, &fl) == 0;
}

int openPlain(const Files& f, const PlainLock& l) {
  return ::open((l.index ? f.ntx : f.dbf).c_str(), O_RDWR);
}

// The other program holds `l` until told to quit.
Seat holding(const Files& f, const PlainLock& l) {
  return Seat([f, l](Seat& s) {
    int fd = openPlain(f, l);
    if (fd < 0 || !take(fd, l)) return 1;
    s.send('r');
    return s.receive() == 'q' ? 0 : 2;
  });
}

// Whether the other program gets `l` now.
bool plainGets(const Files& f, const PlainLock& l) {
  Seat s([f, l](Seat& me) {
    int fd = openPlain(f, l);
    me.send(fd >= 0 && take(fd, l) ? 'y' : 'n');
    return 0;
  });
  char c = s.receive();
  EXPECT_EQ(s.wait(), 0);
  return c == 'y';
}

TEST(ForeignLocks, WhatTheOtherProgramHoldsKeepsTheEngineOut) {
  TempDir d;
  Files f = makeIndexed(d);
  struct Case {
    const char* what;
    PlainLock held;
    std::function<bool(Runtime&)> engine;  // true when it got what it asked
    bool expected;
  };
  auto sharedArea = [&](Runtime& rt) -> WorkArea& {
    EXPECT_TRUE(openBoth(rt, f, true));
    return rt.areas().used();
  };
  const Case cases[] = {
      {"table open shared: no exclusive open",
       {false, LOCK_SH},
       [&](Runtime& rt) { return openBoth(rt, f, false); },
       false},
      {"table open shared: a shared open",
       {false, LOCK_SH},
       [&](Runtime& rt) { return openBoth(rt, f, true); },
       true},
      {"table open exclusive: no shared open",
       {false, LOCK_EX},
       [&](Runtime& rt) { return openBoth(rt, f, true); },
       false},
      {"index open shared: no exclusive open",
       {true, LOCK_SH},
       [&](Runtime& rt) { return openBoth(rt, f, false); },
       false},
      {"record 2: not for us",
       {false, 0, F_WRLCK, kBase + 2, 1},
       [&](Runtime& rt) { return sharedArea(rt).rlock(2); },
       false},
      {"record 2: record 3 is free",
       {false, 0, F_WRLCK, kBase + 2, 1},
       [&](Runtime& rt) { return sharedArea(rt).rlock(3); },
       true},
      {"record 2: no file lock",
       {false, 0, F_WRLCK, kBase + 2, 1},
       [&](Runtime& rt) { return sharedArea(rt).flock(); },
       false},
      {"file lock: no record lock",
       {false, 0, F_WRLCK, kBase + 1, kBase},
       [&](Runtime& rt) { return sharedArea(rt).rlock(4); },
       false},
      {"file lock: no file lock",
       {false, 0, F_WRLCK, kBase + 1, kBase},
       [&](Runtime& rt) { return sharedArea(rt).flock(); },
       false},
      {"index read lock: reads go on",
       {true, 0, F_RDLCK, kBase, 1},
       [&](Runtime& rt) { return sharedArea(rt).seek(Value::str("CILI")); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seat other = holding(f, c.held);
    ASSERT_EQ(other.receive(), 'r');
    {
      Runtime rt;
      quiet(rt);
      EXPECT_EQ(c.engine(rt), c.expected);
    }
    other.send('q');
    EXPECT_EQ(other.wait(), 0);
  }
}

// While the other program changes index pages, the engine waits: it neither
// reads a page nor writes one until the lock is gone.
TEST(ForeignLocks, TheIndexWriteLockHoldsTheEngineBack) {
  TempDir d;
  Files f = makeIndexed(d);
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "change" : "read");
    Runtime rt;
    ASSERT_TRUE(openBoth(rt, f, true));
    WorkArea& a = rt.areas().used();
    if (change) {
      a.goTo(2);
      ASSERT_TRUE(a.rlock());
    }
    Seat other = holding(f, {true, 0, F_WRLCK, kBase, 1});
    ASSERT_EQ(other.receive(), 'r');
    std::atomic<bool> done{false};
    std::thread engine([&] {
      if (change) {
        a.put(0, Value::str("zoli"));
        a.commit();  // the key change goes into the index
      } else {
        a.seek(Value::str("DANI"));
      }
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done);
    other.send('q');
    engine.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(other.wait(), 0);
    if (change) {
      a.unlock();
      EXPECT_TRUE(a.seek(Value::str("ZOLI")));
      EXPECT_EQ(a.recno(), 2u);
    } else {
      EXPECT_TRUE(a.found());
      EXPECT_EQ(a.recno(), 4u);
    }
  }
}

TEST(ForeignLocks, WhatTheEngineHoldsKeepsTheOtherProgramOut) {
  TempDir d;
  Files f = makeIndexed(d);
  {
    Runtime rt;
    ASSERT_TRUE(openBoth(rt, f, false));
    EXPECT_FALSE(plainGets(f, {false, LOCK_SH}));
    EXPECT_FALSE(plainGets(f, {true, LOCK_SH}));
  }
  EXPECT_TRUE(plainGets(f, {false, LOCK_EX}));  // closed: free again
  Runtime rt;
  ASSERT_TRUE(openBoth(rt, f, true));
  WorkArea& a = rt.areas().used();
  EXPECT_FALSE(plainGets(f, {false, LOCK_EX}));
  EXPECT_FALSE(plainGets(f, {true, LOCK_EX}));
  EXPECT_TRUE(plainGets(f, {false, LOCK_SH}));

  ASSERT_TRUE(a.rlock(2));
  EXPECT_FALSE(plainGets(f, {false, 0, F_WRLCK, kBase + 2, 1}));
  EXPECT_TRUE(plainGets(f, {false, 0, F_WRLCK, kBase + 3, 1}));
  EXPECT_FALSE(plainGets(f, {false, 0, F_WRLCK, kBase + 1, kBase}));
  ASSERT_TRUE(a.flock());
  EXPECT_FALSE(plainGets(f, {false, 0, F_WRLCK, kBase + 3, 1}));
  EXPECT_FALSE(plainGets(f, {false, 0, F_WRLCK, kBase + 4000, 1}));
  EXPECT_TRUE(plainGets(f, {false, 0, F_WRLCK, kBase, 1}));  // the append lock is apart
  a.unlock();
  EXPECT_TRUE(plainGets(f, {false, 0, F_WRLCK, kBase + 1, kBase}));

  // While the engine reads the index, the other program may read, not write.
  NtxIndex ix;
  ix.open(rt, f.ntx, true, true);
  {
    NtxIndex::ReadScope hold(ix);
    EXPECT_FALSE(plainGets(f, {true, 0, F_WRLCK, kBase, 1}));
    EXPECT_TRUE(plainGets(f, {true, 0, F_RDLCK, kBase, 1}));
  }
  EXPECT_TRUE(plainGets(f, {true, 0, F_WRLCK, kBase, 1}));
}

// Asked at every index page the engine writes: may the other program read
// the index at that moment?
class ProbeIndexWrites : public platform::FaultPlan {
 public:
  explicit ProbeIndexWrites(const Files& f) : f_(f) {}
  bool allow(Op op, const std::string& path, const std::string&) override {
    if (op == Op::Write && path == f_.ntx) {
      ++writes;
      if (plainGets(f_, {true, 0, F_RDLCK, kBase, 1})) ++otherRead;
    }
    return true;
  }
  int writes = 0, otherRead = 0;

 private:
  Files f_;
};

// While the engine writes index pages, the other program can neither read
// nor write the index.
TEST(ForeignLocks, TheEnginesIndexWritesKeepTheOtherProgramOut) {
  TempDir d;
  Files f = makeIndexed(d);
  Runtime rt;
  ASSERT_TRUE(openBoth(rt, f, true));
  WorkArea& a = rt.areas().used();
  a.goTo(2);
  ASSERT_TRUE(a.rlock());
  ProbeIndexWrites probe(f);
  platform::FaultPlan* old = platform::setFaultPlan(&probe);
  a.put(0, Value::str("zoli"));
  a.commit();
  platform::setFaultPlan(old);
  a.unlock();
  EXPECT_GT(probe.writes, 0);
  EXPECT_EQ(probe.otherRead, 0);
  EXPECT_TRUE(plainGets(f, {true, 0, F_WRLCK, kBase, 1}));  // released afterwards
}

}  // namespace
}  // namespace rt
