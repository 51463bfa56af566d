// The take-over's driver: where the payroll program lies, which companies
// are taken, how each company's year directory is prepared, and how one
// person's relations become one yearly record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "entry/entry.h"
#include "import/import.h"
#include "import/rules.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/hostpath.h"
#include "runtime/core/numtext.h"
#include "runtime/core/picture.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"
#include "store/store.h"
#include "toolkit/toolkit.h"

namespace import {

using namespace rt::literals;
using namespace detail;

// The import settings live as an extension of the runtime. run consults their pick hook, and
// company and person call their progress hook.
ImportSettings& importSettings(rt::Runtime& rt) {
  return rt.extension<ImportSettings>();
}

namespace {

// The key code that person selection and the directory prompt compare with lastKey() to leave the
// take-over.
constexpr int kEsc = 27;

// A condition of the table layer written in C++ (the append's record test).
class FnBlock : public rt::Block {
 public:
  // Wraps a C++ predicate so that rt::appendFrom can test each source record while it appends.
  explicit FnBlock(std::function<bool(rt::Runtime&)> fn) : fn_(std::move(fn)) {}
  // Ignores any block arguments and returns the predicate's result as a logical value.
  rt::Value eval(rt::Runtime& rt, std::span<const rt::Value>) const override {
    return rt::Value::logical(fn_(rt));
  }
  // The fixed text the table layer gets when it asks for this block's source.
  const rt::Bytes& source() const override { return source_; }

 private:
  std::function<bool(rt::Runtime&)> fn_;
  rt::Bytes source_ = "{|| alktb exists }";
};

// Leaves the take-over: the final re-indexing still runs.
struct Leave {};

// A table or index of a company that cannot be read.
struct Damaged {
  // The host path of the table or index that failed. company shortens it to the file name for the
  // dialog, adding ".dbf" when it has no extension.
  std::string file;
  // The message, in 852 text. company shows at most its first 60 bytes.
  rt::Bytes why;
};

// Strips only blanks from both ends; an empty or all-blank input gives empty text, e.g. "  AB "
// becomes "AB".
rt::Bytes trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return rt::Bytes(s.substr(a, b - a + 1));
}

// Truncates or blank-pads to exactly len bytes, so seek keys match the field widths: fit("ABC", 5)
// is "ABC  " and fit("ABCDEF", 3) is "ABC".
rt::Bytes fit(std::string_view s, int len) {
  rt::Bytes r(s.substr(0, static_cast<size_t>(std::min<size_t>(s.size(), len))));
  r.resize(static_cast<size_t>(len), ' ');
  return r;
}

// Falls back to dflt when the memvar does not exist or does not hold text.
rt::Bytes memvarText(rt::Runtime& rt, std::string_view name, rt::Bytes dflt) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : dflt;
}
// Falls back to dflt when the memvar does not exist or does not hold a number.
double memvarNum(rt::Runtime& rt, std::string_view name, double dflt) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isNum() ? v->asNum() : dflt;
}

// The field's value converted to the type of the target field.
rt::Value convert(const rt::Value& v, const rt::FieldDef& to) {
  // Dispatches on the target type. N keeps numbers as they are, parses text with atof ("12.5"
  // gives 12.5, non-numeric text gives 0) and turns anything else into 0 with the target's width.
  // D parses text with stod. L turns any non-logical into false. Every other type gets dates as
  // dtos text and numbers as 20-wide text with blanks trimmed.
  switch (to.type) {
    case 'N':
      if (v.isNum()) return v;
      if (v.isStr()) return rt::Value::num(std::atof(v.asStr().c_str()), to.len, to.dec);
      return rt::Value::num(0, to.len, to.dec);
    case 'D':
      if (v.isDate()) return v;
      if (v.isStr()) return rt::Value::date(rt::stod(v.asStr()));
      return rt::Value::date(rt::Date{});
    case 'L':
      return v.isLogical() ? v : rt::Value::logical(false);
    default:
      if (v.isStr()) return v;
      if (v.isDate()) return rt::Value::str(rt::dtos(v.asDate()));
      if (v.isNum()) return rt::Value::str(trimmed(rt::str(v.asNum(), 20, 0)));
      return rt::Value::str("");
  }
}

// fieldPos is 1-based and returns 0 for a missing field, hence the p - 1. With a type given, a
// field of another type is treated as missing.
const rt::FieldDef* fieldOf(rt::WorkArea& a, std::string_view name, char type = 0) {
  int p = a.fieldPos(name);
  if (p == 0) return nullptr;
  const rt::FieldDef& f = a.field(p - 1);
  if (type && f.type != type) return nullptr;
  return &f;
}

// The source fields each monthly table must have; the rest are optional.
const std::vector<int>& required(Kind k) {
  // The lists are built once, on the first call. join copies its first list and appends each
  // listed group, so member, employee and other share the family, contrib and ekho groups.
  static const std::vector<int> family = {s_ELSOHAZMX, s_GYEREK,    s_KEDVGYER,
                                          s_FOGYATEK,  s_ELSOHAZKE, s_GYERKEDV};
  static const std::vector<int> contrib = {s_NYJALAP,  s_CSJKET,   s_CSJKEP,   s_CSJKNY, s_UTBJALAP,
                                           s_CSJKUTBJ, s_UNYJALAP, s_CSJKUNYJ, s_UTBJAR, s_UNYJAR};
  static const std::vector<int> ekho = {s_EKHONYJ, s_EKHOTGD, s_EKHOTBJ, s_EKHOTEB, s_EKHOSZJA};
  auto join = [](std::vector<int> a, std::initializer_list<const std::vector<int>*> more) {
    for (const auto* m : more) a.insert(a.end(), m->begin(), m->end());
    return a;
  };
  static const std::vector<int> member =
      join({s_JOVED, s_SZJA, s_FORRADO, s_NEGYGYKE, s_TGDKIFOGL, s_SZJAALAP}, {&family, &contrib});
  static const std::vector<int> employee = join(
      {s_MUNKABER, s_BETEGBER, s_EKHOMBER, s_OSZTONDIJ, s_SZJA, s_SZJAALAP, s_FORRADO, s_NEGYGYKE},
      {&family, &contrib, &ekho});
  static const std::vector<int> other =
      join({s_KTGKOD, s_ALAPKEZI, s_JOVED, s_JOVEDALAP, s_SZJA, s_SZJAALAP, s_FORRADO, s_EOSZTELOA,
            s_TOSZTELO, s_TOSZTELOA, s_EUH14ALAP, s_EUH14SZAZ},
           {&contrib, &ekho});
  // Carried-over tables and any other kind need no fixed fields here; resolve checks the
  // carried-over fields against carriedOverMap instead.
  static const std::vector<int> none;
  switch (k) {
    case Kind::Member:
      return member;
    case Kind::Employee:
      return employee;
    case Kind::Other:
      return other;
    default:
      return none;
  }
}

// IMPORT_SOURCES expands to the names in the order of the s_ ids, so kSrcNames[id] is the source
// field name of id. resolve reads it for ids below kSrcCount.
const char* const kSrcNames[] = {
#define IMPORT_NAME(n) #n,
    IMPORT_SOURCES(IMPORT_NAME)
#undef IMPORT_NAME
};

// The relation fields the take-over reads, and the person data it copies.
const char* const kRelationFields[] = {
    "SZEMSZAM",  "FOGJEL",    "FOMENY",    "BELEPES",   "KILEPES",  "EGYSZFOGL", "OSZTFOGL",
    "KULFDOLG",  "NYENYALK",  "EGTEKHO",   "ELSOHAZFT", "TAJ",      "FEOR",      "EKHOHAT",
    "ELSOHVNEV", "ELSOHUNEV", "ELSOHADOA", "NEV",       "GROF",     "VEZNEV",    "UTONEV",
    "NEME",      "LEANYNEV",  "LVEZNEV",   "LUTONEV",   "SZULIDO",  "SZULHELY",  "ANYJA",
    "AVEZNEV",   "AUTONEV",   "ALLAMPOLG", "OSTERMIG",  "CSALGAZD", "REGSZAM",   "IRSZAM",
    "HELYSEG",   "UTCA",      "KOZTNEV",   "KOZTER",    "HAZSZAM",  "EPULET",    "LEPCSO",
    "EMELET",    "AJTO"};
// The person fields complete copies by name into the yearly record, each only when tagalk has it.
const char* const kCopied[] = {"NEV",      "GROF",     "VEZNEV", "UTONEV",  "NEME",   "OSTERMIG",
                               "CSALGAZD", "REGSZAM",  "IRSZAM", "HELYSEG", "UTCA",   "KOZTNEV",
                               "KOZTER",   "HAZSZAM",  "EPULET", "LEPCSO",  "EMELET", "AJTO",
                               "SZULIDO",  "SZULHELY", "ANYJA",  "AVEZNEV", "AUTONEV"};

// One relation's span, clipped by person to the tax year. person clears included for relations it
// leaves out.
struct Entry {
  size_t rel;  // index in the run
  rt::Date start, end;
  bool included = true;
};

// Drives the take-over. run prompts for the payroll directory, fills the own company table and
// loops over the chosen companies. company opens each company's tables through openSources, then
// persons groups the relations by person, and person reads the monthly tables through readRelation
// before complete, dependants and store write the result. The area numbers and SrcTables are valid
// only for the company being processed.
class Takeover {
 public:
  explicit Takeover(rt::Runtime& rt) : rt_(rt), s_(rt.screen()), areas_(rt.areas()) {}

  void run();

 private:
  void prompt();
  void replaceCompanies();
  bool company(bool last);
  bool openSources();
  void loadCodes(const char* table, const char* key, const char* a, const char* b, const char* c,
                 CodeMap& into);
  void resolve(SrcTable& t, Kind kind, const std::string& name, int area);
  void tellMissing(const std::string& table, const std::vector<std::string>& fields);
  void persons();
  void person(std::vector<Relation>& run, uint32_t after);
  void readRelation(SrcTable& t, const Relation& rel,
                    void (*rule)(const CompanyCtx&, PersonCtx&, SrcTable&));
  rt::Bytes lastCarriedMonth(const rt::Bytes& qpofa);
  void complete(int eset);
  void dependants(const Relation& rel);
  void store();
  void dropCompany();
  int open(const std::string& hostTable, const std::string& alias,
           const std::vector<std::string>& indexes);
  void ensureIndex(const std::string& table, const char* key1, const char* key2 = nullptr);
  template <class F>
  void guarded(const std::string& file, F&& fn);

  rt::Runtime& rt_;
  rt::Screen& s_;
  rt::WorkAreas& areas_;
  // The two-digit year from EV and the four-digit year from EV4. When the memvars are missing, run
  // uses "21" and "20" followed by the two digits.
  rt::Bytes ev_, ev4_;
  rt::Bytes elprg_;      // the payroll directory as typed
  std::string hostPrg_;  // ... on the host
  std::string hostVallal_;
  // eldir_ is the company's year directory as shown to the user, in backslash form. hostDir_ is
  // that directory found on the host.
  std::string eldir_, hostDir_;
  CompanyCtx c_;
  Targets tg_;
  PersonCtx p_;
  // December 31 of the tax year. It closes every relation that has no leaving date or leaves
  // later.
  rt::Date utnap_;
  SrcTable tagtb_, alktb_, egyeb_, hozott_;
  // Area numbers of the current company's tables. aOrszag_ stays 0 when orszag.dbf is not found.
  int aTagalk_ = 0, aEkartya_ = 0, aOrszag_ = 0, aOrbek_ = 0, aEltar_ = 0;
  std::vector<std::pair<int, int>> depCopy_;  // field of eltar21 <- field of ekartya
  // counter_ counts the relations shown so far against tagalkCount_, the number of tagalk records,
  // to give the percentage on screen.
  uint32_t counter_ = 0, tagalkCount_ = 0;
  int stored_ = 0;
  bool ownIndexed_ = false;  // eltar's and orbek2's index files rebuilt in this run
  // Each "table.field" pair already reported, so a missing field is told at most once per run.
  std::set<std::string> told_;
  std::vector<rt::Value> storeBuf_;  // one yearly record on its way into orbek21
  std::vector<const rt::Value*> storePtrs_;
};

// Opens the table exclusively in a new area with the given index files. When the open fails it
// throws Damaged so the company is skipped. It returns the area number that has just become
// current.
int Takeover::open(const std::string& hostTable, const std::string& alias,
                   const std::vector<std::string>& indexes) {
  rt::OpenOptions o;
  o.shared = false;
  o.alias = alias;
  o.newArea = true;
  o.indexes = indexes;
  if (!areas_.use(hostTable, o)) throw Damaged{hostTable, "foglalt"_852};
  return areas_.current();
}

// Runs fn with the error handler turned into an exception naming the file,
// so that a damaged table of one company stops that company, not the run.
template <class F>
void Takeover::guarded(const std::string& file, F&& fn) {
  // While fn runs, runtime errors answer Break, so they surface as rt::RtError and are rethrown as
  // Damaged naming the file. The previous handler is restored on every exit path.
  rt::ErrorHandler prev = rt_.exchangeErrorHandler([](rt::Runtime&, rt::ErrorInfo&) {
    return rt::ErrorAnswer{rt::ErrorAnswer::Break, {}};
  });
  try {
    fn();
  } catch (const rt::RtError& e) {
    rt_.exchangeErrorHandler(prev);
    throw Damaged{file, rt::cp::fromUtf8(e.what())};
  } catch (...) {
    rt_.exchangeErrorHandler(prev);
    throw;
  }
  rt_.exchangeErrorHandler(prev);
}

// select(0) takes a free area for VANINDEX to work in, and that scratch area is closed afterwards.
// A failure becomes Damaged for the table's path.
void Takeover::ensureIndex(const std::string& table, const char* key1, const char* key2) {
  std::string path = hostDir_ + "/" + table;
  guarded(path, [&] {
    areas_.select(0);
    int scratch = areas_.current();
    store::VANINDEX(rt_, path, key1, key2 ? key2 : "");
    areas_.close(scratch);
  });
}

// Suggests the payroll directory from tevodir.txt in the home directory. When that file is absent,
// it suggests the error settings' drive letter followed by ":\TEVO".
void Takeover::prompt() {
  rt::Memvars& m = rt_.memvars();
  std::string f = platform::findCaseInsensitive(rt_.paths().home, "tevodir.txt");
  rt::Bytes dir;
  if (!f.empty()) {
    if (platform::readWholeFile(f, dir)) {
      // Drops the trailing Ctrl-Z (0x1A), CR and LF bytes, in any order, that end the saved text.
      while (!dir.empty() && (dir.back() == 0x1A || dir.back() == '\n' || dir.back() == '\r'))
        dir.pop_back();
    }
  } else {
    dir = rt::Bytes(1, toolkit::errorSettings(rt_).drive) + ":\\TEVO";
  }
  // The memvar is padded to 30 bytes, so the GET offers a 30-wide field.
  m.declarePrivate("ELPRG", rt::Value::str(fit(dir, 30)));
  s_.box(1, 0, 23, 79, rt::frame::kSingle);
  rt::Bytes title = "Adatátvétel"_852;
  // Centres the title on 80 columns; an 11-byte title starts at column 34.
  s_.say(0, static_cast<int>(80 - title.size()) / 2, title);
  rt::Bytes label = ev4_ + ". évi bérprogram alkönyvtára:"_852;
  s_.say(9, 2, label);
  rt_.gets().list().clear();
  rt_.gets().add(rt::memvarGet(9, 2 + static_cast<int>(label.size()) + 1, "ELPRG", "@K"));
  rt_.gets().read();
  // Esc in the GET ends the whole take-over through Leave; ATVESZ still re-indexes.
  if (rt_.keyboard().lastKey() == kEsc) throw Leave{};
  elprg_ = trimmed(memvarText(rt_, "ELPRG", {}));
  // Only the next run's suggestion.
  int err = 0;
  (void)platform::writeWholeFile(rt::hostPath(rt_, "tevodir.txt"), elprg_ + '\x1A', err);
}

// Finds vallal.dbf in the typed directory, or in the home directory when the path is empty, and
// leaves when it is missing or NETUSE fails. It then empties the own company table and refills it
// with only those payroll companies whose year directory holds the employee table.
void Takeover::replaceCompanies() {
  hostPrg_ = rt::hostPath(rt_, elprg_);
  hostVallal_ =
      platform::findCaseInsensitive(hostPrg_.empty() ? rt_.paths().home : hostPrg_, "vallal.dbf");
  if (hostVallal_.empty()) {
    toolkit::KERDEZ(rt_, "Nem található a bérprogram"_852, {"Kilépés"_852});
    throw Leave{};
  }
  areas_.select(1);
  if (!store::NETUSE(rt_, hostVallal_, true, false)) {
    toolkit::KERDEZ(rt_,
                    std::vector<rt::Bytes>{
                        "Valaki használja a megadott könyvtárban levő bérprogramot."_852,
                        "Az átvétel csak akkor futtatható, ha a bérprogramból mindenki kilép."_852},
                    {"Kilépés"_852});
    throw Leave{};
  }
  // The own company table takes the payroll program's companies that have
  // an employee table for the year.
  areas_.select(1);
  rt::OpenOptions o;
  o.shared = false;
  o.alias = "VALLAL";
  // The own company table, in area 1, is the table that run, company and the person selection work
  // on.
  areas_.use("vallal", o);
  rt::WorkArea& v = areas_.used();
  // zap removes every earlier company, so only the companies found now can be chosen.
  v.zap();
  // Copied by value into the block, which the table layer evaluates during appendFrom.
  std::string prg = hostPrg_, ev = ev_;
  // Runs on each source record before it is appended. With VKOD "001" and ev "21" it looks for a
  // directory "001.21" holding "alktb21.dbf". A record without a VKOD field is not taken.
  auto hasYear = std::make_shared<FnBlock>([prg, ev](rt::Runtime& r) {
    rt::WorkArea& src = r.areas().used();
    const rt::FieldDef* f = fieldOf(src, "VKOD");
    if (!f) return false;
    rt::Bytes vkod(src.recordBytes() + f->offset, static_cast<size_t>(f->len));
    std::string dir = platform::findCaseInsensitive(prg.empty() ? "." : prg, vkod + "." + ev);
    return !dir.empty() && !platform::findCaseInsensitive(dir, "alktb" + ev + ".dbf").empty();
  });
  rt::appendFrom(rt_, v, hostVallal_, hasYear);
  v.createIndex("vallal", "vkod");
  v.goTop();
}

// Lowercases each new name and packs the names onto lines of at most about 56 bytes. It shows
// nothing when every name was already reported.
void Takeover::tellMissing(const std::string& table, const std::vector<std::string>& fields) {
  std::vector<std::string> fresh;
  for (const std::string& f : fields)
    if (told_.insert(table + "." + f).second) fresh.push_back(f);
  if (fresh.empty()) return;
  std::vector<rt::Bytes> lines = {"A(z) "_852 + rt::Bytes(table) +
                                  " állományból hiányzó mezők:"_852};
  rt::Bytes line;
  for (const std::string& f : fresh) {
    // A line of 50 bytes and a 6-byte name make 58 > 56, so the name starts a new line.
    if (line.size() + f.size() + 2 > 56) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + rt::cp::lower(f);
  }
  lines.push_back(line);
  lines.push_back("Értékük 0 vagy üres."_852);
  toolkit::KERDEZ(rt_, lines, {"OK"});
}

// Resets t first. Area 0 leaves t.area null, and readRelation and lastCarriedMonth then skip the
// table. A source field of the wrong type counts as missing. The s_KTGKOD and s_ALAPKEZI fields
// must be character and the rest numeric.
void Takeover::resolve(SrcTable& t, Kind kind, const std::string& name, int area) {
  t = SrcTable{};
  t.kind = kind;
  t.name = name;
  t.area = area ? areas_.area(area) : nullptr;
  if (!t.area) return;
  rt::WorkArea& a = *t.area;
  std::vector<std::string> missing;
  for (int id = 0; id < kSrcCount; ++id) {
    char type = id == s_KTGKOD || id == s_ALAPKEZI ? 'C' : 'N';
    t.f[id] = fieldOf(a, kSrcNames[id], type);
  }
  t.szemszam = fieldOf(a, "SZEMSZAM");
  t.fogjel = fieldOf(a, "FOGJEL");
  t.fomeny = fieldOf(a, "FOMENY");
  t.honap = fieldOf(a, "HONAP");
  t.ezregi = fieldOf(a, "EZREGI", 'C');
  // The four key fields are needed by the seeks, so a table without one is damaged and the company
  // is not taken.
  for (const char* k : {"SZEMSZAM", "FOGJEL", "FOMENY", "HONAP"})
    if (!fieldOf(a, k)) throw Damaged{name, "hiányzó kulcsmező: "_852 + rt::cp::lower(k)};
  std::vector<int> need = required(kind);
  // Other tables that have s_GYEREK must also have the rest of the family fields.
  if (kind == Kind::Other && t.has(s_GYEREK))
    for (int id : {s_ELSOHAZMX, s_KEDVGYER, s_FOGYATEK, s_ELSOHAZKE, s_GYERKEDV})
      need.push_back(id);
  for (int id : need)
    if (!t.f[id]) missing.push_back(kSrcNames[id]);
  // Adds count numbered slots, e.g. KTGKOD1..KTGKODn with KTGOSSZn, KTGALAPn and KTGSZJAn. A value
  // field that is not passed, or not numeric, stays null.
  auto slots = [&](std::vector<SrcTable::Slot>& into, int count, const char* code, const char* a1,
                   const char* b1, const char* c1) {
    for (int n = 1; n <= count; ++n) {
      std::string k = std::to_string(n);
      SrcTable::Slot s;
      s.code = fieldOf(a, code + k, 'C');
      s.a = a1 ? fieldOf(a, a1 + k, 'N') : nullptr;
      s.b = b1 ? fieldOf(a, b1 + k, 'N') : nullptr;
      s.c = c1 ? fieldOf(a, c1 + k, 'N') : nullptr;
      into.push_back(s);
    }
  };
  // The counts come from openSources, so every kind's slots follow the numbered fields of the
  // employee table.
  if (kind == Kind::Employee) slots(t.nemr, c_.nemrdb, "NEMRKOD", "NEMREND", nullptr, nullptr);
  if (kind == Kind::Employee || kind == Kind::Member) {
    slots(t.ell, c_.tbelldb, "ELLKOD", "ELLATAS", nullptr, nullptr);
    slots(t.ktg, c_.ktgdb, "KTGKOD", "KTGOSSZ", "KTGALAP", "KTGSZJA");
    slots(t.lev, c_.levdb, "LEVKOD", "LEVFT", "LEVSZ", nullptr);
  }
  // Each carried-over target takes one or two numeric source fields; every one that is missing is
  // reported.
  if (kind == Kind::CarriedOver) {
    for (const auto& [target, src] : carriedOverMap()) {
      SrcTable::Carry k{tg_.index(target), fieldOf(a, src.first, 'N'),
                        src.second ? fieldOf(a, src.second, 'N') : nullptr};
      if (!k.s1) missing.push_back(src.first);
      if (src.second && !k.s2) missing.push_back(src.second);
      t.carry.push_back(k);
    }
  }
  tellMissing(name, missing);
}

// Opens the code table exclusively, under its upper-case name, with its index from ensureIndex. It
// then reads every record into the map, keyed by the key field's text with trailing blanks
// trimmed. A missing value field yields empty text.
void Takeover::loadCodes(const char* table, const char* key, const char* a, const char* b,
                         const char* c, CodeMap& into) {
  into.clear();
  std::string path = hostDir_ + "/" + table;
  int area = 0;
  guarded(path, [&] { area = open(path, rt::cp::upper(table), {path}); });
  rt::WorkArea& w = *areas_.area(area);
  const rt::FieldDef* k = fieldOf(w, key);
  const rt::FieldDef* fa = fieldOf(w, a);
  const rt::FieldDef* fb = b ? fieldOf(w, b) : nullptr;
  const rt::FieldDef* fc = c ? fieldOf(w, c) : nullptr;
  std::vector<std::string> missing;
  // Only value fields that were asked for and are absent are reported; a null name is skipped.
  for (auto [f, n] : {std::pair{fa, a}, {fb, b}, {fc, c}})
    if (n && !f) missing.push_back(n);
  tellMissing(table, missing);
  auto text = [&](const rt::FieldDef* f) {
    return f ? rt::Bytes(w.recordBytes() + f->offset, static_cast<size_t>(f->len)) : rt::Bytes();
  };
  // The read itself is guarded as well, so a damaged record stops the company as Damaged.
  guarded(path, [&] {
    for (w.goTop(); !w.eof(); w.skip(1))
      into.emplace(rt::Bytes(rtrim(text(k))), Code{text(fa), text(fb), text(fc)});
  });
}

// Opens every table the company's records are read from; a damaged one
// throws Damaged before anything of the company has been changed.
bool Takeover::openSources() {
  const std::string& d = hostDir_;
  std::string ev = ev_;
  // The payroll program's crash marker: its index files are not trusted.
  if (!platform::findCaseInsensitive(d, "gond.baj").empty()) {
    for (const std::string& name : platform::listFiles(d))
      if (store::maskMatches("*.ntx", name)) platform::removeFile(platform::joinPath(d, name));
  }
  // The monthly tables below get the key that readRelation seeks with: a relation's three key
  // fields followed by the month.
  ensureIndex("nemrend", "nemrkod");
  ensureIndex("ktgter", "ktgkod");
  ensureIndex("levonas", "levkod");
  ensureIndex("tbell", "ellkod");
  ensureIndex("tagalk", "HUNGORD(nev)", "szemszam+fogjel+fomeny");
  ensureIndex("ekartya", "taj+HUNGORD(nev)");
  // The stems take the two-digit year, e.g. "alktb" becomes "alktb21".
  for (const char* stem : {"tagtb", "alktb", "egyeb", "hozot"})
    ensureIndex(stem + ev, "szemszam+fogjel+fomeny+honap");

  // Slot counts, on the employee table.
  std::string alk = d + "/alktb" + ev;
  // The employee table is opened once here. It serves both for the slot counts and as the Employee
  // monthly table, which monthly does not open again.
  int aAlk = 0;
  guarded(alk, [&] { aAlk = open(alk, "ALKTB", {alk}); });
  rt::WorkArea& w = *areas_.area(aAlk);
  // Returns the highest n, counting down from `from`, for which a character field stemN exists;
  // KTGKOD1..KTGKOD7 give 7, and none gives 0.
  auto count = [&](const char* stem, int from) {
    for (int n = from; n >= 1; --n)
      if (fieldOf(w, stem + std::to_string(n), 'C')) return n;
    return 0;
  };
  c_.ktgdb = count("KTGKOD", 10);
  c_.levdb = count("LEVKOD", 36);
  c_.nemrdb = count("NEMRKOD", 10);
  c_.tbelldb = count("ELLKOD", 10);
  // EV4 "2021" gives 2021-12-31.
  utnap_ = rt::makeDate(static_cast<int>(rt::val(ev4_)), 12, 31);

  std::string orszag =
      platform::findCaseInsensitive(hostPrg_.empty() ? rt_.paths().home : hostPrg_, "orszag.dbf");
  if (!orszag.empty())
    guarded(orszag, [&] { aOrszag_ = open(orszag, "ALLAMPOLG", {}); });
  else
    aOrszag_ = 0;
  loadCodes("nemrend", "NEMRKOD", "NEMRJELL", "NEGYGYX", "ADLAPSOR3", c_.nemrend);
  loadCodes("ktgter", "KTGKOD", "OSSZEVON", "ADLAPSOR", "EUH14KOT", c_.ktgter);
  loadCodes("levonas", "LEVKOD", "ADLAPSOR2", nullptr, nullptr, c_.levonas);
  loadCodes("tbell", "ELLKOD", "ELLADO", nullptr, nullptr, c_.tbell);
  auto monthly = [&](SrcTable& t, Kind kind, const char* stem, const char* alias) {
    std::string path = d + "/" + stem + ev;
    int area = aAlk;
    if (kind != Kind::Employee) guarded(path, [&] { area = open(path, alias, {path}); });
    resolve(t, kind, stem + ev, area);
  };
  monthly(alktb_, Kind::Employee, "alktb", "ALKTB");
  monthly(tagtb_, Kind::Member, "tagtb", "TAGTB");
  monthly(egyeb_, Kind::Other, "egyeb", "EGYEB");
  monthly(hozott_, Kind::CarriedOver, "hozot", "HOZOTT");
  // tagalk is opened with the tagalk2 index. persons relies on the records of one person being
  // adjacent in that order.
  std::string ek = d + "/ekartya", ta = d + "/tagalk";
  guarded(ek, [&] { aEkartya_ = open(ek, "EKARTYA", {ek}); });
  guarded(ta, [&] { aTagalk_ = open(ta, "TAGALK", {d + "/tagalk2"}); });
  std::vector<std::string> missing;
  // Missing relation fields are only reported. The text and date lookups of persons and complete
  // then give empty values.
  for (const char* f : kRelationFields)
    if (!fieldOf(*areas_.area(aTagalk_), f)) missing.push_back(f);
  tellMissing("tagalk", missing);
  missing.clear();
  for (const char* f : {"TAJ", "CSNEV", "UTONEV1", "UTONEV2", "SZULIDO"})
    if (!fieldOf(*areas_.area(aEkartya_), f)) missing.push_back(f);
  tellMissing("ekartya", missing);
  // The dependants' fields copied by name.
  depCopy_.clear();
  rt::WorkArea& el = *areas_.area(aEltar_);
  rt::WorkArea& ekw = *areas_.area(aEkartya_);
  for (int i = 0; i < el.fieldCount(); ++i) {
    const rt::FieldDef& to = el.field(i);
    int from = ekw.fieldPos(to.name);
    if (from == 0) continue;
    char type = ekw.field(from - 1).type;
    if (type == 'C' || type == 'N') depCopy_.push_back({i, from - 1});
  }
  // Failures leave through Damaged, so the result is true whenever the method returns.
  return true;
}

// Returns true to go on with the next company. It throws Leave when the last company is not to be
// overwritten, and it rethrows any failure during persons after dropping what was stored.
bool Takeover::company(bool last) {
  rt::WorkArea& v = *areas_.area(1);
  const rt::FieldDef* fk = fieldOf(v, "VKOD");
  auto own = [&](const char* name) {
    const rt::FieldDef* f = fieldOf(v, name);
    return f ? rt::Bytes(v.recordBytes() + f->offset, static_cast<size_t>(f->len)) : rt::Bytes();
  };
  c_.vkod = rt::Bytes(v.recordBytes() + fk->offset, static_cast<size_t>(fk->len));
  uint32_t ownRec = v.recno();

  // The addresses, from the payroll program's company record.
  areas_.select(0);
  rt::OpenOptions o;
  o.shared = false;
  o.alias = "TEVOVALL";
  // The payroll company record is found by a linear scan comparing the raw VKOD bytes.
  if (areas_.use(hostVallal_, o)) {
    rt::WorkArea& tv = areas_.used();
    const rt::FieldDef* tk = fieldOf(tv, "VKOD");
    bool found = false;
    for (tv.goTop(); tk && !tv.eof(); tv.skip(1))
      if (std::string_view(tv.recordBytes() + tk->offset, static_cast<size_t>(tk->len)) ==
          std::string_view(c_.vkod)) {
        found = true;
        break;
      }
    if (found) {
      auto pf = [&](const char* n) {
        const rt::FieldDef* f = fieldOf(tv, n);
        return f ? rtrim(
                       std::string_view(tv.recordBytes() + f->offset, static_cast<size_t>(f->len)))
                 : std::string_view();
      };
      // VTIPUS "2" or "5" marks the special case.
      bool special = pf("VTIPUS") == "2" || pf("VTIPUS") == "5";
      bool noMail = pf("VANLEVCIM").empty();
      areas_.select(1);
      // All three calls copy from TEVOVALL into area 1. For a special company with a mailing
      // address, IRSZAM2 and the like go to IRSZAM while IRSZAM goes to IRSZAM2, so the two
      // addresses swap. Without a mailing address a special company copies its address to both
      // sets. A company that is not special and has no mailing address copies only into the
      // suffix-2 set.
      if (special && !noMail) {
        CIMATVESZ(rt_, "2", "");
        CIMATVESZ(rt_, "", "2");
      } else if (special) {
        CIMATVESZ(rt_, "", "");
        CIMATVESZ(rt_, "", "2");
      } else if (noMail) {
        CIMATVESZ(rt_, "", "2");
      }
      areas_.area(1)->flush();
    }
  }
  areas_.select(1);
  // The scan of TEVOVALL does not move area 1, but the own record is sought again by number before
  // VTIPUS and TBKIFHELY are read.
  v.goTo(ownRec);
  c_.vtipus = own("VTIPUS");
  c_.tbkifhely = own("TBKIFHELY");
  store::CLOSE2TOL(rt_);

  // The own yearly tables.
  // The indexes are rebuilt rather than trusted once per run: after a run
  // killed half way a file may be behind its table. Later companies of the
  // run open what this run has kept up to date, instead of reading the
  // whole growing table again for every company.
  auto openOwn = [&](const std::string& table, const char* alias, const std::string& index,
                     const char* key) {
    // The first company of a run builds the index with key; later companies open the file that
    // this run has kept up to date.
    areas_.select(0);
    rt::OpenOptions o;
    o.shared = false;
    o.alias = alias;
    if (ownIndexed_) o.indexes = {index};
    areas_.use(table, o);
    if (!ownIndexed_) areas_.used().createIndex(index, key);
    return areas_.current();
  };
  aEltar_ = openOwn("eltar" + ev_, "ELTAR", "eltar" + ev_, "vkod+szemszam");
  aOrbek_ = openOwn("orbek" + ev_, "ORBEK", "orbek2", "vkod+szemszam+nyilat");
  ownIndexed_ = true;
  rt::WorkArea& orbek = *areas_.area(aOrbek_);
  store::PUBI(rt_);
  // The target fields are resolved against orbek's structure, so the image and store follow its
  // layout.
  tg_.resolve(rt::structureOf(orbek));

  try {
    openSources();
  } catch (const Damaged& d) {
    // Everything opened for the company is closed. The message shows eldir_ plus the file name,
    // e.g. "/x/001.21/tagalk" is shown as tagalk.dbf.
    store::CLOSE2TOL(rt_);
    areas_.select(1);
    size_t slash = d.file.rfind('/');
    std::string name =
        rt::cp::lower(slash == std::string::npos ? d.file : d.file.substr(slash + 1));
    if (name.find('.') == std::string::npos) name += ".dbf";
    toolkit::KERDEZ(
        rt_,
        std::vector<rt::Bytes>{"Hibás állomány: "_852 + eldir_ + "\\" + name, d.why.substr(0, 60),
                               "A(z) "_852 + c_.vkod + ". cég adatai nem vehetők át."_852},
        {"OK"});
    return true;
  }

  orbek.setOrder(1);
  // Order 1 of orbek starts with vkod, so a hit means the company already has yearly records.
  if (orbek.seek(rt::Value::str(c_.vkod), false)) {
    toolkit::KerdezOptions ko;
    ko.first = 1;
    int a = toolkit::KERDEZ(rt_, "Már vannak a "_852 + c_.vkod + ". cégnek adatai"_852,
                            {"Nem írhatók felül"_852, "Felülírhatók"_852}, ko);
    // Any answer but the second button keeps the existing data. On the last company this also ends
    // the run.
    if (a != 2) {
      store::CLOSE2TOL(rt_);
      areas_.select(1);
      if (last) throw Leave{};
      return true;
    }
  }
  // Earlier records of the company go before the new ones are written, so taking a company over
  // again replaces its data.
  dropCompany();

  s_.say(13, 2, "Kész:"_852);
  counter_ = 0;
  stored_ = 0;
  try {
    persons();
  } catch (...) {
    // Never half a company: what was stored of it goes again.
    dropCompany();
    throw;
  }
  store::CLOSE2TOL(rt_);
  areas_.select(1);
  // A count of -1 tells the progress hook that the company is finished; person passes the running
  // count.
  if (auto& hook = importSettings(rt_).progress) hook(rt_, c_.vkod, -1);
  return true;
}

// Deletes the company's yearly records and dependants.
void Takeover::dropCompany() {
  // Seeks the company on order 1 and deletes while the first 3 bytes of VKOD match those of
  // c_.vkod. A null area, such as area 0 before the first company, is skipped.
  for (int area : {aEltar_, aOrbek_}) {
    rt::WorkArea* a = areas_.area(area);
    if (!a) continue;
    areas_.select(area);
    a->setOrder(1);
    bool any = false;
    for (bool f = a->seek(rt::Value::str(c_.vkod), false); f && !a->eof(); a->skip(1)) {
      const rt::FieldDef* k = fieldOf(*a, "VKOD");
      if (std::string_view(a->recordBytes() + k->offset, 3) !=
          std::string_view(c_.vkod).substr(0, 3))
        break;
      a->deleteRecord();
      any = true;
    }
    // Packing rewrites and syncs the whole table: only when it lost records.
    if (any) a->pack();
  }
}

// Walks tagalk and groups consecutive records whose first up to 10 SZEMSZAM bytes agree;
// "1234567890A" and "1234567890B" make one person. Each group goes to person together with where
// the walk must resume.
void Takeover::persons() {
  rt::WorkArea& tag = *areas_.area(aTagalk_);
  tagalkCount_ = tag.dbf().count();
  const rt::FieldDef* sz = fieldOf(tag, "SZEMSZAM");
  // Field positions looked up once per company, not per relation.
  std::unordered_map<const char*, int> pos;
  auto at = [&](const char* name) {
    auto it = pos.find(name);
    return it != pos.end() ? it->second : pos[name] = tag.fieldPos(name);
  };
  auto text = [&](const char* name) {
    int p = at(name);
    if (!p) return rt::Bytes();
    const rt::FieldDef& f = tag.field(p - 1);
    return rt::Bytes(tag.recordBytes() + f.offset, static_cast<size_t>(f.len));
  };
  auto date = [&](const char* name) {
    int p = at(name);
    if (!p) return rt::Date{};
    rt::Value v = tag.get(p - 1);
    // A text field that holds a date is parsed with stod; any other value gives an empty date.
    return v.isDate() ? v.asDate() : rt::stod(v.isStr() ? v.asStr() : rt::Bytes());
  };
  const rt::FieldDef* elsohazft = fieldOf(tag, "ELSOHAZFT", 'N');
  tag.goTop();
  while (!tag.eof()) {
    rt::Bytes qpofa(tag.recordBytes() + sz->offset, std::min(10, sz->len));
    std::vector<Relation> run;
    while (!tag.eof() && std::string_view(tag.recordBytes() + sz->offset, qpofa.size()) ==
                             std::string_view(qpofa)) {
      Relation r;
      r.recno = tag.recno();
      r.szemszam = text("SZEMSZAM");
      r.fogjel = text("FOGJEL");
      r.fomeny = text("FOMENY");
      r.egyszfogl = text("EGYSZFOGL");
      r.osztfogl = text("OSZTFOGL");
      r.kulfdolg = text("KULFDOLG");
      r.nyenyalk = text("NYENYALK");
      r.egtekho = text("EGTEKHO");
      r.taj = text("TAJ");
      r.nev = text("NEV");
      r.belepes = date("BELEPES");
      r.kilepes = date("KILEPES");
      // ELSOHAZFT is decoded only when it is a numeric field; otherwise the Relation keeps its
      // default.
      if (elsohazft) r.elsohazft = rt::decodeNumber(*elsohazft, tag.recordBytes());
      run.push_back(std::move(r));
      tag.skip(1);
    }
    // The record number of the next person's first record, or count + 1 at the end. person moves
    // tagalk and returns there.
    uint32_t after = tag.eof() ? tag.dbf().count() + 1 : tag.recno();
    person(run, after);
  }
}

// Gives the highest HONAP text among the person's carried-over records that are not superseded. It
// gives "00" when there is no such record or no table. Comparing the text works for two-digit
// months: "03" < "11".
rt::Bytes Takeover::lastCarriedMonth(const rt::Bytes& qpofa) {
  rt::Bytes last = "00";
  SrcTable& t = hozott_;
  if (!t.area) return last;
  rt::WorkArea& a = *t.area;
  a.setOrder(1);
  for (bool f = a.seek(rt::Value::str(qpofa), false); f && !a.eof(); a.skip(1)) {
    const char* rec = a.recordBytes();
    if (std::string_view(rec + t.szemszam->offset, qpofa.size()) != std::string_view(qpofa)) break;
    t.rec = rec;
    if (t.ezregi && !rtrim(t.text(t.ezregi)).empty()) continue;
    rt::Bytes h(t.text(t.honap));
    if (h > last) last = h;
  }
  // Cleared so that no rule reads a record pointer of a record that is no longer current.
  t.rec = nullptr;
  return last;
}

// The seek key, fitted to the field widths, holds the three key fields without the month. The loop
// therefore passes every month of the relation to rule, stopping at the first record with another
// key. rule reads the current record through t.rec.
void Takeover::readRelation(SrcTable& t, const Relation& rel,
                            void (*rule)(const CompanyCtx&, PersonCtx&, SrcTable&)) {
  if (!t.area) return;
  rt::WorkArea& a = *t.area;
  rt::Bytes k1 = fit(rel.szemszam, t.szemszam->len), k2 = fit(rel.fogjel, t.fogjel->len),
            k3 = fit(rel.fomeny, t.fomeny->len);
  a.setOrder(1);
  for (bool f = a.seek(rt::Value::str(k1 + k2 + k3), false); f && !a.eof(); a.skip(1)) {
    const char* rec = a.recordBytes();
    if (std::memcmp(rec + t.szemszam->offset, k1.data(), k1.size()) != 0 ||
        std::memcmp(rec + t.fogjel->offset, k2.data(), k2.size()) != 0 ||
        std::memcmp(rec + t.fomeny->offset, k3.data(), k3.size()) != 0)
      break;
    t.rec = rec;
    // Superseded records of every monthly table are skipped.
    if (t.ezregi && !rtrim(t.text(t.ezregi)).empty()) continue;
    rule(c_, p_, t);
  }
  t.rec = nullptr;
}

// Chooses the relation the yearly record is built on. Case 1 is a relation whose FOGJEL does not
// begin with "5" and that runs through December 31. Otherwise case 2 is the relation that ends
// latest. Case 0 means no relation lies in the tax year, and nothing is stored.
void Takeover::person(std::vector<Relation>& run, uint32_t after) {
  p_.tg = &tg_;
  p_.vanneki = false;
  p_.img.reset(tg_);
  int year = static_cast<int>(rt::val(ev4_));
  rt::Date jan1 = rt::makeDate(year, 1, 1);

  std::vector<Entry> list;
  for (size_t i = 0; i < run.size(); ++i) {
    int y = 0, m = 0, d = 0;
    rt::splitDate(run[i].belepes, y, m, d);
    // Relations that start after the tax year get no Entry.
    if (y > year) continue;
    // BELEPES 2019-05-01 gives a start of 2021-01-01 for the year 2021. An empty KILEPES, or
    // 2022-03-01, gives an end of 2021-12-31.
    Entry e{i, run[i].belepes < jan1 ? jan1 : run[i].belepes,
            run[i].kilepes.empty() ? utnap_ : std::min(run[i].kilepes, utnap_)};
    list.push_back(e);
  }
  auto fogjel = [&](const Entry& e) -> std::string_view { return run[e.rel].fogjel; };
  int eset = 0;
  uint32_t aktrek = after;
  for (const Entry& e : list)
    if (e.start <= utnap_ && fogjel(e).substr(0, 1) != "5" && e.end >= utnap_) {
      eset = 1;
      aktrek = run[e.rel].recno;
      break;
    }
  if (eset == 0) {
    // The stable sort keeps the tagalk order among equal ends. For ends of 2021-06-30 and
    // 2021-09-15, the September relation becomes aktrek.
    std::stable_sort(list.begin(), list.end(),
                     [](const Entry& a, const Entry& b) { return a.end > b.end; });
    for (const Entry& e : list)
      if (e.start <= utnap_) {
        eset = 2;
        aktrek = run[e.rel].recno;
        break;
      }
  }
  p_.aktrek = aktrek;
  p_.hozhonap = lastCarriedMonth(run.front().szemszam.substr(0, 10));
  // With more than one entry, an entry is left out when all of these hold: it is not the chosen
  // relation, its FOGJEL begins with "1", "2" or "3", it ended before December 31, and the next
  // entry in the list does not start on the following day. An end of 2021-04-30 followed by a
  // start of 2021-05-01 is kept.
  if (list.size() > 1)
    for (size_t i = 0; i < list.size(); ++i) {
      Entry& e = list[i];
      std::string_view fj = fogjel(e).substr(0, 1);
      bool gap = i + 1 == list.size() || rt::addDays(e.end, 1) != list[i + 1].start;
      if (run[e.rel].recno != aktrek && (fj == "1" || fj == "2" || fj == "3") && gap &&
          e.end < utnap_)
        e.included = false;
    }

  rt::WorkArea& tag = *areas_.area(aTagalk_);
  for (size_t i = 0; i < run.size(); ++i) {
    const Relation& rel = run[i];
    ++counter_;
    // Counts across the whole tagalk table, e.g. 37 of 150 shows 25 %.
    double pct = tagalkCount_ ? std::round(counter_ * 100.0 / tagalkCount_) : 100;
    s_.say(13, 8, rt::transform(rt_.sets(), rt::Value::num(pct, 4, 0), "9999 %"));
    s_.say(15, 2, "Cég: "_852 + c_.vkod + "  Név: "_852 + rel.nev);
    auto entry = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.rel == i; });
    bool listed = entry != list.end();
    // Skips relations when no case was found, when EGYSZFOGL is not blank, or when the entry was
    // left out.
    if (eset == 0 || !rtrim(rel.egyszfogl).empty() || (listed && !entry->included)) continue;
    p_.rel = &rel;
    // A company type beginning with "2" does not read the member table.
    if (!beginsWith(c_.vtipus, "2")) readRelation(tagtb_, rel, readMember);
    readRelation(alktb_, rel, readEmployee);
    readRelation(hozott_, rel, readCarriedOver);
    readRelation(egyeb_, rel, readOther);
  }
  // Nothing is stored for the person unless a rule set p_.vanneki.
  if (!p_.vanneki) return;
  // complete reads the chosen relation's fields through tag.get, so tagalk must stand on aktrek.
  tag.goTo(aktrek);
  const Relation* chosen = nullptr;
  for (const Relation& r : run)
    if (r.recno == aktrek) chosen = &r;
  complete(eset);
  // Only a relation that runs through the year end brings its dependants.
  if (eset == 1 && chosen) dependants(*chosen);
  store();
  ++stored_;
  if (auto& hook = importSettings(rt_).progress) hook(rt_, c_.vkod, stored_);
  // Puts tagalk back on the next person's first record for the loop in persons.
  tag.goTo(after);
}

// Fills the text fields of the image from the chosen tagalk record. set converts each value to the
// target's type and ignores targets orbek lacks.
void Takeover::complete(int eset) {
  rt::WorkArea& tag = *areas_.area(aTagalk_);
  Image& img = p_.img;
  auto src = [&](const char* name) {
    int p = tag.fieldPos(name);
    return p ? tag.get(p - 1) : rt::Value::str("");
  };
  auto text = [&](const char* name) {
    rt::Value v = src(name);
    return v.isStr() ? v.asStr() : rt::Bytes();
  };
  auto set = [&](std::string_view target, const rt::Value& v) {
    int i = tg_.index(rt::cp::upper(target));
    if (i == tg_.scratch) return;
    const rt::FieldDef& f = tg_.fields[static_cast<size_t>(i)];
    rt::Value c = convert(v, f);
    if (f.type == 'N')
      img.num[static_cast<size_t>(i)] = c.asNum();
    else
      img.other[static_cast<size_t>(i)] = c;
  };
  auto get = [&](std::string_view target) {
    int i = tg_.index(rt::cp::upper(target));
    return i == tg_.scratch ? rt::Value::str("") : img.other[static_cast<size_t>(i)];
  };
  auto num = [&](int t) { return img.num[static_cast<size_t>(tg_.t[t])]; };

  const char* nyilat = eset == 1 ? "M" : "K";
  rt::Value out = src("KILEPES");
  rt::Date kilepes = out.isDate() ? out.asDate() : rt::stod(out.isStr() ? out.asStr() : "");
  int y = 0, m = 0, d = 0;
  rt::splitDate(kilepes, y, m, d);
  // Case 2, FOGJEL beginning with "2" and a leaving date no later than the tax year give "E"; case
  // 1 is "M" and every other case "K".
  if (eset != 1 && beginsWith(text("FOGJEL"), "2") && !kilepes.empty() &&
      y <= static_cast<int>(rt::val(ev4_)))
    nyilat = "E";
  set("NYILAT", rt::Value::str(nyilat));
  set("ASZJELL", rt::Value::str("E"));
  set("VKOD", rt::Value::str(c_.vkod));
  set("SZEMSZAM", rt::Value::str(text("SZEMSZAM").substr(0, 10)));
  for (const char* f : kCopied)
    if (tag.fieldPos(f)) set(f, src(f));
  const std::pair<const char*, const char*> birth[] = {
      {"LEANYNEV", "NEV"}, {"LVEZNEV", "VEZNEV"}, {"LUTONEV", "UTONEV"}};
  // A blank birth name falls back to the current name, e.g. a blank LEANYNEV takes NEV.
  for (const auto& [b, n] : birth) {
    rt::Bytes v = text(b);
    set(b, rt::Value::str(rtrim(v).empty() ? text(n) : v));
  }
  set("ALLAMPOLG", rt::Value::str("magyar"));
  set("ALLAMKOD", rt::Value::str("HU"));
  rt::Bytes code = trimmed(text("ALLAMPOLG"));
  // A blank code or "348" keeps the defaults. Any other code is looked up linearly in orszag, and
  // the first match replaces both values where its fields exist.
  if (!code.empty() && code != "348" && aOrszag_) {
    rt::WorkArea& o = *areas_.area(aOrszag_);
    int pa = o.fieldPos("ALLAMPOLG"), pm = o.fieldPos("ALLAMMEGN"), pi = o.fieldPos("ISO3166");
    for (o.goTop(); pa && !o.eof(); o.skip(1)) {
      rt::Value v = o.get(pa - 1);
      if (v.isStr() && trimmed(v.asStr()) == code) {
        if (pm) set("ALLAMPOLG", o.get(pm - 1));
        if (pi) set("ALLAMKOD", o.get(pi - 1));
        break;
      }
    }
  }
  // The EKHO fields are set only when the target amount is not zero.
  if (num(t_EKHOS_95) != 0) {
    set("EKHOHAT", src("EKHOHAT"));
    set("EKHOFEOR", src("FEOR"));
  }
  // Joins the trimmed ELSOHVNEV, a blank and ELSOHUNEV, and sets each of the 12 monthly text
  // fields to "0" when it is empty.
  if (num(t_ELSOHAZKE) != 0) {
    set("ELSOHNEV", rt::Value::str(trimmed(text("ELSOHVNEV")) + " " + text("ELSOHUNEV")));
    set("ELSOHADOA", src("ELSOHADOA"));
    for (int mm = 0; mm < 12; ++mm)
      if (img.textEmpty(tg_.elsohh[mm])) img.setText(tg_.elsohh[mm], "0");
  }
  (void)get;
}

void Takeover::dependants(const Relation& rel) {
  // A relation without a social-security number has no dependants: the
  // seek of a blank number would hand it every dependant not yet numbered.
  if (rtrim(rel.taj).empty()) return;
  // Order 1 of ekartya begins with taj, so all dependants of one number are adjacent after the
  // seek.
  rt::WorkArea& ek = *areas_.area(aEkartya_);
  rt::WorkArea& el = *areas_.area(aEltar_);
  const rt::FieldDef* tf = fieldOf(ek, "TAJ");
  if (!tf) return;
  rt::Bytes taj = fit(rel.taj, tf->len);
  ek.setOrder(1);
  for (bool f = ek.seek(rt::Value::str(taj), false); f && !ek.eof(); ek.skip(1)) {
    if (std::string_view(ek.recordBytes() + tf->offset, taj.size()) != std::string_view(taj)) break;
    areas_.select(aEltar_);
    // Each matching dependant gets a new eltar record, filled first with the same-named fields.
    el.appendBlank();
    for (const auto& [to, from] : depCopy_) {
      rt::Value v = convert(ek.get(from), el.field(to));
      if (v.isNum()) {
        rt::Bytes t = rt::str(v.asNum(), el.field(to).len, el.field(to).dec);
        // A formatted number containing '*' does not fit the target width.
        if (t.find('*') != rt::Bytes::npos) continue;  // too wide: left empty
      }
      el.put(to, v);
    }
    auto put = [&](const char* name, const rt::Value& v) {
      int p = el.fieldPos(name);
      if (p) el.put(p - 1, convert(v, el.field(p - 1)));
    };
    auto from = [&](const char* name) {
      int p = ek.fieldPos(name);
      return p ? ek.get(p - 1) : rt::Value::str("");
    };
    // The fields set here overwrite whatever the same-named copy put there.
    put("VKOD", rt::Value::str(c_.vkod));
    put("SZEMSZAM", rt::Value::str(rel.szemszam.substr(0, 10)));
    put("CSNEV", from("CSNEV"));
    put("UTONEV1", from("UTONEV1"));
    put("UTONEV2", from("UTONEV2"));
    put("ESZULIDO", from("SZULIDO"));
    // An EKOZTJELL value starting with "u." or "u " becomes "utca".
    if (int p = el.fieldPos("EKOZTJELL")) {
      rt::Value v = el.get(p - 1);
      if (v.isStr() && (beginsWith(v.asStr(), "u.") || beginsWith(v.asStr(), "u ")))
        el.put(p - 1, rt::Value::str("utca"));
    }
    // Written now: a record still pending when its area closes cannot
    // have its index key evaluated any more.
    el.flush();
  }
}

// The field images go into the record as CSERE stores them; they are kept
// here rather than in the X memvars, which would cost two name lookups per
// field and person.
void Takeover::store() {
  // The buffers are members, so their storage is reused from one person to the next.
  std::vector<rt::Value>& vals = storeBuf_;
  std::vector<const rt::Value*>& ptrs = storePtrs_;
  vals.resize(tg_.fields.size());
  ptrs.resize(tg_.fields.size());
  for (size_t i = 0; i < tg_.fields.size(); ++i) {
    const rt::FieldDef& f = tg_.fields[i];
    // Numbers are built with the target field's width and decimals; other values come from the
    // image as they are.
    vals[i] = f.type == 'N' ? rt::Value::num(p_.img.num[i], f.len, f.dec) : p_.img.other[i];
    ptrs[i] = &vals[i];
  }
  areas_.select(aOrbek_);
  areas_.used().appendBlank();
  // storeImages writes the values into the blank record just appended to orbek; flush then writes
  // it at once.
  store::storeImages(rt_, ptrs);
  areas_.used().flush();
}

// Needs nothing open, since it closes every area first; area 1 holds the own company table
// throughout. A missing KELSOHAZ memvar defaults to 33335 and a missing SZ_UTBJ to 0.185.
void Takeover::run() {
  areas_.closeAll();
  areas_.select(1);
  s_.clear();
  ev_ = memvarText(rt_, "EV", "21");
  ev4_ = memvarText(rt_, "EV4", "20" + ev_);
  c_.kelsohaz = memvarNum(rt_, "KELSOHAZ", 33335);
  c_.szUtbj = memvarNum(rt_, "SZ_UTBJ", 0.185);
  prompt();
  replaceCompanies();

  areas_.select(1);
  if (auto& pick = importSettings(rt_).pick)
    pick(rt_);
  else
    entry::UGYFELVAL(rt_, 4, 15, 22, 65);
  // Esc in the selection ends the take-over before any company is touched.
  if (rt_.keyboard().lastKey() == kEsc) throw Leave{};

  rt::WorkArea& v = *areas_.area(1);
  // Record numbers are collected first because company moves area 1.
  std::vector<uint32_t> todo;
  v.setOrder(1);
  const rt::FieldDef* fk = fieldOf(v, "VKOD");
  const rt::FieldDef* ff = fieldOf(v, "FLAG");
  for (v.goTop(); !v.eof(); v.skip(1)) {
    // A blank first byte of FLAG means the company was not chosen; without a FLAG field nothing is
    // chosen.
    if (!ff || rtrim(std::string_view(v.recordBytes() + ff->offset, 1)).empty()) continue;
    rt::Bytes vkod(v.recordBytes() + fk->offset, static_cast<size_t>(fk->len));
    std::string dir = platform::findCaseInsensitive(hostPrg_.empty() ? rt_.paths().home : hostPrg_,
                                                    vkod + "." + ev_);
    bool tables = false;
    if (!dir.empty())
      for (const std::string& name : platform::listFiles(dir))
        if (rt::cp::lower(name).ends_with(".dbf")) tables = true;
    // Only companies whose year directory holds at least one .dbf file are taken.
    if (tables) todo.push_back(v.recno());
  }
  for (size_t i = 0; i < todo.size(); ++i) {
    areas_.select(1);
    v.goTo(todo[i]);
    rt::Bytes vkod(v.recordBytes() + fk->offset, static_cast<size_t>(fk->len));
    eldir_ = elprg_ + "\\" + vkod + "." + ev_;
    hostDir_ = platform::findCaseInsensitive(hostPrg_.empty() ? rt_.paths().home : hostPrg_,
                                             vkod + "." + ev_);
    try {
      // Leave and FatalExit pass straight through. Any other failure is reported for the company
      // and rethrown, which ends the run.
      company(i + 1 == todo.size());
    } catch (const Leave&) {
      throw;
    } catch (const toolkit::FatalExit&) {
      throw;
    } catch (...) {
      toolkit::KERDEZ(rt_,
                      std::vector<rt::Bytes>{"A(z) "_852 + vkod + ". cég átvétele megszakadt:"_852,
                                             "a cég adatai nem kerültek át."_852},
                      {"OK"});
      throw;
    }
  }
  areas_.closeAll();
  areas_.select(1);
  // Clears the status line written by person.
  s_.say(15, 2, rt::Bytes(76, ' '));
  toolkit::KERDEZ(rt_, "Az átvétel kész"_852, {"OK"});
}

}  // namespace

// Copies nine address parts from TEVOVALL into the current area, forming each field name with the
// suffixes; from "2" and to "" copies IRSZAM2 into IRSZAM. Parts missing on either side are
// skipped, and nothing is copied when TEVOVALL is not open.
void CIMATVESZ(rt::Runtime& rt, std::string_view from, std::string_view to) {
  RT_ROUTINE(rt, "CIMATVESZ");
  int tv = rt.areas().lookup("TEVOVALL");
  if (!tv) return;
  rt::WorkArea& src = *rt.areas().area(tv);
  rt::WorkArea& dst = rt.areas().used();
  for (const char* part :
       {"IRSZAM", "HELYSEG", "UTCA", "KOZTER", "HAZSZAM", "EPULET", "LEPCSO", "EMELET", "AJTO"}) {
    int s = src.fieldPos(std::string(part) + std::string(from));
    int d = dst.fieldPos(std::string(part) + std::string(to));
    if (s && d) dst.put(d - 1, convert(src.get(s - 1), dst.field(d - 1)));
  }
}

// Leave counts as a normal end. Both a normal end and any other exception close every area and
// rebuild the indexes through UJRAINDEX; FatalExit passes on without that.
void ATVESZ(rt::Runtime& rt) {
  RT_ROUTINE(rt, "ATVESZ");
  Takeover t(rt);
  auto finish = [&] {
    rt.areas().closeAll();
    rt.areas().select(1);
    store::UJRAINDEX(rt);
  };
  try {
    toolkit::recoverable(rt, [&] {
      try {
        t.run();
      } catch (const Leave&) {
      }
    });
  } catch (const toolkit::FatalExit&) {
    throw;
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void registerImportFunctions(rt::Runtime& rt) {
  rt.functions().add("ATVESZ", [](rt::Runtime& r, rt::Args) {
    ATVESZ(r);
    return rt::Value::nil();
  });
  // Missing or non-numeric arguments count as 0.
  rt.functions().add("GYERKEDV", [](rt::Runtime&, rt::Args a) {
    auto n = [&](size_t i) { return a.size() > i && a[i].isNum() ? a[i].asNum() : 0.0; };
    return rt::Value::num(GYERKEDV(n(0), n(1), n(2)));
  });
}

}  // namespace import
