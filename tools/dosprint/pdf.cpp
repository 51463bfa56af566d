#include "dosprint/pdf.h"

#include <hpdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/codepage.h"

namespace dosprint {

namespace {

constexpr double kPageW = 595.276, kPageH = 841.89;  // A4 portrait, points
// What a printer cannot reach: narrow at the sides, so that 80 pica
// characters (8 inches) fit A4 unscaled.
constexpr double kSide = 9, kMargin = 18;
constexpr double kFontSize = 11;  // the height of a dot-matrix character
constexpr double kBaseline = 9;   // from the top of a line
constexpr double kLineBottom = 11.5;
constexpr double kCourierAdvance = 0.6;  // every Courier glyph, in em

struct Errors {
  HPDF_STATUS first = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void onError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
  auto* e = static_cast<Errors*>(user);
  if (e->first == HPDF_OK) {
    e->first = error;
    e->detail = detail;
  }
}

struct Run {
  double x = 0;
  Style style;
  std::string text;  // 852
};

std::vector<Run> runsOf(const Line& line) {
  std::vector<Run> runs;
  for (const Glyph& g : line.glyphs) {
    if (!runs.empty()) {
      Run& r = runs.back();
      double end = r.x + static_cast<double>(r.text.size()) / r.style.cpi;
      if (r.style == g.style && std::abs(end - g.x) < 1e-6) {
        r.text += static_cast<char>(g.ch);
        continue;
      }
    }
    runs.push_back(Run{g.x, g.style, std::string(1, static_cast<char>(g.ch))});
  }
  return runs;
}

std::string asciiOnly(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return r;
}

}  // namespace

double fitScale(const Job& job) {
  double w = 0, h = 0;
  for (const Page& p : job.pages)
    for (const Line& l : p.lines) {
      if (l.glyphs.empty()) continue;
      h = std::max(h, l.y * 72 + kLineBottom);
      for (const Glyph& g : l.glyphs) w = std::max(w, (g.x + 1 / g.style.cpi) * 72);
    }
  double s = 1;
  if (w > kPageW - 2 * kSide) s = std::min(s, (kPageW - 2 * kSide) / w);
  if (h > kPageH - 2 * kMargin) s = std::min(s, (kPageH - 2 * kMargin) / h);
  return s;
}

bool writePdf(const Job& job, const std::string& path, const std::string& title,
              std::string* error) {
  Errors errs;
  HPDF_Doc pdf = HPDF_New(onError, &errs);
  if (!pdf) {
    if (error) *error = "out of memory";
    return false;
  }
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "dosprint");
  if (!title.empty()) HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, asciiOnly(title).c_str());
  // Windows-1250 holds every Hungarian letter, ő and ű too.
  HPDF_Font regular = HPDF_GetFont(pdf, "Courier", "CP1250");
  HPDF_Font bold = HPDF_GetFont(pdf, "Courier-Bold", "CP1250");
  const double scale = fitScale(job);

  size_t pages = std::max<size_t>(job.pages.size(), 1);
  for (size_t pi = 0; pi < pages && errs.first == HPDF_OK; ++pi) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kPageW));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kPageH));
    if (pi >= job.pages.size()) break;
    double above = -1;  // the top of the line printed before, inches
    for (const Line& line : job.pages[pi].lines) {
      std::vector<Run> runs = runsOf(line);
      if (runs.empty()) continue;
      double gap = line.spacing;
      if (above >= 0 && line.y > above) gap = std::min(gap, line.y - above);
      above = line.y;
      double baseline = kPageH - kMargin - (line.y * 72 + kBaseline) * scale;
      // Closer lines get smaller letters, so that 8 lines per inch do not
      // run into each other; a tiny feed is overprinting, not a size.
      double height = kFontSize;
      if (gap * 72 >= 4) height = std::min(kFontSize, gap * 72 * 0.95);
      HPDF_Page_BeginText(page);
      for (const Run& r : runs) {
        // Courier is 0.6 em wide; the pitch comes from the horizontal
        // scaling, within the range that PDF readers honour.
        double advance = 72 / r.style.cpi;
        double hs = std::clamp(advance / (kCourierAdvance * height) * 100, 10.0, 300.0);
        double size = advance / (kCourierAdvance * hs / 100);
        HPDF_Page_SetFontAndSize(page, r.style.bold ? bold : regular,
                                 static_cast<HPDF_REAL>(size * scale));
        HPDF_Page_SetHorizontalScalling(page, static_cast<HPDF_REAL>(hs));
        std::string text = rt::cp::to1250(r.text);
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(kSide + r.x * 72 * scale),
                          static_cast<HPDF_REAL>(baseline), text.c_str());
      }
      HPDF_Page_EndText(page);
      bool lineWidthSet = false;
      for (const Run& r : runs) {
        if (!r.style.underline) continue;
        if (!lineWidthSet) {
          HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(0.6 * scale));
          lineWidthSet = true;
        }
        double x0 = kSide + r.x * 72 * scale;
        double x1 = x0 + static_cast<double>(r.text.size()) * 72 / r.style.cpi * scale;
        double y = baseline - 1.8 * scale;
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x0), static_cast<HPDF_REAL>(y));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y));
        HPDF_Page_Stroke(page);
      }
    }
  }

  // Written beside the target and renamed over it only when complete.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    HPDF_Free(pdf);
    return false;
  }
  // mkstemp makes the file private; a PDF is an ordinary document.
  ::fchmod(fd, 0644);
  ::close(fd);
  if (errs.first == HPDF_OK) HPDF_SaveToFile(pdf, tmp.c_str());
  HPDF_STATUS failed = errs.first;
  HPDF_STATUS detail = errs.detail;
  HPDF_Free(pdf);
  if (failed != HPDF_OK) {
    std::remove(tmp.c_str());
    if (error) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "the PDF library failed (error 0x%04X, %u)",
                    static_cast<unsigned>(failed), static_cast<unsigned>(detail));
      *error = path + ": " + buf;
    }
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    std::remove(tmp.c_str());
    if (error) *error = path + ": " + std::strerror(e);
    return false;
  }
  return true;
}

}  // namespace dosprint
