#include "print/ekhoig.h"
#include "platform/paths.h"

#include "forms_fixture.h"
#include "runtime/lang/expr.h"

namespace print::test {
namespace {

class Ekho : public FormsTest {
 protected:
  std::string preview() { return readFile(prg + "/ekhoig.prn"); }
  // The names on the certificates of a preview, in order.
  static std::vector<std::string> names(const std::string& prn) {
    std::vector<std::string> out;
    const std::string label = "\r\n   2.1 neve:";
    for (size_t at = 0; (at = prn.find(label, at)) != std::string::npos; ++at) {
      std::string name = prn.substr(at + 2 + 30, 40);
      out.push_back(rt::cp::toUtf8(name.substr(0, name.find_last_not_of(' ') + 1)));
    }
    return out;
  }
  // Takes every occurrence of the control strings out of a job.
  std::string withoutControls(std::string job, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const std::string s = mem(n);
      if (s.empty()) continue;
      for (size_t at; (at = job.find(s)) != std::string::npos;) job.erase(at, s.size());
    }
    return job;
  }
};

// The screen run of the fixed data set, byte for byte, shown in the viewer;
// with the CWI character set the preview's Hungarian letters are already
// converted.
TEST_F(Ekho, ScreenRunGolden) {
  formsDataSet();
  range("", "004", "");
  toScreen();
  EKHOIG(rt);
  EXPECT_EQ(keys->left(), 0u);
  const std::string prn = preview();
  expectGolden(prn, "ekhoig.prn.txt");
  EXPECT_EQ(pages(prn).size(), 5u);
  EXPECT_NE(viewer.find("1. Az igazolás kiállítójának"), std::string::npos) << viewer;
  EXPECT_EQ(rt.device().device(), "SCREEN");

  settings("EPSON", "LPT1", 1, true);
  range("", "004", "");
  toScreen();
  EKHOIG(rt);
  EXPECT_EQ(preview(), rt::cp::toCwi(prn));
}

// Which records get a certificate: the menu's condition, a tax identifier
// that overrides it, the company range; only records with revenue.
TEST_F(Ekho, RecordsWithRevenueInTheSelection) {
  formsDataSet();
  struct Case {
    const char* condi;
    const char* from;
    const char* to;
    const char* szemszam;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {".T..AND.nyilat$'MK'",
       "",
       "004",
       "",
       {"dr. Árvíztűrő Tükörfúrógép", "Kovács Éva", "Zsigmond Zoltán", "Ürge Ödön",
        "Magány Mária"}},
      {".T..AND.nyilat='M'",
       "",
       "",
       "",
       {"dr. Árvíztűrő Tükörfúrógép", "Zsigmond Zoltán", "Ürge Ödön"}},
      {".T..AND.nyilat='M'",
       "",
       "",
       "8123456789",
       {"dr. Árvíztűrő Tükörfúrógép", "dr. Árvíztűrő Tükörfúrógép"}},
      {".T..AND.nyilat$'MK'", "002", "003", "", {"Ürge Ödön"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condi) + " " + c.from + "-" + c.to + " " + c.szemszam);
    rt.memvars().assign("CONDI", rt::Value::str(c.condi));
    range(c.from, c.to, c.szemszam);
    toScreen();
    EKHOIG(rt);
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(names(preview()), c.names);
  }
}

TEST_F(Ekho, EscInTheSelectionPrintsNothing) {
  formsDataSet();
  keys->key(rt::key::Esc);
  EKHOIG(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_FALSE(fs::exists(prg + "/ekhoig.prn"));
}

// A printer run sends the layout of the screen run with the control strings
// around it: the init string, condensed pitch and six lines per inch at the
// top of every page, the titles underlined, normal pitch before the page's
// end. The paper question comes once.
TEST_F(Ekho, PrinterRunsOfBothPrinterTypes) {
  formsDataSet();
  range("", "004", "");
  toScreen();
  EKHOIG(rt);
  const std::string screen = preview();
  bool paperAsked = true;
  for (const char* type : {"EPSON", "HP"}) {
    SCOPED_TRACE(type);
    fs::remove(root + "/lpt1.prn");
    settings(type, "LPT1", 1);
    range("", "004", "");
    toPrinter(paperAsked);
    paperAsked = false;
    EKHOIG(rt);
    EXPECT_EQ(keys->left(), 0u);
    const std::string job = readFile(root + "/lpt1.prn");
    const std::string top = mem("NYINI") + mem("COBE") + mem("LPI6") + "\r\n\r\n" +
                            std::string(62, ' ') + mem("AHBE") + "Igazolás*"_852 + mem("AHKI") +
                            "\r\n" + std::string(30, ' ') + mem("AHBE") +
                            "a magánszemély részére a 2021."_852;
    EXPECT_EQ(job.substr(0, top.size()), top);
    // Every page opens and closes its pitch and line spacing.
    const std::string end = "cégszerű aláírás"_852 + mem("COKI") + mem("LPI6");
    std::vector<std::string> sheets = pages(job.substr(mem("NYINI").size()));
    ASSERT_EQ(sheets.size(), 5u);
    for (const std::string& p : sheets) {
      EXPECT_TRUE(p.starts_with(mem("COBE") + mem("LPI6") + "\r\n\r\n")) << asReview(p);
      EXPECT_TRUE(p.ends_with(end)) << asReview(p);
    }
    EXPECT_TRUE(job.ends_with("\f\r"));
    EXPECT_EQ(withoutControls(job, {"NYINI", "COBE", "COKI", "AHBE", "AHKI", "LPI6"}), screen);
  }
}

// A port that cannot be written: the operator is told, and a printer run
// stops before the first page instead of printing into nothing.
TEST_F(Ekho, UnwritablePortStopsBeforeTheFirstPage) {
  formsDataSet();
  setenv("ORBEK_LPT1", (root + "/no/such/dir/lpt1").c_str(), 1);
  rt.setPaths(platform::PathMap::fromEnvironment());
  std::string shown;
  range("", "", "");
  toPrinter();
  snap(shown);
  keys->key(rt::key::Enter);
  EKHOIG(rt);
  unsetenv("ORBEK_LPT1");
  rt.setPaths(platform::PathMap::fromEnvironment());
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(shown.find("Az LPT1 nyomtatóport nem nyitható meg"), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(root + "/no/such/dir/lpt1"));
  EXPECT_EQ(rt.device().device(), "SCREEN");

  // A screen run does not use the port: no word about it.
  setenv("ORBEK_LPT1", (root + "/no/such/dir/lpt1").c_str(), 1);
  rt.setPaths(platform::PathMap::fromEnvironment());
  range("", "", "");
  toScreen();
  EKHOIG(rt);
  unsetenv("ORBEK_LPT1");
  rt.setPaths(platform::PathMap::fromEnvironment());
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(pages(preview()).size(), 4u);
}

TEST_F(Ekho, HuzintUnderlinesForTheExpressions) {
  EXPECT_EQ(rt::evalText(rt, "HUZINT('Bevétel')"_852).asStr(),
            std::string("\x1b-\x01") + "Bevétel"_852 + std::string("\x1b-\x00", 3));
}

}  // namespace
}  // namespace print::test
