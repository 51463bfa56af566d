// Work areas over NTX files: the program's key expressions, maintenance on
// every change, reopening from disk, two seats on one index.
#include <gtest/gtest.h>

#include <algorithm>

#include "faulty_disk.h"
#include "platform/file.h"
#include "runtime/core/codepage.h"
#include "runtime/lang/expr.h"
#include "runtime/table/ntx.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::fld;
using testing::TempDir;

struct Person {
  const char* vkod;
  const char* szemszam;
  const char* nyilat;
  const char* nev;  // UTF-8, stored as 852
};

const std::vector<Person> kPeople = {
    {"002", "8000000002", "M", "Zoltán Ödön"}, {"001", "8000000003", "M", "kovács éva"},
    {"001", "8000000004", "K", "Ödön Tamás"},  {"001", "8000000005", "M", "Ábrahám Béla"},
    {"001", "8000000006", "M", "Andor Péter"}, {"001", "8000000007", "E", "Oszkár Ági"},
    {"002", "8000000008", "M", "Kiss Anna"},   {"001", "8000000003", "K", "Kovács Éva"},
};

void makeOrbek(Runtime& rt, const std::string& path, OpenOptions o = {}) {
  ASSERT_TRUE(createTable(
      rt, path,
      {{"VKOD", 'C', 3, 0}, {"SZEMSZAM", 'C', 10, 0}, {"NYILAT", 'C', 1, 0}, {"NEV", 'C', 30, 0}}));
  ASSERT_TRUE(rt.areas().use(path, o));
  WorkArea& a = rt.areas().used();
  for (const auto& p : kPeople) {
    ASSERT_TRUE(a.appendBlank());
    a.put(0, Value::str(p.vkod));
    a.put(1, Value::str(p.szemszam));
    a.put(2, Value::str(p.nyilat));
    a.put(3, Value::str(cp::fromUtf8(p.nev)));
  }
  a.commit();
}

std::vector<std::string> walk(Runtime& rt) {
  WorkArea& a = rt.areas().used();
  std::vector<std::string> out;
  for (a.goTop(); !a.eof(); a.skip(1)) {
    Bytes n = fld(rt, "nev").asStr();
    n.erase(n.find_last_not_of(' ') + 1);
    out.push_back(fld(rt, "vkod").asStr() + " " + cp::toUtf8(n));
  }
  return out;
}

TEST(TableIndex, PersonsInCompanyAndHungarianNameOrder) {
  TempDir d;
  Runtime rt;
  rt.sets().deleted = true;
  makeOrbek(rt, d.file("orbek21.dbf"));
  WorkArea& a = rt.areas().used();
  a.createIndex(d.file("orbek21.ntx"), "vkod+HUNGORD(nev)");
  const std::vector<std::string> expected = {
      "001 Andor Péter", "001 Ábrahám Béla", "001 kovács éva", "001 Kovács Éva",
      "001 Oszkár Ági",  "001 Ödön Tamás",   "002 Kiss Anna",  "002 Zoltán Ödön"};
  EXPECT_EQ(walk(rt), expected);

  // Maintenance: a renamed person moves, an appended one appears, a
  // deleted one is hidden but keeps its key.
  ASSERT_TRUE(a.seek(Value::str("002KISS")));
  a.put(3, Value::str(cp::fromUtf8("Ábel Ákos")));
  ASSERT_TRUE(a.appendBlank());
  a.put(0, Value::str("001"));
  a.put(3, Value::str(cp::fromUtf8("Zsófia")));
  ASSERT_TRUE(a.seek(Value::str("001OSZK")));
  a.deleteRecord();
  a.commit();
  std::vector<std::string> now = {"001 Andor Péter", "001 Ábrahám Béla", "001 kovács éva",
                                  "001 Kovács Éva",  "001 Ödön Tamás",   "001 Zsófia",
                                  "002 Ábel Ákos",   "002 Zoltán Ödön"};
  EXPECT_EQ(walk(rt), now);

  // Soft seek as the printouts start a company range; past the last key.
  EXPECT_FALSE(a.seek(Value::str("001ZZ"), true));
  EXPECT_EQ(fld(rt, "vkod").asStr(), "002");
  EXPECT_FALSE(a.seek(Value::str("003"), true));
  EXPECT_TRUE(a.eof());
  EXPECT_FALSE(a.seek(Value::str("001ZZ")));
  EXPECT_TRUE(a.eof());

  // Closed and reopened: the file holds the same order.
  rt.areas().closeAll();
  ASSERT_TRUE(rt.areas().use(d.file("orbek21"), {.indexes = {d.file("ORBEK21.NTX")}}));
  EXPECT_EQ(rt.areas().used().indexCount(), 1);
  EXPECT_EQ(walk(rt), now);
}

// Keys of field expressions are built straight from the records; every
// stored key must still be the expression's value, whatever the spelling,
// and expressions of another shape go through the interpreter.
TEST(TableIndex, BuiltKeysAreTheExpressionsValues) {
  TempDir d;
  Runtime rt;
  makeOrbek(rt, d.file("orbek21.dbf"));
  WorkArea& a = rt.areas().used();
  for (const char* expr : {"vkod+HUNGORD(nev)", " VKOD + upper( Nev ) + nyilat", "nev",
                           "szemszam+SUBSTR(nev,1,3)", "HUNGORD(nev)+vkod", "UPPER(vkod+nev)"}) {
    SCOPED_TRACE(expr);
    a.createIndex(d.file("k.ntx"), expr);
    IndexOrder* ix = a.index(1);
    size_t n = 0;
    Bytes prev;
    for (a.goTop(); !a.eof(); a.skip(1), ++n) {
      const Bytes key = a.currentKey(1);
      EXPECT_EQ(ix->currentKey(), key);
      EXPECT_LE(cp::compareN(prev.data(), key.data(), std::min(prev.size(), key.size())), 0);
      prev = key;
    }
    EXPECT_EQ(n, kPeople.size());
  }
}

// A change still pending when its table is closed goes to the file with its
// keys: the key expression is evaluated over the area being closed.
TEST(TableIndex, ChangePendingAtTheCloseKeepsTheIndexInStep) {
  struct Case {
    const char* what;
    bool appending;
    bool closeAll;
  };
  for (const Case& c : {Case{"append, close", true, false}, Case{"append, close all", true, true},
                        Case{"edit, close", false, false}, Case{"edit, close all", false, true}}) {
    SCOPED_TRACE(c.what);
    TempDir d;
    Runtime rt;
    std::vector<std::string> errors;
    test::quietHandler(rt, &errors);
    makeOrbek(rt, d.file("orbek21.dbf"));
    WorkArea& a = rt.areas().used();
    a.createIndex(d.file("nev.ntx"), "vkod+HUNGORD(nev)");
    if (c.appending)
      ASSERT_TRUE(a.appendBlank());
    else
      a.goTo(3);
    a.put(3, Value::str(cp::fromUtf8("Új Ödön")));
    if (c.closeAll)
      rt.areas().closeAll();
    else
      rt.areas().close();
    EXPECT_TRUE(errors.empty()) << errors.front();
    OpenOptions o;
    o.indexes = {d.file("nev.ntx")};
    ASSERT_TRUE(rt.areas().use(d.file("orbek21.dbf"), o));
    EXPECT_EQ(test::indexProblem(rt.areas().used(), 1), "");
  }
}

// An index write the disk refuses: the index is removed, to be built again
// at the next start; when the disk refuses that too, the stale index is
// remembered, so that the crash marker stays for the next start.
TEST(TableIndex, AnIndexThatCannotBeWrittenIsRemovedOrRemembered) {
  struct Refuse : platform::FaultPlan {
    std::string index;
    bool removal;
    bool allow(Op op, const std::string& path, const std::string&) override {
      return path != index || (op != Op::Write && (op != Op::Remove || removal));
    }
  };
  for (bool removal : {true, false}) {
    SCOPED_TRACE(removal ? "removal allowed" : "removal refused");
    TempDir d;
    Runtime rt;
    std::vector<std::string> errors;
    test::quietHandler(rt, &errors);
    makeOrbek(rt, d.file("orbek21.dbf"));
    WorkArea& a = rt.areas().used();
    a.createIndex(d.file("nev.ntx"), "vkod+HUNGORD(nev)");
    a.goTo(3);
    a.put(3, Value::str(cp::fromUtf8("Új Ödön")));
    Refuse plan;
    plan.index = d.file("nev.ntx");
    plan.removal = removal;
    platform::FaultPlan* old = platform::setFaultPlan(&plan);
    // The tree cannot go on after the handler: the write error goes on too.
    EXPECT_THROW(a.commit(), RtError);
    platform::setFaultPlan(old);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(platform::exists(d.file("nev.ntx")), !removal);
    EXPECT_EQ(rt.areas().indexLeftStale(), !removal);
  }
}

TEST(TableIndex, SecondOrderFindsOneRecordPerPersonAndKind) {
  TempDir d;
  Runtime rt;
  makeOrbek(rt, d.file("orbek21.dbf"));
  WorkArea& a = rt.areas().used();
  a.createIndex(d.file("orbek212.ntx"), "vkod+szemszam+nyilat");
  a.closeIndexes();
  ASSERT_EQ(a.createIndex(d.file("orbek21.ntx"), "vkod+HUNGORD(nev)"), 1);
  ASSERT_EQ(a.openIndex(d.file("orbek212")), 2);
  a.setOrder(2);
  EXPECT_TRUE(a.seek(Value::str("0018000000003K")));
  EXPECT_EQ(a.recno(), 8u);
  EXPECT_TRUE(a.seek(Value::str("0018000000003M")));
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_TRUE(a.seek(Value::str("0018000000003")));  // the kinds in order: K before M
  EXPECT_EQ(a.recno(), 8u);
  a.pack();
  EXPECT_EQ(a.recCount(), 8u);
  EXPECT_EQ(evalText(rt, "INDEXORD()").asNum(), 2);
}

TEST(TableIndex, DependantsByTajAndName) {
  TempDir d;
  Runtime rt;
  std::string p = d.file("EKARTYA.DBF");
  ASSERT_TRUE(createTable(rt, d.file("ekartya.dbf"), {{"TAJ", 'C', 9, 0}, {"NEV", 'C', 20, 0}}));
  ASSERT_EQ(::rename(d.file("ekartya.dbf").c_str(), p.c_str()), 0);
  ASSERT_TRUE(rt.areas().use(d.file("ekartya")));
  WorkArea& a = rt.areas().used();
  const char* rows[][2] = {
      {"111222333", "Zsolt"}, {"999888777", "Anna"}, {"111222333", "ágota"}, {"111222333", "Béla"}};
  for (auto& r : rows) {
    ASSERT_TRUE(a.appendBlank());
    a.put(0, Value::str(r[0]));
    a.put(1, Value::str(cp::fromUtf8(r[1])));
  }
  a.createIndex(d.file("EKARTYA"), "taj+HUNGORD(nev)");
  std::vector<std::string> names;
  for (bool f = a.seek(Value::str("111222333"));
       f && !a.eof() && fld(rt, "taj").asStr() == "111222333"; a.skip(1)) {
    Bytes n = fld(rt, "nev").asStr();
    names.push_back(cp::toUtf8(n.substr(0, n.find(' '))));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ágota", "Béla", "Zsolt"}));
}

TEST(TableIndex, TwoSeatsShareTheIndex) {
  TempDir d;
  Runtime one, two;
  OpenOptions shared;
  shared.shared = true;
  makeOrbek(one, d.file("orbek21.dbf"));
  one.areas().used().createIndex(d.file("orbek21.ntx"), "vkod+HUNGORD(nev)");
  one.areas().closeAll();
  for (Runtime* r : {&one, &two}) {
    ASSERT_TRUE(r->areas().use(d.file("orbek21"), shared));
    ASSERT_EQ(r->areas().used().openIndex(d.file("orbek21")), 1);
  }
  WorkArea& a = one.areas().used();
  ASSERT_TRUE(a.flock());
  ASSERT_TRUE(a.appendBlank());
  a.put(0, Value::str("003"));
  a.put(3, Value::str("UJ EMBER"));
  a.commit();
  a.unlock();
  WorkArea& b = two.areas().used();
  EXPECT_TRUE(b.seek(Value::str("003UJ")));
  EXPECT_EQ(b.recno(), 9u);
  b.goBottom();
  EXPECT_EQ(fld(two, "vkod").asStr(), "003");
}

}  // namespace
}  // namespace rt
