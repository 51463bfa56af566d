// The downloaded version list ("verzio.txt") as the update check reads it:
// any bytes, any line ends; the version found is at most seven characters
// taken from a line of the product.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view product : {"ORBEK21", ""}) {
    auto v = shell::availableVersion(text, product);
    if (v && (v->size() > 7 || text.find(*v) == std::string_view::npos)) std::abort();
  }
  return 0;
}
