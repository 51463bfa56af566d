/*
 * Tests the minimum-wage table by year and month, and the derived outputs SZAMOL writes from the X
 * images of one record. It also tests the predicates that pick the pages of a return and count
 * dependants, and calls the same functions from expression text. The Derived fixture zeroes every
 * image before each run. The Predicates fixture builds the person table and an indexed dependant
 * table whose keys are the company code plus the identifier.
 */
#include "calc/szamol.h"

#include <map>

#include "calc/calc.h"
#include "fixture.h"
#include "runtime/lang/expr.h"

namespace calc::test {
namespace {

TEST(Fminber, AcrossTheYearBoundary) {
  struct Case {
    const char* ev4;
    const char* month;
    double want;
  };
  const Case cases[] = {
      {"2021", "01", 161000}, {"2021", "02", 167400}, {"2021", "12", 167400},
      {"2022", "01", 200000}, {"2022", "02", 200000}, {"2020", "12", 161000},
      {"2023", "06", 200000},
  };
  // January 2021 has its own rate, every later 2021 month uses the February rate, and from 2022 on
  // one rate holds; 2020 falls back to 161000.
  for (const Case& c : cases) EXPECT_EQ(FMINBER(c.ev4, c.month), c.want) << c.ev4 << c.month;
}

class Derived : public CalcTest {
 protected:
  // Loads the images of one record (every other image 0) and runs SZAMOL.
  void compute(const std::map<std::string, double>& images, const rt::Bytes& nyilat) {
    // All images are zeroed first so that values from the previous case cannot leak into this one.
    for (const std::string& name : kAllImages) image(name, 0);
    for (const auto& [name, v] : images) image(name, v);
    image("NYILAT", nyilat);
    SZAMOL(rt, "30");
  }

  // Built once: the fixed images, plus CSJKA, CSJKJ and CSJKK for months 01 to 12, which makes 36
  // monthly names.
  static inline const std::vector<std::string> kAllImages = [] {
    std::vector<std::string> v = {
        "JOVEDELEM", "ARFNYERP",  "OSZT16P",   "PRIVLIZP",  "KIVONTP",   "EGYFORRP",  "ARFNYERA",
        "OSZT16A",   "PRIVLIZA",  "KIVONTA",   "EGYFORRA",  "ARFNYERL",  "OSZT16L",   "PRIVLIZL",
        "KIVONTL",   "EGYFORRL",  "KULSZOLG",  "KULSZBIZN", "MVKTGTER",  "MVKTGBIZN", "KTGTELJES",
        "KTGBIZNEL", "ONALLOTEV", "ONALLKTG",  "INGBERBE",  "INGBERKTG", "KULFEGYEZ", "KULFEKTG",
        "KULFHIANY", "KULFHKTG",  "EGYEBJOGC", "EGYEBJKTG", "MASBERJOV", "NEMONALLO", "ELOLEG",
        "GYERK30",   "ELSOHAZ30", "ROKKANT",   "EUP4GY",    "HOK4GY",    "VKV4GY",    "DIJMV4GY",
        "JOVED4GY",  "MVKTG4GY",  "KULSZ4GY",  "MASBER4GY", "NEMON4GY",  "KTGJOV4GY", "KULFE4GY",
        "KULFH4GY",  "GYERKEDV",  "SZCTV5",    "SZCTV1_3"};
    for (const char* stem : {"CSJKA", "CSJKJ", "CSJKK"})
      for (int m = 1; m <= 12; ++m)
        v.push_back(stem + std::string(m < 10 ? "0" : "") + std::to_string(m));
    return v;
  }();
};

TEST_F(Derived, WorkedExamples) {
  struct Case {
    const char* what;
    std::map<std::string, double> images;
    const char* nyilat;
    std::map<std::string, double> want;
  };
  const std::map<std::string, double> everything = {
      {"JOVEDELEM", 2000000}, {"KULSZOLG", 300000},   {"KULSZBIZN", 100000}, {"MVKTGTER", 50000},
      {"MVKTGBIZN", 20000},   {"MASBERJOV", 10000},   {"NEMONALLO", 5000},   {"KTGTELJES", 40000},
      {"KTGBIZNEL", 40000},   {"ONALLOTEV", 1000005}, {"ONALLKTG", 100005},  {"INGBERBE", 200000},
      {"INGBERKTG", 50000},   {"EGYEBJOGC", 70000},   {"EGYEBJKTG", 7000},   {"KULFEGYEZ", 20000},
      {"KULFEKTG", 1000},     {"KULFHIANY", 9000},    {"ARFNYERP", 1000},    {"OSZT16P", 2000},
      {"PRIVLIZP", 3000},     {"KIVONTP", 4000},      {"EGYFORRP", 5000},    {"ARFNYERA", 150},
      {"OSZT16A", 300},       {"PRIVLIZA", 450},      {"KIVONTA", 600},      {"EGYFORRA", 750},
      {"ARFNYERL", 100},      {"OSZT16L", 200},       {"PRIVLIZL", 300},     {"KIVONTL", 400},
      {"EGYFORRL", 500},      {"ELSOHAZ30", 33335},   {"GYERK30", 66670},    {"ROKKANT", 55800},
      {"ELOLEG", 400000},     {"JOVED4GY", 1},        {"MVKTG4GY", 2},       {"KULSZ4GY", 4},
      {"MASBER4GY", 8},       {"NEMON4GY", 16},       {"KTGJOV4GY", 32},     {"EUP4GY", 64},
      {"HOK4GY", 128},        {"VKV4GY", 256},        {"DIJMV4GY", 512},     {"KULFE4GY", 1024},
      {"KULFH4GY", 2048},     {"CSJKK01", 1000},      {"CSJKK12", 500},      {"SZCTV1_3", 3000000},
      {"SZCTV5", 1000000}};
  // Months of the family contribution allowance: base, established, applied.
  const std::map<std::string, double> months = {
      {"CSJKA01", 100000}, {"CSJKJ01", 20000}, {"CSJKK01", 10000},  // 18,500 available
      {"CSJKA02", 100003}, {"CSJKJ02", 18400}, {"CSJKK02", 18400},  // 18,501 > established
      {"CSJKA03", 1000},   {"CSJKJ03", 200},                        // 185
      {"CSJKA04", 100},    {"CSJKJ04", 50},    {"CSJKK04", 19}};    // 18.5 rounds up
  // Copies a and lets every key of b overwrite it.
  auto with = [](std::map<std::string, double> a, const std::map<std::string, double>& b) {
    for (const auto& [k, v] : b) a[k] = v;
    return a;
  };

  // 15 percent of 1,000,000 is 150,000, so an advance of 160,000 leaves 10,000. The case expects
  // the "K" kind to put it in KKIFKUL and the "M" kind to put it in KMUNKUL.
  const Case cases[] = {
      {"payer's record: the difference is the payer's",
       {{"JOVEDELEM", 1000000}, {"ELOLEG", 160000}},
       "K",
       {{"KOSSZJOV", 1000000}, {"KTERHSZJA", 150000}, {"KMUNKUL", 0}, {"KKIFKUL", 10000}}},
      {"employer's record: the difference is the employer's",
       {{"JOVEDELEM", 1000000}, {"ELOLEG", 160000}},
       "M",
       {{"KOSSZJOV", 1000000}, {"KTERHSZJA", 150000}, {"KMUNKUL", 10000}, {"KKIFKUL", 0}}},
      {"allowances above the base: the tax is minus the disability allowance",
       {{"JOVEDELEM", 100000}, {"GYERK30", 80000}, {"ELSOHAZ30", 40000}, {"ROKKANT", 55800}},
       "M",
       {{"KFIGYALAP", 100000}, {"KTERHSZJA", -55800}, {"KMUNKUL", 55800}}},
      {"every amount field",
       everything,
       "M",
       {{"KKULALAP", 15000},   {"KKULJOVADO", 2250},   {"KKULJOVLEV", 1500},
        {"KLEVFORADO", 1500},  {"KKULSZOLG", 200000},  {"KMVKTGJOV", 30000},
        {"KKTGJOV", 0},        {"KONALLJOV", 900000},  {"KINGBERJOV", 150000},
        {"KKULFEJOV", 19000},  {"KKULFHJOV", 9000},    {"KONALLOTEV", 900005},
        {"KEGYEBJOGC", 63000}, {"KOSSZJOV", 3236000},  {"KELOLEG", 400000},
        {"KGYERK30", 66670},   {"KELSOHAZ30", 33335},  {"KFIGYALAP", 3251000},
        {"KTERHSZJA", 416849}, {"KADOLEVONT", 401500}, {"KMUNKUL", -15349},
        {"KKIFKUL", 0},        {"KONALL4GY", 960},     {"KNEGYGYKE", 4095},
        {"SCSJKK", 1500},      {"SCSJKJ", 0},          {"LCSJKJ", 0},
        {"KSZCTERH", 864000}}},
      {"income below the family allowance: the months' available allowance",
       with({{"JOVEDELEM", 1200000}, {"GYERKEDV", 2000000}}, months),
       "M",
       {{"SCSJKJ", 18500 + 18400 + 185 + 19},
        {"LCSJKJ", 8500 + 0 + 185 + 0},
        {"SCSJKK", 10000 + 18400 + 19}}},
      {"income not below the family allowance: only the applied sum",
       with({{"JOVEDELEM", 1200000}, {"GYERKEDV", 1200000}}, months),
       "M",
       {{"SCSJKJ", 0}, {"LCSJKJ", 0}, {"SCSJKK", 10000 + 18400 + 19}}},
      {"a month of base 100,000 and established 20,000",
       {{"GYERKEDV", 1}, {"CSJKA07", 100000}, {"CSJKJ07", 20000}},
       "M",
       {{"SCSJKJ", 18500}, {"LCSJKJ", 18500}}},
      {"social contribution cap used up",
       {{"SZCTV1_3", 4000000}, {"SZCTV5", 500000}},
       "M",
       {{"KSZCTERH", 0}}},
      {"social contribution cap at exactly 24 January minimum wages",
       {{"SZCTV1_3", 0}, {"SZCTV5", 5000000}},
       "M",
       {{"KSZCTERH", 3864000}}},
      {"social contribution under the cap",
       {{"SZCTV1_3", 3500000}, {"SZCTV5", 100000}},
       "E",
       {{"KSZCTERH", 100000}}},
  };
  for (const Case& c : cases) {
    compute(c.images, c.nyilat);
    for (const auto& [name, v] : c.want) EXPECT_EQ(num(name), v) << c.what << ": " << name;
  }
}

// The images are made inside a routine scope; KOSSZJOV surviving the scope shows that SZAMOL
// declares its outputs public.
TEST_F(Derived, OutputsArePublicAndOverwritten) {
  {
    RT_ROUTINE(rt, "M30");
    compute({{"JOVEDELEM", 1000}}, "M");
  }
  EXPECT_EQ(num("KOSSZJOV"), 1000);  // still there after the caller returned
  // A run with all images zero overwrites the previous result instead of keeping it.
  compute({}, "M");
  EXPECT_EQ(num("KOSSZJOV"), 0);
}

TEST_F(Derived, WageAndKindComeFromTheRecordNotTheImages) {
  // The wage and kind are read from the ORBEK record: 15 percent of 500,000 is 75,000, so the
  // advance of 80,000 leaves 5,000 on the payer's side.
  table("orbek21", "ORBEK", {{"vkod", 'C', 3}, {"nyilat", 'C', 1}, {"jovedelem", 'N', 9}},
        {{"001", "K", "500000"}});
  table("eltar21", "ELTAR", {{"vkod", 'C', 3}}, {});  // another area selected
  compute({{"JOVEDELEM", 999}, {"ELOLEG", 80000}}, "M");
  EXPECT_EQ(num("KOSSZJOV"), 500000);
  EXPECT_EQ(num("KMUNKUL"), 0);
  EXPECT_EQ(num("KKIFKUL"), 80000 - 75000);
}

TEST_F(Derived, DisabilityUnitFromFebruarysMinimumWage) {
  // The disability unit is February's minimum wage over three, rounded to hundreds: 167400 / 3 =
  // 55800.
  EXPECT_EQ(FMINBER(rt, "02"), 167400);
  EXPECT_EQ(KFOGYATEK(rt), 55800);
  rt.memvars().find("EV4")->asStrMut() = "2022";
  EXPECT_EQ(FMINBER(rt, "02"), 200000);
  EXPECT_EQ(KFOGYATEK(rt), 66700);  // 66,666.7 to hundreds
}

class Predicates : public CalcTest {
 protected:
  // The fourth record is the only one with mnyok filled, and onkputnev is added only on request to
  // test the missing-field path.
  void persons(bool withOnkputnev) {
    std::vector<F> fields = {{"vkod", 'C', 3},     {"szemszam", 'C', 10}, {"gyerkedv", 'N', 8},
                             {"magzat1", 'C', 10}, {"hazasaz2", 'C', 10}, {"mnyok", 'C', 1}};
    if (withOnkputnev) fields.push_back({"onkputnev", 'C', 20});
    table("orbek21", "ORBEK", fields,
          {{"001", "8000000008", "0", "", "", "", ""},
           {"001", "8123456786", "100", "", "", "", ""},
           {"002", "8000000008", "0", "", "Nagy Éva"_852, "", ""},
           {"002", "8462135796", "0", "", "", "1", "Budapest"}});
  }
  void dependants() {
    // For company 001 and 8000000008, rows A, C, D and F match. D is deleted below and E's key is
    // shorter, so the expected count is 3.
    table("eltar21", "ELTAR", {{"vkod", 'C', 3}, {"szemszam", 'C', 10}, {"csnev", 'C', 10}},
          {{"001", "8000000008", "A"},
           {"002", "8000000008", "B"},
           {"001", "8000000008", "C"},
           {"001", "8000000008", "D"},
           {"001", "80000000", "E"},  // a shorter key must not count
           {"001", "8000000008", "F"}});
    // Right after table() the ELTAR area is selected, so e refers to it for the rest of the test.
    rt::WorkArea& e = rt.areas().used();
    e.goTo(4);
    e.deleteRecord();  // hidden, not counted
    e.createIndex(path("eltar21.ntx"), "vkod+szemszam");
  }
  void go(uint32_t recno) {
    rt.areas().select("ORBEK");
    rt.areas().used().goTo(recno);
  }
};

TEST_F(Predicates, PagesOfTheReturn) {
  persons(false);
  struct Case {
    uint32_t recno;
    bool p2, p3, p4;
  };
  // A nonzero gyerkedv or a filled hazasaz2 brings page 2. Without the onkputnev field, page 4 is
  // never wanted.
  const Case cases[] = {{1, false, false, false},
                        {2, true, false, false},   // family allowance
                        {3, true, false, false},   // spouse
                        {4, false, true, false}};  // no such field: empty
  for (const Case& c : cases) {
    go(c.recno);
    EXPECT_EQ(VAN02LAP(rt), c.p2) << c.recno;
    EXPECT_EQ(VAN03LAP(rt), c.p3) << c.recno;
    EXPECT_EQ(VAN04LAP(rt), c.p4) << c.recno;
  }
}

TEST_F(Predicates, LocalGovernmentPageWhenTheFieldIsFilled) {
  persons(true);
  go(3);
  EXPECT_FALSE(VAN04LAP(rt));
  go(4);
  EXPECT_TRUE(VAN04LAP(rt));
}

TEST_F(Predicates, DependantsCountedByCompanyAndIdentifier) {
  persons(false);
  dependants();
  // Record 3 belongs to company 002, which has only row B; records 2 and 4 have no dependants with
  // matching keys.
  const std::pair<uint32_t, int> cases[] = {{1, 3}, {2, 0}, {3, 1}, {4, 0}};
  rt::WorkArea& e = rt.areas().used();
  for (auto [recno, want] : cases) {
    go(recno);
    int before = rt.areas().current();
    EXPECT_EQ(HANYELTART(rt), want) << recno;
    EXPECT_EQ(rt.areas().current(), before);
  }
  // Without its index the table is read whole, to the same count.
  rt.areas().select("ELTAR");
  // setOrder(0) drops the index order, so the count has to come from a read through every record,
  // still skipping the deleted one.
  e.setOrder(0);
  go(1);
  EXPECT_EQ(HANYELTART(rt), 3);
}

TEST_F(Predicates, ReachableFromRunTimeExpressions) {
  registerCalcFunctions(rt);
  persons(false);
  dependants();
  go(1);
  auto eval = [this](const char* text) { return rt::evalText(rt, text); };
  EXPECT_EQ(eval("FMINBER('02')").asNum(), 167400);
  EXPECT_EQ(eval("FMINBER('01')").asNum(), 161000);
  EXPECT_EQ(eval("ADO(10)").asNum(), 2);
  EXPECT_EQ(eval("HANYELTART()").asNum(), 3);
  EXPECT_FALSE(eval("VAN02LAP()").asLogical());
  EXPECT_FALSE(eval("VAN03LAP() .OR. VAN04LAP()").asLogical());
  EXPECT_TRUE(eval("SZEMSZAM('8000000008')").asLogical());
  EXPECT_TRUE(eval("JOADOSZAM('12345676001')").asLogical());
  EXPECT_EQ(eval("LEN(TTITUL())").asNum(), 11);
  image("JOVEDELEM", 0);
  image("MASBERJOV", 1234);
  // The SZAMOL call from expression text writes its output as a public variable, which can then be
  // read by name.
  eval("SZAMOL('29')");
  EXPECT_EQ(eval("KOSSZJOV").asNum(), 1234);
}

}  // namespace
}  // namespace calc::test
