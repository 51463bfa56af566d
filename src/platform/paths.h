// Windows-style paths of the program mapped to host paths.
//
// The program speaks paths such as "\tevo\global.dbf", "C:\PRTWRK\x.prn" or
// "A:". They map to the host like this:
//   - backslashes become slashes;
//   - a path starting at "\" starts at the drive root: by default the parent
//     of the program's directory (so "\TEVO" lies beside the program's own
//     directory, as on the operator's drive); the environment variable
//     ORBEK_ROOT overrides it;
//   - a drive letter "X:" names a directory: by default the drive root too;
//     ORBEK_DRIVE_X (X the upper-case letter, e.g. ORBEK_DRIVE_C) overrides
//     it per letter. "X:\a" and "X:a" both lie inside that directory;
//   - the floppy letters A: and B: name a directory only where the host
//     says so (ORBEK_DRIVE_A, ORBEK_DRIVE_B): by default they are not
//     available and their paths map to "" (which no file call accepts), so
//     nothing lands in, or is taken from, the drive root by mistake;
//   - anything else is relative to the program's own directory (`home`),
//     where the program keeps its tables.
// A PathMap is read from the environment once; the runtime keeps its own, so
// nothing asks the environment or the current directory again.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

struct PathMap {
  std::string root;                    // the directory "\" stands for
  std::map<char, std::string> drives;  // upper-case letter -> directory
  std::string home;                    // the program's directory; "" = the current directory
  std::map<int, std::string> ports;    // printer port n -> host file (ORBEK_LPTn)

  // The mapping from the environment, with the defaults above; `home` is the
  // current directory, as an absolute path.
  static PathMap fromEnvironment();
  // False for a floppy letter the host has not mapped.
  bool hasDrive(char letter) const;
  // False when the path names a drive that is not available here (an
  // unmapped floppy); paths without a drive letter are always available.
  bool available(std::string_view winPath) const;
  // The letter's directory; "" when the drive is not available.
  std::string driveDir(char letter) const;
  std::string toHost(std::string_view winPath) const;
  // A host path: a relative one placed in `home`, an absolute one as it is.
  std::string inHome(std::string_view hostPath) const;
  // `home` as the program names it: below the drive root, without the
  // drive, with backslashes ("ORBEK21", "ORBEK21\TESZT"); only the last
  // component when it lies outside the drive root.
  std::string homeFromRoot() const;
  // The host file printer port n writes to: ORBEK_LPTn, else "lptn.prn"
  // in the drive root.
  std::string port(int n) const;
};

// An environment variable's value; "" when it is not set.
std::string envVar(const char* name);
// Directory of the running program's executable (no trailing slash).
std::string programDir();
// Joins a directory and a name with exactly one slash between them.
std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace platform
