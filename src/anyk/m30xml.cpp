// The M30 export: one XML document per printed certificate, its fields
// looked up in the shipped catalogue "xxx\seg" + EV + "m30".
#include <cstdio>

#include "anyk/anyk.h"
#include "anyk/internal.h"
#include "platform/dir.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/hostpath.h"
#include "runtime/table/workarea.h"
#include "runtime/ui/alert.h"

namespace anyk {

using namespace rt::literals;
using detail::field;
using detail::fieldStr;
using detail::trim;
using detail::win;

namespace {

// Reads the catalogue once per run; the lookups then stay in memory (a
// LOCATE from the top for each of a hundred fields of thousands of
// certificates would dominate the run).
void readCatalogue(rt::Runtime& rt, AnykState& st) {
  // Skips all the work once the catalogue has been read; M30XMLPREP clears the flag so that each
  // run reads it again.
  if (st.catalogueRead) return;
  rt::WorkAreas& areas = rt.areas();
  int prev = areas.current();
  // The catalogue is opened shared and read-only, after selecting area 0, only when no SEGED alias
  // is open yet; the previously selected area is restored at the end.
  if (!areas.lookup("SEGED")) {
    areas.select(0);
    rt::OpenOptions o;
    o.alias = "SEGED";
    o.shared = true;
    o.readOnly = true;
    areas.use(rt::hostPath(rt, "xxx\\seg" + detail::memText(rt, "EV") + "m30"), o);
  }
  rt::WorkArea* seged = detail::areaOf(rt, "SEGED");
  st.catalogue.clear();
  st.lookups.clear();
  if (seged) {
    // A zero position for either field stops the loop before any read, and get takes the position
    // minus one.
    int sor = seged->fieldPos("SOR"), kod = seged->fieldPos("XMLKOD");
    for (seged->goTop(); sor && kod && !seged->eof(); seged->skip()) {
      rt::Value s = seged->get(sor - 1), k = seged->get(kod - 1);
      // Each row stores the trimmed SOR label and XMLKOD id, converted the same way as the names
      // that lookup receives; a value that is not a character value becomes empty.
      st.catalogue.emplace_back(win(trim(s.isStr() ? s.asStr() : rt::Bytes())),
                                win(trim(k.isStr() ? k.asStr() : rt::Bytes())));
    }
    seged->goTop();
    // Set only when the area was found, so a missing catalogue is tried again on the next call,
    // and the catalogue stays empty in the meantime.
    st.catalogueRead = true;
  }
  areas.select(prev);
}

// The catalogue row of a name: for an amount the label's last word is the
// cell code, for a text its first word is the field name. Whole words, so
// "D1" does not find the row of "[01]D1".
int lookup(AnykState& st, const std::string& name1250, bool numeric) {
  // Returns the first row, in catalogue order, that matches by any of the rules, or -1 if none
  // does. Example for numeric D1: Label D1 matches, but [01]D1 does not, because the byte before
  // D1 is not a space. For the text name datum, datum xyz matches but datum2 does not.
  int found = -1;
  for (size_t i = 0; i < st.catalogue.size() && found < 0; ++i) {
    const std::string& sor = st.catalogue[i].first;
    if (sor == name1250)
      found = static_cast<int>(i);
    else if (numeric && sor.size() > name1250.size() && sor.ends_with(name1250) &&
             sor[sor.size() - name1250.size() - 1] == ' ')
      found = static_cast<int>(i);
    else if (!numeric && sor.size() > name1250.size() && sor.starts_with(name1250) &&
             sor[name1250.size()] == ' ')
      found = static_cast<int>(i);
  }
  return found;
}

// The printable street line of the current record of an area.
rt::Bytes streetLine(rt::Runtime& rt, std::string_view alias) {
  // Uses the UTCAHOSSZ run-time function, called with no arguments while the alias's area is
  // selected, when both the function and the area exist; otherwise it uses the trimmed UTCA field.
  // A result that is not a character value gives an empty line.
  const rt::NativeFn* fn = rt.functions().find("UTCAHOSSZ");
  int n = rt.areas().lookup(alias);
  if (!fn || !n) return trim(fieldStr(detail::areaOf(rt, alias), "UTCA"));
  return rt.areas().with(n, [&] {
    rt::Value r = (*fn)(rt, rt::Args());
    return r.isStr() ? r.asStr() : rt::Bytes();
  });
}

}  // namespace

// Prepares an M30 run: resets the catalogue flag, starts the run, and either creates the M30XML
// directory or deletes the earlier M30 xml files of the EV year in it. Returns whether files can
// be created there, with an alert if not.
bool M30XMLPREP(rt::Runtime& rt) {
  RT_ROUTINE(rt, "M30XMLPREP");
  AnykState& st = anykState(rt);
  st.catalogueRead = false;
  beginRun(rt);
  std::string dir = rt::hostPath(rt, "M30XML");
  st.m30Dir = dir;
  if (!platform::isDirectory(dir)) {
    platform::makeDirectory(dir);
  } else {
    // Matching ignores ASCII case: with EV ab the prefix is abm30, so ABM30_0001_X.XML is removed,
    // while files of other prefixes stay.
    std::string prefix = detail::asciiLower(rt::cp::toUtf8(detail::memText(rt, "EV"))) + "m30";
    for (const std::string& f : platform::listFiles(dir)) {
      std::string low = detail::asciiLower(f);
      if (low.starts_with(prefix) && low.ends_with(".xml"))
        platform::removeFile(platform::joinPath(dir, f));
    }
  }
  if (platform::canCreateIn(dir)) return true;
  rt::alert(rt, "Hiba az XML fájl létrehozásakor!"_852);
  return false;
}

namespace {

// One field line of the open M30 document (the part of XMLMEZO that runs
// for each of a hundred fields of every certificate).
void mezoLine(rt::Runtime& rt, AnykState& st, const rt::Bytes& name, const rt::Value& value,
              bool writeZero) {
  // Numbers are looked up by the label's last word, and everything else by its first word, as
  // lookup does.
  bool numeric = value.isNum();
  // The lookups are remembered by the name as given; only a new name is
  // converted and searched.
  std::string key;
  key.reserve(name.size() + 1);
  // The type letter keeps a numeric and a text lookup of the same name apart, as ND1 and CD1.
  key += numeric ? 'N' : 'C';
  key += name;
  auto hit = st.lookups.find(key);
  int row = hit != st.lookups.end() ? hit->second : lookup(st, win(trim(name)), numeric);
  // Misses are cached too, as -1, so an unknown name is searched only once but raises an alert on
  // every call.
  if (hit == st.lookups.end()) st.lookups.emplace(std::move(key), row);
  if (row < 0) {
    // For a name absent from the catalogue, only the alert appears and no line is written.
    rt::alert(rt, "Hiba a "_852 + detail::memText(rt, "EV") + "M30 " + name + " sornál"_852);
    return;
  }
  std::string& out = st.m30;
  out += "<mezo eazon=\"";
  out += st.catalogue[static_cast<size_t>(row)].second;
  out += "\">";
  if (numeric) {
    // A zero amount leaves the element empty unless writeZero is set.
    if (value.asNum() != 0 || writeZero) out += detail::wholeNumber(value.asNum());
  } else if (value.isStr()) {
    out += win(XMLSZUR(value.asStr()));
  } else if (value.isDate()) {
    // Dates are written via dtos; nil, logical and other types give an empty element.
    out += rt::dtos(value.asDate());
  }
  out += "</mezo>\r\n";
}

}  // namespace

// Adds one field to the M30 document being built; it does nothing unless M30XML has a document
// open, that is, between writing the header and the closing tags.
void XMLMEZO(rt::Runtime& rt, const rt::Bytes& name, const rt::Value& value, bool writeZero) {
  RT_ROUTINE(rt, "XMLMEZO");
  AnykState& st = anykState(rt);
  if (!st.m30Open) return;
  readCatalogue(rt, st);
  mezoLine(rt, st, name, value, writeZero);
}

void M30XML(rt::Runtime& rt) {
  RT_ROUTINE(rt, "M30XML");
  AnykState& st = anykState(rt);
  rt::WorkAreas& areas = rt.areas();
  int prev = areas.current();
  readCatalogue(rt, st);
  areas.select(prev);
  rt::WorkArea* v = detail::areaOf(rt, "VALLAL");
  rt::WorkArea* o = detail::areaOf(rt, "ORBEK");
  rt::Bytes ev = detail::memText(rt, "EV");

  char db[16];
  // DB is written as four digits, so 7 gives 0007 in a file name beginning with EV, M30_0007_ and
  // the person name part.
  std::snprintf(db, sizeof db, "%04d", static_cast<int>(detail::memNum(rt, "DB")));
  RT_LINE();
  rt::Bytes name =
      uniqueName(rt, "M30XML", ev + "M30_" + db + "_" + fileNamePart(fieldStr(o, "NEV")),
                 trim(fieldStr(o, "VKOD")), ".xml");
  // Falls back to the default directory when no directory has been set.
  if (st.m30Dir.empty()) st.m30Dir = rt::hostPath(rt, "M30XML");
  // A name new in this run: created in lower case, as the program's files are.
  std::string path = platform::joinPath(st.m30Dir, detail::asciiLower(rt::cp::toUtf8(name)));
  platform::File f;
  int err = 0;
  // The document is only started once its file exists; on failure only the alert and the restored
  // area remain.
  if (!f.create(path, err)) {
    rt::alert(rt, "Hiba az XML fájl létrehozásakor!"_852);
    areas.select(prev);
    return;
  }

  // The whole document is built in st.m30, to which mezoLine also appends, and is written in one
  // call at the end.
  std::string& out = st.m30;
  out.clear();
  out += "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<nyomtatvanyok xmlns=\"";
  out += kNamespace;
  out += "\">\r\n<nyomtatvany>\r\n<nyomtatvanyinformacio>\r\n<nyomtatvanyazonosito>";
  out += win(XMLSZUR(ev)) + "M30";
  out += "</nyomtatvanyazonosito>\r\n<nyomtatvanyverzio>1.0</nyomtatvanyverzio>\r\n<adozo>\r\n";
  out += "<nev>" + win(XMLSZUR(fieldStr(v, "VNEV"))) + "</nev>\r\n";
  out += "<adoszam>" + win(XMLSZUR(trim(fieldStr(v, "ADOSZAM")))) + "</adoszam>\r\n";
  out += "<adoazonosito>" + win(XMLSZUR(fieldStr(o, "SZEMSZAM"))) + "</adoazonosito>\r\n";
  out += "</adozo>\r\n</nyomtatvanyinformacio>\r\n<mezok>\r\n";
  // Opens the document for XMLMEZO; the flag is cleared again once the closing tags are added.
  st.m30Open = true;

  auto s = [](rt::Bytes b) { return rt::Value::str(std::move(b)); };
  auto of = [&](std::string_view f) { return field(o, f); };
  auto mezo = [&](const rt::Bytes& n, const rt::Value& val, bool zero = false) {
    mezoLine(rt, st, n, val, zero);
  };
  auto k = [&](std::string_view n) { return rt::Value::num(detail::memNum(rt, n), 12, 0); };

  RT_LINE();
  mezo("munkaltato_neve", field(v, "VNEV"));
  mezo("munkaltato_adoszam", field(v, "ADOSZAM"));
  mezo("munkaltato_cim_irszam", field(v, "IRSZAM"));
  mezo("munkaltato_cim_varos", s(trim(fieldStr(v, "HELYSEG")) + " " + streetLine(rt, "VALLAL")));
  mezo("dolgozo_adoazonosito", of("SZEMSZAM"));
  mezo("dolgozo_titulus", of("GROF"));
  mezo("dolgozo_neve", of("VEZNEV"));
  mezo("dolgozo_utoneve", of("UTONEV"));
  mezo("dolgozo_szuletesi_neve", of("LVEZNEV"));
  mezo("dolgozo_szuletesi_utoneve", of("LUTONEV"));
  mezo("dolgozo_szuletesi_ido", of("SZULIDO"));
  mezo("dolgozo_szuletesi_hely", of("SZULHELY"));
  mezo("dolgozo_anyja_neve", of("ANYJA"));
  mezo("dolgozo_cim_irszam", of("IRSZAM"));
  // The person's town and street line is padded to 80 bytes, while the company's line above is not
  // padded.
  mezo("dolgozo_cim_varos",
       s(detail::padr(trim(fieldStr(o, "HELYSEG")) + " " + streetLine(rt, "ORBEK"), 80)));
  mezo("korábbi"_852, s(fieldStr(o, "VANHOZOTT") == "I" ? "I" : "N"));

  static const std::pair<const char*, const char*> kAmounts[] = {
      {"D1", "JOVEDELEM"},  {"E1", "JOVED4GY"},   {"B2", "MVKTGTER"},  {"C2", "MVKTGBIZN"},
      {"E2", "MVKTG4GY"},   {"B3", "KULSZOLG"},   {"C3", "KULSZBIZN"}, {"E3", "KULSZ4GY"},
      {"D4", "MASBERJOV"},  {"E4", "MASBER4GY"},  {"D5", "NEMONALLO"}, {"E5", "NEMON4GY"},
      {"B6", "KTGTELJES"},  {"C6", "KTGBIZNEL"},  {"E6", "KTGJOV4GY"}, {"B7", "ONALLOTEV"},
      {"C7", "ONALLKTG"},   {"B8", "INGBERBE"},   {"C8", "INGBERKTG"}, {"B9", "EUPBEV"},
      {"C9", "EUPKTG"},     {"E9", "EUP4GY"},     {"B10", "HOKBEV"},   {"C10", "HOKKTG"},
      {"E10", "HOK4GY"},    {"B11", "VKVBEV"},    {"C11", "VKVKTG"},   {"E11", "VKV4GY"},
      {"B12", "DIJMVBEV"},  {"C12", "DIJMVKTG"},  {"E12", "DIJMV4GY"}, {"B18", "EGYEBJOGC"},
      {"C18", "EGYEBJKTG"}, {"B20", "KULFEGYEZ"}, {"C20", "KULFEKTG"}, {"E20", "KULFE4GY"},
      {"B21", "KULFHIANY"}, {"C21", "KULFHKTG"},  {"E21", "KULFH4GY"},
  };
  // Each pair is a catalogue cell code and the ORBEK field holding its amount; zero amounts stay
  // empty.
  for (const auto& [n, f] : kAmounts) mezo(n, of(f));
  // B65 is written even when it is zero.
  mezo("B65", k("KELOLEG"), true);
  static const char* const kSeparate[][2] = {
      {"165", "ARFNYER"}, {"167", "OSZT16"}, {"168", "PRIVLIZ"}, {"173", "KIVONT"}};
  static const char* const kSuffix[] = {"", "P", "A", "L"};
  static const char kCols[] = {'B', 'C', 'D', 'E'};
  // Each row code gets four columns from one field name plus a suffix: 165 writes B165 from
  // ARFNYER, C165 from ARFNYERP, D165 from ARFNYERA and E165 from ARFNYERL.
  for (const auto& sep : kSeparate)
    for (int c = 0; c < 4; ++c)
      mezo(kCols[c] + rt::Bytes(sep[0]), of(rt::Bytes(sep[1]) + kSuffix[c]));
  mezo("A175", of("EGYFORNEV"));
  for (int c = 0; c < 4; ++c)
    mezo(kCols[c] + rt::Bytes("175"), of(rt::Bytes("EGYFORR") + kSuffix[c]));
  mezo("[01]B609", k("KNEGYGYKE"));
  mezo("[01]B610", of("ROKKANT"));
  mezo("[01]B611", k("KELSOHAZ30"));
  mezo("[01]B612", k("KGYERK30"));
  mezo("[01]B55", of("SZDIJ"));
  mezo("[01]A56", of("OSZTELOA"));
  mezo("[01]B56", of("OSZTELO"));
  mezo("[01]B57", of("KULFDOLG"));
  RT_LINE();
  // Writes one row per month from fields suffixed 01 to 12, so m 3 writes [01]A3 from CSJKA03.
  // When that base is a nonzero number, the month's B, C and D cells are written even if they are
  // zero.
  for (int m = 1; m <= 12; ++m) {
    char mm[4];
    std::snprintf(mm, sizeof mm, "%02d", m);
    rt::Value base = of(rt::Bytes("CSJKA") + mm);
    bool zero = base.isNum() && base.asNum() != 0;
    rt::Bytes num = std::to_string(m);
    mezo("[01]A" + num, base);
    mezo("[01]B" + num, of(rt::Bytes("CSJKJ") + mm), zero);
    mezo("[01]C" + num, of(rt::Bytes("CSJKK") + mm), zero);
    mezo("[01]D" + num, of(rt::Bytes("CSJKL") + mm), zero);
  }
  mezo("helyseg", field(v, "HELYSEG"));
  rt::Value* mainap = rt.memvars().find("MAINAP");
  // Uses MAINAP when it exists as a date, and an empty date otherwise.
  mezo("datum", mainap && mainap->isDate() ? *mainap : rt::Value::date(rt::Date()));

  out += "</mezok>\r\n</nyomtatvany>\r\n</nyomtatvanyok>\r\n";
  st.m30Open = false;
  RT_LINE();
  // On a write failure the partial file is removed, so no truncated document stays in the folder.
  if (!f.writeAt(0, out.data(), out.size())) {
    f.close();
    platform::removeFile(path);
    rt::alert(rt, "Hiba az XML fájl létrehozásakor!"_852);
  }
  areas.select(prev);
}

}  // namespace anyk
