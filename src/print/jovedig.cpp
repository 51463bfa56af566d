// The M30 income certificate and its person picker.
#include "print/jovedig.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "anyk/anyk.h"
#include "calc/names.h"
#include "calc/szamol.h"
#include "entry/entry.h"
#include "print/helpers.h"
#include "print/internal.h"
#include "print/print.h"
#include "print/viewer.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/core/picture.h"
#include "runtime/lang/expr.h"
#include "runtime/table/browse_source.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/device.h"
#include "runtime/ui/get.h"
#include "store/buffer.h"
#include "toolkit/windows.h"

namespace print {

using namespace rt::literals;
using detail::memNum;
using detail::memText;
using detail::padr;
using detail::rtrim;
using detail::trim;

namespace {

// JOVEDIG also publishes this width as SH and uses it as the viewer's width.
constexpr int kWidth = 105;  // the line width SH of the form
// The signature block's columns: 105 / 2 - 2 and 105 / 2 + 12, cut.
constexpr int kStampCol = 50;
constexpr int kSignCol = 64;
// The width of both signature underlines and of the centred captions beneath them.
constexpr size_t kSignWidth = 20;  // NH

// Centres s in n columns, with the odd blank on the right: "ab" in 5 gives " ab  ". A longer text
// keeps its first n characters.
rt::Bytes padc(std::string_view s, size_t n) {
  if (s.size() >= n) return rt::Bytes(s.substr(0, n));
  size_t gap = n - s.size(), left = gap / 2;
  return rt::Bytes(left, ' ') + rt::Bytes(s) + rt::Bytes(gap - left, ' ');
}

// Right-aligns s in n columns. A longer text keeps its first n characters, like padc.
rt::Bytes padl(std::string_view s, size_t n) {
  if (s.size() >= n) return rt::Bytes(s.substr(0, n));
  return rt::Bytes(n - s.size(), ' ') + rt::Bytes(s);
}

// "yyyy.mm.dd"; the empty date keeps the points.
rt::Bytes ymd(const rt::Value& v) {
  // Only a date value is split. Any other value, or a date whose year comes out 0, gives the blank
  // mask. The modulos keep each part within its field, so the 16-byte buffer always holds the
  // result.
  int y = 0, m = 0, d = 0;
  if (v.isDate()) rt::splitDate(v.asDate(), y, m, d);
  if (!y) return "    .  .  ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", y % 10000, m % 100, d % 100);
  return buf;
}

bool blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// Where an amount comes from: a field of the person record, a derived
// amount of SZAMOL, or the difference of two fields.
enum class Src : uint8_t { None, Field, Derived, Diff };
// For Field and Derived, a names the field or memvar. For Diff, a is the minuend field and b the
// subtrahend. The views point at literals in the tables.
struct Cell {
  Src src = Src::None;
  std::string_view a, b;
};
// F, K and D are the short constructors used by the row tables for the three sources.
Cell F(std::string_view n) {
  return {Src::Field, n, {}};
}
Cell K(std::string_view n) {
  return {Src::Derived, n, {}};
}
Cell D(std::string_view a, std::string_view b) {
  return {Src::Diff, a, b};
}
const Cell none{};

// A row of amounts: its label lines from `row` on, the amounts on the last
// one.
struct AmountRow {
  // The row of the first label line. The amounts go on row + label.size() - 1.
  int row;
  std::vector<std::string_view> label;
  Cell cells[4];
};

// Section I: revenue, cost, income, the allowance of mothers of four.
const AmountRow kSection1[] = {
    {25,
     {" 1.  A munkaviszonyból származó bérjövedelem"_852sv,
      "     az érdekképviseleti tagdíj nélkül:"_852sv},
     {none, none, F("JOVEDELEM"), F("JOVED4GY")}},
    {27,
     {" 2.  Munkaviszonnyal kapcsolatos költségtérítés:"_852sv},
     {F("MVKTGTER"), F("MVKTGBIZN"), K("KMVKTGJOV"), F("MVKTG4GY")}},
    {28,
     {" 3.  Külszolgálatért kapott jövedelem:"_852sv},
     {F("KULSZOLG"), F("KULSZBIZN"), K("KKULSZOLG"), F("KULSZ4GY")}},
    {29, {" 4.  Más bérjövedelem:"_852sv}, {none, none, F("MASBERJOV"), F("MASBER4GY")}},
    {30,
     {" 5.  Más nem önálló tevékenységből származó"_852sv, "     jövedelmek:"_852sv},
     {none, none, F("NEMONALLO"), F("NEMON4GY")}},
    {32,
     {" 6.  A nem önálló tevékenység költségtérítése:"_852sv},
     {F("KTGTELJES"), F("KTGBIZNEL"), K("KKTGJOV"), F("KTGJOV4GY")}},
    {33,
     {" 7.  Önálló tevékenységből származó jövedelem:"_852sv},
     {F("ONALLOTEV"), F("ONALLKTG"), K("KONALLJOV"), K("KONALL4GY")}},
    {34,
     {" 8.  A 7. sorból ingatlan bérbeadás:"_852sv},
     {F("INGBERBE"), F("INGBERKTG"), K("KINGBERJOV"), none}},
    {35,
     {" 9.  A 7. sorból az európai parlamenti képviselő"_852sv},
     {F("EUPBEV"), F("EUPKTG"), D("EUPBEV", "EUPKTG"), F("EUP4GY")}},
    {36,
     {"10.  A 7. sorból a helyi önkormányzati képviselő"_852sv},
     {F("HOKBEV"), F("HOKKTG"), D("HOKBEV", "HOKKTG"), F("HOK4GY")}},
    {37,
     {"11.  A 7. sorból a választott könyvvizsgáló:"_852sv},
     {F("VKVBEV"), F("VKVKTG"), D("VKVBEV", "VKVKTG"), F("VKV4GY")}},
    {38,
     {"12.  A 7. sorból a magánszemély által nem egyéni"_852sv,
      "     vállalkozóként kötött, díjazás ellenében történő"_852sv,
      "     munkavégzésre irányuló más szerződés alapján"_852sv,
      "     folyt. tevékenységéből származó jövedelem:"_852sv},
     {F("DIJMVBEV"), F("DIJMVKTG"), D("DIJMVBEV", "DIJMVKTG"), F("DIJMV4GY")}},
    {42,
     {"18.  Egyéb jogcímen kapott jövedelem:"_852sv},
     {F("EGYEBJOGC"), F("EGYEBJKTG"), K("KEGYEBJOGC"), none}},
    {43,
     {"20.  A kettős adóztatást kizáró egyezmény alapján"_852sv,
      "     külföldön adózott, a külföldön megfizetett adó"_852sv,
      "     beszámításával belföldön is adóköt. jöv.:"_852sv},
     {F("KULFEGYEZ"), F("KULFEKTG"), K("KKULFEJOV"), F("KULFE4GY")}},
    {46,
     {"21.  A kettős adóztatást kizáró egyezmény hiányában"_852sv,
      "     külföldön is adózott jövedelem:"_852sv},
     {F("KULFHIANY"), F("KULFHKTG"), K("KKULFHJOV"), F("KULFH4GY")}},
    {48,
     {"22.  Az összevont adóalapba tartozó jövedelmek:"_852sv},
     {none, none, K("KOSSZJOV"), none}},
};
// The screen columns of section I's four amount cells, 11 apart, in the order of the cells.
constexpr int kSection1Cols[4] = {49, 60, 71, 82};

// Section II: gross amount, tax base, tax due, tax withheld.
const AmountRow kSection2[] = {
    {57,
     {"165. Árfolyamnyereségből származó jövedelem:"_852sv},
     {F("ARFNYER"), F("ARFNYERP"), F("ARFNYERA"), F("ARFNYERL")}},
    {58,
     {"167. Osztalék címén megszerzett jövedelem:"_852sv},
     {F("OSZT16"), F("OSZT16P"), F("OSZT16A"), F("OSZT16L")}},
    {59,
     {"168. A privatizációs lízing jövedelme:"_852sv},
     {F("PRIVLIZ"), F("PRIVLIZP"), F("PRIVLIZA"), F("PRIVLIZL")}},
    {60,
     {"173. Vállalkozásból kivont jövedelem:"_852sv},
     {F("KIVONT"), F("KIVONTP"), F("KIVONTA"), F("KIVONTL")}},
    {61,
     {"175. Egyéb forrásadós jövedelmek:"_852sv},
     {F("EGYFORR"), F("EGYFORRP"), F("EGYFORRA"), F("EGYFORRL")}},
};
// The row of the dividend line, whose amounts may switch to the 11-digit picture.
constexpr int kSection2Cols[4] = {46, 57, 68, 79};
constexpr int kDividendRow = 58;

// Section III of page 2: label lines, the amount's column and picture
// (true: PV9, false: PV8). Rows 14 and 15 are written apart.
struct OtherRow {
  int row;
  std::vector<std::string_view> label;
  int col;
  Cell cell;
  // Picks PV9 when true and PV8 when false.
  bool nine;
};
const OtherRow kSection3[] = {
    {7,
     {"609. Az adóelőleg megállapításánál figyelembe vett négy"_852sv,
      "     vagy több gyermeket nevelő anyák kedvezménye:"_852sv},
     80,
     K("KNEGYGYKE"),
     false},
    {9,
     {"610. Az adóelőleg megállapításánál figyelembe vett súlyos fogyatékosság"_852sv,
      "     miatti kedvezmény:"_852sv},
     80,
     F("ROKKANT"),
     false},
    {11,
     {"611. Az adóelőleg megállapításánál figyelembe vett első házasok kedvezménye:"_852sv},
     80,
     K("KELSOHAZ30"),
     false},
    {12,
     {"612. Az adóelőleg megállapításánál figyelembe vett családi kedvezmény:"_852sv},
     80,
     K("KGYERK30"),
     false},
    {13, {" 55. A bevételből levont érdekképviseleti tagdij:"_852sv}, 80, F("SZDIJ"), false},
    {16,
     {" 57. A kettős adózást kizáró egyezmény alapján belföldön az adó alól"_852sv,
      "     mentesített jövedelem:"_852sv},
     79,
     F("KULFDOLG"),
     true},
};

// Field prefixes of the monthly data. months() appends a two-digit month number, from CSJKA01 to
// CSJKL12.
const char* const kMonthFields[4] = {"CSJKA", "CSJKJ", "CSJKK", "CSJKL"};
// The columns of the four monthly amounts, in the order of kMonthFields.
constexpr int kMonthCols[4] = {20, 40, 60, 80};

// A picture memvar of the start-up, or its standard text where a caller
// runs without one.
rt::Picture picture(rt::Runtime& rt, std::string_view name, std::string_view standard) {
  // An empty memvar value, whether the memvar is unset or blank, selects the standard picture:
  // without PV9, "@EZ 999,999,999" is used.
  rt::Bytes p = memText(rt, name);
  return rt::parsePicture(p.empty() ? rt::Bytes(standard) : p);
}

// One run's layout: the pictures, the control strings in force and the two
// tables; writes the two pages of the current person.
class M30Writer {
 public:
  // The pictures and control strings are read once, when the writer is built, so later changes to
  // these memvars do not reach this run. Both work-area pointers may be null; fieldOf and street
  // check for that.
  explicit M30Writer(rt::Runtime& rt)
      : rt_(rt),
        d_(rt.device()),
        pv9_(picture(rt, "PV9", "@EZ 999,999,999")),
        pv9z_(picture(rt, "PV9_0", "@E 999,999,999")),
        pv8_(picture(rt, "PV8", "@EZ 99,999,999")),
        pv8z_(picture(rt, "PV8_0", "@E 99,999,999")),
        pado_(picture(rt, "PADO", "@R 99999999-9-99")),
        psz_(picture(rt, "PSZ", "@KR XXXXXXXXXX")),
        plain11_(rt::parsePicture("@Z 99999999999")),
        total_(rt::parsePicture("@ZE 99,999,999,999")),
        month_(rt::parsePicture("!XXXXXXXXXX")),
        ev_(memText(rt, "EV")),
        ev4_(memText(rt, "EV4")),
        elbe_(memText(rt, "ELBE")),
        elki_(memText(rt, "ELKI")),
        ahbe_(memText(rt, "AHBE")),
        ahki_(memText(rt, "AHKI")),
        embe_(memText(rt, "EMBE")),
        emki_(memText(rt, "EMKI")),
        lpi6_(memText(rt, "LPI6")) {
    rt::WorkAreas& areas = rt.areas();
    person_ = areas.area(areas.lookup("ORBEK"));
    company_ = areas.area(areas.lookup("VALLAL"));
  }

  void certificate(int db) {
    // page1 ends with an eject, so the second page starts on a new sheet.
    page1(db);
    page2(db);
  }

 private:
  // --- output ---
  void out(const rt::Bytes& text) { d_.devOut(EPSONKONV(rt_, text)); }
  // Every text passes through EPSONKONV before it reaches the device.
  void say(int row, int col, const rt::Bytes& text) {
    d_.devPos(row, col);
    out(text);
  }
  // One column after the end of the previous item of the row.
  void next(int row, const rt::Bytes& text) { say(row, d_.pcol() + 1, text); }
  // The text is centred across the full line width, between the EMBE and EMKI control strings.
  void bold(int row, const rt::Bytes& text) { say(row, 0, embe_ + padc(text, kWidth) + emki_); }
  void underlined(int row, const rt::Bytes& text) { say(row, 0, ahbe_ + text + ahki_); }
  void amount(int row, int col, const rt::Value& v, const rt::Picture& p) {
    say(row, col, rt::transform(rt_.sets(), v, p));
  }
  void label(int row, const std::vector<std::string_view>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
      say(row + static_cast<int>(i), 0, rt::Bytes(lines[i]));
  }

  // --- values ---
  // Field positions by name; the names are literals or otherwise outlive
  // the run.
  static rt::Value fieldOf(rt::WorkArea* a, std::unordered_map<std::string_view, int>& pos,
                           std::string_view name) {
    // The position of each name is looked up once and cached. Position 0 means there is no such
    // field and yields an empty value. Positions are 1-based, while get() is 0-based.
    if (!a) return rt::Value();
    auto it = pos.find(name);
    if (it == pos.end()) it = pos.emplace(name, a->fieldPos(name)).first;
    return it->second ? a->get(it->second - 1) : rt::Value();
  }
  rt::Value field(std::string_view name) { return fieldOf(person_, personPos_, name); }
  rt::Value companyField(std::string_view name) { return fieldOf(company_, companyPos_, name); }
  rt::Bytes text(std::string_view name) {
    rt::Value v = field(name);
    // A non-string field, or a missing one, reads as an empty text.
    return v.isStr() ? v.asStr() : rt::Bytes();
  }
  rt::Bytes companyText(std::string_view name) {
    rt::Value v = companyField(name);
    return v.isStr() ? v.asStr() : rt::Bytes();
  }
  double number(std::string_view name) {
    rt::Value v = field(name);
    return v.isNum() ? v.asNum() : 0;
  }
  rt::Value value(const Cell& c) {
    switch (c.src) {
      case Src::Field: {
        rt::Value v = field(c.a);
        // A missing or non-numeric field prints as 0 with width 10, so the picture still gets a
        // number.
        return v.isNum() ? v : rt::Value::num(0, 10, 0);
      }
      case Src::Derived:
        // The derived amounts are memvars that calc::SZAMOL sets before each certificate.
        return rt::Value::num(memNum(rt_, c.a), 12, 0);
      case Src::Diff:
        // For example, EUPBEV 500000 and EUPKTG 120000 give 380000.
        return rt::Value::num(number(c.a) - number(c.b), 12, 0);
      case Src::None:
        break;
    }
    return rt::Value();
  }
  // UTCAHOSSZ of the current record of a table.
  rt::Bytes street(rt::WorkArea* a) {
    if (!a) return {};
    // with() selects the area of a for the call, so UTCAHOSSZ reads that area's current record.
    return rt_.areas().with(a->number(), [&] { return calc::UTCAHOSSZ(rt_); });
  }

  void page1(int db);
  void page2(int db);
  void dividendAdvance() {
    // BANBEN picks the suffix after the year, e.g. "2021" gives "ben".
    say(14, 0, " 56. A "_852 + ev4_ + "-" + BANBEN(ev4_) + " kifizetett osztalékelőleg:"_852);
    amount(14, 79, value(F("OSZTELO")), pv9_);
    say(15, 5, "Az osztalékelőlegből levont adó:"_852);
    amount(15, 67, value(F("OSZTELOA")), pv9_);
  }
  void months();

  rt::Runtime& rt_;
  rt::Device& d_;
  rt::Picture pv9_, pv9z_, pv8_, pv8z_, pado_, psz_, plain11_, total_, month_;
  rt::Bytes ev_, ev4_;
  rt::Bytes elbe_, elki_, ahbe_, ahki_, embe_, emki_, lpi6_;
  rt::WorkArea* person_ = nullptr;
  rt::WorkArea* company_ = nullptr;
  // Caches of field positions, keyed by views that must outlive the run.
  std::unordered_map<std::string_view, int> personPos_, companyPos_;
};

const rt::Bytes& kMvk() {
  return "Munkáltató, kifizető"_852;
}

void M30Writer::page1(int db) {
  // Elite pitch and 6 lines per inch; the rows count from here.
  out(elbe_ + lpi6_);
  // Row and column are reset to 0, so the absolute rows below count from the top of this page.
  d_.setPrc(0, 0);
  // DB right-aligned in 5 columns.
  const rt::Bytes serial = "Sorszám:"_852 + rt::str(db, 5, 0);
  say(1, 0, serial);
  bold(3, ev_ + "M30");
  bold(4, "A " + rt::cp::lower(kMvk()) + " összesített igazolása a "_852 + ev4_ + ". évi "_852);
  bold(5, "személyi jövedelemadó bevallásához"_852);
  say(7, 0, padr(kMvk() + " neve: ", 31) + rtrim(companyText("VNEV")));
  say(8, 0, padr("Adószáma: "_852, 31) + rt::transform(rt_.sets(), companyField("ADOSZAM"), pado_));
  say(9, 0,
      "Címe: "_852 + companyText("IRSZAM") + " " + trim(companyText("HELYSEG")) + ", " +
          street(company_));
  say(11, 0,
      padr("Adózó adóazonosító jele: "_852, 31) +
          rt::transform(rt_.sets(), field("SZEMSZAM"), psz_));
  say(12, 0,
      padr("Magánszemély családi neve: "_852, 31) +
          padr(trim(rtrim(text("GROF")) + " " + rtrim(text("VEZNEV"))), 25));
  next(12, "-utóneve: "_852 + text("UTONEV"));
  say(13, 0, padr("Születési családi neve: "_852, 31) + text("LVEZNEV"));
  next(13, "-utóneve: "_852 + text("LUTONEV"));
  say(14, 0, padr("Születésének időpontja: "_852, 31) + ymd(field("SZULIDO")));
  say(14, 57, "-helye: " + text("SZULHELY"));
  say(15, 0, padr("Anyja születési neve: "_852, 31) + text("ANYJA"));
  say(16, 0, "Címe: "_852 + text("IRSZAM") + " " + rtrim(text("HELYSEG")) + " " + street(person_));
  say(18, 0, "Az igazolás tartalmazza a korábbi munkáltató (társas vállalkozás)"_852);
  say(19, 0,
      "által "_852 + ev4_ + ".évre közölt (Adatlap "_852 + ev4_ + ") adatokat is (I/N): "_852 +
          (text("VANHOZOTT") == "I" ? "I" : "N"));

  underlined(21, "I. AZ ÖSSZEVONT ADÓALAPBA TARTOZÓ JÖVEDELMEK (BEVÉTELEK)"_852);
  const rt::Bytes heads[4] = {"Bevétel"_852, "Költség"_852, "Jövedelem"_852, "4 gyermek"_852};
  // Each heading is right-aligned in 11 columns over its amount column.
  for (int i = 0; i < 4; ++i) say(23, kSection1Cols[i], padl(heads[i], 11));
  const char* marks[4] = {"(b)", "(c)", "(d)", "(e)"};
  for (int i = 0; i < 4; ++i) say(24, kSection1Cols[i] + 6, marks[i]);
  for (const AmountRow& r : kSection1) {
    label(r.row, r.label);
    // For the first row, 25 with two label lines, the amounts go on row 26.
    int last = r.row + static_cast<int>(r.label.size()) - 1;
    for (int i = 0; i < 4; ++i)
      if (r.cells[i].src != Src::None) amount(last, kSection1Cols[i], value(r.cells[i]), pv9_);
  }
  say(49, 88, "(b)");
  say(50, 0, "65.  Levont adóelőleg:"_852);
  // PV9_0 instead of PV9.
  amount(50, 82, value(K("KELOLEG")), pv9z_);

  underlined(52, "II. ELKÜLÖNÜLTEN ADÓZÓ JÖVEDELMEK"_852);
  say(53, 39, "Kifizetés alapjául             Adóalapot"_852);
  say(54, 39, "  szolgáló bruttó  Adó alapja   terhelő  Levont adó"_852);
  say(55, 39, "      összeg                     adó"_852);
  const char* letters[5] = {"(a)", "(b)", "(c)", "(d)", "(e)"};
  // Columns 35, 46, 57, 68 and 79, each letter centred in 11.
  for (int i = 0; i < 5; ++i) say(56, 35 + 11 * i, padc(letters[i], 11));
  // A dividend of a thousand million or more has no room for separators.
  const bool bigDividend = number("OSZT16") >= 1000000000;
  for (const AmountRow& r : kSection2) {
    label(r.row, r.label);
    // Only the dividend row switches, and then all four of its amounts use the picture without
    // separators.
    const rt::Picture& p = r.row == kDividendRow && bigDividend ? plain11_ : pv9_;
    for (int i = 0; i < 4; ++i) amount(r.row, kSection2Cols[i], value(r.cells[i]), p);
  }
  say(62, 0, "     A jövedelem megnevezése: "_852 + text("EGYFORNEV"));
  say(63, 0, "176. A különadózó jövedelmek és adójuk összege:"_852);
  // The wider total picture.
  amount(63, 54, value(K("KKULALAP")), total_);
  say(64, 0, "67. Levont (forrás)adó összesen:"_852);
  amount(64, 79, value(K("KKULJOVLEV")), pv9_);
  d_.eject();
}

void M30Writer::page2(int db) {
  // Page 2 repeats the serial number and both identifiers.
  say(1, 0, "Sorszám:"_852 + rt::str(db, 5, 0));
  bold(2, ev_ + "M30-01");
  say(4, 0,
      "Munkáltató adószáma: "_852 + rt::transform(rt_.sets(), companyField("ADOSZAM"), pado_));
  say(4, 45,
      "Munkavállaló adóazonosító jele: "_852 + rt::transform(rt_.sets(), field("SZEMSZAM"), psz_));
  underlined(6, "III. EGYÉB ADATOK"_852);
  // Rows only grow within a page: the dividend advance (rows 14-15)
  // stands between the table's rows.
  for (const OtherRow& r : kSection3) {
    // This is keyed to row 16 of the last table entry. Changing that row number, or the entries
    // before it, moves or drops the dividend lines.
    if (r.row == 16) dividendAdvance();
    label(r.row, r.label);
    // The amount goes on the last label line, as in section I.
    amount(r.row + static_cast<int>(r.label.size()) - 1, r.col, value(r.cell),
           r.nine ? pv9_ : pv8_);
  }

  underlined(19, "IV. CSALÁDI JÁRULÉKKEDVEZMÉNNYEL KAPCSOLATOS TÁJÉKOZTATÁS"_852);
  say(20, 0,
      "                     Járulékalapot      Megállapított      Évközben érvé-       Levont"_852);
  say(21, 0,
      "    Hónapok             képező            járulékok      nyesített családi     járulékok"_852);
  say(22, 0, "                      jövedelem            összege       járulékkedvezmény"_852);
  say(23, 0,
      "                         (a)                 (b)                (c)               (d)"_852);
  const rt::Bytes rule(kWidth, '\xC4');  // "─"
  say(24, 0, rule);
  months();
  say(38, 0, rule);
  say(39, 0, "Az igazolást a munkáltatótól/kifizetőtől átvettem."_852);
  // Without MAINAP, an empty value gives the blank date mask.
  rt::Value* mainap = rt_.memvars().find("MAINAP");
  say(41, 0, rtrim(companyText("HELYSEG")) + ", " + ymd(mainap ? *mainap : rt::Value()) + ".");
  say(41, kStampCol, "P.H.");
  const rt::Bytes line(kSignWidth, '_');
  say(41, kSignCol, line);
  say(42, kSignCol, padc("munkáltató, kifizető"_852, kSignWidth));
  say(45, kSignCol, line);
  say(46, kSignCol, padc("magánszemély"_852, kSignWidth));
  say(47, 0, "MEGJEGYZÉS:"_852);
  say(50, 0, "Tájékoztatjuk, hogy a munkavállaló részére az állami adó-és vámhatóság"_852);
  say(51, 0, "adóbevallási tervezetet készít."_852);
  // ELKI and LPI6 are sent before the eject that ends page 2.
  out(elki_ + lpi6_);
  d_.eject();
}

// Rows 25-36 the months, row 37 the totals (TCSJK): the base always with
// PV8, the other three with zeros shown where the base is not zero.
void M30Writer::months() {
  // The 48 field names, made once: the field cache keeps views of them.
  static const std::vector<std::string> names = [] {
    // Built month by month, so month m's field i sits at index (m-1)*4+i. CSJKK03 is at index 10.
    std::vector<std::string> n;
    char buf[16];
    for (int m = 1; m <= 12; ++m)
      for (const char* f : kMonthFields) {
        // The prefix plus the month number, with at most 9 characters, fits the buffer.
        std::snprintf(buf, sizeof buf, "%s%02d", f, m);
        n.emplace_back(buf);
      }
    return n;
  }();
  double total[4] = {0, 0, 0, 0};
  auto row = [&](int r, const double(&v)[4]) {
    for (int i = 0; i < 4; ++i)
      amount(r, kMonthCols[i], rt::Value::num(v[i], 10, 0), i == 0 || v[0] == 0 ? pv8_ : pv8z_);
  };
  for (int m = 1; m <= 12; ++m) {
    double v[4];
    for (int i = 0; i < 4; ++i) {
      v[i] = number(names[static_cast<size_t>((m - 1) * 4 + i)]);
      // The totals add the values as read, so row 37 is the sum of each column, and the totals use
      // the same picture rule.
      total[i] += v[i];
    }
    // The month number in 2 columns, then the lower-case month name through the month_ picture.
    say(24 + m, 0,
        rt::str(m, 2, 0) + ". " +
            rt::transform(rt_.sets(), rt::Value::str(rt::monthNameLower(m)), month_));
    row(24 + m, v);
  }
  say(37, 0, "13. ÖSSZESEN"_852);
  row(37, total);
}

// Collected printer output is written out when the run ends, also when it
// ends early.
struct Buffered {
  rt::Device& d;
  explicit Buffered(rt::Device& dev) : d(dev) { d.setBuffered(true); }
  ~Buffered() {
    // If the destructor runs during exception unwinding, setBuffered(false) is not called.
    if (!std::uncaught_exceptions()) d.setBuffered(false);
  }
};

}  // namespace

rt::Bytes BANBEN(std::string_view year) {
  // The last character of the year decides: "2021" ends in 1 and gives "ben", "2020" gives "ban".
  // An empty year gives "ban".
  if (!year.empty() && rt::Bytes("124579").find(year.back()) != rt::Bytes::npos) return "ben";
  return "ban";
}

void m30Certificates(rt::Runtime& rt, bool xml) {
  RT_ROUTINE(rt, "JOVEDIG");
  rt::Memvars& m = rt.memvars();
  rt::WorkAreas& areas = rt.areas();
  // The yearly table could not be opened: nothing to print.
  if (!areas.lookup("ORBEK")) return;
  areas.select("ORBEK");
  rt::WorkArea& o = areas.used();
  // Positions the yearly table on the starting company code before the loop.
  o.seek(rt::Value::str(memText(rt, "KVKOD1")), true);
  // Declared before the writer, so it is destroyed after it, and buffering covers all output of
  // the loop.
  Buffered collect(rt.device());
  M30Writer writer(rt);
  // A position of 0 means the table has no VKOD field, and the loop does not run.
  const int vkodPos = o.fieldPos("VKOD");
  const rt::Value last = rt::Value::str(memText(rt, "KVKOD2"));
  const int first = static_cast<int>(memNum(rt, "KEZDOLD", 1));
  // CONDI is compiled once and evaluated on each record.
  rt::BlockRef cond = rt::compile(rt, memText(rt, "CONDI"));
  rt::WorkArea* company = areas.area(areas.lookup("VALLAL"));
  // DB is kept in step with db, so expressions evaluated while printing can read the serial
  // number.
  m.declarePrivate("DB", rt::Value::integer(0));
  rt::Bytes qvkod = "?";
  int db = 0;
  RT_LINE();
  while (vkodPos && !o.eof()) {
    rt::Value vkod = o.get(vkodPos - 1);
    // The loop ends at the first code beyond KVKOD2, which assumes the records run in VKOD order.
    if (rt::compareValues(rt, vkod, last) > 0) break;
    // Serial numbers restart in every company.
    if (vkod.asStr() != qvkod) {
      db = 0;
      qvkod = vkod.asStr();
    }
    rt::Value ok = cond->eval(rt, {});
    // db counts every matching record of the company, including those before KEZDOLD. With KEZDOLD
    // 3, the first two matches are skipped and the third is printed as 3.
    if (ok.isLogical() && ok.asLogical() && ++db >= first) {
      m.assign("DB", rt::Value::integer(db));
      // Moves the company table to the record's company, for the employer lines.
      if (company) company->seek(vkod);
      // BEOLV and then SZAMOL "30" run before writing, so the K cells read this record's derived
      // memvars.
      store::BEOLV(rt);
      calc::SZAMOL(rt, "30");
      writer.certificate(db);
      if (xml) anyk::M30XML(rt);
      // These calls may change the selected area, and the loop goes on in ORBEK.
      areas.select("ORBEK");
    }
    o.skip(1);
  }
}

void JOVEDIG(rt::Runtime& rt) {
  RT_ROUTINE(rt, "JOVEDIG");
  rt::Memvars& m = rt.memvars();
  rt.screen().setColor("GR/N,N/GR");
  // The company range defaults to KMINVKOD and KMAXVKOD, and the dialog may change it.
  m.declarePrivate("KVKOD1", rt::Value::str(memText(rt, "KMINVKOD")));
  m.declarePrivate("KVKOD2", rt::Value::str(memText(rt, "KMAXVKOD")));
  m.declarePrivate("KSZEMSZAM", rt::Value::str(rt::Bytes(10, ' ')));
  m.declarePrivate("PPP", rt::Value::str(""));
  m.declarePrivate("KELLM30XML", rt::Value::str("N"));
  // A KEZDOLD or CONDI already set by the caller is kept.
  if (!m.exists("KEZDOLD")) m.declarePrivate("KEZDOLD", rt::Value::integer(1));
  if (!m.exists("CONDI")) m.declarePrivate("CONDI", rt::Value::str(".T."));
  RT_LINE();
  entry::KIKNEK(rt, "JOV");
  // Esc in the dialog ends the routine before any device is touched.
  if (rt.keyboard().lastKey() == rt::key::Esc) return;
  // A non-blank identifier overrides CONDI, so only that person is printed.
  if (!blank(memText(rt, "KSZEMSZAM"))) m.assign("CONDI", rt::Value::str("szemszam=kszemszam"));

  RT_LINE();
  const bool pr = askPrinterRun(rt);
  m.declarePrivate("PR", rt::Value::logical(pr));
  m.declarePrivate("SH", rt::Value::integer(kWidth));
  rt::Device& d = rt.device();
  // SETDEVP0 runs before the open check, for both a screen run and a printer run.
  SETDEVP0(rt);
  if (pr && !d.printerOpen()) {
    // The operator has been told; nothing goes to a printer that is not
    // there, not even the first page. (The end of a run would try the
    // same target again and ask a second time.)
    d.setPrinterTo("");
    d.setDevice("SCREEN");
    return;
  }
  if (!pr) {
    hideControls(rt,
                 {"ELBE", "ELKI", "AHBE", "AHKI", "LPI6", "LPI8", "COBE", "COKI", "EMBE", "EMKI"});
    RT_LINE();
    // A screen run writes to "jovedig", and the viewer later reads it as jovedig.prn.
    d.setPrinterTo("jovedig");
  }

  // Only an exact "I" asks for the XML documents.
  bool xml = memText(rt, "KELLM30XML") == "I";
  RT_LINE();
  // A directory that cannot take the documents has been reported; the
  // certificates are printed all the same.
  if (xml && !anyk::M30XMLPREP(rt)) xml = false;

  RT_LINE();
  m30Certificates(rt, xml);

  RT_LINE();
  // Resets the device's row and column before it goes back to the screen.
  d.setPrc(0, 0);
  d.setPrinterTo("");
  SETDEVS0(rt);
  if (!pr) README_BG(rt, "jovedig.prn", kWidth);
  // The documents are handed on only after printing and the viewer are done.
  if (xml) anyk::M30XMLANYK(rt);
}

void M30VAL(rt::Runtime& rt, int top, int left, int bottom, int right) {
  RT_ROUTINE(rt, "M30VAL");
  rt::WorkArea* a = rt.areas().cur();
  if (!a) return;
  rt::Screen& s = rt.screen();
  // setColor returns the previous colour, which is restored at the end.
  std::string oldColor = s.setColor("n/bg,bg/n");
  toolkit::WOPENC(rt, top, left, bottom, right, rt::frame::kSingle,
                  "Kiválasztás az "_852 + memText(rt, "EV") + "M30 nyomtatáshoz"_852);
  const int inner = right - left - 1;
  // The separator is always 78 wide, whatever the box width.
  s.say(bottom - 2, left + 1, rt::Bytes(78, '\xC4'));
  s.say(bottom - 1, left + 1, padc("Kiválasztás - ENTER"_852, static_cast<size_t>(inner)));
  // The browse shows bottom - top - 4 rows; with the defaults 3 and 24 that is 17. An arrow marks
  // a table with more records, and std::max keeps a small box from giving a negative count.
  const bool more = a->recCount() > static_cast<uint32_t>(std::max(0, bottom - top - 4));
  s.say(bottom - 3, left + 1, more ? "\x19" : " ");

  rt::BrowseOptions o;
  o.top = top + 1;
  o.left = left + 2;
  o.bottom = bottom - 4;
  o.right = right - 2;
  const std::pair<const char*, rt::Bytes> columns[] = {
      {"vkod", "Cég"_852}, {"nev", "Név"_852}, {"szemszam", "Adóazonosító"_852}};
  for (const auto& [expr, head] : columns)
    o.columns.push_back(rt::BrowseColumn::fromBlock(rt::compile(rt, expr), head));
  rt::WorkAreaSource src(*a);
  RT_LINE();
  rt::dbedit(rt, src, std::move(o));

  // The chosen record is taken only when Enter ended the browse and the area is not at eof.
  if (rt.keyboard().lastKey() == rt::key::Enter && !a->eof()) {
    int pos = a->fieldPos("SZEMSZAM");
    if (pos) {
      rt::Value v = a->get(pos - 1);
      rt.memvars().assign("KSZEMSZAM", v);
      // The dialog's field shows the chosen identifier at once.
      rt::Get* g = rt.gets().active();
      // The buffer is refreshed only when the active field is KSZEMSZAM itself.
      if (g && g->name() == "KSZEMSZAM") g->updateBuffer(rt);
    }
  }
  // The window is closed before the saved colour is restored.
  toolkit::WCLOSEC(rt);
  s.setColor(oldColor);
}

void registerJovedigFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  f.add("JOVEDIG", [](rt::Runtime& r, rt::Args) {
    JOVEDIG(r);
    return rt::Value();
  });
  f.add("BANBEN", [](rt::Runtime&, rt::Args a) {
    // A missing or non-string argument gives an empty year, and so "ban".
    return rt::Value::str(BANBEN(!a.empty() && a[0].isStr() ? a[0].asStr() : rt::Bytes()));
  });
  f.add("M30VAL", [](rt::Runtime& r, rt::Args a) {
    // A missing or non-numeric argument takes the default, which gives the box 3, 0, 24, 79.
    auto n = [&](size_t i, int def) {
      return i < a.size() && a[i].isNum() ? static_cast<int>(a[i].asNum()) : def;
    };
    M30VAL(r, n(0, 3), n(1, 0), n(2, 24), n(3, 79));
    return rt::Value();
  });
}

}  // namespace print
