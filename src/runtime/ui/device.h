// The output device: the screen or the printer (a port or a file), with the
// printer's row and column counters and the positioning rules the printed
// forms are laid out by.
//
// Printer positioning (DEVPOS while the device is the printer):
//  - to a later row: CR LF per row, the column becomes 0;
//  - to an earlier row: FF CR, the row becomes 0, then down as above;
//  - to an earlier column of the row: CR;
//  - then blanks up to the column.
// Every byte written by DEVOUT/QQOUT advances PCOL, control bytes too (a
// control string that must not move the layout is written and the counters
// put back with SETPRC). EJECT writes FF CR and zeroes both counters.
//
// Ports: "LPT1".."LPT9" and "PRN" (= LPT1) are ports, not files. This host
// has no parallel ports; each port writes to a host path, /dev/null unless
// setPortPath() names another (the print layer decides what a port is).
// A port is opened for appending, never truncated.
// A printer target that cannot be opened raises the create error
// (gen::CREATE, the target's name in the description) with retry and
// default allowed; after a default the printer swallows its output.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "runtime/core/functions.h"
#include "runtime/core/value.h"

namespace rt {

class Runtime;

class Device {
 public:
  explicit Device(Runtime& rt);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // SET DEVICE TO: "SCREEN" or "PRINTER"; any value that begins with
  // "PRIN" (either case) is the printer. Returns the previous value.
  Bytes setDevice(std::string_view name);
  const Bytes& device() const { return device_; }
  bool toPrinter() const { return toPrinter_; }

  // SET PRINTER TO target: "" closes the printer. A new target closes the
  // old one and is truncated unless `additive`. A file name without an
  // extension gets ".prn". The target's text is 852, a path as the system
  // writes it ("C:\PRTWRK\PRTWIN.PRN"), mapped to the host by the resolver.
  void setPrinterTo(std::string_view target, bool additive = false);
  const Bytes& printerTarget() const { return target_; }
  bool printerOpen() const { return out_.isOpen(); }
  // SET PRINTER ON/OFF (the console output goes to the printer too) and
  // SET CONSOLE ON/OFF (the console output goes to the screen). Both return
  // the previous setting.
  bool setPrinter(bool on);
  bool printer() const { return printer_; }
  bool setConsole(bool on);
  bool console() const { return console_; }

  // DEVPOS, DEVOUT, @ SAY: to the screen or the printer, as SET DEVICE says.
  // A fractional position is cut to its integer part.
  void devPos(double row, double col);
  void devOut(std::string_view text852);
  // With a colour string for the screen (its first pair; empty: standard).
  void devOut(std::string_view text852, std::string_view colorString);
  void say(double row, double col, std::string_view text852) {
    devPos(row, col);
    devOut(text852);
  }
  // QOUT (new line, then the text) and QQOUT: the console output.
  void qout(std::string_view text852);
  void qqout(std::string_view text852);

  // EJECT, PROW, PCOL, SETPRC.
  void eject();
  int prow() const { return prow_; }
  int pcol() const { return pcol_; }
  void setPrc(int row, int col) {
    prow_ = row;
    pcol_ = col;
  }

  // Collects printer output and writes it in large pieces (a form run
  // would otherwise make a system call for every item it places). Turning
  // it off or closing the printer writes what was collected; a write error
  // then shows there, with the same retry as an unbuffered write.
  void setBuffered(bool on);
  bool buffered() const { return buffered_; }

  // Where port n (1..9) writes on this host.
  void setPortPath(int n, std::string hostPath);
  // Maps the system's path to the host's (the platform's path mapping);
  // the default only turns backslashes into slashes and drops a drive
  // letter.
  void setPathResolver(std::function<std::string(std::string_view)> f) { resolve_ = std::move(f); }
  // The host path the printer writes to now ("" when closed).
  std::string printerPath() const { return out_.isOpen() ? out_.path() : std::string(); }

 private:
  void open(bool additive);
  void close();
  // Bytes to the printer: `count` says whether they advance PCOL.
  void printerWrite(std::string_view bytes, bool count);
  // Writes the bytes out now; `report` false drops a failure silently (the
  // runtime is going away).
  void writeOut(std::string_view bytes, bool report = true);
  void flush(bool report = true);

  Runtime& rt_;
  Bytes device_ = "SCREEN";
  bool toPrinter_ = false;
  bool printer_ = false;
  bool console_ = true;
  Bytes target_;
  bool targetSet_ = false;  // SET PRINTER TO was given (else LPT1 on first use)
  platform::File out_;
  bool swallow_ = false;  // the target could not be opened and was defaulted
  bool buffered_ = false;
  std::string pending_;  // collected output (buffered)
  int prow_ = 0, pcol_ = 0;
  std::array<std::string, 9> ports_;
  std::function<std::string(std::string_view)> resolve_;
};

// PROW and PCOL.
void registerDeviceFunctions(Functions& f);

}  // namespace rt
