// The print program's job reader: control strings as the print layer writes
// them for both printer languages, and what a foreign or broken job holds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dosprint/job.h"
#include "runtime/core/codepage.h"

namespace {

using dosprint::Charset;
using dosprint::Job;
using dosprint::Language;
using dosprint::Line;
using dosprint::parseJob;

using namespace std::string_literals;

// One mark per glyph: the pitch as a letter, so that a table shows at a
// glance where a style starts and ends.
char pitchMark(double cpi) {
  // Known pitches in characters per inch, each with a one-letter mark. Values match within 1e-6,
  // so 120/7 and 16.67 both give 'c', and 60/7 and 8.5 both give 'W'. Any other pitch shows as
  // '?'.
  struct {
    double cpi;
    char mark;
  } marks[] = {{10, 'p'}, {12, 'e'},       {120.0 / 7, 'c'}, {16.67, 'c'}, {20, 'C'}, {5, 'P'},
               {6, 'E'},  {60.0 / 7, 'W'}, {8.5, 'W'},       {15, 'f'},    {16, 's'}};
  for (const auto& m : marks)
    if (std::abs(m.cpi - cpi) < 1e-6) return m.mark;
  return '?';
}

struct Marks {
  std::string text, bold, underline, pitch;
};

// Builds four strings of equal length from a line, one character per glyph, so a case can spell
// out its expected styles position by position.
Marks marksOf(const Line& line) {
  Marks m;
  for (const auto& g : line.glyphs) {
    // The glyph code is cut to one byte, which is enough for the single-byte text of these cases.
    m.text += static_cast<char>(g.ch);
    m.bold += g.style.bold ? 'B' : '.';
    m.underline += g.style.underline ? 'U' : '.';
    m.pitch += pitchMark(g.style.cpi);
  }
  return m;
}

struct StyleCase {
  const char* what;
  Language language;
  std::string job;
  const char* text;
  const char* bold;
  const char* underline;
  const char* pitch;
};

void checkStyles(const StyleCase& c) {
  // CP852 is forced so that only style handling is under test.
  Job job = parseJob(c.job, c.language, Charset::Cp852);
  // Each style case has to produce exactly one page holding one line.
  ASSERT_EQ(job.pages.size(), 1u) << c.what;
  ASSERT_EQ(job.pages[0].lines.size(), 1u) << c.what;
  Marks m = marksOf(job.pages[0].lines[0]);
  EXPECT_EQ(m.text, c.text) << c.what;
  EXPECT_EQ(m.bold, c.bold) << c.what;
  EXPECT_EQ(m.underline, c.underline) << c.what;
  EXPECT_EQ(m.pitch, c.pitch) << c.what;
}

TEST(DosprintJob, EscPStylesSwitchAtTheRightCharacters) {
  // Example: in "bold", the escape before b switches bold on and the one before c switches it off,
  // so the marks read ".B.". Literals are split wherever the next character is a hex digit such as
  // E or b, since "\x1bE" would read as one escape. The s suffix keeps embedded NUL bytes in the
  // string.
  const StyleCase cases[] = {
      {"bold", Language::EscP,
       "a\x1b"
       "Eb\x1b"
       "Fc",
       "abc", ".B.", "...", "ppp"},
      {"underline", Language::EscP,
       "a\x1b-\x01"
       "b c\x1b-\x00"
       "d"s,
       "ab cd", ".....", ".UUU.", "ppppp"},
      {"underline, ASCII digits", Language::EscP, "a\x1b-1b\x1b-0c", "abc", "...", ".U.", "ppp"},
      {"condensed", Language::EscP,
       "a\x0f"
       "bc\x12"
       "d",
       "abcd", "....", "....", "pccp"},
      {"elite", Language::EscP, "\x1bMab\x1bPc", "abc", "...", "...", "eep"},
      {"elite condensed", Language::EscP,
       "\x1bM\x0f"
       "ab\x12\x1bPc",
       "abc", "...", "...", "CCp"},
      {"double width", Language::EscP,
       "\x1bW\x01"
       "ab\x1bW\x00"
       "c"s,
       "abc", "...", "...", "PPp"},
      {"double width from elite and condensed", Language::EscP,
       "\x1bM\x1bW\x01"
       "a\x1bP\x0f"
       "b\x12\x1bW\x00"
       "c"s,
       "abc", "...", "...", "EWp"},
      {"init resets everything", Language::EscP,
       "\x1b"
       "E\x1b-\x01\x0f"
       "a\x1b@b"s,
       "ab", "B.", "U.", "cp"},
      {"master select", Language::EscP,
       "\x1b!\x88"
       "ab\x1b!\x00"
       "c"s,
       "abc", "BB.", "UU.", "ppp"},
      {"bit image and extended commands skipped", Language::EscP,
       "a\x1bK\x03\x00XYZ"
       "b\x1b(U\x01\x00\x0a"
       "c\x1b*\x27\x01\x00QRS"
       "d\x1bT"
       "e"s,
       "abcde", ".....", ".....", "ppppp"},
      {"PCL reset, bold and underline", Language::Pcl,
       "\x1b"
       "E\x1b&l3A\x1b(17Ua\x1b(s3Bb\x1b(s0Bc\x1b&d1Dd\x1b&d@e",
       "abcde", ".B...", "...U.", "ppppp"},
      {"PCL pitches; the blank after 10 cpi is printed", Language::Pcl,
       "\x1b(s16.67Hab\x1b(s10H c\x1b(s12Hd\x1b(s20He\x1b(s5Hf\x1b(s6Hg\x1b(s8.5Hh\x1b(s16Hi",
       "ab cdefghi", "..........", "..........", "ccppeCPEWs"},
      {"PCL combined parameters", Language::Pcl, "\x1b(s3b16.67Hab\x1b(s0b10Hc", "abc", "BB.",
       "...", "ccp"},
      {"PCL unknown and data-carrying sequences skipped", Language::Pcl,
       "a\x1b&f0Sb\x1b(s4W\x1b"
       "E12c\x1b*b3WXYZd\x1b"
       "9e\x1b&p2XQQf",
       "abcdef", "......", "......", "pppppp"},
      {"PCL reset", Language::Pcl,
       "\x1b(s3B\x1b(s16.67Ha\x1b"
       "Eb",
       "ab", "B.", "..", "cp"},
  };
  // Each case reports its own name when a check fails.
  for (const auto& c : cases) checkStyles(c);
}

TEST(DosprintJob, TruncatedEscapeAtTheEndIsDropped) {
  const struct {
    Language language;
    std::string job;
  } cases[] = {
      {Language::EscP, "ab\x1b"},
      {Language::EscP, "ab\x1b-"},
      {Language::EscP, "ab\x1bK\x05"},
      {Language::EscP, "ab\x1bK\x05\x00xy"},
      {Language::EscP, "ab\x1b*\x27\x10"},
      {Language::EscP, "ab\x1b(U"},
      {Language::EscP,
       "ab\x1b"
       "C\x00"s},
      {Language::Pcl, "ab\x1b"},
      {Language::Pcl, "ab\x1b&"},
      {Language::Pcl, "ab\x1b(s16.6"},
      {Language::Pcl, "ab\x1b(s5W12"},
      {Language::Pcl, "ab\x1b*b99999999999999999999W1"},
  };
  // Every job ends in an unfinished sequence, including ones that announce more data bytes than
  // remain. The sequence is dropped, and the text printed before it survives on a single line.
  for (const auto& c : cases) {
    Job job = parseJob(c.job, c.language, Charset::Cp852);
    ASSERT_EQ(job.pages.size(), 1u);
    ASSERT_EQ(job.pages[0].lines.size(), 1u);
    EXPECT_EQ(job.pages[0].lines[0].text(), "ab");
  }
}

// Each page becomes its lines' text with "|" after every line. A page with no lines gives "".
std::vector<std::string> pageTexts(const Job& job) {
  std::vector<std::string> out;
  for (const auto& p : job.pages) {
    std::string s;
    for (const auto& l : p.lines) s += l.text() + "|";
    out.push_back(s);
  }
  return out;
}

TEST(DosprintJob, PagesEndAtFormFeedsAndPageEjects) {
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    Language language;
    std::string job;
    V pages;
  } cases[] = {
      // The layouts' EJECT writes FF CR after every page, the last one too.
      {"eject after each page", Language::EscP, "one\r\n\x0c\rtwo\r\n\x0c\r", V{"one|", "two|"}},
      {"a blank page between two", Language::EscP,
       "a\x0c\x0c"
       "b",
       V{"a|", "", "b|"}},
      {"PCL page eject", Language::Pcl,
       "\x1b"
       "Eone\r\n\x1b&l0Htwo\r\n\x1b&l0H",
       V{"one|", "two|"}},
      {"PCL form feed", Language::Pcl,
       "a\x0c"
       "b",
       V{"a|", "b|"}},
      {"PCL tray selection is no eject", Language::Pcl, "a\x1b&l1Hb", V{"ab|"}},
      {"nothing printed", Language::EscP, "\x1b@\r\n\x0c\r", V{""}},
      {"blanks only after the last eject", Language::Pcl, "a\x1b&l0H\x1b(s10H ", V{"a|"}},
  };
  // Back-to-back form feeds give an empty page between two others. A trailing eject with nothing
  // printed after it adds no page.
  for (const auto& c : cases) {
    Job job = parseJob(c.job, c.language, Charset::Cp852);
    EXPECT_EQ(pageTexts(job), c.pages) << c.what;
  }
}

TEST(DosprintJob, LineSpacingFollowsLinesPerInch) {
  Job escp = parseJob(
      "a\r\nb\x1b"
      "0\r\nc\r\nd\x1b"
      "2\r\ne",
      Language::EscP);
  // In PCL, 8 lines per inch is set before a, and 6 is set again after b.
  Job pcl = parseJob("\x1b&l8Da\r\nb\x1b&l6D\r\nc", Language::Pcl);
  auto ys = [](const Job& j) {
    std::vector<double> v;
    for (const auto& l : j.pages.at(0).lines) v.push_back(l.y);
    return v;
  };
  // Worked: a is at 0 and b is 1/6 inch below. The sequence after b switches to eighths for the
  // next two feeds (c, then d), and the one after d goes back to sixths for e.
  std::vector<double> escpWant = {0, 1.0 / 6, 1.0 / 6 + 1.0 / 8, 1.0 / 6 + 2.0 / 8,
                                  1.0 / 6 + 2.0 / 8 + 1.0 / 6};
  std::vector<double> pclWant = {0, 1.0 / 8, 1.0 / 8 + 1.0 / 6};
  ASSERT_EQ(ys(escp).size(), escpWant.size());
  for (size_t i = 0; i < escpWant.size(); ++i) EXPECT_NEAR(ys(escp)[i], escpWant[i], 1e-9);
  ASSERT_EQ(ys(pcl).size(), pclWant.size());
  for (size_t i = 0; i < pclWant.size(); ++i) EXPECT_NEAR(ys(pcl)[i], pclWant[i], 1e-9);
}

TEST(DosprintJob, ContinuousTextFeedsToTheNextFormAfter72Lines) {
  std::string job;
  // 73 lines: the first 72 fill one form, and the 73rd starts a second page at y 0.
  for (int i = 0; i < 73; ++i) job += "x\r\n";
  Job j = parseJob(job, Language::EscP);
  ASSERT_EQ(j.pages.size(), 2u);
  EXPECT_EQ(j.pages[0].lines.size(), 72u);
  EXPECT_EQ(j.pages[1].lines.size(), 1u);
  EXPECT_DOUBLE_EQ(j.pages[1].lines[0].y, 0);
}

TEST(DosprintJob, PositionsFollowPitchCarriageReturnAndTabs) {
  // Worked: a is at 0 and b at 0.1 inch (10 cpi); c, condensed, is at 0.2. The carriage return
  // puts X back at 0. After the switch back to pica, the tab moves d to 0.8 inch, eight pica
  // columns.
  Job j = parseJob(
      "ab\x0f"
      "c\rX\x12\t"
      "d",
      Language::EscP);
  const auto& g = j.pages.at(0).lines.at(0).glyphs;
  ASSERT_EQ(g.size(), 5u);
  EXPECT_DOUBLE_EQ(g[1].x, 0.1);
  EXPECT_DOUBLE_EQ(g[2].x, 0.2);
  EXPECT_DOUBLE_EQ(g[3].x, 0);  // overprinted after the carriage return
  EXPECT_NEAR(g[4].x, 0.8, 1e-9);
}

TEST(DosprintJob, HungarianLettersIn852AndInCwi) {
  const std::string word852 = rt::cp::fromUtf8("ÁRVÍZTŰRŐ tükörfúrógép ő ű Ó Ú");
  // The CWI-2 codes of the letters that differ, as a job for a CWI printer
  // may hold them.
  const std::string wordCwi = "\x8FRV\x8DZT\x98R\xA7 \x93 \x96 \x95 \x97";
  // Automatic detection picks CP852 for these bytes and leaves the text exactly as given.
  Job a = parseJob(word852, Language::Auto);
  EXPECT_EQ(a.charset, Charset::Cp852);
  EXPECT_EQ(a.pages.at(0).lines.at(0).text(), word852);

  // The CWI codes are recognised as CWI and the text comes back in CP852, so the usual conversion
  // to UTF-8 reads the letters.
  Job b = parseJob(wordCwi, Language::Auto);
  EXPECT_EQ(b.charset, Charset::Cwi);
  EXPECT_EQ(rt::cp::toUtf8(b.pages.at(0).lines.at(0).text()), "ÁRVÍZTŰRŐ ő ű Ó Ú");

  // Forced either way.
  EXPECT_EQ(parseJob("\x8F", Language::EscP, Charset::Cp852).pages[0].lines[0].text(), "\x8F");
  // With the charset forced, the same byte stays as it is under CP852 but is converted under CWI.
  EXPECT_EQ(rt::cp::toUtf8(parseJob("\x8F", Language::EscP, Charset::Cwi).pages[0].lines[0].text()),
            "Á");
}

TEST(DosprintJob, LanguageIsTakenFromTheJob) {
  const struct {
    std::string job;
    Language want;
  } cases[] = {
      {"\x1b"
       "E\x1b&l3A\x1b(17U",
       Language::Pcl},
      {"plain \x1b(s3Bbold", Language::Pcl},
      {"\x1b&d@", Language::Pcl},
      {"\x1b%-12345X", Language::Pcl},
      {"\x1b"
       "E bold\x1b"
       "F",
       Language::EscP},
      {"\x1b(U\x01\x00\x0a\x1b(c\x04\x00\x01\x02\x03\x04"s, Language::EscP},
      {"\x1b*\x27\x02\x00"s, Language::EscP},
      {"\x1b-\x01\x0f"s, Language::EscP},
      {"", Language::EscP},
  };
  // One PCL sequence anywhere, even after plain text, makes the job PCL. A job with no escapes at
  // all, including an empty one, counts as ESC/P.
  for (const auto& c : cases) EXPECT_EQ(dosprint::detectLanguage(c.job), c.want) << c.job;
}

}  // namespace
