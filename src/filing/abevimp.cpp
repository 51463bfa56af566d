// The tax-return import files for ÁNYK: one key=value file per selected
// person, its fields taken from a shipped mapping table.
#include <cmath>
#include <memory>

#include "anyk/anyk.h"
#include "filing/filing.h"
#include "filing/internal.h"
#include "platform/file.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/hostpath.h"
#include "runtime/lang/expr.h"
#include "runtime/table/browse_source.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/ui/browse.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace filing {

using namespace rt::literals;
using detail::memText;
using detail::trim;

namespace {

// One row of the mapping table.
struct MapRow {
  // Compiled once from the upper-cased VALTOZO text, then evaluated once for each person and each
  // dependant.
  rt::BlockRef expr;
  rt::Bytes kod;
  // A dinamik row repeats once per dependant. On the person's own line it is written with the
  // suffix [1].
  bool dinamik = false;
  // The keys of the four dependant positions on one sheet, taken from KOD1 to KOD4.
  rt::Bytes slot[4];
};

// Unlike the entry-side helper, this does not check eof. A missing field or a non-string value
// gives empty text.
rt::Bytes fieldText(rt::WorkArea& a, const char* name) {
  int p = a.fieldPos(name);
  rt::Value v = p ? a.get(p - 1) : rt::Value();
  return v.isStr() ? v.asStr() : rt::Bytes();
}

double fieldNum(rt::WorkArea& a, const char* name) {
  int p = a.fieldPos(name);
  rt::Value v = p ? a.get(p - 1) : rt::Value();
  return v.isNum() ? v.asNum() : 0;
}

// The value text of a data line (852); empty for an empty result.
rt::Bytes valueText(const rt::Value& v) {
  if (v.isStr()) return trim(v.asStr());
  if (v.isNum()) {
    double r = v.asNum() < 0 ? -std::floor(-v.asNum() + 0.5) : std::floor(v.asNum() + 0.5);
    if (r == 0) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return rt::Bytes(buf).substr(0, 10);
  }
  if (v.isDate()) return v.asDate().empty() ? rt::Bytes() : rt::dtos(v.asDate());
  return {};
}

void setPrivate(rt::Runtime& rt, std::string_view name, rt::Bytes v) {
  // The names set here are declared private in ABEVIMP, so the mapping expressions can read them.
  rt.memvars().assign(name, rt::Value::str(std::move(v)));
}

std::vector<MapRow> readMapping(rt::Runtime& rt, rt::WorkArea& seged) {
  std::vector<MapRow> rows;
  int valtozo = seged.fieldPos("VALTOZO"), kod = seged.fieldPos("KOD"),
      dinamik = seged.fieldPos("DINAMIK");
  for (seged.goTop(); !seged.eof(); seged.skip()) {
    MapRow r;
    rt::Bytes expr = rt::cp::upper(trim(fieldText(seged, "VALTOZO")));
    // Rows with no VALTOZO field or an empty expression are skipped and never compiled.
    if (!valtozo || expr.empty()) continue;
    r.expr = rt::compile(rt, expr);
    r.kod = kod ? trim(fieldText(seged, "KOD")) : rt::Bytes();
    rt::Value d = dinamik ? seged.get(dinamik - 1) : rt::Value();
    r.dinamik = d.isLogical() && d.asLogical();
    for (int i = 0; i < 4; ++i) {
      std::string f = "KOD" + std::to_string(i + 1);
      r.slot[i] = trim(fieldText(seged, f.c_str()));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

int HAVI_NAP(rt::Runtime& rt, std::string_view month) {
  // EV4 supplies the year. A year of 0 or less, or a month outside 1 to 12 such as "13", gives 0.
  int y = std::atoi(memText(rt, "EV4").c_str());
  int m = std::atoi(std::string(month).c_str());
  if (y <= 0 || m < 1 || m > 12) return 0;
  return rt::daysInMonth(y, m);
}

// Returns the overlap of two periods as a two-date array. Days 10 to 20 and 15 to 30 give 15 to
// 20. A missing date, a reversed period or no overlap gives two empty dates.
rt::Value KOZOSDAT(const rt::Value& s1, const rt::Value& e1, const rt::Value& s2,
                   const rt::Value& e2) {
  auto date = [](const rt::Value& v) { return v.isDate() ? v.asDate() : rt::Date(); };
  rt::Date a1 = date(s1), b1 = date(e1), a2 = date(s2), b2 = date(e2);
  rt::Array out{rt::Value::date(rt::Date()), rt::Value::date(rt::Date())};
  bool formed = !a1.empty() && !b1.empty() && !a2.empty() && !b2.empty() && a1 <= b1 && a2 <= b2;
  if (formed) {
    rt::Date from = std::max(a1, a2), to = std::min(b1, b2);
    if (from <= to) out = {rt::Value::date(from), rt::Value::date(to)};
  }
  return rt::Value::array(std::move(out));
}

// Toggles FLAG on the current area's record. It returns Refresh even when there is no FLAG field,
// and takes no lock.
int TAG53FN(rt::Runtime& rt, int mode, int) {
  if (mode != rt::de::Exception) return rt::de::Continue;
  int k = rt.keyboard().lastKey();
  if (k == 'K' || k == 'k') return rt::de::Abort;
  if (k == ' ') {
    rt::WorkArea& a = rt.areas().used();
    int flag = a.fieldPos("FLAG");
    if (flag && !a.eof()) {
      rt::Value v = a.get(flag - 1);
      bool marked = v.isStr() && !trim(v.asStr()).empty();
      a.put(flag - 1, rt::Value::str(marked ? rt::Bytes(" ") : "■"_852));
      a.flush();
    }
    return rt::de::Refresh;
  }
  return rt::de::Continue;
}

void TAG53VAL(rt::Runtime& rt, const rt::Bytes& form, int top, int left, int bottom, int right) {
  RT_ROUTINE(rt, "TAG53VAL");
  rt::Screen& s = rt.screen();
  std::string old = s.setColor(s.isColor() ? "n/bg,bg/n" : "n/w,w/n");
  toolkit::WOPENC(rt, top, left, bottom, right, rt::frame::kSingle,
                  "Kiválasztás a "_852 + form + " import fájlokhoz"_852);
  s.say(bottom - 3, left + 1, rt::Bytes(78, '\xC4'));
  s.say(bottom - 2, left + 1,
        detail::padc("Kiválasztás - szóköz   Kész - K"_852, static_cast<size_t>(right - left - 1)));
  rt::WorkArea& a = rt.areas().used();
  // The indicator counts all records in the table against the visible rows, bottom - top - 4.
  s.say(bottom - 4, left + 1,
        static_cast<int>(a.recCount()) > bottom - top - 4 ? rt::Bytes(1, '\x19') : rt::Bytes(" "));
  rt::BrowseOptions o;
  o.top = top + 1;
  o.left = left + 2;
  o.bottom = bottom - 4;
  o.right = right - 2;
  auto col = [&](const char* expr, const rt::Bytes& head) {
    return rt::BrowseColumn::fromBlock(rt::compile(rt, expr), head);
  };
  o.columns = {col("vkod", "Cég"_852), col("nev", "Név"_852), col("szemszam", "Adóazonosító"_852),
               col("' '+flag", "Jel")};
  o.fn = TAG53FN;
  rt::WorkAreaSource src(a);
  RT_LINE();
  rt::dbedit(rt, src, o);
  toolkit::WCLOSEC(rt);
  s.setColor(old);
}

bool ABEVIMP(rt::Runtime& rt, const rt::Bytes& form, const rt::Bytes& directory) {
  RT_ROUTINE(rt, "ABEVIMP");
  rt::WorkAreas& areas = rt.areas();
  int prevArea = areas.current();
  rt::Bytes dir = trim(directory);
  rt::Screen& s = rt.screen();
  std::string oldColor = s.setColor("g/n,n/g");
  toolkit::WOPENC(rt, 7, 1, 18, 78, rt::frame::kDouble,
                  "ÁNYK "_852 + form + " import fájl létrehozása"_852);
  // Every form other than BEVTERVK is handled as a 53 form, with dependants and a sheet line.
  bool is53 = form != "BEVTERVK";
  // The mapping table is named from the first five characters of the form.
  rt::Bytes table = "xxx\\seg" + form.substr(0, 5);
  // Closes the window and restores colour and area. Every exit goes through here, so ABEVIMP
  // always returns true.
  auto finish = [&] {
    toolkit::WCLOSEC(rt);
    s.setColor(oldColor);
    areas.select(prevArea);
    return true;
  };
  RT_LINE();
  if (!platform::exists(rt::hostPath(rt, table + ".dbf"))) {
    toolkit::KERDEZ(rt, "Még nem elérhető funkció!"_852, {"OK"});
    return finish();
  }
  // Nothing is written, and nothing remembered, when the files could not
  // go where asked.
  if (!anyk::writableDir(rt, dir)) {
    toolkit::KERDEZ(rt, {"A megadott könyvtárba nem lehet írni:"_852, dir}, {"OK"});
    return finish();
  }
  // Declared before any expression is evaluated, so the mapping rows can name them.
  for (const char* p :
       {"CADOSZAM", "CVNEV", "CONALL10", "KODKULF", "CALLAMPOLG", "ELTNEV", "ELTANYJA", "EUTCA"})
    rt.memvars().declarePrivate(p, rt::Value::str(""));

  // Area 0 selects a free area, where the mapping table is opened shared and read-only.
  areas.select(0);
  rt::OpenOptions oo;
  oo.alias = "SEGED";
  oo.shared = true;
  oo.readOnly = true;
  areas.use(rt::hostPath(rt, table), oo);
  int segedArea = areas.current();
  std::vector<MapRow> mapping = readMapping(rt, areas.used());

  areas.select("ORBEK");
  rt::WorkArea& orbek = areas.used();
  int flag = orbek.fieldPos("FLAG");
  RT_LINE();
  // All marks are cleared before the pick, so only persons marked now are exported. Only FLAG
  // values not already a single blank are written.
  for (orbek.goTop(); flag && !orbek.eof(); orbek.skip())
    if (fieldText(orbek, "FLAG") != " ") orbek.put(flag - 1, rt::Value::str(" "));
  orbek.flush();
  orbek.goTop();
  TAG53VAL(rt, form, 3, 0, 24, 79);

  rt::WorkArea* vallal = areas.area(areas.lookup("VALLAL"));
  int eltarN = areas.lookup("ELTAR");
  rt::WorkArea* eltar = eltarN ? areas.area(eltarN) : nullptr;
  int orbekN = areas.current();
  std::vector<rt::Bytes> paths;
  bool failed = false;
  int files = 0;
  // Starts the anyk run state before the first file name is made.
  anyk::beginRun(rt);
  areas.select(orbekN);
  for (orbek.goTop(); !orbek.eof(); orbek.skip()) {
    if (trim(fieldText(orbek, "FLAG")).empty()) continue;
    RT_LINE();
    rt::Bytes vkod = fieldText(orbek, "VKOD");
    // Positions VALLAL on the person's company so ADOSZAM and VNEV below describe that company.
    if (vallal)
      areas.with(areas.lookup("VALLAL"), [&] { return vallal->seek(rt::Value::str(vkod)); });
    setPrivate(rt, "CADOSZAM", vallal ? fieldText(*vallal, "ADOSZAM") : rt::Bytes());
    setPrivate(rt, "CVNEV", vallal ? trim(fieldText(*vallal, "VNEV")) : rt::Bytes());
    detail::callByName(rt, "BEOLV");
    detail::callByName(rt, "SZAMOL", {rt::Value::str("29")});
    double tev = fieldNum(orbek, "ONALLOTEV"), ktg = fieldNum(orbek, "ONALLKTG");
    // Set to X when 10% of the turnover lies within 10 of the costs. Turnover 50000 with costs
    // 4995 differ by 5, so X is set; costs of 4000 leave it empty.
    setPrivate(rt, "CONALL10", tev != 0 && std::fabs(tev * 0.1 - ktg) <= 10 ? "X" : "");

    rt::Bytes name = trim(fieldText(orbek, "NEV"));
    rt::Bytes file = anyk::uniqueName(
        rt, dir, form + "_" + vkod + "_" + anyk::fileNamePart(name),
        trim(fieldText(orbek, "SZEMSZAM")) + "_" + trim(fieldText(orbek, "NYILAT")), ".imp");
    rt::Bytes full = dir.back() == '\\' || dir.back() == '/' ? dir + file : dir + "\\" + file;
    // Counted before the file is created, but the file list is shown only when nothing failed.
    ++files;
    platform::File out;
    int err = 0;
    if (!out.create(rt::hostPath(rt, full), err)) {
      toolkit::KERDEZ(rt, file + " fájl nem hozható létre"_852, {"OK"});
      failed = true;
      // A file that cannot be created ends the whole run. Files already written stay, and the list
      // is not shown.
      break;
    }
    paths.push_back(full);
    rt::Bytes allampolg = trim(fieldText(orbek, "ALLAMPOLG"));
    // MAGYAR is matched case-insensitively. A blank citizenship still sets KODKULF to X but leaves
    // CALLAMPOLG empty.
    bool hungarian = rt::cp::upper(allampolg).starts_with("MAGYAR");
    rt::Bytes citizenship;
    if (!hungarian && !allampolg.empty())
      citizenship =
          rt::Bytes(1, static_cast<char>(rt::cp::upper(static_cast<unsigned char>(allampolg[0])))) +
          allampolg.substr(1);
    setPrivate(rt, "CALLAMPOLG", citizenship);
    setPrivate(rt, "KODKULF", hungarian ? "" : "X");
    // The birth name defaults to the name, in the record itself.
    for (auto [birth, now] : {std::pair{"LVEZNEV", "VEZNEV"}, std::pair{"LUTONEV", "UTONEV"}}) {
      int p = orbek.fieldPos(birth);
      if (p && trim(fieldText(orbek, birth)).empty())
        orbek.put(p - 1, rt::Value::str(fieldText(orbek, now)));
    }
    // The birth names are written into the record before the mapping is evaluated, so the
    // expressions see them.
    orbek.flush();

    std::vector<rt::Bytes> data;
    RT_LINE();
    for (const MapRow& r : mapping) {
      if (r.kod.empty()) continue;
      rt::Bytes v = valueText(r.expr->eval(rt, {}));
      // Empty values are left out, so only fields with content become lines.
      if (!v.empty()) data.push_back(r.kod + (r.dinamik ? "[1]=" : "=") + v);
    }
    int dependants = 0;
    if (eltar) {
      // The key joins the untrimmed VKOD and SZEMSZAM. The loop ends at the first dependant whose
      // joined fields differ.
      rt::Bytes key = vkod + fieldText(orbek, "SZEMSZAM");
      areas.select(eltarN);
      for (bool ok = eltar->seek(rt::Value::str(key)); ok && !eltar->eof(); eltar->skip()) {
        if (fieldText(*eltar, "VKOD") + fieldText(*eltar, "SZEMSZAM") != key) break;
        int n = ++dependants;
        auto join3 = [&](const char* a, const char* b, const char* c) {
          return trim(fieldText(*eltar, a)) + " " + trim(fieldText(*eltar, b)) + " " +
                 trim(fieldText(*eltar, c));
        };
        setPrivate(rt, "ELTNEV", join3("CSNEV", "UTONEV1", "UTONEV2"));
        setPrivate(rt, "ELTANYJA", join3("ACSNEV", "AUTONEV1", "AUTONEV2"));
        rt::Bytes street = trim(fieldText(*eltar, "EHELYSEG")) + ", ";
        for (const char* f : {"EKERULET", "EKOZTER", "EKOZTJELL", "EHAZSZAM", "EEPULET", "ELEPCSO",
                              "EEMELET", "EAJTO"}) {
          rt::Bytes part = trim(fieldText(*eltar, f));
          if (!part.empty()) street += part + " ";
        }
        setPrivate(rt, "EUTCA", street);
        // Dependant 6 gives slot 1, so the key from KOD2, and sheet 2.
        int slot = (n - 1) % 4, sheet = (n - 1) / 4 + 1;
        RT_LINE();
        for (const MapRow& r : mapping) {
          // Only dinamik rows that have a key for this slot produce dependant lines.
          if (!r.dinamik || r.slot[slot].empty()) continue;
          rt::Bytes v = valueText(r.expr->eval(rt, {}));
          if (!v.empty()) data.push_back(r.slot[slot] + "[" + std::to_string(sheet) + "]=" + v);
        }
      }
      // ORBEK is selected again so the outer skip walks the persons.
      areas.select(orbekN);
    }

    std::vector<rt::Bytes> head = {"$ny_azon=" + form, "", ""};
    head[2] = "$d_lapok_száma="_852 + (is53 ? "1" : "0");
    // Dependants stand four to a sheet; the header counts the sheets so.
    if (is53)
      head.push_back("$d_lap1=" + memText(rt, "EV") + "53-04," +
                     std::to_string(dependants ? (dependants - 1) / 4 + 1 : 1));
    head.push_back("$info=" + name);
    // Every line of the file, each counted once.
    head[1] = "$sorok_száma="_852 + std::to_string(head.size() + data.size());
    std::string bytes;
    for (const auto* block : {&head, &data})
      for (const rt::Bytes& l : *block) bytes += rt::cp::to1250(l) + "\r\n";
    if (!out.writeAt(0, bytes.data(), bytes.size())) {
      toolkit::KERDEZ(rt, file + " fájl írási hiba"_852, {"OK"});
      failed = true;
      break;
    }
  }
  areas.close(segedArea);
  areas.select(prevArea);
  RT_LINE();
  // The import list is offered only when every file was written and there was at least one.
  if (!failed && files > 0) anyk::IMPVALASZT(rt, paths);
  rt::Bytes alk = memText(rt, "ALKMENT");
  platform::File remember;
  int err = 0;
  rt::Bytes alkFile =
      alk.empty() ? rt::Bytes("abevjava.alk")
                  : (alk.back() == '\\' || alk.back() == '/' ? alk : alk + "\\") + "abevjava.alk";
  // The directory is remembered in abevjava.alk under ALKMENT, or in the current directory when
  // ALKMENT is empty. MASZ reads it back as the next default.
  if (remember.create(rt::hostPath(rt, alkFile), err)) remember.writeAt(0, dir.data(), dir.size());
  return finish();
}

void registerFilingFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  // A missing or non-string argument gives empty text; a missing TAG53FN mode gives 0.
  auto str = [](rt::Args a, size_t i) {
    return i < a.size() && a[i].isStr() ? a[i].asStr() : rt::Bytes();
  };
  auto arg = [](rt::Args a, size_t i) { return i < a.size() ? a[i] : rt::Value(); };
  f.add("APEHFLOPPY", [](rt::Runtime& r, rt::Args) {
    APEHFLOPPY(r);
    return rt::Value();
  });
  f.add("ABEVIMP", [str](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(ABEVIMP(r, str(a, 0), str(a, 1)));
  });
  f.add("ABEVIMP_DIR", [](rt::Runtime& r, rt::Args) { return rt::Value::str(ABEVIMP_DIR(r)); });
  f.add("EPH", [](rt::Runtime& r, rt::Args) { return rt::Value::str(EPH(r)); });
  f.add("TAG53FN", [](rt::Runtime& r, rt::Args a) {
    int mode = !a.empty() && a[0].isNum() ? static_cast<int>(a[0].asNum()) : 0;
    return rt::Value::integer(TAG53FN(r, mode, 0));
  });
  f.add("HAVI_NAP",
        [str](rt::Runtime& r, rt::Args a) { return rt::Value::integer(HAVI_NAP(r, str(a, 0))); });
  f.add("KOZOSDAT", [arg](rt::Runtime&, rt::Args a) {
    return KOZOSDAT(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
  });
}

}  // namespace filing
