// The composed fields of the person form: the reader that stands in for
// their editing and the windows that edit their parts.
#include <array>

#include "calc/checks.h"
#include "calc/names.h"
#include "entry/forms.h"
#include "runtime/core/codepage.h"
#include "runtime/core/picture.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace entry {

using namespace rt::literals;

// True only when the memvar exists, is logical and holds true. A missing memvar, or one of another
// type, counts as false.
bool flagOn(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isLogical() && v->asLogical();
}

// Returns a copy of the memvar's value, or an empty rt::Value when no memvar of that name is
// found. The calc::isEmpty checks below then treat a missing memvar as empty.
rt::Value image(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v ? *v : rt::Value();
}

// The memvar's text, or empty bytes when it is missing or not a string. widthOf relies on this, so
// a missing composed memvar has width 0.
rt::Bytes imageText(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
}

// The memvar's number, or 0 when it is missing or not numeric. The sums and limits of the person
// form therefore count absent fields as 0.
double imageNum(rt::Runtime& rt, std::string_view name) {
  const rt::Value* v = rt.memvars().find(name);
  return v && v->isNum() ? v->asNum() : 0;
}

// Runs a modal read with the Esc, PgDn, PgUp and Ctrl+W hot keys emptied, so these keys end or
// move the read itself instead of running the handlers the outer form set on them.
void plainRead(rt::Runtime& rt, rt::GetList& fields) {
  // The order here fixes the slot in Restore::old that each key's old handler is kept in.
  static constexpr std::array<int, 4> kGuarded{rt::key::Esc, rt::key::PgDn, rt::key::PgUp,
                                               rt::key::CtrlW};
  rt::Keyboard& kb = rt.keyboard();
  struct Restore {
    rt::Keyboard& kb;
    std::array<rt::HotKeyFn, 4> old;
    ~Restore() {
      // Runs when plainRead leaves, also by an exception out of readModal. Each guarded key gets
      // back the handler kept at its own index.
      for (size_t i = 0; i < kGuarded.size(); ++i) kb.setKey(kGuarded[i], std::move(old[i]));
    }
  } restore{kb, {}};
  // setKey returns the handler it replaces, so the loop both clears the key and saves its old
  // handler.
  for (size_t i = 0; i < kGuarded.size(); ++i) restore.old[i] = kb.setKey(kGuarded[i], {});
  rt.gets().readModal(fields);
}

// The field is displayed as soon as it is built, so the window shows every current value before
// the read starts.
std::shared_ptr<rt::Get> makeGet(rt::Runtime& rt, rt::GetDef def) {
  auto g = std::make_shared<rt::Get>(rt, std::move(def));
  g->display(rt);
  return g;
}

namespace {

// A memvar's text width (the composed lines keep the width of their field).
size_t widthOf(rt::Runtime& rt, std::string_view name) {
  // Used as the target width of calc::nevSor and calc::utcaSor, so the composed line is as wide as
  // the memvar it replaces.
  return imageText(rt, name).size();
}

void setText(rt::Runtime& rt, std::string_view name, rt::Bytes v) {
  rt.memvars().assign(name, rt::Value::str(std::move(v)));
}

// On a new record whose parts are empty, the key that opened the window is
// the first letter of the first part; the cursor goes after it.
void seedFirstPart(rt::Runtime& rt, std::string_view first, std::string_view second) {
  // Seeding happens only while a new record is being entered (FELVITEL true).
  if (!flagOn(rt, "FELVITEL")) return;
  rt::Keyboard& kb = rt.keyboard();
  std::optional<char> c = calc::seedChar(kb.lastKey());
  // Needs a character from calc::seedChar for the last key, and both parts empty. Any text already
  // in either part leaves everything as it is.
  if (!c || !calc::isEmpty(image(rt, first)) || !calc::isEmpty(image(rt, second))) return;
  rt::Bytes v = imageText(rt, first);
  // An empty memvar has no first cell to put the letter into.
  if (v.empty()) return;
  // Only the first byte is replaced, so the memvar keeps its width: a 20-wide family name becomes
  // the letter plus its other 19 bytes as they were.
  v[0] = *c;
  setText(rt, first, v);
  // Pending keys are dropped, then one Right is queued, so the read that follows starts with its
  // cursor after the seeded letter.
  kb.clear();
  kb.put(rt::key::Right);
}

// Screen position of a window's inside cell (row and column from 0).
struct Inside {
  // The frame takes the window's first row and column, so inside cell (r, c) is at screen
  // (top+1+r, left+1+c). For example, a window at row 5 has its inside row 1 on screen row 7.
  int top, left;
  int row(int r) const { return top + 1 + r; }
  int col(int c) const { return left + 1 + c; }
};

}  // namespace

// Reader for the composed fields: it shows the value, waits for one key and then, unless that key
// is Esc, runs the VALID, which opens the editing window. The field is never edited in place.
void NEVGET(rt::Runtime& rt, rt::Get& g) {
  RT_ROUTINE(rt, "NEVGET");
  rt::Screen& s = rt.screen();
  rt::Value v = g.varGet(rt);
  rt::Bytes pic = g.pictureText();
  // Without a picture, a row of X's as wide as the text shows it unchanged. A value that is not
  // text gets an empty picture.
  if (pic.empty()) pic = rt::Bytes(v.isStr() ? v.asStr().size() : 0, 'X');
  // A scrolling field shows its first columns only.
  const size_t shown =
      g.picture().scroll > 0 ? static_cast<size_t>(g.picture().scroll) : rt::Bytes::npos;
  // Reads the variable again on each call, so the redraw after the VALID shows the newly composed
  // line.
  auto show = [&](const char* color) {
    s.say(g.row(), g.col(), rt::transform(rt.sets(), g.varGet(rt), pic).substr(0, shown),
          *rt::color::parsePair(color));
  };
  show("w+/g");
  bool hint = g.name() == "XNEV";
  if (hint) {
    // The hint box opens three rows below the field and two columns to its left. The three texts
    // go on inside rows 0 to 2, from inside column 2.
    toolkit::WOPENC(rt, g.row() + 3, g.col() - 2, g.row() + 7, g.col() + 31, rt::frame::kSingle,
                    "Vezetéknév, utónév"_852, "g/n,n/g");
    Inside in{g.row() + 3, g.col() - 2};
    s.say(in.row(0), in.col(2), "Ha a mezőbe elkezd adatot"_852);
    s.say(in.row(1), in.col(2), "bevinni megnyílik egy ablak"_852);
    s.say(in.row(2), in.col(2), "a vezetéknévnek, utónévnek"_852);
  }
  s.setPos(g.row(), g.col());
  rt::KeyEvent k = rt.gets().waitKey(g);
  // The hint closes before the key is acted on, so the editing window that the VALID opens does
  // not sit over it.
  if (hint) toolkit::WCLOSEC(rt);
  // The form's read asked its Esc question already (or it is a plain read,
  // which gets the Esc back to end with).
  if (g.exitState == rt::GetExit::Escape) return;
  // The Esc is queued again, so the surrounding read receives it and can end the form.
  if (k.code == rt::key::Esc) {
    rt.keyboard().put(rt::key::Esc);
  } else if (g.def().valid) {
    // Any other key runs the field's VALID. VEZ_UTO and KOZ_TER always return true there, so this
    // never holds the field.
    g.evalValid(rt);
  }
  // Redrawn in the unselected colour once the field is left.
  show("gr+/n");
}

// Edits the parts of a name in a framed window and rebuilds the composed memvar from them. It
// always returns true, so as a VALID it never keeps the cursor in the field.
bool VEZ_UTO(rt::Runtime& rt, std::string_view caption852, int row, int col,
             const NameParts& parts) {
  RT_ROUTINE(rt, "VEZ_UTO");
  rt::Keyboard& kb = rt.keyboard();
  // A key accepted by calc::passingKey passes the field without opening the window.
  if (calc::passingKey(kb.lastKey())) return true;
  // An empty title name means that no title line is shown, as for the birth name and the mother's
  // name. The window is then two rows shorter.
  bool titled = !parts.title.empty();
  toolkit::WOPENC(rt, row, col, row + (titled ? 8 : 6), col + 42, rt::frame::kDouble, caption852,
                  "g,n/g");
  seedFirstPart(rt, parts.family, parts.given);
  rt::Screen& s = rt.screen();
  Inside in{row, col};
  rt::GetList fields;
  s.say(in.row(1), in.col(2), "Vezetéknév:"_852);
  fields.push_back(makeGet(rt, rt::memvarGet(in.row(1), in.col(14), parts.family)));
  s.say(in.row(3), in.col(2), "Utónév    :"_852);
  fields.push_back(makeGet(rt, rt::memvarGet(in.row(3), in.col(14), parts.given)));
  if (titled) {
    s.say(in.row(5), in.col(2), "Titulus   :"_852);
    rt::GetDef t = rt::memvarGet(in.row(5), in.col(14), parts.title);
    // An unknown title shows calc::TTITUL in a question box and keeps the cursor on the title.
    t.valid = [](rt::Runtime& r, rt::Get& g) {
      rt::Value v = g.varGet(r);
      if (calc::titulusOk(v.isStr() ? v.asStr() : rt::Bytes())) return true;
      toolkit::KERDEZ(r, calc::TTITUL(), {"Csak ezek lehetnek"_852});
      return false;
    };
    fields.push_back(makeGet(rt, std::move(t)));
  }
  plainRead(rt, fields);
  toolkit::WCLOSEC(rt);
  // After Esc the composed memvar is left as it was. Any other end rebuilds it.
  if (kb.lastKey() != rt::key::Esc) {
    // Passes nullopt when there is no title line. titleText owns the bytes that the view `title`
    // points to, so it lives in this scope.
    std::optional<std::string_view> title;
    rt::Bytes titleText = titled ? imageText(rt, parts.title) : rt::Bytes();
    if (titled) title = titleText;
    setText(rt, parts.composed,
            calc::nevSor(title, imageText(rt, parts.family), imageText(rt, parts.given),
                         widthOf(rt, parts.composed)));
  }
  return true;
}

bool KOZ_TER(rt::Runtime& rt, std::string_view caption852, int row, int col) {
  RT_ROUTINE(rt, "KOZ_TER");
  rt::Keyboard& kb = rt.keyboard();
  if (calc::passingKey(kb.lastKey())) return true;
  toolkit::WOPENC(rt, row, col, row + 6, col + 72, rt::frame::kDouble, caption852, "g,n/g");
  // Seeds the street name only when both the street name and the street type are empty.
  seedFirstPart(rt, "XKOZTNEV", "XKOZTER");
  rt::Screen& s = rt.screen();
  Inside in{row, col};
  s.say(in.row(1), in.col(2), "-közterület (utca,tér stb.) neve :"_852);
  s.say(in.row(2), in.col(2), "-közterület jellege (út,utca stb):"_852);
  s.say(in.row(3), in.col(2),
        "-házszám:       -épület:    -lépcsőház:    -emelet:       -ajtó:"_852);
  rt::GetList fields;
  fields.push_back(makeGet(rt, rt::memvarGet(in.row(1), in.col(37), "XKOZTNEV")));
  rt::GetDef type = rt::memvarGet(in.row(2), in.col(37), "XKOZTER");
  type.valid = [](rt::Runtime& r, rt::Get& g) { return calc::kozterOk(r, g.varGet(r)); };
  fields.push_back(makeGet(rt, std::move(type)));
  // The columns of the third-row fields, each just after its label on that row.
  const std::pair<const char*, int> rest[] = {
      {"XHAZSZAM", 12}, {"XEPULET", 27}, {"XLEPCSO", 42}, {"XEMELET", 54}, {"XAJTO", 67}};
  for (const auto& [name, c] : rest)
    fields.push_back(makeGet(rt, rt::memvarGet(in.row(3), in.col(c), name)));
  plainRead(rt, fields);
  toolkit::WCLOSEC(rt);
  if (kb.lastKey() != rt::key::Esc) {
    // The seven parts are read in the order of the calc::Cim initializer below; reordering either
    // list swaps address parts.
    rt::Bytes p[7];
    const char* names[7] = {"XKOZTNEV", "XKOZTER", "XHAZSZAM", "XEPULET",
                            "XLEPCSO",  "XEMELET", "XAJTO"};
    for (int i = 0; i < 7; ++i) p[i] = imageText(rt, names[i]);
    calc::Cim c{p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
    setText(rt, "XUTCA", calc::utcaSor(c, widthOf(rt, "XUTCA")));
  }
  return true;
}

// VALID for fields that are required only when the tax number XADOAZON is empty. It fails, after a
// notice, only when both are empty.
bool KOTMEZO(rt::Runtime& rt, const rt::Value& fieldValue) {
  if (!calc::isEmpty(image(rt, "XADOAZON")) || !calc::isEmpty(fieldValue)) return true;
  toolkit::KERDEZ(rt, "Kötelező, ha nincs adóazonosítója"_852, {"Tovább"_852});
  return false;
}

}  // namespace entry
