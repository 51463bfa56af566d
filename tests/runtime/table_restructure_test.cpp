// The restructure must leave a whole table under the real name whatever
// moment the process dies at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "table_fixture.h"

namespace rt {
namespace {

using testing::fld;
using testing::TempDir;

// 40 rows with every tenth deleted: restructuring drops those four, leaving 36.
constexpr int kRows = 40;

std::string makeOld(const TempDir& d) {
  Runtime rt;
  std::string p = d.file("orbek21.dbf");
  EXPECT_TRUE(createTable(rt, p, {{"NEV", 'C', 10, 0}, {"OSZT16", 'N', 9, 0}}));
  rt.areas().use(p);
  WorkArea& a = rt.areas().used();
  for (int i = 1; i <= kRows; ++i) {
    a.appendBlank();
    a.put(0, Value::str("nev" + std::to_string(i)));
    // 100000000 + i uses all nine digits, so the width-9 field holds it but a width of 5 cannot.
    a.put(1, Value::num(100000000.0 + i, 9, 0));
    if (i % 10 == 0) a.deleteRecord();
  }
  rt.areas().closeAll();
  return p;
}

Structure widened() {
  return {{"NEV", 'C', 20, 0}, {"OSZT16", 'N', 10, 0}, {"EKHO1BEG", 'N', 9, 0}};
}

// "old" or "new" when the table is whole in that layout, else a reason.
std::string inspect(const std::string& p) {
  Runtime rt;
  try {
    if (!rt.areas().use(p)) return "not opened";
  } catch (const RtError& e) {
    return std::string("error: ") + e.what();
  }
  WorkArea& a = rt.areas().used();
  // The layouts are told apart by field count; widened() adds a third field.
  bool isNew = a.fieldCount() == 3;
  uint32_t want = isNew ? kRows - kRows / 10 : kRows;
  if (a.recCount() != want) return "count " + std::to_string(a.recCount());
  int i = 0;
  for (a.goTop(); !a.eof(); a.skip(1)) {
    ++i;
    // In the new layout the 10th, 20th and 30th rows are missing, so the expected number jumps
    // from 9 to 11, and so on.
    if (isNew && i % 10 == 0) ++i;  // deleted records were not carried over
    Bytes nev = fld(rt, "nev").asStr();
    // NEV is space-padded, so only the text before the first space is compared.
    if (nev.substr(0, nev.find(' ')) != "nev" + std::to_string(i)) return "record " + nev;
    if (fld(rt, "oszt16").asNum() != 100000000.0 + i) return "amount of " + nev;
    if (isNew && fld(rt, "ekho1beg").asNum() != 0) return "new field of " + nev;
  }
  return isNew ? "new" : "old";
}

TEST(Restructure, SurvivesACrashAtEveryStep) {
  struct Case {
    int killAt;  // RestructureStep as int; -1: runs to the end
    const char* expect;
  };
  // A kill before Replaced must leave the old table whole; a kill at Replaced or after must leave
  // the new one.
  std::vector<Case> cases = {
      {static_cast<int>(RestructureStep::TempCreated), "old"},
      {static_cast<int>(RestructureStep::TempFilled), "old"},
      {static_cast<int>(RestructureStep::TempSynced), "old"},
      {static_cast<int>(RestructureStep::Replaced), "new"},
      {-1, "new"},
  };
  for (const auto& c : cases) {
    TempDir d;
    std::string p = makeOld(d);
    // The child dies by SIGKILL in the middle of the restructure, with no cleanup run, as in a
    // real crash.
    pid_t pid = ::fork();
    if (pid == 0) {
      Runtime rt;
      try {
        restructureTable(rt, p, widened(), [&](RestructureStep s) {
          if (static_cast<int>(s) == c.killAt) ::kill(::getpid(), SIGKILL);
        });
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    // WIFSIGNALED confirms the step was reached; had it not been, the child would have exited
    // normally.
    if (c.killAt >= 0)
      EXPECT_TRUE(WIFSIGNALED(st)) << c.killAt;
    else
      EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(inspect(p), c.expect) << "killed at " << c.killAt;
    // The next run finishes the job, a stale temporary file notwithstanding.
    Runtime rt;
    // Only a table left in the old layout is restructured again; the stale .tmp check that follows
    // runs for every case.
    if (std::string(c.expect) == "old") {
      EXPECT_TRUE(restructureTable(rt, p, widened()));
      EXPECT_EQ(inspect(p), "new");
    }
    EXPECT_FALSE(platform::exists(p + ".tmp"));
  }
}

TEST(Restructure, RefusesToLoseDataAndToTouchATableInUse) {
  TempDir d;
  std::string p = makeOld(d);
  Runtime rt;
  // A 3-byte NEV would cut "nev10" and longer names, so the refusal must be a width error naming
  // the field.
  Structure narrow = {{"NEV", 'C', 3, 0}, {"OSZT16", 'N', 9, 0}};
  try {
    restructureTable(rt, p, narrow);
    ADD_FAILURE() << "narrowed";
  } catch (const RtError& e) {
    EXPECT_EQ(e.info().genCode, gen::DATAWIDTH);
    EXPECT_NE(e.info().description.find("NEV"), std::string::npos);
  }
  Structure smallNum = {{"NEV", 'C', 10, 0}, {"OSZT16", 'N', 5, 0}};
  // Five digits cannot hold the nine-digit amounts.
  EXPECT_THROW(restructureTable(rt, p, smallNum), RtError);
  EXPECT_EQ(inspect(p), "old");
  EXPECT_FALSE(platform::exists(p + ".tmp"));

  Runtime other;
  OpenOptions shared;
  shared.shared = true;
  // The shared open in another runtime makes the restructure's own open fail; answering Default
  // turns that into a false return rather than a throw.
  ASSERT_TRUE(other.areas().use(p, shared));
  bool opened = true;
  rt.setErrorHandler([&](Runtime&, ErrorInfo& e) {
    EXPECT_EQ(e.osCode, 32);
    opened = false;
    return ErrorAnswer{ErrorAnswer::Default, {}};
  });
  EXPECT_FALSE(restructureTable(rt, p, widened()));
  EXPECT_FALSE(opened);
  other.areas().closeAll();
  EXPECT_EQ(inspect(p), "old");
}

}  // namespace
}  // namespace rt
