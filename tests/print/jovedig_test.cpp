#include "m30_fixture.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/ui/get.h"

namespace print::test {
namespace {

using rt::key::Down;
using rt::key::Enter;
using rt::key::Esc;

class Jovedig : public M30Test {};

// The word after `label` (and the blanks after it) in `text` from `from`
// on; empty when the label is not there. `from` moves past the word.
std::string wordAfter(const std::string& text, const std::string& label, size_t* from = nullptr) {
  size_t at = text.find(label, from ? *from : 0);
  if (at == std::string::npos) return {};
  at = text.find_first_not_of(' ', at + label.size());
  size_t end = text.find_first_of(" \r\n", at);
  if (end == std::string::npos) end = text.size();
  if (from) *from = end;
  return text.substr(at, end - at);
}

// The screen run of the fixed data set, byte for byte; it is shown in the
// viewer at the form's width.
TEST_F(Jovedig, ScreenRunGolden) {
  dataSet();
  select({"", "004", "", 0, ""});  // the range up to the missing company
  toScreen();
  JOVEDIG(rt);
  EXPECT_EQ(keys->left(), 0u);
  std::string prn = preview();
  expectGolden(prn, "jovedig.prn.txt");
  // No control code, only text, line ends and page ends.
  for (char c : prn)
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n' || c == '\f')
        << static_cast<int>(c);
  EXPECT_EQ(pages(prn).size(), 8u);  // four certificates of two pages
  // A dividend of a thousand million: ten digits without separators in 11
  // columns, and the row's other amounts in the same picture.
  EXPECT_NE(prn.find("167. Osztalék címén megszerzett jövedelem:    "_852 +
                     " 1200000000 1200000000  180000000  180000000"),
            std::string::npos);
  // A month with a base shows its zero allowance; one without, nothing.
  EXPECT_NE(prn.find(" 1. Január             100.000              18.500                   0"
                     "                   0"_852),
            std::string::npos);
  EXPECT_NE(prn.find(" 2. Február"_852 + std::string(79, ' ') + "\r\n"), std::string::npos);
  // The viewer: the first lines of the preview and the line count; lines
  // wider than the screen marked.
  EXPECT_NE(viewer.find("Sorszám:    1"), std::string::npos) << viewer;
  EXPECT_NE(viewer.find("Kilép-Esc"), std::string::npos) << viewer;
  EXPECT_EQ(rt.screen().rowBytes(24).size(), 80u);
  EXPECT_EQ(rt.device().device(), "SCREEN");
}

// With the CWI character set the preview's Hungarian letters are already
// converted; nothing else changes.
TEST_F(Jovedig, ScreenRunWithTheCwiCharacterSet) {
  dataSet();
  select({});
  toScreen();
  JOVEDIG(rt);
  std::string plain = preview();
  settings("EPSON", "LPT1", 1, true);
  select({});
  toScreen();
  JOVEDIG(rt);
  std::string cwi = preview();
  EXPECT_NE(cwi, plain);
  EXPECT_EQ(cwi, rt::cp::toCwi(plain));
}

// The control strings of a printer job in their order, and the job with
// them taken out is the screen run's text: they never count as columns of
// the layout.
struct Controls {
  std::vector<std::string> names;
  std::string text;
};

class JovedigPrinter : public M30Test {
 protected:
  Controls split(const std::string& job) {
    std::vector<std::pair<std::string, std::string>> known;
    for (const char* n : {"NYINI", "ELBE", "ELKI", "AHBE", "AHKI", "EMBE", "EMKI", "LPI6"})
      if (!mem(n).empty()) known.emplace_back(n, mem(n));
    // Longer strings first, so one that begins another is not cut.
    std::sort(known.begin(), known.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    Controls c;
    for (size_t i = 0; i < job.size();) {
      bool hit = false;
      for (const auto& [n, s] : known) {
        if (job.compare(i, s.size(), s) == 0) {
          c.names.push_back(n);
          i += s.size();
          hit = true;
          break;
        }
      }
      if (!hit) c.text += job[i++];
    }
    return c;
  }

  std::string screenRun() {
    select({"", "004", "", 0, ""});
    toScreen();
    JOVEDIG(rt);
    return preview();
  }
  std::string printerRun(const std::string& type, int khpauto) {
    std::string port = root + "/lpt1.job";
    setenv("ORBEK_LPT1", port.c_str(), 1);
    rt.setPaths(platform::PathMap::fromEnvironment());
    settings(type, "LPT1", khpauto);
    select({"", "004", "", 0, ""});
    toPrinter(rt.memvars().find("PAPIRMERET")->asNum() != 1);
    JOVEDIG(rt);
    std::string job = readFile(port);
    fs::remove(port);
    unsetenv("ORBEK_LPT1");
    rt.setPaths(platform::PathMap::fromEnvironment());
    return job;
  }
};

TEST_F(JovedigPrinter, BothPrinterTypes) {
  dataSet();
  const std::string screen = screenRun();
  const std::vector<std::string> certificate = {
      "ELBE", "LPI6", "EMBE", "EMKI", "EMBE", "EMKI", "EMBE", "EMKI", "AHBE", "AHKI",
      "AHBE", "AHKI", "EMBE", "EMKI", "AHBE", "AHKI", "AHBE", "AHKI", "ELKI", "LPI6"};
  struct Case {
    const char* type;
    int khpauto;
    bool init;
  } cases[] = {{"EPSON", 1, false}, {"HP", 1, true}, {"HP", 2, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.type) + " KHPAUTO " + std::to_string(k.khpauto));
    std::string job = printerRun(k.type, k.khpauto);
    ASSERT_FALSE(job.empty());
    Controls c = split(job);
    std::vector<std::string> want;
    if (k.init) want.push_back("NYINI");
    for (int i = 0; i < 4; ++i) want.insert(want.end(), certificate.begin(), certificate.end());
    EXPECT_EQ(c.names, want);
    EXPECT_EQ(c.text, screen);
    // Page ends are the form feed and carriage return of EJECT for both
    // printer types, never the HP FF string.
    EXPECT_EQ(pages(job).size(), 8u);
    EXPECT_EQ(job.find("\x1b&l0H"), std::string::npos);
    // Each certificate starts with elite pitch and 6 lines per inch before
    // its first row, and ends with them switched back after its last.
    std::string start = (k.init ? mem("NYINI") : "") + mem("ELBE") + mem("LPI6") + "\r\n" +
                        rt::cp::fromUtf8("Sorszám:    1");
    EXPECT_EQ(job.substr(0, start.size()), start);
    std::string end =
        rt::cp::fromUtf8("adóbevallási tervezetet készít.") + mem("ELKI") + mem("LPI6") + "\f\r";
    EXPECT_EQ(job.substr(job.size() - end.size()), end);
    // Bold and underlined rows.
    EXPECT_NE(job.find("\r\n\r\n" + mem("EMBE") + std::string(50, ' ') + "21M30"),
              std::string::npos);
    EXPECT_NE(job.find(mem("AHBE") + "III. EGYÉB ADATOK"_852 + mem("AHKI")), std::string::npos);
  }
}

// A printer port that cannot be written is reported, and the run stops
// before its first page: nothing is written anywhere, the device is the
// screen again.
TEST_F(Jovedig, PortThatCannotBeWrittenStopsTheRun) {
  dataSet();
  setenv("ORBEK_LPT1", (root + "/no/such/dir/lpt1").c_str(), 1);
  rt.setPaths(platform::PathMap::fromEnvironment());
  select({});
  toPrinter();
  std::string box;
  snap(box);
  keys->key(Enter);
  JOVEDIG(rt);
  unsetenv("ORBEK_LPT1");
  rt.setPaths(platform::PathMap::fromEnvironment());
  EXPECT_NE(box.find("Az LPT1 nyomtatóport nem nyitható meg:"), std::string::npos) << box;
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_FALSE(fs::exists(root + "/no"));
  EXPECT_FALSE(fs::exists(prg + "/jovedig.prn"));
  EXPECT_EQ(rt.device().device(), "SCREEN");

  // The spooler's job file in a directory that is not there: the error
  // handler's question; passed over, the run stops all the same.
  settings("EPSON", "LPT5");
  rt.memvars().assign("PAPIRMERET", rt::Value::integer(0));
  select({});
  toPrinter();
  JOVEDIG(rt);
  EXPECT_EQ(keys->left(), 0u);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("PRTWIN.PRN"), std::string::npos) << alerts[0];
  EXPECT_FALSE(fs::exists(root + "/PRTWRK"));
  EXPECT_EQ(rt.device().device(), "SCREEN");

  // A screen run does not need the port: no word about it.
  settings("EPSON", "LPT1");
  setenv("ORBEK_LPT1", (root + "/no/such/dir/lpt1").c_str(), 1);
  rt.setPaths(platform::PathMap::fromEnvironment());
  select({});
  toScreen();
  JOVEDIG(rt);
  unsetenv("ORBEK_LPT1");
  rt.setPaths(platform::PathMap::fromEnvironment());
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(pages(preview()).size(), 6u);
}

// The serial numbers count every record of a company that passes the
// filter, restart in each company, and "Kezdő oldal" skips the ones below
// it in every company.
TEST_F(Jovedig, SerialNumbersAndFirstPageAcrossCompanies) {
  append("VALLAL", {{"vkod", "001"}, {"vnev", "Egy"}});
  append("VALLAL", {{"vkod", "002"}, {"vnev", "Kettő"}});
  const char* names[] = {"Ádám", "Béla", "Cecil", "Dénes", "Elek", "Ferenc", "Géza"};
  int n = 0;
  for (const char* vkod : {"001", "002"})
    for (int i = 0; i < (vkod[2] == '1' ? 7 : 6); ++i)
      append("ORBEK", {{"vkod", vkod},
                       {"szemszam", "81000000" + std::to_string(10 + n++)},
                       {"nyilat", i == 1 ? "E" : "M"},  // the second is not counted
                       {"nev", names[i]}});
  struct Case {
    int kezdold;
    std::vector<std::string> serials;  // company: serial, in print order
  } cases[] = {
      {1,
       {"Egy:1", "Egy:2", "Egy:3", "Egy:4", "Egy:5", "Egy:6", "Kettő:1", "Kettő:2", "Kettő:3",
        "Kettő:4", "Kettő:5"}},
      {5, {"Egy:5", "Egy:6", "Kettő:5"}},
      {6, {"Egy:6"}},
      {7, {}},
  };
  for (const Case& c : cases) {
    select({"", "", "", c.kezdold, ""});
    toScreen();
    JOVEDIG(rt);
    std::vector<std::string> got;
    std::vector<std::string> pg = pages(preview());
    for (size_t i = 0; i + 1 < pg.size(); i += 2) {
      std::string p1 = rt::cp::toUtf8(pg[i]), p2 = rt::cp::toUtf8(pg[i + 1]);
      std::string serial = wordAfter(p1, "Sorszám:");
      ASSERT_FALSE(serial.empty());
      EXPECT_EQ(wordAfter(p2, "Sorszám:"), serial);  // both pages carry the serial
      got.push_back(wordAfter(p1, "kifizető neve:") + ":" + serial);
    }
    EXPECT_EQ(got, c.serials) << "Kezdő oldal " << c.kezdold;
  }
  EXPECT_EQ(keys->left(), 0u);
}

// A tax identifier prints every record of that person in the company
// range, whatever its kind; the range leaves the other companies out.
TEST_F(Jovedig, OnePersonAndACompanyRange) {
  dataSet();
  append("ORBEK", {{"vkod", "002"}, {"szemszam", "8345678901"}, {"nyilat", "E"}, {"nev", "Zöld"}});
  auto serials = [&]() {
    std::vector<std::string> ids;
    std::string all = rt::cp::toUtf8(preview());
    size_t from = 0;
    for (std::string id; !(id = wordAfter(all, "Adózó adóazonosító jele:", &from)).empty();)
      ids.push_back(id);
    return ids;
  };
  select({"", "", "8345678901", 0, ""});
  toScreen();
  JOVEDIG(rt);
  EXPECT_EQ(serials(), (std::vector<std::string>{"8345678901", "8345678901"}));
  select({"002", "002", "8345678901", 0, ""});
  toScreen();
  JOVEDIG(rt);
  EXPECT_EQ(serials(), (std::vector<std::string>{"8345678901"}));
  rt.memvars().assign("CONDI", rt::Value::str(".T..AND.nyilat$'MK'"));  // the menu's next pass
  select({"002", "004", "", 0, ""});
  toScreen();
  JOVEDIG(rt);
  EXPECT_EQ(serials(), (std::vector<std::string>{"8456789012", "8567890123"}));
  EXPECT_EQ(keys->left(), 0u);
}

// Esc in the selection dialog ends the run before anything is written.
TEST_F(Jovedig, EscInTheDialogPrintsNothing) {
  dataSet();
  keys->key(Esc);
  JOVEDIG(rt);
  EXPECT_FALSE(fs::exists(prg + "/jovedig.prn"));
  EXPECT_EQ(keys->left(), 0u);
}

// With the XML option every printed certificate also gets its document,
// named by its serial in the company; older documents of the year go.
TEST_F(Jovedig, XmlDocumentsOfThePrintedCertificates) {
  dataSet();
  writeFile(prg + "/M30XML/21M30_0009_regi.xml", "old");
  writeFile(prg + "/M30XML/20M30_0001_tavalyi.xml", "old");
  select({"001", "001", "", 2, "I"});
  toScreen();
  keys->key(Esc);  // the document list
  JOVEDIG(rt);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(prg + "/M30XML"))
    files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"20M30_0001_tavalyi.xml", "21m30_0002_kovács_Éva.xml"}));
  EXPECT_EQ(keys->left(), 0u);
}

TEST_F(Jovedig, Banben) {
  struct Case {
    const char* year;
    const char* want;
  } cases[] = {{"2021", "ben"}, {"2023", "ban"}, {"2020", "ban"}, {"2022", "ben"},
               {"2024", "ben"}, {"2025", "ben"}, {"2026", "ban"}, {"2027", "ben"},
               {"2028", "ban"}, {"2029", "ben"}, {"", "ban"}};
  for (const Case& c : cases) EXPECT_EQ(BANBEN(c.year), c.want) << c.year;
}

// The person picker: its window over the selected table, Enter takes the
// record's tax identifier into KSZEMSZAM and the field shows it; Esc
// leaves it.
TEST_F(Jovedig, PersonPicker) {
  dataSet();
  rt.areas().select("ORBEK");
  rt.memvars().declarePrivate("KSZEMSZAM", rt::Value::str(std::string(10, ' ')));
  std::string shown;
  snap(shown);
  keys->key(Down).key(Enter);
  M30VAL(rt, 3, 0, 24, 79);
  EXPECT_NE(shown.find("Kiválasztás az 21M30 nyomtatáshoz"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Kiválasztás - ENTER"), std::string::npos);
  EXPECT_NE(shown.find("Adóazonosító"), std::string::npos);
  EXPECT_NE(shown.find("Kovács Éva"), std::string::npos);
  EXPECT_EQ(rt.memvars().find("KSZEMSZAM")->asStr(), "8234567890");
  // Five records fit the list of 17 rows: no arrow.
  EXPECT_EQ(rt.screen().rowBytes(21)[1], ' ');

  keys->key(Down).key(Esc);
  M30VAL(rt, 3, 0, 24, 79);
  EXPECT_EQ(rt.memvars().find("KSZEMSZAM")->asStr(), "8234567890");

  // As the F1 of the dialog's field: the field shows the choice and keeps
  // it when the read goes on.
  rt.keyboard().setKey(rt::key::F1, [](rt::Runtime& r, const rt::Bytes&, int, const rt::Bytes&) {
    M30VAL(r, 3, 0, 24, 79);
  });
  rt.memvars().assign("KSZEMSZAM", rt::Value::str(std::string(10, ' ')));
  rt.areas().used().goTop();
  rt.gets().add(rt::memvarGet(10, 30, "KSZEMSZAM", "@KR XXXXXXXXXX"));
  std::string field;
  keys->key(rt::key::F1).key(Down).key(Down).key(Enter);
  keys->look([&] { field = text(10, 30, 10); });
  keys->key(Enter);
  rt.gets().read();
  EXPECT_EQ(field, "8345678901");
  EXPECT_EQ(rt.memvars().find("KSZEMSZAM")->asStr(), "8345678901");
  EXPECT_EQ(keys->left(), 0u);
}

}  // namespace
}  // namespace print::test
