/*
 * Tests the filing functions that write form import files and the helpers beside them. The fixture
 * registers the print, shell and filing functions, adds a SZAMOL that publishes fixed derived
 * amounts, and fills three companies, two records of one person under company 001 and five
 * dependants. Each test queues keys on the script before calling ABEVIMP or APEHFLOPPY, then
 * checks the written files against golden copies or header lines, the marks and birth name left in
 * ORBEK, and the directory remembered in abevjava.alk. The last tests call ABEVIMP_DIR, HAVI_NAP
 * and KOZOSDAT directly.
 */
#include "filing/filing.h"
#include "anyk/fixture.h"
#include "print/print.h"
#include "shell/shell.h"

namespace filing::test {
namespace {

using namespace anyk::test;

// Converts the bytes with asReviewText and splits on newlines. A final newline adds no empty last
// element because the loop stops once from reaches the size, while a last piece without a newline
// is kept because end is npos and substr takes the rest: "a\nb\n" and "a\nb" both give {"a", "b"}.
std::vector<std::string> lines(const std::string& w1250) {
  std::vector<std::string> out;
  std::string text = asReviewText(w1250);
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    out.push_back(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

class FilingTest : public AnykTest {
 protected:
  // The functions are registered and PUBI is run before any record is appended, so the tables and
  // memvars exist before the tests reach ABEVIMP or APEHFLOPPY.
  FilingTest() {
    print::registerPrintFunctions(rt);
    shell::registerShellFunctions(rt);
    registerFilingFunctions(rt);
    // The derived amounts, as the computation below the screens gives them
    // (stood in for here: these tests are about the files).
    rt.functions().add("SZAMOL", [](rt::Runtime& r, rt::Args) {
      rt::Memvars& m = r.memvars();
      // A memvar that is missing or not numeric counts as 0, so SZAMOL never fails on an unset
      // image.
      auto x = [&](const char* n) {
        rt::Value* v = m.find(n);
        return v && v->isNum() ? v->asNum() : 0;
      };
      auto pub = [&](const char* n, double v) {
        m.declarePublic(n);
        m.assign(n, rt::Value::num(v, 12, 0));
      };
      for (const char* k : {"KMVKTGJOV", "KKULSZOLG", "KKTGJOV", "KINGBERJOV", "KEGYEBJOGC",
                            "KKULFEJOV", "KKULFHJOV", "KNEGYGYKE", "KELSOHAZ30", "KGYERK30",
                            "KKULALAP", "KKULJOVLEV", "KTERHSZJA"})
        pub(k, 0);
      // For the first person, XONALLOTEV 1000000 less XONALLKTG 100008 gives KONALLJOV 899992, and
      // adding XJOVEDELEM 4500000 gives KOSSZJOV 5399992.
      pub("KONALLJOV", x("XONALLOTEV") - x("XONALLKTG"));
      pub("KOSSZJOV", x("XJOVEDELEM") + x("XONALLOTEV") - x("XONALLKTG"));
      pub("KELOLEG", x("XELOLEG"));
      return rt::Value();
    });
    for (const char* alias : {"ORBEK", "ELTAR"}) {
      rt.areas().select(alias);
      shell::PUBI(rt);
    }
    append("VALLAL", {{"vkod", "001"}, {"vnev", "Alfa & Béta Kft."}, {"adoszam", "12345676242"}});
    append("VALLAL", {{"vkod", "002"}, {"vnev", "Gamma Bt."}, {"adoszam", "23456787243"}});
    append("VALLAL", {{"vkod", "003"}, {"vnev", "Delta Zrt."}, {"adoszam", "34567898244"}});
    Fields person = {{"vkod", "001"},           {"szemszam", "8123456789"},
                     {"nyilat", "M"},           {"nev", "Kiss & Nagy Éva"},
                     {"veznev", "Kiss & Nagy"}, {"utonev", "Éva"},
                     {"szulido", "19800214"},   {"szulhely", "Győr"},
                     {"anyja", "Kovács Ilona"}, {"allampolg", "magyar"},
                     {"irszam", "9021"},        {"helyseg", "Győr"},
                     {"koztnev", "Ürömi"},      {"kozter", "út"},
                     {"hazszam", "5"},          {"jovedelem", "4500000"},
                     {"eloleg", "675000"},      {"onallotev", "1000000"},
                     {"onallktg", "100008"}};
    append("ORBEK", person);
    // The second record keeps the same tax number but has kind K, no income and German
    // citizenship; the golden test expects it in a file of its own ending in _k.
    person["nyilat"] = "K";
    person["jovedelem"] = "0";
    person["allampolg"] = "német";
    append("ORBEK", person);
    // Five dependants with tax ids 8400000011 to 8400000015 and birth dates 20100101 to 20100105,
    // all under the first person's tax number.
    for (int i = 1; i <= 5; ++i)
      append("ELTAR", {{"vkod", "001"},
                       {"szemszam", "8123456789"},
                       {"csnev", "Kiss"},
                       {"utonev1", "Gyerek" + std::to_string(i)},
                       {"adoazon", "84000000" + std::to_string(10 + i)},
                       {"eszulido", "2010010" + std::to_string(i)},
                       {"ehelyseg", "Győr"},
                       {"ekozter", "Ürömi"},
                       {"ekoztjell", "út"},
                       {"ehazszam", "5"},
                       {"kedvtipus", "1"}});
    fs::create_directories(root + "/ANYK");
    // ALKMENT is declared private on the runtime before any test runs.
    rt.memvars().declarePrivate("ALKMENT", rt::Value::str("\\ORBEK21"));
  }

  // Marks the records in the selection (space, Down per record), ends it
  // with K and leaves the file list with Esc.
  void selectAll(int records) {
    for (int i = 0; i < records; ++i) keys->key(' ').key(24);
    keys->key('K').key(27);
  }
};

TEST_F(FilingTest, Golden2153AndBevtervkImportFiles) {
  // Two marks select both records of the person. The expected file names show the ampersand in the
  // name written as "és" and the spaces written as underscores.
  selectAll(2);
  ASSERT_TRUE(ABEVIMP(rt, "2153", "\\ANYK"));
  EXPECT_EQ(keys->left(), 0u);
  std::string m = root + "/ANYK/2153_001_kiss_és_nagy_Éva.imp";
  expectGolden(readFile(m), "2153.imp");
  // The same person's payer's record has a file of its own.
  std::string k = root + "/ANYK/2153_001_kiss_és_nagy_Éva_8123456789_k.imp";
  ASSERT_TRUE(fs::exists(k));
  std::vector<std::string> kl = lines(readFile(k));
  // German citizenship appears as X in the not-Hungarian field, and as the capitalised word in the
  // next field.
  EXPECT_NE(std::find(kl.begin(), kl.end(), "0A0001C010A=X"), kl.end());      // not Hungarian
  EXPECT_NE(std::find(kl.begin(), kl.end(), "0A0001C011A=Német"), kl.end());  // capitalised

  selectAll(1);
  ASSERT_TRUE(ABEVIMP(rt, "BEVTERVK", "\\ANYK"));
  expectGolden(readFile(root + "/ANYK/bevtervk_001_kiss_és_nagy_Éva.imp"), "bevtervk.imp");
  // The directory is remembered, without a line end.
  EXPECT_EQ(readFile(prg + "/abevjava.alk"), "\\ANYK");
}

TEST_F(FilingTest, HeadersCountTheLinesWrittenAndTheSheetsAsFilled) {
  // A value longer than 79 characters is still one line of the file.
  rt.areas().select("ORBEK");
  // A 40-character mother's name makes the line for that field long; the header checked below must
  // still count it as one line.
  rt.areas().used().goTop();
  rt.areas().used().put(rt.areas().used().fieldPos("ANYJA") - 1,
                        rt::Value::str(rt::Bytes(40, 'A')));
  rt.areas().used().flush();
  struct Case {
    int dependants;
    const char* sheets;
  } cases[] = {{5, "2153-04,2"}, {4, "2153-04,1"}, {0, "2153-04,1"}};
  // The cases share one table, so the deletions add up: 5 dependants keep all of them, then 4,
  // then 0. Five do not fit on one sheet; the expected lines place the fourth dependant in row 1
  // of sheet 4 and the fifth in row 2 of sheet 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dependants);
    rt.areas().select("ELTAR");
    rt::WorkArea& e = rt.areas().used();
    int live = 0;
    for (e.goTop(); !e.eof(); e.skip()) ++live;
    // Each deletion lowers live, so records are deleted from the top until exactly c.dependants
    // remain; pack then drops the deleted records.
    for (e.goTop(); live > c.dependants && !e.eof(); e.skip(), --live) e.deleteRecord();
    e.pack();
    // A single space marks only the first record, so one file is written per case.
    keys->key(' ').key('K').key(27);
    ASSERT_TRUE(ABEVIMP(rt, "2153", "\\ANYK"));
    std::vector<std::string> l = lines(readFile(root + "/ANYK/2153_001_kiss_és_nagy_Éva.imp"));
    ASSERT_GE(l.size(), 5u);
    // The second header line must equal the number of lines the file actually holds.
    EXPECT_EQ(l[1], "$sorok_száma=" + std::to_string(l.size()));
    EXPECT_EQ(l[3], std::string("$d_lap1=") + c.sheets);
    if (c.dependants == 5) {
      EXPECT_NE(std::find(l.begin(), l.end(), "0D0004C002A[1]=Kiss Gyerek4"), l.end());
      EXPECT_NE(std::find(l.begin(), l.end(), "0D0001C002A[2]=Kiss Gyerek5"), l.end());
    }
  }
}

TEST_F(FilingTest, WritingFillsTheBirthNameAndTheNextRunStartsUnmarked) {
  selectAll(1);
  ASSERT_TRUE(ABEVIMP(rt, "BEVTERVK", "\\ANYK"));
  rt.areas().select("ORBEK");
  rt::WorkArea& o = rt.areas().used();
  o.goTop();
  // Writing copies the birth surname into LVEZNEV and leaves the code page 852 mark in FLAG.
  EXPECT_EQ(rt::cp::toUtf8(o.get(o.fieldPos("LVEZNEV") - 1).asStr()).substr(0, 11), "Kiss & Nagy");
  EXPECT_EQ(o.get(o.fieldPos("FLAG") - 1).asStr(), "■"_852);
  // The next run: marks cleared, nothing selected, no file, no list; the
  // directory is still remembered.
  fs::remove_all(root + "/ANYK");
  fs::create_directories(root + "/ANYK");
  std::string marks;
  // The screen is captured before K, while the picker still shows the marks from the earlier run.
  keys->look([&] { marks = rt.screen().dump(); }).key('K');
  ASSERT_TRUE(ABEVIMP(rt, "BEVTERVK", "\\ANYK"));
  EXPECT_EQ(marks.find("■"), std::string::npos) << marks;
  EXPECT_TRUE(fs::is_empty(root + "/ANYK"));
  EXPECT_TRUE(fs::exists(prg + "/abevjava.alk"));
}

TEST_F(FilingTest, AnUnwritableDirectoryIsReportedBeforeAnythingIsWritten) {
  std::string box;
  // Enter dismisses the message box.
  keys->look([&] { box = rt.screen().dump(); }).key(13);
  ASSERT_TRUE(ABEVIMP(rt, "2153", "\\NINCS"));
  EXPECT_NE(box.find("A megadott könyvtárba nem lehet írni:"), std::string::npos) << box;
  // The failure comes before any output, so the directory is not remembered and LVEZNEV stays as
  // 25 blanks.
  EXPECT_FALSE(fs::exists(prg + "/abevjava.alk"));
  rt.areas().select("ORBEK");
  rt.areas().used().goTop();
  EXPECT_EQ(rt.areas().used().get(rt.areas().used().fieldPos("LVEZNEV") - 1).asStr(),
            rt::Bytes(25, ' '));
}

TEST_F(FilingTest, AKeyPressedForOneCompanyDoesNotEndTheNextCompanysKForms) {
  writeFile(prg + "/abevjava.alk", "\\ANYK");
  std::vector<std::string> ran;
  // The first company's tax number is refused, its message left with Esc.
  rt.functions().add("JOCEG", [](rt::Runtime& r, rt::Args a) {
    bool ok = a[0].asStr() != "12345676242";
    if (!ok) r.keyboard().setLastKey(27);
    return rt::Value::logical(ok);
  });
  // The K-form run ends at once when the last key is Esc, as it does after
  // its selection dialog.
  for (const char* name : {"TABLA71", "TABLA91"})
    rt.functions().add(name, [&ran, name](rt::Runtime& r, rt::Args) {
      // Each form function returns at once while the last key is Esc. The expected list therefore
      // holds only 002 and 003, which shows the Esc from 001 was not carried into the next
      // company.
      if (r.keyboard().lastKey() == 27) return rt::Value();
      rt::WorkArea& v = *r.areas().area(r.areas().lookup("VALLAL"));
      ran.push_back(std::string(name) + " " + v.get(v.fieldPos("VKOD") - 1).asStr());
      return rt::Value();
    });
  std::string list;
  keys->key(13)  // the remembered directory
      .key(13)   // the K71 and K91 documents
      .key(13)   // "Eredeti" stays X
      .key(13)   // "Helyesbítés" stays blank
      .key('M')  // the picker: every company
      .key('K')
      .look([&] { list = rt.screen().dump(); })
      .key(27);  // leaves the file list
  APEHFLOPPY(rt);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(ran,
            (std::vector<std::string>{"TABLA71 002", "TABLA91 002", "TABLA71 003", "TABLA91 003"}));
  EXPECT_NE(list.find("Az alábbi ÁNYK fájlok készültek el:"), std::string::npos) << list;
}

TEST_F(FilingTest, TheDirectoryDialogOffersTheRememberedDirectoryAndEscLeaves) {
  writeFile(prg + "/abevjava.alk", "\\ANYK");
  std::string dialog;
  // Esc in the first dialog ends the run, so no fajlok.txt list is written.
  keys->look([&] { dialog = rt.screen().dump(); }).key(27);
  APEHFLOPPY(rt);
  EXPECT_NE(dialog.find("Az xml vagy imp fájlok helye:"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("\\ANYK"), std::string::npos) << dialog;
  EXPECT_FALSE(fs::exists(prg + "/fajlok.txt"));

  // An unwritable directory for the documents: told, nothing written.
  writeFile(prg + "/abevjava.alk", "\\NINCS");
  std::string box;
  // Two Enters accept the remembered directory and the documents; the box is captured before the
  // third Enter closes it.
  keys->key(13).key(13).look([&] { box = rt.screen().dump(); }).key(13);
  APEHFLOPPY(rt);
  EXPECT_NE(box.find("A megadott könyvtárba nem lehet írni:"), std::string::npos) << box;
  EXPECT_FALSE(fs::exists(prg + "/fajlok.txt"));
}

TEST_F(FilingTest, AnykImportDirectoryFromItsSettings) {
  std::string profile = root + "/profil";
  setenv("OS", "Windows_NT", 1);
  setenv("USERPROFILE", profile.c_str(), 1);
  setenv("USERNAME", "kata", 1);
  // With no settings file the result is 80 blanks.
  EXPECT_EQ(ABEVIMP_DIR(rt), rt::Bytes(80, ' '));
  writeFile(profile + "/.abevjava/kata.enyk", "#\nprop.usr.root=D\\:\\\\adatok\nx=y\n");
  EXPECT_EQ(ABEVIMP_DIR(rt), "D:\\adatok\\import" + rt::Bytes(80 - 16, ' '));
  // Only OS is removed; USERPROFILE and USERNAME stay set for later tests in the process.
  unsetenv("OS");
}

TEST_F(FilingTest, DaysOfAMonthAndTheCommonPartOfTwoRanges) {
  EXPECT_EQ(HAVI_NAP(rt, "02"), 28);
  EXPECT_EQ(HAVI_NAP(rt, "12"), 31);
  auto d = [](int y, int m, int dd) { return rt::Value::date(rt::makeDate(y, m, dd)); };
  // An empty date in both result slots means the two ranges have no common part.
  rt::Value e = rt::Value::date(rt::Date());
  struct Case {
    rt::Value s1, e1, s2, e2, from, to;
  } cases[] = {
      {d(2021, 1, 1), d(2021, 6, 30), d(2021, 3, 1), d(2021, 12, 31), d(2021, 3, 1),
       d(2021, 6, 30)},
      {d(2021, 1, 1), d(2021, 2, 1), d(2021, 3, 1), d(2021, 4, 1), e, e},   // apart
      {d(2021, 5, 1), d(2021, 4, 1), d(2021, 1, 1), d(2021, 12, 1), e, e},  // ill-formed
      {d(2021, 1, 1), e, d(2021, 1, 1), d(2021, 2, 1), e, e},               // no end
  };
  for (const Case& c : cases) {
    // KOZOSDAT returns a two-element array of start and end, both empty when the ranges are apart,
    // when a start comes after its own end, or when an end is empty.
    rt::Value r = KOZOSDAT(c.s1, c.e1, c.s2, c.e2);
    ASSERT_TRUE(r.isArray());
    EXPECT_EQ((*r.asArray())[0].asDate(), c.from.asDate());
    EXPECT_EQ((*r.asArray())[1].asDate(), c.to.asDate());
  }
}

}  // namespace
}  // namespace filing::test
