#include "runtime/table/dbf.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/error.h"

namespace rt {

// Crash order of the write paths. A table must open after a crash or a
// failed write at any point, with a header count no larger than the records
// in the file and no record lost that was committed before:
//   append       record (with the end byte) first, then the count; stopped
//                between, the old count hides the half-appended record. A
//                form's new record is appended whole, its fields filled
//                before it is written (WorkArea::appendWhole), then its keys.
//   field write, delete, recall
//                the record in place, one write; then the keys of every open
//                index (the work area's flush), so an index never holds a
//                key its table does not.
//   zap          the count of 0 first, then the records cut off.
//   pack, restructure
//                a new file under a temporary name, synced, then renamed over
//                the table: the old table or the new one, whole.
//   index build  the same, under a temporary name.
//   index change new pages, then changed pages, then the header (NtxIndex);
//                an index that could not be written is removed, and the start
//                builds missing indexes; a crash half way is caught by the
//                crash marker, whose presence makes the start rebuild them all.
// tests/runtime/table_crash_test.cpp fails each path at every step.

// Lock layout, shared with the other programs that use these tables (the
// scheme of the classic xBase runtimes for NTX tables):
//   the open mode        flock on the whole file: shared for a shared open,
//                        exclusive for an exclusive one. An exclusive open
//                        therefore fails while anyone else has the table
//                        open, and a shared one while someone holds it
//                        exclusively.
//   kLockBase            byte-range write lock held only while one record is
//                        appended to a shared table (count read, record
//                        written, count written), so two seats never append
//                        the same number.
//   kLockBase + n        write lock on one byte: record n is locked.
//   kLockBase + 1 ..     write lock on kLockBase bytes: the file lock. It
//                        covers every record's byte, so it keeps out every
//                        other seat's record lock and cannot be had while
//                        another seat holds one.
// Byte-range locks are OFD locks: they conflict with the other programs'
// POSIX locks on the same bytes. The kernel drops all of them when the
// holder closes the file or dies.
namespace {
constexpr uint64_t kLockBase = 1000000000ULL;
constexpr uint64_t kAppendByte = kLockBase;
constexpr uint64_t kFileLockStart = kLockBase + 1;
constexpr uint64_t kFileLockSpan = kLockBase;
constexpr uint32_t kMaxLockable = 999999999;
// The mapping covers every offset a record can have: the file grows into it.
constexpr uint64_t kMapSpan = uint64_t{1} << 32;

constexpr std::chrono::milliseconds kAppendWait{3000};

uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

int osCodeOf(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    default:
      return err;
  }
}

void today(unsigned char* p3) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  p3[0] = static_cast<unsigned char>(tm.tm_year);
  p3[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  p3[2] = static_cast<unsigned char>(tm.tm_mday);
}

bool fail(DbfError& e, int gen, std::string text, int os = 0) {
  e.genCode = gen;
  e.osCode = os;
  e.description = std::move(text);
  return false;
}

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

// Digits of one part of a number. The first 18 go into an integer, exact
// and as the word-wise path below computes them; a wider field (the header
// allows up to 255 bytes) goes on in a double instead of overflowing.
struct DigitRun {
  int64_t iv = 0;
  double dv = 0;
  int count = 0;
  void add(int d) {
    if (count < 18) {
      iv = iv * 10 + d;
    } else {
      if (count == 18) dv = static_cast<double>(iv);
      dv = dv * 10 + d;
    }
    ++count;
  }
  double value() const { return count <= 18 ? static_cast<double>(iv) : dv; }
};

// Numbers in N fields: blanks, an optional sign, digits, an optional point.
double parseNumber(const char* p, int n) {
  int i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) neg = p[i++] == '-';
  DigitRun whole;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) whole.add(p[i] - '0');
  double v = whole.value();
  if (i < n && p[i] == '.') {
    ++i;
    DigitRun frac;
    double scale = 1;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
      frac.add(p[i] - '0');
      scale *= 10;
    }
    v += frac.value() / scale;
  }
  return neg ? -v : v;
}

// The same numbers eight bytes at a time, without a branch per byte: the
// common shapes (leading blanks, digits, the point where the decimals say)
// are decoded word-wise; anything else (a sign, inner blanks, a field too
// near the record's start) goes the byte-wise way above. Both give the same
// double: integer part and fraction are combined the same way.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kBlanks = kOnes * ' ';
constexpr uint64_t kZeros = kOnes * '0';
constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// 0x80 in each byte of x that is a blank / a digit.
uint64_t blankBytes(uint64_t x) {
  uint64_t t = x ^ kBlanks;
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}
uint64_t digitBytes(uint64_t x) {
  uint64_t d = x ^ kZeros;
  return ~(((d & kLow7) + kOnes * 0x76) | d) & kHigh;
}

// Eight digit bytes (blanks count as 0), the first in the lowest byte.
uint64_t value8(uint64_t x) {
  x &= kOnes * 0x0F;
  x = (x * 2561) >> 8;
  x = ((x & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  return ((x & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
}

// p[0, n) (1 <= n <= 16) as blanks followed by digits; `back` bytes before p
// may be read. `fill` stands for the bytes ahead of the field that a word
// covers: blanks for an integer part, zeros for a fraction (which may hold
// no blank at all).
bool wordDigits(const char* p, int n, int back, uint64_t fill, uint64_t& out) {
  uint64_t hi, lo = fill;
  if (n >= 8) {
    hi = load8(p + n - 8);
    if (n > 8) {
      int pre = 16 - n;
      lo = load8(p);
      if (pre) lo = (lo << (8 * pre)) | (fill >> (8 * (8 - pre)));
    }
  } else {
    int pre = 8 - n;
    if (back < pre) return false;
    hi = load8(p - pre);
    hi = (hi & (~0ULL << (8 * pre))) | (fill >> (8 * n));
  }
  uint64_t bhi = blankBytes(hi), blo = blankBytes(lo);
  if ((bhi | digitBytes(hi)) != kHigh || (blo | digitBytes(lo)) != kHigh) return false;
  if (fill != kBlanks && (bhi | blo)) return false;
  // Blanks only ahead of the first digit.
  uint64_t mhi = (bhi >> 7) * 0xFF, mlo = (blo >> 7) * 0xFF;
  if ((mhi & (mhi + 1)) || (mlo & (mlo + 1)) || (bhi && mlo != ~0ULL)) return false;
  out = (n > 8 ? value8(lo) * 100000000 : 0) + value8(hi);
  return true;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The same for the 16 bytes ending at p + n, all readable (the common case:
// a field well inside its record), classified in one vector.
alignas(16) constexpr unsigned char kAheadMask[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

[[gnu::always_inline]] inline bool vectorDigits(const char* p, int n, char fill, uint64_t& out) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
  __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kAheadMask + n));
  v = _mm_or_si128(_mm_andnot_si128(ahead, v), _mm_and_si128(ahead, _mm_set1_epi8(fill)));
  __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
  unsigned bm = static_cast<unsigned>(_mm_movemask_epi8(blank));
  unsigned dm = static_cast<unsigned>(_mm_movemask_epi8(digit));
  // Every byte a blank or a digit, the blanks only ahead of the digits.
  if ((bm | dm) != 0xFFFF || (bm & (bm + 1)) || (fill == '0' && bm)) return false;
  d = _mm_andnot_si128(blank, d);
  uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(d));
  uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(d, d)));
  out = value8(lo) * 100000000 + value8(hi);
  return true;
}
#endif

[[gnu::always_inline]] inline bool fieldDigits(const char* p, int n, int back, bool fraction,
                                               uint64_t& out) {
#if defined(__SSE2__) && defined(__x86_64__)
  if (back >= 16 - n) return vectorDigits(p, n, fraction ? '0' : ' ', out);
#endif
  return wordDigits(p, n, back, fraction ? kZeros : kBlanks, out);
}

}  // namespace

double decodeNumber(const FieldDef& f, const char* rec) {
  const char* p = rec + f.offset;
  const int n = f.len, dec = f.dec, back = f.offset;
  if constexpr (std::endian::native == std::endian::little) {
    // At most 16 digits: the values fit an int64_t, whose conversion is cheap.
    uint64_t ip = 0, fp = 0;
    if (dec == 0) {
      if (n <= 16 && fieldDigits(p, n, back, false, ip))
        return static_cast<double>(static_cast<int64_t>(ip));
    } else {
      int whole = n - dec - 1;
      if (whole >= 1 && whole <= 16 && dec <= 16 && p[whole] == '.' &&
          fieldDigits(p, whole, back, false, ip) &&
          fieldDigits(p + whole + 1, dec, back + whole + 1, true, fp))
        return static_cast<double>(static_cast<int64_t>(ip)) +
               static_cast<double>(static_cast<int64_t>(fp)) / kPow10[dec];
    }
  }
  return parseNumber(p, n);
}

bool parseDbfHeader(const unsigned char* p, size_t n, DbfHeader& h, DbfError& e) {
  if (n < 32) return fail(e, gen::CORRUPTION, "truncated table header");
  h = DbfHeader{};
  h.version = p[0];
  h.year = 1900 + p[1];
  h.month = p[2];
  h.day = p[3];
  h.count = le32(p + 4);
  h.headerLen = le16(p + 8);
  h.recordLen = le16(p + 10);
  if (h.headerLen < 32 + 32 + 1)
    return fail(e, gen::CORRUPTION,
                "header length " + std::to_string(h.headerLen) + " leaves no room for a field");
  if (n < h.headerLen) return fail(e, gen::CORRUPTION, "truncated table header");
  int offset = 1;
  size_t pos = 32;
  for (;;) {
    if (pos >= h.headerLen) return fail(e, gen::CORRUPTION, "field descriptors are not terminated");
    if (p[pos] == 0x0D) break;
    if (pos + 32 > h.headerLen)
      return fail(e, gen::CORRUPTION, "field descriptors are not terminated");
    const unsigned char* d = p + pos;
    FieldDef f;
    size_t nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    f.name.assign(reinterpret_cast<const char*>(d), nameLen);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    for (char& c : f.name) c = upperAscii(c);
    f.type = upperAscii(static_cast<char>(d[11]));
    f.len = d[16];
    f.dec = d[17];
    if (f.type == 'C') {  // wide character fields keep the high byte in "decimals"
      f.len += f.dec * 256;
      f.dec = 0;
    }
    std::string label = "field " + std::to_string(h.fields.size() + 1);
    if (f.name.empty()) return fail(e, gen::CORRUPTION, label + " has no name");
    label += " (" + f.name + ")";
    if (f.len == 0) return fail(e, gen::CORRUPTION, label + " has no width");
    // The field's bytes are read and written by type, so a width the type
    // cannot have would reach past the field (a D read takes eight bytes).
    if (f.type == 'D' && f.len != 8)
      return fail(e, gen::CORRUPTION, label + " is a date " + std::to_string(f.len) + " wide");
    if (f.type == 'L' && f.len != 1)
      return fail(e, gen::CORRUPTION, label + " is a logical " + std::to_string(f.len) + " wide");
    // Decimals need the point and at least one digit before it.
    if ((f.type == 'N' || f.type == 'F') && f.dec > 0 && f.dec + 2 > f.len)
      return fail(
          e, gen::CORRUPTION,
          label + " has " + std::to_string(f.dec) + " decimals in width " + std::to_string(f.len));
    f.offset = offset;
    offset += f.len;
    if (static_cast<uint32_t>(offset) > h.recordLen)
      return fail(e, gen::CORRUPTION,
                  label + " lies beyond the record length " + std::to_string(h.recordLen));
    h.fields.push_back(std::move(f));
    pos += 32;
  }
  if (h.fields.empty()) return fail(e, gen::CORRUPTION, "the table has no fields");
  if (static_cast<uint32_t>(offset) != h.recordLen)
    return fail(e, gen::CORRUPTION,
                "record length " + std::to_string(h.recordLen) + " disagrees with the fields (" +
                    std::to_string(offset) + ")");
  return true;
}

bool checkStructure(Structure& s, DbfError& e) {
  if (s.empty()) return fail(e, gen::CREATE, "a table needs at least one field");
  int offset = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    FieldDef& f = s[i];
    for (char& c : f.name) c = upperAscii(c);
    f.type = upperAscii(f.type);
    bool nameOk = !f.name.empty() && f.name.size() <= 10 && f.name[0] >= 'A' && f.name[0] <= 'Z';
    for (char c : f.name)
      nameOk = nameOk && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!nameOk) return fail(e, gen::CREATE, "bad field name \"" + f.name + "\"");
    for (size_t j = 0; j < i; ++j)
      if (s[j].name == f.name) return fail(e, gen::CREATE, "field " + f.name + " twice");
    switch (f.type) {
      case 'C':
        if (f.len < 1 || f.len > 65535) return fail(e, gen::CREATE, "bad width of " + f.name);
        f.dec = 0;
        break;
      case 'N':
        if (f.len < 1 || f.len > 20 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
          return fail(e, gen::CREATE, "bad width or decimals of " + f.name);
        break;
      case 'D':
        f.len = 8, f.dec = 0;
        break;
      case 'L':
        f.len = 1, f.dec = 0;
        break;
      default:
        return fail(e, gen::CREATE, "bad type of field " + f.name);
    }
    f.offset = offset;
    offset += f.len;
  }
  if (offset > 65535) return fail(e, gen::CREATE, "record too long");
  return true;
}

Value decodeField(const FieldDef& f, const char* rec) {
  const char* p = rec + f.offset;
  switch (f.type) {
    case 'C':
      return Value::str(Bytes(p, static_cast<size_t>(f.len)));
    case 'N':
    case 'F':
      return Value::num(decodeNumber(f, rec), f.len, f.dec);
    case 'D':
      return Value::date(stod(std::string_view(p, 8)));
    case 'L':
      return Value::logical(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
    default:
      return Value::str(Bytes(p, static_cast<size_t>(f.len)));
  }
}

int encodeField(const FieldDef& f, char* rec, const Value& v) {
  char* p = rec + f.offset;
  size_t len = static_cast<size_t>(f.len);
  switch (f.type) {
    case 'N':
    case 'F': {
      if (!v.isNum()) return gen::DATATYPE;
      double d = v.asNum();
      if (!std::isfinite(d)) return gen::DATAWIDTH;
      Bytes s = str(d, f.len, f.dec);
      if (s.size() != len || s.find('*') != Bytes::npos) return gen::DATAWIDTH;
      std::memcpy(p, s.data(), len);
      return 0;
    }
    case 'D': {
      if (!v.isDate()) return gen::DATATYPE;
      Bytes s = dtos(v.asDate());
      std::memcpy(p, s.data(), 8);
      return 0;
    }
    case 'L':
      if (!v.isLogical()) return gen::DATATYPE;
      *p = v.asLogical() ? 'T' : 'F';
      return 0;
    default: {
      if (!v.isStr()) return gen::DATATYPE;
      const Bytes& s = v.asStr();
      size_t n = s.size() < len ? s.size() : len;
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', len - n);
      return 0;
    }
  }
}

Value blankValue(const FieldDef& f) {
  switch (f.type) {
    case 'N':
    case 'F':
      return Value::num(0, f.len, f.dec);
    case 'D':
      return Value::date(Date{});
    case 'L':
      return Value::logical(false);
    default:
      return Value::str(Bytes(static_cast<size_t>(f.len), ' '));
  }
}

Dbf::~Dbf() {
  close();
}

bool Dbf::create(const std::string& path, Structure s, DbfError& e) {
  if (!checkStructure(s, e)) return false;
  platform::File f;
  int err = 0;
  // Open without truncating first, so a table in use is refused intact.
  if (!f.open(path, platform::File::Mode::ReadWrite, err)) {
    if (err != ENOENT || !f.create(path, err))
      return fail(e, gen::CREATE, "create error", osCodeOf(err));
  }
  if (!f.lockOpen(true)) return fail(e, gen::CREATE, "create error", 32);
  uint32_t headerLen = 32 + 32 * static_cast<uint32_t>(s.size()) + 2;
  std::vector<unsigned char> h(headerLen + 1, 0);
  h[0] = 0x03;
  today(&h[1]);
  put32(&h[4], 0);
  put16(&h[8], headerLen);
  put16(&h[10], static_cast<uint32_t>(s.back().offset + s.back().len));
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char* d = &h[32 + 32 * i];
    std::memcpy(d, s[i].name.data(), s[i].name.size());
    d[11] = static_cast<unsigned char>(s[i].type);
    if (s[i].type == 'C') {
      d[16] = static_cast<unsigned char>(s[i].len & 0xFF);
      d[17] = static_cast<unsigned char>(s[i].len >> 8);
    } else {
      d[16] = static_cast<unsigned char>(s[i].len);
      d[17] = static_cast<unsigned char>(s[i].dec);
    }
  }
  h[headerLen - 2] = 0x0D;
  h[headerLen - 1] = 0x00;
  h[headerLen] = 0x1A;
  if (!f.truncate(0) || !f.writeAt(0, h.data(), h.size()) || !f.sync())
    return fail(e, gen::CREATE, "create error", osCodeOf(errno));
  return true;
}

bool Dbf::open(const std::string& path, bool shared, bool readOnly, DbfError& e) {
  close();
  int err = 0;
  if (!file_.open(path, readOnly ? platform::File::Mode::Read : platform::File::Mode::ReadWrite,
                  err))
    return fail(e, gen::OPEN, "open error", osCodeOf(err));
  bool exclusive = !shared && !readOnly;
  if (!file_.lockOpen(exclusive)) {
    file_.close();
    return fail(e, gen::OPEN, "open error", 32);
  }
  shared_ = !exclusive;
  readOnly_ = readOnly;
  unsigned char first[32];
  int64_t got = file_.readAt(0, first, 32);
  std::vector<unsigned char> hb;
  if (got == 32) {
    size_t hl = le16(first + 8);
    hb.resize(hl < 32 ? 32 : hl);
    got = file_.readAt(0, hb.data(), hb.size());
    if (got < 0) got = 0;
    hb.resize(static_cast<size_t>(got));
  } else {
    hb.assign(first, first + (got > 0 ? got : 0));
  }
  if (!parseDbfHeader(hb.data(), hb.size(), h_, e)) {
    file_.close();
    return false;
  }
  int64_t size = file_.size();
  uint64_t inFile =
      size > h_.headerLen ? (static_cast<uint64_t>(size) - h_.headerLen) / h_.recordLen : 0;
  if (h_.count > inFile) {
    // A table cut short: keep what is really there, and say so.
    e.genCode = gen::CORRUPTION;
    e.description = "header says " + std::to_string(h_.count) + " records, the file holds " +
                    std::to_string(inFile);
    e.defaultable = true;
    h_.count = static_cast<uint32_t>(inFile);
  }
  cutShort_ = false;
  one_.assign(h_.recordLen, ' ');
  mapFile();
  return true;
}

bool Dbf::mapFile() {
  oneRec_ = 0;
  // Without a mapping every read goes to the file: slower, not wrong.
  bool ok = map_.map(file_.fd(), kMapSpan);
  resetWindow();
  return ok;
}

void Dbf::resetWindow() {
  if (map_.mapped() && (!shared_ || fileLocked_)) {
    uint64_t fit = (map_.span() - h_.headerLen) / h_.recordLen;
    win_ = map_.data() + h_.headerLen;
    winCount_ = h_.count < fit ? h_.count : static_cast<uint32_t>(fit);
  } else {
    win_ = nullptr;
    winCount_ = 0;
  }
}

uint32_t Dbf::countInFile() {
  int64_t size = file_.size();
  uint64_t inFile =
      size > h_.headerLen ? (static_cast<uint64_t>(size) - h_.headerLen) / h_.recordLen : 0;
  return inFile < h_.count ? static_cast<uint32_t>(inFile) : h_.count;
}

void Dbf::close() {
  if (!file_.isOpen()) return;
  if (changed_ && !readOnly_) writeHeaderCount();
  unlockAll();
  map_.unmap();
  win_ = nullptr;
  winCount_ = 0;
  oneRec_ = 0;
  file_.close();
  changed_ = false;
}

int Dbf::fieldIndex(std::string_view name) const {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (size_t i = 0; i < h_.fields.size(); ++i)
    if (sameName(h_.fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Read through the mapping: no system call, and another seat's append is
// seen at once. A count larger than the file holds is caught by the reads.
void Dbf::refreshCount() {
  unsigned char b[4];
  bool ok = map_.mapped() ? map_.copyOut(4, b, 4) : file_.readAt(4, b, 4) == 4;
  if (!ok) return;
  uint32_t c = le32(b);
  if (c != h_.count) {
    h_.count = c;
    oneRec_ = 0;
    resetWindow();
  }
}

bool Dbf::read(uint32_t recno, char* buf) {
  const char* p = peek(recno);
  if (!p) return false;
  std::memcpy(buf, p, h_.recordLen);
  return true;
}

const char* Dbf::peekSlow(uint32_t recno) {
  if (recno < 1 || recno > h_.count) return nullptr;
  if (recno == oneRec_) return one_.data();
  const uint64_t off = h_.headerLen + static_cast<uint64_t>(recno - 1) * h_.recordLen;
  bool ok = off + h_.recordLen <= map_.span()
                ? map_.copyOut(off, one_.data(), h_.recordLen)
                : file_.readAt(off, one_.data(), h_.recordLen) == h_.recordLen;
  // Every record starts with its deletion mark; anything else may be the
  // zeros past the end of a file cut short.
  if (ok && one_[0] != ' ' && one_[0] != '*') ok = countInFile() >= recno;
  if (!ok) {
    oneRec_ = 0;
    uint32_t now = countInFile();
    cutShort_ = now < recno;
    if (cutShort_) {
      h_.count = now;
      resetWindow();
    }
    return nullptr;
  }
  oneRec_ = recno;
  return one_.data();
}

bool Dbf::write(uint32_t recno, const char* buf) {
  if (readOnly_ || recno < 1 || recno > h_.count) return false;
  if (!file_.writeAt(h_.headerLen + static_cast<uint64_t>(recno - 1) * h_.recordLen, buf,
                     h_.recordLen))
    return false;
  // The mapping shows the change at once; the copy must follow.
  if (recno == oneRec_) std::memcpy(one_.data(), buf, h_.recordLen);
  changed_ = true;
  return true;
}

bool Dbf::writeHeaderCount() {
  unsigned char b[7];
  today(b);
  put32(b + 3, h_.count);
  return file_.writeAt(1, b, 7);
}

uint32_t Dbf::append(const char* buf, DbfError& e) {
  if (readOnly_) {
    fail(e, gen::WRITE, "table is read-only");
    return 0;
  }
  if (h_.count == 0xFFFFFFFEu) {
    fail(e, gen::WRITE, "table is full");
    return 0;
  }
  bool locked = false;
  if (shared_) {
    auto until = std::chrono::steady_clock::now() + kAppendWait;
    while (!(locked = file_.tryLock(kAppendByte, 1, true))) {
      if (std::chrono::steady_clock::now() >= until) {
        fail(e, gen::APPENDLOCK, "append lock failed");
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    refreshCount();
  }
  uint32_t rec = h_.count + 1;
  uint64_t off = h_.headerLen + static_cast<uint64_t>(rec - 1) * h_.recordLen;
  std::vector<char> out(buf, buf + h_.recordLen);
  out.push_back(0x1A);
  // Record first, count after: a crash in between leaves the old count.
  bool ok = file_.writeAt(off, out.data(), out.size());
  if (ok) {
    h_.count = rec;
    ok = writeHeaderCount();
    if (!ok) h_.count = rec - 1;
    resetWindow();
  }
  int writeErr = errno;
  // A stuck append lock keeps every other seat from appending: the record
  // is in, but the caller hears of it.
  if (locked && !file_.unlock(kAppendByte, 1)) {
    fail(e, gen::LOCK, "unlock error", osCodeOf(errno));
    e.defaultable = true;
  }
  if (!ok) {
    fail(e, gen::WRITE, "write error", osCodeOf(writeErr));
    return 0;
  }
  changed_ = true;
  return rec;
}

bool Dbf::zap(DbfError& e) {
  if (shared_ || readOnly_) return fail(e, gen::SHARED, "exclusive use required");
  // Crash order: the count of 0 first, then the records cut off. Stopped in
  // between, the table is empty with bytes after its end, which are never
  // read; the other way round the header would promise records that are
  // gone.
  const uint32_t before = h_.count;
  h_.count = 0;
  if (!writeHeaderCount()) {
    h_.count = before;
    return fail(e, gen::WRITE, "write error", osCodeOf(errno));
  }
  // Nothing past the new end is read in place once the file is cut.
  oneRec_ = 0;
  resetWindow();
  char eof = 0x1A;
  if (!file_.truncate(h_.headerLen) || !file_.writeAt(h_.headerLen, &eof, 1))
    return fail(e, gen::WRITE, "write error", osCodeOf(errno));
  changed_ = true;
  return true;
}

bool Dbf::pack(DbfError& e) {
  if (shared_ || readOnly_) return fail(e, gen::SHARED, "exclusive use required");
  // The live records go to a new file under a temporary name, which is made
  // durable and renamed over the table: a crash leaves the old table or the
  // new one whole. The new file is locked before it gets the real name, so
  // no other seat can slip in between.
  std::string real = file_.path(), tmp = real + ".tmp";
  platform::File t;
  int err = 0;
  if (!t.create(tmp, err) || !t.lockOpen(true))
    return fail(e, gen::CREATE, "create error", osCodeOf(err));
  std::vector<char> head(h_.headerLen);
  if (file_.readAt(0, head.data(), head.size()) != static_cast<int64_t>(head.size())) {
    platform::removeFile(tmp);
    return fail(e, gen::READ, "read error", osCodeOf(errno));
  }
  std::vector<char> out;
  const size_t rl = h_.recordLen;
  out.reserve(rl * 4096);
  uint64_t at = h_.headerLen;
  uint32_t kept = 0;
  bool ok = true;
  for (uint32_t i = 1; i <= h_.count && ok; ++i) {
    const char* rec = peek(i);
    if (!rec) {
      platform::removeFile(tmp);
      return fail(e, gen::READ, "read error", osCodeOf(errno));
    }
    if (rec[0] == '*') continue;
    out.insert(out.end(), rec, rec + rl);
    ++kept;
    if (out.size() >= rl * 4096) {
      ok = t.writeAt(at, out.data(), out.size());
      at += out.size();
      out.clear();
    }
  }
  out.push_back(0x1A);
  ok = ok && t.writeAt(at, out.data(), out.size());
  unsigned char cnt[4];
  put32(cnt, kept);
  std::memcpy(head.data() + 4, cnt, 4);
  today(reinterpret_cast<unsigned char*>(head.data()) + 1);
  ok = ok && t.writeAt(0, head.data(), head.size()) && t.sync() && t.renameTo(real);
  if (!ok) {
    int os = osCodeOf(errno);
    platform::removeFile(tmp);
    return fail(e, gen::WRITE, "write error", os);
  }
  map_.unmap();
  file_ = std::move(t);
  h_.count = kept;
  mapFile();
  changed_ = false;
  return true;
}

bool Dbf::commit() {
  if (readOnly_ || !file_.isOpen()) return true;
  bool ok = true;
  if (changed_) ok = writeHeaderCount();
  ok = file_.sync() && ok;
  if (ok) changed_ = false;
  return ok;
}

bool Dbf::lockRecord(uint32_t recno) {
  if (fileLocked_ || recordLocked(recno)) return true;
  if (shared_ && (recno > kMaxLockable || !file_.tryLock(kLockBase + recno, 1, true))) return false;
  recLocks_.push_back(recno);
  return true;
}

bool Dbf::unlockRecord(uint32_t recno) {
  for (size_t i = 0; i < recLocks_.size(); ++i) {
    if (recLocks_[i] == recno) {
      // Refused: still listed, so unlockAll() tries again.
      if (shared_ && !fileLocked_ && !file_.unlock(kLockBase + recno, 1)) return false;
      recLocks_.erase(recLocks_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool Dbf::lockFile() {
  if (fileLocked_) return true;
  if (shared_) {
    if (!file_.tryLock(kFileLockStart, kFileLockSpan, true)) return false;
    // From here on records are read in place: the count must lie inside
    // the file, whatever another program left behind.
    refreshCount();
    h_.count = countInFile();
  }
  fileLocked_ = true;
  resetWindow();
  return true;
}

bool Dbf::unlockAll() {
  bool ok = true;
  if (shared_ && file_.isOpen() && (fileLocked_ || !recLocks_.empty()))
    ok = file_.unlock(kFileLockStart, kFileLockSpan);
  fileLocked_ = false;
  recLocks_.clear();
  // Records in place are trusted only while no other seat can write.
  if (shared_) {
    oneRec_ = 0;
    resetWindow();
  }
  return ok;
}

bool Dbf::recordLocked(uint32_t recno) const {
  if (fileLocked_) return true;
  for (uint32_t r : recLocks_)
    if (r == recno) return true;
  return false;
}

}  // namespace rt
