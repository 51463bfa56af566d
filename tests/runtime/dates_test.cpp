/*
 * Checks the date helpers against fixed calendar facts: formatting and parsing under the program's
 * settings and under a default Sets, day arithmetic, month edges, the century leap rule, weekday
 * numbers and names, and a runtime clock that can be pinned. Each test builds its own Runtime or
 * Sets, so no state carries between them. The parsing cases show two-digit years placed by the
 * configured epoch, and invalid or partial text yielding an empty Date rather than an error.
 */
#include "runtime/core/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

TEST(Dates, ProgramFormatWithCenturyAndEpoch) {
  Runtime rt;
  // applyProgramSettings must run before sets() is read; the yyyy.mm.dd layout and four-digit
  // years expected below come from it, while a bare Sets gives the mm/dd/yy layout of the next
  // test.
  rt.applyProgramSettings();
  const Sets& s = rt.sets();
  EXPECT_EQ(dtoc(s, makeDate(2021, 2, 28)), "2021.02.28");
  // An empty Date formats as blanks with the separators kept, so the text keeps the pattern's
  // width.
  EXPECT_EQ(dtoc(s, Date{}), "    .  .  ");
  // Two-digit years split at 59: 59 to 99 land in the 1900s and 00 to 58 in the 2000s. A
  // four-digit year is taken as written, and one-digit month and day are accepted.
  const struct {
    const char* text;
    int y, m, d;
  } cases[] = {
      {"2021.02.28", 2021, 2, 28}, {"59.01.01", 1959, 1, 1},   {"99.12.31", 1999, 12, 31},
      {"00.01.01", 2000, 1, 1},    {"58.12.31", 2058, 12, 31}, {"1958.12.31", 1958, 12, 31},
      {"2024.02.29", 2024, 2, 29}, {"2021.2.3", 2021, 2, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ctod(s, c.text), makeDate(c.y, c.m, c.d)) << c.text;
  // Impossible days, the blank template, a missing day and non-numeric text all parse to an empty
  // Date.
  for (const char* bad : {"", "    .  .  ", "2021.02.29", "1900.02.29", "2100.02.29", "2021.13.01",
                          "2021.00.10", "abc", "2021.02"})
    EXPECT_TRUE(ctod(s, bad).empty()) << bad;
  EXPECT_TRUE(ctod(s, "2000.02.29") == makeDate(2000, 2, 29));  // divisible by 400
}

TEST(Dates, DefaultFormatFollowsCenturySwitch) {
  Sets s;  // mm/dd/yy, epoch 1900
  Date d = makeDate(2021, 3, 15);
  EXPECT_EQ(dtoc(s, d), "03/15/21");
  // With century off and epoch 1900, the 21 written above reads back as 1921, so the round trip
  // loses the century.
  EXPECT_EQ(ctod(s, "03/15/21"), makeDate(1921, 3, 15));
  s.century = true;
  EXPECT_EQ(dateFormat(s), "mm/dd/yyyy");
  EXPECT_EQ(dtoc(s, d), "03/15/2021");
  // Century off shortens yyyy to yy even in a format that spells out four digits, giving 21.03.15.
  s.dateFormat = "yyyy.mm.dd";
  s.century = false;
  EXPECT_EQ(dtoc(s, d), "21.03.15");
}

TEST(Dates, ArithmeticAndMonthEdges) {
  Date d = makeDate(2021, 12, 31);
  EXPECT_EQ(addDays(d, 1), makeDate(2022, 1, 1));
  EXPECT_EQ(addDays(makeDate(2024, 3, 1), -1), makeDate(2024, 2, 29));
  // daysBetween takes the later date first and returns a positive count.
  EXPECT_EQ(daysBetween(makeDate(2022, 1, 1), makeDate(2021, 1, 1)), 365);
  // An empty Date stays empty under arithmetic, and stepping past 9999-12-31 gives an empty Date
  // rather than wrapping.
  EXPECT_TRUE(addDays(Date{}, 5).empty());
  EXPECT_TRUE(addDays(makeDate(9999, 12, 31), 1).empty());
  EXPECT_EQ(lastOfMonth(makeDate(2021, 2, 10)), makeDate(2021, 2, 28));
  EXPECT_EQ(lastOfMonth(makeDate(2020, 2, 10)), makeDate(2020, 2, 29));
  EXPECT_EQ(firstOfMonth(makeDate(2021, 7, 19)), makeDate(2021, 7, 1));
  EXPECT_TRUE(lastOfMonth(Date{}).empty());
}

// The century years: only every fourth of them is a leap year. Both the
// day-number conversion and the calendar checks must agree on it.
TEST(Dates, CenturyLeapRule) {
  const struct {
    int year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2100, false}, {2400, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(isLeapYear(c.year), c.leap);
    EXPECT_EQ(makeDate(c.year, 2, 29).empty(), !c.leap);
    // stod parses the compact yyyymmdd form, so for 1900 the text is 19000229, which must be
    // refused.
    EXPECT_EQ(rt::stod(std::to_string(c.year) + "0229").empty(), !c.leap);
    // From Feb 28 to Mar 1 is two days only when Feb 29 exists.
    EXPECT_EQ(daysBetween(makeDate(c.year, 3, 1), makeDate(c.year, 2, 28)), c.leap ? 2 : 1);
    EXPECT_EQ(daysBetween(makeDate(c.year + 1, 1, 1), makeDate(c.year, 1, 1)), c.leap ? 366 : 365);
    int y = 0, m = 0, d = 0;
    splitDate(addDays(makeDate(c.year, 2, 28), 1), y, m, d);
    EXPECT_EQ(m * 100 + d, c.leap ? 229 : 301);
  }
  EXPECT_EQ(dow(makeDate(2000, 2, 29)), 3);  // a Tuesday
  EXPECT_EQ(dow(makeDate(2100, 3, 1)), 2);   // a Monday
}

TEST(Dates, WeekdaysAndHungarianNames) {
  EXPECT_EQ(dow(makeDate(2021, 1, 1)), 6);  // a Friday
  // Weekdays run from Sunday as 1 to Saturday as 7, and an empty Date gives 0.
  EXPECT_EQ(dow(makeDate(2021, 1, 3)), 1);  // Sunday is 1
  EXPECT_EQ(dow(Date{}), 0);
  // The expected names are converted from UTF-8 with cp::fromUtf8, so they are compared as
  // code-page bytes.
  EXPECT_EQ(cdow(makeDate(2021, 1, 4)), cp::fromUtf8("Hétfő"));
  EXPECT_EQ(cdow(makeDate(2021, 1, 7)), cp::fromUtf8("Csütörtök"));
  EXPECT_EQ(cmonth(makeDate(2021, 8, 1)), cp::fromUtf8("Augusztus"));
  EXPECT_EQ(monthNameLower(3), cp::fromUtf8("március"));
  // A month number out of range gives an empty name rather than an error.
  EXPECT_EQ(monthNameLower(13), "");
  EXPECT_EQ(cdow(Date{}), "");
}

TEST(Dates, TodayCanBeFixed) {
  Runtime rt;
  // Unpinned, today() reads the real clock, so only that it is set is checked.
  EXPECT_FALSE(rt.today().empty());
  rt.setToday(makeDate(2022, 1, 31));
  EXPECT_EQ(rt.today(), makeDate(2022, 1, 31));
}

}  // namespace
}  // namespace rt
