// The print layer: the printer settings and control strings, the start and
// the end of a print run, the hand-over of a finished job (the LPT5 spooler
// directory, the outside print program, a PDF file) and the character
// conversions of printed text and of files written for Windows programs.
//
// A print run, as every form routine makes it:
//   SETDEVP0(rt);                       // printer at KPRPORT, NYINI sent
//   ... DEVPOS / DEVOUT(EPSONKONV(text)) / EJECT ...
//   rt.device().setPrinterTo("");
//   SETDEVS0(rt);                       // hand-over, device back to screen
//
// Parallel ports: this host has none. LPTn (n = 1..4) writes to the host
// path in the environment variable ORBEK_LPTn (a file, or a printer device
// such as /dev/usb/lp0), by default to the file "lptn.prn" in the drive
// root. A port is appended to, so no job is lost; the operator empties the
// file or points the variable at a device. A port path that cannot be
// written is reported at the start of the run (the error handler itself
// passes an unopenable port over in silence).
#pragma once

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/ui/get.h"

namespace print {

// Creates the control-string public memvars (EC, NYINI, COBE, COKI, AHBE,
// AHKI, ELBE, ELKI, ELCOBE, ELCOKI, EMBE, EMKI, LPI8, LPI6, FF, DUP10BE ...
// DUPKI) for KNYOMTIP ("HP" or anything else for EPSON), which it
// upper-cases. NYINI comes from "nyini.hp"/"nyini.eps" in the current
// directory, else "\tevo\nyini.hp"/".eps" on the drive, else the built-in
// string (HP) or "" (EPSON); a last 1A byte is dropped.
void NYOMTIPBE(rt::Runtime& rt);

// The paper question when `kind` (1 narrow, 2 wide) differs from
// PAPIRMERET; PAPIRMERET becomes kind. Always true.
bool RIDI(rt::Runtime& rt, int kind);

// Starts a print run: the printer at KPRPORT (truncated when a file), the
// device to the printer, NYINI sent when KHPAUTO is 1 and PR (when it
// exists) is .T.; the column counter is reset after it.
void SETDEVP0(rt::Runtime& rt);
// Ends a print run: PRTWINNEK, DOSPRINTER, the printer at KPRPORT again,
// the device to the screen. The routine that calls it is remembered as the
// job's name (the PDF's default file name).
void SETDEVS0(rt::Runtime& rt);
// The LPT5 hand-over: a non-empty "C:\PRTWRK\PRTWIN.PRN" copied to
// "C:\prtwrk\prt1\PR######.PRN". True.
bool PRTWINNEK(rt::Runtime& rt);
// The USB and PDF hand-over to "\util\dosprint.exe". True.
bool DOSPRINTER(rt::Runtime& rt);
// The dialog that saves the PDF made from a job.
void PDFBE(rt::Runtime& rt, const rt::Bytes& pdfFile);

// A printed value: a string converted for a CWI printer when the device is
// the printer and LKAR852 is .F.; anything else unchanged.
rt::Value EPSONKONV(rt::Runtime& rt, const rt::Value& v);
rt::Bytes EPSONKONV(rt::Runtime& rt, const rt::Bytes& text852);
// CWI-2 codes of the eight Hungarian letters back to 852.
rt::Bytes KCWI852(std::string_view cwi);
// 852 to Windows-1250 ("─" to "-", "═" to "=") for Windows programs.
std::string K852WIN(std::string_view text852);
// Writes a control string at the printer position without moving PROW/PCOL.
void NYVEZ(rt::Runtime& rt, std::string_view control);

// The push-button reader of an entry field: the field and " Enter" in
// N/GR, one key, the field back in GR/N; Enter runs the action. The field's
// exit state is left as it was entered.
void NYOMOGOMB(rt::Runtime& rt, rt::Get& g, const std::function<void(rt::Runtime&)>& action);
rt::GetReader NYOMOGOMB(std::function<void(rt::Runtime&)> action);

// The Windows text conversion of a print file (the text viewer's "T" key):
// asks for the directory and the name, writes the file in Windows-1250.
void WINTXTBE(rt::Runtime& rt, const rt::Bytes& file);

// Registers the routines above for run-time expressions.
void registerPrintFunctions(rt::Runtime& rt);

// --- host surroundings ---

// A Windows command line split into arguments by the Windows C runtime's
// rules (quotes group, backslashes escape only quotes; the program name
// ends at the first blank or closing quote).
std::vector<std::string> splitWindowsCommandLine(std::string_view cmd);

// The print layer's state in the Runtime's extension slot; tests redirect it.
struct PrintSettings {
  // A random integer 1..256 for the job copies' names; empty: the engine.
  std::function<int()> random;
  std::mt19937 engine{std::random_device{}()};
  // Opens a finished PDF with its default application; empty: xdg-open.
  std::function<bool(const std::string& hostPath)> openFile;
  // Where the outside print program's output goes (it must not write over
  // the screen).
  std::string programOutput = "/dev/null";
  // The routine that ended the last print run and whether the text
  // viewer (README_BG) ran it (set by SETDEVS0).
  rt::Bytes jobRoutine;
  bool viewerJob = false;
};
PrintSettings& printSettings(rt::Runtime& rt);

// Points the printer device's ports and file names at the host (the port
// rule above); SETDEVP0 does it before every run.
void installPrinterTargets(rt::Runtime& rt);

}  // namespace print
