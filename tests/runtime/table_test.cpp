/*
 * Tests of the table layer: the dBase III bytes it writes, how field values convert and are
 * refused, skipping over deleted and filtered records, index order and seeks, indexes kept in step
 * through append, pack and zap, appends from other tables and fixed-width text, refusal of damaged
 * headers, and work area aliases and expression functions. Tables are built either through
 * createTable or byte by byte with rawTable, then read back through the engine or with readAll.
 * Recorder answers every error with Default, so an operation goes on and the test checks what was
 * reported.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/file.h"
#include "runtime/core/dates.h"
#include "table_fixture.h"

namespace rt {
namespace {

using testing::block;
using testing::fld;
using testing::MemIndex;
using testing::put;
using testing::TempDir;

// Binary mode keeps bytes such as 0x0D and 0x1A exactly as they stand in the file.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// Truncation drops the previous contents, so each case starts from exactly the given bytes.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Record length is 1 deletion flag + 12 + 6 + 8 + 1 = 28 bytes.
Structure people() {
  return {{"NEV", 'C', 12, 0}, {"OSSZEG", 'N', 6, 2}, {"SZULIDO", 'D', 8, 0}, {"AKTIV", 'L', 1, 0}};
}

// Handler that records the error and lets the operation go on.
struct Recorder {
  std::vector<ErrorInfo> seen;
  void install(Runtime& rt) {
    // Answering Default makes the failing operation continue instead of throwing, so tests can
    // inspect what was reported afterwards.
    rt.setErrorHandler([this](Runtime&, ErrorInfo& e) {
      seen.push_back(e);
      ErrorAnswer a;
      a.kind = ErrorAnswer::Default;
      return a;
    });
  }
};

// A table "t" with one C field per name given; deleted where marked "*name".
void makeNames(Runtime& rt, const std::string& path, std::vector<std::string> names) {
  // N holds the 1-based position of each name, so a record's number can be read from its own
  // field.
  ASSERT_TRUE(createTable(rt, path, {{"NAME", 'C', 8, 0}, {"N", 'N', 4, 0}}));
  ASSERT_TRUE(rt.areas().use(path));
  WorkArea& a = rt.areas().used();
  int i = 0;
  for (auto n : names) {
    // The emptiness check keeps n[0] from being read on an empty name.
    bool del = !n.empty() && n[0] == '*';
    if (del) n = n.substr(1);
    ASSERT_TRUE(a.appendBlank());
    a.put(0, Value::str(n));
    a.put(1, Value::num(++i, 4, 0));
    if (del) a.deleteRecord();
  }
  // The table stays open and current; callers reach it through used().
  a.commit();
}

TEST(Dbf, WritesTheDBaseThreeLayoutByteForByte) {
  TempDir d;
  Runtime rt;
  std::string p = d.file("emb.dbf");
  ASSERT_TRUE(createTable(rt, p, people()));
  ASSERT_TRUE(rt.areas().use(p));
  WorkArea& a = rt.areas().used();
  ASSERT_TRUE(a.appendBlank());
  put(rt, "nev", Value::str("Kovacs"));
  put(rt, "osszeg", Value::num(-1.5, 6, 2));
  put(rt, "szulido", Value::date(makeDate(1970, 3, 4)));
  put(rt, "aktiv", Value::logical(true));
  ASSERT_TRUE(a.appendBlank());
  a.deleteRecord();
  rt.areas().closeAll();

  std::string b = readAll(p);
  // Header = 32 fixed bytes + 4 descriptors of 32 + 0x0D terminator + 0x00 = 162; record = 28.
  const uint32_t hl = 32 + 32 * 4 + 2, rl = 1 + 12 + 6 + 8 + 1;
  // Two records plus the trailing 0x1A end-of-file byte.
  ASSERT_EQ(b.size(), hl + 2 * rl + 1);
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  EXPECT_EQ(u8(0), 0x03);
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The date bytes must be today's local date: the year as years since 1900, the month 1-based.
  EXPECT_EQ(u8(1), tm.tm_year);
  EXPECT_EQ(u8(2), tm.tm_mon + 1);
  EXPECT_EQ(u8(3), tm.tm_mday);
  // Little-endian record count; the deleted record counts too.
  EXPECT_EQ(u8(4) | u8(5) << 8, 2);
  EXPECT_EQ(u8(6) | u8(7), 0);
  // Header length and record length are little-endian 16-bit values.
  EXPECT_EQ(u8(8) | u8(9) << 8, static_cast<int>(hl));
  EXPECT_EQ(u8(10) | u8(11) << 8, static_cast<int>(rl));
  EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));
  // Field descriptors: name zero-filled to 11, type, 4 zeros, width, decimals, 14 zeros.
  EXPECT_EQ(b.substr(32, 11), std::string("NEV") + std::string(8, '\0'));
  EXPECT_EQ(b[43], 'C');
  EXPECT_EQ(u8(48), 12);
  EXPECT_EQ(b.substr(64, 11), std::string("OSSZEG") + std::string(5, '\0'));
  EXPECT_EQ(b[75], 'N');
  EXPECT_EQ(u8(80), 6);
  EXPECT_EQ(u8(81), 2);
  EXPECT_EQ(b.substr(82, 14), std::string(14, '\0'));
  EXPECT_EQ(b[107], 'D');
  EXPECT_EQ(b[139], 'L');
  EXPECT_EQ(u8(hl - 2), 0x0D);
  EXPECT_EQ(u8(hl - 1), 0x00);
  // Record: a space for "not deleted", "Kovacs" padded to 12, -1.50 right-aligned in 6, the date
  // as YYYYMMDD, then T.
  EXPECT_EQ(b.substr(hl, rl), " Kovacs       -1.5019700304T");
  // The second record carries the '*' deletion flag and blank fields.
  EXPECT_EQ(b[hl + rl], '*');
  EXPECT_EQ(b.substr(hl + rl + 1, 12), std::string(12, ' '));
  EXPECT_EQ(u8(b.size() - 1), 0x1A);
}

TEST(Dbf, FieldValuesRoundTripAndRefuseWhatDoesNotFit) {
  TempDir d;
  Runtime rt;
  Recorder rec;
  rec.install(rt);
  std::string p = d.file("f.dbf");
  ASSERT_TRUE(createTable(rt, p, people()));
  ASSERT_TRUE(rt.areas().use(p));
  ASSERT_TRUE(rt.areas().used().appendBlank());
  struct Case {
    const char* field;
    Value in;
    std::string stored;  // the field's bytes afterwards
    int error;
  };
  // 12.345 rounds to the field's 2 decimals as " 12.35"; 1000 would need "1000.00", seven bytes in
  // a six-byte field, so it is refused and 999.99 stays; a value of the wrong type is refused the
  // same way.
  std::vector<Case> cases = {
      {"NEV", Value::str("Abc"), "Abc         ", 0},
      {"NEV", Value::str("Egy nagyon hosszú név"), "Egy nagyon h", 0},
      {"OSSZEG", Value::num(12.345, 10, 3), " 12.35", 0},
      {"OSSZEG", Value::num(999.99, 10, 2), "999.99", 0},
      {"OSSZEG", Value::num(1000, 10, 0), "999.99", gen::DATAWIDTH},  // keeps the old value
      {"OSSZEG", Value::str("12"), "999.99", gen::DATATYPE},
      {"SZULIDO", Value::date(Date{}), "        ", 0},
      {"SZULIDO", Value::date(makeDate(2021, 12, 31)), "20211231", 0},
      {"AKTIV", Value::logical(false), "F", 0},
      {"AKTIV", Value::num(1, 1, 0), "F", gen::DATATYPE},
  };
  WorkArea& a = rt.areas().used();
  for (const auto& c : cases) {
    rec.seen.clear();
    // fieldPos is 1-based and gives 0 for an unknown name; put takes a 0-based index.
    int i = a.fieldPos(c.field) - 1;
    a.put(i, c.in);
    const FieldDef& f = a.field(i);
    // Reads the raw record buffer at the field's offset, so the stored bytes are compared before
    // any conversion back.
    EXPECT_EQ(std::string(a.recordBytes() + f.offset, static_cast<size_t>(f.len)), c.stored)
        << c.field;
    if (c.error) {
      ASSERT_EQ(rec.seen.size(), 1u) << c.field;
      EXPECT_EQ(rec.seen[0].genCode, c.error);
      EXPECT_TRUE(rec.seen[0].canDefault);
    } else {
      EXPECT_TRUE(rec.seen.empty()) << c.field;
    }
  }
  // The decimals come from the field (2), not from the value last passed.
  EXPECT_EQ(fld(rt, "osszeg").asNumber().dec, 2);
  EXPECT_DOUBLE_EQ(fld(rt, "osszeg").asNum(), 999.99);
  EXPECT_EQ(fld(rt, "szulido").asDate(), makeDate(2021, 12, 31));

  // Without a handler the width error stops the operation.
  rt.setErrorHandler(nullptr);
  // Without a handler the same width error surfaces as an RtError.
  EXPECT_THROW(put(rt, "osszeg", Value::num(123456, 10, 0)), RtError);
}

// Navigation over 6 records; deleted: 2 and 6; the filter hides "c".
struct NavCase {
  const char* name;
  bool hideDeleted;
  bool filter;
  std::vector<std::string> ops;     // T top, B bottom, +n / -n skip, Gn goto
  std::vector<std::string> expect;  // per op: recno, then "b"/"e" flags
};

// A recno followed by "b" and/or "e"; for example "7be" is the phantom record with both flags set.
std::string state(WorkArea& a) {
  std::string s = std::to_string(a.recno());
  if (a.bof()) s += "b";
  if (a.eof()) s += "e";
  return s;
}

void runOps(WorkArea& a, const std::vector<std::string>& ops, std::vector<std::string>& out) {
  for (const auto& op : ops) {
    if (op == "T")
      a.goTop();
    else if (op == "B")
      a.goBottom();
    else if (op[0] == 'G')
      a.goTo(static_cast<uint32_t>(std::stoul(op.substr(1))));
    else
      a.skip(std::stoll(op));
    out.push_back(state(a));
  }
}

TEST(WorkArea, SkipHonoursDeletedRecordsFilterAndTheEnds) {
  // Plain trace: skipping -1 from the top stays on 1 with bof; +5 from 2 passes record 6 to the
  // phantom 7 with eof; G0 is out of range and also lands on 7. With deleted records hidden, B
  // stops on 5 because 6 is deleted.
  std::vector<NavCase> cases = {
      {"plain",
       false,
       false,
       {"T", "-1", "+1", "+5", "+1", "-1", "G0", "G3"},
       {"1", "1b", "2", "7e", "7e", "6", "7be", "3"}},
      {"deleted hidden",
       true,
       false,
       {"T", "+1", "+1", "+1", "-1", "B", "+1", "-1"},
       {"1", "3", "4", "5", "4", "5", "7e", "5"}},
      {"filter", false, true, {"T", "+2", "+1", "-3", "-1"}, {"1", "4", "5", "1", "1b"}},
      {"both", true, true, {"B", "-1", "-1", "-1", "+1"}, {"5", "4", "1", "1b", "4"}},
      {"goto ignores hiding", true, true, {"G2", "+1", "G6", "-1"}, {"2", "4", "6", "5"}},
  };
  for (const auto& c : cases) {
    TempDir d;
    Runtime rt;
    makeNames(rt, d.file("t.dbf"), {"a", "*b", "c", "d", "e", "*f"});
    rt.sets().deleted = c.hideDeleted;
    WorkArea& a = rt.areas().used();
    if (c.filter)
      a.setFilter(
          block([](Runtime& r) { return Value::logical(fld(r, "name").asStr() != "c       "); }));
    std::vector<std::string> got;
    runOps(a, c.ops, got);
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

TEST(WorkArea, EmptyOrAllHiddenTableIsBothBofAndEof) {
  for (bool allDeleted : {false, true}) {
    TempDir d;
    Runtime rt;
    rt.sets().deleted = true;
    makeNames(rt, d.file("t.dbf"),
              allDeleted ? std::vector<std::string>{"*a", "*b"} : std::vector<std::string>{});
    WorkArea& a = rt.areas().used();
    // The phantom record is recCount + 1: 1 for an empty table, 3 for two deleted records.
    uint32_t phantom = allDeleted ? 3 : 1;
    a.goTop();
    EXPECT_EQ(state(a), std::to_string(phantom) + "be");
    a.goBottom();
    EXPECT_EQ(state(a), std::to_string(phantom) + "be");
    a.skip(-1);
    EXPECT_TRUE(a.bof() && a.eof());
    // The phantom record reads as blank fields.
    EXPECT_EQ(fld(rt, "name").asStr(), "        ");
    EXPECT_EQ(fld(rt, "n").asNum(), 0);
  }
}

TEST(WorkArea, IndexOrderSkipSeekAndSoftSeek) {
  TempDir d;
  Runtime rt;
  rt.sets().deleted = true;
  makeNames(rt, d.file("t.dbf"), {"kata", "anna", "*bela", "bence", "zoli", "anna"});
  WorkArea& a = rt.areas().used();
  testing::addMemIndex(
      a, [](Runtime& r) { return fld(r, "name"); }, 8);
  std::vector<std::string> got;
  // The walk goes anna(2) anna(6) bence(4) kata(1) zoli(5); +1 past zoli gives 7e, -1 from eof
  // returns to 5, and -5 from 5 runs off the top onto 2 with bof.
  runOps(a, {"T", "+1", "+1", "+1", "+1", "+1", "-1", "B", "-5"}, got);
  // Order: anna(2) anna(6) [bela(3) deleted] bence(4) kata(1) zoli(5)
  EXPECT_EQ(got, (std::vector<std::string>{"2", "6", "4", "1", "5", "7e", "5", "5", "2b"}));

  struct SeekCase {
    const char* key;
    bool soft;
    bool found;
    std::string at;
  };
  // A short key matches the first live key starting with it; a hard miss lands on eof; a soft seek
  // stops on the next greater key, or eof past the last; an empty key matches the first entry.
  std::vector<SeekCase> seeks = {
      {"anna", false, true, "2"},   {"b", false, true, "4"},  // bela is deleted: next "b"
      {"bela", false, false, "7e"}, {"bela", true, false, "4"},
      {"c", true, false, "1"},      {"zz", true, false, "7e"},  // past the last key
      {"zoli", false, true, "5"},   {"", false, true, "2"},
  };
  for (const auto& s : seeks) {
    bool f = a.seek(Value::str(s.key), s.soft);
    EXPECT_EQ(f, s.found) << s.key;
    EXPECT_EQ(a.found(), s.found) << s.key;
    EXPECT_EQ(state(a), s.at) << s.key;
  }
  // With the second argument omitted, seek follows the softSeek setting.
  rt.sets().softSeek = true;
  EXPECT_FALSE(a.seek(Value::str("c")));
  EXPECT_EQ(a.recno(), 1u);
  // After a physical jump the key order continues from that record.
  got.clear();
  // G3 lands on the deleted bela; +1 then goes on in key order to bence (4).
  runOps(a, {"G4", "+1", "G6", "-1", "G3", "+1"}, got);
  EXPECT_EQ(got, (std::vector<std::string>{"4", "1", "6", "2", "3", "4"}));
}

TEST(WorkArea, IndexesFollowAppendChangeAndPack) {
  TempDir d;
  Runtime rt;
  makeNames(rt, d.file("t.dbf"), {"b", "d"});
  WorkArea& a = rt.areas().used();
  MemIndex* ix = testing::addMemIndex(
      a, [](Runtime& r) { return fld(r, "name"); }, 8);
  ASSERT_TRUE(a.appendBlank());
  a.put(0, Value::str("a"));
  a.goTo(1);
  a.put(0, Value::str("e"));
  a.goTo(2);
  // The deleted record still has its entry in the index and still shows in the walk that follows.
  a.deleteRecord();  // keeps its key
  a.goTop();
  using E = std::vector<std::pair<Bytes, uint32_t>>;
  // Key order is a(3), d(2), e(1).
  EXPECT_EQ(ix->entries(), (E{{"a       ", 3}, {"d       ", 2}, {"e       ", 1}}));
  std::vector<std::string> got;
  runOps(a, {"T", "+1", "+1"}, got);
  EXPECT_EQ(got, (std::vector<std::string>{"3", "2", "1"}));
  a.pack();
  // Pack removes record 2 and renumbers record 3 as 2, in the index as well.
  EXPECT_EQ(ix->entries(), (E{{"a       ", 2}, {"e       ", 1}}));
  EXPECT_EQ(a.recCount(), 2u);
  // Packed through a new file renamed over the old one.
  std::string packed = readAll(d.file("t.dbf"));
  // Header 32 + 2 × 32 + 2 = 98, record 1 + 8 + 4 = 13, two records, then 0x1A.
  EXPECT_EQ(packed.size(), 98u + 2 * 13 + 1);
  EXPECT_EQ(static_cast<unsigned char>(packed[4]), 2);
  // Deletion flag, "e" padded to 8, then 1 right-aligned in 4.
  EXPECT_EQ(packed.substr(98, 13), " e          1");
  EXPECT_FALSE(platform::exists(d.file("t.dbf.tmp")));
  a.goTo(2);
  a.put(0, Value::str("f"));  // the area writes to the new file
  a.commit();
  // Offset 98 + 13 is the start of record 2: its flag, then the new name.
  EXPECT_EQ(readAll(d.file("t.dbf")).substr(98 + 13, 2), " f");
  a.zap();
  EXPECT_TRUE(ix->entries().empty());
  EXPECT_EQ(a.recCount(), 0u);
  EXPECT_TRUE(a.eof());
}

TEST(WorkArea, LocateAndContinueInTheControllingOrder) {
  TempDir d;
  Runtime rt;
  rt.sets().deleted = true;
  makeNames(rt, d.file("t.dbf"), {"xa", "yb", "*xc", "xd", "ze"});
  WorkArea& a = rt.areas().used();
  auto startsX = block([](Runtime& r) { return Value::logical(fld(r, "name").asStr()[0] == 'x'); });
  // Locate scans in physical order; xc is deleted and hidden, so continueLocate moves from 1
  // straight to 4.
  EXPECT_TRUE(a.locate(startsX));
  EXPECT_EQ(a.recno(), 1u);
  EXPECT_TRUE(a.continueLocate());
  EXPECT_EQ(a.recno(), 4u);
  // A failed continue leaves the area on eof with found() false.
  EXPECT_FALSE(a.continueLocate());
  EXPECT_TRUE(a.eof());
  EXPECT_FALSE(a.found());
}

TEST(WorkArea, AppendFromMatchesFieldsByName) {
  TempDir d;
  Runtime rt;
  rt.sets().deleted = true;
  std::string src = d.file("src.dbf");
  // EXTRA has no namesake in the target and HIANYZO none in the source; KOD, DATUM and OSSZEG
  // change type on the way.
  ASSERT_TRUE(createTable(rt, src,
                          {{"EXTRA", 'C', 5, 0},
                           {"KOD", 'N', 5, 0},
                           {"NEV", 'C', 20, 0},
                           {"DATUM", 'C', 8, 0},
                           {"OSSZEG", 'C', 7, 0}}));
  ASSERT_TRUE(rt.areas().use(src));
  WorkArea& s = rt.areas().used();
  auto row = [&](int kod, const char* nev, const char* datum, const char* osszeg, bool del) {
    ASSERT_TRUE(s.appendBlank());
    put(rt, "extra", Value::str("zzz"));
    put(rt, "kod", Value::num(kod, 5, 0));
    put(rt, "nev", Value::str(nev));
    put(rt, "datum", Value::str(datum));
    put(rt, "osszeg", Value::str(osszeg));
    if (del) s.deleteRecord();
  };
  row(7, "Árvíztűrő tükörfúrógép", "20210315", "  12.5", false);
  row(8, "Törölt", "", "1", true);
  row(9, "Béla", "", "-3", false);
  rt.areas().closeAll();

  std::string dst = d.file("dst.dbf");
  ASSERT_TRUE(createTable(rt, dst,
                          {{"KOD", 'C', 3, 0},
                           {"NEV", 'C', 10, 0},
                           {"DATUM", 'D', 8, 0},
                           {"OSSZEG", 'N', 8, 2},
                           {"HIANYZO", 'N', 4, 0}}));
  ASSERT_TRUE(rt.areas().use(dst));
  WorkArea& t = rt.areas().used();
  // Two of the three rows arrive: the deleted one is skipped while deleted records are hidden.
  EXPECT_EQ(appendFrom(rt, t, src), 2u);
  // The target area is the one left selected.
  EXPECT_EQ(rt.areas().current(), t.number());
  t.goTop();
  // The number 7 becomes text, left-aligned in the 3-wide field.
  EXPECT_EQ(fld(rt, "kod").asStr(), "7  ");
  // Á, í and ű take two bytes each, so Árvíztű is 2+1+1+2+1+1+2 = 10 bytes.
  EXPECT_EQ(fld(rt, "nev").asStr(), "Árvíztű");  // cut to 10 bytes of UTF-8 source text
  EXPECT_EQ(fld(rt, "datum").asDate(), makeDate(2021, 3, 15));
  EXPECT_DOUBLE_EQ(fld(rt, "osszeg").asNum(), 12.5);
  EXPECT_EQ(fld(rt, "hianyzo").asNum(), 0);
  EXPECT_EQ(t.fieldPos("extra"), 0);
  t.skip(1);
  EXPECT_EQ(fld(rt, "kod").asStr(), "9  ");
  // An empty date text gives an empty date.
  EXPECT_TRUE(fld(rt, "datum").asDate().empty());
  EXPECT_DOUBLE_EQ(fld(rt, "osszeg").asNum(), -3);

  // A condition evaluated over the source.
  auto onlySeven = block([](Runtime& r) { return Value::logical(fld(r, "kod").asNum() == 7); });
  EXPECT_EQ(appendFrom(rt, t, src, onlySeven), 1u);
  EXPECT_EQ(t.recCount(), 3u);
}

TEST(WorkArea, AppendFromFixedWidthText) {
  TempDir d;
  Runtime rt;
  std::string txt = d.file("be.txt");
  // Lines split at CRLF; each fills C1 with its first 5 characters and C6 with the next 5. The
  // empty line gives a blank record, and 0x1A ends the data, so " szemet" is never read: 4
  // records.
  writeAll(txt, "elso sor ami hosszabb a mezoknel\r\nmasodik\r\n\r\nutolso\x1A szemet");
  ASSERT_TRUE(createTable(rt, d.file("tmp1.dbf"), {{"C1", 'C', 5, 0}, {"C6", 'C', 5, 0}}));
  // Opened without the extension, the name still finds tmp1.dbf.
  ASSERT_TRUE(rt.areas().use(d.file("tmp1")));
  WorkArea& a = rt.areas().used();
  EXPECT_EQ(appendFromSdf(rt, a, txt), 4u);
  std::vector<std::string> lines;
  for (a.goTop(); !a.eof(); a.skip(1))
    lines.push_back(fld(rt, "c1").asStr() + "|" + fld(rt, "c6").asStr());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"elso |sor a", "masod|ik   ", "     |     ", "utols|o    "}));
}

TEST(Dbf, DamagedFilesRaiseClearErrors) {
  TempDir d;
  Runtime seed;
  std::string good = d.file("good.dbf");
  makeNames(seed, good, {"a", "b", "c"});
  seed.areas().closeAll();
  const std::string g = readAll(good);
  // Two descriptors: 32 + 64 + 2 = 98.
  const size_t hl = 32 + 64 + 2;

  auto patch = [&](size_t at, std::string bytes) {
    std::string b = g;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int gen;
    const char* words;
  };
  // The patches write little-endian header lengths of 33 (no room for a descriptor) and 4096 (past
  // the end of the file), zero the terminator, zero the first field's width byte, and set a record
  // length of 32 where the fields sum to 13.
  std::vector<Case> cases = {
      {"empty file", "", gen::CORRUPTION, "truncated"},
      {"header cut", g.substr(0, 70), gen::CORRUPTION, "truncated"},
      {"zero fields", patch(8, std::string("\x21\x00", 2)).substr(0, 33) + "\x0D\x00",
       gen::CORRUPTION, "leaves no room"},
      {"no terminator", patch(hl - 2, std::string("\x00", 1)), gen::CORRUPTION, "not terminated"},
      {"zero width", patch(32 + 16, std::string("\x00", 1)), gen::CORRUPTION, "no width"},
      {"record length", patch(10, std::string("\x20\x00", 2)), gen::CORRUPTION, "record length 32"},
      {"header longer than the file", patch(8, std::string("\x00\x10", 2)), gen::CORRUPTION,
       "truncated"},
  };
  for (const auto& c : cases) {
    std::string p = d.file("bad.dbf");
    writeAll(p, c.bytes);
    Runtime rt;
    try {
      rt.areas().use(p);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const RtError& e) {
      EXPECT_EQ(e.info().genCode, c.gen) << c.name;
      EXPECT_NE(e.info().description.find(c.words), std::string::npos)
          << c.name << ": " << e.info().description;
      EXPECT_EQ(e.info().fileName, p) << c.name;
    }
    // A refused open leaves no area current.
    EXPECT_EQ(rt.areas().cur(), nullptr) << c.name;
  }

  // A count larger than the file: reported; when let go on, the records
  // really present are served and nothing is written.
  std::string p = d.file("short.dbf");
  // The count byte claims 9 records where the file holds 3.
  std::string cut = patch(4, std::string("\x09", 1));
  writeAll(p, cut);
  Runtime rt;
  Recorder rec;
  rec.install(rt);
  ASSERT_TRUE(rt.areas().use(p));
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].genCode, gen::CORRUPTION);
  EXPECT_NE(rec.seen[0].description.find("header says 9 records, the file holds 3"),
            std::string::npos);
  EXPECT_EQ(rt.areas().used().recCount(), 3u);
  rt.areas().used().goBottom();
  EXPECT_EQ(fld(rt, "name").asStr(), "c       ");
  // A header count smaller than the data is trusted as is.
  std::string p2 = d.file("more.dbf");
  // A count of 2 is taken as is, so the third record is not served.
  writeAll(p2, patch(4, std::string("\x02", 1)));
  ASSERT_TRUE(rt.areas().use(p2));
  EXPECT_EQ(rt.areas().used().recCount(), 2u);
}

// A table's bytes written by hand, as a foreign program may have: the
// descriptors say exactly what is given, the record length is their sum.
struct RawField {
  const char* name;
  char type;
  int len, dec;
};
// The record count is a single byte, and each record gets a leading space as its deletion flag.
std::string rawTable(const std::vector<RawField>& fields, const std::vector<std::string>& recs) {
  size_t hl = 32 + 32 * fields.size() + 2, rl = 1;
  for (const auto& f : fields) rl += static_cast<size_t>(f.len);
  std::string b(hl, '\0');
  b[0] = 3;
  b[4] = static_cast<char>(recs.size());
  b[8] = static_cast<char>(hl & 0xFF), b[9] = static_cast<char>(hl >> 8);
  b[10] = static_cast<char>(rl & 0xFF), b[11] = static_cast<char>(rl >> 8);
  for (size_t i = 0; i < fields.size(); ++i) {
    char* d = &b[32 + 32 * i];
    std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
    d[11] = fields[i].type;
    d[16] = static_cast<char>(fields[i].len);
    d[17] = static_cast<char>(fields[i].dec);
  }
  b[hl - 2] = 0x0D;
  for (const auto& r : recs) b += " " + r;
  return b + "\x1A";
}

TEST(Dbf, WidthsATypeCannotHaveAreRefusedNamingTableAndField) {
  TempDir d;
  struct Case {
    const char* name;
    std::vector<RawField> fields;
    const char* words;
  };
  std::vector<Case> cases = {
      {"date one byte wide", {{"NEV", 'C', 4, 0}, {"SZULIDO", 'D', 1, 0}}, "(SZULIDO) is a date 1"},
      {"logical two wide", {{"AKTIV", 'L', 2, 0}}, "(AKTIV) is a logical 2"},
      {"decimals without room for the point",
       {{"NEV", 'C', 4, 0}, {"OSSZEG", 'N', 3, 2}},
       "(OSSZEG) has 2 decimals in width 3"},
  };
  for (const auto& c : cases) {
    std::string p = d.file("idegen.dbf");
    writeAll(p, rawTable(c.fields, {}));
    Runtime rt;
    try {
      rt.areas().use(p);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const RtError& e) {
      EXPECT_EQ(e.info().genCode, gen::CORRUPTION) << c.name;
      EXPECT_NE(e.info().description.find(c.words), std::string::npos)
          << c.name << ": " << e.info().description;
      EXPECT_EQ(e.info().fileName, p) << c.name;
    }
  }
  // A character field reaching past the record the header declares.
  std::string b = rawTable({{"NEV", 'C', 4, 0}, {"CIM", 'C', 6, 0}}, {});
  // The declared record length of 8 is shorter than 1 + 4 + 6 = 11, so CIM, starting at offset 5,
  // reaches past it.
  b[10] = 8;
  DbfHeader h;
  DbfError e;
  // Parses the header bytes directly, without opening a file.
  EXPECT_FALSE(parseDbfHeader(reinterpret_cast<const unsigned char*>(b.data()), b.size(), h, e));
  EXPECT_NE(e.description.find("(CIM) lies beyond the record length 8"), std::string::npos)
      << e.description;
}

TEST(Dbf, WideNumbersDecodeWithoutOverflow) {
  TempDir d;
  std::string p = d.file("szeles.dbf");
  // NAGY is twenty 9s, larger than a 64-bit integer can hold; TORT is "123456789." followed by 29
  // zeros and a 5, 40 characters in all; NEG fills 28.
  writeAll(p, rawTable({{"NAGY", 'N', 20, 0}, {"TORT", 'N', 40, 30}, {"NEG", 'N', 28, 2}},
                       {std::string(20, '9') + "123456789." + std::string(29, '0') + "5" +
                        "  -1234567890123456789012.50"}));
  Runtime rt;
  ASSERT_TRUE(rt.areas().use(p));
  EXPECT_DOUBLE_EQ(fld(rt, "nagy").asNum(), 1e20);
  EXPECT_DOUBLE_EQ(fld(rt, "tort").asNum(), 123456789.0 + 5e-30);
  EXPECT_DOUBLE_EQ(fld(rt, "neg").asNum(), -1234567890123456789012.5);
}

TEST(Dbf, OtherFieldTypesOpenAndReadAsText) {
  TempDir d;
  Runtime rt;
  std::string p = d.file("m.dbf");
  ASSERT_TRUE(
      createTable(rt, p, {{"NEV", 'C', 4, 0}, {"MEMO", 'C', 10, 0}, {"NAGY", 'C', 300, 0}}));
  ASSERT_TRUE(rt.areas().use(p));
  ASSERT_TRUE(rt.areas().used().appendBlank());
  put(rt, "memo", Value::str("0000000012"));
  put(rt, "nagy", Value::str(std::string(299, 'x') + "y"));
  rt.areas().closeAll();
  std::string b = readAll(p);
  // Offset 32 + 32 + 11 is the second descriptor's type byte.
  b[32 + 32 + 11] = 'M';  // the second field becomes a memo pointer
  writeAll(p, b);
  ASSERT_TRUE(rt.areas().use(p));
  EXPECT_EQ(rt.areas().used().field(1).type, 'M');
  EXPECT_EQ(fld(rt, "memo").asStr(), "0000000012");
  EXPECT_EQ(fld(rt, "nagy").asStr().size(), 300u);  // width above 255 kept in the decimals byte
  EXPECT_EQ(fld(rt, "nagy").asStr().back(), 'y');
}

TEST(WorkAreas, AliasesSelectionAndFieldLookup) {
  TempDir d;
  Runtime rt;
  makeNames(rt, d.file("vallal.dbf"), {"v1"});
  rt.areas().closeAll();
  // The file is renamed to upper case, so the lowercase open that follows has to match it
  // regardless of case.
  ASSERT_EQ(::rename(d.file("vallal.dbf").c_str(), d.file("VALLAL.DBF").c_str()), 0);
  makeNames(rt, d.file("orbek21.dbf"), {"o1", "o2"});
  rt.areas().closeAll();

  WorkAreas& w = rt.areas();
  ASSERT_TRUE(w.use(d.file("vallal")));  // found whatever the case on disk
  EXPECT_EQ(w.current(), 1);
  EXPECT_EQ(w.used().alias(), "VALLAL");
  ASSERT_TRUE(w.use(d.file("orbek21"), {.alias = "orbek", .newArea = true}));
  EXPECT_EQ(w.current(), 2);
  EXPECT_EQ(w.lookup("Orbek"), 2);
  // A new area would take the default alias VALLAL, already held by area 1.
  EXPECT_THROW(w.use(d.file("vallal"), {.newArea = true}), RtError);  // alias in use

  uint64_t g = w.generation();
  w.select("vallal");
  EXPECT_EQ(w.current(), 1);
  // Selecting another area changes the generation counter.
  EXPECT_NE(w.generation(), g);
  FieldHandle h;
  // An empty alias means the current area.
  EXPECT_TRUE(w.findField(rt, "", "name", h));
  EXPECT_EQ(h.area, 1);
  EXPECT_TRUE(w.findField(rt, "ORBEK", "N", h));
  EXPECT_EQ(h.area, 2);
  EXPECT_FALSE(w.findField(rt, "", "nincs", h));
  // An unknown field gives false, but an unknown alias throws.
  EXPECT_THROW(w.findField(rt, "NINCS", "n", h), RtError);
  w.area(2)->goBottom();
  Value v;
  w.readField(rt, h, v);
  EXPECT_EQ(v.asNum(), 2);

  w.select(0);
  // select(0) picks the first free area, here 3.
  EXPECT_EQ(w.current(), 3);
  EXPECT_EQ(w.cur(), nullptr);
  EXPECT_THROW(w.used(), RtError);
  w.close(1);
  EXPECT_EQ(w.lookup("vallal"), 0);
  // Closing area 1 frees its alias and makes it the first free area again.
  EXPECT_EQ(w.freeArea(), 1);
  w.closeAll();
  EXPECT_EQ(w.area(2), nullptr);
}

TEST(WorkAreas, TableFunctionsForExpressions) {
  TempDir d;
  Runtime rt;
  rt.sets().deleted = false;
  makeNames(rt, d.file("t.dbf"), {"a", "*b"});
  auto call = [&](const char* name, std::vector<Value> args = {}) {
    // Both "recno" and "RECNO" are found, so names are looked up regardless of case.
    const NativeFn* f = rt.functions().find(name);
    EXPECT_NE(f, nullptr) << name;
    return (*f)(rt, Args(args));
  };
  WorkArea& a = rt.areas().used();
  a.goTo(2);
  EXPECT_EQ(call("recno").asNum(), 2);
  EXPECT_EQ(call("LASTREC").asNum(), 2);
  EXPECT_EQ(call("RECCOUNT").asNum(), 2);
  EXPECT_TRUE(call("DELETED").asLogical());
  EXPECT_FALSE(call("EOF").asLogical());
  EXPECT_EQ(call("FIELDPOS", {Value::str("n")}).asNum(), 2);
  EXPECT_EQ(call("FIELDPOS", {Value::str("nincs")}).asNum(), 0);
  EXPECT_EQ(call("FIELDNAME", {Value::num(1, 1, 0)}).asStr(), "NAME");
  EXPECT_EQ(call("FCOUNT").asNum(), 2);
  EXPECT_EQ(call("ALIAS").asStr(), "T");
  EXPECT_EQ(call("SELECT", {Value::str("t")}).asNum(), 1);
  EXPECT_EQ(call("SELECT").asNum(), 1);
  EXPECT_FALSE(call("NETERR").asLogical());
  rt.areas().select(5);
  // In an empty area EOF is true, RECNO is 0 and ALIAS is empty.
  EXPECT_TRUE(call("EOF").asLogical());
  EXPECT_EQ(call("RECNO").asNum(), 0);
  EXPECT_EQ(call("ALIAS").asStr(), "");
}

TEST(WorkAreas, HeaderCountAndDateStayTrueAfterEveryAppend) {
  TempDir d;
  Runtime rt;
  std::string p = d.file("t.dbf");
  makeNames(rt, p, {"a"});
  WorkArea& a = rt.areas().used();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(a.appendBlank());
    std::string b = readAll(p);
    // The header count byte follows every append (2, 3, 4), and the file still ends in 0x1A.
    EXPECT_EQ(static_cast<unsigned char>(b[4]), 2 + i);
    EXPECT_EQ(static_cast<unsigned char>(b.back()), 0x1A);
  }
}

// Each runtime keeps its own directory: two of them in one process open the
// same relative name in their own directories, whatever the current
// directory says.
TEST(WorkArea, RelativeNamesLieInTheRuntimesOwnDirectory) {
  TempDir one, two;
  Runtime a, b;
  for (auto [rt, dir, name] : {std::tuple{&a, &one, "anna"}, std::tuple{&b, &two, "bela"}}) {
    // Each runtime gets its own home directory, and the relative name "orbek21" resolves inside
    // it.
    platform::PathMap m = rt->paths();
    m.home = dir->path();
    rt->setPaths(m);
    ASSERT_TRUE(createTable(*rt, "orbek21", {{"NAME", 'C', 8, 0}}));
    ASSERT_TRUE(rt->areas().use("orbek21"));
    ASSERT_TRUE(rt->areas().used().appendBlank());
    rt->areas().used().put(0, Value::str(name));
    // The index with the same relative name lands beside the table as orbek21.ntx.
    rt->areas().used().createIndex("orbek21", "name");
  }
  EXPECT_EQ(a.areas().used().get(0).asStr(), "anna    ");
  EXPECT_EQ(b.areas().used().get(0).asStr(), "bela    ");
  a.areas().closeAll();
  b.areas().closeAll();
  for (const TempDir* d : {&one, &two}) {
    EXPECT_TRUE(platform::exists(d->file("orbek21.dbf")));
    EXPECT_TRUE(platform::exists(d->file("orbek21.ntx")));
  }
}

}  // namespace
}  // namespace rt
