// The application shell: the start-up (MAIN), the record buffer, the
// settings load, the main menu and its dispatch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "store/buffer.h"

namespace shell {

// The shell's surroundings, in the Runtime's extension slot. The defaults
// are the real ones; tests redirect them.
struct ShellSettings {
  // The current directory as the program names it, without drive and
  // without the leading "\" ("ORBEK21"); empty: derived from the host's
  // current directory and the drive root.
  rt::Bytes curDir;
  // Shows the window title (852). Empty: an xterm title escape when the
  // standard output is a terminal.
  std::function<void(rt::Runtime&, const rt::Bytes&)> setTitle;
  // The clipboard of Ctrl+C / Ctrl+V (852). Empty: a clipboard inside the
  // program (and an OSC 52 copy to the terminal when there is one).
  std::function<void(rt::Runtime&, const rt::Bytes&)> copy;
  std::function<rt::Bytes(rt::Runtime&)> paste;
  // How long the launch messages wait for a key, in seconds.
  double launchWait = 5;
  // The update check's downloader (empty: "\UTIL\WWWLETOL" of the drive
  // root) and the address of the update list it is given.
  std::string updateHelper;
  std::string updateUrl = "https://frissites.invalid/orbek21/verzio.txt";
};
ShellSettings& shellSettings(rt::Runtime& rt);

// The entry routine: HONNANIND and VALTTXT are the first two arguments
// (absent when not passed). Returns the exit code of a normal end (0); the
// immediate ends (Esc while waiting for a table, "Kilépés") throw
// toolkit::FatalExit(0).
int MAIN(rt::Runtime& rt, const std::vector<std::string>& args);

// The directory as the program names it (see ShellSettings::curDir).
rt::Bytes currentDir(rt::Runtime& rt);

// Record buffer (in the store, below every folder that fills a record).
using store::BEOLV;
using store::CSERE;
using store::INI;
using store::PUBI;

// Settings: seeding of `konstans` from the payroll program's settings or
// the defaults, and the load of the printer variables.
void KONS_INI(rt::Runtime& rt);
void KONSBE(rt::Runtime& rt);
// The printer and update settings dialog (F2): the six questions written
// into `konstans` at once, then KONSBE. Never opens over itself; when
// another seat holds `konstans`, it waits in a window and Esc there leaves
// every setting unchanged.
void BEALLIT(rt::Runtime& rt);
// Update check: the downloader fetches "verzio.txt"; a newer version of
// this program listed there is shown. Quietly nothing when no list can be
// fetched or read.
bool WWWELLEN(rt::Runtime& rt);
// The version a downloaded list offers for `product`: the text after the
// colon (at most 7 characters, blanks trimmed) of the first line starting
// with the product's name; none when no line does.
std::optional<rt::Bytes> availableVersion(std::string_view list, std::string_view product);

// Opens the working set of tables of a main-menu item.
void NYITOGAT(rt::Runtime& rt, bool exclusive);
// The main menu loop, with the exit path; returns the exit code.
int mainMenu(rt::Runtime& rt);
// The change-notes list of the other-functions menu.
void changeNotesList(rt::Runtime& rt);
// The change notes of the start-up (step after the update check).
void showChangeNotes(rt::Runtime& rt);

// F1: the help of the active entry field (`field`, upper case; empty
// outside a read): the company list of a company-code field, the person
// picker of a tax-identifier field, else the key help.
void HELP(rt::Runtime& rt, const rt::Bytes& routine, int line, const rt::Bytes& field);
// The company list's key handler: Enter types the company's code, Esc
// leaves.
int HDBFUNC(rt::Runtime& rt, int mode, int column);
// The help context of a field name: without the "X"/"K" prefix and up to
// two trailing digits ("KVKOD1" -> "VKOD").
rt::Bytes helpContext(const rt::Bytes& field);
// Alt+V: the version window.
void VERZ_DRV(rt::Runtime& rt);
// The compiler's "Mmm dd yyyy" as "yyyymmdd".
rt::Bytes buildDate8(std::string_view date);

// "Még nem elérhető funkció!" in a question box, for the functions that are
// not in this build yet.
void notYetAvailable(rt::Runtime& rt);

// Registers PUBI, INI, BEOLV, CSERE, KONSBE, HELP, VERZ_DRV and the
// viewer's routines for run-time expressions.
void registerShellFunctions(rt::Runtime& rt);

}  // namespace shell
