// How each monthly record of the payroll program adds into the person's
// yearly record: per source table, and by the payroll program's own codes.
#include "import/rules.h"

#include <algorithm>
#include <cmath>

#include "import/import.h"
#include "runtime/core/codepage.h"
#include "runtime/table/dbf.h"

namespace import {

double GYERKEDV(double children, double beneficiaries, double given) {
  if (given != 0) return given;
  // Each per-child monthly amount is chosen by the number of children, with three or more sharing
  // one amount, and is multiplied by the beneficiary count. For example, with two children and 2
  // beneficiaries the result is 133330 * 2 = 266660. No children gives 0, and so does a zero
  // beneficiary count.
  double per = children >= 3 ? 220000 : children == 2 ? 133330 : children == 1 ? 66670 : 0;
  return per * beneficiaries;
}

bool ADLAPSOR(std::string_view field, std::string_view rowLabel) {
  // The separator is the first comma, so "2, 8" splits into "2" and " 8". Only when there is no
  // comma is a semicolon tried, and only then a blank.
  size_t sep = field.find(',');
  if (sep == std::string_view::npos) sep = field.find(';');
  if (sep == std::string_view::npos) sep = field.find(' ');
  auto trim = [](std::string_view s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return std::string_view();
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
  };
  auto names = [&](std::string_view part) {
    // The trimmed number gets a dot so that it compares against labels such as "2.". "165."
    // becomes "165.." and still begins with "165.", while "1650" gives "1650." and does not match
    // "165.". A blank part becomes "." and matches no numbered label.
    std::string p = std::string(trim(part)) + ".";
    return p.compare(0, rowLabel.size(), rowLabel) == 0 && p.size() >= rowLabel.size();
  };
  // With no separator the whole field is one row number.
  if (sep == std::string_view::npos) return names(field);
  return names(field.substr(0, sep)) || names(field.substr(sep + 1));
}

namespace detail {

namespace {

double round0(double v) {
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// A one-character mark compared as the program's "=" compares: over the
// right operand's length, so trailing characters of the field do not count.
bool is(std::string_view field, std::string_view lit) {
  // A field shorter than the literal, such as an empty one, never matches.
  return field.substr(0, lit.size()) == lit;
}

int monthIndex(std::string_view honap) {
  // Two leading digits are required. Of those, "00" and "13"-"19" are rejected on the next line,
  // so only "01".."12" map to 0..11.
  if (honap.size() < 2 || honap[0] < '0' || honap[0] > '1' || honap[1] < '0' || honap[1] > '9')
    return -1;
  int m = (honap[0] - '0') * 10 + (honap[1] - '0');
  return m >= 1 && m <= 12 ? m - 1 : -1;
}

const Code* find(const CodeMap& m, std::string_view code) {
  // Codes are looked up with trailing blanks removed, so the field width does not matter.
  auto it = m.find(rt::Bytes(rtrim(code)));
  return it == m.end() ? nullptr : &it->second;
}

// These are the booking helpers for one source record of one person. They are built per record
// because `m` and `four` depend on the record.
struct Rules {
  const CompanyCtx& c;
  PersonCtx& p;
  const SrcTable& t;
  const Targets& tg;
  // This is computed once by monthRule. hz and hz4 book only when it holds, while `a` books
  // regardless.
  bool m;     // the month rule holds for the record
  bool four;  // the record has a 4-children base
  rt::Bytes honap;

  Rules(const CompanyCtx& c, PersonCtx& p, const SrcTable& t)
      : c(c),
        p(p),
        t(t),
        tg(*p.tg),
        m(monthRule(p, t)),
        four(t.num(s_NEGYGYKE) != 0),
        honap(t.honap ? rt::Bytes(t.text(t.honap)) : rt::Bytes()) {}

  double n(int id) const { return t.num(id); }
  // A target whose field is absent from the yearly structure resolves to the scratch slot, so
  // adding to it changes no real field.
  void a(int tgt, double v) { p.img.add(tg.t[tgt], v); }
  void hz(int tgt, double v) {
    if (m) a(tgt, v);
  }
  // An addition with its 4GY part, under the month rule.
  void hz4(int tgt, int tgt4, double v, double v4, bool alsoFour = true) {
    if (!m) return;
    a(tgt, v);
    // The 4GY part is booked only for records with a 4-children base, and a caller can suppress it
    // with alsoFour.
    if (four && alsoFour) a(tgt4, v4);
  }

  void family() {
    a(t_ELSOHAZKE, n(s_ELSOHAZMX));
    a(t_GYERKEDV, GYERKEDV(n(s_GYEREK), n(s_KEDVGYER), 0));
    a(t_ROKKANT, n(s_FOGYATEK));
    a(t_ELSOHAZ30, n(s_ELSOHAZKE));
    if (n(s_ELSOHAZKE) != 0) {
      // The mark is "1" when the person's first-home share is within 2 of half the company's
      // value, and "2" otherwise. For example, a company value of 10 gives 5; a share of 6 differs
      // by 1, so the mark is "1". The yearly mark is overwritten by each such record, and the
      // month's mark is set only for a valid month.
      const char* mark = std::abs(p.rel->elsohazft - c.kelsohaz / 2) < 2 ? "1" : "2";
      p.img.setText(tg.elsohnyil, mark);
      int mi = monthIndex(honap);
      if (mi >= 0) p.img.setText(tg.elsohh[mi], mark);
    }
    a(t_GYERK30, n(s_GYERKEDV));
  }

  void csjk() {
    // Months before the carried-over month are left out. This is a text compare, so the month
    // field needs equal-width digits.
    if (honap < p.hozhonap) return;
    // The record is skipped when its eight contribution amounts sum to 0.
    if (n(s_NYJALAP) + n(s_CSJKET) + n(s_CSJKEP) + n(s_CSJKNY) + n(s_UTBJALAP) + n(s_CSJKUTBJ) +
            n(s_UNYJALAP) + n(s_CSJKUNYJ) ==
        0)
      return;
    int mi = monthIndex(honap);
    if (mi < 0) return;
    Image& img = p.img;
    int A = tg.csjk[0][mi], J = tg.csjk[1][mi], K = tg.csjk[2][mi], L = tg.csjk[3][mi];
    if (t.kind == Kind::Member) {
      img.add(A, n(s_SZJAALAP));
      // For members the amount is capped at the base times the company rate. For example, a base
      // of 100000 at rate 0.1 gives 10000, so UTBJAR 8000 books 8000 plus UNYJAR.
      img.add(J, std::min(n(s_UTBJAR), round0(n(s_SZJAALAP) * c.szUtbj)) + n(s_UNYJAR));
    } else {
      img.add(A, n(s_UTBJALAP) - n(s_CUTBJALAP) + n(s_UNYJALAP));
      img.add(J, n(s_UTBJAR) - n(s_CUTBJAR) + n(s_UNYJAR) - round0(n(s_FELSZDIJ) * c.szUtbj));
    }
    img.add(K, n(s_CSJKET) + n(s_CSJKEP) + n(s_CSJKNY) + n(s_CSJKUTBJ) + n(s_CSJKUNYJ));
    // Column L is J minus K over the whole month so far, not only this record. It is therefore
    // set, not added, after J and K are updated.
    img.num[static_cast<size_t>(L)] =
        img.num[static_cast<size_t>(J)] - img.num[static_cast<size_t>(K)];
    // If the month's L field is absent, the difference would land in the scratch slot, so that
    // slot is reset to 0.
    if (L == tg.scratch) img.num[static_cast<size_t>(L)] = 0;
  }

  // Irregular payments of the employee record.
  void nemrend() {
    // The loop stops at the company's slot count or at the table's slots, whichever is fewer.
    for (int i = 0; i < c.nemrdb && i < static_cast<int>(t.nemr.size()); ++i) {
      const SrcTable::Slot& s = t.nemr[static_cast<size_t>(i)];
      std::string_view code = t.text(s.code);
      if (rtrim(code).empty()) continue;
      const Code* k = find(c.nemrend, code);
      if (!k) continue;
      double A = t.value(s.a);
      bool x = !rtrim(k->b).empty();
      std::string_view row = rtrim(k->c);
      // A code whose first code field starts with "6" goes to NEMONALLO whatever its row.
      // Otherwise the row field picks the target: "4" MASBERJOV, "5" NEMONALLO, anything else
      // JOVEDELEM. The 4GY part is booked only when the code's second field is non-blank.
      if (beginsWith(k->a, "6"))
        hz4(t_NEMONALLO, t_NEMON4GY, A, A, x);
      else if (!row.empty() && beginsWith(row, "4"))
        hz4(t_MASBERJOV, t_MASBER4GY, A, A, x);
      else if (!row.empty() && beginsWith(row, "5"))
        hz4(t_NEMONALLO, t_NEMON4GY, A, A, x);
      else
        hz4(t_JOVEDELEM, t_JOVED4GY, A, A, x);
    }
  }

  // Social-security benefits the company pays itself.
  void tbellat() {
    double S = 0;
    for (int i = 0; i < c.tbelldb && i < static_cast<int>(t.ell.size()); ++i) {
      const SrcTable::Slot& s = t.ell[static_cast<size_t>(i)];
      std::string_view code = t.text(s.code);
      if (rtrim(code).empty()) continue;
      const Code* k = find(c.tbell, code);
      // Only benefits whose code field starts with "1" are summed.
      if (k && beginsWith(k->a, "1")) S += t.value(s.a);
    }
    // The sum is booked only when the company's payment place starts with "I". The person's
    // employment mark then picks the target: "1" MASBERJOV, "4" NEMONALLO, and any other
    // JOVEDELEM.
    if (!beginsWith(c.tbkifhely, "I")) return;
    const rt::Bytes& fogjel = p.rel->fogjel;
    if (is(fogjel, "1"))
      hz4(t_MASBERJOV, t_MASBER4GY, S, S);
    else if (is(fogjel, "4"))
      hz4(t_NEMONALLO, t_NEMON4GY, S, S);
    else
      hz4(t_JOVEDELEM, t_JOVED4GY, S, S);
  }

  void ktgter() {
    for (int i = 0; i < c.ktgdb && i < static_cast<int>(t.ktg.size()); ++i) {
      const SrcTable::Slot& s = t.ktg[static_cast<size_t>(i)];
      std::string_view code = t.text(s.code);
      if (rtrim(code).empty()) continue;
      // The advance is 0 here, and KTGBERAK's result is not used, so unknown or rowless codes
      // simply book nothing.
      KTGBERAK(c, p, t, code, t.value(s.a), t.value(s.b), t.value(s.c), 0);
    }
  }

  void levon() {
    for (int i = 0; i < c.levdb && i < static_cast<int>(t.lev.size()); ++i) {
      const SrcTable::Slot& s = t.lev[static_cast<size_t>(i)];
      std::string_view code = t.text(s.code);
      if (rtrim(code).empty()) continue;
      const Code* k = find(c.levonas, code);
      // Only deductions whose code field starts with "55" count.
      if (!k || rtrim(k->a).empty() || !beginsWith(k->a, "55")) continue;
      // The amount moves from JOVEDELEM to SZDIJ, so its total booking nets to zero.
      double v = t.value(s.a) + t.value(s.b);
      hz(t_SZDIJ, v);
      hz(t_JOVEDELEM, -v);
    }
  }

  void ekhoEmployee() {
    double nyj = n(s_EKHONYJ), tgd = n(s_EKHOTGD), tbj = n(s_EKHOTBJ), teb = n(s_EKHOTEB),
           szja = n(s_EKHOSZJA), ber = n(s_EKHOMBER);
    // If any of the three contributions is present, the record is booked at the 15 rows. If there
    // are none but there is personal tax and no TBJ/TEB, it is booked at the EG rows when the
    // person's mark is "I", else at the 95 rows.
    if (nyj + tgd + tbj != 0) {
      a(t_EKHO1B15, ber);
      a(t_EKHO1_15, szja + nyj + tgd + teb + tbj);
    } else if (szja != 0 && tbj + teb == 0) {
      if (is(p.rel->egtekho, "I")) {
        a(t_EKHO1BEG, ber);
        a(t_EKHO1_EG, szja);
      } else {
        a(t_EKHO1B95, ber);
        a(t_EKHO1_95, szja);
      }
    }
    // EKHOS_95 takes the personal tax in every case, including when neither branch applied.
    a(t_EKHOS_95, szja);
  }
};

}  // namespace

std::string_view rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  // An all-blank or empty field gives an empty view.
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

bool beginsWith(std::string_view field, std::string_view prefix) {
  return field.substr(0, prefix.size()) == prefix;
}

int Targets::index(std::string_view upperName) const {
  auto it = byName.find(std::string(upperName));
  // Unknown names give the scratch index, one past the last real field, so callers never see -1.
  return it == byName.end() ? scratch : it->second;
}

void Targets::resolve(const rt::Structure& orbek) {
  fields = orbek;
  byName.clear();
  // The loop walks backwards, so an earlier field of the same name overwrites a later one in the
  // map.
  for (size_t n = fields.size(); n-- > 0;) {
    fields[n].name = rt::cp::upper(fields[n].name);
    byName[fields[n].name] = static_cast<int>(n);  // the first of equal names wins
  }
  scratch = static_cast<int>(fields.size());
  int i = 0;
#define IMPORT_RESOLVE(n) t[i++] = index(#n);
  // The target table is filled in the order the macro lists the names.
  IMPORT_TARGETS(IMPORT_RESOLVE)
#undef IMPORT_RESOLVE
  for (int m = 0; m < 12; ++m) {
    // Month m from 0 becomes the two-digit suffix "01".."12". Month 2, for example, gives
    // "CSJKA03" and "ELSOHH03".
    char mm[3] = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10), 0};
    const char* stems[] = {"CSJKA", "CSJKJ", "CSJKK", "CSJKL"};
    for (int k = 0; k < 4; ++k) csjk[k][m] = index(std::string(stems[k]) + mm);
    elsohh[m] = index(std::string("ELSOHH") + mm);
  }
  vanhozott = index("VANHOZOTT");
  elsohnyil = index("ELSOHNYIL");
}

void Image::reset(const Targets& t) {
  // There is one slot more than fields, which is the scratch slot that unresolved targets point
  // to.
  num.assign(t.fields.size() + 1, 0.0);
  other.resize(t.fields.size() + 1);
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const rt::FieldDef& f = t.fields[i];
    if (f.type != 'N') other[i] = rt::blankValue(f);
  }
  // The scratch slot holds an empty string. setText refuses it by position, not by content.
  other.back() = rt::Value::str("");
}

void Image::setText(int field, std::string_view v) {
  rt::Value& o = other[static_cast<size_t>(field)];
  // Text is never written into the scratch slot or into a non-string field.
  if (static_cast<size_t>(field) + 1 == other.size() || !o.isStr()) return;
  rt::Bytes s(v);
  // The text is padded with blanks or cut to the field's current width. Writing "1" into a
  // three-byte field, for example, stores "1" followed by two blanks.
  s.resize(o.asStr().size(), ' ');
  o = rt::Value::str(std::move(s));
}

bool Image::textEmpty(int field) const {
  const rt::Value& o = other[static_cast<size_t>(field)];
  // A non-string field counts as empty.
  return !o.isStr() || rtrim(o.asStr()).empty();
}

double SrcTable::value(const rt::FieldDef* fd) const {
  // A missing field or the absence of a current record reads as 0, so optional source fields need
  // no checks.
  return fd && rec ? rt::decodeNumber(*fd, rec) : 0;
}

std::string_view SrcTable::text(const rt::FieldDef* fd) const {
  if (!fd || !rec) return {};
  return std::string_view(rec + fd->offset, static_cast<size_t>(fd->len));
}

bool monthRule(const PersonCtx& p, const SrcTable& t) {
  // The person's current record always passes. Any other record passes only when its month is
  // strictly after the carried-over month. csjk and readCarriedOver instead accept the
  // carried-over month itself.
  if (p.rel->recno == p.aktrek) return true;
  return t.honap && t.text(t.honap) > std::string_view(p.hozhonap);
}

bool KTGBERAK(const CompanyCtx& c, PersonCtx& p, const SrcTable& t, std::string_view code,
              double total, double base, double tax, double advance) {
  const Code* k = find(c.ktgter, code);
  // An unknown code returns true, so readOther still books its other amounts.
  if (!k) return true;
  Rules r(c, p, t);
  // Codes starting with "6" book only EKHO rows, without the month rule, and never reach the row
  // labels. Employee records book only the bases, while Other records also book the tax and always
  // EKHOS_95.
  if (beginsWith(k->a, "6")) {
    double nyj = r.n(s_EKHONYJ), tgd = r.n(s_EKHOTGD), tbj = r.n(s_EKHOTBJ), teb = r.n(s_EKHOTEB),
           szja = r.n(s_EKHOSZJA);
    bool eea = is(p.rel->egtekho, "I");
    if (t.kind == Kind::Employee) {
      if (nyj + tgd + tbj != 0)
        r.a(t_EKHO1B15, base);
      else if (szja != 0 && tbj + teb == 0)
        r.a(eea ? t_EKHO1BEG : t_EKHO1B95, base);
    } else if (t.kind == Kind::Other) {
      if (nyj + tgd + tbj != 0) {
        r.a(t_EKHO3B15, base);
        r.a(t_EKHO3_15, szja + nyj + tgd + teb + tbj);
      } else if (szja != 0 && teb == 0) {
        r.a(eea ? t_EKHO3BEG : t_EKHO3B95, base);
        r.a(eea ? t_EKHO3_EG : t_EKHO3_95, szja);
      }
      r.a(t_EKHOS_95, szja);
    }
    return true;
  }
  std::string_view rows = rtrim(k->b);
  // A known code with a blank row field returns false, which makes readOther skip the whole
  // record.
  if (rows.empty()) return false;
  auto on = [&](const char* label) { return ADLAPSOR(k->b, label); };
  // The cost is the part of the total above the base. For example, a total of 1000 on a base of
  // 800 books 200 as cost.
  double cost = total - base;
  // Within this chain only the first matching row label is booked.
  if (on("1."))
    r.hz4(t_JOVEDELEM, t_JOVED4GY, base, base);
  else if (on("2.")) {
    r.hz4(t_MVKTGTER, t_MVKTG4GY, total, base);
    r.hz(t_MVKTGBIZN, cost);
  } else if (on("3.")) {
    r.hz4(t_KULSZOLG, t_KULSZ4GY, total, base);
    r.hz(t_KULSZBIZN, cost);
  } else if (on("4."))
    r.hz4(t_MASBERJOV, t_MASBER4GY, base, base);
  else if (on("5."))
    r.hz4(t_NEMONALLO, t_NEMON4GY, base, base);
  else if (on("6.")) {
    r.hz4(t_KTGTELJES, t_KTGJOV4GY, total, base);
    r.hz(t_KTGBIZNEL, cost);
  } else if (on("7.")) {
    r.hz(t_ONALLOTEV, total);
    r.hz(t_ONALLKTG, cost);
  } else if (on("18.")) {
    r.hz(t_EGYEBJOGC, total);
    r.hz(t_EGYEBJKTG, cost);
  } else if (on("20.")) {
    r.hz4(t_KULFEGYEZ, t_KULFE4GY, total, base);
    r.hz(t_KULFEKTG, cost);
  } else if (on("21.")) {
    r.hz4(t_KULFHIANY, t_KULFH4GY, total, base);
    r.hz(t_KULFHKTG, cost);
  } else if (on("165.")) {
    r.hz(t_ARFNYER, total);
    r.hz(t_ARFNYERP, base);
    r.hz(t_ARFNYERA, tax);
    r.hz(t_ARFNYERL, tax);
  } else if (on("167.")) {
    r.hz(t_OSZT16, base);
    r.hz(t_OSZT16P, base);
    // OSZTADO08: the tax, and what is left of it after the advance's tax.
    r.a(t_OSZT16A, tax);
    // Here the remainder is booked regardless of the month rule and never goes below 0: a tax of
    // 500 with an advance of 700 gives 0.
    r.a(t_OSZT16L, std::max(tax - advance, 0.0));
  } else if (on("168.")) {
    r.hz(t_PRIVLIZ, base);
    r.hz(t_PRIVLIZP, base);
    r.hz(t_PRIVLIZA, tax);
    r.hz(t_PRIVLIZL, tax);
  } else if (on("173.")) {
    r.hz(t_KIVONT, base);
    r.hz(t_KIVONTP, base);
    r.hz(t_KIVONTA, tax);
    r.hz(t_KIVONTL, tax);
  } else if (on("175.")) {
    r.hz(t_EGYFORR, base);
    r.hz(t_EGYFORRP, base);
    r.hz(t_EGYFORRA, tax);
    r.hz(t_EGYFORRL, tax);
  } else if (on("56.")) {
    r.hz(t_OSZTELO, base);
    r.hz(t_OSZTELOA, tax);
  } else if (on("57.")) {
    r.hz(t_KULFDOLG, total);
  }
  // Rows 8-12 are checked independently of the chain above. A row field "2, 8" therefore books
  // both row 2 and row 8.
  if (on("8.")) {
    r.hz(t_INGBERBE, total);
    r.hz(t_INGBERKTG, cost);
  }
  if (on("9.")) {
    r.hz4(t_EUPBEV, t_EUP4GY, total, base);
    r.hz(t_EUPKTG, cost);
  }
  if (on("10.")) {
    r.hz4(t_HOKBEV, t_HOK4GY, total, base);
    r.hz(t_HOKKTG, cost);
  }
  if (on("11.")) {
    r.hz4(t_VKVBEV, t_VKV4GY, total, base);
    r.hz(t_VKVKTG, cost);
  }
  if (on("12.")) {
    r.hz4(t_DIJMVBEV, t_DIJMV4GY, total, base);
    r.hz(t_DIJMVKTG, cost);
  }
  return true;
}

void readMember(const CompanyCtx& c, PersonCtx& p, SrcTable& t) {
  Rules r(c, p, t);
  p.vanneki = true;
  // Under the month rule a member's income is booked as NEMONALLO. The advance booked is the tax
  // less the tax withheld at source.
  r.hz(t_NEMONALLO, r.n(s_JOVED));
  r.hz(t_ELOLEG, r.n(s_SZJA) - r.n(s_FORRADO));
  if (r.m) {
    // The 4GY part of a member adds TGDKIFOGL to the income.
    if (r.four) r.a(t_NEMON4GY, r.n(s_JOVED) + r.n(s_TGDKIFOGL));
    r.family();
  }
  r.hz(t_SZCTV1_3, r.n(s_SZJAALAP));
  r.tbellat();
  r.ktgter();
  r.levon();
  // The family contribution comes last, after every other booking of the record.
  r.csjk();
}

void readEmployee(const CompanyCtx& c, PersonCtx& p, SrcTable& t) {
  Rules r(c, p, t);
  p.vanneki = true;
  double ber = r.n(s_MUNKABER), beteg = r.n(s_BETEGBER), ekho = r.n(s_EKHOMBER),
         oszt = r.n(s_OSZTONDIJ), alap = r.n(s_SZJAALAP);
  // The income is wage plus sick pay, less the EKHO wage and the scholarship. For example, 300000
  // + 20000 - 0 - 50000 gives 270000.
  double W = ber + beteg - ekho - oszt;
  const Relation& rel = *p.rel;
  // The first matching case wins. Mark "3" or a scholarship flag "I" books the clamped income at
  // EGYEBJOGC. Mark "4" books it at NEMONALLO. Mark "2" with the foreign flag "I" splits it
  // between KULFDOLG and JOVEDELEM.
  if (is(rel.fogjel, "3") || is(rel.osztfogl, "I")) {
    r.hz(t_EGYEBJOGC, std::max(ber + beteg - oszt, 0.0));
  } else if (is(rel.fogjel, "4")) {
    r.hz(t_NEMONALLO, ber + beteg - ekho);
  } else if (is(rel.fogjel, "2") && is(rel.kulfdolg, "I")) {
    r.hz4(t_KULFDOLG, t_JOVED4GY, oszt, r.n(s_KULFDADOK));
    r.hz(t_JOVEDELEM, W);
  } else if (!rel.nyenyalk.empty() &&
             std::string_view("40").find(rel.nyenyalk) != std::string_view::npos) {
    // The 4GY part is capped at the tax base. For example, an income of 300000 on a base of 250000
    // books 250000.
    r.hz4(t_MASBERJOV, t_JOVED4GY, W, std::min(W, alap));
  } else {
    r.hz4(t_JOVEDELEM, t_JOVED4GY, W, std::min(W, alap));
  }
  r.hz(t_ELOLEG, r.n(s_SZJA) - r.n(s_FORRADO));
  // For mark "3" the scholarship is added to the base.
  r.hz(t_SZCTV1_3, is(rel.fogjel, "3") ? alap + oszt : alap);
  if (r.m) r.family();
  r.nemrend();
  r.tbellat();
  r.ktgter();
  r.levon();
  r.csjk();
  r.ekhoEmployee();
}

void readCarriedOver(const CompanyCtx&, PersonCtx& p, SrcTable& t) {
  // Records from months before the carried-over month are ignored. The month rule does not apply
  // here.
  if (!t.honap || t.text(t.honap) < std::string_view(p.hozhonap)) return;
  // The person is marked as carried over before any amount is added.
  p.img.setText(p.tg->vanhozott, "I");
  p.vanneki = true;
  // A carry entry without a second source adds 0 for it, because value returns 0 for a null field.
  for (const SrcTable::Carry& k : t.carry) p.img.add(k.target, t.value(k.s1) + t.value(k.s2));
}

void readOther(const CompanyCtx& c, PersonCtx& p, SrcTable& t) {
  Rules r(c, p, t);
  double joved = r.n(s_JOVED);
  // The base is the full income when ALAPKEZI starts with "3", and JOVEDALAP otherwise.
  double base = is(t.text(s_ALAPKEZI), "3") ? joved : r.n(s_JOVEDALAP);
  std::string_view code = t.text(s_KTGKOD);
  // The withheld tax is passed as KTGBERAK's tax and EOSZTELOA as its advance. A false result
  // leaves the person untouched, with vanneki not set.
  if (!KTGBERAK(c, p, t, code, joved, base, r.n(s_FORRADO), r.n(s_EOSZTELOA))) return;
  r.hz(t_ELOLEG, r.n(s_SZJA) - r.n(s_FORRADO));
  r.hz(t_SZCTV1_3, r.n(s_SZJAALAP));
  const Code* k = find(c.ktgter, code);
  if (k && is(k->c, "I")) r.hz(t_SZCTV5, joved);
  r.hz(t_SZCTV5AL, r.n(s_EUH14ALAP));
  r.hz(t_SZCTV5AD, r.n(s_EUH14SZAZ));
  // These subtractions are made without the month rule.
  r.a(t_OSZTELO, -r.n(s_TOSZTELO));
  r.a(t_OSZTELOA, -r.n(s_TOSZTELOA));
  int oeelsz = p.tg->t[t_OEELSZ];
  // OEELSZ is overwritten rather than added, and only when the field exists, so the last record
  // read determines it.
  if (oeelsz != p.tg->scratch)
    p.img.num[static_cast<size_t>(oeelsz)] = r.n(s_EOSZTELOA) - r.n(s_TOSZTELOA);
  p.vanneki = true;
  if (r.m) {
    // The family rows are booked only when the table has a GYEREK field. The monthly contributions
    // also stay under the month rule, and csjk keeps its own month check as well.
    if (t.has(s_GYEREK)) r.family();
    r.csjk();
  }
}

const std::vector<std::pair<const char*, std::pair<const char*, const char*>>>& carriedOverMap() {
  static const std::vector<std::pair<const char*, std::pair<const char*, const char*>>> map = [] {
    // Each target field is paired with one or two source fields. A null second entry means the
    // target takes one source. ELSOHAZKE and ELSOHAZ30 share one source, as do GYERKEDV and
    // GYERK30, so that amount goes into both.
    std::vector<std::pair<const char*, std::pair<const char*, const char*>>> v = {
        {"JOVEDELEM", {"A014", "A264"}},  {"JOVED4GY", {"A015", nullptr}},
        {"MVKTGTER", {"A022", nullptr}},  {"MVKTGBIZN", {"A023", nullptr}},
        {"MVKTG4GY", {"A025", nullptr}},  {"KULSZOLG", {"A032", nullptr}},
        {"KULSZBIZN", {"A033", nullptr}}, {"KULSZ4GY", {"A035", nullptr}},
        {"MASBERJOV", {"A044", nullptr}}, {"MASBER4GY", {"A045", nullptr}},
        {"NEMONALLO", {"A054", nullptr}}, {"NEMON4GY", {"A055", nullptr}},
        {"KTGTELJES", {"A062", nullptr}}, {"KTGBIZNEL", {"A063", nullptr}},
        {"KTGJOV4GY", {"A065", nullptr}}, {"ONALLOTEV", {"A072", nullptr}},
        {"ONALLKTG", {"A073", nullptr}},  {"INGBERBE", {"A082", nullptr}},
        {"INGBERKTG", {"A083", nullptr}}, {"EUPBEV", {"A092", nullptr}},
        {"EUPKTG", {"A093", nullptr}},    {"EUP4GY", {"A095", nullptr}},
        {"HOKBEV", {"A102", nullptr}},    {"HOKKTG", {"A103", nullptr}},
        {"HOK4GY", {"A105", nullptr}},    {"VKVBEV", {"A112", nullptr}},
        {"VKVKTG", {"A113", nullptr}},    {"VKV4GY", {"A115", nullptr}},
        {"DIJMVBEV", {"A122", nullptr}},  {"DIJMVKTG", {"A123", nullptr}},
        {"DIJMV4GY", {"A125", nullptr}},  {"EGYEBJOGC", {"A132", nullptr}},
        {"EGYEBJKTG", {"A133", nullptr}}, {"KULFEGYEZ", {"A142", nullptr}},
        {"KULFEKTG", {"A143", nullptr}},  {"KULFE4GY", {"A145", nullptr}},
        {"KULFHIANY", {"A152", nullptr}}, {"KULFHKTG", {"A153", nullptr}},
        {"KULFH4GY", {"A155", nullptr}},  {"ELOLEG", {"A175", nullptr}},
        {"ARFNYER", {"A182", nullptr}},   {"ARFNYERP", {"A183", nullptr}},
        {"ARFNYERA", {"A184", nullptr}},  {"ARFNYERL", {"A185", nullptr}},
        {"OSZT16", {"A192", nullptr}},    {"OSZT16P", {"A193", nullptr}},
        {"OSZT16A", {"A194", nullptr}},   {"OSZT16L", {"A195", nullptr}},
        {"PRIVLIZ", {"A202", nullptr}},   {"PRIVLIZP", {"A203", nullptr}},
        {"PRIVLIZA", {"A204", nullptr}},  {"PRIVLIZL", {"A205", nullptr}},
        {"KIVONT", {"A212", nullptr}},    {"KIVONTP", {"A213", nullptr}},
        {"KIVONTA", {"A214", nullptr}},   {"KIVONTL", {"A215", nullptr}},
        {"EGYFORR", {"A222", nullptr}},   {"EGYFORRP", {"A223", nullptr}},
        {"EGYFORRA", {"A224", nullptr}},  {"EGYFORRL", {"A225", nullptr}},
        {"NEGYGYKE", {"A265", nullptr}},  {"ROKKANT", {"A275", nullptr}},
        {"ELSOHAZKE", {"A295", nullptr}}, {"ELSOHAZ30", {"A295", nullptr}},
        {"GYERKEDV", {"A305", nullptr}},  {"GYERK30", {"A305", nullptr}},
        {"SZDIJ", {"A315", nullptr}},     {"OSZTELO", {"A325", nullptr}},
        {"OSZTELOA", {"A334", nullptr}},  {"KULFDOLG", {"A345", nullptr}}};
    // The family contribution allowance of each month: rows 36-47, columns 1-4.
    static std::vector<std::string> names;
    // The vector is static so that the c_str pointers stored in the map stay valid after this
    // lambda returns. Twelve months times four columns times two names gives 96 entries.
    names.reserve(96);
    const char* stems[] = {"CSJKA", "CSJKJ", "CSJKK", "CSJKL"};
    for (int m = 1; m <= 12; ++m)
      for (int k = 0; k < 4; ++k) {
        char t[12], s[8];
        std::snprintf(t, sizeof t, "%s%02d", stems[k], m);
        // Month 3, column A, for example, pairs "CSJKA03" with "A381".
        std::snprintf(s, sizeof s, "A%d%d", 35 + m, k + 1);
        names.push_back(t);
        names.push_back(s);
      }
    for (size_t i = 0; i < names.size(); i += 2)
      v.push_back({names[i].c_str(), {names[i + 1].c_str(), nullptr}});
    return v;
  }();
  return map;
}

}  // namespace detail
}  // namespace import
