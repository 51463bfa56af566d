// The context help of F1 and the version window of Alt+V.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/file.h"
#include "runtime/core/codepage.h"
#include "runtime/lang/expr.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/keydecode.h"
#include "runtime/term/screen.h"
#include "runtime/ui/browse.h"
#include "shell/shell.h"
#include "toolkit/errorsys.h"
#include "toolkit/reade.h"
#include "toolkit/windows.h"

namespace shell {

using namespace rt::literals;

namespace {

// Key code handed to setKey: HELP clears this hot key while it runs and gives the previous handler
// back when it ends.
constexpr int kF1 = 28;
// Size of each F1, F2 and F3 array, and so the most browse columns the loop below can build.
constexpr size_t kColumns = 20;

// The company list of a company-code field: Enter types the chosen code.
void companyList(rt::Runtime& rt) {
  rt::WorkAreas& areas = rt.areas();
  int prev = areas.current();
  areas.select("vallal");
  rt::WorkArea& v = areas.used();
  // The company form may be editing a record of this very table, and
  // stores where the pointer stands.
  uint32_t rec = v.recno();

  // The column table, as the record browser declares it.
  rt::Memvars& m = rt.memvars();
  // Each name becomes a private memvar holding a fresh array of kColumns entries; the asArray
  // reads below depend on these declarations.
  for (const char* name : {"F1", "F2", "F3"})
    m.declarePrivate(name, rt::Value::array(rt::Array(kColumns)));
  toolkit::TABLA(rt, 1, rt::Value::str("vkod"), rt::Value::str(""), rt::Value::str("Kód"_852));
  toolkit::TABLA(rt, 2, rt::Value::str("vnev"), rt::Value::str(""), rt::Value::str("Név"_852));
  toolkit::TABLA(rt, 3, rt::Value::str("helyseg"), rt::Value::str(""), rt::Value::str("Cim"));

  toolkit::DOBOZ(rt, 2, 1, 22, 77);
  rt::BrowseOptions o;
  o.top = 3;
  o.left = 2;
  o.bottom = 21;
  o.right = 76;
  o.headSep = "─"_852;
  const rt::Array& f1 = *m.find("F1")->asArray();
  const rt::Array& f2 = *m.find("F2")->asArray();
  const rt::Array& f3 = *m.find("F3")->asArray();
  // Columns are taken in order until the first F1 entry that is not a non-empty string; a
  // non-string F2 or F3 entry is passed on as empty text.
  for (size_t i = 0; i < kColumns && f1[i].isStr() && !f1[i].asStr().empty(); ++i)
    o.columns.push_back(rt::BrowseColumn::fromBlock(rt::compile(rt, f1[i].asStr()),
                                                    f3[i].isStr() ? f3[i].asStr() : rt::Bytes(),
                                                    f2[i].isStr() ? f2[i].asStr() : rt::Bytes()));
  // HDBFUNC decides what a key does in the browse: Enter and Esc end it.
  o.fn = [](rt::Runtime& r, int mode, int col) { return HDBFUNC(r, mode, col); };
  rt::WorkAreaSource src(v);
  rt::dbedit(rt, src, std::move(o));

  // Whatever filter the table has is dropped and the saved record made current again, so the
  // company form finds the pointer where it left it.
  v.clearFilter();
  v.goTo(rec);
  areas.select(prev);
}

// The person picker of a tax-identifier field; the record the form may be
// editing is current again afterwards.
void personPicker(rt::Runtime& rt) {
  // The picker is looked up among registered native functions at run time; when none is
  // registered, the not-yet-available notice is shown instead.
  const rt::NativeFn* picker = rt.functions().find("M30VAL");
  if (!picker) {
    notYetAvailable(rt);
    return;
  }
  rt::WorkArea* a = rt.areas().cur();
  uint32_t rec = a ? a->recno() : 0;
  std::vector<rt::Value> args{rt::Value::integer(3), rt::Value::integer(0), rt::Value::integer(24),
                              rt::Value::integer(79)};
  struct Back {
    rt::Runtime& rt;
    rt::WorkArea* a;
    uint32_t rec;
    ~Back() {
      // The record is restored only while the same WorkArea object still occupies that area
      // number; as a destructor this also runs when the picker throws.
      if (a && rt.areas().area(a->number()) == a) a->goTo(rec);
    }
  } back{rt, a, rec};
  (*picker)(rt, rt::Args(args));
}

void keyHelp(rt::Runtime& rt) {
  rt::Screen& s = rt.screen();
  s.setColor(s.isColor() ? "GR+/B" : "I,W/N");
  s.clear();
  // 8 spaces, one byte and 12 spaces make 21 bytes, the same width as the key column of the other
  // lines (8 spaces, Home, 9 spaces).
  const rt::Bytes arrowsUp = rt::Bytes(8, ' ') + "\x18" + rt::Bytes(12, ' ');
  const rt::Bytes arrowsDown = rt::Bytes(8, ' ') + "\x19" + rt::Bytes(12, ' ');
  const std::pair<int, rt::Bytes> lines[] = {
      {2, "             Adatfelvitelnél és kereséskor használható billentyűk"_852},
      {5, "        Home         A kurzor a mező elejére áll"_852},
      {6, "        End          A kurzor a mező végére áll"_852},
      {8, arrowsUp + "A kurzor az előző mezőre áll"_852},
      {9, arrowsDown + "A kurzor a következő mezőre áll"_852},
      {11, "        PgDn         Az adatbeviteli képernyőn végigmegy, helyettesíti"_852},
      {12, "                     az ENTER billentyű ismételt megnyomását"_852},
      {14, "        Ctrl U       Visszaadja a mező eredeti tartalmát"_852},
      {16, "        Ctrl Y       Törlés a kurzortól a mező végéig"_852},
      {18, "        Ins          Beszúrás mód be. Ismételt megnyomása felülirás mód"_852},
      {20, "        Esc          Kilépés eltárolás nélkül"_852},
  };
  s.dispBegin();
  for (const auto& [row, text] : lines) s.say(row, 0, text);
  s.box(1, 0, 23, 79, rt::frame::kDouble);
  // Row 4 is ruled from column 1 with 78 copies of the converted literal's first byte, filling the
  // inside of the frame over columns 0 to 79.
  s.say(4, 1, rt::Bytes(78, "─"_852[0]));
  s.dispEnd();
  rt.keyboard().inkey(0);
}

rt::Bytes compilerLine() {
  char buf[64];
#if defined(__clang__)
  std::snprintf(buf, sizeof buf, "Clang %d.%d.%d", __clang_major__, __clang_minor__,
                __clang_patchlevel__);
#elif defined(__GNUC__)
  std::snprintf(buf, sizeof buf, "GCC %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  std::snprintf(buf, sizeof buf, "C++ %ld", static_cast<long>(__cplusplus));
#endif
  // The build date is __DATE__ reformatted by buildDate8, so the line ends with the date as
  // yyyymmdd digits.
  return rt::Bytes(buf) + " (" + buildDate8(__DATE__) + ")";
}

}  // namespace

// Fields prefixed X or K lose that letter and up to two trailing digits: kszemszam1 gives SZEMSZAM
// and xvkod12 gives VKOD. A field without the prefix is only upper-cased.
rt::Bytes helpContext(const rt::Bytes& field) {
  rt::Bytes c = rt::cp::upper(field);
  if (!c.empty() && (c[0] == 'X' || c[0] == 'K')) {
    c.erase(0, 1);
    for (int i = 0; i < 2 && !c.empty() && c.back() >= '0' && c.back() <= '9'; ++i) c.pop_back();
  }
  return c;
}

rt::Bytes buildDate8(std::string_view date) {
  // "Mmm dd yyyy", as the compiler writes it.
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A string shorter than "Mmm dd yyyy" gives eight zeros; an unknown month name leaves month 0.
  if (date.size() < 11) return "00000000";
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (date.substr(0, 3) == kMonths[i]) month = i + 1;
  int day = 0;
  // Non-digits are skipped, so the space-padded day " 5" gives 5, printed as 05.
  for (char c : date.substr(4, 2))
    if (c >= '0' && c <= '9') day = day * 10 + (c - '0');
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", month % 100, day % 100);
  return rt::Bytes(date.substr(7, 4)) + buf;
}

int HDBFUNC(rt::Runtime& rt, int mode, int /*column*/) {
  if (mode != rt::de::Exception) return rt::de::Continue;
  switch (rt.keyboard().lastKey()) {
    case rt::key::Enter: {
      rt::WorkArea* a = rt.areas().cur();
      int f = a ? a->fieldPos("VKOD") : 0;
      if (f > 0 && !a->eof()) {
        rt::Value v = a->get(f - 1);
        // The code string goes into the keyboard buffer, so once the browse ends it is typed into
        // the field that asked for help; with no current record Enter still ends the browse.
        if (v.isStr()) rt.keyboard().keyboard(v.asStr());
      }
      return rt::de::Abort;
    }
    case rt::key::Esc:
      return rt::de::Abort;
    default:
      return rt::de::Continue;
  }
}

void HELP(rt::Runtime& rt, const rt::Bytes& /*routine*/, int /*line*/, const rt::Bytes& field) {
  RT_ROUTINE(rt, "HELP");
  rt::Screen& s = rt.screen();
  rt::Keyboard& kb = rt.keyboard();
  rt::Bytes saved = s.saveAll();
  std::string oldColor = s.setColor(s.isColor() ? "GR+/B" : "I,W/N");
  rt::CursorShape oldCursor = s.setCursor(rt::CursorShape::None);
  // Clearing the F1 hot key keeps F1 from opening help over itself. Restore puts back the screen,
  // hot key, cursor and colour when HELP returns or throws.
  rt::HotKeyFn f1 = kb.setKey(kF1, {});
  struct Restore {
    rt::Runtime& rt;
    rt::Bytes saved;
    std::string color;
    rt::CursorShape cursor;
    rt::HotKeyFn f1;
    ~Restore() {
      rt::Screen& s = rt.screen();
      s.restoreAll(saved);
      rt.keyboard().setKey(kF1, std::move(f1));
      s.setCursor(cursor);
      s.setColor(color);
    }
  } restore{rt, std::move(saved), oldColor, oldCursor, std::move(f1)};

  rt::Bytes ctx = helpContext(field);
  bool partOf = !ctx.empty();
  // The context is matched as a substring of known field names. VKOD or KOD opens the company
  // list, but only while lookup finds a vallal area; SZEMSZAM, a substring of KSZEMSZAM, opens the
  // person picker.
  if (partOf && rt::Bytes("VKOD").find(ctx) != rt::Bytes::npos &&
      rt.areas().lookup("vallal") != 0) {
    companyList(rt);
  } else if (partOf && rt::Bytes("KSZEMSZAM").find(ctx) != rt::Bytes::npos) {
    personPicker(rt);
  } else {
    keyHelp(rt);
  }
}

void VERZ_DRV(rt::Runtime& rt) {
  RT_ROUTINE(rt, "VERZ_DRV");
  rt::Screen& s = rt.screen();
  rt::Memvars& m = rt.memvars();
  const rt::Value* ev = m.find("EV");
  // The base name is reveze followed by the EV memvar's text, or reveze alone when EV is missing
  // or not a string.
  rt::Bytes stem = "reveze" + (ev && ev->isStr() ? ev->asStr() : rt::Bytes());
  // The program file: under its Windows name, or as this host names
  // executables (no extension).
  const std::string& home = rt.paths().home;
  std::string exe = platform::findCaseInsensitive(home, stem + ".exe");
  if (exe.empty()) exe = platform::findCaseInsensitive(home, stem);
  rt::Bytes fileDate, fileTime;
  // With no file found, or a negative modifiedTime, the date and time stay empty.
  if (int64_t changed = exe.empty() ? -1 : platform::modifiedTime(exe); changed >= 0) {
    std::time_t t = static_cast<std::time_t>(changed);
    std::tm tm{};
    localtime_r(&t, &tm);
    char d[48], h[48];
    std::snprintf(d, sizeof d, "%04d.%02d.%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(h, sizeof h, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    fileDate = d;
    fileTime = h;
  }

  std::string oldColor = s.setColor("w+/r");
  rt::CursorShape oldCursor = s.setCursor(rt::CursorShape::Normal);
  toolkit::WOPENC(rt, 7, 21, 18, 59, rt::frame::kSingle);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  // Width runs from left to WOFFMAX(rt, 4) inclusive, less the 2-column indent: left 22 and 58
  // give 35. line cuts each text to this width, and to nothing when it is negative.
  int width = toolkit::WOFFMAX(rt, 4) - left + 1 - 2;
  auto line = [&](int row, const rt::Bytes& text) {
    s.say(top + row, left + 2, text.substr(0, static_cast<size_t>(std::max(0, width))));
  };
  const rt::Value* verz = m.find("VERZ");
  rt::Bytes drive(1, toolkit::errorSettings(rt).drive);
  line(1, "Könyvtár : "_852 + drive + ":\\" + currentDir(rt));
  line(3, "Verzió   : "_852 + (verz && verz->isStr() ? verz->asStr() : rt::Bytes()));
  line(5, "Exe dátum: "_852 + fileDate + " " + fileTime);
  line(7, "Fordító  : "_852 + compilerLine());
  s.say(top + 9, left + 13, "Tovább..."_852);
  rt.keyboard().inkey(0);
  toolkit::WCLOSEC(rt);
  s.setColor(oldColor);
  s.setCursor(oldCursor);
}

}  // namespace shell
