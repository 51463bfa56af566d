/*
 * Tests the list of titles and the title check, and the assembly of name and street lines into
 * fixed-width fields. It also tests the keys a pick window lets through and the character it
 * seeds, the printable address read from whichever table area is selected, and the public-space
 * type lookup. The address tests build their tables through the CalcTest fixture.
 */
#include "calc/names.h"

#include "calc/calc.h"
#include "fixture.h"
#include "runtime/lang/expr.h"

namespace calc::test {
namespace {

TEST(Titles, ListAndCheck) {
  ASSERT_EQ(TTITUL().size(), 11u);
  EXPECT_EQ(TTITUL().front(), "Dr.");
  EXPECT_EQ(TTITUL()[7], "Özv."_852);
  EXPECT_EQ(TTITUL().back(), "Prof.");
  struct Case {
    rt::Bytes value;
    bool want;
  };
  // A title field passes when blank or when it holds known titles joined by single blanks from the
  // first column. Letter case, a missing dot, a leading blank or titles run together all fail.
  const Case cases[] = {
      {"          ", true},  {"Dr.       ", true},     {"Dr. Dr.   ", true},
      {"Ifj. Dr.  ", true},  {"Özv. Dr.  "_852, true}, {"Prof.     ", true},
      {"dr.       ", false},  // letter case counts
      {"Dr        ", false}, {" Dr.      ", false},    {"Dr.Dr.    ", false},
      {"Id.", true},  // a field exactly as wide as the title
  };
  for (const Case& c : cases)
    EXPECT_EQ(titulusOk(c.value), c.want) << '"' << rt::cp::toUtf8(c.value) << '"';
}

TEST(NameLine, PartsJoinedAndPadded) {
  struct Case {
    std::optional<std::string_view> title;
    std::string_view family;
    std::string_view given;
    size_t width;
    std::string_view want;
  };
  // Each part is trimmed and the parts are joined by one blank, then padded or cut to the width. A
  // blank family name still leaves its separator, which gives the two blanks after the title.
  const Case cases[] = {
      {"Dr.       ", "Kiss          ", "János     "_852, 20, "Dr. Kiss János      "_852},
      {std::nullopt, "Kiss          ", "János     "_852, 12, "Kiss János  "_852},
      {"          ", "Kiss          ", "János     "_852, 12, "Kiss János  "_852},
      {"Dr.       ", "              ", "János     "_852, 12, "Dr.  János  "_852},  // two blanks
      {std::nullopt, "              ", "János     "_852, 8, "János   "_852},
      {std::nullopt, "              ", "          ", 4, "    "},
      {std::nullopt, "Nagy", "Zsófia Anna"_852, 8, "Nagy Zsó"_852},  // cut to the field
  };
  for (const Case& c : cases)
    EXPECT_EQ(nevSor(c.title, c.family, c.given, c.width), c.want) << rt::cp::toUtf8(c.want);
}

TEST(StreetLine, EmptyPartsKeepTheirBlanks) {
  rt::Bytes fo = "Fő"_852;
  // The building and staircase parts trim to empty but keep their separators, which gives the
  // three blanks after 12 in the short line.
  Cim c{fo, "utca    ", "12   ", "  ", "  ", "2    ", "5 "};
  EXPECT_EQ(utcaSor(c, 20), "Fő utca 12   2 5    "_852);
  // The long form labels only the parts that are filled.
  EXPECT_EQ(utcaHossz(c), "Fő utca 12 2 emelet 5 ajtó"_852);

  Cim all{"Petőfi Sándor"_852, "tér"_852, "1/a", "B", "3", "fszt", "12"};
  EXPECT_EQ(utcaHossz(all), "Petőfi Sándor tér 1/a B épület 3 lépcsőház fszt emelet 12 ajtó"_852);
  EXPECT_EQ(utcaSor(all, 30), "Petőfi Sándor tér 1/a B 3 fszt"_852);  // cut

  Cim none{"", "", "", "", "", "", ""};
  EXPECT_EQ(utcaSor(none, 8), "        ");
  // With every part empty, only the separators between the street, its type and the house number
  // are left.
  EXPECT_EQ(utcaHossz(none), "  ");
}

TEST(WindowKeys, PassingKeysAndTheSeedCharacter) {
  // Only the listed key codes pass the window; a plain letter, other control codes and negative
  // codes do not.
  for (int k : {28, 13, 9, 3, 27, 5, 24}) EXPECT_TRUE(passingKey(k)) << k;
  for (int k : {int{'a'}, 4, 19, 32, -1}) EXPECT_FALSE(passingKey(k)) << k;
  EXPECT_EQ(seedChar('K'), 'K');
  // A single-byte code-page letter seeds the search just as an ASCII letter does.
  EXPECT_EQ(seedChar(static_cast<unsigned char>("Ő"_852[0])), "Ő"_852[0]);
  EXPECT_EQ(seedChar(' '), std::nullopt);
  EXPECT_EQ(seedChar(286), std::nullopt);  // Alt+A
  EXPECT_EQ(seedChar(-1), std::nullopt);   // F2
}

class Addresses : public CalcTest {};

// Each table stores the street in its own layout: ORBEK takes its name from koztnev, so the
// unrelated text in utca never shows up.
TEST_F(Addresses, PrintableAddressOfAPersonAndOfACompany) {
  table("vallal", "VALLAL",
        {{"vkod", 'C', 3},
         {"utca", 'C', 25},
         {"kozter", 'C', 8},
         {"hazszam", 'C', 5},
         {"epulet", 'C', 2},
         {"lepcso", 'C', 2},
         {"emelet", 'C', 5},
         {"ajto", 'C', 2}},
        {{"001", "Fő"_852, "utca", "12", "", "", "2", "5"}});
  table("orbek21", "ORBEK",
        {{"vkod", 'C', 3},
         {"utca", 'C', 50},
         {"koztnev", 'C', 25},
         {"kozter", 'C', 15},
         {"hazszam", 'C', 5},
         {"epulet", 'C', 2},
         {"lepcso", 'C', 2},
         {"emelet", 'C', 5},
         {"ajto", 'C', 2}},
        {{"001", "egészen más sor"_852, "Kossuth Lajos", "utca", "3", "A", "", "", ""}});
  EXPECT_EQ(UTCAHOSSZ(rt), "Kossuth Lajos utca 3 A épület"_852);
  // The certificates take the company's text with `vallal` selected for the
  // call only.
  int vallal = rt.areas().lookup("VALLAL");
  // with() runs the call in the VALLAL area and then restores the previous selection, which the
  // next line checks.
  EXPECT_EQ(rt.areas().with(vallal, [&] { return UTCAHOSSZ(rt); }),
            "Fő utca 12 2 emelet 5 ajtó"_852);
  EXPECT_EQ(rt.areas().current(), rt.areas().lookup("ORBEK"));
  registerCalcFunctions(rt);
  // After registration the same function can be called from expression text and reads the area
  // that is current.
  EXPECT_EQ(rt::evalText(rt, "UTCAHOSSZ()").asStr(), "Kossuth Lajos utca 3 A épület"_852);
  rt.areas().select("VALLAL");
  EXPECT_EQ(UTCAHOSSZ(rt), "Fő utca 12 2 emelet 5 ajtó"_852);
}

TEST_F(Addresses, PublicSpaceTypeLookup) {
  // The ORBEK area is opened last, so it stays selected while KOZTER is looked up.
  table("kozter", "KOZTER", {{"kozternev", 'C', 15}}, {{"utca"}, {"tér"_852}, {"postafiók"_852}});
  table("orbek21", "ORBEK", {{"vkod", 'C', 3}}, {{"001"}});
  int before = rt.areas().current();
  struct Case {
    rt::Bytes value;
    bool known, ok;
  };
  // known is the KOZTERELL result, and ok is the kozterOk result.
  const Case cases[] = {
      {"utca    ", true, true},         // a company's 8-wide field
      {"utca           ", true, true},  // a person's 15-wide field
      {"tér     "_852, true, true},
      {"ut      ", false, false},  // its trailing blanks count
      {"        ", false, false},  // a blank matches only a blank name
      {"Utca    ", false, false},
      {"postafiók      "_852, true, false},  // known, but never an address
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOZTERELL(rt, rt::Value::str(c.value)), c.known) << rt::cp::toUtf8(c.value);
    EXPECT_EQ(kozterOk(rt, rt::Value::str(c.value)), c.ok) << rt::cp::toUtf8(c.value);
    // Neither lookup may leave another area selected.
    EXPECT_EQ(rt.areas().current(), before);
  }
}

}  // namespace
}  // namespace calc::test
