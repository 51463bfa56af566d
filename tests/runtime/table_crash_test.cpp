// Every write path of the tables swept over a failing disk: at each step
// the n-th call to the disk (create, write, truncate, sync, rename) fails;
// in the crash column the process dies there too and what was not synced is
// lost. Afterwards the table must open without complaint, its header count
// must match the file, it must hold the records as before or as after the
// operation (nothing committed lost), and an index must equal its table or
// be refused on opening (the crash marker rebuilds it at the next start).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "faulty_disk.h"
#include "platform/file.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::TempDir;

using test::FaultyDisk;
using test::quietHandler;
using test::slurp;

const Structure kNames = {{"NAME", 'C', 8, 0}, {"N", 'N', 4, 0}};

// The rows of a table: "*" for deleted, then the name.
using Rows = std::vector<std::string>;

Rows rowsOf(WorkArea& a) {
  Rows r;
  for (uint32_t i = 1; i <= a.recCount(); ++i) {
    a.goTo(i);
    Bytes n = a.get(0).asStr();
    while (!n.empty() && n.back() == ' ') n.pop_back();
    r.push_back((a.deleted() ? "*" : "") + n);
  }
  return r;
}

void fill(Runtime& rt, const std::string& path, const Rows& rows) {
  ASSERT_TRUE(createTable(rt, path, kNames));
  ASSERT_TRUE(rt.areas().use(path));
  WorkArea& a = rt.areas().used();
  int i = 0;
  for (std::string n : rows) {
    bool del = !n.empty() && n[0] == '*';
    if (del) n = n.substr(1);
    ASSERT_TRUE(a.appendBlank());
    a.put(0, Value::str(n));
    a.put(1, Value::num(++i, 4, 0));
    if (del) a.deleteRecord();
  }
  a.commit();
  rt.areas().closeAll();
}

Rows numbered(int n, const char* prefix = "r") {
  Rows r;
  for (int i = 0; i < n; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%03d", prefix, (i * 37) % 1000);
    r.push_back(b);
  }
  return r;
}

struct WritePath {
  const char* name;
  Rows before;
  bool indexed;  // an index on NAME is open while the operation runs
  std::function<void(Runtime&, WorkArea&, const std::string& dir)> run;
  std::vector<Rows> outcomes;  // besides `before`
};

Rows plus(Rows r, const Rows& more) {
  r.insert(r.end(), more.begin(), more.end());
  return r;
}

std::vector<WritePath> writePaths() {
  const Rows three = {"anna", "bela", "cili"};
  const Rows many = numbered(55);  // one full leaf page: the next key splits it
  std::vector<WritePath> v;
  v.push_back({"append",
               three,
               false,
               [](Runtime&, WorkArea& a, const std::string&) {
                 if (!a.appendBlank()) return;
                 a.put(0, Value::str("dora"));
                 a.commit();
               },
               {plus(three, {""}), plus(three, {"dora"})}});
  v.push_back({"field write",
               three,
               false,
               [](Runtime&, WorkArea& a, const std::string&) {
                 a.goTo(2);
                 a.put(0, Value::str("berta"));
                 a.commit();
               },
               {{"anna", "berta", "cili"}}});
  v.push_back({"delete",
               three,
               false,
               [](Runtime&, WorkArea& a, const std::string&) {
                 a.goTo(2);
                 a.deleteRecord();
                 a.commit();
               },
               {{"anna", "*bela", "cili"}}});
  v.push_back({"recall",
               {"anna", "*bela", "cili"},
               false,
               [](Runtime&, WorkArea& a, const std::string&) {
                 a.goTo(2);
                 a.recall();
                 a.commit();
               },
               {three}});
  v.push_back({"pack",
               {"anna", "*bela", "cili", "*dora", "emma"},
               false,
               [](Runtime&, WorkArea& a, const std::string&) { a.pack(); },
               {{"anna", "cili", "emma"}}});
  v.push_back(
      {"zap", three, false, [](Runtime&, WorkArea& a, const std::string&) { a.zap(); }, {{}}});
  v.push_back({"restructure",
               three,
               false,
               [](Runtime& rt, WorkArea&, const std::string& dir) {
                 rt.areas().closeAll();
                 Structure s = kNames;
                 s.push_back({"UJ", 'C', 3, 0});
                 restructureTable(rt, dir + "/t.dbf", s);
               },
               {}});
  v.push_back(
      {"index build",
       three,
       false,
       [](Runtime&, WorkArea& a, const std::string& dir) { a.createIndex(dir + "/t.ntx", "name"); },
       {}});
  v.push_back({"index insert",
               three,
               true,
               [](Runtime&, WorkArea& a, const std::string&) {
                 if (!a.appendBlank()) return;
                 a.put(0, Value::str("bori"));
                 a.commit();
               },
               {plus(three, {""}), plus(three, {"bori"})}});
  v.push_back({"index delete+insert",
               three,
               true,
               [](Runtime&, WorkArea& a, const std::string&) {
                 a.goTo(1);
                 a.put(0, Value::str("zoli"));
                 a.commit();
               },
               {{"zoli", "bela", "cili"}}});
  v.push_back({"index page split",
               many,
               true,
               [](Runtime&, WorkArea& a, const std::string&) {
                 if (!a.appendBlank()) return;
                 a.put(0, Value::str("r500x"));
                 a.commit();
               },
               {plus(many, {""}), plus(many, {"r500x"})}});
  return v;
}

// What the next run finds; empty when all is well, "R" when the index has
// to be rebuilt, else what is wrong.
std::string inspect(const WritePath& w, const std::string& dir) {
  const std::string table = dir + "/t.dbf", index = dir + "/t.ntx";
  if (std::string h = test::headerProblem(table); !h.empty()) return h;
  Runtime rt;
  std::vector<std::string> errors;
  quietHandler(rt, &errors);
  if (!rt.areas().use(table) || !errors.empty())
    return "open: " + (errors.empty() ? std::string("failed") : errors.front());
  WorkArea& a = rt.areas().used();
  Rows got = rowsOf(a);
  bool known = got == w.before;
  for (const Rows& o : w.outcomes) known = known || got == o;
  if (!known) {
    std::string s = "rows:";
    for (const auto& r : got) s += " " + r;
    return s;
  }
  if (!w.indexed && std::string(w.name) != "index build") return {};
  if (!platform::exists(index)) return "R";
  try {
    if (a.openIndex(index) <= 0 || !errors.empty()) return "R";
    return test::indexProblem(a, 1);
  } catch (const RtError&) {
    return "R";
  }
}

void prepare(const WritePath& w, const std::string& dir) {
  Runtime rt;
  fill(rt, dir + "/t.dbf", w.before);
  if (w.indexed) {
    ASSERT_TRUE(rt.areas().use(dir + "/t.dbf"));
    rt.areas().used().createIndex(dir + "/t.ntx", "name");
    rt.areas().closeAll();
  }
}

// One run of the path; the disk fails at call `failAt`. False when the
// run never got that far.
bool runOnce(const WritePath& w, int failAt, bool crash, std::string& verdict) {
  TempDir d;
  prepare(w, d.path());
  FaultyDisk disk(failAt, crash);
  {
    Runtime rt;
    quietHandler(rt, nullptr);
    rt.areas().use(d.path() + "/t.dbf");
    platform::FaultPlan* old = platform::setFaultPlan(&disk);
    try {
      WorkArea& a = rt.areas().used();
      if (w.indexed) a.openIndex(d.path() + "/t.ntx");
      w.run(rt, a, d.path());
    } catch (const RtError&) {
    }
    // A crash: nothing more reaches the disk, not even the closing.
    if (!crash) platform::setFaultPlan(old);
    try {
      rt.areas().closeAll();
    } catch (const RtError&) {
    }
    platform::setFaultPlan(old);
  }
  if (crash) disk.loseUnsynced();
  verdict = inspect(w, d.path());
  return disk.fired();
}

TEST(CrashOrder, EveryWritePathSurvivesAFailingDiskAtEveryStep) {
  std::ostringstream table;
  table << "write path            mode   steps: . ok, R index rebuilt, X lost\n";
  std::vector<std::string> failures;
  for (const WritePath& w : writePaths()) {
    for (bool crash : {false, true}) {
      std::string row;
      for (int n = 1; n < 400; ++n) {
        std::string verdict;
        bool fired = runOnce(w, n, crash, verdict);
        if (!fired) break;
        row += verdict.empty() ? "." : verdict == "R" ? "R" : "X";
        if (!verdict.empty() && verdict != "R")
          failures.push_back(std::string(w.name) + (crash ? " crash" : " fail") + " at step " +
                             std::to_string(n) + ": " + verdict);
      }
      char head[40];
      std::snprintf(head, sizeof head, "%-21s %-6s ", w.name, crash ? "crash" : "fail");
      table << head << row << "\n";
    }
  }
  std::printf("%s", table.str().c_str());
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace rt
