/*
 * Changes the structure and index files of the system's tables. A structure change reads the
 * structure through an exclusive open, edits it in memory, rebuilds the table with
 * restructureTable and deletes the table's index files so INDEXELES recreates them.
 * addListedFields parses the optional ujmezok.txt by fixed columns and passes its fields, plus 24
 * fixed ones, to UJMEZOINSA for the person table. VANINDEX builds missing index files, and IDXJO
 * checks key uniqueness for entry forms, putting back order, record and cursor afterwards.
 */
#include "store/upgrade.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "platform/file.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/lang/expr.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"
#include "store/netuse.h"
#include "toolkit/kerdez.h"

namespace store {

using namespace rt::literals;

namespace {

// When the last key equals this code, IDXJO passes without checking.
constexpr int kUp = 5;

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Field names compare upper-cased over 10 characters.
std::string fieldKey(std::string_view name) {
  // Cut to 10 characters, upper-cased, trailing spaces dropped: "abcdefghijkl" gives "ABCDEFGHIJ".
  std::string k = rt::cp::upper(name.substr(0, std::min<size_t>(name.size(), 10)));
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return k;
}

// A message on row 24 for as long as the object lives; the row comes back.
class Row24 {
 public:
  // Saves row 24, columns 0 to 79, before writing; copying is deleted so the row is restored
  // exactly once.
  Row24(rt::Runtime& rt, std::string_view text852)
      : rt_(rt), saved_(rt.screen().save(24, 0, 24, 79)) {
    rt.screen().say(24, 0, text852);
  }
  ~Row24() { rt_.screen().restore(24, 0, 24, 79, saved_); }
  Row24(const Row24&) = delete;
  Row24& operator=(const Row24&) = delete;

 private:
  rt::Runtime& rt_;
  rt::Bytes saved_;
};

// The structure of a table, read through an exclusive open of the current
// area; false when another seat has it.
bool readStructure(rt::Runtime& rt, const std::string& table, rt::Structure& out) {
  rt::OpenOptions o;
  o.shared = false;
  if (!rt.areas().use(table, o)) return false;
  out = rt::structureOf(rt.areas().used());
  // Closes the area again; the rebuild works on the file, not the open table.
  rt.areas().close();
  return true;
}

// An index that stays would be trusted with record numbers that no longer
// hold: the operator is told which.
bool removeIndexFiles(rt::Runtime& rt, std::string_view table) {
  for (const std::string& f : indexFilesOf(rt, table)) {
    std::string p = rt::hostPath(rt, f);
    // Missing files are skipped; the first that cannot be removed is noted as stale, reported, and
    // ends the loop with false, leaving the rest untried.
    if (!platform::exists(p) || platform::removeFile(p)) continue;
    rt.areas().noteIndexLeftStale();
    toolkit::KERDEZ(rt, rt::cp::fromUtf8(f) + " fájl nem törölhető"_852, {"Kilépés"_852});
    return false;
  }
  return true;
}

// Rebuilds the table with the new structure (atomic replace; see
// restructureTable) and drops its index files, whose record numbers no
// longer hold once deleted records are gone.
bool rebuild(rt::Runtime& rt, const std::string& table, const rt::Structure& s) {
  // A stale scratch table of an interrupted rebuild goes first.
  std::string temp = rt::hostPath(rt, "temp.dbf");
  if (platform::exists(temp)) platform::removeFile(temp);
  // When the restructure fails, the index files are kept.
  if (!rt::restructureTable(rt, rt::tablePath(rt, table), s)) return false;
  return removeIndexFiles(rt, table);
}

rt::Bytes toBytes(int n) {
  return rt::Bytes(std::to_string(n));
}

}  // namespace

std::string yearSuffix(rt::Runtime& rt) {
  // EV when it is a non-empty string, otherwise "21".
  if (rt::Value* v = rt.memvars().find("EV"); v && v->isStr() && !v->asStr().empty())
    return v->asStr();
  return "21";
}

std::vector<std::string> indexFilesOf(rt::Runtime& rt, std::string_view table) {
  std::string t = lowerAscii(table);
  // For "orbek21" with EV "21" this gives orbek21.ntx, orbek212.ntx and orbek2.ntx.
  std::vector<std::string> out{t + ".ntx", t + "2.ntx"};
  // The payroll import's own order of the person table.
  if (t == "orbek" + yearSuffix(rt)) out.push_back("orbek2.ntx");
  return out;
}

bool UJMEZOINSA(rt::Runtime& rt, const std::string& table, const std::vector<NewField>& fields) {
  RT_ROUTINE(rt, "UJMEZOINSA");
  rt::Structure s;
  if (!readStructure(rt, table, s)) return false;
  size_t before = s.size();
  for (const NewField& f : fields) {
    std::string key = fieldKey(f.name);
    bool present = false;
    // Compared through fieldKey, so letter case, trailing spaces and characters past the tenth do
    // not matter; a name repeated in fields is added once, since the first copy is already in s.
    for (const rt::FieldDef& d : s) present = present || fieldKey(d.name) == key;
    if (present) continue;
    rt::FieldDef d;
    d.name = key;
    d.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    d.len = f.len;
    d.dec = f.dec;
    s.push_back(d);
  }
  // Nothing added means no message, no rebuild and no index removal.
  if (s.size() == before) return true;
  RT_LINE();
  Row24 note(rt, "Új mező a "_852 + table + " állományba..."_852);
  return rebuild(rt, table, s);
}

bool MEZOHMOD(rt::Runtime& rt, const std::string& table, std::string_view field, char /*type*/,
              int len, int dec) {
  RT_ROUTINE(rt, "MEZOHMOD");
  rt::Structure s;
  if (!readStructure(rt, table, s)) return false;
  rt::Bytes prefix = rt::cp::upper(field);
  for (rt::FieldDef& d : s) {
    // Stored names are matched against the upper-cased prefix; the type argument is ignored.
    if (d.name.compare(0, prefix.size(), prefix) != 0) continue;
    // Already at that width and decimals: true without a rebuild.
    if (d.len == len && d.dec == dec) return true;
    RT_LINE();
    Row24 note(rt, "Mezőhossz módosítás...."_852 + table + " : " + rt::Bytes(field));
    d.len = len;
    d.dec = dec;
    return rebuild(rt, table, s);
  }
  return true;
}

bool parseUjmezokLine(std::string_view line, NewField& out) {
  // Only the first 70 characters count; trailing CR, LF and byte 26 are removed.
  line = line.substr(0, std::min<size_t>(line.size(), 70));
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == 26))
    line.remove_suffix(1);
  auto cols = [&](size_t from, size_t n) {  // 1-based columns, clipped to the line
    // A start column past the line's end gives an empty column.
    if (from - 1 >= line.size()) return std::string_view();
    return line.substr(from - 1, std::min(n, line.size() - (from - 1)));
  };
  auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  std::string_view name = trim(cols(1, 10));
  // Name from columns 1-10, trimmed; a letter first, then letters, digits or underscores.
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  std::string_view type = cols(12, 1);
  if (type.size() != 1) return false;
  char t = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  if (t != 'C' && t != 'N' && t != 'D' && t != 'L') return false;
  // Width from columns 15-16, trimmed, digits only: " 9" gives 9.
  std::string_view width = trim(cols(15, 2));
  if (width.empty()) return false;
  int len = 0;
  for (char c : width) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    len = len * 10 + (c - '0');
  }
  std::string_view decs = cols(19, 1);
  int dec = 0;
  // Decimals from column 19; blank or absent gives 0.
  if (!decs.empty() && decs[0] != ' ') {
    if (!std::isdigit(static_cast<unsigned char>(decs[0]))) return false;
    dec = decs[0] - '0';
  }
  if (len < 1) return false;
  if (t == 'D' && (len != 8 || dec)) return false;
  if (t == 'L' && (len != 1 || dec)) return false;
  if (t == 'C' && dec) return false;
  // Numeric decimals need room for two more characters: N 4 2 passes, N 3 2 fails.
  if (t == 'N' && dec && dec > len - 2) return false;
  // Whatever the table engine would refuse to create is no field either.
  rt::Structure one(1);
  one[0].name = std::string(name);
  one[0].type = t;
  one[0].len = len;
  one[0].dec = dec;
  rt::DbfError e;
  if (!rt::checkStructure(one, e)) return false;
  // Stored lower-case; UJMEZOINSA upper-cases names anyway.
  out.name = lowerAscii(name);
  out.type = t;
  out.len = len;
  out.dec = dec;
  return true;
}

bool addListedFields(rt::Runtime& rt) {
  RT_ROUTINE(rt, "UJMEZOK");
  std::string path = rt::hostPath(rt, "ujmezok.txt");
  // No file: nothing to do, true.
  if (!platform::exists(path)) return true;
  std::string text;
  if (!platform::readWholeFile(path, text)) {
    // Read as empty it would add nothing without a word.
    RT_LINE();
    toolkit::KERDEZ(
        rt,
        std::vector<rt::Bytes>{"ujmezok.txt fájl olvasási hiba"_852, "Új mező nem került be."_852},
        {"Tovább"_852});
    return false;
  }
  // Text from the first byte 26 on is dropped.
  if (size_t eof = text.find('\x1a'); eof != std::string::npos) text.resize(eof);
  std::vector<NewField> fields;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Blank lines are skipped but still counted in the reported line number.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    NewField f;
    // The first bad line stops everything; no field is added.
    if (!parseUjmezokLine(line, f)) {
      RT_LINE();
      toolkit::KERDEZ(rt,
                      std::vector<rt::Bytes>{
                          "Hibás sor az ujmezok.txt fájlban: "_852 + toBytes(number) + ". sor"_852,
                          "Új mező nem került be."_852},
                      {"Tovább"_852});
      return false;
    }
    fields.push_back(f);
  }
  // hazho101..hazho112 and hazho201..hazho212 follow the file's fields.
  for (int half = 1; half <= 2; ++half)
    for (int month = 1; month <= 12; ++month) {
      char name[16];
      std::snprintf(name, sizeof name, "hazho%d%02d", half, month);
      fields.push_back({name, 'C', 1, 0});
    }
  return UJMEZOINSA(rt, "orbek" + yearSuffix(rt), fields);
}

bool VANINDEX(rt::Runtime& rt, const std::string& table, std::string_view key1,
              std::string_view key2) {
  RT_ROUTINE(rt, "VANINDEX");
  auto missing = [&rt](const std::string& file) {
    return !platform::exists(rt::tablePath(rt, file, ".ntx"));
  };
  // An open failure returns false before the second index is tried.
  if (missing(table)) {
    RT_LINE();
    if (!rt.areas().use(table)) return false;
    rt.areas().used().createIndex(table, key1);
  }
  if (!key2.empty() && missing(table + "2")) {
    RT_LINE();
    // The table is opened again before the second index is built.
    if (!rt.areas().use(table)) return false;
    rt.areas().used().createIndex(table + "2", key2);
  }
  return true;
}

void INDEXELES(rt::Runtime& rt) {
  RT_ROUTINE(rt, "INDEXELES");
  std::string ev = yearSuffix(rt);
  VANINDEX(rt, "vallal", "vkod");
  VANINDEX(rt, "eltar" + ev, "vkod+szemszam");
  VANINDEX(rt, "orbek" + ev, "vkod+HUNGORD(nev)", "vkod+szemszam+nyilat");
}

void UJRAINDEX(rt::Runtime& rt) {
  // Closes every area and selects area 1 before dropping and rebuilding.
  rt.areas().closeAll();
  rt.areas().select(1);
  dropIndexes(rt);
  INDEXELES(rt);
}

bool IDXJO(rt::Runtime& rt, std::string_view keyExpr, int order) {
  RT_ROUTINE(rt, "IDXJO");
  rt::Keyboard& kb = rt.keyboard();
  if (kb.lastKey() == kUp) return true;
  rt::Bytes expr(keyExpr);
  // Empty expression: the active entry field's variable name.
  if (expr.empty()) expr = rt.gets().readVar();
  rt::WorkArea& a = rt.areas().used();
  int oldOrder = a.order();
  int row = rt.screen().row(), col = rt.screen().col();
  rt::Value* adding = rt.memvars().find("FELVITEL");
  bool isNew = adding && adding->isLogical() && adding->asLogical();
  // When adding, recCount+1 is a number no existing record has, so any match is a duplicate.
  uint32_t edited = isNew ? a.recCount() + 1 : a.recno();
  a.setOrder(order);
  bool duplicate = false;
  // Order 0 after setOrder, or an empty expression, skips the check.
  if (a.order() != 0 && !expr.empty()) {
    RT_LINE();
    rt::Value key = rt::evalText(rt, expr);
    // Entries with the sought key are scanned; the edited record itself is passed over, any other
    // ends the scan as a duplicate.
    if (a.seek(key, false)) {
      rt::Bytes want = a.currentKey(a.order());
      while (!a.eof() && a.currentKey(a.order()) == want) {
        if (a.recno() != edited) {
          duplicate = true;
          break;
        }
        a.skip(1);
      }
    }
  }
  if (duplicate) {
    // Pending keys are discarded before the message.
    kb.clear();
    toolkit::KERDEZ(rt, "Ez már volt. Nem lehet újra felvinni !"_852, {"OK"});
  }
  a.setOrder(oldOrder);
  // Adding: positions past the last record; editing: back on the edited record.
  if (isNew) {
    a.goBottom();
    if (!a.eof()) a.skip(1);
  } else {
    a.goTo(edited);
  }
  rt.screen().setPos(row, col);
  return !duplicate;
}

void registerUpgradeFunctions(rt::Runtime& rt) {
  rt.functions().add("IDXJO", [](rt::Runtime& r, rt::Args a) {
    // A non-string first argument gives the active field's name; a non-numeric second gives order
    // 1.
    rt::Bytes key = a.size() > 0 && a[0].isStr() ? a[0].asStr() : rt::Bytes();
    int order = a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].asNum()) : 1;
    return rt::Value::logical(IDXJO(r, key, order));
  });
  rt.functions().add("INDEXELES", [](rt::Runtime& r, rt::Args) {
    INDEXELES(r);
    return rt::Value::nil();
  });
}

}  // namespace store
