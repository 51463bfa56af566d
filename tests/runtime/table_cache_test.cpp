// The fast ways of reading a table: numeric fields decoded several bytes at
// a time, and the records kept in memory between reads. Each must give what
// the plain way gives, whatever happened to the table meanwhile.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "table_fixture.h"

namespace rt {
namespace {

using testing::fld;
using testing::TempDir;

// What an N field's bytes mean: blanks, an optional sign, digits, an
// optional point and digits; anything else ends the number.
double plainNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int64_t whole = 0, frac = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) whole = whole * 10 + (s[i] - '0');
  double scale = 1;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      frac = frac * 10 + (s[i] - '0');
      scale *= 10;
    }
  double v = static_cast<double>(whole) + static_cast<double>(frac) / scale;
  return neg ? -v : v;
}

// The field's bytes decoded in a record of exactly the bytes needed, the
// field at `offset`: near the record's start only the byte-wise way may
// look, further in the word-wise ones do.
double decodeAt(const std::string& bytes, int dec, int offset) {
  FieldDef f{"N", 'N', static_cast<int>(bytes.size()), dec, offset};
  std::vector<char> rec(static_cast<size_t>(offset) + bytes.size(), 'x');
  std::copy(bytes.begin(), bytes.end(), rec.begin() + offset);
  return decodeField(f, rec.data()).asNum();
}

TEST(NumberFields, EveryWayOfDecodingAgreesWithThePlainReading) {
  struct Case {
    std::string bytes;
    int dec;
  };
  std::vector<Case> cases = {
      {"        12", 0},
      {"0000000012", 0},
      {"         0", 0},
      {"          ", 0},
      {"1234567890123456", 0},
      {"9999999999999999", 0},
      {"       -12", 0},
      {"      +12", 0},
      {"   12 3456", 0},
      {"12        ", 0},
      {"  1.5", 0},
      {"  abc", 0},
      {"    12.50", 2},
      {"   -12.50", 2},
      {"     0.00", 2},
      {"      .25", 2},
      {"    12.5 ", 2},
      {"    12 50", 2},
      {"   12.5", 3},
      {"1234567890123.45", 2},
      {"  7.123456789012", 12},
      {"   1", 0},
      {" 12.5", 1},
      {"5", 0},
      {"12345678.12345678", 8},
      {"    1,50", 2},
      {"*********", 0},
  };
  for (const Case& c : cases)
    for (int offset : {1, 3, 9, 24})
      EXPECT_EQ(decodeAt(c.bytes, c.dec, offset), plainNumber(c.bytes))
          << "\"" << c.bytes << "\" dec " << c.dec << " at " << offset;

  // Numbers as the engine writes them, and the same with a byte spoiled.
  std::mt19937 gen(7);
  const char noise[] = " -+.0123456789xA";
  for (int i = 0; i < 20000; ++i) {
    int len = 1 + static_cast<int>(gen() % 20);
    int dec = len >= 3 && gen() % 2 ? static_cast<int>(gen() % std::min(len - 1, 10)) : 0;
    double v = static_cast<double>(gen() % 100000000) / std::pow(10.0, gen() % 6);
    if (gen() % 5 == 0) v = -v;
    FieldDef f{"N", 'N', len, dec, 0};
    std::string bytes(static_cast<size_t>(len), ' ');
    if (encodeField(f, bytes.data(), Value::num(v, len, dec)) != 0)
      bytes = std::string(static_cast<size_t>(len), '9');
    if (gen() % 3 == 0) bytes[gen() % bytes.size()] = noise[gen() % (sizeof noise - 1)];
    for (int offset : {1, 16})
      ASSERT_EQ(decodeAt(bytes, dec, offset), plainNumber(bytes))
          << "\"" << bytes << "\" dec " << dec << " at " << offset;
  }
}

// A table of `n` records whose N field holds the record number.
std::string numbered(const TempDir& d, const std::string& name, int n) {
  Runtime rt;
  std::string p = d.file(name);
  EXPECT_TRUE(createTable(rt, p, {{"TAG", 'C', 2, 0}, {"N", 'N', 7, 0}}));
  rt.areas().use(p);
  WorkArea& a = rt.areas().used();
  for (int i = 1; i <= n; ++i) {
    a.appendBlank();
    a.put(1, Value::num(i, 7, 0));
  }
  rt.areas().closeAll();
  return p;
}

double nAt(WorkArea& a, uint32_t recno) {
  a.goTo(recno);
  return a.eof() ? -1 : a.get(1).asNum();
}

TEST(ReadCache, JumpsAcrossManyBlocksReadTheRightRecords) {
  TempDir d;
  std::string p = numbered(d, "t.dbf", 40000);
  Runtime rt;
  ASSERT_TRUE(rt.areas().use(p));
  WorkArea& a = rt.areas().used();
  // Far more blocks than are kept, revisited in a mixed order; every jump
  // and every short scan from it must land on the record asked for.
  std::mt19937 gen(3);
  std::vector<uint32_t> recent;
  for (int i = 0; i < 3000; ++i) {
    uint32_t r = i % 3 == 0 && !recent.empty() ? recent[gen() % recent.size()]
                                               : 1 + static_cast<uint32_t>(gen() % 40000);
    recent.push_back(r);
    if (recent.size() > 40) recent.erase(recent.begin());
    ASSERT_EQ(nAt(a, r), r);
    a.skip(gen() % 2 ? 1 : -1);
    if (!a.eof() && !a.bof()) {
      ASSERT_EQ(a.get(1).asNum(), a.recno());
    }
  }
}

TEST(ReadCache, KeptRecordsFollowEveryChangeOfTheTable) {
  TempDir d;
  struct Case {
    const char* what;
    std::function<void(Runtime&, WorkArea&)> change;
    std::vector<std::pair<uint32_t, double>> expect;  // record, N (-1: none)
  };
  std::vector<Case> cases = {
      {"own write",
       [](Runtime&, WorkArea& a) {
         a.goTo(7);
         a.put(1, Value::num(-7, 7, 0));
       },
       {{7, -7}, {8, 8}, {200, 200}}},
      {"append into the kept last block",
       [](Runtime&, WorkArea& a) {
         a.appendBlank();
         a.put(1, Value::num(2001, 7, 0));
         a.appendBlank();
         a.put(1, Value::num(2002, 7, 0));
       },
       {{2, 2}, {301, 2001}, {302, 2002}, {303, -1}}},
      {"zap and new records",
       [](Runtime&, WorkArea& a) {
         a.zap();
         for (int i = 1; i <= 3; ++i) {
           a.appendBlank();
           a.put(1, Value::num(100 + i, 7, 0));
         }
       },
       {{2, 102}, {3, 103}, {7, -1}, {200, -1}}},
      {"pack",
       [](Runtime&, WorkArea& a) {
         for (uint32_t r : {2u, 7u}) {
           a.goTo(r);
           a.deleteRecord();
         }
         a.pack();
       },
       {{2, 3}, {7, 9}, {200, 202}, {299, -1}}},
      {"reopen after another program changed the file",
       [](Runtime& rt, WorkArea& a) {
         std::string path = a.dbf().path();
         rt.areas().closeAll();
         {
           Runtime other;
           other.areas().use(path);
           WorkArea& b = other.areas().used();
           b.goTo(7);
           b.put(1, Value::num(77, 7, 0));
         }
         rt.areas().use(path);
       },
       {{7, 77}, {200, 200}}},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string p = numbered(d, "t" + std::to_string(++i) + ".dbf", 300);
    Runtime rt;
    ASSERT_TRUE(rt.areas().use(p));
    // Jumps that fill kept blocks (first, middle and the partial last one).
    for (uint32_t r : {7u, 200u, 2u, 299u, 8u, 300u, 150u}) ASSERT_EQ(nAt(rt.areas().used(), r), r);
    c.change(rt, rt.areas().used());
    WorkArea& a = rt.areas().used();
    for (auto [r, n] : c.expect) {
      EXPECT_EQ(nAt(a, r), n) << c.what << ", record " << r;
      // The same when the record is reached from a neighbour.
      if (n >= 0 && r > 1) {
        a.goTo(r - 1);
        a.skip(1);
        EXPECT_EQ(a.get(1).asNum(), n) << c.what << ", record " << r << " by skip";
      }
    }
  }
}

TEST(ReadCache, ScanFastPathStillHidesDeletedAndFilteredRecords) {
  TempDir d;
  std::string p = numbered(d, "t.dbf", 5000);
  Runtime rt;
  ASSERT_TRUE(rt.areas().use(p));
  WorkArea& a = rt.areas().used();
  for (uint32_t r = 3; r <= 5000; r += 97) {
    a.goTo(r);
    a.deleteRecord();
  }
  a.goTo(4999);
  a.put(1, Value::num(-1, 7, 0));  // pending while the scan starts
  struct Case {
    bool hide;
    bool filter;
    double sum;
    int count;
  };
  double all = 5000.0 * 5001 / 2 - 4999 - 1, deleted = 0;
  int nDeleted = 0;
  for (uint32_t r = 3; r <= 5000; r += 97) deleted += r, ++nDeleted;
  // The filter keeps the even numbers (and the -1 of record 4999 out).
  double even = 2.0 * (2500.0 * 2501 / 2), evenDeleted = 0;
  int nEvenDeleted = 0;
  for (uint32_t r = 3; r <= 5000; r += 97)
    if (r % 2 == 0) evenDeleted += r, ++nEvenDeleted;
  std::vector<Case> cases = {
      {false, false, all, 5000},
      {true, false, all - deleted, 5000 - nDeleted},
      {false, true, even, 2500},
      {true, true, even - evenDeleted, 2500 - nEvenDeleted},
  };
  for (const Case& c : cases) {
    rt.sets().deleted = c.hide;
    if (c.filter)
      a.setFilter("n % 2 = 0");
    else
      a.clearFilter();
    double sum = 0;
    int count = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) {
      sum += a.get(1).asNum();
      ++count;
      EXPECT_EQ(a.get(1).asNum(), a.recno() == 4999 ? -1.0 : a.recno());
    }
    EXPECT_EQ(sum, c.sum) << c.hide << c.filter;
    EXPECT_EQ(count, c.count) << c.hide << c.filter;
  }
}

}  // namespace
}  // namespace rt
