// The person form: its pages and menu, the checks wired to its fields, the
// hint boxes, the name and address windows.
#include <string>
#include <vector>

#include "person_fixture.h"
#include "runtime/ui/get.h"

namespace entry::test {
namespace {

// Key codes as the keyboard reports them; Down (24) is written out where it is used.
constexpr int kEnter = 13, kEsc = 27, kPgDn = 3, kHome = 1;

class PersonForm : public PersonFormTest {
 protected:
  // The field of GETLIST bound to the image.
  rt::Get* field(const std::string& image) {
    // On a miss this reports a non-fatal failure and returns null, so callers follow it with
    // ASSERT_NE before dereferencing.
    for (auto& g : rt.gets().list())
      if (g->name() == image) return g.get();
    ADD_FAILURE() << image << " is not on the page";
    return nullptr;
  }
  std::string menuRow() { return row(24); }
  // The label given to drawPersonPage, as code page 852 bytes.
  rt::Bytes button = "Eltartottak adatai"_852;
};

TEST_F(PersonForm, NewRecordWalksAllSixPagesAndIsStoredOnlyFromTheLast) {
  asNew();
  set("XVKOD", "001");
  set("XSZEMSZAM", "8000000008");
  set("XNYILAT", "M");
  set("XASZJELL", "E");
  set("XNEME", "1");
  std::vector<std::string> menus;
  // Each pass leaves the page with PgDn, checks the page number in row 1 at column 78 (page 3
  // shows "03") and the key in row 2 from page 2 on, records the menu, and answers K for the next
  // page or, on page 6, T to store.
  for (int page = 1; page <= 6; ++page) {
    keys->key(kPgDn);
    // The quarterly K91 amounts are closed without an EKHO take-over, so the
    // walk stops on the limit before them; Enter leaves the page from there.
    if (page == 6) keys->key(kEnter);
    keys->look([&, page] {
      EXPECT_EQ(text(1, 78, 2), (page < 10 ? "0" : "") + std::to_string(page));
      if (page > 1) {
        EXPECT_EQ(text(2, 7, 3), "001");
        EXPECT_EQ(text(2, 66, 10), "8000000008");
      }
      menus.push_back(menuRow());
    });
    keys->key(page < 6 ? 'K' : 'T');
  }
  // The keys are all queued before the form runs; a last key other than Esc means the record went
  // through the store.
  DBEDGET2(rt);
  EXPECT_NE(rt.keyboard().lastKey(), kEsc);
  EXPECT_EQ(keys->left(), 0u);
  ASSERT_EQ(menus.size(), 6u);
  EXPECT_EQ(menus[0], "Javít   Következő kép");
  for (int p = 1; p < 5; ++p) EXPECT_EQ(menus[p], "Javít   Következő kép   Előző kép") << p;
  EXPECT_EQ(menus[5], "Javít   Előző kép   Tárolás");
  // The store computed the derived amounts from the images.
  EXPECT_NE(rt.memvars().find("KKULALAP"), nullptr);
}

TEST_F(PersonForm, ModificationShowsPagesWithoutReadingAndStoresFromAny) {
  rt.areas().select("ORBEK");
  store::INI(rt);
  set("XNEV", "Kiss Anna");
  set("XJOVEDELEM", 120000);
  set("XONALLOTEV", 1000);
  set("XONALLKTG", 400);
  // In a modification the first page's menu already offers storing, unlike the new record's first
  // page.
  keys->look([&] {
        EXPECT_EQ(menuRow(), "Javít   Következő kép   Tárolás");
        EXPECT_NE(row(3).find("Kiss Anna"), std::string::npos);
        EXPECT_NE(row(11).find("120000"), std::string::npos);
      })
      .key('K')
      .look([&] {
        EXPECT_EQ(menuRow(), "Javít   Következő kép   Előző kép   Tárolás");
        // Before the page is read, the computed cost field stays blank; after J and PgDn it shows
        // 600, the 1000 of XONALLOTEV less the 400 of XONALLKTG.
        EXPECT_EQ(text(4, 69, 9), "         ");  // shown only: no income beside the cost
      })
      .key('J')
      .key(kPgDn)
      .look([&] { EXPECT_EQ(text(4, 69, 9), "      600"); })
      .key(kEsc);
  DBEDGET2(rt);
  EXPECT_EQ(rt.keyboard().lastKey(), kEsc);
  EXPECT_EQ(keys->left(), 0u);
}

TEST_F(PersonForm, SearchFormHasOnePageSkipsChecksButNotSex) {
  rt.areas().select("ORBEK");
  store::INI(rt);
  flag("KERESES", true);
  set("XSZEMSZAM", "12");  // no check digit: not looked at in a search
  // Even with XSZEMSZAM lacking a check digit, PgDn stops on XNEME: in a search the sex is still
  // checked while the other checks are skipped.
  keys->key(kPgDn)
      .look([&] {
        ASSERT_NE(rt.gets().active(), nullptr);
        EXPECT_EQ(rt.gets().active()->name(), "XNEME");
      })
      .type("2")
      .key(kPgDn);
  DBEDGET2(rt);
  EXPECT_NE(rt.keyboard().lastKey(), kEsc);
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(str("XNEME"), "2");
  EXPECT_EQ(row(24), "");  // no page menu
}

// Every amount check of the form, at its boundary, through the field it is
// wired to.
TEST_F(PersonForm, AmountChecksAtTheirBoundaries) {
  // One amount check: the page drawn, the field checked, the images that the check reads (set
  // first), the value tried and the verdict expected.
  struct Case {
    int page;
    const char* field;
    std::vector<std::pair<const char*, double>> others;
    double value;
    bool ok;
  };
  const double f = 55800, h = 33335;
  // Worked boundaries: with XCSJKA03 = 1000, 197 passes and 198 fails. XMVKTG4GY allows 300 − 100
  // = 200. XDIJMV4GY allows 1000 − 400 = 600, so 601 fails. With both 9.5 % bases at 1000,
  // XEKHOS_95 takes 190 but not 95.
  const Case cases[] = {
      {4, "XROKKANT", {}, 0, true},
      {4, "XROKKANT", {}, 12 * f, true},
      {4, "XROKKANT", {}, 3 * f, true},
      {4, "XROKKANT", {}, 55801, false},
      {4, "XROKKANT", {}, 13 * f, false},
      {4, "XELSOHAZKE", {}, 12 * h, true},
      {4, "XELSOHAZKE", {}, 12 * h + 1, false},
      {5, "XCSJKJ03", {{"XCSJKA03", 1000}}, 197, true},
      {5, "XCSJKJ03", {{"XCSJKA03", 1000}}, 198, false},
      {5, "XCSJKJ12", {{"XCSJKA12", 0}}, 12, true},
      {5, "XCSJKJ12", {{"XCSJKA12", 0}}, 13, false},
      {5, "XCSJKK07", {{"XCSJKJ07", 500}}, 500, true},
      {5, "XCSJKK07", {{"XCSJKJ07", 500}}, 501, false},
      {6, "XEKHO1_15", {{"XEKHO1B15", 0}}, 0, true},
      {6, "XEKHO1_15", {{"XEKHO1B15", 1000}}, 164, true},
      {6, "XEKHO1_15", {{"XEKHO1B15", 1000}}, 165, false},
      {6, "XEKHO1_95", {{"XEKHO1B95", 1000}}, 81, true},
      {6, "XEKHO1_95", {{"XEKHO1B95", 1000}}, 109, true},
      {6, "XEKHO1_95", {{"XEKHO1B95", 1000}}, 80, false},
      {6, "XEKHO1_95", {{"XEKHO1B95", 1000}}, 110, false},
      {6, "XEKHO3_EG", {{"XEKHO3BEG", 1000}}, 110, false},
      {6, "XEKHO2_95", {{"XEKHO2B95", 1000}}, 0, true},
      {1, "XJOVED4GY", {{"XJOVEDELEM", 500}}, 500, true},
      {1, "XJOVED4GY", {{"XJOVEDELEM", 500}}, 501, false},
      {1, "XMVKTGBIZN", {{"XMVKTGTER", 300}}, 301, false},
      {1, "XMVKTG4GY", {{"XMVKTGTER", 300}, {"XMVKTGBIZN", 100}}, 200, true},
      {1, "XMVKTG4GY", {{"XMVKTGTER", 300}, {"XMVKTGBIZN", 100}}, 201, false},
      {2, "XINGBERBE", {{"XONALLOTEV", 1000}}, 1001, false},
      {2, "XHOKBEV", {{"XONALLOTEV", 1000}}, 1000, true},
      {2, "XDIJMV4GY", {{"XDIJMVBEV", 1000}, {"XDIJMVKTG", 400}}, 601, false},
      {2, "XKULFH4GY", {{"XKULFHIANY", 1000}, {"XKULFHKTG", 400}}, 600, true},
      // The 9.5 % total counts line 3.2 only where the EKHO was not taken over.
      {6, "XEKHOS_95", {{"XEKHO1B95", 1000}, {"XEKHO2B95", 1000}}, 190, true},
      {6, "XEKHOS_95", {{"XEKHO1B95", 1000}, {"XEKHO2B95", 1000}}, 95, false},
  };
  // INI clears every image before each case, so no case inherits another's values. The page is
  // drawn only after the images are set, and its GETLIST is cleared afterwards, so the next draw
  // starts empty.
  for (const Case& c : cases) {
    store::INI(rt);
    for (const auto& [name, v] : c.others) set(name, v);
    set(c.field, c.value);
    drawPersonPage(rt, c.page, false, button);
    rt::Get* g = field(c.field);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->evalValid(rt), c.ok) << c.field << " = " << c.value;
    rt.gets().clearGets();
  }
}

TEST_F(PersonForm, CodeFieldsAcceptOnlyTheirCodes) {
  struct Case {
    int page;
    const char* field;
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {6, "XFAJTA71", "110", true},  {6, "XFAJTA71", "322", true},  {6, "XFAJTA71", "   ", true},
      {6, "XFAJTA71", "115", false}, {6, "XFAJTA71", "410", false}, {6, "XFAJTA71", "021", false},
      {6, "XFAJTA71", "1  ", false}, {6, "XOK71_1", "6", true},     {6, "XOK71_1", "7", false},
      {6, "XEKHO_AV2", "X", true},   {6, "XEKHO_AV3", "Y", false},  {4, "XELSOHH05", "0", true},
      {4, "XELSOHH05", "4", false},  {4, "XELSOHNYIL", " ", true},  {1, "XASZJELL", "H", true},
      {1, "XASZJELL", "X", false},   {1, "XVANHOZOTT", " ", true},  {1, "XVANHOZOTT", "J", false},
      {1, "XNEME", " ", false},      {1, "XNEME", "2", true},
  };
  for (const Case& c : cases) {
    store::INI(rt);
    set(c.field, rt::Bytes(c.value));
    drawPersonPage(rt, c.page, false, button);
    rt::Get* g = field(c.field);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->evalValid(rt), c.ok) << c.field << " = '" << c.value << "'";
    rt.gets().clearGets();
  }
}

TEST_F(PersonForm, DuplicateKeyIsRefusedInTheKindField) {
  // A record with key 001, 8000000008, M is written straight into ORBEK. The seek on order 2
  // confirms that the key index holds it as "001" + "8000000008" + "M" = "0018000000008M".
  rt::WorkArea& a = rt.areas().used();
  a.appendBlank();
  a.put(a.fieldPos("VKOD") - 1, rt::Value::str("001"));
  a.put(a.fieldPos("SZEMSZAM") - 1, rt::Value::str("8000000008"));
  a.put(a.fieldPos("NYILAT") - 1, rt::Value::str("M"));
  a.flush();
  a.setOrder(2);
  ASSERT_TRUE(a.seek(rt::Value::str("0018000000008M"), false));
  a.setOrder(1);
  asNew();
  set("XVKOD", "001");
  set("XSZEMSZAM", "8000000008");
  drawPersonPage(rt, 1, false, button);
  set("XNYILAT", "K");
  // The same person with kind K is a different key and passes; kind M repeats the stored key, and
  // the check's message box is answered with Enter.
  EXPECT_TRUE(field("XNYILAT")->evalValid(rt));
  set("XNYILAT", "M");
  keys->look([&] { EXPECT_NE(rt.screen().dump().find("Ez már volt."), std::string::npos); })
      .key(kEnter);
  EXPECT_FALSE(field("XNYILAT")->evalValid(rt));
  rt.gets().clearGets();
}

TEST_F(PersonForm, HintBoxOpensOnEntryAndClosesWhenLeft) {
  store::INI(rt);
  drawPersonPage(rt, 6, false, button);
  std::string before = rt.screen().dump();
  rt::Get* hat = field("XEKHOHAT");
  // Entering the limit field opens its hint box on rows 17–19; a passing check closes it and
  // restores the screen exactly.
  ASSERT_TRUE(hat->evalWhen(rt));
  EXPECT_NE(row(17).find("Ekho felső határ"), std::string::npos);
  EXPECT_NE(row(19).find("2 - 250 millió"), std::string::npos);
  // No FEOR code: any limit passes, and the box still closes.
  set("XEKHOHAT", "7");
  EXPECT_TRUE(hat->evalValid(rt));
  EXPECT_EQ(rt.screen().dump(), before);
  // A refused value leaves the box with the cursor.
  set("XEKHOFEOR", "1234");
  // With a FEOR code set, limit 7 is refused and the box stays open; limit 3 passes and closes it.
  hat->evalWhen(rt);
  EXPECT_FALSE(hat->evalValid(rt));
  EXPECT_NE(row(17).find("Ekho felső határ"), std::string::npos);
  set("XEKHOHAT", "3");
  EXPECT_TRUE(hat->evalValid(rt));
  EXPECT_EQ(rt.screen().dump(), before);
  rt.gets().clearGets();
}

TEST_F(PersonForm, HintBoxKeepsToTheScreenAndNamesItsTitle) {
  // A box that would run past column 79 moves left.
  GET_MESS(rt, "be", {"Cím"_852, "egy hosszabb sor"_852}, 5, 70);
  EXPECT_EQ(text(5, 58, 1), "┌");
  EXPECT_EQ(text(5, 78, 1), "┐");
  EXPECT_NE(row(5).find("Cím"), std::string::npos);
  EXPECT_NE(row(6).find("egy hosszabb sor"), std::string::npos);
  EXPECT_EQ(text(7, 58, 1), "└");
  GET_MESS(rt, "ki");
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(row(7), "");
  // Closing again gives back nothing twice.
  rt.screen().say(5, 60, "x");
  // A second "ki" has no saved screen left to restore, so the x written at column 60 stays.
  GET_MESS(rt, "ki");
  EXPECT_EQ(row(5).find("x"), 60u);
}

TEST_F(PersonForm, NameWindowListsTheTitlesAndBuildsTheLine) {
  asNew();
  // The last key K counts as the first letter typed, so typing "ovács" yields "Kovács". The
  // lowercase title "dr." is refused with the list of allowed titles, and Home then overwrites it
  // with "Dr.".
  rt.keyboard().setLastKey('K');
  std::string titles;
  keys->type("ovács"_852)
      .key(kEnter)
      .type("János"_852)
      .key(kEnter)
      .type("dr.")
      .key(kEnter)
      .look([&] { titles = rt.screen().dump(); })
      .key(kEnter)
      .key(kHome)
      .type("Dr.")
      .key(kEnter);
  EXPECT_TRUE(VEZ_UTO(rt, "Dolgozó neve"_852, 5, 2, {"XNEV", "XGROF", "XVEZNEV", "XUTONEV"}));
  EXPECT_EQ(keys->left(), 0u);
  for (const char* t :
       {"Dr.", "Dr. Dr.", "Dr. Pr.", "Id. Dr.", "Ifj.", "Özv. Dr.", "Prof.", "Csak ezek lehetnek"})
    EXPECT_NE(titles.find(t), std::string::npos) << t;
  rt::Bytes want = "Dr. Kovács János"_852;
  want.resize(40, ' ');
  EXPECT_EQ(str("XNEV"), want);
  EXPECT_EQ(row(6), "");  // the window is gone
}

TEST_F(PersonForm, NameWindowPassesOnAndKeepsTheLineOnEsc) {
  asNew();
  set("XNEV", "Régi Név"_852);
  // With Enter as the last key the window passes on and leaves the name as it was. In the second
  // call the last key x opens the surname as "xÚj", and Esc in the next part drops only that part;
  // the combined line in XNEV is not rebuilt.
  rt.keyboard().setLastKey(kEnter);
  EXPECT_TRUE(VEZ_UTO(rt, "Dolgozó neve"_852, 5, 2, {"XNEV", "XGROF", "XVEZNEV", "XUTONEV"}));
  EXPECT_EQ(imageText(rt, "XNEV").substr(0, 8), "Régi Név"_852);
  rt.keyboard().setLastKey('x');
  keys->type("Új"_852).key(kEnter).type("Ági"_852).key(kEsc);
  VEZ_UTO(rt, "Születési név"_852, 8, 2, {"XNEV", "", "XVEZNEV", "XUTONEV"});
  EXPECT_EQ(imageText(rt, "XNEV").substr(0, 8), "Régi Név"_852);
  // The part left before Esc keeps what was typed; the one Esc left does not.
  EXPECT_EQ(imageText(rt, "XVEZNEV").substr(0, 3), "xÚj"_852);
  EXPECT_TRUE(calc::isEmpty(image(rt, "XUTONEV")));
}

TEST_F(PersonForm, StreetLineKeepsTheBlanksOfEmptyParts) {
  asNew();
  // The last key F begins the name with "Fő". The unknown type "xyz" keeps the cursor on XKOZTER.
  // The two parts left empty keep their blanks in the line: "Fő utca 12   2 5", padded to 50.
  rt.keyboard().setLastKey('F');
  keys->type("ő"_852)
      .key(kEnter)
      .type("xyz")
      .key(kEnter)
      .look([&] { EXPECT_EQ(rt.gets().active()->name(), "XKOZTER"); })
      .key(kHome)
      .type("utca")
      .key(kEnter)
      .type("12")
      .key(kEnter)
      .key(kEnter)
      .key(kEnter)
      .type("2")
      .key(kEnter)
      .type("5")
      .key(kEnter);
  EXPECT_TRUE(KOZ_TER(rt, "Cím részletezése"_852, 10, 2));
  EXPECT_EQ(keys->left(), 0u);
  rt::Bytes want = "Fő utca 12   2 5"_852;
  want.resize(50, ' ');
  EXPECT_EQ(str("XUTCA"), want);
}

TEST_F(PersonForm, NameFieldHintShowsWhileTheReaderWaits) {
  asNew();
  rt::GetList list;
  // XNEV is read with NEVGET, which shows the name hint on row 7 while it waits. Down moves on to
  // XSZULHELY without opening the name window, so XVEZNEV stays empty, and Enter on the last field
  // ends the read.
  rt::GetDef d = rt::memvarGet(3, 7, "XNEV");
  d.reader = NEVGET;
  d.valid = [](rt::Runtime& r, rt::Get&) {
    return VEZ_UTO(r, "Dolgozó neve"_852, 5, 2, {"XNEV", "XGROF", "XVEZNEV", "XUTONEV"});
  };
  list.push_back(makeGet(rt, d));
  list.push_back(makeGet(rt, rt::memvarGet(4, 7, "XSZULHELY")));
  keys->look([&] { EXPECT_NE(row(7).find("Ha a mezőbe elkezd adatot"), std::string::npos); })
      .key(24)  // Down passes on
      .key(kEnter);
  rt.gets().readModal(list);
  EXPECT_EQ(row(7), "");
  EXPECT_TRUE(calc::isEmpty(image(rt, "XVEZNEV")));
}

}  // namespace
}  // namespace entry::test
