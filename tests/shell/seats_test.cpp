// Two seats on one program directory: the program in a child process and
// the program in the test, each a whole run from the start to the exit.
#include "shell/fixture.h"
#include "shell/seat.h"

namespace shell::test {
namespace {

constexpr int kEnter = 13, kEsc = 27;
const char* const kMenu = "Kilépés a programból";
const char* const kBusy = "Az állomány foglalt";

// Whether a third seat could open the table in that mode now.
bool canOpen(const std::string& table, bool shared) {
  rt::Runtime probe;
  rt::OpenOptions o;
  o.shared = shared;
  try {
    return probe.areas().use(table, o);
  } catch (const std::exception&) {
    return false;
  }
}

bool hasField(const std::string& table, const std::string& field) {
  rt::Runtime r;
  rt::OpenOptions o;
  o.shared = true;
  if (!r.areas().use(table, o)) return false;
  return r.areas().used().fieldPos(field) != 0;
}

class SeatsTest : public ShellTest {
 protected:
  void SetUp() override {
    programDir();
    writeFile("elsoind.jel", "x");
  }
  // The other seat from its start to its main menu.
  std::unique_ptr<Seat> otherSeatInMenu() {
    auto s = std::make_unique<Seat>();
    EXPECT_TRUE(s->started());
    s->key(kEnter);  // the processing date
    EXPECT_TRUE(s->waitFor(kMenu)) << s->screen();
    return s;
  }
  // The exit path with the backup declined.
  static void leave(Seat& s) { s.type("0").type("N").key(kEnter); }
};

TEST_F(SeatsTest, ASeatStartedWhileAnotherRunsSkipsTheUpkeep) {
  auto first = otherSeatInMenu();
  ASSERT_TRUE(has("gond.baj"));  // the first seat started alone
  // What a lone start would act on: the crash marker (every index file
  // deleted) and a field list for the person table.
  writeFile("regi.ntx", "junk");
  writeFile("ujmezok.txt", "kulonmezo  C  10  0\r\n");

  std::string menu;
  keys->key(kEnter).look([&] { menu = rt.screen().dump(); }).type("0").type("N").key(kEnter);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(menu.find(kMenu), std::string::npos);
  EXPECT_TRUE(has("regi.ntx"));
  EXPECT_FALSE(hasField("orbek21", "KULONMEZO"));
  EXPECT_FALSE(hasField("orbek21", "HAZHO101"));

  leave(*first);
  EXPECT_EQ(first->finish(), 0);

  // Alone now, the same start does the upkeep.
  keys->key(kEnter).type("0").type("N").key(kEnter);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_TRUE(hasField("orbek21", "KULONMEZO"));
  EXPECT_TRUE(hasField("orbek21", "HAZHO101"));
}

struct ItemCase {
  const char* key;
  bool exclusive;          // the item needs every other seat out of the tables
  bool heldAtFirstScreen;  // the take-over closes everything first and
                           // opens each table itself, exclusively
};

TEST_F(SeatsTest, MaintenanceItemsWaitWhileAnotherSeatHasTheTablesOpen) {
  const ItemCase cases[] = {
      {"6", true, true}, {"7", true, false}, {"8", true, true}, {"4", false, false}};
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(std::string("item ") + c.key);
    auto other = otherSeatInMenu();
    std::vector<std::string> asked;
    bool heldAlone = false, sharedBlocked = false;
    int otherCode = -2;
    keys = std::make_shared<toolkit::test::KeysAndLooks>();
    rt.keyboard().setSource(keys);
    keys->key(kEnter).type(c.key);
    if (c.exclusive) {
      keys->look([&] { asked.push_back(rt.screen().dump()); })
          .key(kEnter)  // "Várakozás": still busy, asked again
          .look([&] {
            asked.push_back(rt.screen().dump());
            leave(*other);
            otherCode = other->finish();
          })
          .key(kEnter);  // "Várakozás": the other seat is out now
    }
    keys->look([&] {
          // The item runs with every table to itself (or, for a shared
          // item, beside the other seat).
          asked.push_back(rt.screen().dump());
          heldAlone = !canOpen("orbek21", true);
          sharedBlocked = !canOpen("vallal", true);
        })
        .key(kEsc)
        .type("0")
        .type("N")
        .key(kEnter);
    EXPECT_EQ(runMain({"x"}), 0);
    EXPECT_EQ(keys->left(), 0u);
    if (c.exclusive) {
      ASSERT_EQ(asked.size(), 3u);
      EXPECT_NE(asked[0].find(kBusy), std::string::npos) << asked[0];
      EXPECT_NE(asked[1].find(kBusy), std::string::npos) << asked[1];
      EXPECT_EQ(asked[2].find(kBusy), std::string::npos) << asked[2];
      EXPECT_EQ(otherCode, 0);
      EXPECT_EQ(heldAlone, c.heldAtFirstScreen);
      EXPECT_EQ(sharedBlocked, c.heldAtFirstScreen);
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].find(kBusy), std::string::npos) << asked[0];
      EXPECT_FALSE(sharedBlocked);
      leave(*other);
      EXPECT_EQ(other->finish(), 0);
    }
  }
}

TEST_F(SeatsTest, OnlyTheLastSeatToLeaveRemovesTheCrashMarker) {
  for (bool otherLeavesFirst : {true, false}) {
    SCOPED_TRACE(otherLeavesFirst ? "the child seat leaves first" : "this seat leaves first");
    auto other = otherSeatInMenu();
    ASSERT_TRUE(has("gond.baj"));
    bool markerAfterFirst = false;
    keys = std::make_shared<toolkit::test::KeysAndLooks>();
    rt.keyboard().setSource(keys);
    keys->key(kEnter);
    if (otherLeavesFirst) {
      keys->look([&] {
        leave(*other);
        EXPECT_EQ(other->finish(), 0);
        markerAfterFirst = has("gond.baj");
      });
    }
    keys->type("0").type("N").key(kEnter);
    EXPECT_EQ(runMain({"x"}), 0);
    EXPECT_EQ(keys->left(), 0u);
    if (!otherLeavesFirst) {
      markerAfterFirst = has("gond.baj");
      leave(*other);
      EXPECT_EQ(other->finish(), 0);
    }
    EXPECT_TRUE(markerAfterFirst);
    EXPECT_FALSE(has("gond.baj"));
  }
}

}  // namespace
}  // namespace shell::test

namespace shell::test {
namespace {

// A shipped table missing while a seat runs: the next seat copies it in
// but leaves the running seat's index files alone, since it cannot rebuild
// them; a lone start rebuilds every one.
TEST_F(SeatsTest, SeedingBesideARunningSeatKeepsItsIndexes) {
  auto first = otherSeatInMenu();
  std::string vallalNtx = readFile("vallal.ntx");
  ASSERT_FALSE(vallalNtx.empty());
  fs::remove("kozter.dbf");

  std::string menu;
  keys->key(kEnter).look([&] { menu = rt.screen().dump(); }).type("0").type("N").key(kEnter);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(menu.find(kMenu), std::string::npos) << errors.str();
  EXPECT_TRUE(has("kozter.dbf"));
  for (const char* ntx : {"vallal.ntx", "eltar21.ntx", "orbek21.ntx", "orbek212.ntx"})
    EXPECT_TRUE(has(ntx)) << ntx;
  EXPECT_EQ(readFile("vallal.ntx"), vallalNtx);

  // The first seat goes on with its tables.
  first->type("4");  // the K forms: the working set with every index
  EXPECT_TRUE(first->waitFor("2021K nyomtatványok")) << first->screen();
  first->type("0");
  EXPECT_TRUE(first->waitFor(kMenu));
  leave(*first);
  EXPECT_EQ(first->finish(), 0);

  // Alone, a start that copies a table in rebuilds every index file.
  fs::remove("kozter.dbf");
  writeFile("regi.ntx", "junk");
  keys->key(kEnter).type("0").type("N").key(kEnter);
  EXPECT_EQ(runMain({"x"}), 0);
  EXPECT_FALSE(has("regi.ntx"));
  EXPECT_TRUE(has("vallal.ntx"));
}

}  // namespace
}  // namespace shell::test
