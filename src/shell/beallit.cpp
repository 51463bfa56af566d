// BEALLIT: the printer and update settings dialog on F2.
#include "runtime/core/codepage.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/menu.h"
#include "shell/shell.h"
#include "store/netuse.h"
#include "toolkit/windows.h"

namespace shell {

using namespace rt::literals;

namespace {

constexpr int kF2 = -1;

// One question of the dialog: its label lines and its items, at window
// rows and columns, and the field that takes the answer.
struct Question {
  const char* field;
  int col;
  std::vector<std::pair<int, rt::Bytes>> labels;  // window row, text
  int firstItemRow;
  std::vector<rt::Bytes> items;
};

int storedValue(rt::WorkArea& k, const char* field) {
  int pos = k.fieldPos(field);
  if (pos == 0) return 0;
  rt::Value v = k.get(pos - 1);
  return v.isNum() ? static_cast<int>(v.asNum()) : 0;
}

// Asks one question as a vertical prompt menu starting on the stored value
// and writes the answer (0 for Esc) into the field at once.
int ask(rt::Runtime& rt, rt::WorkArea& k, const Question& q) {
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  for (const auto& [row, label] : q.labels) rt.screen().say(top + row, left + q.col, label);
  int row = q.firstItemRow;
  for (const rt::Bytes& item : q.items) rt::atPrompt(rt, top + row++, left + q.col, item);
  int choice = rt::menuTo(rt, storedValue(k, q.field));
  if (int pos = k.fieldPos(q.field)) {
    k.put(pos - 1, rt::Value::num(choice, k.field(pos - 1).len, 0));
    k.commit();
  }
  return choice;
}

}  // namespace

void BEALLIT(rt::Runtime& rt) {
  RT_ROUTINE(rt, "BEALLIT");
  rt::Screen& s = rt.screen();
  rt::WorkAreas& areas = rt.areas();
  rt::Keyboard& kb = rt.keyboard();

  // F2 inside the dialog does nothing: the dialog never opens over itself,
  // whether it came from the hot key or was called directly.
  rt::HotKeyFn f2 = kb.setKey(kF2, {});
  struct RestoreF2 {
    rt::Keyboard& kb;
    rt::HotKeyFn fn;
    ~RestoreF2() { kb.setKey(kF2, std::move(fn)); }
  } restoreF2{kb, std::move(f2)};

  std::string oldColor = s.setColor("b/bg,w/b");
  int oldArea = areas.current();
  struct Restore {
    rt::Screen& s;
    rt::WorkAreas& areas;
    const std::string& color;
    int area;
    rt::Runtime& rt;
    int konstans = 0;
    bool window = false;
    ~Restore() {
      if (window) toolkit::WCLOSEC(rt);
      if (konstans) areas.close(konstans);
      s.setColor(color);
      areas.select(area);
    }
  } restore{s, areas, oldColor, oldArea, rt};

  // The settings table is held exclusively while the dialog is open. When
  // another seat has it (its own dialog, its start-up), the waiting window
  // polls until it is free; Esc there leaves every setting as it was.
  areas.select(0);
  RT_LINE();
  if (!store::NETUSE(rt, "konstans", true, true)) {
    areas.close();
    return;
  }
  rt::WorkArea& k = areas.used();
  restore.konstans = k.number();
  k.goTop();
  // A settings table without its record would silently lose every answer.
  if (k.eof()) k.appendBlank();

  toolkit::WOPENC(rt, 11, 2, 22, 78, rt::frame::kDouble, "Nyomtató és egyéb beállítások"_852);
  restore.window = true;
  const Question kPrinter{"NYOMTIP", 3, {{1, "Nyomtató"_852}}, 3, {"EPSON", "HP   "}};
  const Question kPaper{"KPAGE", 15, {{1, "Lapméret"_852}}, 3, {"Leporelló"_852, "A4-es lap"}};
  const Question kCharset{"KKAR852", 27, {{1, "Karakterkészlet"_852}}, 3, {"852", "CWI"}};
  const Question kPort{"NPRPORT",
                       45,
                       {{1, "Nyomtató"_852}, {2, "port"}},
                       3,
                       {"LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "USB ", "PDF "}};
  const Question kHpAuto{
      "KHPAUTO", 57, {{1, "HP nyomtató"_852}, {2, "autom. beáll."_852}}, 3, {"Igen", "Nem"}};
  const Question kUpdate{"KWWWELLEN", 3, {{7, "Frissítés ellenőrzés"_852}}, 8, {"Igen", "Nem"}};
  RT_LINE();
  int printer = ask(rt, k, kPrinter);
  // Esc on the printer leaves it unset, and the next start-up seeds every
  // setting again; the HP set-up that belongs to it is cleared with it.
  if (printer == 0)
    if (int pos = k.fieldPos("KHPAUTO")) k.put(pos - 1, rt::Value::num(0, k.field(pos - 1).len, 0));
  ask(rt, k, kPaper);
  ask(rt, k, kCharset);
  ask(rt, k, kPort);
  if (printer == 2) ask(rt, k, kHpAuto);
  ask(rt, k, kUpdate);
  toolkit::WCLOSEC(rt);
  restore.window = false;

  areas.close(k.number());
  restore.konstans = 0;
  s.setColor(oldColor);
  areas.select(oldArea);
  RT_LINE();
  KONSBE(rt);
}

}  // namespace shell
