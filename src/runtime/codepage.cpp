// Stub: replaced by the real tables.
#include "runtime/codepage.h"

namespace rt::cp {
// The byte value is taken as the code point.
char32_t toUnicode(unsigned char c) { return c; }
// Code points from 256 up have no byte and give '?'.
unsigned char fromUnicode(char32_t u) { return u < 256 ? static_cast<unsigned char>(u) : '?'; }
Bytes fromUtf8(std::string_view s) { return Bytes(s); }
std::string toUtf8(std::string_view s) { return std::string(s); }
std::string to1250(std::string_view s) { return std::string(s); }
Bytes toCwi(std::string_view s) { return Bytes(s); }
Bytes cwiTo852(std::string_view s) { return Bytes(s); }
// Case mapping covers only the ASCII letters, which lie 32 apart in each case.
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
Bytes upper(std::string_view s) { Bytes r(s); for (auto& c : r) c = static_cast<char>(upper(static_cast<unsigned char>(c))); return r; }
Bytes lower(std::string_view s) { Bytes r(s); for (auto& c : r) c = static_cast<char>(lower(static_cast<unsigned char>(c))); return r; }
// OR with 32 turns a capital into its small letter, so one range test covers both cases.
bool isAlpha(unsigned char c) { return (c|32) >= 'a' && (c|32) <= 'z'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
// The weight is the byte itself, so comparisons follow plain byte order.
uint8_t weight(unsigned char c) { return c; }
// Returns the weight difference at the first differing byte, not only its sign; 0 when all n bytes
// match.
int compareN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) { int d = weight(a[i]) - weight(b[i]); if (d) return d; }
  return 0;
}
int compare(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int d = compareN(a.data(), b.data(), n);
  if (d) return d;
  // Equal common prefixes put the shorter string first: "AB" before "ABC".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
}  // namespace rt::cp
