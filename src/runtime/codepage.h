// Code page 852: conversions to and from Unicode and Windows-1250, the CWI
// printer set, HU852 case mapping and collation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value.h"

namespace rt::cp {

// 852 byte <-> Unicode code point; bytes below 0x20 stay control characters.
char32_t toUnicode(unsigned char c);
// The 852 byte for a code point; '?' when 852 has no such character.
unsigned char fromUnicode(char32_t u);

Bytes fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view b852);

// 852 -> Windows-1250 as written for Windows programs: "─" to "-", "═" to
// "=", then the OEM-to-ANSI mapping with a best fit for box characters.
std::string to1250(std::string_view b852);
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
// (index keys, <, >) compares these weights byte by byte.
uint8_t weight(unsigned char c);
// <0, 0, >0 over the common length, then by length (shorter first).
int compare(std::string_view a, std::string_view b);
// Over exactly n bytes (both at least n long).
int compareN(const char* a, const char* b, size_t n);

}  // namespace rt::cp

// "Kilépés"_852: a UTF-8 source literal as 852 bytes, converted once.
namespace rt::literals {
const rt::Bytes& operator""_852(const char* s, size_t n);
}  // namespace rt::literals
