// The print program's job reader on any bytes: never a crash, and every
// glyph lands on a bounded spot with a usable pitch, so that the PDF's
// fit-to-page scale stays sound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dosprint/job.h"
#include "dosprint/pdf.h"

namespace {

void check(const dosprint::Job& job) {
  for (const auto& page : job.pages)
    for (const auto& line : page.lines) {
      if (!(line.y >= 0 && line.y <= 60)) std::abort();
      for (const auto& g : line.glyphs) {
        if (!(g.x >= 0 && g.x <= 60)) std::abort();
        if (!(std::isfinite(g.style.cpi) && g.style.cpi > 0)) std::abort();
        if (g.ch < 0x20 || g.ch == 0x7F) std::abort();
      }
    }
  double s = dosprint::fitScale(job);
  if (!(s > 0 && s <= 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(dosprint::parseJob(bytes));
  check(dosprint::parseJob(bytes, dosprint::Language::EscP, dosprint::Charset::Cwi));
  check(dosprint::parseJob(bytes, dosprint::Language::Pcl, dosprint::Charset::Cp852));
  return 0;
}
