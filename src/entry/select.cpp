// The selections of the printouts, the take-over and the ÁNYK files: the
// company picker with its marks in `vallal`, the print-range dialog, and
// the file-name part made from a name.
#include <memory>

#include "calc/checks.h"
#include "entry/entry.h"
#include "entry/forms.h"
#include "entry/list.h"
#include "entry/list_internal.h"
#include "runtime/core/codepage.h"
#include "runtime/lang/expr.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/get.h"
#include "toolkit/windows.h"

namespace entry {

using namespace rt::literals;

namespace {

// The mark a picked company gets in FLAG. The space key in UGYFELVFN swaps between this and a
// single blank, and a FLAG that trims to empty counts as unmarked.
const rt::Bytes kMark = "\xFE";  // "■"

// The marks are written to a table the caller may hold shared: then they
// are written under the file lock, taken once for the whole pick.
struct FlagWriter {
  rt::WorkArea& v;
  // The 1-based position of FLAG, or 0 when the table has no such field. Every read and write uses
  // pos - 1.
  int pos;
  // True only when this writer took the file lock itself. The destructor then releases only its
  // own lock and leaves a lock the caller already held in place.
  bool took = false;
  explicit FlagWriter(rt::WorkArea& a) : v(a), pos(a.fieldPos("FLAG")) {
    // The lock is requested only for a shared table not yet file-locked. When flock fails, took
    // stays false and usable() turns every write into a no-op.
    if (v.dbf().shared() && !v.dbf().fileLocked()) took = v.flock();
  }
  ~FlagWriter() {
    if (took) {
      // Flushed before unlocking, so the marks reach the file while the lock still covers them.
      v.flush();
      v.unlock();
    }
  }
  // Writes are allowed only when FLAG exists and the table is either exclusive or file-locked.
  bool usable() const { return pos > 0 && (!v.dbf().shared() || v.dbf().fileLocked()); }
  void set(const rt::Bytes& mark) {
    // At eof there is no record to write, so the call does nothing.
    if (usable() && !v.eof()) v.put(pos - 1, rt::Value::str(mark));
  }
  rt::Bytes get() const {
    rt::Value f = pos > 0 ? v.get(pos - 1) : rt::Value();
    return f.isStr() ? f.asStr() : rt::Bytes();
  }
  void setAll(const rt::Bytes& mark) {
    // The walk leaves the record pointer at eof, so callers goTop afterwards, as UGYFELVAL and the
    // M key do.
    for (v.goTop(); !v.eof(); v.skip(1)) set(mark);
    v.flush();
  }
};

rt::Bytes fieldText(rt::WorkArea& a, const char* name) {
  int p = a.fieldPos(name);
  // A missing field (position 0) and eof both give empty text, so a caller never reads past the
  // last record.
  if (!p || a.eof()) return {};
  rt::Value f = a.get(p - 1);
  return f.isStr() ? f.asStr() : rt::Bytes();
}

// The VALID of a company-code field: the code zero-filled (JOBBZERO).
bool zeroFilled(rt::Runtime& rt, rt::Get& g) {
  rt::Value v = g.varGet(rt);
  // The result of calc::jobbZero is written back into the field. The VALID always returns true, so
  // it never keeps the cursor in the field.
  if (v.isStr()) g.varPut(rt, rt::Value::str(calc::jobbZero(v.asStr())));
  return true;
}

// T in the picker: the companies of a code range marked, earlier marks
// kept.
void markRange(rt::Runtime& rt, FlagWriter& fw) {
  rt::Screen& s = rt.screen();
  toolkit::WOPENC(rt, 10, 20, 14, 60, rt::frame::kSingle);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  s.say(top + 1, left + 5, "Ügyfél: 999-tól  999-ig"_852);
  rt::Bytes from(3, ' '), to(3, ' ');
  rt::GetList fields;
  // Each get is bound to the local `from` or `to`, so readModal writes the typed codes straight
  // into them.
  for (auto [col, name, var] : {std::tuple{13, "KVKOD1", &from}, std::tuple{22, "KVKOD2", &to}}) {
    rt::GetDef g = rt::bytesGet(top + 1, left + col, name, *var, "@K");
    g.valid = zeroFilled;
    fields.push_back(std::make_shared<rt::Get>(rt, g));
  }
  for (auto& g : fields) g->display(rt);
  rt.gets().readModal(fields);
  rt::WorkArea& v = fw.v;
  // VKOD is compared bytewise with both ends. With 005 and 012, code 007 is marked and 013 is not.
  // When `from` is above `to`, nothing is marked. Existing marks are never cleared.
  for (v.goTop(); !v.eof(); v.skip(1)) {
    rt::Bytes k = fieldText(v, "VKOD");
    if (k >= from && k <= to) fw.set(kMark);
  }
  v.flush();
  // The browse redraws from the top after the Refresh that follows.
  v.goTop();
  toolkit::WCLOSEC(rt);
}

// UGYFELVFN is called by dbedit without the writer. It finds the running picker's FlagWriter here,
// through the runtime extension.
struct PickerState {
  FlagWriter* flags = nullptr;
};

FlagWriter* activeFlags(rt::Runtime& rt) {
  // Null when no picker is running; UGYFELVFN then aborts the browse.
  return rt.extension<PickerState>().flags;
}

void ensure(rt::Runtime& rt, const char* name, rt::Value init) {
  // An existing memvar keeps its value; only a missing name is created.
  if (!rt.memvars().find(name)) rt.memvars().assign(name, std::move(init));
}

void printRange(rt::Runtime& rt, std::string_view kind) {
  RT_ROUTINE(rt, "KIKNEK");
  rt::Memvars& m = rt.memvars();
  rt::WorkAreas& areas = rt.areas();
  // When PPP is not blank, no dialog is shown. Both range ends become the VKOD of the current
  // vallal record, or empty when there is no vallal area.
  if (!detail::trim(detail::memText(rt, "PPP")).empty()) {
    rt::Bytes vkod;
    if (int n = areas.lookup("vallal")) vkod = fieldText(*areas.area(n), "VKOD");
    m.assign("KVKOD1", rt::Value::str(vkod));
    m.assign("KVKOD2", rt::Value::str(vkod));
    return;
  }
  // The kind chooses the extra fields. JOV adds the tax ID, the start page and the M30 question;
  // EKHO adds only the tax ID; any other kind asks just the company range.
  bool jov = kind == "JOV", ekho = kind == "EKHO";
  rt::Screen& s = rt.screen();
  std::string oldColor = s.setColor("N/W,W/N,N,N,N/W");
  // The JOV window starts at row 6 instead of 10 to make room for its extra rows.
  toolkit::WOPENC(rt, jov ? 6 : 10, 15, 19, 65, rt::frame::kDouble);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  // The interior width, inclusive of both edge offsets; the title is centred in it.
  int inner = toolkit::WOFFMAX(rt, 4) - left + 1;
  rt::Bytes title = jov    ? "Jövedelemigazolás nyomtatása:"_852
                    : ekho ? "Ekho igazolás nyomtatása:"_852
                           : rt::Bytes(kind) + " sz. lista nyomtatása:"_852;
  s.say(top + 1, left, detail::padc(title, static_cast<size_t>(inner)));

  // The range the companies present now span: set at start-up only, it
  // would stay empty after the first take-over of a fresh installation.
  rt::Bytes lowest, highest;
  companyRange(rt, lowest, highest);
  // When there are no companies, each end is three blanks, the width of a company code.
  m.assign("KVKOD1", rt::Value::str(lowest.empty() ? rt::Bytes(3, ' ') : lowest));
  m.assign("KVKOD2", rt::Value::str(highest.empty() ? rt::Bytes(3, ' ') : highest));

  rt::GetList fields;
  // Each field is displayed as it is added, so every field is visible before the modal read
  // starts.
  auto add = [&](rt::GetDef g) {
    fields.push_back(std::make_shared<rt::Get>(rt, std::move(g)));
    fields.back()->display(rt);
  };
  // Rows are relative to the window top. Companies sit on row 3, the tax ID on rows 5 and 6, the
  // start page on row 8 and the M30 question on row 10.
  int row = 3;
  s.say(top + row, left + 14, "Cég:    -tól     -ig"_852);
  for (auto [col, name] : {std::pair{19, "KVKOD1"}, std::pair{28, "KVKOD2"}}) {
    rt::GetDef g = rt::memvarGet(top + row, left + col, name, "@K");
    g.valid = zeroFilled;
    add(std::move(g));
  }
  if (jov || ekho) {
    row += 2;
    s.say(top + row, left + 3, "Adóazonosító (F1, ha üres, nem vizsgálja):"_852);
    ++row;
    rt::Bytes psz = detail::memText(rt, "PSZ");
    // The PSZ memvar, when set, replaces the default picture.
    add(rt::memvarGet(top + row, left + 19, "KSZEMSZAM", psz.empty() ? "@KR XXXXXXXXXX" : psz));
  }
  if (jov) {
    row += 2;
    rt::Bytes label = "Kezdő oldal:"_852;
    s.say(top + row, left + 14, label);
    rt::Bytes pz4 = detail::memText(rt, "PZ4");
    // The field starts one column after the label, whatever the label's length in bytes.
    add(rt::memvarGet(top + row, left + 14 + static_cast<int>(label.size()) + 1, "KEZDOLD",
                      pz4.empty() ? "@Z 9999" : pz4));
    row += 2;
    label = "ÁNYK "_852 + detail::memText(rt, "EV") + "M30 XML fájlok létrehozása [I/N]:"_852;
    s.say(top + row, left + 3, label);
    rt::GetDef g =
        rt::memvarGet(top + row, left + 3 + static_cast<int>(label.size()) + 1, "KELLM30XML", "!");
    const std::vector<rt::Bytes> lines = {
        "", "Nem kötelező az M30 igazolást az ÁNYK nyomtatvánnyal kinyomtatni."_852,
        "     A program által kinyomtatott nyomtatvány is megfelelő."_852};
    // The entry fields' hint box, open while the cursor is in the field.
    g.when = [lines](rt::Runtime& r, rt::Get&) { return GET_MESS(r, "be", lines, 21, 6, "n/w"); };
    g.valid = [](rt::Runtime& r, rt::Get& get) {
      rt::Value v = get.varGet(r);
      bool ok = v.isStr() && (v.asStr() == "I" || v.asStr() == "N");
      if (ok || r.keyboard().lastKey() == rt::key::Up) GET_MESS(r, "ki");
      return ok || r.keyboard().lastKey() == rt::key::Up;
    };
    add(std::move(g));
  }
  RT_LINE();
  rt.gets().readModal(fields);
  // Closes the hint box once the read ends, even if it ended while the cursor stood in the M30
  // field.
  GET_MESS(rt, "ki");
  toolkit::WCLOSEC(rt);
  s.setColor(oldColor);
}

}  // namespace

// Scans vallal for the bytewise lowest and highest non-blank VKOD and also stores them in KMINVKOD
// and KMAXVKOD. With 010, 003, a blank code and 120, the result is 003 and 120. With no vallal
// area or no VKOD field, both outputs are empty and the memvars are left untouched.
void companyRange(rt::Runtime& rt, rt::Bytes& lowest, rt::Bytes& highest) {
  lowest.clear();
  highest.clear();
  rt::WorkAreas& areas = rt.areas();
  int n = areas.lookup("vallal");
  if (!n) return;
  rt::WorkArea& v = *areas.area(n);
  int pos = v.fieldPos("VKOD");
  if (!pos) return;
  // The caller's record is saved so the scan leaves its position unchanged.
  uint32_t rec = v.recno();
  bool any = false;
  for (v.goTop(); !v.eof(); v.skip(1)) {
    rt::Value f = v.get(pos - 1);
    if (!f.isStr() || detail::trim(f.asStr()).empty()) continue;
    const rt::Bytes& k = f.asStr();
    if (!any || k < lowest) lowest = k;
    if (!any || k > highest) highest = k;
    any = true;
  }
  v.goTo(rec);
  rt.memvars().assign("KMINVKOD", rt::Value::str(lowest));
  rt.memvars().assign("KMAXVKOD", rt::Value::str(highest));
}

// Clears every mark first, so each pick starts with nothing chosen. It returns true in every case;
// the caller tells Esc apart through lastKey.
bool UGYFELVAL(rt::Runtime& rt, int top, int left, int bottom, int right) {
  RT_ROUTINE(rt, "UGYFELVAL");
  rt::WorkAreas& areas = rt.areas();
  rt::Screen& s = rt.screen();
  int prev = areas.current();
  std::string oldColor = s.setColor("n/w,w/n");
  // Centres the 35-column list. With left 15 and right 65 the list starts at 15 + (50 - 35) / 2 =
  // 22.
  int listLeft = left + ((right - left) - 35) / 2;
  areas.select("vallal");
  rt::WorkArea& v = areas.used();
  uint32_t rec = v.recno();
  FlagWriter fw(v);
  fw.setAll(" ");
  v.goTop();
  toolkit::WOPENC(rt, top, left, bottom, right, rt::frame::kSingle, "Ügyfél kiválasztás"_852);
  s.say(bottom - 2, left + 3, "Kiválasztás - szóköz  Mindegyik - M  Kész - K"_852);
  s.say(bottom - 1, left + 3, "Tól - ig    - T"_852);
  long count = 0;
  // The record count decides whether the indicator under the list is shown. With top 4 and bottom
  // 22 the list has rows 5 to 18, so it shows above 14 records.
  for (v.goTop(); !v.eof(); v.skip(1)) ++count;
  v.goTop();
  s.say(bottom - 4, listLeft - 2, count > (bottom - top) - 4 ? "\x19" : " ",
        rt::color::parsePair("n/w").value_or(0x70));

  rt::BrowseOptions o;
  o.top = top + 1;
  o.left = listLeft;
  o.bottom = bottom - 4;
  o.right = listLeft + 35;
  o.headSep = "";
  o.colSep = " ";
  // The widths 3 + 30 + 1, plus two one-column separators, make 36 columns. That matches left
  // through left + 35 inclusive.
  for (auto [name, width] : {std::pair{"vkod", 3}, std::pair{"vnev", 30}, std::pair{"flag", 1}}) {
    rt::BrowseColumn c = rt::BrowseColumn::fromBlock(rt::compile(rt, name), "");
    c.width = width;
    o.columns.push_back(std::move(c));
  }
  o.fn = [](rt::Runtime& r, int mode, int col) { return UGYFELVFN(r, mode, col); };
  PickerState& st = rt.extension<PickerState>();
  // The outer picker's writer is kept and put back by Back's destructor, even when dbedit leaves
  // by exception.
  FlagWriter* outer = st.flags;
  st.flags = &fw;
  {
    struct Back {
      PickerState& st;
      FlagWriter* outer;
      ~Back() { st.flags = outer; }
    } back{st, outer};
    rt::WorkAreaSource src(v);
    RT_LINE();
    rt::dbedit(rt, src, std::move(o));
  }
  v.flush();
  // A zero record number means there was no position to return to.
  if (rec) v.goTo(rec);
  toolkit::WCLOSEC(rt);
  areas.select(prev);
  s.setColor(oldColor);
  return true;
}

int UGYFELVFN(rt::Runtime& rt, int mode, int /*column*/) {
  // Only key exceptions are handled; every other browse mode just continues.
  if (mode != rt::de::Exception) return rt::de::Continue;
  FlagWriter* fw = activeFlags(rt);
  if (!fw) return rt::de::Abort;
  int k = rt.keyboard().lastKey();
  switch (k) {
    case 'K':
    case 'k':
    case rt::key::Esc:
      return rt::de::Abort;
    case ' ':
      if (fw->v.eof()) return rt::de::Continue;
      // Toggles the current row's mark, so a second space unmarks it.
      fw->set(detail::trim(fw->get()).empty() ? kMark : rt::Bytes(" "));
      fw->v.flush();
      // The row is read again so that the mark shows at once.
      return rt::de::Refresh;
    case 'M':
    case 'm':
      fw->setAll(kMark);
      // setAll left the pointer at eof, so the browse is moved back to the top.
      fw->v.goTop();
      return rt::de::Refresh;
    case 'T':
    case 't':
      markRange(rt, *fw);
      return rt::de::Refresh;
    default:
      return rt::de::Continue;
  }
}

// Ensures the five result memvars exist with blank defaults, then runs the dialog that fills them.
void KIKNEK(rt::Runtime& rt, std::string_view kind) {
  // The results belong to the caller: made visible in its frame when it has
  // not declared them.
  ensure(rt, "KVKOD1", rt::Value::str(rt::Bytes(3, ' ')));
  ensure(rt, "KVKOD2", rt::Value::str(rt::Bytes(3, ' ')));
  ensure(rt, "KSZEMSZAM", rt::Value::str(rt::Bytes(10, ' ')));
  ensure(rt, "KEZDOLD", rt::Value::integer(1));
  ensure(rt, "KELLM30XML", rt::Value::str("N"));
  printRange(rt, kind);
}

// Drops dots, keeps at most 15 bytes, removes quotes, slashes and characters refused in file
// names, writes & as és and a space as an underscore. "Alfa & Beta Kft." becomes
// "Alfa_és_Beta_Kft". The length limit applies before the & is expanded.
rt::Bytes CEGNEVTISZ(std::string_view name852) {
  rt::Bytes s;
  for (char c : detail::rtrim(name852))
    if (c != '.') s += c;
  s = s.substr(0, 15);
  rt::Bytes out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == '\'' || c == '"') continue;
    // Refused in a file name by some file system: the name would not be
    // created, or would name something else.
    if (u < 32 || u == 127 || c == ':' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|')
      continue;
    if (c == '&')
      out += "és"_852;
    else if (c == ' ')
      out += '_';
    else
      out += c;
  }
  return out;
}

void registerListFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  // A missing or non-numeric argument takes the default. The picker defaults 4, 15, 22, 65 match
  // the call in APEHFLOPPY.
  auto num = [](rt::Args a, size_t i, int dflt) {
    return i < a.size() && a[i].isNum() ? static_cast<int>(a[i].asNum()) : dflt;
  };
  auto text = [](rt::Args a, size_t i) {
    return i < a.size() && a[i].isStr() ? a[i].asStr() : rt::Bytes();
  };
  f.add("UGYFELVAL", [num](rt::Runtime& r, rt::Args a) {
    return rt::Value::logical(
        UGYFELVAL(r, num(a, 0, 4), num(a, 1, 15), num(a, 2, 22), num(a, 3, 65)));
  });
  f.add("KIKNEK", [text](rt::Runtime& r, rt::Args a) {
    KIKNEK(r, text(a, 0));
    return rt::Value();
  });
  f.add("CEGNEVTISZ",
        [text](rt::Runtime&, rt::Args a) { return rt::Value::str(CEGNEVTISZ(text(a, 0))); });
  f.add("DBEDFELV", [](rt::Runtime& r, rt::Args) { return rt::Value::logical(DBEDFELV(r)); });
}

}  // namespace entry
