/*
 * Converts Gregorian year-month-day to Julian day numbers and back, and dates to and from the
 * eight-digit YYYYMMDD text. makeDate rejects impossible days before converting, so they all
 * become the empty date (jd 0).
 */
#include "runtime/dates.h"

#include <cstdio>

namespace rt {

namespace {
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}
}  // namespace

Date makeDate(int y, int m, int d) {
  // Years 1 to 9999 all give positive day numbers, so 0 stays free for the empty date. For
  // example, makeDate(2000, 1, 1) has a=1, yy=6799 and mm=10, which gives 307 + 2481635 + 1699 -
  // 67 + 16 - 32045 = 2451545.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m)) return Date{};
  // Gregorian calendar to Julian day number (Fliegel & Van Flandern).
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return Date{d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045};
}

void splitDate(Date dt, int& y, int& m, int& d) {
  if (dt.empty()) {
    y = m = d = 0;
    return;
  }
  // This runs the same conversion backwards: 2451545 gives back 2000, 1, 1.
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
  // Only the first eight characters are read. Blanks fail the digit test, and digits for an
  // impossible day, such as "20000230", fail in makeDate.
  if (s.size() < 8) return Date{};
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return Date{};
    v[i] = s[i] - '0';
  }
  return makeDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

}  // namespace rt
