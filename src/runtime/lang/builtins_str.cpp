// String built-ins.
#include <algorithm>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/lang/builtins_util.h"

namespace rt::bi {

namespace {

// kMaxString as a signed long, so it can serve as a bound for intArg and be compared with signed
// counts.
constexpr long kMax = static_cast<long>(kMaxString);

// Repeats s n times; a zero or negative count, or an empty s, gives an empty string. The limit is
// tested by dividing kMaxString by the length before any multiplication, so the product cannot
// overflow: for a 3-byte s, n may be at most kMaxString / 3.
Bytes checkedRepeat(Runtime& rt, std::string_view s, long n, const char* fn) {
  if (n <= 0 || s.empty()) return {};
  if (static_cast<size_t>(n) > kMaxString / s.size()) argError(rt, fn);
  Bytes r;
  r.reserve(s.size() * static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) r += s;
  return r;
}

bool isBlankByte(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips trailing spaces only, so tabs and line ends at the end stay; ltrim also drops tab, CR and
// LF at the front. ALLTRIM runs rtrim first, then ltrim.
Bytes rtrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return Bytes(s.substr(0, n));
}

Bytes ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlankByte(s[i])) ++i;
  return Bytes(s.substr(i));
}

Value fnUpper(Runtime& rt, Args a) {
  return Value::str(cp::upper(strArg(rt, a, 0, "UPPER")));
}
Value fnLower(Runtime& rt, Args a) {
  return Value::str(cp::lower(strArg(rt, a, 0, "LOWER")));
}
Value fnRtrim(Runtime& rt, Args a) {
  return Value::str(rtrim(strArg(rt, a, 0, "RTRIM")));
}
Value fnLtrim(Runtime& rt, Args a) {
  return Value::str(ltrim(strArg(rt, a, 0, "LTRIM")));
}
Value fnAlltrim(Runtime& rt, Args a) {
  return Value::str(ltrim(rtrim(strArg(rt, a, 0, "ALLTRIM"))));
}

Value fnLeft(Runtime& rt, Args a) {
  const Bytes& s = strArg(rt, a, 0, "LEFT");
  // The explicit type test makes a missing or NIL count an argument error, where intArg alone
  // would turn NIL into its default of 0. The count is then clamped to 0..kMax, and substr stops
  // at the string's end.
  if (!arg(a, 1).isNum()) argError(rt, "LEFT");
  long n = intArg(rt, a, 1, "LEFT", 0, 0, kMax);
  return Value::str(s.substr(0, static_cast<size_t>(n)));
}

Value fnRight(Runtime& rt, Args a) {
  const Bytes& s = strArg(rt, a, 0, "RIGHT");
  if (!arg(a, 1).isNum()) argError(rt, "RIGHT");
  size_t n = static_cast<size_t>(intArg(rt, a, 1, "RIGHT", 0, 0, kMax));
  // A count at least the string's length returns the whole string; otherwise the result is the
  // last n bytes.
  return Value::str(n >= s.size() ? s : s.substr(s.size() - n));
}

Value fnSubstr(Runtime& rt, Args a) {
  const Bytes& s = strArg(rt, a, 0, "SUBSTR");
  if (!arg(a, 1).isNum()) argError(rt, "SUBSTR");
  long len = static_cast<long>(s.size());
  // Start is 1-based. With "hello" (len 5), start 2 becomes index 1; start -2 becomes 3, giving
  // "lo"; start -9 clamps to 0.
  long start = intArg(rt, a, 1, "SUBSTR", 1, -kMax, kMax);
  // A negative start counts from the end; 0 means the first character.
  if (start < 0)
    start = std::max(0L, len + start);
  else if (start > 0)
    start -= 1;
  // Count defaults to the rest of the string and substr cuts it at the end. A count of 0 or -1, or
  // a start past the end, gives an empty string.
  long count = intArg(rt, a, 2, "SUBSTR", len, -1, kMax);
  if (start >= len || count <= 0) return Value::str("");
  return Value::str(s.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

// PADR/PADL/PADC take numbers and dates too, as their text.
Bytes padSource(Runtime& rt, const Value& v) {
  switch (v.type()) {
    case Type::Char:
      return v.asStr();
    case Type::Num:
      return ltrim(str(v.asNumber()));
    case Type::Date:
      return dtoc(rt.sets(), v.asDate());
    default:
      return {};
  }
}

// where is 0 for right padding (PADR/PAD), 1 for left (PADL) and 2 for centring (PADC). A first
// argument of any other type pads an empty string. Only the first byte of a non-empty third
// argument is used as the fill; otherwise it is a space.
Value pad(Runtime& rt, Args a, const char* fn, int where) {
  Bytes s = padSource(rt, arg(a, 0));
  if (!arg(a, 1).isNum()) argError(rt, fn);
  size_t n = static_cast<size_t>(intArg(rt, a, 1, fn, 0, 0, kMax));
  char fill = ' ';
  if (arg(a, 2).isStr() && !arg(a, 2).asStr().empty()) fill = arg(a, 2).asStr()[0];
  if (s.size() >= n) return Value::str(s.substr(0, n));  // too long: all keep the left end
  size_t gap = n - s.size();
  // Centring puts the smaller half on the left: "ab" padded to 5 has gap 3, so one fill byte goes
  // before and two after.
  size_t left = where == 0 ? 0 : where == 1 ? gap : gap / 2;
  return Value::str(Bytes(left, fill) + s + Bytes(gap - left, fill));
}

Value fnLen(Runtime& rt, Args a) {
  const Value& v = arg(a, 0);
  if (v.isStr()) return Value::integer(static_cast<int64_t>(v.asStr().size()));
  if (v.isArray()) return Value::integer(static_cast<int64_t>(v.asArray()->size()));
  argError(rt, "LEN");
}

Value fnAt(Runtime& rt, Args a) {
  const Bytes& needle = strArg(rt, a, 0, "AT");
  const Bytes& hay = strArg(rt, a, 1, "AT");
  if (needle.empty()) return Value::integer(0);
  size_t p = hay.find(needle);
  return Value::integer(p == Bytes::npos ? 0 : static_cast<int64_t>(p) + 1);
}

Value fnRat(Runtime& rt, Args a) {
  const Bytes& needle = strArg(rt, a, 0, "RAT");
  const Bytes& hay = strArg(rt, a, 1, "RAT");
  if (needle.empty()) return Value::integer(0);
  size_t p = hay.rfind(needle);
  return Value::integer(p == Bytes::npos ? 0 : static_cast<int64_t>(p) + 1);
}

Value fnStrtran(Runtime& rt, Args a) {
  const Bytes& s = strArg(rt, a, 0, "STRTRAN");
  const Bytes& from = strArg(rt, a, 1, "STRTRAN");
  Bytes to;
  if (arg(a, 2).isStr())
    to = arg(a, 2).asStr();
  else if (!arg(a, 2).isNil())
    argError(rt, "STRTRAN");
  long first = intArg(rt, a, 3, "STRTRAN", 1, 0, kMax);
  long count = intArg(rt, a, 4, "STRTRAN", kMax, 0, kMax);
  // An empty search text, or a first occurrence of 0, returns the input unchanged.
  if (from.empty() || first < 1) return Value::str(s);
  Bytes out;
  size_t pos = 0;
  long seen = 0, done = 0;
  // Occurrences are counted left to right without overlap, since each search resumes after the
  // previous match. Those before the first-th are copied back as they were. For example,
  // STRTRAN("a-b-c","-","+",2) keeps the first '-' and gives "a-b+c".
  while (done < count) {
    size_t p = s.find(from, pos);
    if (p == Bytes::npos) break;
    ++seen;
    out.append(s, pos, p - pos);
    if (seen >= first) {
      out += to;
      ++done;
    } else {
      out += from;
    }
    pos = p + from.size();
    // The length is checked after each match, so a growing result stops with an argument error
    // once it passes kMaxString.
    if (out.size() > kMaxString) argError(rt, "STRTRAN");
  }
  out.append(s, pos, Bytes::npos);
  return Value::str(std::move(out));
}

Value fnReplicate(Runtime& rt, Args a) {
  const Bytes& s = strArg(rt, a, 0, "REPLICATE");
  if (!arg(a, 1).isNum()) argError(rt, "REPLICATE");
  // The upper bound is kMax + 1 rather than kMax, so a count beyond the limit stays large enough
  // for checkedRepeat to reject it instead of being clamped to a legal size.
  long n = intArg(rt, a, 1, "REPLICATE", 0, 0, kMax + 1);
  return Value::str(checkedRepeat(rt, s, n, "REPLICATE"));
}

Value fnSpace(Runtime& rt, Args a) {
  if (!arg(a, 0).isNum()) argError(rt, "SPACE");
  long n = intArg(rt, a, 0, "SPACE", 0, 0, kMax + 1);
  return Value::str(checkedRepeat(rt, " ", n, "SPACE"));
}

Value fnChr(Runtime& rt, Args a) {
  double d = numArg(rt, a, 0, "CHR");
  // The number is clamped and truncated, then reduced into 0..255 with a wrap for negatives: 300
  // gives 44, and -1 gives 255.
  long n = static_cast<long>(std::clamp(d, -1e9, 1e9));
  return Value::str(
      Bytes(1, static_cast<char>(static_cast<unsigned char>(((n % 256) + 256) % 256))));
}

Value fnAsc(Runtime& rt, Args a) {
  const Bytes& s = strArg(rt, a, 0, "ASC");
  return Value::integer(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

// Tests the first byte of a string argument; a non-string or an empty string yields false rather
// than an error.
Value firstIs(Args a, bool (*pred)(unsigned char)) {
  const Value& v = arg(a, 0);
  if (!v.isStr() || v.asStr().empty()) return Value::logical(false);
  return Value::logical(pred(static_cast<unsigned char>(v.asStr()[0])));
}

Value fnIif(Runtime& rt, Args a) {
  const Value& c = arg(a, 0);
  if (!c.isLogical()) argError(rt, "IIF");
  return c.asLogical() ? arg(a, 1) : arg(a, 2);
}

// MLCOUNT: lines of a memo text wrapped at `width`; CR LF ends a line, the
// soft return (141, LF) joins.
Value fnMlcount(Runtime& rt, Args a) {
  const Bytes& s = strArg(rt, a, 0, "MLCOUNT");
  // Width is clamped to 1..254 with a default of 79, and the tab size to 1..254 with a default of
  // 4. Word wrapping is on unless the fourth argument is a logical false.
  long width = intArg(rt, a, 1, "MLCOUNT", 79, 1, 254);
  long tab = intArg(rt, a, 2, "MLCOUNT", 4, 1, 254);
  bool wrap = arg(a, 3).isLogical() ? arg(a, 3).asLogical() : true;
  size_t n = s.size(), pos = 0;
  int64_t lines = 0;
  // Each pass counts one line and finds where the next one starts. An empty text has no lines, and
  // a text ending in CR LF adds no empty last line, because pos then equals n.
  while (pos < n) {
    ++lines;
    long col = 0;
    size_t i = pos, lastSpace = Bytes::npos;
    size_t next = n;
    while (i < n) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '\r' && i + 1 < n && s[i + 1] == '\n') {
        next = i + 2;
        break;
      }
      if (c == 141 && i + 1 < n && s[i + 1] == '\n') {
        i += 2;
        continue;
      }
      // A tab moves the column to the next multiple of tab: at column 5 with tab 4 it goes to 8.
      col = c == '\t' ? (col / tab + 1) * tab : col + 1;
      // On overflow the line breaks after the last space when wrapping. Otherwise the overflowing
      // byte starts the next line, unless it is the line's first byte; then it is kept, so each
      // pass advances. Example: "abc def" at width 5 overflows at 'e', breaks after the space, and
      // counts 2 lines.
      if (col > width) {
        if (wrap && lastSpace != Bytes::npos)
          next = lastSpace + 1;
        else
          next = i > pos ? i : i + 1;
        break;
      }
      if (c == ' ') lastSpace = i;
      ++i;
    }
    pos = next;
  }
  return Value::integer(lines);
}

Value fnDescend(Runtime& rt, Args a) {
  const Value& v = arg(a, 0);
  switch (v.type()) {
    case Type::Char: {
      Bytes r = v.asStr();
      for (char& c : r) {
        unsigned char u = static_cast<unsigned char>(c);
        // Each byte becomes 256 minus its value, so string order is reversed byte by byte; byte 0
        // stays 0. 'A' (65) becomes 191.
        c = static_cast<char>(u == 0 ? 0 : 256 - u);
      }
      return Value::str(std::move(r));
    }
    case Type::Num: {
      const Number& n = v.asNumber();
      return Value::num(-n.v, n.width, n.dec);
    }
    case Type::Date:
      // A date becomes a number that shrinks as the Julian day grows, so later dates sort first;
      // the result is a number, not a date.
      return Value::integer(5231808 - v.asDate().jd);
    case Type::Logical:
      return Value::logical(!v.asLogical());
    case Type::Nil:
      return Value();
    default:
      argError(rt, "DESCEND");
  }
}

}  // namespace

// Several names share one implementation: TRIM with RTRIM, PAD with PADR, and IF with IIF.
void registerStrings(Functions& f) {
  f.add("UPPER", fnUpper);
  f.add("LOWER", fnLower);
  f.add("TRIM", fnRtrim);
  f.add("RTRIM", fnRtrim);
  f.add("LTRIM", fnLtrim);
  f.add("ALLTRIM", fnAlltrim);
  f.add("LEFT", fnLeft);
  f.add("RIGHT", fnRight);
  f.add("SUBSTR", fnSubstr);
  f.add("PADR", [](Runtime& rt, Args a) { return pad(rt, a, "PADR", 0); });
  f.add("PAD", [](Runtime& rt, Args a) { return pad(rt, a, "PAD", 0); });
  f.add("PADL", [](Runtime& rt, Args a) { return pad(rt, a, "PADL", 1); });
  f.add("PADC", [](Runtime& rt, Args a) { return pad(rt, a, "PADC", 2); });
  f.add("LEN", fnLen);
  f.add("AT", fnAt);
  f.add("RAT", fnRat);
  f.add("STRTRAN", fnStrtran);
  f.add("REPLICATE", fnReplicate);
  f.add("SPACE", fnSpace);
  f.add("CHR", fnChr);
  f.add("ASC", fnAsc);
  f.add("EMPTY", [](Runtime&, Args a) { return Value::logical(isEmptyValue(arg(a, 0))); });
  f.add("IIF", fnIif);
  f.add("IF", fnIif);
  f.add("VALTYPE", [](Runtime&, Args a) { return Value::str(Bytes(1, arg(a, 0).typeLetter())); });
  f.add("ISDIGIT", [](Runtime&, Args a) {
    return firstIs(a, [](unsigned char c) { return c >= '0' && c <= '9'; });
  });
  f.add("ISALPHA", [](Runtime&, Args a) {
    return firstIs(a, [](unsigned char c) { return cp::isAlpha(c); });
  });
  f.add("ISUPPER", [](Runtime&, Args a) {
    return firstIs(a, [](unsigned char c) { return cp::isUpper(c); });
  });
  f.add("ISLOWER", [](Runtime&, Args a) {
    return firstIs(a, [](unsigned char c) { return cp::isLower(c); });
  });
  f.add("MLCOUNT", fnMlcount);
  f.add("DESCEND", fnDescend);
}

}  // namespace rt::bi
