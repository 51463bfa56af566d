/*
 * Checks the XML writers and their helpers. XMLSZUR's escaping, fileNamePart's name cleaning and
 * settingsPath's conversion run on tables of cases. The WritersTest fixture fills the company and
 * person tables with a small data set and drives M30XMLPREP and M30XML for single certificates,
 * and XMLFOLAP, XMLMLAP and XMLFAJLBA through kForm for the K forms. Written documents are
 * compared with golden files or read back through xmllint, names are checked for uniqueness within
 * a run, and an unwritable directory must stop the run. ANYKM30NYIT is checked against a temporary
 * installation, using the fixture's start hook.
 */
#include "fixture.h"
#include "runtime/table/tableops.h"

namespace anyk::test {
namespace {

// A text padded with blanks to n characters, as a field holds it.
std::string padUtf8(const std::string& utf8, size_t n) {
  // Padding the code-page bytes rather than the UTF-8 text makes n count characters, as a field's
  // width does: an accented letter is one byte there but more than one in UTF-8.
  rt::Bytes b = rt::cp::fromUtf8(utf8);
  b.resize(n, ' ');
  return rt::cp::toUtf8(b);
}

// The small data set of the golden files: two companies whose names agree
// in their first 15 characters, XML's reserved characters and every accented
// letter in the names.
class WritersTest : public AnykTest {
 protected:
  // EPH "E" admits to the K forms only persons whose ASZJELL is E. FL_A_B names the ANYK directory
  // under the drive root, created at the end, where the K documents go.
  WritersTest() {
    append("VALLAL", {{"vkod", "001"},
                      {"vnev", "Kovács & Társa <Építő> Kft."},
                      {"adoszam", "12345676242"},
                      {"irszam", "1011"},
                      {"helyseg", "Budapest"},
                      {"utca", "Fő"},
                      {"kozter", "utca"},
                      {"hazszam", "1"},
                      {"emelet", "2"},
                      {"ajto", "3"},
                      {"irszam2", "1011"},
                      {"helyseg2", "Budapest"},
                      {"utca2", "Fő"},
                      {"kozter2", "utca"},
                      {"hazszam2", "1"},
                      {"ugyint", "Őri \"Ödön\""},
                      {"telefon", "+36 1 234'5678"}});
    // The second company's name begins with the first one's, so its K71 document would take the
    // same file name and must get the _002 suffix.
    append("VALLAL", {{"vkod", "002"},
                      {"vnev", "Kovács & Társa <Építő> Kft. Nyugat"},
                      {"adoszam", "23456787243"},
                      {"irszam", "9021"},
                      {"helyseg", "Győr"}});
    // The M person of company 001 has monthly bases for January and February. Its NEVERT71 of
    // 500000 puts it on K71, and EKHO_AV2 with 800000 in EKHO2B15 puts it on K91.
    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8123456789"},
                     {"nyilat", "M"},
                     {"aszjell", "E"},
                     {"nev", "Dr. Árvíztűrő Tükörfúrógép"},
                     {"grof", "Dr."},
                     {"veznev", "Árvíztűrő"},
                     {"utonev", "Tükörfúrógép"},
                     {"lveznev", "ÁRVÍZTŰRŐ"},
                     {"lutonev", "TÜKÖRFÚRÓGÉP"},
                     {"szulido", "19800214"},
                     {"szulhely", "Győr"},
                     {"anyja", "Éles Őzike"},
                     {"irszam", "9021"},
                     {"helyseg", "Győr"},
                     {"utca", "Ürömi út 5."},
                     {"vanhozott", "I"},
                     {"jovedelem", "4500000"},
                     {"mvktgter", "120000"},
                     {"mvktgbizn", "20000"},
                     {"onallotev", "1000000"},
                     {"onallktg", "100008"},
                     {"egyfornev", "Kamat & <díj>"},
                     {"egyforr", "50000"},
                     {"csjka01", "300000"},
                     {"csjkj01", "55500"},
                     {"csjka02", "300000"},
                     {"isin71", "HU0000123456"},
                     {"fajta71", "RV"},
                     {"ok71_1", "1"},
                     {"ok71_2", "3"},
                     {"nevert71", "500000"},
                     {"ekhohat", "2"},
                     {"ekho1n", "100"},
                     {"ekho2n", "200"},
                     {"ekho3n", "300"},
                     {"ekho4n", "400"},
                     {"ekho_av2", "X"},
                     {"ekho2b15", "800000"}});
    // The K person has no NEVERT71, so K71 skips it. EKHO_AV3 with 1000 in EKHO3B95 gives it a K91
    // amount of 1000, and in name order it comes second there.
    append("ORBEK", {{"vkod", "001"},
                     {"szemszam", "8234567890"},
                     {"nyilat", "K"},
                     {"aszjell", "E"},
                     {"nev", "O'Brien & \"Kis\" <Béla>"},
                     {"veznev", "O'Brien & \"Kis\""},
                     {"utonev", "<Béla>"},
                     {"ekhohat", "3"},
                     {"ekho1n", "5"},
                     {"ekho_av3", "X"},
                     {"ekho3b95", "1000"}});
    // The same tax identifier under company 002, with a NEVERT71 of 1: a K71 document for that
    // company only, and a second certificate for the same person.
    append("ORBEK", {{"vkod", "002"},
                     {"szemszam", "8123456789"},
                     {"nyilat", "M"},
                     {"aszjell", "E"},
                     {"nev", "Dr. Árvíztűrő Tükörfúrógép"},
                     {"veznev", "Árvíztűrő"},
                     {"utonev", "Tükörfúrógép"},
                     {"nevert71", "1"}});
    rt.memvars().declarePublic("FL_A_B");
    rt.memvars().assign("FL_A_B", rt::Value::str("\\ANYK"));
    rt.memvars().declarePublic("EPH");
    rt.memvars().assign("EPH", rt::Value::str("E"));
    rt.memvars().declarePublic("DB");
    rt.memvars().assign("DB", rt::Value::integer(1));
    fs::create_directories(root + "/ANYK");
  }

  // The file mode of the K-form run for one company, as the printouts drive
  // the writers: the qualifying persons in company and name order.
  bool kForm(const std::string& vkod, const char* hkit) {
    // Writes the header with XMLFOLAP, adds one XMLMLAP block per qualifying person and passes the
    // count to XMLFAJLBA, whose result is returned; a failed seek is reported but does not stop
    // the helper.
    rt::WorkAreas& a = rt.areas();
    a.select("VALLAL");
    EXPECT_TRUE(a.used().seek(rt::Value::str(vkod)));
    Lines lines;
    rt::Bytes form = rt::Bytes("21K") + hkit;
    XMLFOLAP(rt, form, lines);
    a.select("ORBEK");
    rt::WorkArea& o = a.used();
    int count = 0;
    // ORBEK's index is vkod+HUNGORD(nev), so seeking the code and stopping at the first other code
    // visits the company's persons in name order.
    for (bool ok = o.seek(rt::Value::str(vkod)); ok && !o.eof(); o.skip()) {
      if (o.get(o.fieldPos("VKOD") - 1).asStr() != vkod) break;
      auto num = [&](const char* f) { return o.get(o.fieldPos(f) - 1).asNum(); };
      auto str = [&](const char* f) { return o.get(o.fieldPos(f) - 1).asStr(); };
      // K71 uses NEVERT71. Otherwise the EKHO2 and EKHO3 sums count only where their flag is not
      // blank: for the M person on K91, EKHO_AV2 is X, giving 800000 + 0, and the blank EKHO_AV3
      // adds nothing.
      double amount = hkit[0] == '7'
                          ? num("NEVERT71")
                          : (str("EKHO_AV2") != " " ? num("EKHO2B15") + num("EKHO2B95") : 0) +
                                (str("EKHO_AV3") != " " ? num("EKHO3B15") + num("EKHO3B95") : 0);
      rt::Bytes eph = rt.memvars().find("EPH")->asStr(), kind = str("ASZJELL");
      // A person counts only with a nonzero amount and a kind listed in EPH; with EPH empty no
      // kind is found, which the failure test uses to get a company where nobody qualifies.
      if (amount == 0 || kind == " " || eph.find(kind) == rt::Bytes::npos) continue;
      ++count;
      XMLMLAP(rt, form, lines, kFormFields(rt, hkit));
    }
    a.select("VALLAL");
    return XMLFAJLBA(rt, form, lines, count);
  }
};

// Control bytes are dropped and the five reserved characters become entities; accented letters and
// trailing blanks pass unchanged.
TEST(XmlszurTest, ControlCharactersGoAndReservedOnesBecomeEntities) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Kovács & Társa", "Kovács &amp; Társa"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\"Kis\" 'Nagy'", "&quot;Kis&quot; &apos;Nagy&apos;"},
      {"&amp;", "&amp;amp;"},  // already escaped text is escaped again: it is text
      {"a\tb\rc\n\x01", "abc"},
      {"végén  ", "végén  "},  // trailing blanks stay
      {kAllAccents, kAllAccents},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::cp::toUtf8(XMLSZUR(rt::cp::fromUtf8(c.in))), c.out) << c.in;
}

// Blanks become underscores, an ampersand becomes _és_, trailing blanks go, and slashes, quotes
// and the characters Windows forbids are removed; a long name is cut, as the accented case shows
// at 15 characters.
TEST(FileNamePartTest, KeepsOnlyWhatEveryFileSystemAccepts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Alfa & Béta Kft.", "Alfa_és_Béta_Kft"},  // 16 characters after the ampersand
      {"A/B\\C'D\"E", "ABCDE"},
      {"Mi:van*itt?<>|", "Mivanitt"},
      {"Árvíztűrő Tükörfúrógép", "Árvíztűrő_Tükör"},
      {"Név   ", "Név"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::cp::toUtf8(fileNamePart(rt::cp::fromUtf8(c.in))), c.out) << c.in;
}

TEST_F(WritersTest, GoldenM30Document) {
  rt.memvars().assign("KELOLEG", rt::Value::num(675000, 10, 0));
  ASSERT_TRUE(M30XMLPREP(rt));
  onPerson("8123456789");
  M30XML(rt);
  EXPECT_EQ(keys->left(), 0u);  // no message: every field has its catalogue row
  std::string file = host("m30xml/21m30_0001_dr_Árvíztűrő_tü.xml");
  ASSERT_TRUE(fs::exists(file));
  expectGolden(readFile(file), "m30.xml");
}

TEST_F(WritersTest, GoldenK71AndK91DocumentsAndTheFileList) {
  // The file list is opened before the run and closed after both forms of both companies, so
  // fajlok.txt lists every written document; it is compared in code page 852.
  ASSERT_TRUE(openFileList(rt));
  beginRun(rt);
  for (const char* hkit : {"71", "91"}) {
    ASSERT_TRUE(kForm("001", hkit));
    ASSERT_TRUE(kForm("002", hkit));
  }
  closeFileList(rt);
  std::string dir = root + "/ANYK/";
  expectGolden(readFile(dir + "21k71_kovács_és_társa_.xml"), "k71.xml");
  expectGolden(readFile(dir + "21k91_kovács_és_társa_.xml"), "k91.xml");
  // The second company's name agrees in its first 15 characters: its own
  // file, not the first one overwritten. It has no K91 data: no K91 file.
  EXPECT_TRUE(fs::exists(dir + "21k71_kovács_és_társa__002.xml"));
  EXPECT_FALSE(fs::exists(dir + "21k91_kovács_és_társa__002.xml"));
  expectGolden(readFile(host("fajlok.txt")), "fajlok.txt", true);
}

TEST_F(WritersTest, EveryDocumentParsesAndReadsBackTheRecordsValues) {
  ASSERT_TRUE(M30XMLPREP(rt));
  onPerson("8234567890", "K");
  M30XML(rt);
  onPerson("8123456789");
  M30XML(rt);
  beginRun(rt);
  ASSERT_TRUE(kForm("001", "71"));
  ASSERT_TRUE(kForm("001", "91"));

  // The K person's file name drops the apostrophe, the quotes and the angle brackets, and turns
  // the ampersand into és.
  std::string m30 = host("m30xml/21m30_0001_obrien_és_kis.xml");
  std::string k71 = root + "/ANYK/21k71_kovács_és_társa_.xml";
  std::string k91 = root + "/ANYK/21k91_kovács_és_társa_.xml";
  for (const std::string& f : {m30, k71, k91}) {
    std::string why;
    EXPECT_TRUE(wellFormed(f, &why)) << f << "\n" << why;
  }
  std::string ns =
      "/*[local-name()='nyomtatvanyok' and namespace-uri()='" + std::string(kNamespace) + "']";
  EXPECT_EQ(xpath(m30, "count(" + ns + ")"), "1");
  // The M30 document carries the company name padded to the field's 40 characters, while the K71
  // field read below carries it trimmed.
  EXPECT_EQ(xpath(m30, "string(//*[local-name()='adozo']/*[local-name()='nev'])"),
            padUtf8("Kovács & Társa <Építő> Kft.", 40));  // at the field's full width
  EXPECT_EQ(mezo(m30, "0A0001C007A"), padUtf8("O'Brien & \"Kis\"", 25));
  EXPECT_EQ(mezo(m30, "0A0001C008A"), padUtf8("<Béla>", 25));
  EXPECT_EQ(xpath(k91, "string((//*[local-name()='munkavallalo'])[2]/*[local-name()='nev'])"),
            "O'Brien & \"Kis\" <Béla>");
  EXPECT_EQ(xpath(k71, "string((//*[local-name()='munkavallalo'])[1]/*[local-name()='nev'])"),
            "Dr. Árvíztűrő Tükörfúrógép");
  EXPECT_EQ(mezo(k71, "0A0001C004A"), "Kovács & Társa <Építő> Kft.");
  EXPECT_EQ(mezo(k71, "0A0001C023A"), "Őri \"Ödön\"");
  EXPECT_EQ(mezo(k71, "0A0001C024A"), "+36 1 234'5678");
  // D003 holds the person count passed to XMLFAJLBA: company 001 has one K71 person and two K91
  // persons.
  EXPECT_EQ(mezo(k71, "0A0001D003A"), "1");
  EXPECT_EQ(mezo(k91, "0A0001D003A"), "2");
  EXPECT_EQ(xpath(k71, "string(//*[local-name()='mezo'][@eazon='0B0001D0003CA'])"), "500000");

  // Every accented letter in every kind of place.
  rt::WorkAreas& a = rt.areas();
  // Both names become all the accented letters; the company name, cut to 15 characters (nine
  // lower-case letters, an underscore and five capitals), forms the file name.
  a.select("VALLAL");
  a.used().put(a.used().fieldPos("VNEV") - 1, rt::Value::str(rt::cp::fromUtf8(kAllAccents)));
  a.select("ORBEK");
  onPerson("8123456789");
  a.used().put(a.used().fieldPos("NEV") - 1, rt::Value::str(rt::cp::fromUtf8(kAllAccents)));
  a.used().flush();
  beginRun(rt);
  ASSERT_TRUE(kForm("001", "71"));
  std::string accents = root + "/ANYK/21k71_áéíóöőúüű_ÁÉÍÓÖ.xml";
  ASSERT_TRUE(wellFormed(accents));
  EXPECT_EQ(mezo(accents, "0A0001C004A"), kAllAccents);
  EXPECT_EQ(xpath(accents, "string(//*[local-name()='munkavallalo']/*[local-name()='nev'])"),
            kAllAccents);
}

TEST_F(WritersTest, AmountsZerosAndMonthsOfTheM30Document) {
  ASSERT_TRUE(M30XMLPREP(rt));
  onPerson("8123456789");
  M30XML(rt);
  std::string f = host("m30xml/21m30_0001_dr_Árvíztűrő_tü.xml");
  ASSERT_TRUE(wellFormed(f));
  // Zero amounts are left empty, except B65 and the columns of a month that has a base. Dates are
  // written as eight digits, and 0D0001C002A carries MAINAP.
  struct Case {
    const char* eazon;
    const char* value;
  } cases[] = {
      {"0B0001D0001A", "4500000"},                         // D1
      {"0B0001E0001A", ""},                                // a zero amount: empty
      {"0B0001B0065A", "0"},                               // B65 is written even when 0
      {"0C0001A0001A", "300000"},                          // January: base given
      {"0C0001B0001A", "55500"},   {"0C0001C0001A", "0"},  // with a base, the zero columns show 0
      {"0C0001B0002A", "0"},       {"0C0001A0003A", ""},   // March: no base, all four empty
      {"0C0001B0003A", ""},        {"0A0001C011A", "19800214"},
      {"0A0001C016A", "I"},        {"0D0001C002A", "20220120"},
  };
  for (const Case& c : cases) EXPECT_EQ(mezo(f, c.eazon), c.value) << c.eazon;
}

TEST_F(WritersTest, CatalogueLookupMatchesTheWholeNameAndReportsMissingOnes) {
  // A catalogue whose "[01]D1" row comes before the "D1" row, and without
  // the rows of "E1" and "dolgozo_neve".
  rt::Structure s = {{"SOR", 'C', 40, 0}, {"XMLKOD", 'C', 20, 0}};
  // The catalogue is rebuilt with three rows: every area is closed so the file can be removed and
  // created again, then openTables reopens the three main tables.
  rt.areas().closeAll();
  fs::remove(prg + "/xxx/seg21m30.dbf");
  ASSERT_TRUE(rt::createTable(rt, "xxx/seg21m30.dbf", s));
  openTables();
  {
    rt::WorkAreas& a = rt.areas();
    a.select(0);
    ASSERT_TRUE(a.use("xxx/seg21m30"));
    rt::WorkArea& w = a.used();
    // The first row ends in [01]D1, which contains D1, so matching on the tail alone would give
    // CSJ_D1 to D1. The third row starts with dolgozo_neve but is longer and must match nothing.
    for (auto [sor, kod] : {std::pair{"Családi [01]D1", "CSJ_D1"}, std::pair{"Bér D1", "JO_D1"},
                            std::pair{"dolgozo_neve_kiegeszites x", "HIBAS2"}}) {
      w.appendBlank();
      w.put(0, rt::Value::str(sor));
      w.put(1, rt::Value::str(kod));
    }
    w.flush();
    a.close();
  }
  std::vector<std::string> alerts;
  // Every field without a row raises its message: answer them all.
  for (int i = 0; i < 200; ++i) keys->look([&] { alerts.push_back(rt.screen().dump()); }).key(13);
  ASSERT_TRUE(M30XMLPREP(rt));
  onPerson("8123456789");
  M30XML(rt);
  std::string f = host("m30xml/21m30_0001_dr_Árvíztűrő_tü.xml");
  ASSERT_TRUE(wellFormed(f));
  EXPECT_EQ(mezo(f, "JO_D1"), "4500000");
  EXPECT_EQ(mezo(f, "CSJ_D1"), "0");  // "[01]D1": January has a base
  EXPECT_EQ(xpath(f, "count(//*[local-name()='mezo'][@eazon='HIBAS2'])"), "0");
  // Only the two catalogued fields with values are written: JO_D1 for D1 and CSJ_D1 for the
  // January column.
  EXPECT_EQ(xpath(f, "count(//*[local-name()='mezo'])"), "2");
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.front().find("Hiba a 21M30 munkaltato_neve sornál"), std::string::npos)
      << alerts.front();
}

// Within a run, a second document with the same name gets the company code as a suffix. M30XMLPREP
// starts a new run, after which the suffixed file from the earlier run is gone.
TEST_F(WritersTest, NoTwoDocumentsOfARunShareAName) {
  ASSERT_TRUE(M30XMLPREP(rt));
  // One person in two companies, each certificate number 1 (a run for one
  // tax identifier).
  onPerson("8123456789");
  M30XML(rt);
  rt.areas().select("ORBEK");
  rt::WorkArea& o = rt.areas().used();
  // The third record has the same tax identifier under company 002, so the name part and the
  // certificate number repeat.
  ASSERT_TRUE(o.locate("vkod='002'"));
  rt.areas().select("VALLAL");
  ASSERT_TRUE(rt.areas().used().seek(rt::Value::str("002")));
  rt.areas().select("ORBEK");
  M30XML(rt);
  EXPECT_TRUE(fs::exists(host("m30xml/21m30_0001_dr_Árvíztűrő_tü.xml")));
  EXPECT_TRUE(fs::exists(host("m30xml/21m30_0001_dr_Árvíztűrő_tü_002.xml")));
  // The next run starts over: its first document takes the plain name again.
  ASSERT_TRUE(M30XMLPREP(rt));
  EXPECT_FALSE(fs::exists(host("m30xml/21m30_0001_dr_Árvíztűrő_tü_002.xml")));
  onPerson("8123456789");
  M30XML(rt);
  EXPECT_TRUE(fs::exists(host("m30xml/21m30_0001_dr_Árvíztűrő_tü.xml")));
}

TEST_F(WritersTest, ADocumentThatCannotBeWrittenStopsTheRunWithAMessage) {
  // With a directory that does not exist, the single Enter answers the message, kForm fails, the
  // run is marked aborted and the file list keeps only its heading and blank line.
  rt.memvars().assign("FL_A_B", rt::Value::str("\\NINCS\\ILYEN"));
  std::string box;
  keys->look([&] { box = rt.screen().dump(); }).key(13);
  beginRun(rt);
  ASSERT_TRUE(openFileList(rt));
  EXPECT_FALSE(kForm("001", "71"));
  closeFileList(rt);
  EXPECT_TRUE(anykState(rt).aborted);
  EXPECT_NE(box.find("A fájl nem hozható létre"), std::string::npos) << box;
  EXPECT_NE(box.find("Könyvtár: \\NINCS\\ILYEN"), std::string::npos) << box;
  // The list keeps its heading only.
  EXPECT_EQ(readFile(host("fajlok.txt")),
            rt::cp::fromUtf8("Az alábbi ÁNYK fájlok készültek el:\r\n\r\n"));
  // A company without a qualifying person: no file, no line, no question.
  rt.memvars().assign("EPH", rt::Value::str(""));
  EXPECT_TRUE(kForm("001", "71"));
}

TEST_F(WritersTest, AnykStartsWithAnArgumentVectorWhereItIsInstalled) {
  std::string profile = root + "/profil", anyk = root + "/Program Files/abevjava";
  fs::create_directories(profile + "/.abevjava");
  fs::create_directories(anyk);
  setenv("USERPROFILE", profile.c_str(), 1);
  setenv("PUBLIC", (root + "/nyilvanos").c_str(), 1);
  std::string box;
  // Not installed: the operator is told, nothing is started.
  keys->look([&] { box = rt.screen().dump(); }).key(13);
  EXPECT_FALSE(ANYKM30NYIT(rt, "M30XML\\a b.xml"));
  EXPECT_NE(box.find("Ezen a gépen a programból nem nyitható meg az ÁNYK!"), std::string::npos);
  EXPECT_TRUE(started.empty());

  // The settings file names the installation directory under abevjava.path, and the start script
  // is created in it.
  writeFile(profile + "/.abevjava/abevjavapath.cfg", "# ANYK\r\nabevjava.path=" + anyk + "\r\n");
  writeFile(anyk + "/abevjava_start", "#!/bin/sh\n");
  EXPECT_TRUE(ANYKM30NYIT(rt, "M30XML\\a b & c.xml"));
  ASSERT_EQ(started.size(), 1u);
  // The document path is made absolute under the program directory, with backslashes turned into
  // slashes. It is passed as one argument, blanks and ampersand included, and the program starts
  // in the installation directory with a trailing slash.
  EXPECT_EQ(started[0],
            (std::vector<std::string>{anyk + "/abevjava_start",
                                      "cmd:file.import " + prg + "/M30XML/a b & c.xml"}));
  EXPECT_EQ(startedIn[0], anyk + "/");
}

// Backslash escapes are undone, separators become backslashes, surrounding blanks go and a
// trailing backslash is added: C\:/Program Files/abevjava becomes C:\Program Files\abevjava\.
TEST(SettingsPathTest, WindowsStyleValuesBecomeTheProgramsPaths) {
  struct Case {
    const char* value;
    const char* dir;
  } cases[] = {
      {"C\\:/Program Files/abevjava", "C:\\Program Files\\abevjava\\"},
      {"C\\:\\\\abevjava\\\\", "C:\\abevjava\\"},
      {"  D\\:/x  ", "D:\\x\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(settingsPath(c.value), c.dir) << c.value;
}

}  // namespace
}  // namespace anyk::test
