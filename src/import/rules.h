// Inside the take-over: the source tables of one company with their fields
// resolved once, the person's yearly record being built, and the rules that
// add each monthly record into it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/table/dbf.h"

namespace rt {
class WorkArea;
}

namespace import::detail {

// The source fields the rules read from the monthly tables.
// clang-format off
#define IMPORT_SOURCES(X)                                                                   \
  X(JOVED) X(JOVEDALAP) X(MUNKABER) X(BETEGBER) X(OSZTONDIJ) X(EKHOMBER) X(KULFDADOK)       \
  X(SZJA) X(SZJAALAP) X(FORRADO) X(NEGYGYKE) X(TGDKIFOGL) X(ELSOHAZMX) X(ELSOHAZKE)         \
  X(GYEREK) X(KEDVGYER) X(GYERKEDV) X(FOGYATEK) X(EKHONYJ) X(EKHOTGD) X(EKHOTBJ) X(EKHOTEB) \
  X(EKHOSZJA) X(EOSZTELOA) X(TOSZTELO) X(TOSZTELOA) X(EUH14ALAP) X(EUH14SZAZ) X(NYJALAP)    \
  X(CSJKET) X(CSJKEP) X(CSJKNY) X(UTBJALAP) X(CSJKUTBJ) X(UNYJALAP) X(CSJKUNYJ) X(UTBJAR)   \
  X(UNYJAR) X(CUTBJALAP) X(CUTBJAR) X(FELSZDIJ) X(KTGKOD) X(ALAPKEZI)
// clang-format on

enum Src : int {
#define IMPORT_ENUM(n) s_##n,
  IMPORT_SOURCES(IMPORT_ENUM)
#undef IMPORT_ENUM
      kSrcCount
};

// The numeric fields of the yearly record the rules add to.
// clang-format off
#define IMPORT_TARGETS(X)                                                                   \
  X(JOVEDELEM) X(JOVED4GY) X(MVKTGTER) X(MVKTGBIZN) X(MVKTG4GY) X(KULSZOLG) X(KULSZBIZN)    \
  X(KULSZ4GY) X(MASBERJOV) X(MASBER4GY) X(NEMONALLO) X(NEMON4GY) X(KTGTELJES) X(KTGBIZNEL)  \
  X(KTGJOV4GY) X(ONALLOTEV) X(ONALLKTG) X(INGBERBE) X(INGBERKTG) X(EUPBEV) X(EUPKTG)        \
  X(EUP4GY) X(HOKBEV) X(HOKKTG) X(HOK4GY) X(VKVBEV) X(VKVKTG) X(VKV4GY) X(DIJMVBEV)         \
  X(DIJMVKTG) X(DIJMV4GY) X(EGYEBJOGC) X(EGYEBJKTG) X(KULFEGYEZ) X(KULFEKTG) X(KULFE4GY)    \
  X(KULFHIANY) X(KULFHKTG) X(KULFH4GY) X(ELOLEG) X(ARFNYER) X(ARFNYERP) X(ARFNYERA)         \
  X(ARFNYERL) X(OSZT16) X(OSZT16P) X(OSZT16A) X(OSZT16L) X(PRIVLIZ) X(PRIVLIZP) X(PRIVLIZA) \
  X(PRIVLIZL) X(KIVONT) X(KIVONTP) X(KIVONTA) X(KIVONTL) X(EGYFORR) X(EGYFORRP) X(EGYFORRA) \
  X(EGYFORRL) X(SZCTV1_3) X(SZCTV5) X(SZCTV5AL) X(SZCTV5AD) X(NEGYGYKE) X(ROKKANT)          \
  X(ELSOHAZKE) X(ELSOHAZ30) X(GYERKEDV) X(GYERK30) X(SZDIJ) X(OSZTELO) X(OSZTELOA)          \
  X(KULFDOLG) X(OEELSZ) X(EKHO1B15) X(EKHO1_15) X(EKHO1B95) X(EKHO1_95) X(EKHO1BEG)         \
  X(EKHO1_EG) X(EKHO3B15) X(EKHO3_15) X(EKHO3B95) X(EKHO3_95) X(EKHO3BEG) X(EKHO3_EG)       \
  X(EKHOS_95)
// clang-format on

enum Tgt : int {
#define IMPORT_ENUM(n) t_##n,
  IMPORT_TARGETS(IMPORT_ENUM)
#undef IMPORT_ENUM
      kTgtCount
};

// The yearly record's layout: where each target lives among the fields of
// `orbek21`. A target the table lacks adds into a scratch slot.
struct Targets {
  rt::Structure fields;
  int scratch = 0;  // index of the scratch slot, one past the fields
  int t[kTgtCount] = {};
  int csjk[4][12] = {};  // CSJKA/J/K/L + month
  int vanhozott = -1, elsohnyil = -1, elsohh[12] = {};
  std::unordered_map<std::string, int> byName;  // upper-case name -> index
  int index(std::string_view upperName) const;
  void resolve(const rt::Structure& orbek);
};

// The person's yearly record while it is built: numbers apart from the
// other fields, both by field index of `orbek21`.
struct Image {
  std::vector<double> num;
  std::vector<rt::Value> other;
  void reset(const Targets& t);  // INI: blanks, 0, empty date, false
  void add(int field, double v) { num[static_cast<size_t>(field)] += v; }
  void setText(int field, std::string_view v);
  bool textEmpty(int field) const;
};

// One code of a code table, as the rules read it.
struct Code {
  rt::Bytes a, b, c;  // the table's fields in the order the rules name them
};
using CodeMap = std::unordered_map<rt::Bytes, Code>;

enum class Kind { Member, Employee, CarriedOver, Other };

// A monthly table of the company, its fields resolved.
struct SrcTable {
  Kind kind = Kind::Employee;
  std::string name;  // "alktb21", for messages
  rt::WorkArea* area = nullptr;
  const rt::FieldDef* f[kSrcCount] = {};
  const rt::FieldDef *szemszam = nullptr, *fogjel = nullptr, *fomeny = nullptr, *honap = nullptr,
                     *ezregi = nullptr;
  struct Slot {
    const rt::FieldDef *code = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  };
  std::vector<Slot> nemr, ell, ktg, lev;
  // Carried-over sums: target field index and up to two source fields.
  struct Carry {
    int target;
    const rt::FieldDef *s1 = nullptr, *s2 = nullptr;
  };
  std::vector<Carry> carry;
  const char* rec = nullptr;  // the record being read

  bool has(int id) const { return f[id] != nullptr; }
  double num(int id) const { return f[id] ? value(f[id]) : 0; }
  double value(const rt::FieldDef* fd) const;
  std::string_view text(const rt::FieldDef* fd) const;
  std::string_view text(int id) const { return text(f[id]); }
};

// The relation record (tagalk) whose monthly records are being read.
struct Relation {
  uint32_t recno = 0;
  rt::Bytes szemszam, fogjel, fomeny, egyszfogl, osztfogl, kulfdolg, nyenyalk, egtekho, taj, nev;
  rt::Date belepes, kilepes;
  double elsohazft = 0;
};

// Everything the rules of one company read besides the record itself.
struct CompanyCtx {
  rt::Bytes vkod, vtipus, tbkifhely;
  int ktgdb = 0, levdb = 0, nemrdb = 0, tbelldb = 0;
  CodeMap nemrend, ktgter, levonas, tbell;
  double kelsohaz = 33335, szUtbj = 0.185;
};

// The person's state while the relations' records are read.
struct PersonCtx {
  const Targets* tg = nullptr;
  Image img;
  const Relation* rel = nullptr;  // the relation being read
  uint32_t aktrek = 0;
  rt::Bytes hozhonap = "00";
  bool vanneki = false;
};

// The rules: add the record `t.rec` of the relation `p.rel`.
void readMember(const CompanyCtx& c, PersonCtx& p, SrcTable& t);
void readEmployee(const CompanyCtx& c, PersonCtx& p, SrcTable& t);
void readCarriedOver(const CompanyCtx& c, PersonCtx& p, SrcTable& t);
void readOther(const CompanyCtx& c, PersonCtx& p, SrcTable& t);

// The month rule for the record being read.
bool monthRule(const PersonCtx& p, const SrcTable& t);

// Routes one coded payment; false only for a known code without a
// certificate row (and not an EKHO payment).
bool KTGBERAK(const CompanyCtx& c, PersonCtx& p, const SrcTable& t, std::string_view code,
              double total, double base, double tax, double dividendAdvanceTax);

// The carried-over sums of the yearly record, by target field name.
const std::vector<std::pair<const char*, std::pair<const char*, const char*>>>& carriedOverMap();

// "begins with" on a code field: trailing blanks do not matter.
bool beginsWith(std::string_view field, std::string_view prefix);
std::string_view rtrim(std::string_view s);

}  // namespace import::detail
