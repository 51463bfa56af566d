// Names and addresses: composed lines, the title list, the public-space type
// lookup and the printable street address.
#include "calc/names.h"

#include "runtime/core/codepage.h"
#include "runtime/lang/expr.h"
#include "runtime/table/workarea.h"

namespace calc {

using namespace rt::literals;

namespace {

std::string_view trimRight(std::string_view s) {
  size_t n = s.find_last_not_of(' ');
  // A text of blanks only gives npos, and so an empty view.
  return n == std::string_view::npos ? std::string_view() : s.substr(0, n + 1);
}

std::string_view trimBoth(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return trimRight(s.substr(a));
}

rt::Bytes padRight(std::string_view s, size_t width) {
  // Longer text is cut at `width` before padding, so the result always has exactly `width` bytes.
  rt::Bytes r(s.substr(0, std::min(s.size(), width)));
  r.resize(width, ' ');
  return r;
}

// A character field of the current record by name; empty when the table has
// no such field (an older layout) or it is not character.
rt::Bytes textField(const rt::WorkArea& a, std::string_view name, bool* present = nullptr) {
  int pos = a.fieldPos(name);
  // fieldPos is 1-based and gives 0 for no such field, hence pos - 1. `present` is true only when
  // the field exists and is of type character.
  if (present) *present = pos > 0 && a.field(pos - 1).type == 'C';
  if (pos == 0) return {};
  rt::Value v = a.get(pos - 1);
  // A field of another type gives empty text instead of its value.
  return v.isStr() ? v.asStr() : rt::Bytes();
}

}  // namespace

const std::vector<rt::Bytes>& TTITUL() {
  static const std::vector<rt::Bytes> titles = {"Dr.",          "Dr. Dr.", "Dr. Pr.",  "Id.",
                                                "Id. Dr.",      "Ifj.",    "Ifj. Dr.", "Özv."_852,
                                                "Özv. Dr."_852, "Pr. Dr.", "Prof."};
  return titles;
}

bool titulusOk(std::string_view value) {
  if (trimRight(value).empty()) return true;
  // The comparison is exact over the field's width. With the value "Dr.  " (width 5), "Dr." padded
  // to "Dr.  " matches, while "dr.  " does not.
  for (const rt::Bytes& t : TTITUL())
    if (padRight(t, value.size()) == value) return true;
  return false;
}

bool passingKey(int key) {
  switch (key) {
    case 28:  // F1
    case 13:  // Enter
    case 9:   // Tab
    case 3:   // PgDn
    case 27:  // Esc
    case 5:   // Up
    case 24:  // Down
      return true;
    default:
      return false;
  }
}

std::optional<char> seedChar(int key) {
  if (key > 32 && key <= 255) return static_cast<char>(key);
  return std::nullopt;
}

rt::Bytes nevSor(const std::optional<std::string_view>& title, std::string_view family,
                 std::string_view given, size_t width) {
  // With no title the line starts with a blank, which trimBoth removes. For example, no title with
  // "Kiss " and "Anna " gives " Kiss Anna" and then "Kiss Anna", padded.
  rt::Bytes line = title ? rt::Bytes(trimRight(*title)) : rt::Bytes();
  line += ' ';
  line += trimRight(family);
  line += ' ';
  line += trimRight(given);
  return padRight(trimBoth(line), width);
}

rt::Bytes utcaSor(const Cim& c, size_t width) {
  rt::Bytes line;
  // Every part adds its blank even when it is empty, so an empty building leaves two blanks in a
  // row.
  for (std::string_view part : {c.koztnev, c.kozter, c.hazszam, c.epulet, c.lepcso, c.emelet}) {
    line += trimRight(part);
    line += ' ';
  }
  line += trimRight(c.ajto);
  return padRight(line, width);
}

rt::Bytes utcaHossz(const Cim& c) {
  rt::Bytes r(trimRight(c.koztnev));
  r += ' ';
  r += trimRight(c.kozter);
  r += ' ';
  r += trimRight(c.hazszam);
  const std::pair<std::string_view, const rt::Bytes*> extras[] = {{c.epulet, &" épület"_852},
                                                                  {c.lepcso, &" lépcsőház"_852},
                                                                  {c.emelet, &" emelet"_852},
                                                                  {c.ajto, &" ajtó"_852}};
  // Only filled extras are appended. Floor "2" and door "5" with no building or staircase end the
  // line in " 2 emelet 5 ajtó".
  for (const auto& [value, word] : extras) {
    if (trimRight(value).empty()) continue;
    r += ' ';
    r += trimRight(value);
    r += *word;
  }
  return r;
}

rt::Bytes UTCAHOSSZ(rt::Runtime& rt) {
  RT_ROUTINE(rt, "UTCAHOSSZ");
  const rt::WorkArea& a = rt.areas().used();
  bool personal = false;
  // `personal` is set only when KOZTNEV exists as a character field; otherwise the name comes from
  // the UTCA field.
  rt::Bytes koztnev = textField(a, "KOZTNEV", &personal);
  rt::Bytes name = personal ? koztnev : textField(a, "UTCA");
  rt::Bytes kozter = textField(a, "KOZTER"), hazszam = textField(a, "HAZSZAM");
  rt::Bytes epulet = textField(a, "EPULET"), lepcso = textField(a, "LEPCSO");
  rt::Bytes emelet = textField(a, "EMELET"), ajto = textField(a, "AJTO");
  // Cim holds views into these locals, which live until utcaHossz returns.
  return utcaHossz({name, kozter, hazszam, epulet, lepcso, emelet, ajto});
}

bool KOZTERELL(rt::Runtime& rt, const rt::Value& value) {
  RT_ROUTINE(rt, "KOZTERELL");
  rt::WorkAreas& areas = rt.areas();
  int n = areas.lookup("KOZTER");
  if (n == 0) {
    // Not open: the runtime's missing-alias error, with its own handling.
    int prev = areas.select("KOZTER");
    areas.select(prev);
    return false;
  }
  // The scan runs inside `with` for area n, and the caller's selected area is used again
  // afterwards.
  return areas.with(n, [&] {
    rt::WorkArea& k = areas.used();
    int pos = k.fieldPos("KOZTERNEV");
    // A kozter table without a KOZTERNEV field accepts no value.
    if (pos == 0) return false;
    // The scan moves kozter's record pointer, leaving it on the match or at eof.
    for (k.goTop(); !k.eof(); k.skip())
      if (rt::valuesEqual(rt, k.get(pos - 1), value)) return true;
    return false;
  });
}

bool kozterOk(rt::Runtime& rt, const rt::Value& value) {
  // A value found in kozter is still refused when it equals "postafiók".
  return KOZTERELL(rt, value) && !rt::valuesEqual(rt, value, rt::Value::str("postafiók"_852));
}

}  // namespace calc
