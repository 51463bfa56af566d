// The take-over's rules on small payroll directories: one company per case,
// all taken over in one run, each company's yearly record checked.
#include <functional>

#include "import/fixture.h"

namespace import::test {
namespace {

// The single person id used in every case.
const std::string P = "8123456780";
// A default date serves as the leaving date of an open relation.
const rt::Value kOpen = rt::Value::date(rt::Date{});

// build fills a fresh company from company(). nums and texts are expected values read with num()
// and text(). record false expects no yearly record at that company.
struct Case {
  const char* name;
  std::function<void(payroll::Company&)> build;
  std::vector<std::pair<const char*, double>> nums;
  std::vector<std::pair<const char*, const char*>> texts;
  bool record = true;  // the person gets a yearly record
};

// munkaber and szjaalap get the same amount, and more is appended after them.
Row pay(double munkaber, Row more = {}) {
  Row r = {{"munkaber", N(munkaber)}, {"szjaalap", N(munkaber)}};
  r.insert(r.end(), more.begin(), more.end());
  return r;
}

// relA ended on 31 May, relB (chosen) from 1 June with carried-over data
// up to May filed under it.
void carriedToMay(payroll::Company& c) {
  // Under relation 01, months 1 to 5 pay 1000 each, with utbjalap 1000 and utbjar 185. Under 02,
  // months 6 and 7 pay 2000 each. The carried rows for April and May are filed under 02.
  c.tagalk = {ImportFixture::relation(P, "1", "01", D(2020, 1, 1), D(2021, 5, 31)),
              ImportFixture::relation(P, "1", "02", D(2021, 6, 1), kOpen)};
  for (int m = 1; m <= 5; ++m)
    c.alktb.push_back(ImportFixture::month(P, "1", "01", m,
                                           pay(1000, {{"utbjalap", N(1000)}, {"utbjar", N(185)}})));
  for (int m = 6; m <= 7; ++m) c.alktb.push_back(ImportFixture::month(P, "1", "02", m, pay(2000)));
  c.hozot = {ImportFixture::month(P, "1", "02", 4, {{"a014", N(400)}, {"a391", N(6000)}}),
             ImportFixture::month(P, "1", "02", 5,
                                  {{"a014", N(500)}, {"a391", N(6000)}, {"a401", N(7000)}})};
}

// Built once and returned by reference. A case's position fixes its company code through code(),
// so reordering cases changes codes only, not results.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"open relation gives M",
       [](payroll::Company& c) {
         // January pay of 300000 with szja 45000 gives JOVEDELEM and SZCTV1_3 of 300000 and ELOLEG
         // of 45000. The default citizenship 348 reads as "magyar" and "HU", and LEANYNEV comes
         // from the nev field.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 3, 1), kOpen)};
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(300000, {{"szja", N(45000)}}))};
       },
       {{"JOVEDELEM", 300000}, {"ELOLEG", 45000}, {"SZCTV1_3", 300000}},
       {{"NYILAT", "M"},
        {"ASZJELL", "E"},
        {"ALLAMPOLG", "magyar"},
        {"ALLAMKOD", "HU"},
        {"LEANYNEV", "Kiss Ágnes"}}},
      {"ended within the year, type 2, gives E",
       [](payroll::Company& c) {
         // Same dates as the next case: only the relation type, 2 here against 1 there, turns E
         // into K.
         c.tagalk = {ImportFixture::relation(P, "2", "01", D(2015, 1, 1), D(2021, 6, 30))};
         c.alktb = {ImportFixture::month(P, "2", "01", 1, pay(1000))};
       },
       {{"JOVEDELEM", 1000}},
       {{"NYILAT", "E"}}},
      {"ended within the year, type 1, gives K",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), D(2021, 6, 30))};
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(1000))};
       },
       {},
       {{"NYILAT", "K"}}},
      {"open relation of type 5 is the second case, K",
       [](payroll::Company& c) {
         // A member month in tagtb with joved 700 shows up as NEMONALLO 700.
         c.tagalk = {ImportFixture::relation(P, "5", "01", D(2015, 1, 1), kOpen)};
         c.tagtb = {ImportFixture::month(P, "5", "01", 2, {{"joved", N(700)}})};
       },
       {{"NEMONALLO", 700}},
       {{"NYILAT", "K"}}},
      {"relations back to back are both read",
       [](payroll::Company& c) {
         // 01 ends on 30 June and 02 starts on 1 July, so both are read: 100000 + 200000 = 300000.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2019, 1, 1), D(2021, 6, 30)),
                     ImportFixture::relation(P, "1", "02", D(2021, 7, 1), kOpen)};
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(100000)),
                    ImportFixture::month(P, "1", "02", 7, pay(200000))};
       },
       {{"JOVEDELEM", 300000}},
       {{"NYILAT", "M"}}},
      {"a gap between relations leaves the first unread",
       [](payroll::Company& c) {
         // 02 starts on 15 July, leaving a gap, so only its 200000 is counted.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2019, 1, 1), D(2021, 6, 30)),
                     ImportFixture::relation(P, "1", "02", D(2021, 7, 15), kOpen)};
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(100000)),
                    ImportFixture::month(P, "1", "02", 7, pay(200000))};
       },
       {{"JOVEDELEM", 200000}}},
      {"a relation starting after the year is read but never chosen",
       [](payroll::Company& c) {
         // The second relation starts on 3 January 2022, but its December month is still read: 100
         // + 50 = 150. NYILAT K follows the first relation, which ended in October.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2019, 1, 1), D(2021, 10, 31)),
                     ImportFixture::relation(P, "1", "02", D(2022, 1, 3), kOpen)};
         c.alktb = {ImportFixture::month(P, "1", "01", 2, pay(100)),
                    ImportFixture::month(P, "1", "02", 12, pay(50))};
       },
       {{"JOVEDELEM", 150}},
       {{"NYILAT", "K"}}},
      {"carried over to May: earlier relation's months up to May add nothing",
       carriedToMay,
       {{"JOVEDELEM", 4000 + 500},
        {"CSJKA05", 1000 + 7000},
        {"CSJKA04", 6000},
        {"CSJKJ05", 185},
        {"CSJKL05", 185}},
       {{"VANHOZOTT", "I"}}},
      {"family block: allowance by children and the amount used",
       [](payroll::Company& c) {
         // Two children and 100000 of allowance used. GYERKEDV expects 266660, the same as
         // GYERKEDV(2, 2, 0) below. GYERK30 is the 100000 used, and ROKKANT is fogyatek's 7450.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         c.alktb = {ImportFixture::month(P, "1", "01", 1,
                                         pay(300000, {{"gyerek", N(2)},
                                                      {"kedvgyer", N(2)},
                                                      {"gyerkedv", N(100000)},
                                                      {"fogyatek", N(7450)}}))};
       },
       {{"GYERKEDV", 266660}, {"GYERK30", 100000}, {"ROKKANT", 7450}}},
      {"first marriage claimed alone",
       [](payroll::Company& c) {
         // A claim of 16666 reads as "1". The March month sets ELSOHH03 while ELSOHH01 stays "0",
         // and the spouse's two names are joined with a space.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen,
                                             {{"elsohazft", N(16666)},
                                              {"elsohvnev", S("Nagy")},
                                              {"elsohunev", S("Péter")},
                                              {"elsohadoa", S("8111111110")}})};
         c.alktb = {ImportFixture::month(
             P, "1", "01", 3, pay(300000, {{"elsohazmx", N(33335)}, {"elsohazke", N(16666)}}))};
       },
       {{"ELSOHAZKE", 33335}, {"ELSOHAZ30", 16666}},
       {{"ELSOHNYIL", "1"},
        {"ELSOHH03", "1"},
        {"ELSOHH01", "0"},
        {"ELSOHNEV", "Nagy Péter"},
        {"ELSOHADOA", "8111111110"}}},
      {"first marriage 16665 is shared",
       [](payroll::Company& c) {
         // 16665, one less than the case above, reads as "2", and so does May's flag.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen,
                                             {{"elsohazft", N(16665)}})};
         c.alktb = {ImportFixture::month(P, "1", "01", 5, pay(1, {{"elsohazke", N(16665)}}))};
       },
       {},
       {{"ELSOHNYIL", "2"}, {"ELSOHH05", "2"}}},
      {"first marriage 33335 is shared",
       [](payroll::Company& c) {
         // 33335, the KELSOHAZ value set in the fixture, also reads as "2".
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen,
                                             {{"elsohazft", N(33335)}})};
         c.alktb = {ImportFixture::month(P, "1", "01", 5, pay(1, {{"elsohazke", N(33335)}}))};
       },
       {},
       {{"ELSOHNYIL", "2"}}},
      {"dividend tax counts whatever the month rule",
       [](payroll::Company& c) {
         carriedToMay(c);
         // The dividend is filed in March under relation 01, which carriedToMay does not choose.
         // Its 150 of tax still lands in OSZT16A, while OSZT16, OSZT16P and OSZT16L stay 0.
         c.egyeb = {ImportFixture::month(P, "1", "01", 3,
                                         {{"ktgkod", S("305")},
                                          {"alapkezi", S("3")},
                                          {"joved", N(1000)},
                                          {"forrado", N(150)},
                                          {"szja", N(150)},
                                          {"eoszteloa", N(200)}})};
       },
       {{"OSZT16", 0}, {"OSZT16P", 0}, {"OSZT16A", 150}, {"OSZT16L", 0}}},
      {"dividend of the chosen relation",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // Under the chosen relation the full 1000 counts. OSZT16L is 250 − 100 = 150, and the
         // dividend's szja does not reach ELOLEG.
         c.egyeb = {ImportFixture::month(P, "1", "01", 3,
                                         {{"ktgkod", S("305")},
                                          {"alapkezi", S("3")},
                                          {"joved", N(1000)},
                                          {"forrado", N(250)},
                                          {"szja", N(250)},
                                          {"eoszteloa", N(100)}})};
       },
       {{"OSZT16", 1000}, {"OSZT16P", 1000}, {"OSZT16A", 250}, {"OSZT16L", 150}, {"ELOLEG", 0}}},
      {"row field 2, 8 adds to rows 2 and 8",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // Code 302 with 1000 paid and 800 as base gives 1000 income and 200 costs, on both rows.
         c.alktb = {ImportFixture::month(
             P, "1", "01", 1,
             pay(0, {{"ktgkod1", S("302")}, {"ktgossz1", N(1000)}, {"ktgalap1", N(800)}}))};
       },
       {{"MVKTGTER", 1000}, {"MVKTGBIZN", 200}, {"INGBERBE", 1000}, {"INGBERKTG", 200}}},
      {"row field 8 adds to row 8 only",
       [](payroll::Company& c) {
         // Adds code 320 to the cost table with adlapsor "8", so its 1000 and 200 land on row 8
         // only and nothing reaches row 1.
         c.ktgter.push_back({{"ktgkod", S("320")}, {"osszevon", S("1")}, {"adlapsor", S("8")}});
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         c.alktb = {ImportFixture::month(
             P, "1", "01", 1,
             pay(0, {{"ktgkod2", S("320")}, {"ktgossz2", N(1000)}, {"ktgalap2", N(800)}}))};
       },
       {{"MVKTGTER", 0}, {"JOVEDELEM", 0}, {"INGBERBE", 1000}, {"INGBERKTG", 200}}},
      {"row field 18 is row 18, not 1 or 8",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // Code 303 puts 1000 and 200 on row 18. Rows 1 and 8 get nothing, which RowMatching
         // checks on its own.
         c.alktb = {ImportFixture::month(
             P, "1", "01", 1,
             pay(0, {{"ktgkod1", S("303")}, {"ktgossz1", N(1000)}, {"ktgalap1", N(800)}}))};
       },
       {{"EGYEBJOGC", 1000}, {"EGYEBJKTG", 200}, {"JOVEDELEM", 0}, {"INGBERBE", 0}}},
      {"union fee moves from row 1 to row 55",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // The 500 under code 401 leaves row 1 (10000 − 500 = 9500) and shows as SZDIJ. The 3000
         // under 402 changes neither field.
         c.alktb = {ImportFixture::month(P, "1", "01", 1,
                                         pay(10000, {{"levkod1", S("401")},
                                                     {"levft1", N(500)},
                                                     {"levkod2", S("402")},
                                                     {"levft2", N(3000)}}))};
       },
       {{"JOVEDELEM", 9500}, {"SZDIJ", 500}}},
      {"an other payment without certificate row contributes nothing",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(1000, {{"szja", N(150)}}))};
         // The code 307 payment adds neither its 750 to ELOLEG nor its 5000 to SZCTV1_3. Only the
         // January values of 150 and 1000 remain.
         c.egyeb = {ImportFixture::month(
             P, "1", "01", 2,
             {{"ktgkod", S("307")}, {"joved", N(5000)}, {"szja", N(750)}, {"szjaalap", N(5000)}})};
       },
       {{"ELOLEG", 150}, {"SZCTV1_3", 1000}}},
      {"an other payment alone without certificate row gives no record",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // With only such a payment, the company gets no yearly record at all.
         c.egyeb = {
             ImportFixture::month(P, "1", "01", 2, {{"ktgkod", S("307")}, {"joved", N(5000)}})};
       },
       {},
       {},
       false},
      {"an other payment of an unknown code still counts",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // Code 999 is unknown, yet its 500 of szja reaches ELOLEG.
         c.egyeb = {ImportFixture::month(
             P, "1", "01", 2, {{"ktgkod", S("999")}, {"joved", N(5000)}, {"szja", N(500)}})};
       },
       {{"ELOLEG", 500}}},
      {"simplified employment is never taken",
       [](payroll::Company& c) {
         // egyszfogl "I" keeps the relation out, so June's 9000 produces no record.
         c.tagalk = {
             ImportFixture::relation(P, "1", "01", D(2021, 6, 1), kOpen, {{"egyszfogl", S("I")}})};
         c.alktb = {ImportFixture::month(P, "1", "01", 6, pay(9000))};
       },
       {},
       {},
       false},
      {"member records of a type 2 company are not read",
       [](payroll::Company& c) {
         // The company becomes type 2, so tagtb's 5000 is ignored and only alktb's 1000 counts.
         for (auto& [k, v] : c.fields)
           if (k == "vtipus") v = S("2");
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         c.tagtb = {ImportFixture::month(P, "1", "01", 1, {{"joved", N(5000)}})};
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(1000))};
       },
       {{"NEMONALLO", 0}, {"JOVEDELEM", 1000}}},
      {"type 3 with pay below the scholarship adds 0 to row 18",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "3", "01", D(2015, 1, 1), kOpen)};
         // Pay of 50000 against a scholarship of 60000 leaves row 18 and JOVEDELEM at 0, while
         // SZCTV1_3 is 100000.
         c.alktb = {ImportFixture::month(
             P, "3", "01", 1,
             {{"munkaber", N(50000)}, {"osztondij", N(60000)}, {"szjaalap", N(40000)}})};
       },
       {{"EGYEBJOGC", 0}, {"SZCTV1_3", 100000}, {"JOVEDELEM", 0}}},
      {"two other payments: the second decides OEELSZ",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // Both payments use code 306. OEELSZ is 300 − 100 = 200 from the later March record.
         c.egyeb = {ImportFixture::month(
                        P, "1", "01", 2,
                        {{"ktgkod", S("306")}, {"eoszteloa", N(100)}, {"toszteloa", N(40)}}),
                    ImportFixture::month(
                        P, "1", "01", 3,
                        {{"ktgkod", S("306")}, {"eoszteloa", N(300)}, {"toszteloa", N(100)}})};
       },
       {{"OEELSZ", 200}, {"OSZTELOA", -140}}},
      {"superseded records are skipped in every monthly table",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen)};
         // Records marked ezregi "X" are skipped in both tables: 999 and 999 drop out, leaving 100
         // + 50 = 150.
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(999, {{"ezregi", S("X")}})),
                    ImportFixture::month(P, "1", "01", 1, pay(100))};
         c.hozot = {ImportFixture::month(P, "1", "01", 5, {{"a014", N(50)}}),
                    ImportFixture::month(P, "1", "01", 6, {{"a014", N(999)}, {"ezregi", S("X")}})};
       },
       {{"JOVEDELEM", 150}}},
      {"an EKHO code of a member record adds nothing",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "5", "01", D(2015, 1, 1), kOpen)};
         // A type 5 member with EKHO code 308 leaves all three EKHO fields at 0.
         c.tagtb = {ImportFixture::month(P, "5", "01", 1,
                                         {{"ktgkod1", S("308")},
                                          {"ktgossz1", N(1000)},
                                          {"ktgalap1", N(1000)},
                                          {"ekhoszja", N(95)}})};
       },
       {{"EKHO1B95", 0}, {"EKHO3B95", 0}, {"EKHOS_95", 0}}},
      {"EKHO of an employee at 9.5 per cent",
       [](payroll::Company& c) {
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen,
                                             {{"ekhohat", S("2")}, {"feor", S("2511")}})};
         // ekhomber 2000 moves from ordinary pay to the EKHO fields: JOVEDELEM is 3000 − 2000 =
         // 1000, and 190 shows in both tax fields.
         c.alktb = {ImportFixture::month(
             P, "1", "01", 1,
             {{"munkaber", N(3000)}, {"ekhomber", N(2000)}, {"ekhoszja", N(190)}})};
       },
       {{"EKHO1B95", 2000}, {"EKHO1_95", 190}, {"EKHOS_95", 190}, {"JOVEDELEM", 1000}},
       {{"EKHOHAT", "2"}, {"EKHOFEOR", "2511"}}},
      {"a foreign citizenship from the country table",
       [](payroll::Company& c) {
         // Code 703 is read through the standard country table.
         c.tagalk = {ImportFixture::relation(P, "1", "01", D(2015, 1, 1), kOpen,
                                             {{"allampolg", S("703")}})};
         c.alktb = {ImportFixture::month(P, "1", "01", 1, pay(1))};
       },
       {},
       {{"ALLAMPOLG", "szlovák"}, {"ALLAMKOD", "SK"}}},
  };
  return all;
}

// One-based, zero-padded to three digits: i 0 gives "001" and i 25 gives "026". The modulo makes a
// thousandth case reuse "000".
std::string code(size_t i) {
  char b[32];
  std::snprintf(b, sizeof b, "%03zu", (i + 1) % 1000);
  return b;
}

TEST_F(ImportFixture, RulesPerCase) {
  // Every case's company goes into one payroll and one run, so one case's data sits beside all the
  // others in the same tables.
  std::vector<payroll::Company> cs;
  for (size_t i = 0; i < cases().size(); ++i) {
    payroll::Company c = company(code(i));
    cases()[i].build(c);
    cs.push_back(std::move(c));
  }
  writePayroll(cs);
  runImport();
  EXPECT_TRUE(answers->saw("Az átvétel kész"));
  std::vector<Record> all = records("orbek21");
  for (size_t i = 0; i < cases().size(); ++i) {
    const Case& k = cases()[i];
    SCOPED_TRACE(k.name);
    size_t n = std::count_if(all.begin(), all.end(),
                             [&](Record& r) { return r["VKOD"].asStr() == code(i); });
    // Stops at the first case whose record count is wrong, before person() would fail on it.
    ASSERT_EQ(n, k.record ? 1u : 0u);
    if (!k.record) continue;
    Record r = person(code(i), P);
    for (const auto& [f, v] : k.nums) EXPECT_EQ(num(r, f), v) << f;
    for (const auto& [f, v] : k.texts) EXPECT_EQ(text(r, f), v) << f;
  }
}

TEST(ImportRules, FamilyAllowanceByChildren) {
  // Pairs as tested: (3, 2, 0) gives 440000, (1, 1, 0) gives 66670 and (0, 1, 0) gives 0. A
  // nonzero third argument, 12345 here, comes back unchanged.
  EXPECT_EQ(GYERKEDV(3, 2, 0), 440000);
  EXPECT_EQ(GYERKEDV(2, 2, 0), 266660);
  EXPECT_EQ(GYERKEDV(1, 1, 0), 66670);
  EXPECT_EQ(GYERKEDV(0, 1, 0), 0);
  EXPECT_EQ(GYERKEDV(2, 2, 12345), 12345);
}

TEST(ImportRules, RowMatching) {
  struct {
    const char* field;
    const char* row;
    bool names;
  } rows[] = {{"2", "2.", true},           {" 2", "2.", true},   {"2, 8", "2.", true},
              {"8;2", "2.", true},         {"2 8", "2.", true},  {"21", "2.", false},
              {"12", "2.", false},         {"2, 8", "8.", true}, {"18", "1.", false},
              {"18", "8.", false},         {"18", "18.", true},  {"165.", "165.", true},
              {"167", "165.", false},      {"", "1.", false},    {"2,8       ", "8.", true},
              {"56        ", "56.", true}, {"5, 56", "5.", true}};
  // The field lists numbers split by comma, semicolon or space, with surrounding spaces ignored,
  // and the row carries a trailing dot. Whole numbers must match: "21" and "12" don't name "2.",
  // "18" names only "18.", and an empty field names nothing.
  for (const auto& r : rows)
    EXPECT_EQ(ADLAPSOR(r.field, r.row), r.names) << r.field << " / " << r.row;
}

}  // namespace
}  // namespace import::test
