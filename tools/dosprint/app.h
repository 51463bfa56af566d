// The print program's command line and its run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dosprint/job.h"

namespace dosprint {

struct Options {
  bool pdf = false;                    // /PDF or /FILE: the PDF beside the job, not the printer
  bool del = false;                    // /DEL: delete the job once it is printed
  std::string font;                    // /F'<font>': noted; the PDF is always in Courier
  Language language = Language::Auto;  // /ESCP, /PCL
  Charset charset = Charset::Auto;     // /852, /CWI
  std::string job;                     // the last argument, a host path
  std::vector<std::string> ignored;    // what was not understood
};

// Reads the arguments after the program name. The system always puts the
// job last; the switches before it may come split by the Windows quoting
// rules ("/F'Courier" "New'"). Unknown switches are collected, never an
// error. False (with the reason) only when there is no job at all.
bool parseArgs(const std::vector<std::string>& args, Options* out, std::string* error);

struct Environment {
  // The system printer's spooler command; empty: "lp" looked up in PATH.
  std::string lp;
};

// Converts the job and puts out the PDF or prints it. Notes and errors go
// to `err`. Returns the exit status: 0 done, 1 failed, 2 bad command line.
int run(const std::vector<std::string>& args, std::ostream& err, const Environment& env = {});

}  // namespace dosprint
