#include "print/viewer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/file.h"
#include "platform/paths.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/device.h"
#include "runtime/ui/get.h"
#include "toolkit/windows.h"

namespace print {

using namespace rt::literals;

namespace {

constexpr int kSlice = 20;
constexpr size_t kSearchLen = 42;
// The widest line a record can hold (the table format's record limit).
constexpr int kMaxLine = 65000;

// What the key handler needs of the file being viewed. One viewer runs at a
// time, but a nested one (a preview shown from inside a viewer) keeps the
// outer one's state intact: README_BG saves and restores it.
struct ViewerState {
  rt::Bytes file;
  int area = 0;  // the scratch table's work area
  rt::Bytes search;
};

ViewerState& state(rt::Runtime& rt) {
  return rt.extension<ViewerState>();
}

int secondsSinceMidnight() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// The scratch copy of the file, closed and deleted however the viewer ends.
class ScratchTable {
 public:
  ScratchTable(rt::Runtime& rt, int lineLen) : rt_(rt) {
    rt::Structure s;
    for (int col = 1; col <= lineLen; col += kSlice) {
      rt::FieldDef f;
      f.name = "C" + std::to_string(col);
      f.type = 'C';
      f.len = kSlice;
      s.push_back(f);
    }
    // Two seats of one directory may open a viewer in the same second: the
    // next free name is taken instead of someone else's table.
    int sec = secondsSinceMidnight();
    for (int i = 0; i < 100; ++i) {
      std::string name = rt::cp::lower(viewerTableName((sec + i) % 100000)) + ".dbf";
      if (!platform::findCaseInsensitive(".", name).empty()) continue;
      path_ = name;
      break;
    }
    if (path_.empty()) rt.fail(rt::gen::CREATE, "no free scratch table name", "README_BG");
    if (!rt::createTable(rt, path_, s)) {
      path_.clear();
      return;
    }
    rt::OpenOptions o;
    o.shared = false;
    o.newArea = true;
    if (rt.areas().use(path_, o)) area_ = rt.areas().current();
  }
  ~ScratchTable() {
    if (area_) rt_.areas().close(area_);
    if (!path_.empty()) platform::removeFile(platform::resolvePath(path_));
  }
  ScratchTable(const ScratchTable&) = delete;
  ScratchTable& operator=(const ScratchTable&) = delete;

  int area() const { return area_; }

 private:
  rt::Runtime& rt_;
  std::string path_;
  int area_ = 0;
};

// Builds the status line of row 24.
rt::Bytes statusLine(uint32_t lines, bool textMode) {
  char count[16];
  std::snprintf(count, sizeof count, "%-6u", lines);
  rt::Bytes s = "Sor:      /" + rt::Bytes(count) + " Mozgás:"_852 + "\x18\x19\x1B\x1A" +
                "PgDn,PgUp   Keresés-K"_852 +
                (textMode ? "   TXT fájlba-T  "_852 : "   Nyomtatás-P   "_852) + "Kilép-Esc"_852;
  int pad = std::max(0, 80 - static_cast<int>(s.size()));
  rt::Bytes line(static_cast<size_t>(pad / 2), ' ');
  line += s;
  line.resize(80, ' ');
  return line;
}

rt::Bytes rtrim(rt::Bytes s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// "K": the search window. Returns true when the line moved.
bool search(rt::Runtime& rt, ViewerState& st) {
  rt::Screen& s = rt.screen();
  rt::WorkArea* a = rt.areas().area(st.area);
  if (!a) return false;
  rt::CursorShape oldCursor = s.setCursor(rt::CursorShape::Normal);
  toolkit::WOPENC(rt, 18, 10, 20, 70, rt::frame::kSingle, "Keresés"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  int right = toolkit::WOFFMAX(rt, 4);
  s.say(top, left + 2, "Keresendő:"_852);
  rt::GetDef g;
  g.row = top;
  g.col = left + 2 + 11;
  g.name = "KERESENDO";
  g.getter = [&st](rt::Runtime&) { return rt::Value::str(st.search); };
  g.setter = [&st](rt::Runtime&, const rt::Value& v) {
    if (v.isStr()) st.search = v.asStr();
  };
  rt::GetList list{std::make_shared<rt::Get>(rt, g)};
  rt.gets().readModal(list);
  bool changed = rt.gets().updated();
  bool moved = false;
  // Esc leaves the window without searching.
  if (rt.keyboard().lastKey() != rt::key::Esc) {
    rt::Bytes needle = rt::cp::upper(rtrim(st.search));
    uint32_t start = a->recno();
    if (changed)
      a->goTop();
    else
      a->skip(1);
    bool found = false;
    rt.areas().with(st.area, [&] {
      for (; !a->eof(); a->skip(1))
        if (rt::cp::upper(RMBGFN2(rt)).find(needle) != rt::Bytes::npos) {
          found = true;
          break;
        }
    });
    if (found) {
      moved = a->recno() != start;
    } else {
      a->goTo(start);
      rt::Bytes msg = "Nem található..."_852;
      int width = right - left + 1;
      s.clearRegion(top, left, toolkit::WOFFMAX(rt, 3), right);
      s.say(top, left + std::max(0, (width - static_cast<int>(msg.size())) / 2), msg);
      rt.keyboard().inkey(0);
    }
  }
  s.setCursor(oldCursor);
  toolkit::WCLOSEC(rt);
  return moved;
}

// "P": every line to the printer, paginated by NPAGE.
void printFile(rt::Runtime& rt, ViewerState& st) {
  rt::WorkArea* a = rt.areas().area(st.area);
  if (!a) return;
  SETDEVP0(rt);
  rt::Device& d = rt.device();
  const rt::Value* np = rt.memvars().find("NPAGE");
  int npage = np && np->isNum() ? static_cast<int>(np->asNum()) : 64;
  uint32_t rec = a->recno();
  a->goTop();
  for (; !a->eof(); a->skip(1)) {
    d.devPos(d.prow() + 1, 0);
    for (int i = 0; i < a->fieldCount(); ++i) {
      rt::Value v = a->get(i);
      d.devOut(EPSONKONV(rt, v.isStr() ? v.asStr() : rt::Bytes()));
    }
    if (d.prow() > npage - 2) d.eject();
  }
  if (d.prow() != 0) d.eject();
  a->goTo(rec);
  SETDEVS0(rt);
}

}  // namespace

rt::Bytes viewerTableName(int secondsSinceMidnight) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "TMP%05d", std::clamp(secondsSinceMidnight, 0, 99999));
  return buf;
}

rt::Bytes RMBGFN2(rt::Runtime& rt) {
  rt::WorkArea* a = rt.areas().cur();
  rt::Bytes line;
  if (!a) return line;
  for (int i = 0; i < a->fieldCount(); ++i) {
    rt::Value v = a->get(i);
    if (v.isStr()) line += v.asStr();
  }
  return line;
}

int RMBGFN(rt::Runtime& rt, int mode, int /*column*/) {
  RT_ROUTINE(rt, "RMBGFN");
  ViewerState& st = state(rt);
  rt::Screen& s = rt.screen();
  rt::WorkArea* a = rt.areas().area(st.area);
  char num[16];
  // An empty file has no current line: 0, not the record number past the end.
  std::snprintf(num, sizeof num, "%6u", a && a->recCount() > 0 ? a->recno() : 0u);
  s.say(24, 5, num, *rt::color::parsePair("i"));
  // Keys only count when the browser hands one over: a key left over from a
  // window of the handler (the Esc of the search box) must not end the
  // viewer on the next idle call.
  if (mode != rt::de::Exception) return rt::de::Continue;
  switch (rt.keyboard().lastKey()) {
    case rt::key::Esc:
      return rt::de::Abort;
    case 'K':
    case 'k':
      return search(rt, st) ? rt::de::Refresh : rt::de::Continue;
    case 'T':
    case 't':
      WINTXTBE(rt, st.file);
      return rt::de::Refresh;
    case 'P':
    case 'p':
      printFile(rt, st);
      return rt::de::Refresh;
    default:
      return rt::de::Continue;
  }
}

int README_BG(rt::Runtime& rt, const rt::Bytes& file, int lineLen, std::string_view mode) {
  RT_ROUTINE(rt, "README_BG");
  rt::Screen& s = rt.screen();
  rt::WorkAreas& areas = rt.areas();
  if (lineLen <= 0) lineLen = 80;
  lineLen = std::min(lineLen, kMaxLine);
  bool textMode = mode.empty() || mode == "t";

  int oldArea = areas.current();
  std::string oldColor = s.setColor(s.isColor() ? "bg/n,n/bg" : "w/n,i");
  rt.memvars().declarePrivate("JAR1", rt::Value::str(file.substr(0, 8)));
  ViewerState& st = state(rt);
  ViewerState outer = st;
  struct Restore {
    rt::Runtime& rt;
    ViewerState& st;
    ViewerState outer;
    int area;
    std::string color;
    ~Restore() {
      st = std::move(outer);
      rt.screen().setColor(color);
      rt.areas().select(area);
    }
  } restore{rt, st, outer, oldArea, oldColor};
  st.file = file;
  st.search = rt::Bytes(kSearchLen, ' ');

  {
    ScratchTable table(rt, lineLen);
    st.area = table.area();
    if (st.area) {
      rt::WorkArea& a = *areas.area(st.area);
      rt::appendFromSdf(rt, a, rt::hostPath(rt, file));
      a.goTop();

      toolkit::WOPENC(rt, 0, 0, 24, 79);
      rt::Attr inverse = *rt::color::parsePair("i");
      s.say(24, 0, statusLine(a.recCount(), textMode), inverse);
      if (lineLen > 80) s.say(24, 79, "\x1A", *rt::color::parsePair("i*"));

      rt::BrowseOptions o;
      o.top = 0;
      o.left = 0;
      o.bottom = 23;
      o.right = 79;
      o.headSep.clear();
      o.colSep.clear();
      for (int i = 0; i < a.fieldCount(); ++i) {
        rt::BrowseColumn c;
        c.width = kSlice;
        c.value = [&a, i](rt::Runtime&) { return a.get(i); };
        o.columns.push_back(std::move(c));
      }
      o.fn = [](rt::Runtime& r, int m, int col) { return RMBGFN(r, m, col); };
      rt::WorkAreaSource src(a);
      rt::dbedit(rt, src, std::move(o));
      toolkit::WCLOSEC(rt);
    }
    rt.keyboard().clear();
  }
  // The last key must not stay Esc: the caller's own loop would take it
  // for its own.
  rt.keyboard().keyboard(" ");
  rt.keyboard().inkey();
  return 0;
}

void registerViewerFunctions(rt::Runtime& rt) {
  rt::Functions& f = rt.functions();
  f.add("README_BG", [](rt::Runtime& r, rt::Args a) {
    rt::Bytes file = !a.empty() && a[0].isStr() ? a[0].asStr() : rt::Bytes();
    int len = a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].asNum()) : 80;
    std::string_view mode = a.size() > 2 && a[2].isStr() ? std::string_view(a[2].asStr()) : "t";
    return rt::Value::integer(README_BG(r, file, len, mode));
  });
  f.add("RMBGFN", [](rt::Runtime& r, rt::Args a) {
    int mode = !a.empty() && a[0].isNum() ? static_cast<int>(a[0].asNum()) : 0;
    int col = a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].asNum()) : 1;
    return rt::Value::integer(RMBGFN(r, mode, col));
  });
  f.add("RMBGFN2", [](rt::Runtime& r, rt::Args) { return rt::Value::str(RMBGFN2(r)); });
}

}  // namespace print
