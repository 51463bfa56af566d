// Code page 852: conversions to and from Unicode and Windows-1250, the CWI
// printer set, HU852 case mapping and collation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt::cp {

// 852 byte <-> Unicode code point; bytes below 0x20 stay control characters.
char32_t toUnicode(unsigned char c);
// The 852 byte for a code point; '?' when 852 has no such character.
unsigned char fromUnicode(char32_t u);

// UTF-8 -> 852. A character 852 lacks becomes '?', and so does each maximal
// ill-formed subsequence (overlong forms, surrogates, truncated sequences).
Bytes fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view b852);

// 852 -> Windows-1250 as written for Windows programs: "─" to "-", "═" to
// "=", then the OEM-to-ANSI mapping with a best fit for box characters.
// One byte out per byte in.
std::string to1250(std::string_view b852);
// Windows-1250 -> 852, for reading files Windows programs wrote; characters
// 852 lacks (typographic quotes, dashes, euro) get a one-byte best fit.
Bytes from1250(std::string_view w1250);
// The CWI-2 printer set and back (the eight letters that differ).
Bytes toCwi(std::string_view b852);
Bytes cwiTo852(std::string_view cwi);

unsigned char upper(unsigned char c);
unsigned char lower(unsigned char c);
Bytes upper(std::string_view s);
Bytes lower(std::string_view s);
bool isAlpha(unsigned char c);
bool isUpper(unsigned char c);
bool isLower(unsigned char c);

// The HU852 sort weight of a byte: every comparison of character values
// (index keys, <, >) compares these weights byte by byte. Weights are a
// permutation of 0..255, so two strings compare equal only when their bytes do.
uint8_t weight(unsigned char c);
// <0, 0, >0 over the common length, then by length (shorter first).
int compare(std::string_view a, std::string_view b);
// Over exactly n bytes (both at least n long).
int compareN(const char* a, const char* b, size_t n);

namespace detail {

// Bytes 0x80-0xFF of code page 852 as Unicode; 0x00-0x7F are ASCII.
inline constexpr char16_t kHigh852[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // A0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // B0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // D0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // E0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // E8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // F8
};

constexpr char32_t toUnicode852(unsigned char c) {
  return c < 0x80 ? c : kHigh852[c - 0x80];
}

// The 852 byte of u, or -1. Linear: only for compile-time use.
constexpr int find852(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  for (int i = 0; i < 128; ++i)
    if (kHigh852[i] == u) return 0x80 + i;
  return -1;
}

inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;

// Decodes one well-formed UTF-8 sequence at s[i] and advances i past it. On
// ill-formed input returns kBadUtf8 and advances past the maximal ill-formed
// subpart (at least one byte), so each bad spot yields exactly one error.
constexpr char32_t decodeUtf8(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t len;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    ++i;
    return kBadUtf8;
  }
  for (size_t j = 1; j < len; ++j) {
    if (i + j >= s.size()) {
      i += j;
      return kBadUtf8;
    }
    const auto d = static_cast<unsigned char>(s[i + j]);
    if (d < lo || d > hi) {
      i += j;
      return kBadUtf8;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (d & 0x3F);
  }
  i += len;
  return cp;
}

// A string literal as a template argument of the _852 operators.
template <size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// Deliberately not constexpr: reaching it while converting a literal stops
// the compilation with its name in the message.
void literalHasInvalidUtf8();
void literalHasCharacterOutside852();

template <Utf8Literal L>
consteval size_t literalLength() {
  size_t n = 0;
  for (size_t i = 0; i < L.view().size(); ++n) {
    const char32_t u = decodeUtf8(L.view(), i);
    if (u == kBadUtf8) literalHasInvalidUtf8();
    if (find852(u) < 0) literalHasCharacterOutside852();
  }
  return n;
}

template <Utf8Literal L>
consteval std::array<char, literalLength<L>()> convertLiteral() {
  std::array<char, literalLength<L>()> out{};
  size_t n = 0;
  for (size_t i = 0; i < L.view().size();)
    out[n++] = static_cast<char>(find852(decodeUtf8(L.view(), i)));
  return out;
}

template <Utf8Literal L>
inline constexpr auto kLiteral852 = convertLiteral<L>();

}  // namespace detail
}  // namespace rt::cp

// A UTF-8 source literal as 852 bytes, converted while compiling; a literal
// with a character 852 lacks does not compile.
//   "Kilépés"_852    const Bytes&, made once per literal on first use
//   "Kilépés"_852sv  std::string_view into the converted bytes, usable in constexpr
namespace rt::literals {

template <rt::cp::detail::Utf8Literal L>
constexpr std::string_view operator""_852sv() {
  return {rt::cp::detail::kLiteral852<L>.data(), rt::cp::detail::kLiteral852<L>.size()};
}

template <rt::cp::detail::Utf8Literal L>
const rt::Bytes& operator""_852() {
  static const rt::Bytes bytes(operator""_852sv<L>());
  return bytes;
}

}  // namespace rt::literals
