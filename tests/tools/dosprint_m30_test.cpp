// The M30 certificates of a whole company printed to the PDF port: the job
// goes through the built print program into one PDF, which poppler reads
// back; its first page is rendered into the test output for a reviewer.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"
#include "print/m30_fixture.h"

namespace print::test {
namespace {

using rt::key::Enter;

class M30Pdf : public M30Test {
 protected:
  M30Pdf() {
    fs::create_directories(root + "/util");
    fs::copy_file(std::string(ORBEK_BINARY_DIR) + "/tools/dosprint", root + "/util/dosprint");
  }

  std::string pdfText(const std::string& pdf) {
    std::string out = root + "/text.txt";
    int err = 0;
    EXPECT_EQ(platform::runProgram({"pdftotext", "-layout", pdf, out}, &err), 0)
        << "pdftotext (poppler-utils) is needed";
    return readFile(out);
  }

  // A word and where it starts: a column in the preview, points in the PDF.
  struct Word {
    double x;
    std::string text;
  };
  // The words of a preview line (UTF-8) with their columns; the box rule
  // prints as hyphens.
  static std::vector<Word> wordsOf(const std::string& utf8) {
    std::string l = rt::cp::fromUtf8(utf8);
    for (char& c : l)
      if (c == '\xC4') c = '-';
    std::vector<Word> out;
    for (size_t i = 0; i < l.size();) {
      if (l[i] == ' ') {
        ++i;
        continue;
      }
      size_t end = l.find(' ', i);
      if (end == std::string::npos) end = l.size();
      out.push_back({static_cast<double>(i), rt::cp::toUtf8(l.substr(i, end - i))});
      i = end;
    }
    return out;
  }
  // The words of each page of a PDF as poppler reads them, by line (top
  // down), each line's words left to right.
  std::vector<std::vector<std::vector<Word>>> pdfWords(const std::string& pdf) {
    std::string out = root + "/words.html";
    EXPECT_EQ(platform::runProgram({"pdftotext", "-bbox", pdf, out}), 0);
    std::string html = readFile(out);
    // poppler lists a page's words in its own reading order (a line's
    // right part may come later): by line (the tops of a line's words
    // differ a little with the letters), then from the left.
    std::vector<std::vector<std::tuple<double, double, std::string>>> raw;
    // An attribute's value inside one tag.
    auto attr = [](std::string_view tag, std::string_view name) {
      size_t at = tag.find(" " + std::string(name) + "=\"");
      if (at == std::string_view::npos) return std::string();
      at += name.size() + 3;
      return std::string(tag.substr(at, tag.find('"', at) - at));
    };
    for (size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
      if (html.compare(at, 6, "<page ") == 0) {
        raw.emplace_back();
        continue;
      }
      if (html.compare(at, 6, "<word ") != 0) continue;
      size_t close = html.find('>', at), end = html.find("</word>", at);
      if (close == std::string::npos || end == std::string::npos) break;
      std::string_view tag(html.data() + at, close - at);
      std::string t = html.substr(close + 1, end - close - 1);
      for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
               {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}})
        for (size_t k; (k = t.find(from)) != std::string::npos;) t.replace(k, from.size(), to);
      if (raw.empty()) raw.emplace_back();
      raw.back().emplace_back(std::stod(attr(tag, "yMin")), std::stod(attr(tag, "xMin")), t);
    }
    std::vector<std::vector<std::vector<Word>>> pages;
    for (auto& page : raw) {
      std::sort(page.begin(), page.end());
      pages.emplace_back();
      double lastY = -100;
      for (const auto& [y, x, t] : page) {
        if (y - lastY > 3) {
          pages.back().emplace_back();
          lastY = y;
        }
        pages.back().back().push_back({x, t});
      }
      for (auto& line : pages.back())
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
    }
    return pages;
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
      out.push_back(l);
    }
    return out;
  }
};

TEST_F(M30Pdf, WholeCompanyIntoOnePdf) {
  dataSet();
  // The screen run of the same selection: the text every page must show.
  select({"001", "001", "", 0, ""});
  toScreen();
  JOVEDIG(rt);
  const std::string preview852 = preview();

  settings("EPSON", "PDF", 1);
  select({"001", "001", "", 0, ""});
  toPrinter(false);  // the PDF port asks for no paper
  std::string dialog;
  snap(dialog);
  keys->key(Enter).key(Enter).key(Enter);  // the PDF saved under its offered name
  JOVEDIG(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(dialog.find("Fájl név  : JOVEDIG"), std::string::npos) << dialog;
  std::string pdf = platform::findCaseInsensitive(prg, "JOVEDIG.pdf");
  ASSERT_FALSE(pdf.empty()) << screenText();

  // Two certificates of two pages.
  std::string text = pdfText(pdf);
  EXPECT_EQ(std::ranges::count(text, '\f'), 4) << text;
  // Every word of the preview stands in the PDF on the same line of the
  // same page, and at its column: the words' left edges lie on one grid of
  // character cells (the program may scale the page to fit, so the grid's
  // origin and pitch are fitted from the words themselves).
  std::vector<std::vector<std::vector<Word>>> pdfPages = pdfWords(pdf);
  std::vector<std::string> previewPages = pages(preview852);
  ASSERT_EQ(pdfPages.size(), 4u);
  ASSERT_EQ(previewPages.size(), 4u);
  std::vector<std::pair<double, double>> colX;  // (column, x) of every word found
  size_t missing = 0;
  for (size_t p = 0; p < 4; ++p) {
    std::vector<std::vector<Word>> want;
    for (const std::string& l : lines(rt::cp::toUtf8(previewPages[p]))) {
      std::vector<Word> w = wordsOf(l);
      if (!w.empty()) want.push_back(w);
    }
    ASSERT_EQ(want.size(), pdfPages[p].size()) << "page " << p + 1;
    for (size_t l = 0; l < want.size(); ++l) {
      const std::vector<Word>& have = pdfPages[p][l];
      size_t k = 0;
      for (const Word& w : want[l]) {
        while (k < have.size() && have[k].text != w.text) ++k;
        if (k == have.size()) {
          if (++missing < 10) ADD_FAILURE() << "page " << p + 1 << ": not in the PDF: " << w.text;
          break;
        }
        colX.emplace_back(w.x, have[k++].x);
      }
    }
  }
  EXPECT_EQ(missing, 0u) << text;
  double n = static_cast<double>(colX.size()), sc = 0, sx = 0, scc = 0, scx = 0;
  for (const auto& [c, x] : colX) {
    sc += c;
    sx += x;
    scc += c * c;
    scx += c * x;
  }
  double pitch = (n * scx - sc * sx) / (n * scc - sc * sc), origin = (sx - pitch * sc) / n;
  double worst = 0;
  for (const auto& [c, x] : colX) worst = std::max(worst, std::abs(origin + pitch * c - x) / pitch);
  EXPECT_GT(pitch, 0);
  EXPECT_LT(worst, 0.2) << "columns off by up to " << worst << " characters";
  for (const char* want :
       {"dr. Árvíztűrő", "-utóneve: Tükörfúrógép", "Őszi", "Ágnes Ilona",
        "I. AZ ÖSSZEVONT ADÓALAPBA TARTOZÓ JÖVEDELMEK (BEVÉTELEK)", "Újfehértó", "Ürge Örsike"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  // The bold rows are in the bold face.
  std::string fonts = root + "/fonts.txt";
  EXPECT_EQ(platform::runProgram({"pdffonts", pdf}, nullptr, {}, fonts), 0);
  EXPECT_NE(readFile(fonts).find("Courier-Bold"), std::string::npos) << readFile(fonts);

  // One page as an image beside the test's output.
  std::string outDir = std::string(ORBEK_BINARY_DIR) + "/test-output";
  fs::create_directories(outDir);
  int err = 0;
  EXPECT_EQ(platform::runProgram({"pdftoppm", "-png", "-r", "72", "-f", "1", "-l", "1",
                                  "-singlefile", pdf, outDir + "/m30-page1"},
                                 &err),
            0);
  EXPECT_TRUE(fs::exists(outDir + "/m30-page1.png"));
}

}  // namespace
}  // namespace print::test
