// The company picker, the print-range dialog and the file-name part.
#include <sstream>

#include "entry/list_fixture.h"

namespace entry::test {
namespace {

struct SelectTest : ListFixture {
  void SetUp() override {
    ListFixture::SetUp();
    for (const char* k : {"001", "003", "005", "007", "010", "012"})
      company(k, "Ceg " + rt::Bytes(k));
  }
  std::vector<rt::Bytes> marked() {
    std::vector<rt::Bytes> out;
    rt::WorkArea& v = area("vallal");
    for (v.goTop(); !v.eof(); v.skip(1))
      if (field("vallal", "FLAG") != " ") out.push_back(field("vallal", "VKOD"));
    return out;
  }
  using Codes = std::vector<rt::Bytes>;
};

TEST_F(SelectTest, PickerMarksBySpaceAllAndRange) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    Codes marked;
  };
  const int T = 'T';
  const Case cases[] = {
      {"nothing", {'K'}, {}},
      {"space on the first two, space again removes one",
       {' ', store::test::kDown, ' ', ' ', 'K'},
       {"001"}},
      {"all", {'m', 'K'}, {"001", "003", "005", "007", "010", "012"}},
      // 5 and 10 zero-filled by the fields' check; an earlier mark stays.
      {"range keeps earlier marks",
       {' ', T, '5', kEnter, '1', '0', kEnter, 'k'},
       {"001", "005", "007", "010"}},
      {"blank range marks nothing", {T, kEnter, kEnter, 'K'}, {}},
      // Up assigns the second code; Esc in the first keeps both.
      {"Esc in the range read keeps what was typed",
       {T, '3', kEnter, '7', store::test::kUp, kEsc, 'K'},
       {"003", "005", "007"}},
  };
  for (const Case& c : cases) {
    // Marks left from an earlier pick do not count.
    rt::WorkArea& v = area("vallal");
    ASSERT_TRUE(v.flock());
    for (v.goTop(); !v.eof(); v.skip(1)) v.put(v.fieldPos("FLAG") - 1, rt::Value::str("\xFE"));
    v.flush();
    v.unlock();
    for (int k : c.keys) keys->key(k);
    rt.areas().select("ORBEK");
    EXPECT_TRUE(UGYFELVAL(rt, 4, 15, 22, 65)) << c.what;
    EXPECT_EQ(keys->left(), 0u) << c.what;
    EXPECT_EQ(rt.areas().used().alias(), "ORBEK") << c.what;
    EXPECT_EQ(marked(), c.marked) << c.what;
  }
}

TEST_F(SelectTest, PickerScreenAndEsc) {
  std::string before = screen();
  std::vector<rt::Bytes> shown;
  snapRows(shown);
  std::vector<rt::Bytes> marked;
  keys->key(' ');
  snapRows(marked);
  keys->key(kEsc);
  UGYFELVAL(rt, 4, 15, 22, 65);
  EXPECT_EQ(rt.keyboard().lastKey(), kEsc);
  // The mark shows at once.
  EXPECT_EQ(at(marked, 5, 57, 1), "■");
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(at(shown, 4, 31, 18), "Ügyfél kiválasztás");
  EXPECT_EQ(at(shown, 20, 18, 45), "Kiválasztás - szóköz  Mindegyik - M  Kész - K");
  EXPECT_EQ(at(shown, 21, 18, 15), "Tól - ig    - T");
  // The list from column 22: code, name, mark; six companies fit, no arrow.
  EXPECT_EQ(at(shown, 5, 22, 11), "001 Ceg 001");
  EXPECT_EQ(at(shown, 5, 57, 1), " ");
  EXPECT_EQ(at(shown, 18, 20, 1), " ");
}

TEST_F(SelectTest, PickerArrowWhenTheCompaniesDoNotFit) {
  for (int i = 20; i < 35; ++i) company(rt::Bytes("0") + std::to_string(i), "Tobb");
  std::vector<rt::Bytes> shown;
  snapRows(shown);
  keys->key('K');
  UGYFELVAL(rt, 4, 15, 22, 65);
  EXPECT_EQ(shown.at(18)[20], '\x19');
}

// The default range is the companies present when the dialog opens: a
// start-up on an empty table left it blank, and every printout then
// printed nothing.
TEST_F(SelectTest, PrintRangeDefaultsToTheCompaniesPresentNow) {
  rt.memvars().declarePublic("KMINVKOD") = rt::Value::str("");
  rt.memvars().declarePublic("KMAXVKOD") = rt::Value::str("");
  keys->key(kEnter).key(kEnter);
  KIKNEK(rt, "21K71");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(rt::Bytes(rt.memvars().find("KVKOD1")->asStr()), "001");
  EXPECT_EQ(rt::Bytes(rt.memvars().find("KVKOD2")->asStr()), "012");
  EXPECT_EQ(rt::Bytes(rt.memvars().find("KMAXVKOD")->asStr()), "012");
}

TEST_F(SelectTest, PrintRangeAsksWhatTheKindNeeds) {
  struct Case {
    const char* kind;
    int fields;
    const char* title;
    int titleRow;
  };
  const Case cases[] = {{"21K91", 2, "21K91 sz. lista nyomtatása:", 12},
                        {"EKHO", 3, "Ekho igazolás nyomtatása:", 12},
                        {"JOV", 5, "Jövedelemigazolás nyomtatása:", 8}};
  rt.memvars().declarePublic("EV") = rt::Value::str("21");
  for (const Case& c : cases) {
    std::string shown;
    snap(shown);
    // Enter through every field; the XML question is answered I.
    // (a typed "i" fills the one-character field and ends the read).
    for (int i = 0; i < c.fields; ++i) keys->key(i == 4 ? 'i' : kEnter);
    rt::Memvars& m = rt.memvars();
    m.declarePrivate("KELLM30XML", rt::Value::str("N"));
    KIKNEK(rt, c.kind);
    EXPECT_EQ(keys->left(), 0u) << c.kind;
    std::vector<std::string> rows;
    std::istringstream in(shown);
    for (std::string l; std::getline(in, l);) rows.push_back(l);
    EXPECT_NE(rows[c.titleRow].find(c.title), std::string::npos) << shown;
    EXPECT_NE(rows[c.titleRow + 2].find("Cég: 001-tól  012-ig"), std::string::npos) << shown;
    bool asksId = shown.find("Adóazonosító (F1, ha üres, nem vizsgálja):") != std::string::npos;
    EXPECT_EQ(asksId, c.fields >= 3) << c.kind;
    bool asksXml = shown.find("ÁNYK 21M30 XML fájlok létrehozása [I/N]:") != std::string::npos;
    EXPECT_EQ(asksXml, c.fields == 5) << c.kind;
    if (c.fields == 5) {
      EXPECT_EQ(rt::Bytes(m.find("KELLM30XML")->asStr()), "I");
    }
  }
}

TEST_F(SelectTest, PrintRangeXmlQuestionRefusesOtherAnswersAndShowsItsHint) {
  rt.memvars().declarePublic("EV") = rt::Value::str("21");
  std::string hint, after;
  keys->key(kEnter).key(kEnter).key(kEnter).key(kEnter);
  snap(hint);
  keys->key('x').key(kEnter);  // refused: the cursor stays
  keys->key('n');
  KIKNEK(rt, "JOV");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(hint.find("Nem kötelező az M30 igazolást az ÁNYK nyomtatvánnyal kinyomtatni."),
            std::string::npos)
      << hint;
  EXPECT_EQ(rt::Bytes(rt.memvars().find("KELLM30XML")->asStr()), "N");
  // The dialog and its hint box are gone.
  EXPECT_EQ(screen().find("Nem kötelező"), std::string::npos);
}

TEST_F(SelectTest, PrintRangeForTheCurrentCompanyOnlyAsksNothing) {
  rt::Memvars& m = rt.memvars();
  m.declarePrivate("PPP", rt::Value::str("X"));
  rt::WorkArea& v = area("vallal");
  v.goTop();
  v.skip(2);
  KIKNEK(rt, "JOV");
  EXPECT_EQ(rt::Bytes(m.find("KVKOD1")->asStr()), "005");
  EXPECT_EQ(rt::Bytes(m.find("KVKOD2")->asStr()), "005");
}

TEST(Cegnevtisz, NamesMadeSafeForFileNames) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Alfa & Béta Kft.", "Alfa_és_Béta_Kft"},
      {"Kovács \"Bt\"      ", "Kovács_Bt"},
      {"O'Neil/Társa\\Kft", "ONeilTársaKf"},
      // Characters a file system refuses are dropped, not carried into the
      // name.
      {"A<B>C:D|E?F*G", "ABCDEFG"},
      {"Rövid", "Rövid"},
      {"   ", ""},
      {"Nagyon.Hosszu.Ceg.Neve.Kft.", "NagyonHosszuCeg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::cp::toUtf8(CEGNEVTISZ(rt::cp::fromUtf8(c.in))), c.out) << c.in;
}

}  // namespace
}  // namespace entry::test
