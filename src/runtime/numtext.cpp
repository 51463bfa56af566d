// Stub: replaced by the full number formatting.
#include "runtime/numtext.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rt {

Bytes str(double v, int width, int dec) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, dec, v);
  Bytes s(buf);
  if (static_cast<int>(s.size()) > width) return Bytes(width, '*');
  return s;
}

double val(std::string_view s) { return std::strtod(std::string(s).c_str(), nullptr); }

}  // namespace rt
