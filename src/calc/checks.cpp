// Check digits, the flat-rate tax, the zero-filled company code and the
// amount checks of the person form.
#include "calc/checks.h"

#include <cmath>

#include "runtime/core/codepage.h"
#include "runtime/core/numtext.h"
#include "runtime/ui/get.h"
#include "toolkit/kerdez.h"

namespace calc {

using namespace rt::literals;

namespace {

std::string_view trimRight(std::string_view s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string_view::npos ? std::string_view() : s.substr(0, n + 1);
}

std::string_view trimBoth(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return trimRight(s.substr(a));
}

bool blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

bool showFault(rt::Runtime& rt, IdFault f, std::string_view prefix) {
  if (f == IdFault::None) return true;
  toolkit::KERDEZ(rt, idFaultMessage(f, prefix), {"OK"});
  return false;
}

}  // namespace

int digitAt(std::string_view s, size_t pos1) {
  // Positions are 1-based; a position outside the text or a byte that is not a digit counts as 0.
  if (pos1 == 0 || pos1 > s.size()) return 0;
  char c = s[pos1 - 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

IdFault adoazonositoFault(std::string_view id) {
  // A value whose numeric reading is 0, such as a blank, fails at once.
  if (rt::val(id) == 0) return IdFault::Adoazonosito;
  int sum = 0;
  for (size_t i = 1; i <= 9; ++i) sum += static_cast<int>(i) * digitAt(id, i);
  // The digits 1 to 9, each weighted by its position, must sum to the tenth digit modulo 11.
  // Example: 8123456786 sums to 248, and 248 mod 11 is 6, matching its tenth digit; a sum leaving
  // 10 can never match.
  return sum % 11 == digitAt(id, 10) ? IdFault::None : IdFault::Adoazonosito;
}

IdFault adoszamFault(std::string_view number) {
  // Only the length after trailing spaces is checked. The first seven digits, weighted
  // 9,7,3,1,9,7,3, must make a multiple of 10 together with the eighth digit. Example: 1234567
  // sums to 144, so the eighth digit must be 6.
  if (trimRight(number).size() != 11) return IdFault::Adoszam;
  static const int kWeights[] = {9, 7, 3, 1, 9, 7, 3};
  int sum = 0;
  for (size_t i = 0; i < 7; ++i) sum += kWeights[i] * digitAt(number, i + 1);
  return sum % 10 == (10 - digitAt(number, 8)) % 10 ? IdFault::None : IdFault::Adoszam;
}

IdFault cegFault(std::string_view value) {
  size_t len = trimBoth(value).size();
  // Eleven trimmed bytes are checked as an adoszam and ten as an adoazonosito; any other length is
  // a Ceg fault.
  if (len == 11) return adoszamFault(value);
  if (len == 10) return adoazonositoFault(value.substr(0, 10));
  return IdFault::Ceg;
}

rt::Bytes idFaultMessage(IdFault f, std::string_view prefix) {
  const rt::Bytes* text = nullptr;
  switch (f) {
    case IdFault::None:
      return {};
    case IdFault::Adoazonosito:
      text = &" Hibás adóazonosító!"_852;
      break;
    case IdFault::Adoszam:
      text = &" Hibás adószám!"_852;
      break;
    case IdFault::Ceg:
      text = &" Hibás adószám/adóazonosító"_852;
      break;
  }
  rt::Bytes all = rt::Bytes(prefix) + *text;
  // The message is trimmed after joining, so an empty prefix also drops the text's leading space.
  return rt::Bytes(trimBoth(all));
}

bool SZEMSZAM(rt::Runtime& rt, std::string_view id, std::string_view prefix) {
  return showFault(rt, adoazonositoFault(id), prefix);
}

bool JOADOSZAM(rt::Runtime& rt, std::string_view number, std::string_view prefix) {
  return showFault(rt, adoszamFault(number), prefix);
}

bool JOCEG(rt::Runtime& rt, std::string_view value, std::string_view prefix) {
  return showFault(rt, cegFault(value), prefix);
}

double ADO(double amount) {
  // 15/100 rather than 0.15: the product of a whole amount is then the exact
  // decimal, and a half (ADO(10) = 1.5) rounds up as written.
  return rt::roundHalfUp(amount * 15 / 100, 0);
}

rt::Bytes jobbZero(std::string_view value) {
  if (blank(value)) return rt::Bytes(value);
  std::string_view t = trimBoth(value);
  // Turns each leading and trailing space into a 0 at the front, keeping the length, so '  12 '
  // becomes 00012; blank values are returned unchanged.
  return rt::Bytes(value.size() - t.size(), '0') + rt::Bytes(t);
}

// Rewrites the active GET's variable when name is empty, and the named memory variable otherwise.
// Values that are missing or not character values stay as they are, and the result is always true.
bool JOBBZERO(rt::Runtime& rt, std::string_view name) {
  if (name.empty()) {
    rt::Get* g = rt.gets().active();
    if (!g) return true;
    rt::Value v = g->varGet(rt);
    if (v.isStr()) g->varPut(rt, rt::Value::str(jobbZero(v.asStr())));
    return true;
  }
  rt::Value* v = rt.memvars().find(name);
  if (v && v->isStr()) *v = rt::Value::str(jobbZero(v->asStr()));
  return true;
}

bool rokkantOk(double amount, double monthly) {
  // With no monthly amount, only 0 passes; otherwise the amount must be a whole multiple of
  // monthly, at most twelve of them. At 5000, 15000 passes while 12500 and 65000 fail.
  if (monthly == 0) return amount == 0;
  return amount <= 12 * monthly && std::fmod(amount, monthly) == 0;
}

bool elsohazkeOk(double amount, double monthly) {
  return amount >= 0 && amount <= 12 * monthly;
}

bool csjkjOk(double contributions, double base) {
  // Contributions may be at most 18.5% of base plus 12, so base 100000 allows up to 18512.
  return contributions * 1000 <= base * 185 + 12000;
}

bool csjkkOk(double allowance, double contributions) {
  return allowance <= contributions;
}

bool ekho15Ok(double tax, double base) {
  // Zero passes; otherwise the tax must be below 15% of base plus 15, so base 100000 allows less
  // than 15015.
  return tax == 0 || tax * 100 < base * 15 + 1500;
}

bool ekho95Ok(double tax, double base) {
  // Zero passes; otherwise the tax must lie within 15 of 9.5% of base, so base 100000 accepts 9486
  // to 9514.
  return tax == 0 || std::fabs(tax * 1000 - base * 95) < 15000;
}

bool ekhos95Ok(double total, double bases) {
  // Same bounds as ekho95Ok, except that a zero total is not exempt.
  return std::fabs(total * 1000 - bases * 95) < 15000;
}

double ekhos95Bases(double line1, double line2, double line3, std::string_view av2,
                    std::string_view av3) {
  double sum = line1;
  if (blank(av2)) sum += line2;
  if (blank(av3)) sum += line3;
  return sum;
}

bool fajta71Ok(std::string_view kind) {
  if (blank(kind)) return true;
  // The first byte must be 1 to 3 and the next two one of the listed pairs. Bytes after the third
  // are ignored, so 210 and 2105 pass while 215 fails.
  if (kind.size() < 3 || kind[0] < '1' || kind[0] > '3') return false;
  std::string_view last = kind.substr(1, 2);
  for (std::string_view ok : {"10", "11", "12", "13", "14", "20", "22"})
    if (last == ok) return true;
  return false;
}

bool ekhohatOk(std::string_view limit, std::string_view feor) {
  // With a blank feor anything passes; otherwise limit must be one of 1, 2 or 3, and a blank limit
  // fails.
  return blank(feor) || codeOk(limit, "123", false);
}

bool codeOk(std::string_view value, std::string_view allowed, bool blankOk) {
  if (blank(value)) return blankOk;
  // Only trailing spaces are removed, so a leading space makes the value fail.
  std::string_view t = trimRight(value);
  return t.size() == 1 && allowed.find(t[0]) != std::string_view::npos;
}

bool isEmpty(const rt::Value& v) {
  switch (v.type()) {
    case rt::Type::Nil:
      return true;
    case rt::Type::Char:
      // A character value counts as empty when it holds only spaces, tabs, CR or LF; a code block
      // never counts as empty.
      return v.asStr().find_first_not_of(" \t\r\n") == rt::Bytes::npos;
    case rt::Type::Num:
      return v.asNum() == 0;
    case rt::Type::Date:
      return v.asDate().empty();
    case rt::Type::Logical:
      return !v.asLogical();
    case rt::Type::Array:
      return v.asArray()->empty();
    case rt::Type::Block:
      return false;
  }
  return false;
}

}  // namespace calc
