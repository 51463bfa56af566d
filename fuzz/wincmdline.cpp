// The Windows command-line splitting that the print program's switches
// (the operator's "dosprint.par") pass through: never a crash, and never
// more text out than came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "print/print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view cmd(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const std::string& a : print::splitWindowsCommandLine(cmd)) total += a.size();
  if (total > cmd.size()) std::abort();
  return 0;
}
