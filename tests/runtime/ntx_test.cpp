/*
 * Tests for NtxIndex, a paged B-tree index file of fixed-width keys paired with record numbers.
 * Most tests compare it with a std::set kept in collation order and then record order. Indexes are
 * built from NtxEntries and changed with insert, remove and replace. Each result is read back with
 * first/next, last/prev and seek, while verify(true) checks the tree's structure. Other tests read
 * and patch the little-endian header and page bytes directly, damage files to provoke the
 * corruption error, and fork child processes. The children write concurrently, contend for the
 * lock range, or hit a file size limit in the middle of an update.
 */
#include "runtime/table/ntx.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/error.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

struct Entry {
  Bytes key;
  uint32_t rec;
};

// Collation of the key, then record number: the order the index must keep.
struct EntryLess {
  bool operator()(const Entry& a, const Entry& b) const {
    // compareN runs over a's length only, so both keys must have the same width; every key in
    // these tests is padded or cut to the index's key size.
    int c = cp::compareN(a.key.data(), b.key.data(), a.key.size());
    return c != 0 ? c < 0 : a.rec < b.rec;
  }
};
using Reference = std::set<Entry, EntryLess>;

// Hungarian-looking names in code page 852, upper and lower case, accented
// letters included, short enough to make equal keys common.
class NameGen {
 public:
  // A fixed seed makes every run produce the same names, so a failing sequence repeats exactly.
  explicit NameGen(uint32_t seed) : rng_(seed) {}
  Bytes name(size_t maxLen) {
    static const char* const cons[] = {"B", "C", "Cs", "D", "F", "G", "Gy", "H",   "K", "L",
                                       "M", "N", "Ny", "P", "R", "S", "Sz", "T",   "V", "Zs",
                                       "k", "l", "n",  "r", "s", "t", "z",  "\x9A" /* Ü */};
    static const char* const vow[] = {"a",
                                      "e",
                                      "i",
                                      "o",
                                      "u",
                                      "\xA0" /* á */,
                                      "\x82" /* é */,
                                      "\xA1" /* í */,
                                      "\xA2" /* ó */,
                                      "\x94" /* ö */,
                                      "\x8B" /* ő */,
                                      "\xA3" /* ú */,
                                      "\x81" /* ü */,
                                      "\xFB" /* ű */,
                                      "\xB5" /* Á */,
                                      "A",
                                      "E",
                                      "\x90" /* É */};
    Bytes s;
    // One to three consonant-vowel syllables; one name in four also gets a second word made of a
    // consonant and one of the first five vowels.
    const int syll = 1 + static_cast<int>(rng_() % 3);
    for (int i = 0; i < syll; ++i) {
      s += cons[rng_() % std::size(cons)];
      s += vow[rng_() % std::size(vow)];
    }
    if (rng_() % 4 == 0) s += " " + Bytes(cons[rng_() % std::size(cons)]) + vow[rng_() % 5];
    // Pads with blanks or cuts to exactly maxLen, so the names are ready-made keys of the index's
    // width.
    s.resize(maxLen, ' ');
    return s;
  }
  uint32_t next(uint32_t bound) { return rng_() % bound; }

 private:
  std::mt19937 rng_;
};

class NtxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, giving each test its own directory, which TearDown
    // removes.
    char tmpl[] = "/tmp/ntxtestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const char* name) const { return dir_ + "/" + name; }

  static void build(NtxIndex& ix, Runtime& rt, const std::string& path, int ks,
                    const Reference& ref, bool unique = false, char type = 'C') {
    NtxEntries e(ks);
    for (const Entry& x : ref) e.add(x.key, x.rec);
    // The entries go in already in reference order; the expression text is only stored in the
    // header, and the type defaults to character keys.
    ix.create(rt, path, "vkod+HUNGORD(nev)", ks, 0, unique, e, type);
  }
  static std::vector<Entry> walk(NtxIndex& ix) {
    std::vector<Entry> out;
    // Each step records the cursor's key and record; the loop ends when next reports no further
    // entry.
    for (bool ok = ix.first(); ok; ok = ix.next()) out.push_back({ix.key(), ix.recno()});
    return out;
  }
  static std::vector<Entry> walkBack(NtxIndex& ix) {
    std::vector<Entry> out;
    for (bool ok = ix.last(); ok; ok = ix.prev()) out.push_back({ix.key(), ix.recno()});
    return out;
  }
  static void expectSame(const std::vector<Entry>& got, const Reference& ref) {
    ASSERT_EQ(got.size(), ref.size());
    size_t i = 0;
    for (const Entry& x : ref) {
      ASSERT_EQ(got[i].key, x.key) << "at " << i;
      ASSERT_EQ(got[i].rec, x.rec) << "at " << i;
      ++i;
    }
  }
  static std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
  }

  std::string dir_;
  Runtime rt_;
};

// The header and page fields are little-endian: u16 reads the low byte first, and u32 joins two
// such halves.
unsigned u16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
uint32_t u32(const std::string& b, size_t at) {
  return u16(b, at) | u16(b, at + 2) << 16;
}
void put16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

TEST_F(NtxTest, SmallFileHasTheHeaderAndPageBytesOfTheFormat) {
  Runtime rt;
  NtxEntries e(10);
  e.add("0011234567", 3);
  e.add("0010000001", 7);
  e.add("001", 5);  // padded with blanks
  NtxIndex ix;
  ix.create(rt, file("eltar21.ntx"), "vkod+szemszam", 10, 0, false, e);
  ix.close();

  const std::string b = readFile(file("eltar21.ntx"));
  // Two 1024-byte pages: the header, then a single leaf holding all three keys.
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(u16(b, 0), 6u);     // signature
  EXPECT_EQ(u32(b, 4), 1024u);  // root: the only page
  EXPECT_EQ(u32(b, 8), 0u);     // no free page
  EXPECT_EQ(u16(b, 12), 18u);   // item size
  EXPECT_EQ(u16(b, 14), 10u);   // key size
  EXPECT_EQ(u16(b, 16), 0u);    // decimals
  EXPECT_EQ(u16(b, 18), 50u);   // (50 + 1) * 20 <= 1022
  EXPECT_EQ(u16(b, 20), 25u);
  EXPECT_EQ(std::string(b.c_str() + 22), "vkod+szemszam");
  // Byte 278 is the flag that UniqueIndexKeepsOneEntryPerKey finds set to 1 for a unique index.
  EXPECT_EQ(b[278], 0);

  const size_t page = 1024;
  // A page begins with its item count, followed by 2-byte slot offsets measured from the start of
  // the page.
  EXPECT_EQ(u16(b, page), 3u);
  const char* want[] = {"001       ", "0010000001", "0011234567"};
  const uint32_t recs[] = {5, 7, 3};
  for (int i = 0; i < 3; ++i) {
    // Each item is a 4-byte child page offset, a 4-byte record number and the key: 4 + 4 + 10 = 18
    // bytes. Padded "001" sorts before "0010000001".
    const size_t item = page + u16(b, page + 2 + 2 * i);
    EXPECT_EQ(u32(b, item), 0u) << "leaf items have no child";
    EXPECT_EQ(u32(b, item + 4), recs[i]);
    EXPECT_EQ(b.substr(item + 8, 10), want[i]);
  }
  // The table reserves 51 slots, one more than the 50 maximum, so the first item starts at 2 + 102
  // = 104.
  EXPECT_EQ(u16(b, page + 2), 2u + 51 * 2) << "the first slot follows the 51 offsets";
}

// Another runtime inserts by moving slot offsets, not items: a page's items
// may lie anywhere among its slots, and only the offsets give their order.
TEST_F(NtxTest, ItemsAreReadThroughTheSlotOffsets) {
  NtxEntries e(4);
  for (uint32_t r = 1; r <= 5; ++r) e.add("K00" + std::to_string(r), r);
  NtxIndex ix;
  ix.create(rt_, file("perm.ntx"), "k", 4, 0, false, e);
  ix.close();
  std::string b = readFile(file("perm.ntx"));
  // With key size 4, each item is 4 + 4 + 4 = 12 bytes.
  const size_t page = 1024, itemSize = 12;
  // Reverse the physical order of the six used slots, offsets following.
  std::vector<std::string> items;
  std::vector<unsigned> offs;
  for (int i = 0; i <= 5; ++i) {
    offs.push_back(u16(b, page + 2 + 2 * i));
    items.push_back(b.substr(page + offs.back(), itemSize));
  }
  for (int i = 0; i <= 5; ++i) {
    // Slot i takes slot 5-i's offset, and item i is written at that place, so the items' physical
    // positions reverse while each slot still reaches its own item.
    put16(b, page + 2 + 2 * i, offs[5 - i]);
    b.replace(page + offs[5 - i], itemSize, items[i]);
  }
  writeFile(file("perm.ntx"), b);
  ix.open(rt_, file("perm.ntx"), false, false);
  std::vector<uint32_t> recs;
  for (bool ok = ix.first(); ok; ok = ix.next()) recs.push_back(ix.recno());
  EXPECT_EQ(recs, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  // "K000" sorts before all five keys, so a hard seek for the prefix "K00" stops on record 9
  // first. The insert must shift the permuted offsets correctly for this to hold.
  ASSERT_TRUE(ix.insert("K000", 9));
  ASSERT_TRUE(ix.seek("K00", false));
  EXPECT_EQ(ix.recno(), 9u);
  ix.verify(true);
}

TEST_F(NtxTest, MaxItemsFollowTheKeySize) {
  struct Case {
    int keySize, maxItems;
  } cases[] = {{1, 90}, {3, 76}, {10, 50}, {14, 40}, {64, 12}, {100, 8}, {256, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ntxMaxItems(c.keySize), c.maxItems) << c.keySize;
    const int m = c.maxItems;
    // The bounds admit the largest count that fits, or one below it. For key size 1, 91*11 = 1001
    // and 92*11 = 1012 both fit in 1022 but 93*11 = 1023 does not, and the expected 90 is one
    // below the largest fitting 91.
    EXPECT_LE((m + 1) * (c.keySize + 10), 1022);
    EXPECT_GT((m + 3) * (c.keySize + 10), 1022);
  }
}

TEST_F(NtxTest, BulkBuildWalksInCollationOrderBothWaysAndSurvivesReopen) {
  NameGen g(7);
  Reference ref;
  for (uint32_t r = 1; r <= 4000; ++r)
    ref.insert({"0" + Bytes(1, char('1' + g.next(3))) + g.name(12), r});
  NtxIndex ix;
  build(ix, rt_, file("orbek21.ntx"), 14, ref);
  ix.verify(true);
  expectSame(walk(ix), ref);
  auto back = walkBack(ix);
  std::reverse(back.begin(), back.end());
  expectSame(back, ref);
  // Stepping back past the first entry leaves the cursor at bof.
  EXPECT_TRUE(ix.bof());

  ix.close();
  NtxIndex again;
  // With the third argument true the index is read-only, and an insert raises the write error
  // instead of returning false.
  again.open(rt_, file("orbek21.ntx"), true);
  EXPECT_EQ(again.keyExpr(), "vkod+HUNGORD(nev)");
  EXPECT_EQ(again.keySize(), 14);
  again.verify(true);
  expectSame(walk(again), ref);
  try {
    again.insert("x", 1);
    ADD_FAILURE() << "read-only index took an insert";
  } catch (const RtError& e) {
    EXPECT_EQ(e.info().genCode, gen::WRITE);
  }
}

// Narrow keys give wide pages; wide keys give pages of eight items and a
// deep tree, where branch pages split, borrow and merge often.
TEST_F(NtxTest, RandomInsertsAndRemovesKeepTheTreeEqualToAMultiset) {
  for (int ks : {8, 100}) {
    SCOPED_TRACE(ks);
    NameGen g(11);
    Reference ref;
    for (uint32_t r = 1; r <= 2000; ++r) ref.insert({g.name(ks), r});
    NtxIndex ix;
    build(ix, rt_, file("n.ntx"), ks, ref);
    uint32_t nextRec = 2001;
    for (int batch = 0; batch < 12; ++batch) {
      // Early batches mostly grow the tree, later ones mostly shrink it.
      const uint32_t insertShare = batch < 6 ? 70 : 20;
      for (int op = 0; op < 600; ++op) {
        // When the reference is empty an insert is forced, so a removal never draws from an empty
        // set.
        if (g.next(100) < insertShare || ref.empty()) {
          // Reuse a present key often, so equal keys pile up.
          Bytes k = !ref.empty() && g.next(2) ? std::next(ref.begin(), g.next(ref.size()))->key
                                              : g.name(ks);
          ASSERT_TRUE(ix.insert(k, nextRec));
          ref.insert({k, nextRec++});
        } else {
          auto it = std::next(ref.begin(), g.next(ref.size()));
          ASSERT_TRUE(ix.remove(it->key, it->rec));
          ref.erase(it);
        }
      }
      // Removing an absent entry, or inserting a key and record pair already present, returns
      // false.
      EXPECT_FALSE(ix.remove("nosuchkey", 1));
      if (!ref.empty()) {
        EXPECT_FALSE(ix.insert(ref.begin()->key, ref.begin()->rec)) << "no twins";
      }
      ix.verify(true);
      expectSame(walk(ix), ref);
    }
    auto back = walkBack(ix);
    std::reverse(back.begin(), back.end());
    expectSame(back, ref);
  }
}

TEST_F(NtxTest, FreedPagesAreReusedBeforeTheFileGrows) {
  NameGen g(3);
  Reference ref;
  NtxIndex ix;
  // The reference is still empty here, so the index starts with no entries.
  build(ix, rt_, file("f.ntx"), 10, ref);
  std::vector<Entry> order;
  for (uint32_t r = 1; r <= 3000; ++r) order.push_back({g.name(10), r});
  for (const Entry& x : order) {
    ix.insert(x.key, x.rec);
    ref.insert(x);
  }
  const auto peak = fs::file_size(file("f.ntx"));
  for (const Entry& x : ref) ASSERT_TRUE(ix.remove(x.key, x.rec));
  // Removing every entry leaves the file at its peak size; the emptied pages stay in the file.
  EXPECT_EQ(fs::file_size(file("f.ntx")), peak);
  EXPECT_FALSE(ix.first());
  EXPECT_TRUE(ix.eof());
  EXPECT_TRUE(ix.bof());
  ix.verify(true);
  // The same inserts again need the same pages, all from the free list.
  for (const Entry& x : order) ix.insert(x.key, x.rec);
  EXPECT_EQ(fs::file_size(file("f.ntx")), peak);
  expectSame(walk(ix), ref);
  ix.verify(true);
}

TEST_F(NtxTest, SeeksFindPrefixesAndStandOnTheNextGreaterWhenSoft) {
  Reference ref;
  // Key size 11 is three digits plus eight letters; records 1 and 2 share a key.
  const char* names[] = {"001KOVACS  ", "001KOVACS  ", "001NAGY    ",
                         "002ABA     ", "002SZABO   ", "003TOTH    "};
  uint32_t r = 1;
  for (const char* n : names) ref.insert({n, r++});
  NtxIndex ix;
  build(ix, rt_, file("s.ntx"), 11, ref);

  struct Case {
    const char* prefix;
    bool soft, found;
    const char* key;  // nullptr: eof
    uint32_t rec;
  } cases[] = {
      {"001KOVACS", false, true, "001KOVACS  ", 1},  // the first of equal keys
      {"001", false, true, "001KOVACS  ", 1},
      {"002", true, true, "002ABA     ", 4},
      {"001M", false, false, nullptr, 0},
      {"001M", true, false, "001NAGY    ", 3},
      {"002T", true, false, "003TOTH    ", 6},
      {"004", true, false, nullptr, 0},  // past the last key
      {"0", false, true, "001KOVACS  ", 1},
      {"", false, true, "001KOVACS  ", 1},
      {"003TOTH      longer than the key", false, true, "003TOTH    ", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(ix.seek(c.prefix, c.soft), c.found);
    if (!c.key) {
      EXPECT_TRUE(ix.eof());
      continue;
    }
    ASSERT_FALSE(ix.eof());
    EXPECT_EQ(ix.key(), c.key);
    EXPECT_EQ(ix.recno(), c.rec);
  }
  ASSERT_TRUE(ix.seek("001KOVACS", false));
  ASSERT_TRUE(ix.next());
  EXPECT_EQ(ix.recno(), 2u);
  // find needs both the key and the record; a miss leaves the cursor at eof.
  EXPECT_TRUE(ix.find("001KOVACS", 2));
  EXPECT_FALSE(ix.find("001KOVACS", 3));
  EXPECT_TRUE(ix.eof());
}

TEST_F(NtxTest, CursorMovesOnAfterItsEntryChanges) {
  Reference ref;
  for (uint32_t r = 1; r <= 500; ++r) {
    char k[8];
    // Record r holds key 2r in five digits: keys 00002 to 01000, all even.
    std::snprintf(k, sizeof k, "%05u", r * 2);
    ref.insert({k, r});
  }
  NtxIndex ix;
  build(ix, rt_, file("c.ntx"), 5, ref);
  ASSERT_TRUE(ix.seek("00500", false));  // record 250
  // The cursor still stands on the removed entry's place, and the odd key 00501 now fills the gap
  // after it.
  ASSERT_TRUE(ix.remove("00500", 250));
  ASSERT_TRUE(ix.insert("00501", 9999));
  ASSERT_TRUE(ix.next()) << "the entry went away: next is the one after it";
  EXPECT_EQ(ix.key(), "00501");
  ASSERT_TRUE(ix.prev());
  EXPECT_EQ(ix.key(), "00498");
  ASSERT_TRUE(ix.remove("00498", 249));
  ASSERT_TRUE(ix.prev());
  EXPECT_EQ(ix.key(), "00496");
  ASSERT_TRUE(ix.next());
  EXPECT_EQ(ix.key(), "00501");
  // prev from 00501 reaches 00496, first succeeds, and prev from the first entry fails, so the
  // whole chain is false and leaves bof set.
  EXPECT_FALSE(ix.prev() && ix.first() && ix.prev());
  EXPECT_TRUE(ix.bof());
  EXPECT_EQ(ix.key(), "00002") << "bof stays on the first entry";
  ASSERT_TRUE(ix.last());
  EXPECT_FALSE(ix.next());
  EXPECT_TRUE(ix.eof());
  ASSERT_TRUE(ix.prev()) << "back from eof: the last entry";
  EXPECT_EQ(ix.key(), "01000");
  // Bytes 2 and 3 of the header hold a change counter, read here before the replace.
  const unsigned version = u16(readFile(file("c.ntx")), 2);
  ASSERT_TRUE(ix.replace("01000", "00000", 500));
  EXPECT_EQ(u16(readFile(file("c.ntx")), 2), version + 1) << "one change, one version";
  ASSERT_TRUE(ix.first());
  EXPECT_EQ(ix.recno(), 500u);
  ASSERT_TRUE(ix.last());
  // Record 500's key 01000 became 00000, so it is now first and 00998 is last.
  EXPECT_EQ(ix.key(), "00998");
}

TEST_F(NtxTest, UniqueIndexKeepsOneEntryPerKey) {
  NtxEntries e(3);
  // Three records share "001"; the unique index keeps only record 2, the lowest record number.
  for (uint32_t r : {5u, 2u, 9u}) e.add("001", r);
  e.add("002", 4);
  NtxIndex ix;
  ix.create(rt_, file("vallal.ntx"), "vkod", 3, 0, true, e);
  EXPECT_EQ(readFile(file("vallal.ntx"))[278], 1);
  ASSERT_TRUE(ix.seek("001", false));
  EXPECT_EQ(ix.recno(), 2u) << "the first record of equal keys";
  ASSERT_TRUE(ix.next());
  EXPECT_EQ(ix.key(), "002");
  EXPECT_FALSE(ix.insert("001", 1));
  // remove matches on both key and record, so record 5, which the unique index never kept, is not
  // found.
  EXPECT_FALSE(ix.remove("001", 5)) << "the key belongs to another record";
  EXPECT_TRUE(ix.remove("001", 2));
  EXPECT_FALSE(ix.seek("001", false)) << "gone, even though other records hold the key";
  EXPECT_TRUE(ix.insert("001", 9));
  // The replace fails because "001" belongs to record 9, yet "002" has already been removed by
  // then.
  EXPECT_FALSE(ix.replace("002", "001", 4)) << "the new key is taken";
  EXPECT_FALSE(ix.seek("002", false)) << "the old key went all the same";
  EXPECT_TRUE(ix.replace("001", "003", 9));
  EXPECT_TRUE(ix.seek("003", false));
  EXPECT_EQ(ix.recno(), 9u);
  EXPECT_FALSE(ix.seek("001", false));
  ix.verify(true);
}

TEST_F(NtxTest, NumericAndDateKeysOrderByValue) {
  // Negative numbers turn into characters below '0', so byte order puts them before zero and the
  // positives. -0.001 at two decimals rounds to zero and gets the zero key.
  EXPECT_EQ(ntxKeyOf(Value::num(-7, 9, 0), 9, 0), ",,,,,,,,%");
  EXPECT_EQ(ntxKeyOf(Value::num(1234, 9, 0), 9, 0), "000001234");
  EXPECT_EQ(ntxKeyOf(Value::num(-1.5, 6, 2), 6, 2), ",,+.',");
  EXPECT_EQ(ntxKeyOf(Value::num(-0.001, 6, 2), 6, 2), "000.00") << "rounds to zero";
  EXPECT_EQ(ntxKeyOf(Value::date(makeDate(2021, 3, 9)), 8, 0), "20210309");
  // An empty date gives all blanks, which sort before any real date.
  EXPECT_EQ(ntxKeyOf(Value::date(Date{}), 8, 0), "        ");
  EXPECT_EQ(ntxKeyOf(Value::str("ab"), 4, 0), "ab  ");
  EXPECT_EQ(ntxKeyOf(Value::str("abcdef"), 4, 0), "abcd");
  EXPECT_EQ(ntxKeyOf(Value::logical(true), 1, 0), "T");

  struct Info {
    Value v;
    char type;
    int size, dec;
  } infos[] = {{Value::str("abc"), 'C', 3, 0},
               {Value::num(1, 9, 2), 'N', 9, 2},
               {Value::date(makeDate(2021, 1, 1)), 'D', 8, 0},
               {Value::logical(false), 'L', 1, 0},
               {Value::nil(), 'U', 0, 0}};
  for (const Info& i : infos) {
    // ntxKeyInfo gives a value's key type letter, width and decimals; NIL gives type U and width
    // 0.
    NtxKeyInfo k = ntxKeyInfo(i.v);
    EXPECT_EQ(k.type, i.type);
    EXPECT_EQ(k.size, i.size);
    EXPECT_EQ(k.dec, i.dec);
  }

  const double values[] = {-1000, 1234.5, -7, 0, 0.25, -0.25, 999999.99, -999999.99, 7, -7.01, 3};
  NtxEntries e(10);
  uint32_t r = 1;
  for (double v : values) e.add(ntxKeyOf(Value::num(v, 10, 2), 10, 2), r++);
  NtxIndex ix;
  ix.create(rt_, file("num.ntx"), "osszeg", 10, 2, false, e, 'N');
  std::vector<double> got;
  // Records were numbered from 1 in the order of values, so the record number finds the original
  // value.
  for (bool ok = ix.first(); ok; ok = ix.next()) got.push_back(values[ix.recno() - 1]);
  std::vector<double> want(std::begin(values), std::end(values));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // -8 sorts just before -7.01, so prev from -7.01 lands on record 99.
  ASSERT_TRUE(ix.insert(ntxKeyOf(Value::num(-8, 10, 2), 10, 2), 99));
  ASSERT_TRUE(ix.seek(ntxKeyOf(Value::num(-7.01, 10, 2), 10, 2), false));
  ASSERT_TRUE(ix.prev());
  EXPECT_EQ(ix.recno(), 99u);
}

TEST_F(NtxTest, AnotherProcessSeesTheChangesOfAWriter) {
  Reference ref;
  NameGen g(5);
  for (uint32_t r = 1; r <= 3000; ++r) ref.insert({g.name(10), r});
  {
    NtxIndex ix;
    build(ix, rt_, file("shared.ntx"), 10, ref);
  }
  NtxIndex reader;
  // The reader opens with the third argument true, as in the read-only test, and the fourth true,
  // as every index does here when another process shares the file.
  reader.open(rt_, file("shared.ntx"), true, true);
  ASSERT_FALSE(reader.seek("ZZZZNEW", false));
  walk(reader);  // every page now cached
  // The header's change counter is read straight from disk, before the child writes.
  const unsigned versionBefore = u16(readFile(file("shared.ntx")), 2);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child makes its own Runtime and index. It exits 0 only if every insert and remove returned
  // true, 2 on a false return, and 1 on an exception. _exit skips the forked copy of the test
  // process's exit handlers.
  if (pid == 0) {
    int rc = 1;
    try {
      Runtime rt;
      NtxIndex w;
      w.open(rt, file("shared.ntx"), false, true);
      bool ok = w.insert("ZZZZNEW", 4242);
      for (const Entry& x : ref)
        if (x.rec % 3 == 0) ok = ok && w.remove(x.key, x.rec);
      rc = ok ? 0 : 2;
    } catch (...) {
    }
    _exit(rc);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(u16(readFile(file("shared.ntx")), 2), versionBefore);

  // The reader read its pages before the child's changes, yet it must return the new key and drop
  // the removed ones.
  ASSERT_TRUE(reader.seek("ZZZZNEW", false));
  EXPECT_EQ(reader.recno(), 4242u);
  for (auto it = ref.begin(); it != ref.end();) it = it->rec % 3 == 0 ? ref.erase(it) : ++it;
  // Stored keys are padded to the key size of 10.
  ref.insert({Bytes("ZZZZNEW   "), 4242});
  expectSame(walk(reader), ref);
  reader.verify(true);
}

TEST_F(NtxTest, TwoWritersAtOnceLoseNoEntry) {
  {
    NtxIndex ix;
    build(ix, rt_, file("busy.ntx"), 8, {});
  }
  // Each writer makes 400 inserts, and every fifth step removes an entry three places back, 80
  // removals in all. The record numbers run from 1 and from 100000, so the two writers never
  // collide.
  auto writer = [&](uint32_t from, NtxIndex& ix) {
    NameGen g(from);
    std::vector<Entry> mine;
    bool ok = true;
    for (uint32_t i = 0; i < 400; ++i) {
      mine.push_back({g.name(8), from + i});
      ok = ix.insert(mine.back().key, from + i) && ok;
      if (i % 5 == 4) ok = ix.remove(mine[i - 3].key, mine[i - 3].rec) && ok;
    }
    return ok;
  };
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);  // never outlive a stuck test
    int rc = 1;
    try {
      Runtime rt;
      NtxIndex ix;
      ix.open(rt, file("busy.ntx"), false, true);
      rc = writer(100000, ix) ? 0 : 2;
    } catch (...) {
    }
    _exit(rc);
  }
  NtxIndex ix;
  ix.open(rt_, file("busy.ntx"), false, true);
  EXPECT_TRUE(writer(1, ix));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ix.verify(true);
  // 800 inserted, 160 of them removed again by their writer.
  EXPECT_EQ(walk(ix).size(), 640u);
}

TEST_F(NtxTest, ReadersHoldTheSharedLockAndWritersTheExclusiveOne) {
  Reference ref;
  for (uint32_t r = 1; r <= 100; ++r) ref.insert({std::to_string(1000 + r), r});
  {
    NtxIndex ix;
    build(ix, rt_, file("lock.ntx"), 4, ref);
  }
  NtxIndex ix;
  ix.open(rt_, file("lock.ntx"), false, true);
  // A second open of the same file stands for another process and probes the index's lock range.
  platform::File other;
  int err = 0;
  ASSERT_TRUE(other.open(file("lock.ntx"), platform::File::Mode::ReadWrite, err));
  auto writerCouldLock = [&] {
    // The third argument true asks for the exclusive lock; if granted, it is released at once so
    // the probe changes nothing.
    bool got = other.tryLock(kNtxLockOffset, kNtxLockLength, true);
    if (got) other.unlock(kNtxLockOffset, kNtxLockLength);
    return got;
  };
  auto readerCouldLock = [&] {
    bool got = other.tryLock(kNtxLockOffset, kNtxLockLength, false);
    if (got) other.unlock(kNtxLockOffset, kNtxLockLength);
    return got;
  };
  ASSERT_TRUE(ix.first());
  EXPECT_TRUE(writerCouldLock()) << "no lock kept between operations";
  {
    NtxIndex::ReadScope scope(ix);
    EXPECT_FALSE(writerCouldLock());
    EXPECT_TRUE(readerCouldLock());
    // The insert needs the exclusive lock and must give the shared lock back when it finishes.
    ASSERT_TRUE(ix.insert("1050", 555));  // an update inside a walk
    EXPECT_FALSE(writerCouldLock()) << "the shared lock is back after the update";
    ASSERT_TRUE(ix.next());
    // The update did not move the cursor: after 1001 comes 1002.
    EXPECT_EQ(ix.key(), "1002");
    // This shared lock outlives the scope and blocks the remove below.
    ASSERT_TRUE(other.tryLock(kNtxLockOffset, kNtxLockLength, false));
  }
  // Another description holds the shared lock: an update must wait for it.
  std::atomic<bool> released{false};
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
    other.unlock(kNtxLockOffset, kNtxLockLength);
  });
  // The remove can only finish after the thread lets go, 50 ms later, so released being true shows
  // it waited.
  EXPECT_TRUE(ix.remove("1050", 555));
  EXPECT_TRUE(released);
  release.join();
  ix.verify(true);
}

// A full disk: the update that cannot grow the file raises the write error
// and leaves the tree on disk as it was before that update.
TEST_F(NtxTest, WriteFailureRaisesAndKeepsTheOldTree) {
  NameGen g(21);
  Reference ref;
  for (uint32_t r = 1; r <= 1000; ++r) ref.insert({g.name(10), r});
  {
    NtxIndex ix;
    build(ix, rt_, file("full.ntx"), 10, ref);
  }
  std::vector<Entry> more;
  for (uint32_t r = 1001; r <= 3000; ++r) more.push_back({g.name(10), r});
  // The child may grow the file by at most three 1024-byte pages.
  const auto limit = fs::file_size(file("full.ntx")) + 3 * 1024;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &rl);
    int done = 0;
    try {
      Runtime rt;
      NtxIndex ix;
      ix.open(rt, file("full.ntx"), false, true);
      for (const Entry& x : more) {
        ix.insert(x.key, x.rec);
        ++done;
      }
      _exit(255);
    } catch (const RtError& e) {
      // A write error exits with the count of finished inserts modulo 250, any other RtError with
      // 254, and finishing everything with 255.
      _exit(e.info().genCode == gen::WRITE ? done % 250 : 254);
    }
    _exit(253);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  ASSERT_LT(code, 250) << "the write error, after some inserts that fitted";
  // The child managed `done` inserts; `done % 250` identifies it here, as
  // fewer than 250 inserts fit into three pages' growth.
  for (int i = 0; i < code; ++i) ref.insert(more[i]);
  NtxIndex ix;
  ix.open(rt_, file("full.ntx"), false);
  ix.verify(true);
  expectSame(walk(ix), ref);
}

// Each case damages a good file; opening, walking and seeking must end in
// the corruption error, never in a crash or an endless loop.
TEST_F(NtxTest, CorruptFilesRaiseTheCorruptionError) {
  NameGen g(9);
  Reference ref;
  for (uint32_t r = 1; r <= 600; ++r) ref.insert({g.name(10), r});
  {
    NtxIndex ix;
    build(ix, rt_, file("good.ntx"), 10, ref);
  }
  const std::string good = readFile(file("good.ntx"));
  // The root's offset is at header byte 4; its first slot's child offset being nonzero shows the
  // tree has two levels.
  const uint32_t root = u32(good, 4);
  // That child offset is nonzero here, confirming a branch root above leaves.
  ASSERT_GT(u32(good, root + u16(good, root + 2)), 0u) << "a two-level tree";
  const uint32_t leaf = u32(good, root + u16(good, root + 2));

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated header", [](std::string& b) { b.resize(700); }},
      {"truncated pages", [](std::string& b) { b.resize(b.size() / 2 + 100); }},
      {"signature", [](std::string& b) { put16(b, 0, 7); }},
      {"item size", [](std::string& b) { put16(b, 12, 30); }},
      {"max items", [](std::string& b) { put16(b, 18, 200); }},
      {"root outside the file", [](std::string& b) { put32(b, 4, 1024 * 5000); }},
      {"root not on a page", [](std::string& b) { put32(b, 4, 1500); }},
      {"root is the header", [](std::string& b) { put32(b, 4, 0); }},
      {"item count over max", [root](std::string& b) { put16(b, root, 51); }},
      {"leaf item count over max", [leaf](std::string& b) { put16(b, leaf, 60000); }},
      {"item offset outside the page", [leaf](std::string& b) { put16(b, leaf + 4, 1020); }},
      {"root its own child", [root](std::string& b) { put32(b, root + u16(b, root + 2), root); }},
      {"cycle between pages",
       [root, leaf](std::string& b) {
         // Pointing every child slot of the leaf back at the root makes a loop in the tree.
         for (unsigned i = 0; i <= u16(b, leaf); ++i)
           put32(b, leaf + u16(b, leaf + 2 + 2 * i), root);
       }},
      {"child outside the file",
       [root](std::string& b) { put32(b, root + u16(b, root + 4), 1024u * 100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    c.damage(b);
    writeFile(file("bad.ntx"), b);
    int code = 0;
    try {
      NtxIndex ix;
      ix.open(rt_, file("bad.ntx"), false);
      int steps = 0;
      // The step caps end a walk that a damaged file could make endless, so the case fails instead
      // of hanging.
      for (bool ok = ix.first(); ok && steps < 100000; ok = ix.next()) ++steps;
      for (bool ok = ix.last(); ok && steps < 200000; ok = ix.prev()) ++steps;
      ix.seek(ref.rbegin()->key, true);
      ix.verify();
    } catch (const RtError& e) {
      code = e.info().genCode;
      // The error also carries the subsystem and the damaged file's name.
      EXPECT_EQ(e.info().subSystem, "DBF");
      EXPECT_EQ(e.info().fileName, file("bad.ntx"));
    }
    EXPECT_EQ(code, gen::CORRUPTION);
  }
}

TEST_F(NtxTest, FailedOpenAndCreateRaiseTheirErrors) {
  NtxIndex ix;
  try {
    ix.open(rt_, file("missing.ntx"), true);
    FAIL();
  } catch (const RtError& e) {
    EXPECT_EQ(e.info().genCode, gen::OPEN);
  }
  NtxEntries e(5);
  try {
    // The missing directories make the create fail with the create error.
    ix.create(rt_, dir_ + "/no/such/dir/x.ntx", "k", 5, 0, false, e);
    FAIL();
  } catch (const RtError& err) {
    EXPECT_EQ(err.info().genCode, gen::CREATE);
  }
  // An old index stays whole until the new one is complete.
  ix.create(rt_, file("x.ntx"), "k", 5, 0, false, e);
  ix.close();
  // The single directory entry is x.ntx itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

}  // namespace
}  // namespace rt
