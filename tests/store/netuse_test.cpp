/*
 * Tests for NETUSE, RECLOCK, FILELOCK, CLOSE2TOL, DELCSILL and DELCSILL2 and the mask matcher,
 * each run against StoreFixture's tables. Most tests first call copyShipped so that the shipped
 * tables are in the data directory. An OtherSeat holds a table, a record or the file from outside
 * to create contention. The scripted keyboard `keys` feeds keys, counts each pause, and runs its
 * `look` callback while a wait window is up, so the test can capture the screen at that moment.
 */
#include <chrono>

#include "fixture.h"
#include "platform/paths.h"
#include "store/netuse.h"

namespace store::test {
namespace {

using NetuseTest = StoreFixture;

// An uncontended shared open changes nothing on the screen and never pauses for a key.
TEST_F(NetuseTest, FreeTableOpensWithoutWindow) {
  copyShipped();
  std::string before = term->dump();
  // The arguments, as these tests use them, are the table, the exclusive flag, the wait flag and
  // the alias. Here false means shared, and the alias defaults to the upper-cased table name.
  ASSERT_TRUE(NETUSE(rt, "vallal", false));
  EXPECT_EQ(term->dump(), before);
  ASSERT_NE(rt.areas().cur(), nullptr);
  EXPECT_EQ(rt.areas().cur()->alias(), "VALLAL");
  EXPECT_TRUE(rt.areas().cur()->dbf().shared());
  EXPECT_EQ(keys->waits(), 0);
}

TEST_F(NetuseTest, AliasAndExclusiveMode) {
  copyShipped();
  ASSERT_TRUE(NETUSE(rt, "orbek21", true, false, "ORBEK"));
  EXPECT_EQ(rt.areas().cur()->alias(), "ORBEK");
  EXPECT_FALSE(rt.areas().cur()->dbf().shared());
}

// Without the wait flag, both modes fail at once while another seat holds the table exclusively.
// No area is left current and netErr is raised.
TEST_F(NetuseTest, HeldExclusivelyElsewhereFailsWithoutWaiting) {
  copyShipped();
  OtherSeat other("vallal", OtherSeat::Hold::Exclusive);
  ASSERT_TRUE(other.ready());
  std::string before = term->dump();
  EXPECT_FALSE(NETUSE(rt, "vallal", true));
  EXPECT_FALSE(NETUSE(rt, "vallal", false));
  EXPECT_EQ(keys->waits(), 0);  // two attempts, no pause
  EXPECT_EQ(term->dump(), before);
  EXPECT_EQ(rt.areas().cur(), nullptr);
  EXPECT_TRUE(rt.areas().netErr());
}

TEST_F(NetuseTest, WaitingPollsUntilEscAndShowsTheWindow) {
  copyShipped();
  OtherSeat other("vallal", OtherSeat::Hold::Exclusive);
  ASSERT_TRUE(other.ready());
  std::string shown;
  // Three failed retries each consume one scripted key ('x', 'y', then Esc). The callback copies
  // 23 bytes from column 29 of row 12, which is where the wait message is expected.
  keys->look([&] { shown = rt.screen().rowBytes(12).substr(29, 23); }).key('x').key('y').key(kEsc);
  EXPECT_FALSE(NETUSE(rt, "vallal", false, true));
  EXPECT_EQ(keys->waits(), 3);  // one wait per failed retry until Esc
  EXPECT_EQ(shown, "Várakozás állományra..."_852);
  EXPECT_EQ(keys->left(), 0u);
  // Row 12 is empty again, so the wait window was taken down on Esc.
  EXPECT_EQ(row(12), "");
}

// The first wait releases the other seat. idle(5) keeps the script supplying pauses so that the
// retry after the release can succeed.
TEST_F(NetuseTest, WaitingOpensOnceTheOtherSeatLetsGo) {
  copyShipped();
  auto other = std::make_unique<OtherSeat>("vallal", OtherSeat::Hold::Exclusive);
  ASSERT_TRUE(other->ready());
  keys->look([&] { other.reset(); }).idle(5);
  EXPECT_TRUE(NETUSE(rt, "vallal", true, true));
  EXPECT_EQ(rt.areas().cur()->alias(), "VALLAL");
}

// The table first gets one record under an exclusive open, so that record 1 exists. It is then
// reopened shared for the record-lock test.
TEST_F(NetuseTest, ReclockWaitsAndGivesBackTheCallersLastKey) {
  copyShipped();
  ASSERT_TRUE(NETUSE(rt, "vallal", true));
  rt.areas().used().appendBlank();
  rt.areas().used().commit();
  rt.areas().close();
  ASSERT_TRUE(NETUSE(rt, "vallal", false));
  rt.areas().used().goTop();

  // The other seat holds record 1 for 700, after which the lock becomes free.
  OtherSeat other("vallal", OtherSeat::Hold::Record, 700);
  ASSERT_TRUE(other.ready());
  // The caller's last key, colour and cursor position are set here so that the checks below can
  // prove RECLOCK restores each of them after its window.
  rt.keyboard().setLastKey('K');
  std::string oldColor = rt.screen().color();
  rt.screen().setPos(3, 7);
  std::string title, hint;
  // A key typed while waiting is dropped; the lock comes once the other
  // seat's time is up.
  keys->look([&] {
        title = rt.screen().rowBytes(18).substr(26, 29);
        hint = term->rowText(20);
      })
      .key('z')
      .idle(40);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RECLOCK(rt));
  // The lock must arrive well within 5 seconds, so the waiting is driven by polling and not by the
  // dropped 'z' key.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(rt.keyboard().lastKey(), 'K');
  EXPECT_EQ(title, "Várakozás foglalt rekordra..."_852);
  EXPECT_NE(hint.find("ESC - kilépés"), std::string::npos);
  EXPECT_EQ(rt.screen().color(), oldColor);
  EXPECT_EQ(rt.screen().row(), 3);
  EXPECT_EQ(rt.screen().col(), 7);
  EXPECT_EQ(row(18), "");
  // RECLOCK locks the current record, which goTop left at record 1.
  EXPECT_TRUE(rt.areas().used().isLocked(1));
}

// FILELOCK with the file held elsewhere gives up on Esc. It restores the caller's last key
// (Enter), and the 'a' before Esc is read and dropped.
TEST_F(NetuseTest, FilelockGivesUpOnEsc) {
  copyShipped();
  ASSERT_TRUE(NETUSE(rt, "kozter", false));
  OtherSeat other("kozter", OtherSeat::Hold::File);
  ASSERT_TRUE(other.ready());
  rt.keyboard().setLastKey(kEnter);
  std::string title;
  keys->look([&] { title = term->rowText(18); }).key('a').key(kEsc);
  EXPECT_FALSE(FILELOCK(rt));
  EXPECT_NE(title.find("Várakozás foglalt állományra..."), std::string::npos);
  EXPECT_EQ(rt.keyboard().lastKey(), kEnter);
  EXPECT_EQ(keys->left(), 0u);
}

// With no other holder, both locks succeed without drawing anything.
TEST_F(NetuseTest, FreeLockTakesNoWindow) {
  copyShipped();
  ASSERT_TRUE(NETUSE(rt, "kozter", false));
  rt.areas().used().goTop();
  std::string before = term->dump();
  EXPECT_TRUE(RECLOCK(rt));
  EXPECT_TRUE(FILELOCK(rt));
  EXPECT_EQ(term->dump(), before);
}

// Areas 1, 3 and 7 are opened. CLOSE2TOL must close every area above 1 yet keep the current
// selection, whether that area was open (3) or already closed (5).
TEST_F(NetuseTest, Close2tolKeepsAreaOneAndReselects) {
  copyShipped();
  for (auto [area, table] : {std::pair{1, "vallal"}, {3, "kozter"}, {7, "konstans"}}) {
    rt.areas().select(area);
    ASSERT_TRUE(NETUSE(rt, table, false));
  }
  for (int current : {3, 5}) {  // an open area and a closed one
    rt.areas().select(current);
    EXPECT_TRUE(CLOSE2TOL(rt));
    EXPECT_EQ(rt.areas().current(), current);
    EXPECT_NE(rt.areas().area(1), nullptr);
    EXPECT_EQ(rt.areas().area(3), nullptr);
    EXPECT_EQ(rt.areas().area(7), nullptr);
  }
}

// DELCSILL matches the mask without regard to case, only in the data directory itself. The file in
// "sub" and the .dbf file survive.
TEST_F(NetuseTest, DelcsillRemovesMatchingFilesInAnyCase) {
  write(dir / "vallal.ntx", "x");
  write(dir / "ORBEK21.NTX", "x");
  write(dir / "vallal.dbf", "x");
  fs::create_directories(dir / "sub");
  write(dir / "sub" / "a.ntx", "x");
  EXPECT_TRUE(DELCSILL(rt, "*.ntx"));
  EXPECT_FALSE(fs::exists(dir / "vallal.ntx"));
  EXPECT_FALSE(fs::exists(dir / "ORBEK21.NTX"));
  EXPECT_TRUE(fs::exists(dir / "vallal.dbf"));
  EXPECT_TRUE(fs::exists(dir / "sub" / "a.ntx"));
  // The directory form, as the program names it from the drive root.
  setenv("ORBEK_ROOT", dir.string().c_str(), 1);
  // The paths are rebuilt from the environment so that ORBEK_ROOT takes effect. They are rebuilt
  // again after unsetenv so later tests see the default mapping.
  rt.setPaths(platform::PathMap::fromEnvironment());
  EXPECT_TRUE(DELCSILL2(rt, "\\sub", "*.NTX"));
  unsetenv("ORBEK_ROOT");
  rt.setPaths(platform::PathMap::fromEnvironment());
  EXPECT_FALSE(fs::exists(dir / "sub" / "a.ntx"));
  // A missing directory is no failure.
  EXPECT_TRUE(DELCSILL2(rt, "nincs", "*.ntx"));
}

// The cases fix the DOS rules. '?' takes exactly one character, '*' any run, matching ignores
// case, and "a*b*c" must find the final c after the later b.
TEST(MaskTest, DosWildcards) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ntx", "vallal.ntx", true},
      {"*.ntx", "VALLAL.NTX", true},
      {"*.ntx", "vallal.ntxx", false},
      {"*.db?", "hibauzen.dbh", true},
      {"*.db?", "vallal.db", false},
      {"valt????.txt", "valt2104.txt", true},
      {"valt????.txt", "valt210.txt", false},
      {"*", "x", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(maskMatches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

}  // namespace
}  // namespace store::test
