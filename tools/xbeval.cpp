// xbeval EXPR...: evaluates an expression of the runtime's language (the
// arguments joined by blanks, UTF-8) in a fresh runtime with the program's
// settings and prints the result as "?" shows it, in UTF-8.
// Exit status 1 with the error's description on stderr when it fails.
#include <cstdio>
#include <string>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/lang/expr.h"
#include "runtime/runtime.h"

namespace {

// The date in the format of the settings ("yyyy.mm.dd" after the program's
// settings); blanks in its shape for the empty date.
rt::Bytes showDate(const rt::Runtime& rt, rt::Date d) {
  const rt::Bytes& fmt = rt.sets().dateFormat;
  int y = 0, m = 0, day = 0;
  rt::splitDate(d, y, m, day);
  rt::Bytes out;
  for (size_t i = 0; i < fmt.size();) {
    char c = static_cast<char>(fmt[i] | 0x20);
    size_t run = 1;
    while (i + run < fmt.size() && static_cast<char>(fmt[i + run] | 0x20) == c) ++run;
    int value = c == 'y' ? y : c == 'm' ? m : c == 'd' ? day : -1;
    if (value < 0) {
      out.append(fmt, i, run);
    } else if (d.empty()) {
      out.append(run, ' ');
    } else {
      if (c == 'y' && run < 4) value %= 100;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(run), value);
      out += buf;
    }
    i += run;
  }
  return out;
}

rt::Bytes show(const rt::Runtime& rt, const rt::Value& v) {
  switch (v.type()) {
    case rt::Type::Nil:
      return "NIL";
    case rt::Type::Char:
      return v.asStr();
    case rt::Type::Num: {
      const rt::Number& n = v.asNumber();
      rt::Bytes s = rt::str(n.v, n.width, n.dec);
      size_t b = s.find_first_not_of(' ');
      return b == rt::Bytes::npos ? s : s.substr(b);
    }
    case rt::Type::Date:
      return showDate(rt, v.asDate());
    case rt::Type::Logical:
      return v.asLogical() ? ".T." : ".F.";
    case rt::Type::Array:
      return "{...}";
    case rt::Type::Block:
      return "{||...}";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xbeval EXPR...\n");
    return 2;
  }
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  rt::Runtime rt;
  rt.applyProgramSettings();
  try {
    rt::Value v = rt::evalText(rt, rt::cp::fromUtf8(text));
    std::string out = rt::cp::toUtf8(show(rt, v));
    std::printf("%s\n", out.c_str());
  } catch (const rt::RtError& e) {
    std::fprintf(stderr, "%s\n", rt::cp::toUtf8(e.what()).c_str());
    return 1;
  }
  return 0;
}
