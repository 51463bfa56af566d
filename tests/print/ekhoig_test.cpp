#include "print/ekhoig.h"

#include <regex>

#include "forms_fixture.h"
#include "runtime/lang/expr.h"

namespace print::test {
namespace {

class Ekho : public FormsTest {
 protected:
  // ekhoCertificates as EKHOIG runs it after its dialog.
  void run(const std::string& from = "001", const std::string& to = "004",
           const std::string& szemszam = "") {
    RT_ROUTINE(rt, "EKHOIG");
    rt.memvars().declarePrivate("KVKOD1", rt::Value::str(from));
    rt.memvars().declarePrivate("KVKOD2", rt::Value::str(to));
    rt.memvars().declarePrivate("KSZEMSZAM", rt::Value::str(szemszam));
    ekhoCertificates(rt);
  }
  // The names on the certificates of a preview, in order.
  static std::vector<std::string> names(const rt::Bytes& preview) {
    std::vector<std::string> out;
    std::string text = asReviewText(preview);
    std::regex re("   2\\.1 neve: +([^\n]*?) *\n");
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
      out.push_back((*it)[1]);
    return out;
  }
};

// The screen run of the fixed data set, byte for byte, and the viewer shows
// it; with the CWI character set the preview's Hungarian letters are
// already converted.
TEST_F(Ekho, ScreenRunMatchesTheGoldenPreview) {
  std::string shown;
  keys->key(rt::key::Enter).look([&] {
    for (int r = 0; r < 25; ++r) shown += rt::cp::toUtf8(rt.screen().rowBytes(r)) + "\n";
  });
  keys->key(rt::key::Esc);
  run();
  EXPECT_EQ(keys->left(), 0u);
  rt::Bytes written = file("ekhoig.prn");
  rt::Bytes golden = goldenBytes("ekhoig.prn", written);
  EXPECT_EQ(written, golden) << asReviewText(written);
  EXPECT_NE(shown.find("1. Az igazolás kiállítójának"), std::string::npos) << shown;
  EXPECT_EQ(rt.device().device(), "SCREEN");

  printerSettings(rt, "EPSON", "LPT1", 1, true);
  screenRun();
  run();
  EXPECT_EQ(file("ekhoig.prn"), rt::cp::toCwi(golden));
}

// Which records get a certificate: the menu's condition, a tax identifier
// that overrides it, the company range, and only records with revenue.
TEST_F(Ekho, RecordsWithRevenueInTheSelection) {
  struct Case {
    const char* condi;
    const char* from;
    const char* to;
    const char* szemszam;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {".T..AND.nyilat$'MK'",
       "001",
       "004",
       "",
       {"Kovács Éva", "Őri Ágnes Úrsula", "Zsigmond Zoltán", "Ürge Ödön"}},
      {".T..AND.nyilat='M'",
       "001",
       "004",
       "",
       {"Őri Ágnes Úrsula", "Zsigmond Zoltán", "Ürge Ödön"}},
      {".T..AND.nyilat='M'", "001", "004", "8312345670", {"Őri Ágnes Úrsula", "Őri Ágnes Úrsula"}},
      {".T..AND.nyilat$'MK'", "002", "003", "", {"Ürge Ödön"}},
      {".T.", "", "000", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condi) + " " + c.from + "-" + c.to + " " + c.szemszam);
    rt.memvars().assign("CONDI", rt::Value::str(c.condi));
    screenRun();
    run(c.from, c.to, c.szemszam);
    EXPECT_EQ(names(file("ekhoig.prn")), c.names);
  }
}

// A printer run sends the same layout with the control strings around it:
// the init string, condensed pitch and six lines per inch at the top of
// every page, the titles underlined, normal pitch before the page's end.
// The paper question comes once.
TEST_F(Ekho, PrinterRunsOfBothPrinterTypes) {
  screenRun();
  run();
  const rt::Bytes preview = file("ekhoig.prn");
  bool paperAsked = true;
  for (const char* type : {"EPSON", "HP"}) {
    SCOPED_TRACE(type);
    fs::remove(root + "/lpt1.prn");
    printerSettings(rt, type, "LPT1", 1);
    auto mem = [&](const char* n) { return rt.memvars().find(n)->asStr(); };
    printerRun(paperAsked);
    paperAsked = false;
    run();
    EXPECT_EQ(keys->left(), 0u);
    rt::Bytes job = lpt1();
    const rt::Bytes top = mem("COBE") + mem("LPI6") + "\r\n\r\n" + rt::Bytes(62, ' ') +
                          mem("AHBE") + "Igazolás*"_852 + mem("AHKI") + "\r\n" +
                          rt::Bytes(30, ' ') + mem("AHBE") + "a magánszemély részére a 2021."_852;
    EXPECT_EQ(job.substr(0, mem("NYINI").size() + top.size()), mem("NYINI") + top);
    const rt::Bytes end = "cégszerű aláírás"_852 + mem("COKI") + mem("LPI6") + "\f\r";
    ASSERT_GE(job.size(), end.size());
    EXPECT_EQ(job.substr(job.size() - end.size()), end);
    // Four pages, each opened and closed the same way.
    size_t pages = 0;
    for (size_t at = 0; (at = job.find(end, at)) != rt::Bytes::npos; at += end.size()) ++pages;
    EXPECT_EQ(pages, 4u);
    // Without its control strings the job is the preview.
    rt::Bytes bare = job.substr(mem("NYINI").size());
    for (const char* c : {"COBE", "COKI", "AHBE", "AHKI", "LPI6"}) {
      const rt::Bytes s = mem(c);
      for (size_t at; (at = bare.find(s)) != rt::Bytes::npos;) bare.erase(at, s.size());
    }
    EXPECT_EQ(bare, preview);
  }
}

// A port that cannot be written: the operator is told, and the run stops
// before the first page instead of printing into nothing.
TEST_F(Ekho, UnwritablePortStopsBeforeTheFirstPage) {
  setenv("ORBEK_LPT1", (root + "/no/such/dir/lpt1").c_str(), 1);
  std::string shown;
  printerRun();
  keys->look([&] {
    for (int r = 0; r < 25; ++r) shown += rt::cp::toUtf8(rt.screen().rowBytes(r)) + "\n";
  });
  keys->key(rt::key::Enter);
  run();
  unsetenv("ORBEK_LPT1");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(shown.find("Az LPT1 nyomtatóport nem nyitható meg"), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(root + "/no/such/dir/lpt1"));
  EXPECT_EQ(rt.device().device(), "SCREEN");
}

TEST_F(Ekho, HuzintUnderlinesForTheExpressions) {
  EXPECT_EQ(rt::evalText(rt, "HUZINT('Bevétel')"_852).asStr(),
            rt::Bytes("\x1b-\x01") + "Bevétel"_852 + rt::Bytes("\x1b-\x00", 3));
}

}  // namespace
}  // namespace print::test
