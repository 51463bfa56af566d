/*
 * Turns the text form of shipped tables into DBF files, copies shipped files into the program
 * directory, and performs the upkeep a seat runs alone. parseShippedTable reads field lines up to
 * "---" and validates the structure. It then checks each record's values with valueOf but keeps
 * them as text; writeShippedTable converts them again with the same function. upgradeTables runs
 * in a fixed order: crash marker, added fields, address copy, person-table fields, citizenship
 * code, widened fields, and index building once every area is closed.
 */
#include "store/shipped.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/dir.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/hostpath.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "store/netuse.h"
#include "store/upgrade.h"
#include "toolkit/kerdez.h"

namespace store {

using namespace rt::literals;

namespace {

// Each separator yields a piece: "a||b" gives "a", "", "b"; "a|b|" gives three pieces with the
// last one empty; an empty string gives one empty piece.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// One to four digits only, no sign; "0012" gives 12.
bool toInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 4) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  out = std::atoi(s.c_str());
  return true;
}

// Converts text for a field: empty text gives 0, an empty date or false. Any other field type
// refuses every value, the empty one included.
bool valueOf(const rt::FieldDef& f, const std::string& text, rt::Value& out) {
  switch (f.type) {
    case 'C':
      out = rt::Value::str(rt::cp::fromUtf8(text));
      return true;
    case 'N': {
      if (text.empty()) {
        out = rt::Value::num(0, f.len, f.dec);
        return true;
      }
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      // The whole text must be consumed, so "12.5x" is refused.
      if (end != text.c_str() + text.size()) return false;
      out = rt::Value::num(v, f.len, f.dec);
      return true;
    }
    case 'D': {
      if (text.empty()) {
        out = rt::Value::date(rt::Date());
        return true;
      }
      int y, m, d;
      // Exactly eight digits as year, month, day; a date makeDate returns empty is refused.
      if (text.size() != 8 || !toInt(text.substr(0, 4), y) || !toInt(text.substr(4, 2), m) ||
          !toInt(text.substr(6, 2), d))
        return false;
      rt::Date date = rt::makeDate(y, m, d);
      if (date.empty()) return false;
      out = rt::Value::date(date);
      return true;
    }
    case 'L':
      // Only "T", "F" or empty; empty becomes false.
      if (text != "T" && text != "F" && !text.empty()) return false;
      out = rt::Value::logical(text == "T");
      return true;
    default:
      return false;
  }
}

void appendFields(rt::Runtime& rt, const std::string& table, std::string_view spec) {
  // "name type width dec; ..." keeps the upkeep list readable.
  std::vector<NewField> fields;
  std::istringstream in{std::string(spec)};
  NewField f;
  while (in >> f.name >> f.type >> f.len >> f.dec) fields.push_back(f);
  UJMEZOINSA(rt, table, fields);
}

// Only strings made of spaces, or empty ones, count; non-strings never do.
bool isEmpty(const rt::Value& v) {
  if (!v.isStr()) return false;
  return v.asStr().find_first_not_of(' ') == rt::Bytes::npos;
}

}  // namespace

bool parseShippedTable(std::string_view text, ShippedTable& out, std::string& error) {
  // Reset first; on failure out keeps whatever was parsed up to the bad line.
  out = {};
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  bool inRows = false;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Strips the CR of CRLF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inRows) {
      if (line.empty() || line[0] == '#') continue;
      if (line == "---") {
        // At least one field is required before "---", and the structure must pass checkStructure.
        if (out.fields.empty()) return fail("no fields before ---");
        rt::DbfError e;
        if (!rt::checkStructure(out.fields, e)) return fail("bad structure: " + e.description);
        inRows = true;
        continue;
      }
      std::istringstream words(line);
      std::string name, type, rest;
      rt::FieldDef f;
      // Exactly four words with a one-character type; a fifth word fails the line.
      if (!(words >> name >> type >> f.len >> f.dec) || (words >> rest) || type.size() != 1)
        return fail("expected \"name type width decimals\"");
      // Name and type letter are upper-cased.
      f.name = rt::cp::upper(name);
      f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
      out.fields.push_back(f);
      continue;
    }
    // Comment lines may stand among the records too (the mapping tables note
    // each row's source above it).
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> values = split(line, '|');
    // Value count must equal field count; "a|b|" counts as three values.
    if (values.size() != out.fields.size())
      return fail(std::to_string(values.size()) + " values for " +
                  std::to_string(out.fields.size()) + " fields");
    for (size_t i = 0; i < values.size(); ++i) {
      rt::Value v;
      // The converted value is only a check and is discarded; the row keeps its text.
      if (!valueOf(out.fields[i], values[i], v))
        return fail("bad value for " + out.fields[i].name + ": " + values[i]);
    }
    out.rows.push_back(std::move(values));
  }
  // Text without "---" fails, reported with the last line number read.
  if (!inRows) return fail("no \"---\" line");
  return true;
}

bool writeShippedTable(rt::Runtime& rt, const ShippedTable& t, const std::string& path,
                       std::string& error) {
  // Any existing file is removed first, so createTable starts fresh.
  if (platform::exists(path)) platform::removeFile(path);
  if (!rt::createTable(rt, path, t.fields)) {
    error = "cannot create " + path;
    return false;
  }
  rt::OpenOptions o;
  // Opened exclusively in a new area under the alias SHIPPED.
  o.shared = false;
  o.newArea = true;
  o.alias = "SHIPPED";
  if (!rt.areas().use(path, o)) {
    error = "cannot open " + path;
    return false;
  }
  rt::WorkArea& a = rt.areas().used();
  for (const auto& row : t.rows) {
    a.appendBlank();
    for (size_t i = 0; i < row.size(); ++i) {
      rt::Value v;
      // Rows come from parseShippedTable, whose check used this same conversion.
      valueOf(t.fields[i], row[i], v);
      a.put(static_cast<int>(i), v);
    }
  }
  a.commit();
  rt.areas().close();
  return true;
}

int seedFromShipped(rt::Runtime& rt, bool dropIndexes, std::vector<std::string>* copiedNames) {
  const std::string& home = rt.paths().home;
  // The "xxx" directory is found case-insensitively under home; without it nothing is copied.
  std::string dir = platform::findCaseInsensitive(home, "xxx");
  if (dir.empty()) return 0;
  std::vector<std::string> files = platform::listFiles(dir);
  // Sorted, so copying and the reported names follow name order.
  std::sort(files.begin(), files.end());
  int copied = 0;
  for (const std::string& name : files) {
    // The ÁNYK mapping tables ("seg...") are read where they ship.
    if (rt::cp::lower(name).starts_with("seg")) continue;
    // A file already in home, in any letter case, is never overwritten.
    if (!platform::findCaseInsensitive(home, name).empty()) continue;
    int err = 0;
    if (platform::copyFile(platform::joinPath(dir, name), platform::joinPath(home, name), err) !=
        platform::Copy::Done)
      continue;
    ++copied;
    if (copiedNames) copiedNames->push_back(name);
  }
  // Indexes are dropped only when at least one file was copied.
  if (copied && dropIndexes) store::dropIndexes(rt);
  return copied;
}

bool writeCrashMarker(const rt::Runtime& rt, std::string_view text) {
  int err = 0;
  return platform::writeWholeFile(rt::hostPath(rt, "gond.baj"), text, err);
}

void upgradeTables(rt::Runtime& rt) {
  RT_ROUTINE(rt, "KARBANTART");
  const std::string ev = yearSuffix(rt);
  const std::string orbek = "orbek" + ev;
  RT_LINE();
  std::string marker = rt::hostPath(rt, "gond.baj");
  // A marker found at start drops every index so INDEXELES at the end rebuilds them; otherwise an
  // empty marker is written.
  if (platform::exists(marker)) {
    dropIndexes(rt);
  } else if (!writeCrashMarker(rt, {})) {
    // Without the marker a crash of this run would leave its indexes
    // trusted at the next start.
    toolkit::KERDEZ(rt, "gond.baj fájl nem hozható létre"_852, {"Kilépés"_852});
  }

  // UJMEZOINSA skips fields already present, so these calls add nothing on later runs.
  appendFields(rt, "konstans", "kwwwellen N 1 0");
  appendFields(rt, "vallal",
               "irszam C 4 0 helyseg C 25 0 utca C 25 0 kozter C 8 0 hazszam C 5 0 "
               "epulet C 2 0 lepcso C 2 0 emelet C 5 0 ajto C 2 0 "
               "irszam2 C 4 0 helyseg2 C 25 0 utca2 C 25 0 kozter2 C 8 0 hazszam2 C 5 0 "
               "epulet2 C 2 0 lepcso2 C 2 0 emelet2 C 5 0 ajto2 C 2 0");

  RT_LINE();
  rt::OpenOptions excl;
  excl.shared = false;
  // Runs only when the table can be opened exclusively; otherwise the copy is skipped.
  if (rt.areas().use("vallal", excl)) {
    // An empty mailing address is taken from the seat address.
    static const char* const kParts[] = {"IRSZAM", "HELYSEG", "UTCA",   "KOZTER", "HAZSZAM",
                                         "EPULET", "LEPCSO",  "EMELET", "AJTO"};
    rt::WorkArea& a = rt.areas().used();
    for (a.goTop(); !a.eof(); a.skip(1)) {
      auto get = [&](const std::string& n) {
        int p = a.fieldPos(n);
        // A field the table lacks reads as "", which counts as empty.
        return p ? a.get(p - 1) : rt::Value::str("");
      };
      // A record is left alone when any of postcode, town or street of the second address has
      // content; otherwise each of the nine parts present in both forms is copied over.
      if (!isEmpty(get("IRSZAM2")) || !isEmpty(get("HELYSEG2")) || !isEmpty(get("UTCA2"))) continue;
      for (const char* part : kParts) {
        int from = a.fieldPos(part), to = a.fieldPos(std::string(part) + "2");
        if (from && to) a.put(to - 1, a.get(from - 1));
      }
    }
    rt.areas().close();
  }

  appendFields(rt, orbek,
               "ekhohat C 1 0 ekho1n N 9 0 ekho2n N 9 0 ekho3n N 9 0 ekho4n N 9 0 "
               "ekho1beg N 9 0 ekho1_eg N 9 0 ekho2beg N 9 0 ekho2_eg N 9 0 "
               "ekho3beg N 9 0 ekho3_eg N 9 0");
  addListedFields(rt);

  RT_LINE();
  rt::OpenOptions asOrbek = excl;
  asOrbek.alias = "ORBEK";
  // Opened exclusively under the alias ORBEK; both fields must exist.
  if (rt.areas().use(orbek, asOrbek)) {
    rt::WorkArea& a = rt.areas().used();
    int polg = a.fieldPos("ALLAMPOLG"), kod = a.fieldPos("ALLAMKOD");
    if (polg && kod) {
      for (a.goTop(); !a.eof(); a.skip(1)) {
        rt::Value p = a.get(polg - 1);
        // Upper-cased citizenship starting with "MAGYAR" and an empty code gets "HU".
        if (p.isStr() && rt::cp::upper(p.asStr()).rfind("MAGYAR", 0) == 0 &&
            isEmpty(a.get(kod - 1)))
          a.put(kod - 1, rt::Value::str("HU"));
      }
    }
    rt.areas().close();
  }

  std::string eltar = "kedvtipus C 1 0 eltjogc C 1 0";
  // Appends " eltkod01 C 1 0" through " eltkod12 C 1 0".
  for (int m = 1; m <= 12; ++m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " eltkod%02d C 1 0", m);
    eltar += buf;
  }
  appendFields(rt, "eltar" + ev, eltar);
  // Each call changes the first field whose name begins with the given text, in structure order.
  MEZOHMOD(rt, orbek, "oszt16", 'N', 10, 0);
  MEZOHMOD(rt, orbek, "oszt16p", 'N', 10, 0);

  RT_LINE();
  // Closes the current area before INDEXELES opens the tables itself.
  rt.areas().close();
  INDEXELES(rt);
}

}  // namespace store
