/*
 * Parses picture strings into a Picture and formats values under it for TRANSFORM. It also
 * supplies the per-key check and the default template that the GET editor uses. transform
 * dispatches on type: numbers go through str or numberUnderTemplate, dates through dtoc then
 * applyTemplate, strings through applyTemplate, and logicals through transformLogical. Flags such
 * as @Z, @B, @(, @C and @X then act on the produced text.
 */
#include "runtime/core/picture.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/sets.h"

namespace rt {

namespace {
char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool isNumSlot(char t) {
  return t == '9' || t == '#' || t == '$' || t == '*';
}
}  // namespace

Picture parsePicture(std::string_view s) {
  Picture p;
  if (s.empty() || s[0] != '@') {
    p.tmpl = Bytes(s);
    return p;
  }
  // Codes end at the first blank; with no blank, everything after '@' is codes and the template
  // stays empty.
  size_t end = s.find(' ');
  std::string_view fn = s.substr(1, end == std::string_view::npos ? s.size() - 1 : end - 1);
  if (end != std::string_view::npos) p.tmpl = Bytes(s.substr(end + 1));
  for (size_t i = 0; i < fn.size(); ++i) {
    switch (upperAscii(fn[i])) {
      case 'R':
        p.r = true;
        break;
      case 'Z':
        p.z = true;
        break;
      case 'E':
        p.e = true;
        break;
      case 'K':
        p.k = true;
        break;
      case '!':
        p.upper = true;
        break;
      case 'B':
        p.b = true;
        break;
      case 'C':
        p.c = true;
        break;
      case 'X':
        p.x = true;
        break;
      case '(':
        p.paren = true;
        break;
      case 'D':
        p.d = true;
        break;
      // Reads the digits after S as the width, capped at 9999; S without digits gives 0, no
      // scrolling. For example, "@S60R" yields scroll 60, then the loop goes on to set r.
      case 'S': {
        int n = 0;
        while (i + 1 < fn.size() && isDigit(static_cast<unsigned char>(fn[i + 1]))) {
          n = std::min(n * 10 + (fn[i + 1] - '0'), 9999);
          ++i;
        }
        p.scroll = n;
        break;
      }
      default:
        break;
    }
  }
  return p;
}

bool isPlaceholder(char t, Type type) {
  if (type == Type::Num) return isNumSlot(t);
  switch (upperAscii(t)) {
    case 'A':
    case 'N':
    case 'X':
    case '9':
    case '#':
    case '!':
    case 'L':
    case 'Y':
      return true;
    default:
      return false;
  }
}

int acceptKey(const Picture& p, char t, unsigned char c, Type type) {
  if (!isPlaceholder(t, type)) return -1;
  bool digit = isDigit(c);
  if (type == Type::Num) {
    // Numbers take digits, blank, sign and point at any digit slot; which slot kind it is makes no
    // difference.
    if (digit || c == ' ') return c;
    return c == '-' || c == '+' || c == '.' ? c : -1;
  }
  if (type == Type::Logical) {
    unsigned char u = cp::upper(c);
    // A 'Y' slot stores Y or N; any other placeholder stores T or F, taking Y and N as synonyms.
    if (upperAscii(t) == 'Y') return u == 'Y' || u == 'N' ? u : -1;
    if (u == 'T' || u == 'Y') return 'T';
    if (u == 'F' || u == 'N') return 'F';
    return -1;
  }
  unsigned char out = p.upper ? cp::upper(c) : c;
  switch (upperAscii(t)) {
    case '9':
      return digit ? c : -1;
    case '#':
      return digit || c == ' ' || c == '+' || c == '-' ? c : -1;
    case 'A':
      return cp::isAlpha(c) ? out : -1;
    case 'N':
      return cp::isAlpha(c) || digit ? out : -1;
    case '!':
      return cp::upper(c);
    case 'L': {
      unsigned char u = cp::upper(c);
      return u == 'T' || u == 'F' || u == 'Y' || u == 'N' ? u : -1;
    }
    case 'Y': {
      unsigned char u = cp::upper(c);
      return u == 'Y' || u == 'N' ? u : -1;
    }
    default:
      return out;  // X
  }
}

namespace {

// Moves leading blanks to the end, keeping the length: "  12" becomes "12  ". All-blank text is
// returned unchanged.
Bytes ltrimPad(const Bytes& s) {
  size_t i = s.find_first_not_of(' ');
  if (i == Bytes::npos) return s;
  Bytes r = s.substr(i);
  r.append(s.size() - r.size(), ' ');
  return r;
}

// The number's text for `slots` integer places and `dec` decimals, or an
// empty string when it does not fit. A template without integer places
// shows ".50" for 0.5.
Bytes numberText(double v, int intSlots, int dec) {
  // str is asked for two extra places so text that is one too long can still shrink. For intSlots
  // 0 and dec 2, width is 3: str(0.5, 5, 2) gives " 0.50", trimmed to "0.50", then ".50", which
  // fits.
  int width = intSlots + (dec > 0 ? dec + 1 : 0);
  if (width <= 0) return {};
  Bytes s = str(v, width + 2, dec);
  size_t i = s.find_first_not_of(' ');
  if (i == Bytes::npos || s[i] == '*') return {};
  s.erase(0, i);
  if (intSlots == 0) {
    if (s.compare(0, 2, "0.") == 0)
      s.erase(0, 1);
    else if (s.compare(0, 3, "-0.") == 0)
      s.erase(1, 1);
  }
  if (static_cast<int>(s.size()) > width) return {};
  return Bytes(static_cast<size_t>(width) - s.size(), ' ') + s;
}

Bytes numberUnderTemplate(double v, const Picture& p) {
  const Bytes& t = p.tmpl;
  int intSlots = 0, decSlots = 0;
  bool seenPoint = false;
  for (char c : t) {
    if (c == '.' && !seenPoint)
      seenPoint = true;
    else if (isNumSlot(c))
      (seenPoint ? decSlots : intSlots)++;
  }
  // The digits are placed without their sign; the minus goes right before
  // the first digit afterwards, so that separators never split it off.
  bool neg = v < 0;
  Bytes text = numberText(std::fabs(v), intSlots, decSlots);
  if (neg && !text.empty()) {
    // Text of only blanks, zeros and a point means the value rounded to zero, so no minus.
    // Otherwise the minus needs a leading blank, and without one the text is dropped as overflow.
    if (text.find_first_not_of(" 0.") == Bytes::npos)
      neg = false;  // rounds to zero
    else if (text[0] != ' ')
      text.clear();  // no room for the sign
  }
  // An empty text with digit slots means overflow; every slot and separator then shows '*'.
  bool overflow = text.empty() && intSlots + decSlots > 0;
  char pointSep = p.e ? ',' : '.';
  char thouSep = p.e ? '.' : ',';
  Bytes out;
  out.reserve(t.size());
  size_t k = 0;  // next character of text
  size_t firstDigit = Bytes::npos;
  seenPoint = false;
  for (char c : t) {
    if (c == '.' && !seenPoint) {
      seenPoint = true;
      if (k < text.size() && text[k] == '.') ++k;
      // With no digit before the point, the sign lands just before the point, as in "-.50".
      if (firstDigit == Bytes::npos) firstDigit = out.size();
      out += pointSep;
    } else if (isNumSlot(c)) {
      char d = overflow || k >= text.size() ? '*' : text[k++];
      // Blank leading places under '$' or '*' show that fill character: "$$$9" of 5 gives "$$$5".
      if (d == ' ' && (c == '$' || c == '*')) d = c;
      if (firstDigit == Bytes::npos && isDigit(static_cast<unsigned char>(d)))
        firstDigit = out.size();
      out += d;
    } else if (c == ',' && !seenPoint) {
      // A separator becomes the thousands mark only after a digit. After a fill character it
      // repeats the fill, otherwise it is a blank, so "999,999" of 12 gives "     12".
      char prev = out.empty() ? ' ' : out.back();
      if (overflow)
        out += '*';
      else if (isDigit(static_cast<unsigned char>(prev)))
        out += thouSep;
      else if (prev == '*' || prev == '$')
        out += prev;
      else
        out += ' ';
    } else {
      out += c;
    }
  }
  // The minus overwrites the character before the first digit; when that digit is at position 0,
  // no minus is written.
  if (neg && !overflow && firstDigit != Bytes::npos && firstDigit > 0) out[firstDigit - 1] = '-';
  return out;
}

Bytes transformNumber(const Number& n, const Picture& p) {
  double v = n.v;
  bool neg = v < 0;
  // @( and @X format the magnitude, since the parentheses or " DB" show the sign.
  double shown = (p.paren || p.x) && neg ? -v : v;
  Bytes out;
  if (p.tmpl.empty()) {
    out = str(shown, n.width, n.dec);
    // Without a template, @E only turns the point into a comma; no thousands marks are added.
    if (p.e)
      for (char& c : out) c = c == '.' ? ',' : c;
  } else {
    out = numberUnderTemplate(shown, p);
  }
  if (p.z && v == 0) return Bytes(out.size(), ' ');
  if (p.b) out = ltrimPad(out);
  if (p.paren && neg) {
    size_t i = out.find_first_not_of(' ');
    // '(' takes the blank before the first character when there is one; otherwise the text grows
    // by one.
    if (i != Bytes::npos && i > 0)
      out[i - 1] = '(';
    else
      out.insert(out.begin(), '(');
    out += ')';
  }
  if (p.c && v > 0) out += " CR";
  if (p.x && neg) out += " DB";
  return out;
}

// A character value under a template.
Bytes applyTemplate(const Bytes& s, const Picture& p, Type type) {
  const Bytes& t = p.tmpl;
  Bytes out;
  out.reserve(std::max(t.size(), s.size()));
  size_t i = 0, k = 0;
  // Stops when either the template or the value runs out, so a longer value is cut at the
  // template's end.
  for (; i < t.size() && k < s.size(); ++i) {
    char c = t[i];
    if (isPlaceholder(c, type)) {
      char ch = s[k++];
      if (c == '!' || p.upper) ch = static_cast<char>(cp::upper(static_cast<unsigned char>(ch)));
      out += ch;
    } else {
      out += c;
      // Template "99/99" on "12345" gives "12/45": the '/' replaces the '3'.
      if (!p.r) ++k;  // the literal takes the place of a value character
    }
  }
  // With @R, template places left after the value ends show blanks for placeholders and literals
  // as written.
  if (p.r)
    for (; i < t.size(); ++i) out += isPlaceholder(t[i], type) ? ' ' : t[i];
  return out;
}

bool allBlank(const Bytes& s) {
  return s.find_first_not_of(' ') == Bytes::npos;
}

Bytes transformDate(const Sets& sets, Date d, const Picture& p) {
  Bytes s;
  if (p.e) {
    // British order whatever SET DATE says.
    Sets british = sets;
    british.dateFormat = "dd/mm/yy";
    s = dtoc(british, d);
  } else {
    s = dtoc(sets, d);
  }
  if (!p.tmpl.empty()) s = applyTemplate(s, p, Type::Char);
  // Tests the date itself, so @Z blanks an empty date whatever the format produced.
  if (p.z && d.empty()) return Bytes(s.size(), ' ');
  return s;
}

Bytes transformLogical(bool b, const Picture& p) {
  if (p.tmpl.empty()) return b ? "T" : "F";
  Bytes out;
  size_t i = 0;
  for (; i < p.tmpl.size(); ++i) {
    char c = p.tmpl[i];
    if (isPlaceholder(c, Type::Logical)) {
      // Only the first placeholder gets the value; without @R, the template after it is dropped.
      out += upperAscii(c) == 'Y' ? (b ? 'Y' : 'N') : (b ? 'T' : 'F');
      ++i;
      break;
    }
    out += c;
  }
  if (p.r)
    for (; i < p.tmpl.size(); ++i) out += isPlaceholder(p.tmpl[i], Type::Logical) ? ' ' : p.tmpl[i];
  return out;
}

}  // namespace

Bytes editTemplate(const Sets& s, const Picture& p, const Value& v) {
  if (!p.tmpl.empty()) return p.tmpl;
  switch (v.type()) {
    case Type::Char:
      return Bytes(v.asStr().size(), 'X');
    case Type::Num: {
      const Number& n = v.asNumber();
      int width = std::clamp<int>(n.width, 1, 255);
      // Decimals are clamped to width - 2, so a point and one integer place fit: width 9, dec 2
      // gives "999999.99".
      int dec = std::clamp<int>(n.dec, 0, std::max(0, width - 2));
      Bytes t(static_cast<size_t>(dec > 0 ? width - dec - 1 : width), '9');
      if (dec > 0) t += '.' + Bytes(static_cast<size_t>(dec), '9');
      return t;
    }
    case Type::Date: {
      Bytes t = dateFormat(s);
      // Only lower-case y, m and d become digit places; other characters such as '/' stay
      // literals.
      for (char& c : t)
        if (c == 'y' || c == 'm' || c == 'd') c = '9';
      return t;
    }
    case Type::Logical:
      return "L";
    default:
      return {};
  }
}

Bytes transform(const Sets& sets, const Value& v, const Picture& p) {
  switch (v.type()) {
    case Type::Nil:
      return {};
    case Type::Num:
      return transformNumber(v.asNumber(), p);
    case Type::Date:
      return transformDate(sets, v.asDate(), p);
    case Type::Logical:
      return transformLogical(v.asLogical(), p);
    case Type::Char: {
      Bytes s = p.upper ? cp::upper(v.asStr()) : v.asStr();
      if (!p.tmpl.empty()) s = applyTemplate(s, p, Type::Char);
      if (p.z && allBlank(s)) return Bytes(s.size(), ' ');
      return s;
    }
    case Type::Array:
    case Type::Block:
      break;  // TRANSFORM refuses them before they get here
  }
  return {};
}

Bytes transform(const Sets& s, const Value& v, std::string_view picture) {
  return transform(s, v, parsePicture(picture));
}

}  // namespace rt
