// A finished print job read back: the printer control strings of the job
// turned into pages of positioned, styled characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dosprint {

enum class Language { Auto, EscP, Pcl };
enum class Charset { Auto, Cp852, Cwi };

struct Style {
  bool bold = false;
  bool underline = false;
  double cpi = 10;  // characters per inch, double width included
  bool operator==(const Style&) const = default;
};

struct Glyph {
  double x = 0;          // inches from the left edge of the printable area
  unsigned char ch = 0;  // code page 852 (a CWI job is converted)
  Style style;
};

struct Line {
  double y = 0;               // inches from the top of the form to the top of the line
  double spacing = 1.0 / 6;   // the line feed in force when the line began
  std::vector<Glyph> glyphs;  // in the order they were printed
  // The characters in printing order (852 bytes).
  std::string text() const;
};

struct Page {
  std::vector<Line> lines;
  // Nothing visible: no glyph but plain blanks.
  bool blank() const;
};

struct Job {
  Language language = Language::EscP;
  Charset charset = Charset::Cp852;
  std::vector<Page> pages;
};

// PCL when the job holds a PCL parameterised sequence, ESC/P otherwise:
// the print layer writes one or the other, never both.
Language detectLanguage(std::string_view bytes);

// Reads the job. A truncated or unknown escape sequence never fails: what
// cannot be understood is skipped. A trailing page with nothing on it (the
// one after the last form feed) is dropped.
Job parseJob(std::string_view bytes, Language language = Language::Auto,
             Charset charset = Charset::Auto);

}  // namespace dosprint
