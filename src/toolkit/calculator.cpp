/*
 * A pop-up four-function calculator drawn in the top-left corner of the screen. CALCULATOR reads
 * keys until Esc or Enter and keeps the running total in a Calc. When it returns, its Restore
 * guard puts back the screen, colour and cursor. The same file holds the file-copy and
 * printer-status routines and the wrappers that expose all three to run-time expressions.
 */
#include "toolkit/calculator.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/core/numtext.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"

namespace toolkit {

namespace {

// Tolerance for display: a value less than 1e-9 below a whole number shows as that whole number,
// and a smaller fraction is dropped.
constexpr double kEps = 0.000000001;
// Limits typed input to the 10 characters the display holds.
constexpr size_t kEntryMax = 10;
// Drawn as four rows of four: character i goes to row 5+2*(i/4), column 2+3*(i%4). For example,
// '=' at index 14 lands at row 11, column 8.
constexpr std::string_view kKeypad = "789/456*123-0.=+";

// acc is the running result. pending is the operator applied when the next one arrives, and its
// initial '+' adds the first number to 0. entry is the typed text, and point records whether a '.'
// is already in it.
struct Calc {
  double acc = 0;
  char pending = '+';
  std::string entry;
  bool point = false;
};

// Right-aligns at most 10 characters in the display cells, row 2, columns 2 to 11.
void show(rt::Screen& s, std::string_view text) {
  std::string t(text.substr(0, 10));
  s.say(2, 2, std::string(10 - t.size(), ' ') + t);
}

double apply(double acc, char op, double x) {
  switch (op) {
    case '+':
      return acc + x;
    case '-':
      return acc - x;
    case '*':
      return acc * x;
    case '/':
      return x == 0 ? 0 : acc / x;  // a zero divisor gives 0, as everywhere
    default:
      return acc;  // "=": nothing pending
  }
}

}  // namespace

// Example: 0.125 gives frac 0.125 and "%.8f" yields "0.12500000". Dropping the leading '0' and the
// trailing zeros leaves ".125", so the output is "0.125". For 2.9999999999, floor(a+kEps) is 3 and
// frac is below kEps, so the output is "3".
rt::Bytes calculatorText(double v) {
  if (!std::isfinite(v)) v = 0;
  std::string out = v < 0 ? "-" : "";
  double a = std::fabs(v);
  double whole = std::floor(a + kEps);
  double frac = a - whole;
  std::string fracText;
  if (frac >= kEps) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8f", frac);
    std::string f = buf;  // "0.12500000", or "1.00000000" when it rounds up
    // The fraction rounds up to 1.00000000 at eight decimals (e.g. 0.999999996), so it is carried
    // into the whole part instead.
    if (f[0] == '1') {
      whole += 1;
    } else {
      f.erase(0, 1);
      while (!f.empty() && f.back() == '0') f.pop_back();
      if (f != ".") fracText = f;
    }
  }
  // 400 bytes holds "%.0f" of the largest double, which has 309 digits.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole);
  out += buf + fracText;
  // Only the first 10 characters are kept, so a long number loses its rightmost characters.
  return out.substr(0, 10);
}

void CALCULATOR(rt::Runtime& rt) {
  RT_ROUTINE(rt, "CALCULATOR");
  rt::Screen& s = rt.screen();
  rt::Keyboard& kb = rt.keyboard();
  const int row = s.row(), col = s.col();
  rt::Bytes screen = s.saveAll();
  std::string color = s.color();
  // The destructor restores the saved state on every way out of the loop, Esc or Enter.
  struct Restore {
    rt::Screen& s;
    int row, col;
    rt::Bytes& screen;
    std::string& color;
    ~Restore() {
      s.dispBegin();
      s.setColor(color);
      s.restoreAll(screen);
      s.setPos(row, col);
      s.dispEnd();
    }
  } restore{s, row, col, screen, color};

  s.dispBegin();
  s.clearRegion(0, 0, 14, 15);
  s.setColor("i,i");
  s.clearRegion(0, 0, 12, 13);
  s.box(0, 0, 12, 13, rt::frame::kSingle);
  s.setColor("w/n");
  s.clearRegion(1, 1, 3, 12);
  for (size_t i = 0; i < kKeypad.size(); ++i)
    s.say(5 + 2 * static_cast<int>(i / 4), 2 + 3 * static_cast<int>(i % 4), kKeypad.substr(i, 1));
  Calc c;
  show(s, calculatorText(c.acc));
  s.dispEnd();

  for (;;) {
    RT_LINE();
    int k = kb.inkey(0.0);
    if (k == rt::key::Esc) return;
    bool digit = k >= '0' && k <= '9';
    // Digits, and a single '.', are taken only while the entry is shorter than 10 characters;
    // further ones are ignored.
    if (c.entry.size() < kEntryMax && (digit || (k == '.' && !c.point))) {
      c.entry += static_cast<char>(k);
      if (k == '.') c.point = true;
      show(s, c.entry);
      // A number typed right after '=' starts a new calculation rather than continuing the last
      // result.
      if (c.pending == '=') {
        c.acc = 0;
        c.pending = '+';
      }
      continue;
    }
    bool enter = k == rt::key::Enter;
    // Example: typing 12, '+', 3, '=' first gives 0+12=12 with '+' pending, then 12+3=15 with '='
    // pending.
    if (enter || (k > 0 && k < 128 &&
                  std::string_view("+-*/=").find(static_cast<char>(k)) != std::string_view::npos)) {
      // Shows the operator just pressed in the top-right corner of the display.
      s.say(1, 10, std::string(1, static_cast<char>(k)));
      c.acc = apply(c.acc, c.pending, rt::val(c.entry));
      show(s, calculatorText(c.acc));
      c.entry.clear();
      c.point = false;
      c.pending = static_cast<char>(k);
      // The result is typed as keystrokes into the active numeric field, and the return then
      // triggers Restore.
      if (enter) {
        const rt::Get* field = rt.gets().active();
        if (field && field->type() == rt::Type::Num) {
          char buf[400];
          std::snprintf(buf, sizeof buf, "%.0f", std::round(c.acc));
          kb.keyboard(buf);
        }
        return;
      }
    }
  }
}

// The hot key's callback ignores its arguments and just opens the calculator.
void installCalculator(rt::Runtime& rt) {
  rt.keyboard().setKey(kCalculatorKey, [](rt::Runtime& r, const rt::Bytes&, int, const rt::Bytes&) {
    CALCULATOR(r);
  });
}

// Both paths are mapped to the host first. On success the result is the size of the source file.
long LF_FCOPY(rt::Runtime& rt, std::string_view source852, std::string_view target852) {
  std::string src = rt::hostPath(rt, source852), dst = rt::hostPath(rt, target852);
  // A half-written copy is not a copy: it goes, and the caller hears so.
  int err = 0;
  if (platform::copyFile(src, dst, err) != platform::Copy::Done) return -1;
  return static_cast<long>(platform::regularFileSize(src));
}

// The port is ignored.
int STATPRT(rt::Runtime&, int) {
  return 0;
}

void registerCalculatorFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  f.add("CALCULATOR", [](rt::Runtime& r, rt::Args) {
    CALCULATOR(r);
    return rt::Value();
  });
  f.add("LF_FCOPY", [](rt::Runtime& r, rt::Args a) {
    // Fewer than two string arguments give -1 without trying a copy.
    if (a.size() < 2 || !a[0].isStr() || !a[1].isStr()) return rt::Value::integer(-1);
    return rt::Value::integer(LF_FCOPY(r, a[0].asStr(), a[1].asStr()));
  });
  f.add("STATPRT", [](rt::Runtime& r, rt::Args a) {
    // A missing or non-numeric port reads as port 1.
    return rt::Value::integer(STATPRT(r, !a.empty() && a[0].isNum() ? int(a[0].asNum()) : 1));
  });
}

}  // namespace toolkit
