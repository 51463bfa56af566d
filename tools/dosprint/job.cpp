/*
 * Turns the bytes of a print job into pages of positioned glyphs for the PDF writer. parseJob
 * picks the printer language by scanning for PCL-shaped escape sequences, runs Parser over the
 * bytes, then picks the character set by counting letters that only one of CWI and 852 uses, and
 * maps CWI codes to 852. Parser keeps the print head's position in inches and the current style;
 * each printable byte becomes a Glyph on the Line at the current height, and form feeds or feeds
 * past the form's length open a new Page. Escape sequences are read only as far as they move the
 * head or change spacing, pitch or style; their data blocks are skipped.
 */
#include "dosprint/job.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "runtime/core/codepage.h"

namespace dosprint {

// One byte per glyph in the order they were put, so a backspaced overprint shows both characters.
std::string Line::text() const {
  std::string s;
  s.reserve(glyphs.size());
  for (const Glyph& g : glyphs) s += static_cast<char>(g.ch);
  return s;
}

// An underlined space counts as printed, since its underline shows.
bool Page::blank() const {
  for (const Line& l : lines)
    for (const Glyph& g : l.glyphs)
      if (g.ch != ' ' || g.style.underline) return false;
  return true;
}

namespace {

// Two glyphs share a Line when their heights differ by no more than this.
constexpr double kEps = 1e-9;
// Positions far off any paper are clamped: a bad job must not make the
// PDF's fit-to-page scale shrink everything to nothing.
constexpr double kMaxInches = 60;

// Bytes that can begin a PCL value field.
bool isDigitLike(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The position and the style that the printer keeps between bytes. ESC/P
// keeps its pitch as switches (elite, condensed, double width); PCL names
// the pitch outright.
class Parser {
 public:
  // The job starts with one empty page so put() always has a page to write on.
  Parser(std::string_view b, Language lang) : b_(b), lang_(lang) {
    reset();
    job_.language = lang;
    job_.pages.emplace_back();
  }

  Job run() {
    if (lang_ == Language::Pcl)
      pcl();
    else
      escp();
    // A trailing form feed leaves an empty last page, which is dropped; blank pages before it
    // stay.
    if (job_.pages.size() > 0 && job_.pages.back().blank()) job_.pages.pop_back();
    return std::move(job_);
  }

 private:
  std::string_view b_;
  size_t pos_ = 0;
  Language lang_;
  Job job_;

  double x_ = 0, y_ = 0;
  double spacing_ = 1.0 / 6;  // the line feed, inches
  double formLength_ = 12;    // inches: continuous fan-fold paper
  bool bold_ = false, underline_ = false;
  // ESC/P pitch switches.
  bool elite_ = false, condensed_ = false, fifteen_ = false, wide_ = false, wideLine_ = false;
  double pclPitch_ = 10;

  // next() and at() do no bounds check; callers test left() first.
  size_t left() const { return b_.size() - pos_; }
  unsigned char at(size_t i) const { return static_cast<unsigned char>(b_[i]); }
  unsigned char next() { return at(pos_++); }
  // Never moves past the end, so a truncated data block just ends the parse.
  void skip(size_t n) { pos_ += std::min(n, left()); }

  void reset() {
    spacing_ = 1.0 / 6;
    // PCL assumes a page 11.69 inches high, ESC/P 12-inch fan-fold.
    formLength_ = lang_ == Language::Pcl ? 11.69 : 12;
    bold_ = underline_ = false;
    elite_ = condensed_ = fifteen_ = wide_ = wideLine_ = false;
    pclPitch_ = 10;
  }

  double cpi() const {
    if (lang_ == Language::Pcl) return pclPitch_;
    // Elite gives 12 cpi, or 20 when condensed; 15 cpi ignores condensed; condensed pica is 120/7,
    // about 17.14. Double width, for the line or until switched off, halves any of these.
    double c = elite_ ? (condensed_ ? 20 : 12) : fifteen_ ? 15 : (condensed_ ? 120.0 / 7 : 10);
    return wide_ || wideLine_ ? c / 2 : c;
  }

  void setX(double x) { x_ = std::clamp(x, 0.0, kMaxInches); }

  void put(unsigned char c) {
    Page& page = job_.pages.back();
    // Only the last Line is compared, so coming back to an earlier height opens a second Line
    // there.
    if (page.lines.empty() || std::abs(page.lines.back().y - y_) > kEps)
      page.lines.push_back(Line{y_, spacing_, {}});
    page.lines.back().glyphs.push_back(Glyph{x_, c, Style{bold_, underline_, cpi()}});
    // One character cell forward: at 10 cpi a glyph at 1.0 inch leaves the head at 1.1.
    setX(x_ + 1 / cpi());
  }

  // Only the position resets; style and spacing carry over.
  void newPage() {
    job_.pages.emplace_back();
    x_ = y_ = 0;
  }

  // Moves the paper; past the form's end the printer feeds to the next form.
  void feed(double dy) {
    y_ = std::clamp(y_ + dy, 0.0, kMaxInches);
    // The next line's height counts too: on a 12-inch form at 1/6-inch spacing, a feed to 11.9
    // gives 11.9 + 0.167 > 12 and starts a page.
    if (y_ + std::max(spacing_, 0.0) > formLength_ + 1e-6) newPage();
  }

  void tab() {
    double c = cpi();
    // kEps keeps a position exactly on a column from rounding down to the column before.
    double col = std::floor(x_ * c + kEps);
    // Stops every eight columns: from column 3 at 10 cpi the head goes to column 8, 0.8 inch; from
    // column 8 to 16.
    setX((std::floor(col / 8) + 1) * 8 / c);
  }

  void backspace() { setX(x_ - 1 / cpi()); }

  // ---- ESC/P ----

  void escp() {
    // Bytes 0x20 and up, 0x80 to 0xFF included, print as glyphs, apart from DEL.
    while (left() > 0) {
      unsigned char c = next();
      if (c == 0x1B)
        escpEscape();
      else if (c < 0x20 || c == 0x7F)
        escpControl(c);
      else
        put(c);
    }
  }

  void escpControl(unsigned char c) {
    switch (c) {
      // Carriage return only, with no feed.
      case 0x0D:
        x_ = 0;
        break;
      // LF and VT both return the carriage, feed a line and end the one-line double width that SO
      // set.
      case 0x0A:
      case 0x0B:
        x_ = 0;
        wideLine_ = false;
        feed(spacing_);
        break;
      case 0x0C:
        wideLine_ = false;
        newPage();
        break;
      case 0x0F:
        condensed_ = true;
        break;
      case 0x12:
        condensed_ = false;
        break;
      case 0x0E:
        wideLine_ = true;
        break;
      case 0x14:
        wideLine_ = false;
        break;
      case 0x09:
        tab();
        break;
      case 0x08:
        backspace();
        break;
      default:
        break;  // NUL, BEL, DC1, DC3, CAN, the end-of-file mark
    }
  }

  // Bytes a command's data block takes, or its count from nL nH.
  size_t count16() {
    // The count is cut off, so the parse ends here.
    if (left() < 2) {
      pos_ = b_.size();
      return 0;
    }
    // Low byte first: nL 0x2C, nH 0x01 gives 44 + 256 = 300.
    size_t n = at(pos_) + 256u * at(pos_ + 1);
    pos_ += 2;
    return n;
  }

  void escpEscape() {
    if (left() == 0) return;
    unsigned char cmd = next();
    // Commands taking one parameter byte that this converter passes over.
    static constexpr std::string_view kOneByte = "QlxkNRtpUs /airwSImqh%\x19~";
    switch (cmd) {
      case '@':
        reset();
        // Unlike reset(), ESC @ also returns the carriage; the height is kept.
        x_ = 0;
        break;
      case 'E':
        bold_ = true;
        break;
      case 'F':
        bold_ = false;
        break;
      case 'M':
        elite_ = true;
        fifteen_ = false;
        break;
      case 'P':
        elite_ = fifteen_ = false;
        break;
      case 'g':
        fifteen_ = true;
        elite_ = false;
        break;
      case 0x0F:
        condensed_ = true;
        break;
      case 0x0E:
        wideLine_ = true;
        break;
      case '0':
        spacing_ = 1.0 / 8;
        break;
      case '1':
        spacing_ = 7.0 / 72;
        break;
      case '2':
        spacing_ = 1.0 / 6;
        break;
      case '-':
        if (left() > 0) underline_ = next() & 1;  // 1 or '1'
        break;
      case 'W':
        if (left() > 0) wide_ = next() & 1;
        break;
      case '!':
        if (left() > 0) {
          unsigned char n = next();
          // All these are set at once from the bits, and 15 cpi is dropped; the other bits are
          // ignored.
          elite_ = n & 0x01;
          condensed_ = n & 0x04;
          bold_ = n & 0x08;
          wide_ = n & 0x20;
          underline_ = n & 0x80;
          fifteen_ = false;
        }
        break;
      case '3':
        // ESC 3 36 gives 36/216 = 1/6 inch.
        if (left() > 0) spacing_ = next() / 216.0;
        break;
      case 'A':
        if (left() > 0) spacing_ = next() / 72.0;
        break;
      case '+':
        if (left() > 0) spacing_ = next() / 360.0;
        break;
      case 'J':
        if (left() > 0) feed(next() / 216.0);
        break;
      case 'j':
        if (left() > 0) feed(-next() / 216.0);
        break;
      case 'C':
        if (left() > 0) {
          unsigned char n = next();
          // ESC C 0 n sets whole inches; n = 0 is passed over and keeps the old length.
          if (n == 0) {
            if (left() > 0 && at(pos_) > 0)
              formLength_ = std::min<double>(next(), kMaxInches);
            else
              skip(1);
          } else {
            // Counts lines at the current spacing: 66 lines at 1/6 inch make 11 inches, held
            // between 1 and 60.
            formLength_ = std::clamp(n * spacing_, 1.0, kMaxInches);
          }
        }
        break;
      case '$': {
        size_t n = count16();
        // Absolute position in 1/60 inch: 300 is 5 inches.
        setX(n / 60.0);
        break;
      }
      case '\\': {
        size_t n = count16();
        // Relative move in 1/120 inch, read as signed: 0xFFC4 is -60, half an inch to the left.
        setX(x_ + static_cast<int16_t>(static_cast<uint16_t>(n)) / 120.0);
        break;
      }
      case 'D':  // tab stops, up to 32 and a NUL
      case 'B':  // vertical tab stops, up to 16 and a NUL
        // Stops after the NUL, after 33 bytes, or at the end.
        for (int i = 0; i < 33 && left() > 0 && next() != 0;) ++i;
        break;
      case 'b':
        skip(1);
        // A channel byte comes before the stops.
        for (int i = 0; i < 17 && left() > 0 && next() != 0;) ++i;
        break;
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':
        skip(count16());
        break;
      case '*': {
        if (left() == 0) break;
        unsigned char m = next();
        size_t cols = count16();
        // Bytes per column follow the mode number: 1 below 32, 3 from 32, 6 from 70; 100 columns
        // in mode 39 skip 300 bytes.
        size_t per = m >= 70 ? 6 : m >= 32 ? 3 : 1;
        skip(cols * per);
        break;
      }
      case '^': {
        skip(1);
        // A one-byte mode, then a count of two-byte columns.
        skip(count16() * 2);
        break;
      }
      case '(':
        // The letter after '(' , then a counted data block.
        skip(1);
        skip(count16());
        break;
      case 'X':
      case ':':
      case '&':  // its character data is not followed: rare in a form
        skip(3);
        break;
      case 'c':
      case 'e':
      case 'f':
      case '?':
        skip(2);
        break;
      default:
        // A command not listed is taken to have no parameter, so the byte after it is read as
        // text.
        if (kOneByte.find(static_cast<char>(cmd)) != std::string_view::npos) skip(1);
        break;  // zero-parameter commands and unknown ones
    }
  }

  // ---- PCL ----

  void pcl() {
    // Same split as ESC/P, but no control byte here switches condensed or double width.
    while (left() > 0) {
      unsigned char c = next();
      if (c == 0x1B)
        pclEscape();
      else if (c < 0x20 || c == 0x7F)
        pclControl(c);
      else
        put(c);
    }
  }

  void pclControl(unsigned char c) {
    switch (c) {
      case 0x0D:
        x_ = 0;
        break;
      // Unlike ESC/P, LF only moves down; the carriage stays where it is.
      case 0x0A:
        feed(spacing_);
        break;
      case 0x0C:
        newPage();
        break;
      case 0x09:
        tab();
        break;
      case 0x08:
        backspace();
        break;
      default:
        break;
    }
  }

  struct Value {
    double v = 0;
    bool given = false;
    bool sign = false;  // written with + or -: a relative move
  };

  // A value field: [+-] digits [. digits]; absurd sizes are clamped.
  Value value() {
    Value r;
    bool neg = false;
    // A sign alone makes the value relative even when no digits follow.
    if (left() > 0 && (at(pos_) == '+' || at(pos_) == '-')) {
      neg = next() == '-';
      r.sign = true;
    }
    double scale = 0;
    while (left() > 0) {
      unsigned char c = at(pos_);
      if (c >= '0' && c <= '9') {
        r.given = true;
        if (scale == 0) {
          // The whole part is capped at 1e9 so a long run of digits stays finite.
          r.v = std::min(r.v * 10 + (c - '0'), 1e9);
        } else {
          // Digits after the point add tenths, hundredths and so on: 12.5 is 12, then 0.5.
          r.v += (c - '0') * scale;
          scale /= 10;
        }
      } else if (c == '.' && scale == 0) {
        scale = 0.1;
      } else {
        break;
      }
      ++pos_;
    }
    if (neg) r.v = -r.v;
    return r;
  }

  void pclEscape() {
    if (left() == 0) return;
    unsigned char c = at(pos_);
    // Bytes ! to / begin a parameterised command.
    if (c >= 0x21 && c <= 0x2F) {
      ++pos_;
      pclParameterised(c);
      return;
    }
    if (c < 0x30 || c > 0x7E) return;  // a lone ESC: the byte is data
    ++pos_;
    switch (c) {
      case 'E':
        reset();
        x_ = 0;
        break;
      case '=':
        // Half a line down.
        feed(spacing_ / 2);
        break;
      default:
        break;  // margins, display functions
    }
  }

  // ESC, the parameterised character, an optional group character, then
  // value-parameter pairs: lower case continues, upper case ends.
  void pclParameterised(unsigned char pc) {
    unsigned char group = 0;
    // The optional lower-case group letter, like the s of ESC ( s.
    if (left() > 0 && at(pos_) >= 0x60 && at(pos_) <= 0x7E) group = next();
    for (;;) {
      Value v = value();
      if (left() == 0) return;
      unsigned char p = at(pos_);
      // ESC & l 1o 2A gives command O with 1, then A with 2: lower case is raised and more pairs
      // follow.
      bool last = p >= 0x40 && p <= 0x5E;
      if (!last && !(p >= 0x60 && p <= 0x7E)) return;  // malformed: the byte is data
      ++pos_;
      pclCommand(pc, group, static_cast<unsigned char>(last ? p : p - 0x20), v);
      if (last) return;
    }
  }

  void pclCommand(unsigned char pc, unsigned char group, unsigned char p, const Value& v) {
    // Commands followed by that many bytes of binary data (fonts, raster,
    // transparent print): passed over.
    if (p == 'W' || (pc == '&' && group == 'p' && p == 'X')) {
      // ESC * b 30W skips 30 bytes; zero or negative values skip none.
      if (v.v > 0) skip(static_cast<size_t>(v.v));
      return;
    }
    if (pc == '(' && group == 's') {
      // Held between 0.5 and 100 cpi.
      if (p == 'H' && v.v > 0) pclPitch_ = std::clamp(v.v, 0.5, 100.0);
      // Weights above zero are bold; zero and negative ones are not.
      if (p == 'B') bold_ = v.v > 0;
    } else if (pc == '&' && group == 'd') {
      if (p == 'D') underline_ = true;
      if (p == '@') underline_ = false;
    } else if (pc == '&' && group == 'k' && p == 'S') {
      // 2 gives 16.67 cpi, 4 gives 12, any other value 10.
      pclPitch_ = v.v == 2 ? 16.67 : v.v == 4 ? 12 : 10;
    } else if (pc == '&' && group == 'l') {
      pclLayout(p, v);
    } else if (pc == '&' && group == 'a') {
      // Columns use the PCL pitch: at 10 cpi, +5C from 1 inch goes to column 15, 1.5 inches.
      if (p == 'C') setX(((v.sign ? x_ * pclPitch_ : 0) + v.v) / pclPitch_);
      // 720 units per inch.
      if (p == 'H') setX((v.sign ? x_ : 0) + v.v / 720);
      // Row moves stay on the current form and never start a page.
      if (p == 'R') y_ = std::clamp((v.sign ? y_ : 0) + v.v * spacing_, 0.0, formLength_);
      if (p == 'V') y_ = std::clamp((v.sign ? y_ : 0) + v.v / 720, 0.0, formLength_);
    } else if (pc == '*' && group == 'p') {
      // 300 dots per inch.
      if (p == 'X') setX((v.sign ? x_ : 0) + v.v / 300);
      if (p == 'Y') y_ = std::clamp((v.sign ? y_ : 0) + v.v / 300, 0.0, formLength_);
    }
  }

  void pclLayout(unsigned char p, const Value& v) {
    switch (p) {
      case 'H':
        if (v.v == 0) newPage();  // other values pick a paper tray
        break;
      case 'D':
        // Lines per inch: 8 gives 1/8 inch, capped at 48.
        if (v.v > 0) spacing_ = 1 / std::min(v.v, 48.0);
        break;
      case 'C':
        // In 1/48 inch steps: 8 gives 1/6 inch, capped at 10 inches.
        if (v.v > 0) spacing_ = std::min(v.v, 480.0) / 48;
        break;
      case 'A':
        // 1, 2 and 3 give 10.5, 11 and 14 inches; any other value gives 11.69.
        formLength_ = v.v == 1 ? 10.5 : v.v == 2 ? 11 : v.v == 3 ? 14 : 11.69;
        break;
      case 'P':
        // Lines at the current spacing, as with ESC C under ESC/P.
        if (v.v > 0) formLength_ = std::clamp(v.v * spacing_, 1.0, kMaxInches);
        break;
      default:
        break;
    }
  }
};

// The eight Hungarian letters whose codes differ: CWI-2's own codes, and
// the 852 codes that a CWI job never holds.
constexpr std::string_view kCwiOnly = "\x8F\x8D\x95\x93\xA7\x97\x96\x98";
constexpr std::string_view k852Only = "\xB5\xD6\xE0\x8B\x8A\xE9\xFB\xEB";

// Ties, a job with none of these letters included, count as 852.
Charset detectCharset(const Job& job) {
  size_t cwi = 0, cp852 = 0;
  for (const Page& p : job.pages)
    for (const Line& l : p.lines)
      for (const Glyph& g : l.glyphs) {
        if (kCwiOnly.find(static_cast<char>(g.ch)) != std::string_view::npos) ++cwi;
        if (k852Only.find(static_cast<char>(g.ch)) != std::string_view::npos) ++cp852;
      }
  return cwi > cp852 ? Charset::Cwi : Charset::Cp852;
}

}  // namespace

Language detectLanguage(std::string_view b) {
  // An ESC, one of & ( ) * %, then a value, or a letter and a value or @, makes it PCL: ESC ( s 1
  // 2 H matches at the s. No match leaves ESC/P.
  for (size_t i = 0; i + 2 < b.size(); ++i) {
    if (b[i] != 0x1B) continue;
    char c = b[i + 1];
    if (c != '&' && c != '(' && c != ')' && c != '*' && c != '%') continue;
    auto d = static_cast<unsigned char>(b[i + 2]);
    if (isDigitLike(d)) return Language::Pcl;
    if (d >= 'a' && d <= 'z' && i + 3 < b.size()) {
      auto e = static_cast<unsigned char>(b[i + 3]);
      if (isDigitLike(e) || e == '@') return Language::Pcl;
    }
  }
  return Language::EscP;
}

Job parseJob(std::string_view bytes, Language language, Charset charset) {
  // A switch given on the command line wins over detection.
  if (language == Language::Auto) language = detectLanguage(bytes);
  Job job = Parser(bytes, language).run();
  // Counted on parsed glyphs, so bytes inside skipped escape data do not count.
  job.charset = charset == Charset::Auto ? detectCharset(job) : charset;
  if (job.charset == Charset::Cwi) {
    for (Page& p : job.pages)
      for (Line& l : p.lines)
        for (Glyph& g : l.glyphs) {
          char c = static_cast<char>(g.ch);
          // Each glyph is mapped as a one-byte string, and the first byte of the result becomes
          // its 852 code.
          g.ch = static_cast<unsigned char>(rt::cp::cwiTo852(std::string_view(&c, 1))[0]);
        }
  }
  return job;
}

}  // namespace dosprint
