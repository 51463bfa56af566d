// The six-page person form: identity and the wage lines, independent and
// foreign income, separately taxed income, allowances, the monthly family
// contribution allowance, and the K71, EKHO and K91 data.
#include <cstdio>
#include <functional>
#include <string>

#include "calc/checks.h"
#include "calc/szamol.h"
#include "entry/entry.h"
#include "entry/forms.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "store/upgrade.h"
#include "toolkit/button.h"
#include "toolkit/readesc.h"

namespace entry {

using namespace rt::literals;

namespace {

// Amount pictures with 8, 9 and 10 digit places. kPSZ is the tax-number picture with 10 places.
constexpr const char* kPZ8 = "@Z 99999999";
constexpr const char* kPZ9 = "@Z 999999999";
constexpr const char* kPZ10 = "@Z 9999999999";
constexpr const char* kPSZ = "@KR XXXXXXXXXX";

// Maps a field name to its memvar, e.g. "vkod" to "XVKOD"; every field of the form is edited
// through such a memvar.
rt::Bytes imageName(std::string_view field) {
  return "X" + rt::cp::upper(field);
}

double num(rt::Runtime& rt, std::string_view field) {
  return imageNum(rt, imageName(field));
}

rt::Bytes text(rt::Runtime& rt, std::string_view field) {
  return imageText(rt, imageName(field));
}

rt::Bytes fieldText(rt::Runtime& rt, rt::Get& g) {
  rt::Value v = g.varGet(rt);
  return v.isStr() ? v.asStr() : rt::Bytes();
}

double fieldNum(rt::Runtime& rt, rt::Get& g) {
  rt::Value v = g.varGet(rt);
  return v.isNum() ? v.asNum() : 0;
}

// A hint box: its lines, and where it opens (row and column).
struct Hint {
  // The texts of the box, one per line, passed to GET_MESS.
  std::vector<rt::Bytes> lines;
  int top = 0, left = 0;
  // When set, Page::get adds the field's row to top, so a hint with top 2 on a row-9 field opens
  // at row 11.
  bool relative = false;  // top counts from the field's row
};

// One page being laid out: labels and fields go on the screen, fields into
// GETLIST.
class Page {
 public:
  // In a search form (search true), checks marked always=false are dropped.
  Page(rt::Runtime& rt, bool search) : rt_(rt), search_(search) {}

  void say(int row, int col, std::string_view text852) { rt_.screen().say(row, col, text852); }

  // A field of the record; `check` its VALID (without the hint box's end),
  // `when` its WHEN; `always` keeps the check in a search form.
  rt::Get& get(int row, int col, std::string_view field, std::string_view picture = {},
               rt::GetCond check = {}, const Hint* hint = nullptr, bool always = true) {
    rt::GetDef d = rt::memvarGet(row, col, imageName(field), picture);
    // A search form drops only the checks passed with always=false; the others stay.
    if (check && !always && search_) check = {};
    if (hint) {
      Hint h = *hint;
      if (h.relative) h.top += row;
      // With a hint, WHEN opens the box through GET_MESS "be" on entering the field.
      d.when = [h](rt::Runtime& r, rt::Get&) { return GET_MESS(r, "be", h.lines, h.top, h.left); };
      // The VALID runs the field's own check first. Only when that check passes does it close the
      // box with GET_MESS "ki", so a rejected value keeps both the cursor and the box.
      d.valid = [check](rt::Runtime& r, rt::Get& g) {
        if (check && !check(r, g)) return false;
        return GET_MESS(r, "ki");
      };
    } else {
      d.valid = std::move(check);
    }
    // Returns the added Get so callers can set its reader or WHEN afterwards.
    return rt_.gets().add(std::move(d));
  }

  // Where the last field ends (a field placed "after" another).
  int endOf(std::string_view field, int col) const {
    // The start column plus the memvar's width. For example, a 20-wide XALLAMPOLG at column 14
    // ends at 34, and XALLAMKOD goes two columns later, at 36.
    return col + static_cast<int>(imageText(rt_, imageName(field)).size());
  }

  bool search() const { return search_; }

 private:
  rt::Runtime& rt_;
  bool search_;
};

// VALID: the field at most the sum of the named fields, minus the second.
rt::GetCond atMost(std::string other, std::string minus = {}) {
  return [other, minus](rt::Runtime& r, rt::Get& g) {
    // Missing fields count as 0. With mvktgter 100000 and mvktgbizn 30000, mvktg4gy may be at most
    // 70000.
    double limit = num(r, other) - (minus.empty() ? 0 : num(r, minus));
    return fieldNum(r, g) <= limit;
  };
}

// VALID of a cost beside its revenue: at most the revenue, and the income
// shown beside it.
rt::GetCond costOf(std::string revenue) {
  return [revenue](rt::Runtime& r, rt::Get& g) {
    double rev = num(r, revenue), cost = fieldNum(r, g);
    // A cost above its revenue fails at once. Otherwise the result of MELLEJOV, given the income,
    // decides; for revenue 500000 and cost 200000 the income is 300000.
    if (cost > rev) return false;
    return MELLEJOV(r, rev - cost, g.row());
  };
}

// VALID that leaves the decision to calc::codeOk, given the allowed codes and whether a blank is
// accepted.
rt::GetCond codeIn(std::string allowed, bool blankOk) {
  return [allowed, blankOk](rt::Runtime& r, rt::Get& g) {
    return calc::codeOk(fieldText(r, g), allowed, blankOk);
  };
}

void pageOne(Page& p) {
  p.say(2, 2, "Cég:"_852);
  p.say(2, 40, "Adóazonosító:"_852);
  p.say(3, 2, "Név:"_852);
  p.say(3, 40, "Igazolás:       Jellege:    Hozott:"_852);
  p.say(5, 2, "Születési név:"_852);
  p.say(5, 70, "Neme:"_852);
  p.say(6, 2, "Születési idő:"_852);
  p.say(6, 30, "-hely:"_852);
  p.say(7, 2, "Lakcím:"_852);
  p.say(8, 2, "Állampolg.:"_852);
  p.say(8, 40, "Anyja neve:"_852);
  p.say(9, 2, "Őstermelő:"_852);
  p.say(11, 2, " 1. A munkáltatótól munkaviszonyból származó jövedelem:"_852);
  for (int r : {12, 14, 16, 18, 20, 22})
    p.say(r, 2, "    -ebből négy gyermeket nevelők kedvezménye:"_852);
  p.say(13, 2, " 2. Munkavisz. kapcs. ktg.tér.  (bev.,ktg.,jöv.):"_852);
  p.say(15, 2, " 3. Külszolgálat (bev.,ktg.,jöv.):"_852);
  p.say(17, 2, " 4. Más bérjövedelem:"_852);
  p.say(19, 2, " 5. Nem önálló tevékenységből származó további jövedelem:"_852);
  p.say(21, 2, " 6. Nem önálló tev. ktg.térítés (bev.,ktg.,jöv.):"_852);

  p.get(2, 7, "vkod", "@K 999", [](rt::Runtime& r, rt::Get&) { return calc::JOBBZERO(r); });
  // always=false: the tax-number check does not run in a search form.
  p.get(
      2, 56, "szemszam", kPSZ,
      [](rt::Runtime& r, rt::Get& g) { return calc::SZEMSZAM(r, fieldText(r, g)); }, nullptr,
      false);
  // The long text fields scroll inside the columns left to them, so that they
  // cover neither the labels after them nor the frame.
  if (p.search()) {
    // A search form keeps the name as a plain scrolling field, without the parts window.
    p.get(3, 7, "nev", "@S32");
  } else {
    // Editing the name goes through NEVGET and then VEZ_UTO, which builds XNEV from the family
    // name, given name and title (XGROF).
    rt::Get& nev = p.get(3, 7, "nev", "@S32", [](rt::Runtime& r, rt::Get&) {
      return VEZ_UTO(r, "Dolgozó neve"_852, 5, 2, {"XNEV", "XGROF", "XVEZNEV", "XUTONEV"});
    });
    nev.def().reader = NEVGET;
  }
  Hint nyilat{
      {"Igazolás"_852, "M  -  munkáltatói"_852, "K  -  kifizetői"_852, "E  -  egyéb"_852}, 5, 20};
  p.get(
      3, 50, "nyilat", "!",
      [](rt::Runtime& r, rt::Get& g) {
        // The code must be one of KNYILATOK, with no blank allowed, and store::IDXJO must accept
        // the key expression made of company, tax number and certificate type.
        return calc::codeOk(fieldText(r, g), imageText(r, "KNYILATOK"), false) &&
               store::IDXJO(r, "Xvkod+Xszemszam+Xnyilat", 2);
      },
      &nyilat, false);
  Hint jelleg{{"Jelleg"_852, "E  -  eredeti adatszolgáltatás"_852, "P  -  pótlás"_852,
               "H  -  helyesbítés"_852},
              5,
              40};
  p.get(3, 65, "aszjell", "!", codeIn("EPH", false), &jelleg, false);
  Hint hozott{{"Vannak a hozott adatok (I/N)"_852,
               "Az M30 jövedelemigazoláson a teljes, máshonnan hozott adatokat is"_852,
               "tartalmazó összegeket kell szerepeltetni."_852},
              5,
              30};
  p.get(3, 76, "vanhozott", "!", codeIn("IN", true), &hozott);
  rt::Get& leany = p.get(5, 17, "leanynev", {}, [](rt::Runtime& r, rt::Get&) {
    return VEZ_UTO(r, "Születési név"_852, 8, 2, {"XLEANYNEV", "", "XLVEZNEV", "XLUTONEV"});
  });
  leany.def().reader = NEVGET;
  Hint neme{{"Neme"_852, "1 - férfi"_852, "2 - nő"_852}, 7, 64};
  p.get(5, 76, "neme", {}, codeIn("12", false), &neme);
  p.get(6, 17, "szulido");
  p.get(6, 37, "szulhely");
  p.get(7, 10, "irszam");
  p.get(7, 16, "helyseg", "@S20");
  rt::Get& utca = p.get(7, 37, "utca", "@S42", [](rt::Runtime& r, rt::Get&) {
    return KOZ_TER(r, "Cím részletezése"_852, 10, 2);
  });
  utca.def().reader = NEVGET;
  p.get(8, 14, "allampolg");
  Hint orszag{{"Országkód"_852, "A 08-as bevallás 2 betűs országkódja"_852}, 10, 30};
  // Placed two columns after the citizenship field, whatever width XALLAMPOLG has.
  p.get(8, p.endOf("allampolg", 14) + 2, "allamkod", "@!", {}, &orszag);
  rt::Get& anyja = p.get(8, 52, "anyja", "@S27", [](rt::Runtime& r, rt::Get&) {
    return VEZ_UTO(r, "Anyja neve"_852, 10, 35, {"XANYJA", "", "XAVEZNEV", "XAUTONEV"});
  });
  anyja.def().reader = NEVGET;
  Hint ost{{"Őstermelő"_852, "Őstermelői igazolvány"_852}, 12, 13};
  Hint csal{{"Őstermelő"_852, "Családi gazd. nyilv. szám"_852}, 12, 13};
  Hint reg{{"Őstermelő"_852, "Regisztrációs szám"_852}, 12, 13};
  // The three producer fields follow each other, each starting one column after the end of the one
  // before it.
  int col = 13;
  p.get(9, col, "ostermig", {}, {}, &ost);
  col = p.endOf("ostermig", col) + 1;
  p.get(9, col, "csalgazd", {}, {}, &csal);
  col = p.endOf("csalgazd", col) + 1;
  p.get(9, col, "regszam", {}, {}, &reg);

  Hint ber{
      {"Bérjövedelem"_852, "Ide a szakszervezeti tagdíjjal csökkentett összeg kerül."_852}, 13, 40};
  p.get(11, 69, "jovedelem", kPZ9, {}, &ber);
  // The four-children part of each income line may not exceed that line's income. Where the line
  // has a cost, the limit is revenue minus cost.
  p.get(12, 69, "joved4gy", kPZ9, atMost("jovedelem"));
  p.get(13, 52, "mvktgter", kPZ8);
  p.get(13, 61, "mvktgbizn", kPZ8, costOf("mvktgter"));
  p.get(14, 70, "mvktg4gy", kPZ8, atMost("mvktgter", "mvktgbizn"));
  p.get(15, 52, "kulszolg", kPZ8);
  p.get(15, 61, "kulszbizn", kPZ8, costOf("kulszolg"));
  p.get(16, 70, "kulsz4gy", kPZ8, atMost("kulszolg", "kulszbizn"));
  p.get(17, 70, "masberjov", kPZ8);
  p.get(18, 70, "masber4gy", kPZ8, atMost("masberjov"));
  p.get(19, 70, "nemonallo", kPZ8);
  p.get(20, 70, "nemon4gy", kPZ8, atMost("nemonallo"));
  p.get(21, 52, "ktgteljes", kPZ8);
  p.get(21, 61, "ktgbiznel", kPZ8, costOf("ktgteljes"));
  p.get(22, 70, "ktgjov4gy", kPZ8, atMost("ktgteljes", "ktgbiznel"));
}

// The person's key on pages 2-6, shown only.
void header(rt::Runtime& rt, Page& p) {
  rt::Screen& s = rt.screen();
  p.say(2, 2, "Cég:"_852);
  p.say(2, 15, "Név:"_852);
  p.say(2, 52, "Adóazonosító:"_852);
  rt::Attr hi = *rt::color::parsePair("gr+");
  s.say(2, 7, rt::transform(rt.sets(), image(rt, "XVKOD"), "999"), hi);
  // The name stops short of the label after it (a 40-wide name would cover
  // "Adóazonosító:").
  rt::Bytes nev = text(rt, "nev").substr(0, 31);
  while (!nev.empty() && nev.back() == ' ') nev.pop_back();
  s.say(2, 20, nev, hi);
  s.say(2, 66, rt::transform(rt.sets(), image(rt, "XSZEMSZAM"), kPSZ), hi);
}

void pageTwo(Page& p) {
  p.say(4, 2, " 7. Önálló tevékenység (bev.,ktg.,jöv.):"_852);
  p.say(5, 2, " 8. 7. sorból ingatlan bérbeadás (bev.,ktg.,jöv.):"_852);
  p.say(6, 2, " 9. 7. sorból európai parl. képv.(bev.,ktg.,jöv.):"_852);
  for (int r : {7, 9, 11, 13}) p.say(r, 2, "    - ebből négy gyermeket nevelők kedvezménye:"_852);
  p.say(8, 2, "10. 7. sorból önkorm. képviselő (bev.,ktg.,jöv.):"_852);
  p.say(10, 2, "11. 7. sorból könyvvizsgáló (bev.,ktg.,jöv.):"_852);
  p.say(12, 2, "12. 7. sorból más szerződés (bev.,ktg.,jöv.):"_852);
  p.say(14, 2, "18. Egyéb jogcímen kapott jövedelem:"_852);
  p.say(15, 2, "20. Kettős adózást kiz. sz. külföldön adóköteles jöv."_852);
  for (int r : {16, 19}) p.say(r, 2, "    - bevétel, költség, jövedelem:"_852);
  for (int r : {17, 20}) p.say(r, 2, "    - ebből négy gyermeket nevelők kedvezménye:"_852);
  p.say(18, 2, "21. Egyezmény hiányában külföldön is adózott"_852);

  p.get(4, 52, "onallotev", kPZ8);
  p.get(4, 61, "onallktg", kPZ8, costOf("onallotev"));
  p.get(5, 52, "ingberbe", kPZ8, atMost("onallotev"));
  p.get(5, 61, "ingberktg", kPZ8, costOf("ingberbe"));
  // Lines 9-12: revenue within line 7's, cost within its own revenue, the
  // four-children part within its income.
  struct Line {
    int row;
    const char *bev, *ktg, *gy;
  };
  for (const Line& l :
       {Line{6, "eupbev", "eupktg", "eup4gy"}, Line{8, "hokbev", "hokktg", "hok4gy"},
        Line{10, "vkvbev", "vkvktg", "vkv4gy"}, Line{12, "dijmvbev", "dijmvktg", "dijmv4gy"}}) {
    p.get(l.row, 52, l.bev, kPZ8, atMost("onallotev"));
    p.get(l.row, 61, l.ktg, kPZ8, costOf(l.bev));
    p.get(l.row + 1, 70, l.gy, kPZ8, atMost(l.bev, l.ktg));
  }
  p.get(14, 51, "egyebjogc", kPZ9);
  p.get(14, 60, "egyebjktg", kPZ9, costOf("egyebjogc"));
  p.get(16, 52, "kulfegyez", kPZ8);
  p.get(16, 61, "kulfektg", kPZ8, costOf("kulfegyez"));
  p.get(17, 70, "kulfe4gy", kPZ8, atMost("kulfegyez", "kulfektg"));
  p.get(19, 52, "kulfhiany", kPZ8);
  p.get(19, 61, "kulfhktg", kPZ8, costOf("kulfhiany"));
  p.get(20, 70, "kulfh4gy", kPZ8, atMost("kulfhiany", "kulfhktg"));
}

void pageThree(Page& p) {
  p.say(4, 2, "65. Levont adóelőleg összege:"_852);
  p.say(6, 2, "ELKÜLÖNÜLTEN ADÓZÓ JÖVEDELMEK"_852);
  p.say(6, 42, "Összeg      Alap     Adó    Levont"_852);
  p.say(7, 2, "165. Árfolyamnyereségből:"_852);
  p.say(8, 2, "167. Osztalék:"_852);
  p.say(9, 2, "168. Privatizációs lizing jövedelme:"_852);
  p.say(10, 2, "173. Vállalkozásból kivont:"_852);
  p.say(11, 2, "175. Egyéb forrásadós jövedelmek:"_852);
  p.say(12, 2, "     - jövedelem megnevezése:"_852);
  p.say(14, 2, "SZOCHO ADÓVAL KAPCSOLATOS ADATOK"_852);
  p.say(15, 2, "286. Szocho tv. 1.§ (1)-(3) sz. jövedelmek:"_852);
  p.say(16, 2, "287. Szocho tv. 1.§ (5) sz. különadózó jöv.:"_852);
  p.say(17, 2, "289. Szocho tv. 1.§ (5) a-d) után levont szocho alap,adó:"_852);

  p.get(4, 50, "eloleg", kPZ8);
  // Fills one row with amount, base, tax and withheld, at columns 39, 49, 59 and 69. For "arfnyer"
  // the memvars are XARFNYER, XARFNYERP, XARFNYERA and XARFNYERL.
  auto four = [&p](int row, const std::string& stem) {
    const char* sfx[4] = {"", "p", "a", "l"};
    for (int i = 0; i < 4; ++i) p.get(row, 39 + 10 * i, stem + sfx[i], kPZ9);
  };
  four(7, "arfnyer");
  // The dividend row is laid out by hand because its first two fields take 10 digits and need
  // wider columns.
  p.get(8, 38, "oszt16", kPZ10);
  p.get(8, 48, "oszt16p", kPZ10);
  p.get(8, 59, "oszt16a", kPZ9);
  p.get(8, 69, "oszt16l", kPZ9);
  four(9, "privliz");
  four(10, "kivont");
  four(11, "egyforr");
  p.get(12, 32, "egyfornev");
  p.get(15, 69, "szctv1_3", kPZ9);
  p.get(16, 69, "szctv5", kPZ9);
  p.get(17, 59, "szctv5al", kPZ9);
  p.get(17, 69, "szctv5ad", kPZ9);
}

void pageFour(rt::Runtime& rt, Page& p, rt::Bytes& button) {
  rt::Bytes ev4 = imageText(rt, "EV4");
  // The previous year's label is one less than the number in EV4.
  std::string prev = std::to_string(static_cast<int>(rt::val(ev4)) - 1);
  p.say(4, 2, "EGYÉB ADATOK"_852);
  p.say(8, 2, "610. Súlyos fogyatékosság kedvezménye:"_852);
  p.say(9, 2, "611. Első házasok kedvezménye:"_852);
  p.say(10, 2, "612. Családi kedvezmény eltartottak után:"_852);
  p.say(11, 2, " 55. Bevételből levont érdekképviseleti tagdij:"_852);
  p.say(12, 2, " 56. "_852 + ev4 + "-ben felvett osztalékelőleg, levont adó:"_852);
  p.say(13, 2, " 57. Kettős adózást kizáró egy. szerint belföldön az adó"_852);
  p.say(14, 2, "     alól mentesített jövedelem:"_852);
  p.say(16, 2, "66. "_852 + prev + ". évi osztalékelőlegből levont adó:"_852);
  p.say(18, 2, "Első házas kedvezményhez"_852);
  p.say(19, 2, "-házastárs neve:"_852);
  p.say(20, 2, "-adóazonosítója:"_852);
  p.say(21, 2, "-hónapok"_852);

  // A push button on the GOMB text: pressing it runs ELTARBE. The button text belongs to the
  // caller, so the same bytes are used each time page 4 is drawn.
  rt::GetDef b = rt::bytesGet(6, 2, "GOMB", button);
  b.color = "gr/n,gr/n";
  b.reader = toolkit::NYOMOGOMB([](rt::Runtime& r) { ELTARBE(r); });
  rt.gets().add(std::move(b));
  p.get(8, 61, "rokkant", kPZ8, [](rt::Runtime& r, rt::Get& g) {
    return calc::rokkantOk(fieldNum(r, g), imageNum(r, "KFOGYATEK"));
  });
  // The hints of this page use relative=true, so their top counts from the field's row.
  Hint nyil{{"Érvényesítés"_852, "1 - egyedül"_852, "2 - megosztással"_852}, 2, 50, true};
  p.get(9, 59, "elsohnyil", "9", codeIn("12", true), &nyil);
  Hint ke{{"Első házasok kedvezménye"_852, "Ide az adóbevallásban igénybe-"_852,
           "vehető kedvezmény írandó."_852},
          2,
          40,
          true};
  p.get(
      9, 61, "elsohazke", kPZ8,
      [](rt::Runtime& r, rt::Get& g) {
        return calc::elsohazkeOk(fieldNum(r, g), imageNum(r, "KELSOHAZ"));
      },
      &ke);
  Hint h30{{"Első házasok kedvezménye"_852,
            "Ide a munkáltató által az adóelőlegszámításnál figyelembe vett"_852,
            "kedvezmény kerül. Ez eltérhet az adóbevallásban ténylesen fi-"_852,
            "gyelembe vehető összegtől. Az M30 20. sorban ez jelenik meg."_852},
           2,
           30,
           true};
  p.get(9, 70, "elsohaz30", kPZ8, {}, &h30);
  Hint gy{{"Családi kedvezmény"_852, "Ide az adóbevallásban igénybevehető"_852,
           "családi kedvezmény írandó."_852},
          2,
          30,
          true};
  p.get(10, 61, "gyerkedv", kPZ8, {}, &gy);
  Hint gy30{{"Családi kedvezmény"_852,
             "Ide a munkáltató által az adóelőlegszámításnál figyelembe vett"_852,
             "családi kedvezmény kerül. Ez eltérhet az adóbevallásban tényle-"_852,
             "gesen figyelembe vehető összegtől. Az M30 610. sorban ez jele-"_852, "nik meg."_852},
            2,
            30,
            true};
  p.get(10, 70, "gyerk30", kPZ8, {}, &gy30);
  p.get(11, 61, "szdij", kPZ8);
  Hint osz{{"", "Osztalékelőleg összege"_852}, 14, 59};
  Hint osza{{"", "Osztalékelőlegből levont adó"_852}, 14, 59};
  p.get(12, 60, "osztelo", kPZ9, {}, &osz);
  p.get(12, 69, "oszteloa", kPZ9, {}, &osza);
  p.get(14, 69, "kulfdolg", kPZ9);
  p.get(16, 69, "oeelsz", kPZ9);
  p.get(19, 19, "elsohnev");
  // The spouse's tax number may stay empty; otherwise it must pass calc::SZEMSZAM.
  p.get(20, 19, "elsohadoa", {}, [](rt::Runtime& r, rt::Get& g) {
    rt::Bytes v = fieldText(r, g);
    return calc::isEmpty(rt::Value::str(v)) || calc::SZEMSZAM(r, v);
  });
  Hint hh{{"Első házas kód"_852, "1 - én érvényesítem"_852, "2 - házastárssal megosztva"_852,
           "3 - házastárs érvényesíti"_852, "0 - nem vagyok jogosult"_852},
          12,
          59};
  for (int m = 1; m <= 12; ++m) {
    char mm[3];
    std::snprintf(mm, sizeof mm, "%02d", m);
    // Five columns per month. Month 3, for example, puts "03:" at column 21 and its field
    // XELSOHH03 at column 24.
    int col = 11 + 5 * (m - 1);
    p.say(21, col, rt::Bytes(mm) + ":");
    // Each month takes 1, 2, 3, 0 or a blank, and every month shares the same hint box.
    p.get(21, col + 3, rt::Bytes("elsohh") + mm, "9", codeIn("1230", true), &hh);
  }
}

void pageFive(Page& p) {
  p.say(4, 2, "CSALÁDI JÁRULÉKKEDVEZMÉNY"_852);
  p.say(6, 2, "                            Járulék-  Megállap.    Családi     Levont"_852);
  p.say(7, 2, "Hónapok                       alap    járulékok    járulék-   járulékok"_852);
  p.say(8, 2, "                                                   kedvezm."_852);
  for (int m = 1; m <= 12; ++m) {
    char mm[3], label[8];
    std::snprintf(mm, sizeof mm, "%02d", m);
    std::snprintf(label, sizeof label, "%2d. ", m);
    rt::Bytes name = rt::monthName(m).substr(0, 13);
    // Months 1 to 12 go on rows 9 to 20.
    int row = 8 + m;
    p.say(row, 2, label + name);
    std::string sfx(mm);
    p.get(row, 29, "csjka" + sfx, kPZ9);
    // The same month's fields are compared: the contributions against their base, and the
    // allowance against the contributions.
    p.get(row, 40, "csjkj" + sfx, kPZ9, [sfx](rt::Runtime& r, rt::Get& g) {
      return calc::csjkjOk(fieldNum(r, g), num(r, "csjka" + sfx));
    });
    p.get(row, 51, "csjkk" + sfx, kPZ9, [sfx](rt::Runtime& r, rt::Get& g) {
      return calc::csjkkOk(fieldNum(r, g), num(r, "csjkj" + sfx));
    });
    p.get(row, 62, "csjkl" + sfx, kPZ9);
  }
}

void pageSix(rt::Runtime& rt, Page& p) {
  p.say(4, 2, "K71-hez:"_852);
  p.say(5, 2, "-adatszolg. ok 1 (1-6):"_852);
  p.say(5, 30, "-ok 2:"_852);
  p.say(5, 40, "-értékpapír kód:"_852);
  p.say(6, 2, "-értékpapír fajta:"_852);
  p.say(6, 30, "-névérték:"_852);
  p.say(8, 2, "Ekho igazoláshoz"_852);
  p.say(8, 40, "FEOR:"_852);
  // 18 blanks over the labels, then each heading right-aligned in 9 columns. "Bev15%" is 6 bytes
  // long, so it gets 3 blanks. The width is counted after converting to code-page bytes.
  rt::Bytes heads(18, ' ');
  for (const char* h : {"Bev15%", "Adó15%", "Bev9.5%", "Adó9.5%", "Bev EGT", "Adó EGT"}) {
    rt::Bytes t = rt::cp::fromUtf8(h);
    heads += rt::Bytes(9 - t.size(), ' ') + t;
  }
  // Padded to 75 so that the coloured bar covers the whole line.
  heads.resize(75, ' ');
  rt.screen().say(9, 2, " " + heads, *rt::color::parsePair("n/gr"));
  p.say(10, 2, "3.1 Munkaviszony:"_852);
  p.say(12, 2, "3.2 Személyes k.:"_852);
  p.say(13, 2, "    -nyilatkozat:"_852);
  p.say(14, 2, "3.3 Megbízás    :"_852);
  p.say(15, 2, "    -nyilatkozat:"_852);
  p.say(16, 2, "4.  A levont adóból 9.5% összesen:"_852);
  p.say(18, 2, "K91-hez:"_852);
  p.say(19, 2, "-ekho felső határ:"_852);
  p.say(20, 2, "-ekho összege negyedévente:"_852);
  for (int q = 1; q <= 4; ++q) p.say(21, 3 + 15 * (q - 1), std::to_string(q) + ".:");

  p.get(5, 26, "ok71_1", "9", codeIn("123456", true));
  p.get(5, 37, "ok71_2", "9", codeIn("1", true));
  p.get(5, 57, "isin71");
  p.get(6, 21, "fajta71", "999",
        [](rt::Runtime& r, rt::Get& g) { return calc::fajta71Ok(fieldText(r, g)); });
  p.get(6, 41, "nevert71", kPZ9);
  p.get(8, 46, "ekhofeor");
  Hint av{{"Ekho átvállalás"_852, "X - ha a magánszemély átvállalta"_852,
           "    az ekho megfizetését"_852},
          2,
          5,
          true};
  for (int n = 1; n <= 3; ++n) {
    int row = 8 + 2 * n;
    std::string s = "ekho" + std::to_string(n);
    p.get(row, 21, s + "b15", kPZ9);
    p.get(row, 30, s + "_15", kPZ9, [s](rt::Runtime& r, rt::Get& g) {
      return calc::ekho15Ok(fieldNum(r, g), num(r, s + "b15"));
    });
    p.get(row, 39, s + "b95", kPZ9);
    p.get(row, 48, s + "_95", kPZ9, [s](rt::Runtime& r, rt::Get& g) {
      return calc::ekho95Ok(fieldNum(r, g), num(r, s + "b95"));
    });
    p.get(row, 57, s + "beg", kPZ9);
    p.get(row, 66, s + "_eg", kPZ9, [s](rt::Runtime& r, rt::Get& g) {
      return calc::ekho95Ok(fieldNum(r, g), num(r, s + "beg"));
    });
    if (n > 1) p.get(row + 1, 21, "ekho_av" + std::to_string(n), "!", codeIn("X", true), &av);
  }
  p.get(16, 39, "ekhos_95", kPZ9, [](rt::Runtime& r, rt::Get& g) {
    auto line = [&r](int n) {
      std::string s = "ekho" + std::to_string(n);
      return num(r, s + "b15") + num(r, s + "b95") + num(r, s + "beg");
    };
    double bases =
        calc::ekhos95Bases(line(1), line(2), line(3), text(r, "ekho_av2"), text(r, "ekho_av3"));
    return calc::ekhos95Ok(fieldNum(r, g), bases);
  });
  Hint hat{
      {"Ekho felső határ"_852, "1 -  60 millió"_852, "2 - 250 millió"_852, "3 - 500 millió"_852},
      17,
      25};
  p.get(
      19, 21, "ekhohat", "9",
      [](rt::Runtime& r, rt::Get& g) {
        return calc::ekhohatOk(fieldText(r, g), text(r, "ekhofeor"));
      },
      &hat);
  for (int q = 1; q <= 4; ++q) {
    rt::Get& g = p.get(21, 5 + 15 * (q - 1), "ekho" + std::to_string(q) + "n", kPZ9);
    g.def().when = [](rt::Runtime& r, rt::Get&) {
      return !calc::isEmpty(image(r, "XEKHO_AV2")) || !calc::isEmpty(image(r, "XEKHO_AV3"));
    };
  }
}

}  // namespace

void drawPersonPage(rt::Runtime& rt, int page, bool search, rt::Bytes& button) {
  rt::Screen& s = rt.screen();
  // Drawing is bracketed by dispBegin and dispEnd. The inside of the frame is cleared first, so no
  // text of the previous page remains.
  s.dispBegin();
  s.clearRegion(1, 0, 23, 79);
  s.box(1, 0, 23, 79, rt::frame::kSingle);
  char nr[3];
  std::snprintf(nr, sizeof nr, "%02d", page);
  // The page number is shown as two digits in the frame's top right corner.
  s.say(1, 78, nr, *rt::color::parsePair("i"));
  Page p(rt, search);
  if (page > 1) header(rt, p);
  switch (page) {
    case 1:
      pageOne(p);
      break;
    case 2:
      pageTwo(p);
      break;
    case 3:
      pageThree(p);
      break;
    case 4:
      pageFour(rt, p, button);
      break;
    case 5:
      pageFive(p);
      break;
    // Page 6, and any other page number, draws the last page.
    default:
      pageSix(rt, p);
      break;
  }
  s.dispEnd();
}

namespace {

void setPublic(rt::Runtime& rt, std::string_view name, rt::Value v) {
  // The memvar is declared public before it is assigned.
  rt.memvars().declarePublic(name);
  rt.memvars().assign(name, std::move(v));
}

}  // namespace

// Runs the person form on the current record, only when the current work area is ORBEK. A search
// form has one page and a single read; otherwise pages are shown in turn, with a menu after each.
void DBEDGET2(rt::Runtime& rt) {
  RT_ROUTINE(rt, "DBEDGET2");
  if (!rt.areas().cur() || rt.areas().used().alias() != "ORBEK") return;
  rt::Screen& s = rt.screen();
  rt::Keyboard& kb = rt.keyboard();
  const bool search = flagOn(rt, "KERESES");
  const bool insert = flagOn(rt, "FELVITEL");
  // A search form has only the first page.
  const int maxScrn = search ? 1 : 6;
  int page = 1;
  char choice = '?';
  setPublic(rt, "MAXSCRN", rt::Value::integer(maxScrn));
  s.setCursor(rt::CursorShape::Normal);
  std::string oldColor = s.setColor("gr/n,w+/g,n,n,gr+/n");
  struct Restore {
    rt::Screen& s;
    std::string color;
    ~Restore() { s.setColor(color); }
  } restore{s, oldColor};
  rt::Bytes button = "Eltartottak adatai"_852;
  for (;;) {
    setPublic(rt, "SCRNNUM", rt::Value::integer(page));
    drawPersonPage(rt, page, search, button);
    // When viewing an existing record, a page is only shown. It is read only after the menu
    // answers 'J'; insert and search read every page.
    if (insert || search || choice == 'J') {
      RT_LINE();
      toolkit::READESC(rt, rt.gets().list());
      rt.gets().clearGets();
      // Esc during the read ends the form at once, and a search ends after its one read.
      if (kb.lastKey() == rt::key::Esc || search) return;
    } else {
      rt.gets().clearGets();
    }
    std::vector<rt::Bytes> prompts{"Javít"_852};
    if (page < maxScrn) prompts.push_back("Következő kép"_852);
    if (page > 1) prompts.push_back("Előző kép"_852);
    // Storing is offered on the last page, or on any page when not inserting. A new record can be
    // stored only after all of its pages.
    if (page == maxScrn || !insert) prompts.push_back("Tárolás"_852);
    RT_LINE();
    choice = ALSOMENU(rt, prompts);
    switch (choice) {
      // The Esc answer of the menu (code 27) becomes the last key before returning.
      case 27:
        kb.setLastKey(rt::key::Esc);
        return;
      case 'K':
        ++page;
        break;
      case 'E':
        --page;
        break;
      case 'T':
        RT_LINE();
        // Storing runs calc::SZAMOL, then leaves Enter as the last key, unlike the Esc of the
        // other exits.
        calc::SZAMOL(rt);
        kb.setLastKey(rt::key::Enter);
        return;
      // Any other answer, 'J' included, redraws the same page. The next pass reads it because
      // choice is now 'J'.
      default:
        break;
    }
  }
}

}  // namespace entry
