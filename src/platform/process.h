// Running outside programs.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs argv[0] (looked up in PATH when it has no slash) with exactly these
// arguments, never through a shell, and waits for it. Returns its exit
// status; 128 + signal number when a signal ended it; -1 when it could not
// be started (then `err` is the errno). With `outputTo`, the program's
// standard output and error are appended to that file and its input is
// empty (so that it cannot write over a full-screen display).
// Where a program's output goes when nobody may see it.
inline constexpr const char* kDiscardOutput = "/dev/null";
int runProgram(const std::vector<std::string>& argv, int* err = nullptr,
               const std::string& workDir = {}, const std::string& outputTo = {});

}  // namespace platform

namespace platform {

// Starts argv[0] (looked up in PATH when it has no slash) with exactly these
// arguments, never through a shell, and does not wait for it: it runs on
// detached from this process (no zombie is left behind), its input and
// output on /dev/null, in `workDir` when one is given. False when it could
// not be started (`err` = errno).
bool startDetached(const std::vector<std::string>& argv, int* err = nullptr,
                   const std::string& workDir = {});

// The full path of a program found in PATH, or empty.
std::string findInPath(const std::string& name);

// Opens the file with the desktop's default application (xdg-open) without
// waiting. False when there is no such opener or it could not be started.
bool openWithDefaultApp(const std::string& path);

}  // namespace platform
