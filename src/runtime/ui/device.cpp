/*
 * Carries output either to the screen or to a printer, which may be a numbered port or a file. SET
 * DEVICE decides where DEVPOS and DEVOUT go, while QOUT and QQOUT follow the console and printer
 * flags. Every printer byte passes through printerWrite, which opens LPT1 on first use when no
 * target was set, then either collects the bytes or hands them to writeOut. Both open and writeOut
 * raise a runtime error and loop while the handler answers Retry. prow_ and pcol_ track the
 * printer head as the bytes go out.
 */
#include "runtime/ui/device.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/screen.h"

namespace rt {

namespace {

// Only spaces are trimmed; uppercasing goes byte by byte through toupper, so other bytes are left
// to the current locale.
std::string upperTrim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// "LPT1".."LPT9", "PRN" (with or without a colon): the port's number, else 0.
int portNumber(std::string_view target) {
  // Example: " lpt2: " becomes "LPT2" and gives 2; "LPT0" and "LPT10" give 0 and are treated as
  // file names.
  std::string u = upperTrim(target);
  if (!u.empty() && u.back() == ':') u.pop_back();
  if (u == "PRN") return 1;
  if (u.size() == 4 && u.compare(0, 3, "LPT") == 0 && u[3] >= '1' && u[3] <= '9') return u[3] - '0';
  return 0;
}

// Example: "C:\PRTWRK\X.PRN" loses its drive to "\PRTWRK\X.PRN", then becomes "/PRTWRK/X.PRN".
std::string defaultResolve(std::string_view path) {
  std::string p(path);
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Size in bytes (65536) at which collected printer output is written out.
constexpr size_t kFlushAt = 64 * 1024;

// Examples: 3.9 gives 3, -2 gives 0, 2e6 gives 1000000; the cap keeps the int conversion in range.
int cut(double v) {
  if (!(v > 0)) return 0;  // negative and NaN positions count as 0
  return v >= 1e6 ? 1000000 : static_cast<int>(std::trunc(v));
}

}  // namespace

Device::Device(Runtime& rt) : rt_(rt), resolve_(defaultResolve) {
  // Every port writes to /dev/null until setPortPath names another path.
  ports_.fill("/dev/null");
}

Device::~Device() {
  // flush(false) empties pending_ without raising an error during teardown, so the flush inside
  // close() then finds nothing to write.
  flush(false);
  close();
}

Bytes Device::setDevice(std::string_view name) {
  Bytes old = device_;
  std::string u = upperTrim(name);
  // A name shorter than "PRIN" compares unequal, so anything not beginning with PRIN, including an
  // empty name, selects the screen.
  toPrinter_ = u.compare(0, 4, "PRIN") == 0;
  device_ = toPrinter_ ? "PRINTER" : "SCREEN";
  return old;
}

bool Device::setPrinter(bool on) {
  bool old = printer_;
  printer_ = on;
  return old;
}

bool Device::setConsole(bool on) {
  bool old = console_;
  console_ = on;
  return old;
}

void Device::setPortPath(int n, std::string hostPath) {
  if (n >= 1 && n <= 9) ports_[n - 1] = std::move(hostPath);
}

void Device::setBuffered(bool on) {
  // Collected bytes are written before buffering stops, so they keep their order ahead of direct
  // writes.
  if (!on) flush();
  buffered_ = on;
}

void Device::flush(bool report) {
  if (pending_.empty()) return;
  std::string out;
  // pending_ is emptied before the write, so bytes that the default answer drops are not written
  // again by a later flush.
  out.swap(pending_);
  writeOut(out, report);
}

void Device::close() {
  flush();
  out_.close();
  swallow_ = false;
}

void Device::setPrinterTo(std::string_view target, bool additive) {
  // The old target gets its pending output before it is closed.
  close();
  target_ = Bytes(target);
  targetSet_ = true;
  // A blank target leaves the printer closed but keeps targetSet_ true, so printerWrite does not
  // open LPT1 and printer output is dropped.
  if (upperTrim(target).empty()) {
    target_.clear();
    return;
  }
  open(additive);
}

void Device::open(bool additive) {
  // A port is a stream: opening it never truncates what earlier jobs wrote
  // there (a port's host path may be a spool file).
  const int port = portNumber(target_);
  const bool append = additive || port;
  for (;;) {
    // Found anew on every try: a retry may follow a changed port or path.
    std::string path;
    if (port) {
      path = ports_[port - 1];
    } else {
      Bytes name = target_;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      // The extension test looks only after the last separator: "REPORT.TXT" is kept, but
      // "C:\DIR.X\FILE" gets ".prn".
      size_t base = name.find_last_of("\\/:");
      base = base == Bytes::npos ? 0 : base + 1;
      if (name.find('.', base) == Bytes::npos) name += ".prn";
      path = resolve_(name);
    }
    int err = 0;
    if (out_.openOutput(path, append, err)) return;
    ErrorInfo e;
    e.genCode = gen::CREATE;
    e.subCode = 2013;
    e.osCode = err;
    e.subSystem = "BASE";
    e.description = cp::fromUtf8("Létrehozási hiba: ") + target_;
    e.fileName = target_;
    e.operation = "SET PRINTER TO";
    e.canRetry = true;
    e.canDefault = true;
    ErrorAnswer a = rt_.raise(std::move(e));
    // Retry goes round again, rebuilding the path from the current port table and target.
    if (a.kind == ErrorAnswer::Retry) continue;
    // Any answer other than Retry leads here.
    swallow_ = true;  // default: the run goes on without output
    return;
  }
}

void Device::printerWrite(std::string_view bytes, bool count) {
  // PCOL advances before the open check, so it still counts bytes that are dropped when no file is
  // open.
  if (count) pcol_ += static_cast<int>(bytes.size());
  if (!out_.isOpen() && !swallow_ && !targetSet_) {
    // targetSet_ is set before open(), so the implicit LPT1 is tried only once, even when the open
    // is defaulted.
    target_ = "LPT1";
    targetSet_ = true;
    open(false);
  }
  if (!out_.isOpen()) return;
  if (buffered_) {
    pending_.append(bytes);
    if (pending_.size() >= kFlushAt) flush();
    return;
  }
  writeOut(bytes);
}

void Device::writeOut(std::string_view bytes, bool report) {
  size_t done = 0;
  for (;;) {
    size_t wrote = 0;
    // A write that returns true ends the loop; on failure `wrote` records the part that got out,
    // so a retry sends only the rest.
    if (!out_.isOpen() || out_.write(bytes.data() + done, bytes.size() - done, &wrote)) return;
    done += wrote;  // a retry goes on after what went out
    // Without reporting, a failure silently drops the remaining bytes.
    if (!report) return;
    ErrorInfo e;
    e.genCode = gen::PRINT;
    e.subCode = 2014;
    e.osCode = errno;
    e.subSystem = "BASE";
    e.description = cp::fromUtf8("Nyomtatási hiba: ") + target_;
    e.fileName = target_;
    e.operation = "PRINT";
    e.canRetry = true;
    e.canDefault = true;
    ErrorAnswer a = rt_.raise(std::move(e));
    if (a.kind != ErrorAnswer::Retry) return;  // default: the rest is dropped
  }
}

void Device::devPos(double row, double col) {
  // Printer example: with prow_ 5 and pcol_ 10, devPos(3, 4) writes FF CR, then three CR LF, then
  // four counted blanks, leaving PROW 3 and PCOL 4.
  int r = cut(row), c = cut(col);
  if (!toPrinter_) {
    rt_.screen().setPos(r, c);
    return;
  }
  std::string moves;
  if (r < prow_) {
    moves += "\f\r";
    prow_ = 0;
    pcol_ = 0;
  }
  while (prow_ < r) {
    moves += "\r\n";
    ++prow_;
    pcol_ = 0;
  }
  if (c < pcol_) {
    moves += '\r';
    pcol_ = 0;
  }
  // The movement bytes go out uncounted, since the counters were already set above; even an empty
  // string passes through printerWrite, which may open LPT1 on first use.
  printerWrite(moves, false);
  if (c > pcol_) printerWrite(std::string(static_cast<size_t>(c - pcol_), ' '), true);
}

void Device::devOut(std::string_view text852) {
  if (toPrinter_)
    printerWrite(text852, true);
  else
    rt_.screen().out(text852);
}

void Device::devOut(std::string_view text852, std::string_view colorString) {
  if (toPrinter_) {
    printerWrite(text852, true);
    return;
  }
  // Only the first colour pair, up to a comma, is used; a pair that does not parse falls back to
  // the plain output.
  auto a = color::parsePair(colorString.substr(0, colorString.find(',')));
  if (a)
    rt_.screen().out(text852, *a);
  else
    rt_.screen().out(text852);
}

void Device::qout(std::string_view text852) {
  if (console_) {
    Screen& s = rt_.screen();
    int r = s.row() + 1;
    // When the next line would fall below the screen, the whole screen scrolls up one line and the
    // output stays on the bottom row.
    if (r > s.maxRow()) {
      s.scroll(0, 0, s.maxRow(), s.maxCol(), 1);
      r = s.maxRow();
    }
    s.setPos(r, 0);
  }
  if (printer_) {
    // Written uncounted, because the row and column are set by hand just below.
    printerWrite("\r\n", false);
    ++prow_;
    pcol_ = 0;
  }
  qqout(text852);
}

void Device::qqout(std::string_view text852) {
  if (console_) rt_.screen().out(text852);
  if (printer_) printerWrite(text852, true);
}

void Device::eject() {
  // The FF CR is not counted, because both counters are zeroed straight after it.
  printerWrite("\f\r", false);
  prow_ = 0;
  pcol_ = 0;
}

void registerDeviceFunctions(Functions& f) {
  f.add("PROW", [](Runtime& rt, Args) { return Value::integer(rt.device().prow()); });
  f.add("PCOL", [](Runtime& rt, Args) { return Value::integer(rt.device().pcol()); });
}

}  // namespace rt
