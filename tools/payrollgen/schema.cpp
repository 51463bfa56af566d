// The payroll program's table layouts, and writing them through the
// runtime's table layer.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "payrollgen/payroll.h"
#include "runtime/core/codepage.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"

namespace payroll {

namespace {

// Builds a character field of the given width. N builds a numeric field that is 10 wide unless
// told otherwise, and D builds a date field of fixed width 8.
rt::FieldDef C(const char* name, int len) {
  return rt::FieldDef{name, 'C', len, 0, 0};
}
rt::FieldDef N(const char* name, int len = 10) {
  return rt::FieldDef{name, 'N', len, 0, 0};
}
rt::FieldDef D(const char* name) {
  return rt::FieldDef{name, 'D', 8, 0, 0};
}

// Appends the nine address parts, each with `suffix` added to its name, so one structure can hold
// two addresses: "" gives "irszam" … "ajto", and "2" gives "irszam2" … "ajto2".
void nineAddress(rt::Structure& s, const std::string& suffix) {
  const std::pair<const char*, int> parts[] = {{"irszam", 4}, {"helyseg", 25}, {"utca", 25},
                                               {"kozter", 8}, {"hazszam", 5},  {"epulet", 2},
                                               {"lepcso", 2}, {"emelet", 5},   {"ajto", 2}};
  for (const auto& [name, len] : parts)
    s.push_back(rt::FieldDef{std::string(name) + suffix, 'C', len, 0, 0});
}

// For each slot i from 1 to n, appends a 3-wide code field and then each amount field, all
// numbered i. For example, ("levkod", {"levft","levsz"}, 2) gives levkod1, levft1, levsz1,
// levkod2, levft2, levsz2. An n of zero or less adds nothing.
void slots(rt::Structure& s, const char* code, std::vector<const char*> amounts, int n) {
  for (int i = 1; i <= n; ++i) {
    std::string k = std::to_string(i);
    s.push_back(rt::FieldDef{code + k, 'C', 3, 0, 0});
    for (const char* a : amounts) s.push_back(rt::FieldDef{a + k, 'N', 10, 0, 0});
  }
}

// The family-allowance fields shared by the member, employee and other-payment tables, in this
// fixed order.
void familyFields(rt::Structure& s) {
  for (auto f : {N("elsohazmx", 8), N("elsohazke", 8), N("gyerek", 2), N("kedvgyer", 2),
                 N("gyerkedv", 8), N("fogyatek", 8)})
    s.push_back(f);
}

// With `corrections` set, three more fields follow the ten base contribution fields. Only the
// member table passes false.
void contributionFields(rt::Structure& s, bool corrections) {
  for (const char* f : {"nyjalap", "csjket", "csjkep", "csjkny", "utbjalap", "csjkutbj", "unyjalap",
                        "csjkunyj", "utbjar", "unyjar"})
    s.push_back(N(f));
  if (corrections)
    for (const char* f : {"cutbjalap", "cutbjar", "felszdij"}) s.push_back(N(f));
}

void ekhoFields(rt::Structure& s) {
  for (const char* f : {"ekhomber", "ekhonyj", "ekhotgd", "ekhotbj", "ekhoteb", "ekhoszja"})
    s.push_back(N(f));
}

// Upper-cases through the runtime's codepage helper. Only the base name goes through here; the
// caller adds the extension.
std::string fileName(const Layout& l, std::string name) {
  return l.upperCaseNames ? rt::cp::upper(name) : name;
}

}  // namespace

// An entry matches either the exact "table.field" or the wildcard "*.field". The comparison is
// case-sensitive, and the structures use lower-case names, so entries must be lower case. `table`
// is the lower-case logical name, so omissions still apply when files are written upper-case.
bool Layout::omits(const std::string& table, const std::string& field) const {
  return std::any_of(omit.begin(), omit.end(), [&](const std::string& o) {
    return o == table + "." + field || o == "*." + field;
  });
}

// The company code and name come first, then two nine-part addresses (the second suffixed "2"),
// then the remaining fields.
rt::Structure companyStructure() {
  rt::Structure s{C("vkod", 3), C("vnev", 40), C("vkepv", 30)};
  nineAddress(s, "");
  nineAddress(s, "2");
  for (auto f :
       {C("adoszam", 11), C("jogelasz", 11), C("telefon", 15), C("ugyint", 30), C("vtipus", 1),
        C("vanlevcim", 1), C("tbkifhely", 1), C("bankszla", 24), C("tevkod", 4)})
    s.push_back(f);
  return s;
}

rt::Structure countryStructure() {
  return {C("allampolg", 3), C("allammegn", 20), C("iso3166", 2)};
}

rt::Structure settingsStructure() {
  return {C("valt", 10), C("ertek", 20)};
}

rt::Structure relationStructure() {
  return {C("szemszam", 11),  C("fogjel", 1),    C("fomeny", 2),     D("belepes"),
          D("kilepes"),       C("egyszfogl", 1), C("osztfogl", 1),   C("kulfdolg", 1),
          C("nyenyalk", 2),   C("egtekho", 1),   N("elsohazft", 8),  C("taj", 9),
          C("feor", 4),       C("ekhohat", 1),   C("elsohvnev", 25), C("elsohunev", 25),
          C("elsohadoa", 10), C("nev", 40),      C("grof", 10),      C("veznev", 25),
          C("utonev", 25),    C("neme", 1),      C("leanynev", 40),  C("lveznev", 25),
          C("lutonev", 25),   D("szulido"),      C("szulhely", 25),  C("anyja", 40),
          C("aveznev", 25),   C("autonev", 25),  C("allampolg", 3),  C("ostermig", 20),
          C("csalgazd", 20),  C("regszam", 20),  C("irszam", 4),     C("helyseg", 25),
          C("utca", 50),      C("koztnev", 25),  C("kozter", 15),    C("hazszam", 5),
          C("epulet", 2),     C("lepcso", 2),    C("emelet", 5),     C("ajto", 2),
          N("alapber", 9)};
}

rt::Structure dependantStructure() {
  rt::Structure s{C("taj", 9),       C("nev", 40),      C("csnev", 25),   C("utonev1", 15),
                  C("utonev2", 15),  D("szulido"),      C("adoazon", 10), C("eszulhely", 25),
                  C("kedvtipus", 1), C("eltjogc", 1),   C("eirszam", 4),  C("ehelyseg", 25),
                  C("ekozter", 25),  C("ekoztjell", 8), C("ehazszam", 5), C("acsnev", 25),
                  C("autonev1", 15), N("rokon", 1),     D("eszulido")};
  // Adds one 1-wide field per month with a two-digit suffix: m=3 gives "eltkod03" and m=12 gives
  // "eltkod12".
  for (int m = 1; m <= 12; ++m)
    s.push_back(
        rt::FieldDef{"eltkod" + std::string(m < 10 ? "0" : "") + std::to_string(m), 'C', 1, 0, 0});
  return s;
}

rt::Structure nemrendStructure() {
  return {C("nemrkod", 3), C("nemrmegn", 30), C("nemrjell", 1), C("negygyx", 1), C("adlapsor3", 5)};
}
rt::Structure ktgterStructure() {
  return {C("ktgkod", 3), C("ktgmegn", 30), C("osszevon", 1), C("adlapsor", 10), C("euh14kot", 1)};
}
rt::Structure levonasStructure() {
  return {C("levkod", 3), C("levmegn", 30), C("adlapsor2", 5)};
}
rt::Structure tbellStructure() {
  return {C("ellkod", 3), C("ellmegn", 30), C("ellado", 1)};
}

// CarriedOver breaks out to the final return. That return also serves any value outside the enum,
// so every path returns a name.
std::string monthlyName(Monthly kind) {
  switch (kind) {
    case Monthly::Member:
      return std::string("tagtb") + kEv;
    case Monthly::Employee:
      return std::string("alktb") + kEv;
    case Monthly::Other:
      return std::string("egyeb") + kEv;
    case Monthly::CarriedOver:
      break;
  }
  return std::string("hozot") + kEv;
}

const std::vector<std::string>& carriedOverFields() {
  // The list is built once, on first call, into a function-local static, and every call returns a
  // reference to the same vector.
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> f = {
        "a014", "a015", "a022", "a023", "a025", "a032", "a033", "a035", "a044", "a045",
        "a054", "a055", "a062", "a063", "a065", "a072", "a073", "a082", "a083", "a092",
        "a093", "a095", "a102", "a103", "a105", "a112", "a113", "a115", "a122", "a123",
        "a125", "a132", "a133", "a142", "a143", "a145", "a152", "a153", "a155", "a175",
        "a182", "a183", "a184", "a185", "a192", "a193", "a194", "a195", "a202", "a203",
        "a204", "a205", "a212", "a213", "a214", "a215", "a222", "a223", "a224", "a225",
        "a264", "a265", "a275", "a295", "a305", "a315", "a325", "a334", "a345"};
    // After the fixed names, rows 36 to 47 each get columns 1 to 4, adding 48 names from "a361" to
    // "a474".
    for (int row = 36; row <= 47; ++row)
      for (int col = 1; col <= 4; ++col)
        f.push_back("a" + std::to_string(row) + std::to_string(col));
    return f;
  }();
  return fields;
}

rt::Structure monthlyStructure(Monthly kind, const Layout& l) {
  // Every monthly table starts with the person, relation and month fields. "ezregi" follows them
  // only when the layout keeps it.
  rt::Structure s{C("szemszam", 11), C("fogjel", 1), C("fomeny", 2), C("honap", 2)};
  if (l.ezregi) s.push_back(C("ezregi", 1));
  int few = l.fewerSlots ? 1 : 0;
  switch (kind) {
    case Monthly::Member:
      for (const char* f : {"joved", "szja", "szjaalap", "forrado", "negygyke", "tgdkifogl"})
        s.push_back(N(f));
      familyFields(s);
      contributionFields(s, false);
      // Only the member table reads `fewerSlots`, which cuts each slot kind to one. The employee
      // table below always uses the layout's full counts.
      slots(s, "ellkod", {"ellatas"}, few ? 1 : l.ellSlots);
      slots(s, "ktgkod", {"ktgossz", "ktgalap", "ktgszja"}, few ? 1 : l.ktgSlots);
      slots(s, "levkod", {"levft", "levsz"}, few ? 1 : l.levSlots);
      break;
    case Monthly::Employee:
      for (const char* f : {"munkaber", "betegber", "osztondij", "kulfdadok", "szja", "szjaalap",
                            "forrado", "negygyke"})
        s.push_back(N(f));
      ekhoFields(s);
      familyFields(s);
      contributionFields(s, true);
      slots(s, "nemrkod", {"nemrend"}, l.nemrSlots);
      slots(s, "ellkod", {"ellatas"}, l.ellSlots);
      slots(s, "ktgkod", {"ktgossz", "ktgalap", "ktgszja"}, l.ktgSlots);
      slots(s, "levkod", {"levft", "levsz"}, l.levSlots);
      break;
    case Monthly::Other:
      // The other-payment table has a single unnumbered cost code and no numbered slots.
      s.push_back(C("ktgkod", 3));
      s.push_back(C("alapkezi", 1));
      for (const char* f : {"joved", "jovedalap", "szja", "szjaalap", "forrado", "eoszteloa",
                            "tosztelo", "toszteloa", "euh14alap", "euh14szaz", "negygyke"})
        s.push_back(N(f));
      ekhoFields(s);
      familyFields(s);
      contributionFields(s, true);
      break;
    case Monthly::CarriedOver:
      // Every carried-over amount is a numeric field 10 wide, in the order carriedOverFields
      // gives.
      for (const std::string& f : carriedOverFields()) s.push_back(rt::FieldDef{f, 'N', 10, 0, 0});
      break;
  }
  return s;
}

void writeTable(rt::Runtime& rt, const std::string& path, rt::Structure s,
                const std::vector<Row>& rows) {
  // The old file is removed with an error_code, so a missing file or a failed removal does not
  // throw. Creation then decides whether to go on.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (!rt::createTable(rt, path, s)) throw std::runtime_error("cannot create " + path);
  rt::WorkAreas& areas = rt.areas();
  // The caller's current work area is saved here and restored at the end, so writing a table
  // leaves the caller's selection as it was. The table is opened in area 0, exclusively.
  int back = areas.current();
  areas.select(0);
  rt::OpenOptions o;
  o.shared = false;
  if (!areas.use(path, o)) throw std::runtime_error("cannot open " + path);
  rt::WorkArea& a = areas.used();
  std::vector<int> pos;
  // Records are appended in the order of `rows`. fieldPos is 1-based and gives 0 for a name the
  // structure lacks. Fields omitted by the layout, or unknown names, are skipped, and put takes
  // the 0-based index.
  for (const Row& r : rows) {
    a.appendBlank();
    for (const auto& [name, v] : r) {
      int p = a.fieldPos(name);
      if (p > 0) a.put(p - 1, v);
    }
  }
  // Commits the appended records before the area is closed.
  a.commit();
  areas.close();
  areas.select(back);
}

namespace {

// Takes the structure by value and drops every field the layout omits for `table`, using erase
// with remove_if.
rt::Structure without(rt::Structure s, const Layout& l, const std::string& table) {
  s.erase(std::remove_if(s.begin(), s.end(),
                         [&](const rt::FieldDef& f) { return l.omits(table, f.name); }),
          s.end());
  return s;
}

}  // namespace

void write(rt::Runtime& rt, const Payroll& p, const std::string& dir) {
  namespace fs = std::filesystem;
  const Layout& l = p.layout;
  fs::create_directories(dir);
  // Builds each file path from the logical table name: upper-case with ".DBF" or lower-case with
  // ".dbf". Omissions are still looked up by the lower-case name.
  auto put = [&](const std::string& where, const std::string& table, rt::Structure s,
                 const std::vector<Row>& rows) {
    writeTable(rt, where + "/" + fileName(l, table) + (l.upperCaseNames ? ".DBF" : ".dbf"),
               without(std::move(s), l, table), rows);
  };
  std::vector<Row> companies;
  // The company table holds every company's record, including those written without a year
  // directory.
  for (const Company& c : p.companies) companies.push_back(c.fields);
  put(dir, "vallal", companyStructure(), companies);
  put(dir, "orszag", countryStructure(), p.countries);
  for (const Company& c : p.companies) {
    if (!c.yearDir) continue;
    std::string vkod;
    // The year directory is named after the company's "vkod" value. If that field occurs more than
    // once, the last occurrence wins. The directory name is never upper-cased.
    for (const auto& [name, v] : c.fields)
      if (name == "vkod") vkod = v.asStr();
    std::string yd = dir + "/" + vkod + "." + kEv;
    // The whole year directory is cleared first, so tables from an earlier write do not remain.
    // This matters for a company now written without "alktb21" or without the crash marker.
    fs::remove_all(yd);
    fs::create_directories(yd);
    put(yd, "tagalk", relationStructure(), c.tagalk);
    put(yd, "ekartya", dependantStructure(), c.ekartya);
    put(yd, "nemrend", nemrendStructure(), c.nemrend);
    put(yd, "ktgter", ktgterStructure(), c.ktgter);
    put(yd, "levonas", levonasStructure(), c.levonas);
    put(yd, "tbell", tbellStructure(), c.tbell);
    put(yd, monthlyName(Monthly::Member), monthlyStructure(Monthly::Member, l), c.tagtb);
    if (!c.noEmployeeTable)
      put(yd, monthlyName(Monthly::Employee), monthlyStructure(Monthly::Employee, l), c.alktb);
    put(yd, monthlyName(Monthly::Other), monthlyStructure(Monthly::Other, l), c.egyeb);
    put(yd, monthlyName(Monthly::CarriedOver), monthlyStructure(Monthly::CarriedOver, l), c.hozot);
    // The crash marker is an empty file. A failure to create it is ignored.
    if (c.crashMarker) {
      FILE* f = std::fopen((yd + "/gond.baj").c_str(), "wb");
      if (f) std::fclose(f);
    }
  }
}

// Always writes lower-case "global.dbf" with no layout applied, because it takes no Payroll.
void writeSettings(rt::Runtime& rt, const std::string& dir) {
  std::filesystem::create_directories(dir);
  auto row = [](const char* valt, const char* ertek) {
    // Only the values are converted from UTF-8 to the runtime's code page, which matters for the
    // accented company name. The setting names are stored as given.
    return Row{{"valt", rt::Value::str(valt)}, {"ertek", rt::Value::str(rt::cp::fromUtf8(ertek))}};
  };
  writeTable(rt, dir + "/global.dbf", settingsStructure(),
             {row("KNYOMTIP", "HP LaserJet"), row("KPAGE", "64"), row("KKAR852", "852"),
              row("KPRPORT", "LPT1"), row("KHPAUTO", "I"), row("KCEGNEV", "Bérszámfejtő Iroda")});
}

}  // namespace payroll
