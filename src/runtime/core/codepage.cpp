#include "runtime/core/codepage.h"

#include <bit>
#include <cstring>

namespace rt::cp {
namespace {

using detail::find852;
using detail::toUnicode852;

using Table = std::array<uint8_t, 256>;

// Windows-1250, bytes 0x80-0xFF, as Unicode; 0 where the code page has no character.
constexpr char16_t kHigh1250[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

constexpr int find1250(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  for (int i = 0; i < 128; ++i)
    if (kHigh1250[i] == u) return 0x80 + i;
  return -1;
}

// One ASCII byte for a character the other code page lacks; 0 when none fits.
struct Fit {
  char32_t u;
  char c;
};
constexpr Fit kBestFit[] = {
    {U'│', '|'}, {U'║', '|'}, {U'─', '-'},  {U'═', '='},  {U'€', 'E'}, {U'‚', ','}, {U'„', '"'},
    {U'“', '"'}, {U'”', '"'}, {U'‘', '\''}, {U'’', '\''}, {U'‹', '<'}, {U'›', '>'}, {U'…', '.'},
    {U'·', '.'}, {U'†', '+'}, {U'‡', '+'},  {U'±', '+'},  {U'‰', '%'}, {U'•', '*'}, {U'–', '-'},
    {U'—', '-'}, {U'™', 'T'}, {U'¦', '|'},  {U'©', 'C'},  {U'®', 'R'}, {U'µ', 'u'},
};
constexpr char bestFit(char32_t u) {
  for (const Fit& f : kBestFit)
    if (f.u == u) return f.c;
  if (u >= 0x2500 && u <= 0x257F) return '+';  // corners, tees and crossings
  if (u >= 0x2580 && u <= 0x25A0) return '#';  // blocks, shades, black square
  return 0;
}

// Simple case mapping of the Unicode blocks 852 draws its letters from.
constexpr bool uniIsLetter(char32_t u) {
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
         (u >= 0xC0 && u <= 0x17F && u != 0xD7 && u != 0xF7);
}
constexpr char32_t uniLower(char32_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return u + 0x20;
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) return u | 1;
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u + (u & 1);
  return u;
}
constexpr char32_t uniUpper(char32_t u) {
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return u - 0x20;
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) return u & ~char32_t{1};
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u - !(u & 1);
  return u;
}

constexpr Table caseTable(char32_t (*map)(char32_t)) {
  Table t{};
  for (int c = 0; c < 256; ++c) {
    const int m = find852(map(toUnicode852(static_cast<unsigned char>(c))));
    t[c] = static_cast<uint8_t>(m < 0 ? c : m);
  }
  return t;
}
constexpr Table kUpper = caseTable(uniUpper);
constexpr Table kLower = caseTable(uniLower);

enum : uint8_t { kAlpha = 1, kUpperFlag = 2, kLowerFlag = 4 };
constexpr Table kClass = [] {
  Table t{};
  for (int c = 0; c < 256; ++c) {
    const char32_t u = toUnicode852(static_cast<unsigned char>(c));
    if (!uniIsLetter(u)) continue;
    t[c] = kAlpha | (uniLower(u) != u ? kUpperFlag : kLowerFlag);  // ß has no capital in 852
  }
  return t;
}();

// HU852 collation. From lowest: the control characters and DEL, the blank
// (so a blank-padded key sorts before any longer one it begins), the other
// ASCII punctuation in ASCII order, the digits, the capitals, the small
// letters, then the remaining 852 signs and box characters in byte order.
// Capitals follow A Á Ä B C ... Z; a letter that Hungarian does not use sorts
// right after the Hungarian letters of its base (O Ó Ö Ő Ô). Small letters
// repeat the capitals' order, ß after the s letters. Every byte gets its own
// weight, so equal weights mean equal bytes.
constexpr std::string_view kCapitalOrder =
    "AÁÄÂĂĄBCÇĆČDĎĐEÉËĚĘFGHIÍÎJKLĹĽŁMNŃŇOÓÖŐÔPQRŔŘSŚŠŞTŤŢUÚÜŰŮVWXYÝZŹŻŽ";

constexpr Table kWeight = [] {
  Table w{};
  bool done[256]{};
  int next = 0;
  auto put = [&](int c) {
    if (done[c]) return;
    done[c] = true;
    w[c] = static_cast<uint8_t>(next++);
  };
  for (int c = 0; c < 0x20; ++c) put(c);
  put(0x7F);
  put(' ');
  for (int c = 0x21; c < 0x7F; ++c)
    if (!(c >= '0' && c <= '9') && !uniIsLetter(static_cast<char32_t>(c))) put(c);
  for (int c = '0'; c <= '9'; ++c) put(c);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < kCapitalOrder.size();) {
      const int capital = find852(detail::decodeUtf8(kCapitalOrder, i));
      put(pass == 0 ? capital : kLower[capital]);
      if (pass == 1 && capital == find852(U'Ş')) put(find852(U'ß'));
    }
  }
  for (int c = 0x80; c < 256; ++c)
    if (!uniIsLetter(toUnicode852(static_cast<unsigned char>(c)))) put(c);
  return next == 256 ? w : throw "every byte needs exactly one weight";
}();

constexpr Table kTo1250 = [] {
  Table t{};
  for (int c = 0; c < 256; ++c) {
    const char32_t u = toUnicode852(static_cast<unsigned char>(c));
    const int b = find1250(u);
    t[c] = static_cast<uint8_t>(b >= 0 ? b : bestFit(u));
    if (t[c] == 0 && c != 0) throw "852 byte without a Windows-1250 form";
  }
  return t;
}();

constexpr Table kFrom1250 = [] {
  Table t{};
  for (int c = 0; c < 256; ++c) {
    const char32_t u = c < 0x80 ? static_cast<char32_t>(c) : kHigh1250[c - 0x80];
    const int b = find852(u);
    const char fit = bestFit(u);
    t[c] = static_cast<uint8_t>(u == 0 && c != 0 ? '?' : b >= 0 ? b : fit ? fit : '?');
  }
  return t;
}();

constexpr Table substitution(std::string_view from, std::string_view to) {
  Table t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  for (size_t i = 0; i < from.size(); ++i)
    t[static_cast<uint8_t>(from[i])] = static_cast<uint8_t>(to[i]);
  return t;
}
// The printer conversion for a CWI printer: Á ő Ő ű Ű Ú Ó Í.
constexpr Table kToCwi = substitution("\xB5\x8B\x8A\xFB\xEB\xE9\xE0\xD6",  //
                                      "\x8F\x94\x99\x81\x9A\x55\xA2\x49");
// The CWI-2 codes of Á Í Ó ő Ő Ú ű Ű.
constexpr Table kCwiTo852 = substitution("\x8F\x8D\x95\x93\xA7\x97\x96\x98",  //
                                         "\xB5\xD6\xE0\x8B\x8A\xE9\xFB\xEB");

// Unicode -> 852 without searching: Latin blocks and box drawing directly.
struct Reverse {
  uint8_t latin[0x300]{};  // U+0000-U+02FF
  uint8_t box[0x100]{};    // U+2500-U+25FF
};
constexpr Reverse kReverse = [] {
  Reverse r{};
  for (int c = 1; c < 256; ++c) {
    const char32_t u = toUnicode852(static_cast<unsigned char>(c));
    if (u < 0x300)
      r.latin[u] = static_cast<uint8_t>(c);
    else if (u >= 0x2500 && u < 0x2600)
      r.box[u - 0x2500] = static_cast<uint8_t>(c);
    else
      throw "852 character outside the reverse tables";
  }
  return r;
}();

Bytes mapBytes(std::string_view s, const Table& t) {
  Bytes r(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) r[i] = static_cast<char>(t[static_cast<uint8_t>(s[i])]);
  return r;
}

}  // namespace

char32_t toUnicode(unsigned char c) {
  return toUnicode852(c);
}

unsigned char fromUnicode(char32_t u) {
  if (u == 0) return 0;
  uint8_t b = 0;
  if (u < 0x300)
    b = kReverse.latin[u];
  else if (u >= 0x2500 && u < 0x2600)
    b = kReverse.box[u - 0x2500];
  return b ? b : '?';
}

Bytes fromUtf8(std::string_view utf8) {
  Bytes out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t u = detail::decodeUtf8(utf8, i);
    out += static_cast<char>(u == detail::kBadUtf8 ? '?' : fromUnicode(u));
  }
  return out;
}

std::string toUtf8(std::string_view b852) {
  std::string out;
  out.reserve(b852.size() * 2);
  for (char ch : b852) {
    const char32_t u = toUnicode852(static_cast<unsigned char>(ch));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string to1250(std::string_view b852) {
  return mapBytes(b852, kTo1250);
}
Bytes from1250(std::string_view w1250) {
  return mapBytes(w1250, kFrom1250);
}
Bytes toCwi(std::string_view b852) {
  return mapBytes(b852, kToCwi);
}
Bytes cwiTo852(std::string_view cwi) {
  return mapBytes(cwi, kCwiTo852);
}

unsigned char upper(unsigned char c) {
  return kUpper[c];
}
unsigned char lower(unsigned char c) {
  return kLower[c];
}
Bytes upper(std::string_view s) {
  return mapBytes(s, kUpper);
}
Bytes lower(std::string_view s) {
  return mapBytes(s, kLower);
}
bool isAlpha(unsigned char c) {
  return kClass[c] & kAlpha;
}
bool isUpper(unsigned char c) {
  return kClass[c] & kUpperFlag;
}
bool isLower(unsigned char c) {
  return kClass[c] & kLowerFlag;
}

uint8_t weight(unsigned char c) {
  return kWeight[c];
}

// Weights are a permutation, so the first differing byte decides: find it a
// word at a time, then compare the weights of that one pair.
int compareN(const char* a, const char* b, size_t n) {
  auto decide = [&](size_t i) {
    return int{kWeight[static_cast<uint8_t>(a[i])]} - int{kWeight[static_cast<uint8_t>(b[i])]};
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const uint64_t diff = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                 : std::countl_zero(diff);
      return decide(i + static_cast<size_t>(bit / 8));
    }
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return decide(i);
  return 0;
}

int compare(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  if (const int d = compareN(a.data(), b.data(), n)) return d;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace rt::cp
