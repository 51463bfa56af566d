// The print program behind the print layer: a form printed to the PDF port
// and to the USB port goes through the built program exactly as the layer
// calls it, and comes out as a PDF that poppler reads back.
#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/process.h"
#include "print/fixture.h"
#include "runtime/term/keydecode.h"

namespace print::test {
namespace {

using rt::key::Enter;

class Layer : public PrintTest {
 protected:
  Layer() {
    fs::create_directories(root + "/util");
    fs::copy_file(std::string(ORBEK_BINARY_DIR) + "/tools/dosprint", root + "/util/dosprint");
  }

  // Two pages of a form: bold and underlined Hungarian text, a condensed
  // line, each page ended by EJECT.
  void form(const char* routine) {
    RT_ROUTINE(rt, routine);
    SETDEVP0(rt);
    rt::Device& d = rt.device();
    d.devPos(1, 0);
    d.devOut(mem("EMBE") + EPSONKONV(rt, "ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP"_852) + mem("EMKI"));
    d.devPos(2, 0);
    d.devOut(mem("AHBE") + EPSONKONV(rt, "aláhúzott szöveg"_852) + mem("AHKI"));
    d.devPos(3, 0);
    d.devOut(mem("COBE") + rt::Bytes(130, '-') + "VEGE" + mem("COKI"));
    d.eject();
    d.devPos(0, 10);
    d.devOut(EPSONKONV(rt, "Második oldal"_852));
    d.eject();
    d.setPrinterTo("");
    SETDEVS0(rt);
  }

  std::string pdfText(const std::string& pdf) {
    std::string out = root + "/text.txt";
    int err = 0;
    EXPECT_EQ(platform::runProgram({"pdftotext", "-layout", pdf, out}, &err), 0) << err;
    return readFile(out);
  }
};

TEST_F(Layer, PdfPortMakesThePdfTheDialogSaves) {
  for (bool cwi : {false, true}) {
    SCOPED_TRACE(cwi ? "CWI" : "852");
    settings("EPSON", "PDF", 2, cwi);
    keys->key(Enter).key(Enter).key(Enter);
    form("JOVEDIG");
    EXPECT_EQ(keys->left(), 0u);
    std::string pdf = platform::findCaseInsensitive(prg, "JOVEDIG.pdf");
    ASSERT_FALSE(pdf.empty()) << screenText();
    std::string text = pdfText(pdf);
    EXPECT_EQ(std::ranges::count(text, '\f'), 2) << text;
    // A CWI printer has no ő, ű, Ú, Ó or Í: the layer prints them as ö, ü, U, ó, I.
    for (const char* want : {cwi ? "ÁRVIZTÜRÖ TÜKÖRFURóGÉP" : "ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP",
                             "aláhúzott szöveg", "Második oldal"})
      EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
    EXPECT_NE(text.find(std::string(130, '-') + "VEGE"), std::string::npos) << text;
    fs::remove(pdf);
  }
}

TEST_F(Layer, UsbPortPrintsThroughTheSpoolerAndDeletesTheCopy) {
  // A spooler command that keeps the PDF it is handed.
  writeFile(root + "/bin/lp",
            "#!/bin/sh\nfor a; do last=\"$a\"; done\ncp \"$last\" '" + root + "/printed.pdf'\n");
  fs::permissions(root + "/bin/lp", fs::perms::owner_all);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (root + "/bin:" + oldPath).c_str(), 1);
  settings("EPSON", "USB", 2);
  printSettings(rt).random = [] { return 7; };
  form("EKHOIG");
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(platform::findCaseInsensitive(prg, "PR007007.PRN").empty()) << "/DEL";
  ASSERT_TRUE(fs::exists(root + "/printed.pdf"));
  std::string text = pdfText(root + "/printed.pdf");
  EXPECT_NE(text.find("ÁRVÍZTŰRŐ"), std::string::npos) << text;
}

}  // namespace
}  // namespace print::test
