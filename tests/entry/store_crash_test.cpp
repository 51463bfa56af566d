// The store of a person form swept over a failing disk, as the tables' own
// write paths are: at each step the n-th call to the disk fails; in the
// crash column the program dies there and what was not synced is lost.
// Afterwards every table opens with a header count the file holds, the
// persons are those before the store or those after it, each index equals
// its table or is refused (and so rebuilt), and a store that met a failure
// and went on said so.
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "entry/list_fixture.h"
#include "runtime/faulty_disk.h"
#include "store/buffer.h"

namespace entry::test {
namespace {

using rt::test::FaultyDisk;
using Rows = std::vector<std::string>;

struct StoreCrashTest : ListFixture {
  std::map<std::string, std::string> snapshot;  // the directory before each run
  std::vector<std::string> errors;

  void takeSnapshot() {
    rt.areas().closeAll();
    snapshot.clear();
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file())
        snapshot[e.path().filename().string()] = *rt::test::slurp(e.path().string());
  }
  void putBack() {
    rt.areas().closeAll();
    for (const auto& e : fs::directory_iterator(dir))
      if (!snapshot.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, bytes] : snapshot) write(dir / name, bytes);
  }

  // The persons: "*" for deleted, then code, name, tax number and kind.
  Rows persons() {
    rt::WorkArea& w = area("ORBEK");
    w.setOrder(0);
    Rows r;
    for (uint32_t i = 1; i <= w.recCount(); ++i) {
      w.goTo(i);
      std::string s = w.deleted() ? "*" : "";
      for (const char* f : {"VKOD", "NEV", "SZEMSZAM", "NYILAT"}) {
        rt::Bytes v = field("ORBEK", f);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        s += v + "|";
      }
      r.push_back(s);
    }
    return r;
  }

  // What the next run finds: empty when all is well, "R" when an index is
  // refused (the start builds it again), else what is wrong.
  std::string inspect(const std::vector<Rows>& outcomes) {
    for (const auto& [name, bytes] : snapshot)
      if (name.ends_with(".dbf"))
        if (std::string h = rt::test::headerProblem((dir / name).string()); !h.empty())
          return name + ": " + h;
    errors.clear();
    rt::WorkAreas& a = rt.areas();
    a.select(0);
    rt::OpenOptions o;
    o.shared = true;
    o.alias = "ORBEK";
    if (!a.use("orbek21", o) || !errors.empty())
      return "open: " + (errors.empty() ? std::string("failed") : errors.front());
    Rows got = persons();
    if (std::find(outcomes.begin(), outcomes.end(), got) == outcomes.end()) {
      std::string s = "persons:";
      for (const auto& r : got) s += " " + r;
      return s;
    }
    std::string verdict;
    rt::WorkArea& w = area("ORBEK");
    for (const char* ntx : {"orbek21.ntx", "orbek212.ntx"}) {
      if (!fs::exists(dir / ntx)) {
        verdict = "R";
        continue;
      }
      try {
        w.closeIndexes();
        if (w.openIndex(ntx) <= 0 || !errors.empty()) {
          verdict = "R";
          continue;
        }
        if (std::string p = rt::test::indexProblem(w, 1); !p.empty()) return p;
      } catch (const rt::RtError&) {
        verdict = "R";
      }
    }
    return verdict;
  }
};

struct StorePath {
  const char* name;
  bool inserting;
  uint32_t recno;  // the record rewritten
  std::vector<std::pair<const char*, const char*>> images;
};

TEST_F(StoreCrashTest, StoreOfAFormSurvivesAFailingDiskAtEveryStep) {
  person("001", "Kiss Anna", "8000000008");
  person("001", "Nagy Ede", "8000000016");
  person("002", "Bodo Ida", "8000000024");
  rt::test::quietHandler(rt, &errors);
  takeSnapshot();
  open();
  const Rows before = persons();
  ASSERT_EQ(before.size(), 3u);

  // A new person, and a person renamed with a new tax number: a key of
  // each index moves.
  const StorePath paths[] = {
      {"store of a form, new",
       true,
       0,
       {{"XVKOD", "002"}, {"XNEV", "Arany Adel"}, {"XSZEMSZAM", "8000000032"}, {"XNYILAT", "M"}}},
      {"store of a form, edit", false, 2, {{"XNEV", "Zold Zita"}, {"XSZEMSZAM", "8000000040"}}},
  };
  Rows afterNew = before, afterEdit = before;
  afterNew.push_back("002|Arany Adel|8000000032|M|");
  afterEdit[1] = "001|Zold Zita|8000000040|M|";
  const std::map<std::string, Rows> after = {{paths[0].name, afterNew}, {paths[1].name, afterEdit}};

  std::ostringstream table;
  table << "write path                 mode   steps: . ok, R index rebuilt, X lost\n";
  std::vector<std::string> failures;
  for (const StorePath& p : paths) {
    for (bool crash : {false, true}) {
      std::string row;
      for (int n = 1; n < 200; ++n) {
        putBack();
        open();
        rt.areas().select("ORBEK");
        rt::WorkArea& w = area("ORBEK");
        if (p.inserting) {
          store::INI(rt);
        } else {
          w.goTo(p.recno);
          store::BEOLV(rt);
        }
        for (const auto& [image, value] : p.images) {
          rt::Bytes v = value;
          v.resize(rt.memvars().find(image)->asStr().size(), ' ');
          rt.memvars().assign(image, rt::Value::str(v));
        }
        keys = std::make_shared<store::test::Script>();
        for (int i = 0; i < 8; ++i) keys->key(kEnter);
        rt.keyboard().setSource(keys);
        errors.clear();

        FaultyDisk disk(n, crash);
        platform::FaultPlan* old = platform::setFaultPlan(&disk);
        bool stored = false;
        try {
          stored = storeBuffer(rt, p.inserting, p.recno);
        } catch (const rt::RtError&) {
        }
        const bool told = !stored || !errors.empty();
        // A crash: nothing more reaches the disk, not even the closing.
        if (!crash) platform::setFaultPlan(old);
        try {
          rt.areas().closeAll();
        } catch (const rt::RtError&) {
        }
        platform::setFaultPlan(old);
        if (crash && disk.fired()) disk.loseUnsynced();
        if (!disk.fired()) {
          // The whole store: exactly what the form held.
          EXPECT_TRUE(stored) << p.name;
          for (auto& e : errors) ADD_FAILURE() << e;
          EXPECT_EQ(inspect({after.at(p.name)}), "") << p.name;
          break;
        }
        std::string verdict = inspect({before, after.at(p.name)});
        if ((verdict.empty() || verdict == "R") && !crash && !told)
          verdict = "failure not reported";
        row += verdict.empty() ? "." : verdict == "R" ? "R" : "X";
        if (!verdict.empty() && verdict != "R")
          failures.push_back(std::string(p.name) + (crash ? " crash" : " fail") + " at step " +
                             std::to_string(n) + ": " + verdict);
      }
      char head[48];
      std::snprintf(head, sizeof head, "%-26s %-6s ", p.name, crash ? "crash" : "fail");
      table << head << row << "\n";
    }
  }
  std::printf("%s", table.str().c_str());
  for (const auto& f : failures) ADD_FAILURE() << f;
}

// An error answered with Quit half way through the fields: neither half of
// the form reaches the file, for a new person or an edited one.
TEST_F(StoreCrashTest, AStoreQuitHalfWayWritesNothing) {
  person("001", "Kiss Anna", "8000000008");
  person("001", "Nagy Ede", "8000000016");
  open();
  const Rows before = persons();
  for (bool inserting : {true, false}) {
    SCOPED_TRACE(inserting ? "new" : "edit");
    rt.areas().select("ORBEK");
    rt::WorkArea& w = area("ORBEK");
    if (inserting) {
      store::INI(rt);
    } else {
      w.goTo(2);
      store::BEOLV(rt);
    }
    rt::Bytes name = "Zold Zita";
    name.resize(rt.memvars().find("XNEV")->asStr().size(), ' ');
    rt.memvars().assign("XNEV", rt::Value::str(name));
    // A number field after the name gets text: its store fails, the
    // operator quits.
    int number = -1;
    for (int i = w.fieldPos("NEV"); i < w.fieldCount() && number < 0; ++i)
      if (w.field(i).type == 'N') number = i;
    ASSERT_GE(number, 0);
    rt.memvars().assign("X" + rt::cp::upper(w.field(number).name), rt::Value::str("x"));
    rt.setErrorHandler([](rt::Runtime&, rt::ErrorInfo&) { return rt::ErrorAnswer{}; });
    EXPECT_THROW(storeBuffer(rt, inserting, inserting ? 0 : 2), rt::RtError);
    rt.areas().closeAll();
    open();
    EXPECT_EQ(persons(), before);
  }
}

}  // namespace
}  // namespace entry::test
