/*
 * Converts between calendar dates, Julian day numbers and text. makeDate, which rejects impossible
 * days, and splitDate are the ends the rest goes through: readers such as stod and ctod finish in
 * makeDate, and writers such as dtos and dtoc start from splitDate. dtoc and ctod both take their
 * layout from dateFormat.
 */
#include "runtime/core/dates.h"

#include <cstdio>
#include <ctime>

#include "runtime/core/codepage.h"
#include "runtime/sets.h"

namespace rt {

bool isLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && isLeapYear(y) ? 29 : d[m - 1];
}

Date makeDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return Date{};
  // Gregorian calendar to Julian day number (Fliegel & Van Flandern).
  int a = (14 - m) / 12;
  // Years are counted from March (a is 1 only in January and February); year 2000, month 1, day 1
  // gives a=1, yy=6799, mm=10 and Julian day 2451545.
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return Date{d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045};
}

void splitDate(Date dt, int& y, int& m, int& d) {
  // Julian days of 0001-01-01 and 9999-12-31: nothing outside is a date.
  if (dt.empty() || dt.jd < 1721426 || dt.jd > 5373484) {
    y = m = d = 0;
    return;
  }
  // Inverts makeDate: Julian day 2451545 gives b=67, e=99, f=306, g=10, hence day 1, month 1, year
  // 2000.
  int a = dt.jd + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int e = (4 * c + 3) / 1461;
  int f = c - 1461 * e / 4;
  int g = (5 * f + 2) / 153;
  d = f - (153 * g + 2) / 5 + 1;
  m = g + 3 - 12 * (g / 10);
  y = 100 * b + e - 4800 + g / 10;
}

Bytes dtos(Date dt) {
  if (dt.empty()) return Bytes(8, ' ');
  int y, m, d;
  splitDate(dt, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return Bytes(buf, 8);
}

Date stod(std::string_view s) {
  if (s.size() < 8) return Date{};
  int v[8];
  for (int i = 0; i < 8; ++i) {
    // Only the first eight characters are read; a blank or other non-digit among them gives the
    // empty date.
    if (s[i] < '0' || s[i] > '9') return Date{};
    v[i] = s[i] - '0';
  }
  return makeDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

namespace {
char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
}  // namespace

Bytes dateFormat(const Sets& s) {
  Bytes out;
  const Bytes& f = s.dateFormat;
  for (size_t i = 0; i < f.size();) {
    char c = lowerAscii(f[i]);
    if (c == 'y' || c == 'm' || c == 'd') {
      size_t j = i;
      while (j < f.size() && lowerAscii(f[j]) == c) ++j;
      // Each y, m or d run of any length and case becomes a fixed lower-case run: "DD/MM/YY" with
      // SET CENTURY ON gives "dd/mm/yyyy".
      out.append(c == 'y' ? (s.century ? 4 : 2) : 2, c);
      i = j;
    } else {
      out += f[i++];
    }
  }
  return out;
}

Bytes dtoc(const Sets& s, Date d) {
  Bytes f = dateFormat(s);
  int y, m, day;
  splitDate(d, y, m, day);
  Bytes out = f;
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c != 'y' && c != 'm' && c != 'd') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < f.size() && f[j] == c) ++j;
    int v = c == 'y' ? y : c == 'm' ? m : day;
    // Fills the group from its right end with the value's low digits, so year 2005 in a "yy" group
    // shows "05".
    for (size_t k = j; k > i; --k) {
      out[k - 1] = d.empty() ? ' ' : static_cast<char>('0' + v % 10);
      v /= 10;
    }
    i = j;
  }
  return out;
}

int epochYear(int yy, int epoch) {
  int y = epoch / 100 * 100 + yy;
  // The epoch's century plus yy, moved up a century if that falls before the epoch: epoch 1980 and
  // yy 5 give 1905, then 2005.
  return y < epoch ? y + 100 : y;
}

Date ctod(const Sets& s, std::string_view text) {
  Bytes f = dateFormat(s);
  // The order of the three parts in the format.
  char order[3];
  int n = 0;
  for (size_t i = 0; i < f.size() && n < 3; ++i) {
    char c = f[i];
    // Only a group's first letter counts: "dd.mm.yy" gives the order d, m, y.
    if ((c == 'y' || c == 'm' || c == 'd') && (i == 0 || f[i - 1] != c)) order[n++] = c;
  }
  if (n != 3) return Date{};
  int y = 0, m = 0, d = 0, yDigits = 0;
  size_t i = 0;
  for (int part = 0; part < 3; ++part) {
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
    if (i >= text.size()) return Date{};
    int v = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (digits < 9) v = v * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (order[part] == 'y') {
      y = v;
      yDigits = digits;
    } else if (order[part] == 'm') {
      m = v;
    } else {
      d = v;
    }
  }
  if (yDigits <= 2) y = epochYear(y, s.epoch);
  return makeDate(y, m, d);
}

int dow(Date d) {
  if (d.empty()) return 0;
  // Julian day 0 was a Monday.
  return static_cast<int>((d.jd + 1) % 7) + 1;
}

namespace {
// The names are held as UTF-8 text; monthNameLower and cdow convert them to 852 on each call.
const char* const kMonths[12] = {"január",     "február", "március",  "április",
                                 "május",      "június",  "július",   "augusztus",
                                 "szeptember", "október", "november", "december"};
const char* const kDays[7] = {"Vasárnap",  "Hétfő",  "Kedd",   "Szerda",
                              "Csütörtök", "Péntek", "Szombat"};
}  // namespace

Bytes monthNameLower(int m) {
  if (m < 1 || m > 12) return {};
  return cp::fromUtf8(kMonths[m - 1]);
}

Bytes monthName(int m) {
  Bytes s = monthNameLower(m);
  if (!s.empty()) s[0] = static_cast<char>(cp::upper(static_cast<unsigned char>(s[0])));
  return s;
}

Bytes cmonth(Date d) {
  int y, m, day;
  splitDate(d, y, m, day);
  return monthName(m);
}

Bytes cdow(Date d) {
  int w = dow(d);
  return w == 0 ? Bytes() : cp::fromUtf8(kDays[w - 1]);
}

Date addDays(Date d, long days) {
  if (d.empty()) return d;
  // Summed in long, so the range check runs before narrowing to int32_t.
  long jd = d.jd + days;
  // Outside years 1-9999 there is no date to show.
  if (jd < makeDate(1, 1, 1).jd || jd > makeDate(9999, 12, 31).jd) return Date{};
  return Date{static_cast<int32_t>(jd)};
}

long daysBetween(Date a, Date b) {
  return static_cast<long>(a.jd) - b.jd;
}

Date firstOfMonth(Date d) {
  int y, m, day;
  splitDate(d, y, m, day);
  // The empty date splits to year 0, which makeDate rejects, so the result stays empty.
  return makeDate(y, m, 1);
}

Date lastOfMonth(Date d) {
  int y, m, day;
  splitDate(d, y, m, day);
  return makeDate(y, m, daysInMonth(y, m));
}

Date systemToday() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return makeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace rt
