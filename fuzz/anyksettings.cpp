// The form program's settings file as the start of ÁNYK reads it: any
// bytes, cut into lines, the "abevjava.path" value turned into a directory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "anyk/anyk.h"
#include "runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const rt::Runtime rt;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)anyk::anykDirectoryIn(rt, text);
  (void)anyk::settingsPath(text);
  return 0;
}
