#include "print/kforms.h"

#include <cctype>

#include "forms_fixture.h"
#include "runtime/lang/expr.h"

namespace print::test {
namespace {

class KForms : public FormsTest {
 protected:
  std::string preview(const std::string& form) { return readFile(prg + "/tabla" + form + ".prn"); }
  // A list in print mode over the default company range, both kinds of
  // data supply, to the screen.
  std::string screenRun(const std::string& form) {
    range("", "");
    kinds(true, true);
    toScreen();
    form == "71" ? TABLA71(rt) : TABLA91(rt);
    EXPECT_EQ(keys->left(), 0u);
    return preview(form);
  }
  // The names listed on a page, in order: the rows that begin with their
  // number ("nn.") and carry a tax identifier at column 50.
  static std::vector<std::string> names(const std::string& page) {
    std::vector<std::string> out;
    for (size_t from = 0, end; from < page.size(); from = end + 2) {
      end = page.find("\r\n", from);
      if (end == std::string::npos) end = page.size();
      std::string l = page.substr(from, end - from);
      if (l.size() < 60 || l[2] != '.' || !std::isdigit(static_cast<unsigned char>(l[1])) ||
          !std::isdigit(static_cast<unsigned char>(l[50])))
        continue;
      std::string name = l.substr(8, 40);
      out.push_back(rt::cp::toUtf8(name.substr(0, name.find_last_not_of(' ') + 1)));
    }
    return out;
  }
  static std::vector<std::string> lines(const std::string& page) {
    std::vector<std::string> out;
    std::istringstream in(asReview(page));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

// The screen runs of the fixed data set, byte for byte, shown in the viewer
// at the form's width; the CWI character set converts the preview.
TEST_F(KForms, ScreenRunsGolden) {
  formsDataSet();
  for (const char* form : {"71", "91"}) {
    SCOPED_TRACE(form);
    const std::string prn = screenRun(form);
    expectGolden(prn, std::string("tabla") + form + ".prn.txt");
    EXPECT_NE(viewer.find("Alfa Kereskedelmi Kft.  Budapest"), std::string::npos) << viewer;
    EXPECT_EQ(rt.device().device(), "SCREEN");
    settings("EPSON", "LPT1", 1, true);
    EXPECT_EQ(screenRun(form), rt::cp::toCwi(prn));
    settings("EPSON", "LPT1");
  }
}

// Pages: a block per company with listed persons, 15 persons a page, the
// page number counted within the company, the K91 footer's count; a legal
// predecessor moves the list two rows lower.
TEST_F(KForms, PagesPerCompany) {
  formsDataSet();
  struct Page {
    const char* company;
    const char* number;
    size_t persons;
    size_t firstRow;        // of the first person (0-based line of the page)
    size_t last71, last91;  // the page's last row: the line, the footer
  };
  const Page expected[] = {{"Alfa Kereskedelmi Kft.  Budapest", "Lapszám:   1", 2, 14, 18, 21},
                           {"Őrszem Építő Zrt.  Győr", "Lapszám:   1", 15, 16, 59, 62},
                           {"Őrszem Építő Zrt.  Győr", "Lapszám:   2", 1, 16, 17, 20}};
  for (const char* form : {"71", "91"}) {
    SCOPED_TRACE(form);
    std::vector<std::string> sheets = pages(screenRun(form));
    ASSERT_EQ(sheets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const Page& e = expected[i];
      std::vector<std::string> l = lines(sheets[i]);
      ASSERT_GT(l.size(), e.firstRow);
      EXPECT_TRUE(l[3].starts_with(e.company)) << l[3];
      EXPECT_TRUE(l[3].ends_with(e.number)) << l[3];
      EXPECT_EQ(names(sheets[i]).size(), e.persons);
      EXPECT_EQ(l.size() - 1, form[0] == '7' ? e.last71 : e.last91);
      EXPECT_TRUE(l[e.firstRow + (form[0] == '9')].starts_with(" 1.")) << asReview(sheets[i]);
      if (form[0] == '9')
        EXPECT_EQ(l.back(), " A kitöltött sorok száma: " + std::string(e.persons < 10 ? " " : "") +
                                std::to_string(e.persons));
      else
        EXPECT_EQ(l.back().find_first_not_of("─"), std::string::npos) << l.back();
    }
  }
}

// The kinds of data supply asked: only records whose kind is among them;
// a blank kind never; no kind asked lists nothing and makes no page.
TEST_F(KForms, KindsOfDataSupply) {
  formsDataSet();
  struct Case {
    bool initial, correction;
    std::vector<std::string> names001;  // K91, company 001
    size_t pages;
  };
  const Case cases[] = {
      {true, false, {"dr. Árvíztűrő Tükörfúrógép"}, 3},
      {false, true, {"Kovács Éva"}, 1},
      {false, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.initial) + std::to_string(c.correction));
    range("", "");
    kinds(c.initial, c.correction);
    toScreen();
    TABLA91(rt);
    std::vector<std::string> sheets = pages(preview("91"));
    EXPECT_EQ(sheets.size(), c.pages);
    EXPECT_EQ(sheets.empty() ? std::vector<std::string>() : names(sheets[0]), c.names001);
  }
}

// A printer run: the init string, each piece of text between elite on and
// off that never move the layout (the job without them is the screen run),
// a new page inside a company by the move to row 3, a company's last page
// ejected.
TEST_F(KForms, PrinterRunsOfBothPrinterTypes) {
  formsDataSet();
  const std::string screen = screenRun("71");
  bool paperAsked = true;
  for (const char* type : {"EPSON", "HP"}) {
    SCOPED_TRACE(type);
    fs::remove(root + "/lpt1.prn");
    settings(type, "LPT1", 1);
    range("", "");
    kinds(true, true);
    toPrinter(paperAsked);
    paperAsked = false;
    TABLA71(rt);
    EXPECT_EQ(keys->left(), 0u);
    const std::string job = readFile(root + "/lpt1.prn");
    const std::string be = mem("ELBE"), ki = mem("ELKI");
    EXPECT_TRUE(job.starts_with(mem("NYINI") + "\r\n\r\n\r\n" + be +
                                "Alfa Kereskedelmi Kft.  Budapest" + ki + std::string(49, ' ') +
                                be + "Lapszám:   1"_852 + ki + "\r\n"))
        << asReview(job);
    const std::string nextPage = ki + "\f\r\r\n\r\n\r\n" + be + "Őrszem Építő Zrt.  Győr"_852 + ki;
    EXPECT_NE(job.find(nextPage), std::string::npos);
    EXPECT_TRUE(job.ends_with(ki + "\f\r"));
    std::string bare = job.substr(mem("NYINI").size());
    for (const std::string& s : {be, ki})
      for (size_t at; (at = bare.find(s)) != std::string::npos;) bare.erase(at, s.size());
    EXPECT_EQ(bare, screen);
  }
}

// The file mode of the ÁNYK files: the current company only, nothing asked
// or shown, the list in the preview file and the company's document with a
// sheet per listed person; a company without listed persons gets neither.
TEST_F(KForms, FileModeWritesTheCompanysDocument) {
  formsDataSet();
  const std::string printed = screenRun("91");
  const std::string dir = root + "/anyk";
  fs::create_directories(dir);
  rt::Memvars& m = rt.memvars();
  m.declarePrivate("FL_A_B", rt::Value::str("\\anyk"));
  m.declarePrivate("EPH", rt::Value::str("EH"));
  rt::WorkAreas& a = rt.areas();
  for (const char* vkod : {"002", "003"}) {
    SCOPED_TRACE(vkod);
    a.select("VALLAL");
    ASSERT_TRUE(a.used().seek(rt::Value::str(vkod)));
    fs::remove(prg + "/tabla91.prn");
    rt.keyboard().setLastKey(rt::key::Esc);  // what an earlier company left
    auto r = rt.functions().find("TABLA91");
    ASSERT_NE(r, nullptr);
    std::vector<rt::Value> args = {rt::Value::str("F"), rt::Value::str("91")};
    (*r)(rt, rt::Args(args));
    EXPECT_EQ(rt.device().device(), "SCREEN");
    std::vector<std::string> docs;
    for (const auto& e : fs::directory_iterator(dir)) docs.push_back(e.path().string());
    if (std::string(vkod) == "002") {
      EXPECT_TRUE(docs.empty());
      EXPECT_EQ(preview("91"), "");
      continue;
    }
    ASSERT_EQ(docs.size(), 1u);
    std::string doc = readFile(docs[0]);
    size_t sheets = 0;
    for (size_t at = 0; (at = doc.find("21K91M</nyomtatvanyazonosito>", at)) != std::string::npos;
         ++at)
      ++sheets;
    EXPECT_EQ(sheets, 16u);
    // The same two pages as in print mode.
    std::vector<std::string> all = pages(printed), own = pages(preview("91"));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0], all[1]);
    EXPECT_EQ(own[1], all[2]);
  }
  EXPECT_EQ(keys->left(), 0u);
}

// The row tests and the small routines of the run-time expressions.
TEST_F(KForms, RowTestsAndExpressionRoutines) {
  formsDataSet();
  rt::WorkAreas& a = rt.areas();
  a.select("ORBEK");
  struct Row {
    const char* szemszam;
    bool k71, k91;
    double sa91;
  };
  const Row rows[] = {{"8234567890", true, true, 1000000},  // row 3.3 taken over
                      {"8606060606", false, false, 0},      // row 3.2 not taken over
                      {"8400000003", true, true, 33000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szemszam);
    ASSERT_TRUE(a.used().locate(std::string("szemszam='") + r.szemszam + "'"));
    EXPECT_EQ(rt::evalText(rt, "VANADAT71()").asLogical(), r.k71);
    EXPECT_EQ(rt::evalText(rt, "VANADAT91()").asLogical(), r.k91);
    EXPECT_EQ(rt.memvars().find("SA1")->asNum(), r.sa91);
  }
  struct Abev {
    const char* call;
    const char* lines;
  };
  const Abev abev[] = {{"ABEVBE(1234.6, 5, 6)", "5=1235\r\n6=1\r\n"},
                       {"ABEVBE(0, 123, 124)", "123=\r\n124=\r\n"}};
  for (const Abev& c : abev) {
    rt::Memvars::Frame f(rt.memvars());
    rt.memvars().declarePrivate("A", rt::Value::str("x\r\n"));
    rt::evalText(rt, c.call);
    EXPECT_EQ(rt.memvars().find("A")->asStr(), std::string("x\r\n") + c.lines) << c.call;
  }
}

}  // namespace
}  // namespace print::test
