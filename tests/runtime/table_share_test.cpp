// Two seats on one table: the sharing and locking rules, with a forked
// child as the other seat. Pipes sequence the two; every wait has a timeout.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <set>

#include "table_fixture.h"

namespace rt {
namespace {

using testing::fld;
using testing::TempDir;

constexpr int kTimeoutMs = 5000;

// The other seat: runs `body` in a child process. Messages are single bytes.
class Seat {
 public:
  explicit Seat(std::function<int(Seat&)> body) {
    int a[2], b[2];
    if (::pipe(a) != 0 || ::pipe(b) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(a[1]);
      ::close(b[0]);
      in_ = a[0];
      out_ = b[1];
      int rc = 99;
      try {
        rc = body(*this);
      } catch (...) {
        rc = 98;
      }
      ::_exit(rc);
    }
    ::close(a[0]);
    ::close(b[1]);
    out_ = a[1];
    in_ = b[0];
  }
  ~Seat() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(in_);
    ::close(out_);
  }
  void send(char c) { ASSERT_EQ(::write(out_, &c, 1), 1); }
  // The next byte from the other side, or 0 on timeout / end.
  char receive() {
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, kTimeoutMs) <= 0) return 0;
    char c = 0;
    return ::read(in_, &c, 1) == 1 ? c : 0;
  }
  // Parent side: the child's exit status (-1 on timeout).
  int wait() {
    for (int i = 0; i < kTimeoutMs / 10; ++i) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      ::usleep(10000);
    }
    return -1;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool reaped_ = false;
};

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

}  // namespace
}  // namespace rt
