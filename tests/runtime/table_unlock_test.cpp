// A release of a lock that the system refuses is no success: the lock may
// still keep the other seats out. It reaches the error handler as "unlock
// error" of the file, for the table's locks and the index's alike, also when
// the refusal came while another error was unwinding.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::TempDir;

// Refuses the next `times` releases of locks on files ending in `suffix`
// and, when `failWrites`, every write of them.
struct RefuseUnlock : platform::FaultPlan {
  std::string suffix;
  int times;
  bool failWrites = false;
  bool allow(Op op, const std::string& path, const std::string&) override {
    if (!path.ends_with(suffix)) return true;
    if (op == Op::Write) return !failWrites;
    if (op != Op::Unlock || times == 0) return true;
    --times;
    return false;
  }
};

struct Seen {
  std::string description, file, operation;
  bool canDefault;
};

struct Seat {
  TempDir d;
  Runtime rt;
  std::vector<Seen> seen;
  Seat() {
    rt.setErrorHandler([this](Runtime&, ErrorInfo& e) {
      seen.push_back({e.description, e.fileName, e.operation, e.canDefault});
      ErrorAnswer a;
      a.kind = ErrorAnswer::Default;
      return a;
    });
    const std::string t = d.file("t.dbf");
    EXPECT_TRUE(createTable(rt, t, {{"NAME", 'C', 8, 0}}));
    EXPECT_TRUE(rt.areas().use(t));
    WorkArea& a = rt.areas().used();
    for (const char* n : {"anna", "bela", "cili"}) {
      a.appendBlank();
      a.put(0, Value::str(n));
    }
    a.createIndex(d.file("t.ntx"), "name");
    rt.areas().closeAll();
    OpenOptions o;
    o.shared = true;
    o.indexes = {d.file("t.ntx")};
    EXPECT_TRUE(rt.areas().use(t, o));
  }
  WorkArea& area() { return rt.areas().used(); }
  std::vector<std::string> unlockErrors() const {
    std::vector<std::string> out;
    for (const Seen& s : seen)
      if (s.description == "unlock error") {
        EXPECT_EQ(s.operation, "UNLOCK");
        EXPECT_TRUE(s.canDefault);
        out.push_back(s.file.substr(s.file.rfind('/') + 1));
      }
    return out;
  }
};

TEST(FailedUnlocks, AreToldForTheTableAndTheIndex) {
  struct Case {
    const char* what;
    const char* suffix;
    std::function<void(WorkArea&)> run;
  };
  const Case cases[] = {
      {"a seek releasing the index's read lock", ".ntx",
       [](WorkArea& a) { EXPECT_TRUE(a.seek(Value::str("bela"))); }},
      {"a key written under the index's write lock", ".ntx",
       [](WorkArea& a) {
         a.goTo(2);
         ASSERT_TRUE(a.rlock());
         a.put(0, Value::str("zoli"));
         a.commit();
       }},
      {"the table's file lock", ".dbf",
       [](WorkArea& a) {
         ASSERT_TRUE(a.flock());
         a.unlock();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seat s;
    RefuseUnlock plan;
    plan.suffix = c.suffix;
    plan.times = 1;
    platform::FaultPlan* old = platform::setFaultPlan(&plan);
    c.run(s.area());
    platform::setFaultPlan(old);
    EXPECT_EQ(plan.times, 0);
    EXPECT_EQ(s.unlockErrors(), std::vector<std::string>{std::string("t") + c.suffix});
    // Told once; the work goes on with the lock released at the next go.
    s.seen.clear();
    EXPECT_TRUE(s.area().seek(Value::str("cili")));
    EXPECT_TRUE(s.seen.empty());
  }
}

// The index write fails and, unwinding from it, so does the release of the
// write lock: the write error goes to the caller at once, the unlock error
// at the index's next operation; nothing ends the program.
TEST(FailedUnlocks, RefusedWhileAnErrorUnwindsIsToldAtTheNextOperation) {
  Seat s;
  WorkArea& a = s.area();
  a.goTo(2);
  ASSERT_TRUE(a.rlock());
  a.put(0, Value::str("zoli"));
  RefuseUnlock plan;
  plan.suffix = ".ntx";
  plan.times = 1;
  plan.failWrites = true;
  platform::FaultPlan* old = platform::setFaultPlan(&plan);
  EXPECT_THROW(a.commit(), RtError);
  platform::setFaultPlan(old);
  EXPECT_EQ(plan.times, 0);
  ASSERT_FALSE(s.seen.empty());
  EXPECT_NE(s.seen.front().description.find("cannot write index page"), std::string::npos);
  EXPECT_TRUE(s.unlockErrors().empty());
  a.unlock();
  a.setOrder(1);
  a.goTop();
  EXPECT_EQ(s.unlockErrors(), std::vector<std::string>{"t.ntx"});
}

}  // namespace
}  // namespace rt
