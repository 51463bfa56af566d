#include "runtime/core/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace rt {

namespace {

constexpr int kMaxWidth = 255;

// A finite double as decimal digits: value = 0.<digits> * 10^point, taken
// from the shortest text that reads back as the same double, so that 2.675
// is "2675" with point 1 and not its binary neighbour 2.67499999...
struct Decimal {
  bool neg = false;
  std::string digits;  // no leading zeros; empty for zero
  int point = 0;
};

Decimal toDecimal(double v) {
  Decimal d;
  d.neg = std::signbit(v);
  if (v == 0) return d;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') d.digits += s[i];
  int exp = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  d.point = exp + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds half away from zero, keeping dec digits after the point (dec may be
// negative: tens, hundreds...).
void roundDecimal(Decimal& d, int dec) {
  if (d.digits.empty()) return;
  long keep = static_cast<long>(d.point) + dec;
  if (keep >= static_cast<long>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    long i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
      d.digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[static_cast<size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// The integer places of a rounded decimal ("0" when below one).
std::string intPart(const Decimal& d) {
  if (d.digits.empty() || d.point <= 0) return "0";
  std::string s = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.point));
  s.append(static_cast<size_t>(d.point) - s.size(), '0');
  return s;
}

std::string fracPart(const Decimal& d, int dec) {
  std::string s;
  s.reserve(static_cast<size_t>(dec));
  for (int i = 0; i < dec; ++i) {
    long pos = static_cast<long>(d.point) + i;
    s += pos >= 0 && pos < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(pos)]
                                                              : '0';
  }
  return s;
}

// Integer places of a computed number: ten, or twenty for a magnitude that
// does not fit; a whole number too wide for ten shows all its digits after
// one blank.
int intPlaces(double v, int dec) {
  if (v < 1e10 && v > -1e9) return 10;
  if (dec == 0 && std::isfinite(v) && v == std::trunc(v)) {
    char buf[400];
    int len = std::snprintf(buf, sizeof buf, "%.0f", v);
    if (len > 0 && len < kMaxWidth) return len + 1;
  }
  return 20;
}

}  // namespace

Bytes str(double v, int width, int dec) {
  if (width < 1) width = 10;
  width = std::min(width, kMaxWidth);
  dec = std::clamp(dec, 0, kMaxWidth);
  if (!std::isfinite(v)) return Bytes(static_cast<size_t>(width), '*');
  Decimal d = toDecimal(v);
  roundDecimal(d, dec);
  // Quick reject before building hundreds of digits of a huge value.
  if (d.point > width) return Bytes(static_cast<size_t>(width), '*');
  std::string s;
  if (d.neg && !d.digits.empty()) s += '-';
  s += intPart(d);
  if (dec > 0) {
    s += '.';
    s += fracPart(d, dec);
  }
  if (static_cast<int>(s.size()) > width) return Bytes(static_cast<size_t>(width), '*');
  return Bytes(static_cast<size_t>(width) - s.size(), ' ') + s;
}

Bytes str(const Number& n) {
  return str(n.v, n.width, n.dec);
}

Bytes strZero(double v, int width, int dec) {
  Bytes s = str(v, width, dec);
  if (s.find('*') != Bytes::npos) return s;
  bool neg = false;
  for (char& c : s) {
    if (c == ' ') {
      c = '0';
    } else if (c == '-') {
      c = '0';
      neg = true;
    }
  }
  if (neg) s[0] = '-';
  return s;
}

namespace {
// The number at the start of s, as VAL reads it; `used` is how many
// characters precede the decimal point (or the end of the number).
double readNumber(std::string_view s, int& dec, int& used) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string text;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    if (s[i] == '-') text += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    text += s[i++];
    ++digits;
  }
  used = static_cast<int>(i);
  dec = 0;
  if (i < s.size() && s[i] == '.') {
    text += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      text += s[i++];
      ++dec;
    }
  }
  if (digits == 0 && dec == 0) {
    dec = 0;
    return 0;
  }
  double v = 0;
  const char* b = text.data();
  if (*b == '-') ++b;
  std::from_chars(b, text.data() + text.size(), v);
  return text[0] == '-' ? -v : v;
}
}  // namespace

double val(std::string_view s) {
  int dec, used;
  return readNumber(s, dec, used);
}

Number valNumber(std::string_view s) {
  int dec, used;
  double v = readNumber(s, dec, used);
  dec = std::min(dec, kMaxWidth - 2);
  // As wide as the whole text, so that STR(VAL(x)) keeps x's length; never
  // narrower than the number itself (".5" shows as "0.5").
  int need = (v < 0 ? 1 : 0) + (dec > 0 ? dec + 1 : 0) + 1;
  for (double a = std::fabs(v); a >= 10 && need < kMaxWidth; a /= 10) ++need;
  int width =
      s.empty() ? 10 : std::max(static_cast<int>(std::min(s.size(), size_t{kMaxWidth})), need);
  Number n;
  n.v = v;
  n.dec = static_cast<int16_t>(dec);
  n.width = static_cast<int16_t>(std::min(width, kMaxWidth));
  return n;
}

double roundHalfUp(double v, int dec) {
  if (!std::isfinite(v) || v == 0) return v;
  dec = std::clamp(dec, -400, 400);
  Decimal d = toDecimal(v);
  roundDecimal(d, dec);
  if (d.digits.empty()) return 0.0;
  std::string text = "0." + d.digits + "e" + std::to_string(d.point);
  double r = 0;
  std::from_chars(text.data(), text.data() + text.size(), r);
  return d.neg ? -r : r;
}

Number numShape(double v, int dec) {
  dec = std::clamp(dec, 0, 99);
  Number n;
  n.v = v;
  n.dec = static_cast<int16_t>(dec);
  n.width = static_cast<int16_t>(intPlaces(v, dec) + (dec > 0 ? dec + 1 : 0));
  return n;
}

Number numLiteral(std::string_view text) {
  int dec, used;
  double v = readNumber(text, dec, used);
  Number n = numShape(v, dec);
  // A literal with decimals is as wide as it is written once it has more
  // than the default ten integer places; a whole one shows as a whole number.
  int places = std::min(used, 99);
  if (places > 10 && dec > 0) n.width = static_cast<int16_t>(places + (dec > 0 ? dec + 1 : 0));
  return n;
}

Number numSum(double v, const Number& a, const Number& b) {
  return numShape(v, std::max(a.dec, b.dec));
}

Number numProduct(double v, const Number& a, const Number& b) {
  return numShape(v, a.dec + b.dec);
}

Number numQuotient(double v, int setDecimals) {
  return numShape(v, setDecimals);
}

}  // namespace rt
