// The printer control strings and the conversions of printed text.

#include "platform/file.h"
#include "print/internal.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/ui/device.h"

namespace print {

using detail::memText;
using detail::setPublic;

namespace {

// One control string: the public variable it is stored under, and its bytes for the `epson` and
// `hp` printer types; string_view keeps the embedded NUL bytes that a C string would cut short.
struct Control {
  const char* name;
  std::string_view epson;
  std::string_view hp;
};

// ESC/P for EPSON, PCL for HP. The HP strings that end in a blank send it.
constexpr Control kControls[] = {
    {"EC", "\x1b", "\x1b"},
    {"COBE", "\x0f", "\x1b(s16.67H"},
    {"COKI", "\x12", "\x1b(s10H "},
    {"AHBE", "\x1b-\x01", "\x1b&d1D"},
    {"AHKI", std::string_view("\x1b-\x00", 3), "\x1b&d@"},
    {"ELBE", "\x1bM", "\x1b(s12H"},
    {"ELKI", "\x1bP", "\x1b(s10H "},
    {"ELCOBE", "\x1bM\x0f", "\x1b(s20H"},
    {"ELCOKI", "\x12\x1bP", "\x1b(s10H "},
    {"EMBE",
     "\x1b"
     "E",
     "\x1b(s3B"},
    {"EMKI",
     "\x1b"
     "F",
     "\x1b(s0B"},
    {"LPI8",
     "\x1b"
     "0",
     "\x1b&l8D"},
    {"LPI6",
     "\x1b"
     "2",
     "\x1b&l6D"},
    {"FF", "\x0c", "\x1b&l0H"},
    {"DUP10BE", "\x1bW\x01", "\x1b(s5H"},
    {"DUP10KI", std::string_view("\x1bW\x00", 3), "\x1b(s10H"},
    {"DUP12BE", "\x1bW\x01", "\x1b(s6H"},
    {"DUP12KI", std::string_view("\x1bW\x00", 3), "\x1b(s12H"},
    {"DUP17BE", "\x1bW\x01", "\x1b(s8.5H"},
    {"DUP17KI", std::string_view("\x1bW\x00", 3), "\x1b(s16H"},
    {"DUPBE", "\x1bW\x01", "\x1b(s5H"},
    {"DUPKI", std::string_view("\x1bW\x00", 3), "\x1b(s10H"},
};

// Reset, A4 paper, the PC-852 symbol set.
constexpr std::string_view kHpInit =
    "\x1b"
    "E\x1b&l3A\x1b(17U";

}  // namespace

void NYOMTIPBE(rt::Runtime& rt) {
  RT_ROUTINE(rt, "NYOMTIPBE");
  // The type is stored back upper-cased, and only "HP" selects the `hp` column; any other value,
  // including an empty one, selects `epson`.
  rt::Bytes type = rt::cp::upper(memText(rt, "KNYOMTIP"));
  setPublic(rt, "KNYOMTIP", rt::Value::str(type));
  const bool hp = type == "HP";
  for (const Control& c : kControls)
    setPublic(rt, c.name, rt::Value::str(rt::Bytes(hp ? c.hp : c.epson)));

  // The init file is looked for first by its plain name and then under \tevo. If neither can be
  // read, the `hp` type gets kHpInit and the other type an empty string.
  const char* file = hp ? "nyini.hp" : "nyini.eps";
  std::string init;
  if (!platform::readWholeFile(rt::hostPath(rt, file), init) &&
      !platform::readWholeFile(rt::hostPath(rt, std::string("\\tevo\\") + file), init))
    init = hp ? std::string(kHpInit) : std::string();
  // A single trailing \x1a byte is dropped, so that it does not reach the printer with the init
  // string.
  if (!init.empty() && init.back() == '\x1a') init.pop_back();
  setPublic(rt, "NYINI", rt::Value::str(init));
  // From now on the printer's names (ports, "C:\PRTWRK\...") mean host paths.
  installPrinterTargets(rt);
}

rt::Value EPSONKONV(rt::Runtime& rt, const rt::Value& v) {
  if (!v.isStr()) return v;
  return rt::Value::str(EPSONKONV(rt, v.asStr()));
}

rt::Bytes EPSONKONV(rt::Runtime& rt, const rt::Bytes& text852) {
  // Text is converted only while the device's name starts with PRINT and LKAR852 exists as a
  // logical false; a missing LKAR852, a true one or a non-logical one keeps the 852 text.
  if (!rt.device().device().starts_with("PRINT")) return text852;
  rt::Value* lkar = rt.memvars().find("LKAR852");
  if (!lkar || !lkar->isLogical() || lkar->asLogical()) return text852;
  return rt::cp::toCwi(text852);
}

rt::Bytes KCWI852(std::string_view cwi) {
  return rt::cp::cwiTo852(cwi);
}

std::string K852WIN(std::string_view text852) {
  std::string s(text852);
  for (char& c : s) {
    // These two bytes are replaced by the ASCII '-' and '=' before to1250, so they are printed as
    // those characters.
    if (c == '\xc4') c = '-';
    if (c == '\xcd') c = '=';
  }
  return rt::cp::to1250(s);
}

void NYVEZ(rt::Runtime& rt, std::string_view control) {
  rt::Device& d = rt.device();
  // The position is saved and restored around devOut, so control bytes do not move prow or pcol,
  // which later layout depends on.
  int row = d.prow(), col = d.pcol();
  d.devOut(control);
  d.setPrc(row, col);
}

}  // namespace print
