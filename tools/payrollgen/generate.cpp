// A payroll program's year made up from a seed: real Hungarian names,
// towns and streets, valid tax identifiers, and a mix of the cases the
// take-over meets.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calc/checks.h"
#include "payrollgen/payroll.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"

namespace payroll {

namespace {

// splitmix64: the same numbers on every platform and library.
struct Rng {
  // The whole generator state. Every draw in this file advances it, so one seed fixes the entire
  // output, and adding or reordering any draw changes every value after it.
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be positive. The remainder of the 64-bit value gives 0 to n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // True for `percent` of the 100 possible remainders: chance(48) holds when below(100) gives 0 to
  // 47.
  bool chance(int percent) { return below(100) < percent; }
  template <class T, size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(static_cast<int>(N))];
  }
};

// The name tables are UTF-8 text. They reach the records only through S, which converts them.
const char* const kFamily[] = {
    "Nagy",    "Kovács", "Tóth",    "Szabó",   "Horváth",  "Varga",  "Kiss",    "Molnár",
    "Németh",  "Farkas", "Balogh",  "Papp",    "Takács",   "Juhász", "Lakatos", "Mészáros",
    "Oláh",    "Simon",  "Rácz",    "Fekete",  "Szilágyi", "Török",  "Fehér",   "Balázs",
    "Gál",     "Kis",    "Szűcs",   "Kocsis",  "Pintér",   "Fodor",  "Szalai",  "Sipos",
    "Magyar",  "Lukács", "Gulyás",  "Biró",    "Király",   "Katona", "László",  "Jakab",
    "Sándor",  "Boros",  "Fazekas", "Kelemen", "Antal",    "Orosz",  "Somogyi", "Fülöp",
    "Veres",   "Vincze", "Hegedűs", "Deák",    "Bálint",   "Illés",  "Vass",    "Szőke",
    "Fábián",  "Vörös",  "Lengyel", "Bognár",  "Szekeres", "Hajdu",  "Halász",  "Máté",
    "Székely", "Gáspár", "Kozma",   "Pásztor", "Bakos",    "Dudás",  "Virág",   "Orbán"};
const char* const kMale[] = {
    "László", "István", "József", "János",  "Zoltán",  "Sándor",  "Gábor",   "Ferenc",   "Attila",
    "Péter",  "Tamás",  "Zsolt",  "Tibor",  "András",  "Csaba",   "Imre",    "Lajos",    "György",
    "Balázs", "Gyula",  "Mihály", "Róbert", "Károly",  "Norbert", "Dávid",   "Béla",     "Dániel",
    "Ádám",   "Miklós", "Bence",  "Máté",   "Levente", "Ákos",    "Gergely", "Szabolcs", "Örs"};
const char* const kFemale[] = {
    "Mária",   "Erzsébet", "Katalin",  "Éva",     "Ilona",     "Anna",     "Zsuzsanna", "Margit",
    "Judit",   "Ágnes",    "Andrea",   "Erika",   "Krisztina", "Irén",     "Eszter",    "Gabriella",
    "Edit",    "Mónika",   "Anita",    "Szilvia", "Ildikó",    "Viktória", "Tímea",     "Julianna",
    "Nóra",    "Zsófia",   "Boglárka", "Réka",    "Dóra",      "Enikő",    "Hajnalka",  "Orsolya",
    "Piroska", "Rozália",  "Tünde",    "Csilla"};
// Code and town travel together, so a picked address never pairs a code with another town.
struct Town {
  const char* irszam;
  const char* name;
};
const Town kTowns[] = {{"1052", "Budapest"},
                       {"1117", "Budapest"},
                       {"1139", "Budapest"},
                       {"4024", "Debrecen"},
                       {"6720", "Szeged"},
                       {"7621", "Pécs"},
                       {"9021", "Győr"},
                       {"3525", "Miskolc"},
                       {"4400", "Nyíregyháza"},
                       {"6000", "Kecskemét"},
                       {"8000", "Székesfehérvár"},
                       {"9700", "Szombathely"},
                       {"3300", "Eger"},
                       {"8200", "Veszprém"},
                       {"9400", "Sopron"},
                       {"7400", "Kaposvár"},
                       {"8900", "Zalaegerszeg"},
                       {"5000", "Szolnok"},
                       {"2800", "Tatabánya"},
                       {"6500", "Baja"},
                       {"2400", "Dunaújváros"},
                       {"5600", "Békéscsaba"},
                       {"2600", "Vác"},
                       {"8800", "Nagykanizsa"},
                       {"3100", "Salgótarján"},
                       {"7100", "Szekszárd"},
                       {"2500", "Esztergom"},
                       {"5700", "Gyula"},
                       {"6800", "Hódmezővásárhely"},
                       {"8600", "Siófok"}};
const char* const kBirthPlaces[] = {"Budapest", "Debrecen",  "Szeged", "Pécs",      "Győr",
                                    "Miskolc",  "Kecskemét", "Eger",   "Sopron",    "Kaposvár",
                                    "Szolnok",  "Baja",      "Vác",    "Kolozsvár", "Szabadka",
                                    "Komárno",  "Gyula",     "Makó",   "Cegléd",    "Jászberény"};
const char* const kStreets[] = {"Petőfi Sándor",
                                "Kossuth Lajos",
                                "Rákóczi Ferenc",
                                "Ady Endre",
                                "Dózsa György",
                                "Széchenyi István",
                                "Jókai Mór",
                                "Arany János",
                                "Bartók Béla",
                                "Béke",
                                "Fő",
                                "Deák Ferenc",
                                "Hunyadi János",
                                "Kölcsey Ferenc",
                                "Bem József",
                                "Vörösmarty Mihály",
                                "Táncsics Mihály",
                                "Zrínyi Miklós",
                                "Szent István",
                                "Batthyány",
                                "Rózsa",
                                "Kert",
                                "Erkel Ferenc",
                                "Liszt Ferenc",
                                "Mátyás király",
                                "Kodály Zoltán",
                                "Móricz Zsigmond",
                                "József Attila",
                                "Damjanich",
                                "Klapka György"};
// utca appears three times, so it comes up in about 3 of every 8 picks.
const char* const kKozter[] = {"utca", "utca", "utca", "út", "tér", "körút", "köz", "sor"};
const char* const kStems[] = {"Alföldi",  "Dunamenti", "Tiszai",     "Bakonyi", "Mecsek",
                              "Mátra",    "Pannon",    "Hungária",   "Kárpát",  "Balaton",
                              "Zempléni", "Hajdúsági", "Kisalföldi", "Somogyi", "Vértes"};
const char* const kTrades[] = {"Építőipari",      "Kereskedelmi", "Szállítmányozási",
                               "Mezőgazdasági",   "Informatikai", "Vendéglátó",
                               "Nyomdaipari",     "Faipari",      "Gépipari",
                               "Élelmiszeripari", "Könyvelő",     "Takarító"};
// Kft. appears three times of six, so half the companies get it.
const char* const kForms[] = {"Kft.", "Zrt.", "Bt.", "Kft.", "Kft.", "Szövetkezet"};
// Foreign citizenships of the country table.
const char* const kForeign[] = {"703", "642", "804", "688"};

// Converts UTF-8 text with rt::cp::fromUtf8 before storing it as a string value. Any comparison
// with a stored field must convert the same way.
rt::Value S(const std::string& utf8) {
  return rt::Value::str(rt::cp::fromUtf8(utf8));
}
rt::Value N(double v) {
  return rt::Value::num(v);
}
// Zero-padded: 3 gives "03". The buffer holds at most two digits plus a sign, which is enough for
// months 1 to 12.
std::string two(int n) {
  char b[4];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}
// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double round0(double v) {
  return std::floor(std::abs(v) + 0.5) * (v < 0 ? -1 : 1);
}

struct Address {
  std::string irszam, helyseg, koztnev, kozter, hazszam, emelet, ajto;
  // Joins the street parts with single blanks, adding floor and door only when present. Example:
  // "Fő utca 12." or "Fő utca 12. 3. 7.".
  std::string line() const {
    std::string s = koztnev + " " + kozter + " " + hazszam;
    if (!emelet.empty()) s += " " + emelet;
    if (!ajto.empty()) s += " " + ajto;
    return s;
  }
};

// House number 1 to 120 and, for a flat, floor 1 to 9 and door 1 to 12, each with a trailing dot.
Address address(Rng& r, bool flat) {
  const Town& t = r.pick(kTowns);
  Address a{
      t.irszam, t.name, r.pick(kStreets), r.pick(kKozter), std::to_string(1 + r.below(120)) + ".",
      "",       ""};
  if (flat) {
    a.emelet = std::to_string(1 + r.below(9)) + ".";
    a.ajto = std::to_string(1 + r.below(12)) + ".";
  }
  return a;
}

// One person of a company and the case the person follows.
struct Person {
  // index % 10, the value generate switches on. Persons 0, 10, 20 and so on all follow case 0.
  int kase = 0;  // the person's index within the company: picks the case
  // (index / 10) % 3: persons 0 to 9 get variant 0, 10 to 19 get 1, 20 to 29 get 2, then the cycle
  // repeats.
  int variant = 0;
  bool female = false;
  std::string veznev, utonev, grof, lveznev, szemszam, taj, szulhely, aveznev, autonev;
  rt::Date born;
  Address home;
  double salary = 0;
  int children = 0;
};

// Every field below consumes draws in this fixed order. Index 16, for example, gives kase 6 and
// variant 1, and so three children.
Person person(Rng& r, int index, int serial) {
  Person p;
  p.kase = index % 10;
  p.variant = (index / 10) % 3;
  p.female = r.chance(48);
  p.veznev = r.pick(kFamily);
  p.utonev = p.female ? r.pick(kFemale) : r.pick(kMale);
  // 15% get a second given name of the same sex.
  if (r.chance(15)) p.utonev += std::string(" ") + (p.female ? r.pick(kFemale) : r.pick(kMale));
  if (r.chance(4)) p.grof = "dr.";
  // Only women can get this field, 60% of them. relationRow adds the extra name fields only when
  // it is set.
  p.lveznev = p.female && r.chance(60) ? r.pick(kFamily) : "";
  // Birth years 1958 to 2001. Days stop at 28, so every month gives a valid date.
  p.born = rt::makeDate(1958 + r.below(44), 1 + r.below(12), 1 + r.below(28));
  // The stored identifier carries a trailing blank. Comparisons with it in generate convert the
  // same string, blank included.
  p.szemszam = taxId(p.born, serial) + " ";
  // Eight digits from 10000000 upward, with tajNumber's check digit appended.
  p.taj = tajNumber(static_cast<uint32_t>(10000000 + r.below(89999999)));
  p.szulhely = r.pick(kBirthPlaces);
  p.aveznev = r.pick(kFamily);
  p.autonev = r.pick(kFemale);
  p.home = address(r, r.chance(40));
  // 200000 to 849000 in steps of 1000.
  p.salary = 200000 + 1000.0 * r.below(650);
  // Only case 6 has children: 3 in variant 1, otherwise 2.
  if (p.kase == 6) p.children = 2 + (p.variant == 1);
  return p;
}

// Skips empty parts, so join("", "Nagy", "Anna") gives "Nagy Anna" and join("dr.", "Nagy", "Anna")
// gives "dr. Nagy Anna".
std::string join(const std::string& a, const std::string& b, const std::string& c = {}) {
  std::string s = a;
  for (const std::string* x : {&b, &c})
    if (!x->empty()) s += (s.empty() ? "" : " ") + *x;
  return s;
}

// The person data of a relation record.
Row relationRow(const Person& p, const char* fogjel, const char* fomeny, rt::Date in,
                rt::Date out) {
  // feor depends only on salary: above 500000 gives 2511, otherwise 4121. allampolg is always 348
  // here; case 9 overwrites it afterwards.
  Row r = {{"szemszam", S(p.szemszam)},
           {"fogjel", S(fogjel)},
           {"fomeny", S(fomeny)},
           {"belepes", rt::Value::date(in)},
           {"kilepes", rt::Value::date(out)},
           {"taj", S(p.taj)},
           {"feor", S(p.salary > 500000 ? "2511" : "4121")},
           {"nev", S(join(p.grof, p.veznev, p.utonev))},
           {"grof", S(p.grof)},
           {"veznev", S(p.veznev)},
           {"utonev", S(p.utonev)},
           {"neme", S(p.female ? "2" : "1")},
           {"szulido", rt::Value::date(p.born)},
           {"szulhely", S(p.szulhely)},
           {"anyja", S(join(p.aveznev, p.autonev))},
           {"aveznev", S(p.aveznev)},
           {"autonev", S(p.autonev)},
           {"allampolg", S("348")},
           {"irszam", S(p.home.irszam)},
           {"helyseg", S(p.home.helyseg)},
           {"utca", S(p.home.line())},
           {"koztnev", S(p.home.koztnev)},
           {"kozter", S(p.home.kozter)},
           {"hazszam", S(p.home.hazszam)},
           {"emelet", S(p.home.emelet)},
           {"ajto", S(p.home.ajto)},
           {"alapber", N(p.salary)}};
  // These three fields appear only when lveznev was drawn, so rows of the same table can have
  // different lengths.
  if (!p.lveznev.empty()) {
    r.push_back({"lveznev", S(p.lveznev)});
    r.push_back({"lutonev", S(p.utonev)});
    r.push_back({"leanynev", S(join(p.lveznev, p.utonev))});
  }
  return r;
}

// The field order matters. generate reads szemszam at index 0 and honap at index 3 when it looks
// for a month to recalculate.
Row key(const Person& p, const char* fogjel, const char* fomeny, int month) {
  return {{"szemszam", S(p.szemszam)},
          {"fogjel", S(fogjel)},
          {"fomeny", S(fomeny)},
          {"honap", S(two(month))}};
}

// Zero amounts are left out, so a missing field means zero. That is also why gyerek and the other
// child fields appear only for case 6.
void add(Row& r, const char* name, double v) {
  if (v != 0) r.push_back({name, N(v)});
}

// The monthly family-allowance amount by the number of children.
double allowance(int children, int beneficiaries) {
  // Per-child amount times the number of beneficiaries. With 2 children passed as both arguments,
  // 133330 × 2 gives 266660.
  double per = children >= 3 ? 220000 : children == 2 ? 133330 : children == 1 ? 66670 : 0;
  return per * beneficiaries;
}

// An employee's month: pay, tax, contributions and the coded slots.
Row employeeMonth(Rng& r, const Person& p, const char* fogjel, const char* fomeny, int month,
                  bool mother4, bool ekho) {
  // Every row starts with key's four fields. Further fields are appended only when they apply.
  Row row = key(p, fogjel, fomeny, month);
  double pay = p.salary, sick = 0, scholarship = 0;
  int nemr = 0, ell = 0, ktg = 0, lev = 0;
  // Increments the counter and names the slot: the first sick month of a row gives ellkod1. The
  // paired amount field reads the counter after this call, so both fields share the index.
  auto slot = [&](const char* code, int& n) { return std::string(code) + std::to_string(++n); };
  // fogjel 3 is the scholarship title: a fixed pay of 80000 plus a scholarship of 60000.
  if (std::string(fogjel) == "3") {
    scholarship = 60000;
    pay = 80000;
  }
  // The employer's sick pay is taken out of pay. base stays the same: salary 300000 gives sick
  // 90000 and pay 210000. The benefit, 25%, is recorded but not added to base.
  if (r.chance(8)) {  // a sick month: sick pay from the employer and a benefit
    sick = round0(p.salary * 0.3);
    pay -= sick;
    row.push_back({slot("ellkod", ell), S(r.chance(70) ? "201" : "203")});
    row.push_back({"ellatas" + std::to_string(ell), N(round0(p.salary * 0.25))});
  }
  double bonus = 0;
  // December always brings a bonus of one full salary. Other months have a 5% chance of a 20%
  // bonus.
  if (month == 12 || r.chance(5)) {
    bonus = round0(p.salary * (month == 12 ? 1.0 : 0.2));
    // The second chance is drawn only when the first fails: 102 comes up 20% of the time, 103 16%
    // and 101 64%.
    const char* code = r.chance(20) ? "102" : r.chance(20) ? "103" : "101";
    row.push_back({slot("nemrkod", nemr), S(code)});
    row.push_back({"nemrend" + std::to_string(nemr), N(bonus)});
  }
  if (r.chance(30)) {  // commuting costs, row 2
    row.push_back({slot("ktgkod", ktg), S("301")});
    row.push_back({"ktgossz" + std::to_string(ktg), N(15000)});
    row.push_back({"ktgalap" + std::to_string(ktg), N(12000)});
  }
  // kase 0, 3, 6 and 9 always pay the 1% fee. Any person can also get the 402 deduction, so
  // levkod2 appears when both apply.
  if (p.kase % 3 == 0) {  // union fee, row 55
    row.push_back({slot("levkod", lev), S("401")});
    row.push_back({"levft" + std::to_string(lev), N(round0(p.salary * 0.01))});
  }
  if (r.chance(10)) {
    row.push_back({slot("levkod", lev), S("402")});
    row.push_back({"levft" + std::to_string(lev), N(20000)});
  }
  // Example: salary 300000 with no sick pay and no bonus gives base 300000. With three children,
  // kids is 660000 and used is 300000.
  double base = pay + sick + bonus;
  double kids = allowance(p.children, p.children);
  double used = std::min(kids, base);
  // Tax is 15% of what the allowance leaves. A mother4 person pays none, and her whole base goes
  // to negygyke instead.
  double tax = mother4 ? 0 : std::max(0.0, round0((base - used) * 0.15));
  // The ekho part is half the salary. It is added to munkaber but not to base, and carries its own
  // 9.5% in ekhoszja.
  double ekhoPay = ekho ? round0(p.salary * 0.5) : 0;
  add(row, "munkaber", pay + bonus + ekhoPay);
  add(row, "betegber", sick);
  add(row, "osztondij", scholarship);
  add(row, "ekhomber", ekhoPay);
  add(row, "ekhoszja", round0(ekhoPay * 0.095));
  add(row, "szjaalap", base);
  add(row, "szja", tax);
  add(row, "negygyke", mother4 ? base : 0);
  add(row, "gyerek", p.children);
  add(row, "kedvgyer", p.children);
  add(row, "gyerkedv", used);
  add(row, "nyjalap", base);
  add(row, "utbjalap", base);
  add(row, "utbjar", round0(base * 0.185));
  // Only the allowance left unused above base counts. It is capped at 18.5% of base: (660000 -
  // 300000) × 0.15 gives 54000, below the cap of 55500.
  add(row, "csjket",
      kids > base ? std::min(round0((kids - base) * 0.15), round0(base * 0.185)) : 0);
  return row;
}

// The same fixed code tables for every company. Every code written by employeeMonth and generate
// (201 to 203, 101 to 103, 301, 302, 305, 307, 401 and 402) is defined here.
void standardCodesInto(Company& c) {
  auto code = [](std::vector<std::pair<const char*, const char*>> kv) {
    Row r;
    for (auto& [k, v] : kv) r.push_back({k, S(v)});
    return r;
  };
  c.nemrend = {
      code({{"nemrkod", "101"}, {"nemrmegn", "Jutalom"}, {"nemrjell", "1"}}),
      code({{"nemrkod", "102"}, {"nemrmegn", "Prémium"}, {"nemrjell", "1"}, {"negygyx", "I"}}),
      code({{"nemrkod", "103"},
            {"nemrmegn", "Végkielégítés"},
            {"nemrjell", "2"},
            {"adlapsor3", "4"}}),
      code({{"nemrkod", "104"}, {"nemrmegn", "Megbízási díj"}, {"nemrjell", "6"}}),
      code({{"nemrkod", "105"},
            {"nemrmegn", "Tiszteletdíj"},
            {"nemrjell", "3"},
            {"adlapsor3", "5"}})};
  c.tbell = {code({{"ellkod", "201"}, {"ellmegn", "Táppénz"}, {"ellado", "1"}}),
             code({{"ellkod", "202"}, {"ellmegn", "Gyermekgondozási díj"}, {"ellado", "1"}}),
             code({{"ellkod", "203"}, {"ellmegn", "Baleseti táppénz"}, {"ellado", "2"}})};
  c.ktgter = {
      code({{"ktgkod", "301"},
            {"ktgmegn", "Bejárási költségtérítés"},
            {"osszevon", "1"},
            {"adlapsor", "2"}}),
      code({{"ktgkod", "302"},
            {"ktgmegn", "Ingatlan bérbeadás"},
            {"osszevon", "1"},
            {"adlapsor", "2, 8"}}),
      code({{"ktgkod", "303"},
            {"ktgmegn", "Egyéb jogcímű jövedelem"},
            {"osszevon", "1"},
            {"adlapsor", "18"},
            {"euh14kot", "I"}}),
      code({{"ktgkod", "304"},
            {"ktgmegn", "Árfolyamnyereség"},
            {"osszevon", "2"},
            {"adlapsor", "165."}}),
      code({{"ktgkod", "305"}, {"ktgmegn", "Osztalék"}, {"osszevon", "2"}, {"adlapsor", "167"}}),
      code({{"ktgkod", "306"},
            {"ktgmegn", "Osztalékelőleg"},
            {"osszevon", "2"},
            {"adlapsor", "56"}}),
      code({{"ktgkod", "307"}, {"ktgmegn", "Adómentes juttatás"}, {"osszevon", "1"}}),
      code({{"ktgkod", "308"}, {"ktgmegn", "EKHO-s megbízási díj"}, {"osszevon", "6"}}),
      code({{"ktgkod", "309"},
            {"ktgmegn", "Önálló tevékenység"},
            {"osszevon", "1"},
            {"adlapsor", "7"}}),
      code({{"ktgkod", "310"},
            {"ktgmegn", "Munkabér kifizetés"},
            {"osszevon", "1"},
            {"adlapsor", "1"}}),
      code({{"ktgkod", "311"},
            {"ktgmegn", "Kettős adóztatás"},
            {"osszevon", "1"},
            {"adlapsor", "57"}})};
  c.levonas = {code({{"levkod", "401"}, {"levmegn", "Szakszervezeti tagdíj"}, {"adlapsor2", "55"}}),
               code({{"levkod", "402"}, {"levmegn", "Letiltás"}}),
               code({{"levkod", "403"}, {"levmegn", "Lakáskölcsön törlesztés"}})};
}

}  // namespace

// The check digits are the ones the forms' own checks accept, so generated
// data can never disagree with them.
std::string taxId(rt::Date born, int serial) {
  // Builds "8", then a five-digit day count, then a three-digit serial, and tries each last digit
  // until calc::adoazonositoFault accepts one. If no digit passes, the serial moves on, up to 1000
  // serials.
  long days = rt::daysBetween(born, rt::makeDate(1867, 1, 1));
  for (int k = 0; k < 1000; ++k) {
    char b[16];
    std::snprintf(b, sizeof b, "8%05ld%03d", days, (serial + k) % 1000);
    for (char d = '0'; d <= '9'; ++d)
      if (calc::adoazonositoFault(std::string(b) + d) == calc::IdFault::None)
        return std::string(b) + d;
  }
  // Empty only when no serial and digit pass the check.
  return {};
}

// Digits are weighted 3, 7, 3, 7 and so on, and the last digit of the sum is appended. 12345678
// gives a sum of 188, so the result is 123456788.
std::string tajNumber(uint32_t eight) {
  char b[16];
  std::snprintf(b, sizeof b, "%08u", eight % 100000000u);
  int sum = 0;
  for (int i = 0; i < 8; ++i) sum += (b[i] - '0') * (i % 2 == 0 ? 3 : 7);
  return std::string(b) + static_cast<char>('0' + sum % 10);
}

// Seven digits, a check digit, then the VAT digit and a two-digit county. For 1234567 with codes 2
// and 13, candidates run 12345670213 to 12345679213, and the first one calc::adoszamFault accepts
// is returned; otherwise the result is empty.
std::string companyTaxNumber(uint32_t seven, int vatCode, int county) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "%d%02d", vatCode % 10, county % 100);
  char b[16];
  std::snprintf(b, sizeof b, "%07u", seven % 10000000u);
  for (char d = '0'; d <= '9'; ++d) {
    std::string n = std::string(b) + d + tail;
    if (calc::adoszamFault(n) == calc::IdFault::None) return n;
  }
  return {};
}

// 348 is the code relationRow writes. Each of kForeign's codes is listed here too.
std::vector<Row> standardCountries() {
  auto c = [](const char* code, const char* word, const char* iso) {
    return Row{{"allampolg", S(code)}, {"allammegn", S(word)}, {"iso3166", S(iso)}};
  };
  return {c("348", "magyar", "HU"), c("703", "szlovák", "SK"), c("642", "román", "RO"),
          c("804", "ukrán", "UA"),  c("688", "szerb", "RS"),   c("276", "német", "DE"),
          c("040", "osztrák", "AT")};
}

void standardCodes(Company& c) {
  standardCodesInto(c);
}

Payroll generate(const Options& o) {
  Payroll p;
  p.layout = o.layout;
  p.countries = standardCountries();
  // The seed is mixed once into the state. The same Options therefore always produce the same
  // Payroll.
  Rng r{o.seed * 0x2545F4914F6CDD1Dull + 7};
  // Months outside 1 to 12 are clamped rather than rejected.
  int months = std::clamp(o.months, 1, 12);
  // Shared by all companies and by dependants and spouses, so tax identifiers vary across the
  // whole run. It is taken modulo 1000 for taxId.
  int serial = 0;
  for (int ci = 0; ci < o.companies; ++ci) {
    Company c;
    char vkod[16];
    // Companies are numbered from 001.
    std::snprintf(vkod, sizeof vkod, "%03d", (ci + 1) % 1000);
    std::string name = std::string(r.pick(kStems)) + " " + r.pick(kTrades) + " " + r.pick(kForms);
    // The first test wins: ci 3 and 38 give 2, ci 5 gives 5, and the rest give 1.
    const char* vtipus = ci % 7 == 3 ? "2" : ci % 11 == 5 ? "5" : "1";
    Address seat = address(r, false);
    c.fields = {{"vkod", S(vkod)},
                {"vnev", S(name)},
                {"vkepv", S(join(r.pick(kFamily), r.pick(kMale)))},
                {"irszam", S(seat.irszam)},
                {"helyseg", S(seat.helyseg)},
                {"utca", S(seat.koztnev)},
                {"kozter", S(seat.kozter)},
                {"hazszam", S(seat.hazszam)},
                {"adoszam", S(companyTaxNumber(static_cast<uint32_t>(1000000 + r.below(8999999)), 2,
                                               2 + r.below(19)))},
                {"telefon", S("06-" + std::to_string(20 + r.below(50)) + "-" +
                              std::to_string(1000000 + r.below(8999999)))},
                {"ugyint", S(join(r.pick(kFamily), r.pick(kFemale)))},
                {"vtipus", S(vtipus)},
                {"tbkifhely", S(ci % 3 == 0 ? "I" : "")},
                {"bankszla", S("11773016-" + std::to_string(10000000 + r.below(89999999)))}};
    // Companies 1, 5, 9 and so on get the second address, marked with vanlevcim.
    if (ci % 4 == 1) {  // a separate mailing address
      Address mail = address(r, false);
      c.fields.push_back({"vanlevcim", S("I")});
      const std::pair<const char*, std::string> m[] = {{"irszam2", mail.irszam},
                                                       {"helyseg2", mail.helyseg},
                                                       {"utca2", mail.koztnev},
                                                       {"kozter2", mail.kozter},
                                                       {"hazszam2", mail.hazszam}};
      for (const auto& [k, v] : m) c.fields.push_back({k, S(v)});
    }
    standardCodesInto(c);

    for (int pi = 0; pi < o.persons; ++pi) {
      Person ps = person(r, pi, serial++ % 1000);
      // Fixed by position, not drawn: a woman at index 16, 33 and so on is mother4. Index 7, 26
      // and so on get ekho, whatever their case.
      bool mother4 = ps.female && pi % 17 == 16;
      bool ekho = pi % 19 == 7;
      // Adds one row per month from `from` to `to`, stopping at the generated months. With months
      // 5, a range starting in June adds nothing.
      auto employ = [&](const char* fogjel, const char* fomeny, int from, int to) {
        for (int m = from; m <= std::min(to, months); ++m)
          c.alktb.push_back(employeeMonth(r, ps, fogjel, fomeny, m, mother4, ekho));
      };
      // A default date is used as the end of relations that are still open.
      rt::Date open{};
      // Relations before the year start between 2005 and 2020, always on the first of a month.
      rt::Date since = rt::makeDate(2005 + r.below(16), 1 + r.below(12), 1);
      switch (ps.kase) {
        case 1: {  // left within the year
          // Variant 1 leaves with title 1; the others leave with title 2.
          const char* fogjel = ps.variant == 1 ? "1" : "2";
          c.tagalk.push_back(relationRow(ps, fogjel, "01", since, rt::makeDate(kYear, 8, 31)));
          employ(fogjel, "01", 1, 8);
          break;
        }
        case 2: {  // two relations, back to back or with a gap
          // Variant 1 starts the second relation on July 15, leaving a gap. The others start it
          // July 1, straight after the first.
          int day = ps.variant == 1 ? 15 : 1;
          c.tagalk.push_back(relationRow(ps, "1", "01", since, rt::makeDate(kYear, 6, 30)));
          c.tagalk.push_back(relationRow(ps, "1", "02", rt::makeDate(kYear, 7, day), open));
          employ("1", "01", 1, 6);
          employ("1", "02", 7, 12);
          break;
        }
        case 3: {  // came in May; January to April from the earlier employer
          c.tagalk.push_back(relationRow(ps, "1", "01", rt::makeDate(kYear, 5, 1), open));
          employ("1", "01", 5, 12);
          // The earlier employer's figures are cumulative. Month m carries m times the monthly
          // amount in a014, and one group of fields per month so far: month 3 writes a361 to a384.
          double prev = round0(ps.salary * 0.9);
          for (int m = 1; m <= 4; ++m) {
            Row h = key(ps, "1", "01", m);
            add(h, "a014", prev * m);
            add(h, "a175", round0(prev * 0.15) * m);
            add(h, "a315", ps.kase % 3 == 0 ? round0(prev * 0.01) * m : 0);
            for (int k = 1; k <= m; ++k) {
              std::string rr = std::to_string(35 + k);
              add(h, ("a" + rr + "1").c_str(), prev);
              add(h, ("a" + rr + "2").c_str(), round0(prev * 0.185));
              add(h, ("a" + rr + "4").c_str(), round0(prev * 0.185));
            }
            c.hozot.push_back(h);
          }
          break;
        }
        case 4:  // other title: a scholarship
          c.tagalk.push_back(relationRow(ps, "3", "01", since, open));
          employ("3", "01", 1, 12);
          break;
        case 5: {  // a member, with a dividend and other payments
          c.tagalk.push_back(relationRow(ps, "5", "01", since, open));
          for (int m = 1; m <= months; ++m) {
            Row t = key(ps, "5", "01", m);
            // Members get no employee rows, only these monthly rows at 40% of salary. Every fourth
            // month adds a 202 benefit.
            double inc = round0(ps.salary * 0.4);
            add(t, "joved", inc);
            add(t, "szjaalap", inc);
            add(t, "szja", round0(inc * 0.15));
            add(t, "utbjalap", inc);
            add(t, "utbjar", round0(inc * 0.185));
            if (m % 4 == 0) {
              t.push_back({"ellkod1", S("202")});
              t.push_back({"ellatas1", N(40000)});
            }
            c.tagtb.push_back(t);
          }
          // Without a base, alapkezi is 3, otherwise 1. Tax is written both as szja and as
          // forrado.
          auto other = [&](int m, const char* code, double total, double base, double tax) {
            Row e = key(ps, "5", "01", m);
            e.push_back({"ktgkod", S(code)});
            e.push_back({"alapkezi", S(base == 0 ? "3" : "1")});
            add(e, "joved", total);
            add(e, "jovedalap", base);
            add(e, "szja", tax);
            add(e, "forrado", tax);
            c.egyeb.push_back(e);
          };
          // The month is capped at the generated months, so each payment falls within the year
          // written.
          other(std::min(5, months), "305", 500000 + 10000.0 * r.below(100), 0, 75000);
          other(std::min(3, months), "302", 120000, 96000, 14400);
          if (ps.variant == 2) other(std::min(6, months), "307", 30000, 0, 0);
          break;
        }
        case 6: {                               // a family with children: allowance and dependants
          // The cleared TAJ reaches both the relation and every dependant row, which copies
          // ps.taj.
          if (ps.variant == 2) ps.taj.clear();  // TAJ not yet recorded
          c.tagalk.push_back(relationRow(ps, "1", "01", since, open));
          employ("1", "01", 1, 12);
          for (int k = 0; k < ps.children; ++k) {
            Address a = ps.home;
            std::string given = r.chance(50) ? r.pick(kFemale) : r.pick(kMale);
            rt::Date kb = rt::makeDate(2004 + r.below(17), 1 + r.below(12), 1 + r.below(28));
            Row d = {{"taj", S(ps.taj)},
                     {"nev", S(join(ps.veznev, given))},
                     {"csnev", S(ps.veznev)},
                     {"utonev1", S(given)},
                     {"szulido", rt::Value::date(kb)},
                     {"adoazon", S(taxId(kb, serial++ % 1000))},
                     {"eszulhely", S(r.pick(kBirthPlaces))},
                     {"kedvtipus", S("1")},
                     {"eirszam", S(a.irszam)},
                     {"ehelyseg", S(a.helyseg)},
                     {"ekozter", S(a.koztnev)},
                     {"ekoztjell", S(a.kozter == "utca" && r.chance(50) ? "u." : a.kozter)},
                     {"ehazszam", S(a.hazszam)},
                     {"acsnev", S(ps.female ? ps.veznev : r.pick(kFamily))},
                     {"rokon", N(1)}};
            // Dependant months are always written for all 12 months, whatever the month count.
            for (int m = 1; m <= 12; ++m) d.push_back({"eltkod" + two(m), S("1")});
            c.ekartya.push_back(d);
          }
          break;
        }
        case 7: {  // newly married: the first-marriage allowance
          Row rel = relationRow(ps, "1", "01", since, open);
          double ft = ps.variant == 1 ? 33335 : 16667;
          rel.push_back({"elsohazft", N(ft)});
          rel.push_back({"elsohvnev", S(r.pick(kFamily))});
          rel.push_back({"elsohunev", S(ps.female ? r.pick(kMale) : r.pick(kFemale))});
          rel.push_back({"elsohadoa", S(taxId(rt::makeDate(1995, 3, 3), serial++ % 1000))});
          c.tagalk.push_back(rel);
          // The index is taken before employ, so only this person's new rows get the allowance
          // fields.
          size_t first = c.alktb.size();
          employ("1", "01", 1, 12);
          for (size_t i = first; i < c.alktb.size(); ++i) {
            add(c.alktb[i], "elsohazmx", 33335);
            add(c.alktb[i], "elsohazke", ft);
          }
          break;
        }
        case 8:  // simplified employment, a few days in the summer
          c.tagalk.push_back(
              relationRow(ps, "1", "01", rt::makeDate(kYear, 6, 1), rt::makeDate(kYear, 8, 31)));
          // The flag goes on the relation just pushed.
          c.tagalk.back().push_back({"egyszfogl", S("I")});
          employ("1", "01", 6, 8);
          break;
        case 9: {  // foreign citizen, or a pensioner
          Row rel = relationRow(ps, "1", "01", since, open);
          if (ps.variant == 0) {
            rel.push_back({"nyenyalk", S("40")});
          } else {
            // Variant 1 and 2 replace the citizenship, picked by the person's index.
            for (auto& [k, v] : rel)
              if (k == "allampolg") v = S(kForeign[pi % 4]);
            rel.push_back({"kulfdolg", S("I")});
          }
          c.tagalk.push_back(rel);
          employ("1", "01", 1, 12);
          break;
        }
        // Reached only by kase 0, since cases 1 to 9 are handled above.
        default: {
          Row rel = relationRow(ps, "1", "01", since, open);
          if (ekho) rel.push_back({"ekhohat", S("1")});
          c.tagalk.push_back(rel);
          employ("1", "01", 1, 12);
          break;
        }
      }
      // Now and then a month recalculated: the old record stays, marked.
      if (pi % 7 == 3 && months >= 3 && !c.alktb.empty()) {
        // Walks back through this person's rows only. The first row belonging to someone else
        // stops the search, so a person without employee rows changes nothing.
        for (size_t i = c.alktb.size(); i-- > 0;) {
          Row& last = c.alktb[i];
          // Relies on key putting szemszam first and honap fourth. The stored value was converted
          // by S, so the comparison converts too.
          if (last[0].second.asStr() != rt::cp::fromUtf8(ps.szemszam)) break;
          // The last March row found is copied. The copy is appended after every other row, so the
          // marked record comes last.
          if (last[3].second.asStr() == "03") {
            Row old = last;
            for (auto& [k, v] : old)
              if (k == "munkaber" || k == "szjaalap") v = N(v.asNum() * 2);
            old.push_back({"ezregi", S("X")});
            c.alktb.push_back(old);
            break;
          }
        }
      }
    }
    p.companies.push_back(std::move(c));
  }
  return p;
}

}  // namespace payroll
