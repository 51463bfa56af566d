// UTF-8 <-> 852: any input decodes without a crash, 852 text survives a trip
// through UTF-8, and well-formed input that 852 can hold comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/core/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  // The input as 852 bytes.
  if (rt::cp::fromUtf8(rt::cp::toUtf8(in)) != in) std::abort();

  // The input as UTF-8.
  const rt::Bytes b = rt::cp::fromUtf8(in);
  if (b.size() > in.size()) std::abort();
  const std::string back = rt::cp::toUtf8(b);
  if (rt::cp::fromUtf8(back) != b) std::abort();
  // No '?' appeared, so every character was well formed and known to 852.
  if (in.find('?') == std::string_view::npos && b.find('?') == std::string::npos && back != in)
    std::abort();
  return 0;
}
