// payrollgen [-s SEED] [-c COMPANIES] [-p PERSONS] [-m MONTHS] DIR: writes a
// payroll program's year made up from the seed into DIR (its company,
// country and settings tables, and each company's year directory), the
// input of the year-end take-over.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "payrollgen/payroll.h"

int main(int argc, char** argv) {
  payroll::Options o;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto number = [&](long lo, long hi) {
      if (i + 1 >= argc) return -1L;
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      return *end || v < lo || v > hi ? -1L : v;
    };
    long v = 0;
    if (a == "-s" && (v = number(0, 1L << 30)) >= 0)
      o.seed = static_cast<uint64_t>(v);
    else if (a == "-c" && (v = number(1, 999)) > 0)
      o.companies = static_cast<int>(v);
    else if (a == "-p" && (v = number(0, 5000)) >= 0)
      o.persons = static_cast<int>(v);
    else if (a == "-m" && (v = number(1, 12)) > 0)
      o.months = static_cast<int>(v);
    else if (dir.empty() && !a.empty() && a[0] != '-')
      dir = a;
    else
      dir.clear(), i = argc;
  }
  if (dir.empty()) {
    std::fprintf(stderr,
                 "usage: payrollgen [-s SEED] [-c COMPANIES 1-999] [-p PERSONS] [-m MONTHS 1-12] "
                 "DIR\n");
    return 2;
  }
  try {
    rt::Runtime rt;
    rt.applyProgramSettings();
    payroll::write(rt, payroll::generate(o), dir);
    payroll::writeSettings(rt, dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "payrollgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
