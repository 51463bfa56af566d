// The record list of the companies, the persons and one person's
// dependants: insert, modify, search by form, quick search and delete, each
// store under the table's file lock.
#include <algorithm>
#include <memory>

#include "calc/checks.h"
#include "entry/entry.h"
#include "entry/list.h"
#include "entry/list_internal.h"
#include "runtime/core/codepage.h"
#include "runtime/lang/expr.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/get.h"
#include "store/buffer.h"
#include "store/netuse.h"
#include "toolkit/kerdez.h"
#include "toolkit/reade.h"
#include "toolkit/readesc.h"
#include "toolkit/windows.h"

namespace entry {

using namespace rt::literals;

namespace {

constexpr size_t kColumns = 20;

rt::Bytes aliasOf(rt::Runtime& rt) {
  rt::WorkArea* a = rt.areas().cur();
  return a ? rt::cp::upper(a->alias()) : rt::Bytes();
}

rt::Attr attrOf(std::string_view pair) {
  return rt::color::parsePair(pair).value_or(0x07);
}

std::string listColor(rt::Runtime& rt) {
  return rt.screen().isColor() ? "bg/n,bg+/b,n,n,bg/n" : "w/n,i,n,n,w+/n";
}

void setMem(rt::Runtime& rt, std::string_view name, rt::Value v) {
  rt.memvars().assign(name, std::move(v));
}

// The column table of the list by alias, through TABLA into the private
// arrays F1 (expressions), F2 (pictures), F3 (headings).
void defineColumns(rt::Runtime& rt, const rt::Bytes& alias) {
  auto col = [&](int n, const char* expr, const rt::Bytes& pict, const rt::Bytes& head) {
    toolkit::TABLA(rt, n, rt::Value::str(expr), rt::Value::str(pict), rt::Value::str(head));
  };
  if (alias == "VALLAL") {
    col(1, "vkod", "", ";Kód"_852);
    col(2, "vnev", "", ";Név"_852);
    col(3, "LEFT(helyseg,19)", "", ";Helység"_852);
    col(4, "adoszam", "", ";Adószám"_852);
  } else if (alias == "ORBEK") {
    rt::Bytes psz = detail::memText(rt, "PSZ");
    col(1, "vkod", "", "Cég"_852);
    col(2, "nev", "", "Név"_852);
    col(3, "szemszam", psz.empty() ? rt::Bytes("@KR XXXXXXXXXX") : psz, "Adóazonosító"_852);
    col(4, "nyilat", "", "Igazolás"_852);
    col(5, "aszjell", "", "Jelleg"_852);
    col(6, "PADR(irszam+' '+TRIM(helyseg)+' '+utca,40)", "", "Cím"_852);
  } else if (alias == "ELTAR") {
    col(1, "PADR(TRIM(csnev)+' '+utonev1,30)", "", "Eltartott neve"_852);
    col(2, "adoazon", "", "Adóazon."_852);
    col(3, "PADR(eirszam+' '+TRIM(ehelyseg),28)", "", "Címe"_852);
  }
}

std::vector<rt::BrowseColumn> columnsOf(rt::Runtime& rt) {
  rt::Memvars& m = rt.memvars();
  std::vector<rt::BrowseColumn> out;
  const rt::Value *f1 = m.find("F1"), *f2 = m.find("F2"), *f3 = m.find("F3");
  if (!f1 || !f1->asArray()) return out;
  const rt::Array& e = *f1->asArray();
  for (size_t i = 0; i < kColumns && i < e.size() && e[i].isStr() && !e[i].asStr().empty(); ++i) {
    auto text = [i](const rt::Value* arr) {
      if (!arr || !arr->asArray() || i >= arr->asArray()->size()) return rt::Bytes();
      const rt::Value& v = (*arr->asArray())[i];
      return v.isStr() ? v.asStr() : rt::Bytes();
    };
    rt::BrowseColumn c =
        rt::BrowseColumn::fromBlock(rt::compile(rt, e[i].asStr()), text(f3), text(f2));
    // As wide as the expression's value (a field's width even on an empty
    // table) or the heading, whichever is wider.
    rt::Value v = c.value(rt);
    size_t w = v.isStr() ? v.asStr().size() : 0;
    rt::Bytes head = c.heading;
    for (size_t from = 0; from <= head.size();) {
      size_t semi = head.find(';', from);
      if (semi == rt::Bytes::npos) semi = head.size();
      w = std::max(w, semi - from);
      from = semi + 1;
    }
    if (w > 0) c.width = static_cast<int>(w);
    out.push_back(std::move(c));
  }
  return out;
}

void drawList(rt::Runtime& rt, const rt::Bytes& alias) {
  rt::Screen& s = rt.screen();
  rt::Bytes kerszin = detail::memText(rt, "KERSZIN");
  toolkit::DOBOZ(rt, 0, 0, 24, 79, listColor(rt));
  toolkit::DOBOZ(rt, 0, 0, 3, 79, kerszin);
  s.say(1, 1, detail::padc(detail::memText(rt, "CIM"), 78), attrOf(kerszin));
  s.say(2, 1, detail::padc(detail::memText(rt, "CIM2"), 78), attrOf(kerszin));
  toolkit::DOBOZ(rt, 21, 0, 24, 79, kerszin);
  s.say(22, 1, detail::padc("Felvitel  - F      Módosítás - M      Kilépés - ESC"_852, 78),
        attrOf(kerszin));
  s.say(23, 1, detail::padc("Keresés - K,G      Törlés    - T                   "_852, 78),
        attrOf(kerszin));
  // The person list runs on to the right.
  if (alias == "ORBEK") s.say(22, 78, "\x1A", attrOf(kerszin + "*"));
}

// G: the quick-search line over the legend.
void startQuickSearch(rt::Runtime& rt, const rt::Bytes& alias) {
  rt::Screen& s = rt.screen();
  setMem(rt, "GYORSKERES", rt::Value::logical(true));
  setMem(rt, "GYORSKEP", rt::Value::str(s.save(21, 0, 24, 79)));
  std::string list = listColor(rt);
  toolkit::DOBOZ(rt, 21, 0, 24, 79, list);
  rt::Bytes text = alias == "ORBEK"
                       ? "Gyorskeresés (cég száma+dolgozó neve, keresés vége: ENTER)"_852
                       : "Gyorskeresés (keresendő adat beírása, keresés vége: ENTER)"_852;
  rt::Attr std = attrOf(list.substr(0, list.find(',')));
  s.say(22, 1, detail::padc(text, 78), std);
  s.say(23, 20, "Keresendő:"_852, std);
  s.say(23, 31, "_", attrOf("w/n*"));
}

int quickSearchKey(rt::Runtime& rt, int key) {
  rt::Screen& s = rt.screen();
  if (key < 32) {
    setMem(rt, "CGYORS", rt::Value::str(""));
    setMem(rt, "GYORSKERES", rt::Value::logical(false));
    s.restore(21, 0, 24, 79, detail::memText(rt, "GYORSKEP"));
    return rt::de::Continue;
  }
  // A key without a character (Alt or Shift with a key) adds nothing.
  if (key > 255) return rt::de::Continue;
  rt::Bytes text = detail::memText(rt, "CGYORS") + static_cast<char>(key);
  setMem(rt, "CGYORS", rt::Value::str(text));
  std::string list = listColor(rt);
  s.say(23, 31, text, attrOf(list.substr(0, list.find(','))));
  s.say(23, 31 + static_cast<int>(text.size()), "_", attrOf("w/n*"));
  rt::WorkArea& a = rt.areas().used();
  uint32_t rec = a.recno();
  bool hung = false;
  if (rt::IndexOrder* ix = a.order() ? a.index(a.order()) : nullptr)
    hung = rt::cp::upper(ix->keyExpr()).find("HUNGORD") != rt::Bytes::npos;
  rt::Bytes want = detail::rtrim(text);
  if (hung) want = rt::cp::upper(want);
  if (!a.seek(rt::Value::str(want), false)) a.goTo(rec);
  return rt::de::Refresh;
}

// Another record than `except` whose key under `order` equals the key
// expression evaluated over the record buffer. The table's own index is
// sought, so a key another seat stored a moment ago counts.
bool keyTaken(rt::Runtime& rt, rt::WorkArea& a, int order, std::string_view keyExpr,
              uint32_t except) {
  if (order < 1 || order > a.indexCount()) return false;
  int oldOrder = a.order();
  uint32_t rec = a.recno();
  a.setOrder(order);
  rt::Value key = rt::evalText(rt, keyExpr);
  bool taken = false;
  if (a.seek(key, false)) {
    rt::Bytes want = a.index(order)->encode(key);
    for (; !a.eof() && a.currentKey(order) == want; a.skip(1))
      if (a.recno() != except) {
        taken = true;
        break;
      }
  }
  a.setOrder(oldOrder);
  a.goTo(rec);
  return taken;
}

// The uniqueness the form checked, asked again under the file lock: another
// seat may have stored the same key since.
bool keyFree(rt::Runtime& rt, rt::WorkArea& a, const rt::Bytes& alias, uint32_t editing) {
  bool taken = false;
  if (alias == "VALLAL")
    taken = keyTaken(rt, a, 1, "XVKOD", editing);
  else if (alias == "ORBEK")
    taken = keyTaken(rt, a, 2, "XVKOD+XSZEMSZAM+XNYILAT", editing);
  if (taken) toolkit::KERDEZ(rt, "Ez már volt. Nem lehet újra felvinni !"_852, {"OK"});
  return !taken;
}

void nothingStored(rt::Runtime& rt) {
  toolkit::KERDEZ(rt, "Az állomány foglalt: az adatok nem lettek tárolva!"_852, {"OK"});
}

// The filter of a search by form: every non-empty image compared with its
// field (a text field must begin with the trimmed criterion, case ignored).
rt::Bytes searchCondition(rt::Runtime& rt, rt::WorkArea& a) {
  rt::Bytes cond = ".T.";
  for (int i = 0; i < a.fieldCount(); ++i) {
    const rt::FieldDef& f = a.field(i);
    if (f.type == 'L') continue;
    rt::Bytes name = rt::cp::upper(f.name);
    const rt::Value* v = rt.memvars().find("X" + name);
    if (!v || calc::isEmpty(*v)) continue;
    if (f.type == 'C' || f.type == 'M')
      cond += ".AND.UPPER(" + name + ")=UPPER(TRIM(X" + name + "))";
    else
      cond += ".AND." + name + "=X" + name;
  }
  return cond;
}

void searchByForm(rt::Runtime& rt) {
  rt::WorkArea& a = rt.areas().used();
  bool first = detail::memFlag(rt, "ELSOKERES");
  rt::BlockRef cond = rt::compile(rt, searchCondition(rt, a));
  if (!first && !rt.gets().updated()) a.skip(1);
  bool found = a.locate(cond, !first);
  if (found) {
    setMem(rt, "ELSOKERES", rt::Value::logical(false));
  } else if (first) {
    toolkit::KERDEZ(rt, "", {"Nem található..."_852});
  } else {
    toolkit::KERDEZ(rt, "", {"Nincs több..."_852});
    setMem(rt, "ELSOKERES", rt::Value::logical(true));
  }
}

enum class FormMode { Insert, Modify, Search };

int runForm(rt::Runtime& rt, FormMode mode) {
  RT_ROUTINE(rt, "DBEDFELVFN");
  rt::Memvars& m = rt.memvars();
  rt::Screen& s = rt.screen();
  rt::WorkArea& a = rt.areas().used();
  rt::Bytes alias = aliasOf(rt);
  m.declarePrivate("FELVITEL", rt::Value::logical(mode == FormMode::Insert));
  m.declarePrivate("KERESES", rt::Value::logical(mode == FormMode::Search));
  switch (mode) {
    case FormMode::Insert:
      store::INI(rt);
      setMem(rt, "ELSOKERES", rt::Value::logical(true));
      break;
    case FormMode::Search:
      if (detail::memFlag(rt, "ELSOKERES")) store::INI(rt);
      break;
    case FormMode::Modify:
      store::BEOLV(rt);
      setMem(rt, "ELSOKERES", rt::Value::logical(true));
      break;
  }
  uint32_t editing = a.recno();
  rt::Bytes saved = s.saveAll();
  std::string oldColor = s.color();
  s.clear();
  s.fill(1, 0, 24, 79, rt::Cell{0xB1, attrOf("gr/n")});
  s.say(0, 0, detail::padc(detail::memText(rt, "CIM"), 25), attrOf("n/g"));
  rt::Bytes modeText = mode == FormMode::Insert   ? "Felvitel"_852
                       : mode == FormMode::Search ? "Keresés"_852
                                                  : "Módosítás"_852;
  s.say(0, 27, detail::padc(modeText, 16), attrOf("n/g"));

  RT_LINE();
  DBEDGET(rt);
  if (alias == "VALLAL" || alias == "ELTAR") {
    toolkit::READESC(rt, rt.gets().list());
    rt.gets().list().clear();
    rt.keyboard().clear();
  }
  s.setCursor(rt::CursorShape::None);
  s.setColor(oldColor);
  if (rt.keyboard().lastKey() != rt::key::Esc) {
    RT_LINE();
    if (mode == FormMode::Search)
      searchByForm(rt);
    else
      storeBuffer(rt, mode == FormMode::Insert, editing);
  }
  s.restoreAll(saved);
  return rt::de::Refresh;
}

// T: the current record deleted after two questions; a company together
// with its persons.
int deleteRecord(rt::Runtime& rt) {
  RT_ROUTINE(rt, "DBEDFELVFN");
  rt::WorkAreas& areas = rt.areas();
  rt::WorkArea& a = areas.used();
  rt::Bytes alias = aliasOf(rt);
  auto fieldText = [](rt::WorkArea& w, const char* name) {
    int p = w.fieldPos(name);
    rt::Value v = p ? w.get(p - 1) : rt::Value();
    return v.isStr() ? v.asStr() : rt::Bytes();
  };
  rt::Bytes text;
  if (alias == "VALLAL")
    text = detail::trim(fieldText(a, "VKOD").substr(0, 20) + " " + fieldText(a, "VNEV")) +
           " törlése a dolgozók adataival együtt ?"_852;
  else if (alias == "ORBEK")
    text = detail::trim(fieldText(a, "NEV")).substr(0, 20) + " törlése ?"_852;
  else
    text = "Tétel törlése ?"_852;
  const std::vector<rt::Bytes> noYes = {"Nem", "Igen"};
  if (toolkit::KERDEZ(rt, text, noYes) != 2) return rt::de::Continue;
  if (toolkit::KERDEZ(rt, "Biztos ?", noYes) != 2) return rt::de::Continue;
  if (a.eof()) return rt::de::Refresh;

  // A company goes with its persons or not at all: both locks first.
  rt::WorkArea* persons = nullptr;
  if (alias == "VALLAL") {
    int n = areas.lookup("ORBEK");
    if (n) {
      persons = areas.area(n);
      int here = areas.select(n);
      RT_LINE();
      bool ok = store::FILELOCK(rt);
      areas.select(here);
      if (!ok) {
        toolkit::KERDEZ(rt, "Az állomány foglalt: semmi sem törlődött!"_852, {"OK"});
        return rt::de::Refresh;
      }
    }
  }
  RT_LINE();
  if (!store::RECLOCK(rt)) {
    if (persons) persons->unlock();
    toolkit::KERDEZ(rt, "A tétel foglalt: semmi sem törlődött!"_852, {"OK"});
    return rt::de::Refresh;
  }
  if (persons) {
    rt::Bytes vkod = fieldText(a, "VKOD");
    int order = persons->order();
    persons->setOrder(0);
    int pos = persons->fieldPos("VKOD");
    for (persons->goTop(); pos && !persons->eof(); persons->skip(1))
      if (fieldText(*persons, "VKOD") == vkod) persons->deleteRecord();
    persons->commit();
    persons->setOrder(order);
    persons->goTop();
    persons->unlock();
  }
  a.deleteRecord();
  a.commit();
  a.unlock();
  a.skip(1);
  return rt::de::Refresh;
}

}  // namespace

// Crash order of a store, under the file lock:
//   1. a new record is appended whole: its fields are put into the buffer
//      first, and the record with its end byte reaches the file before the
//      count (appendWhole); an edited record is rewritten in place, one
//      write. A failure or crash before the count leaves the table as it was.
//   2. the keys, index by index; an index that cannot be written is removed
//      and built again at the next start, the others still get their keys.
//   3. the count, then the sync of every open table (commit).
// A crash after the table's sync but before the index pages reach the disk
// leaves an index behind its table: the crash marker of the running program
// has the next start rebuild every index.
bool storeBuffer(rt::Runtime& rt, bool inserting, uint32_t editing) {
  RT_ROUTINE(rt, "DBEDFELVFN");
  rt::WorkArea& a = rt.areas().used();
  rt::Bytes alias = aliasOf(rt);
  RT_LINE();
  if (!store::FILELOCK(rt)) {
    nothingStored(rt);
    return false;
  }
  // Unwinding (an error the operator answered with Quit half way through
  // the fields), the half-filled record is dropped, never written, and the
  // lock goes without a word more: whatever failed has passed the error
  // handler already, and a destructor may not throw.
  struct Unlock {
    rt::WorkArea& a;
    bool done = false;
    ~Unlock() {
      if (done) return;
      try {
        a.discard();
        a.unlock();
      } catch (...) {
      }
    }
  } unlock{a};
  auto unlocked = [&](bool result) {
    unlock.done = true;
    a.unlock();
    return result;
  };
  if (!keyFree(rt, a, alias, inserting ? 0 : editing)) return unlocked(false);
  if (inserting) {
    if (!a.appendWhole()) {
      nothingStored(rt);
      return unlocked(false);
    }
  } else {
    // The help of a field may have moved the pointer: the record edited is
    // the one written.
    a.goTo(editing);
    if (a.eof() || a.deleted()) {
      toolkit::KERDEZ(rt, "A tétel közben törlődött: az adatok nem lettek tárolva!"_852, {"OK"});
      return unlocked(false);
    }
  }
  RT_LINE();
  store::CSERE(rt);
  for (int n = 1; n <= rt::WorkAreas::kMaxAreas; ++n)
    if (rt::WorkArea* w = rt.areas().area(n)) w->commit();
  return unlocked(true);
}

bool DBEDFELV(rt::Runtime& rt) {
  RT_ROUTINE(rt, "DBEDFELV");
  rt::Memvars& m = rt.memvars();
  rt::Screen& s = rt.screen();
  rt::WorkArea& a = rt.areas().used();
  rt::Bytes alias = aliasOf(rt);
  m.declarePrivate("ELSOKERES", rt::Value::logical(true));
  m.declarePrivate("GYORSKERES", rt::Value::logical(false));
  m.declarePrivate("CGYORS", rt::Value::str(""));
  m.declarePrivate("GYORSKEP", rt::Value::str(""));
  rt::Bytes cim, cim2;
  if (alias == "VALLAL") {
    cim = "Vállalkozások"_852;
  } else if (alias == "ORBEK") {
    cim = "SZJA adatszolgáltatás"_852;
  } else if (alias == "ELTAR") {
    cim = "Eltartottak"_852;
    cim2 = "Eltartó: "_852 + detail::trim(detail::memText(rt, "XNEV"));
  }
  m.declarePrivate("CIM", rt::Value::str(cim));
  m.declarePrivate("CIM2", rt::Value::str(cim2));
  m.declarePrivate("KERSZIN", rt::Value::str(s.isColor() ? "n/bg" : "i"));
  for (const char* name : {"F1", "F2", "F3"})
    m.declarePrivate(name, rt::Value::array(rt::Array(kColumns)));
  defineColumns(rt, alias);

  rt::Bytes saved = s.saveAll();
  std::string oldColor = s.setColor(listColor(rt));
  drawList(rt, alias);
  rt::BrowseOptions o;
  o.top = 4;
  o.left = 1;
  o.bottom = 20;
  o.right = 78;
  o.headSep = "─"_852;
  o.columns = columnsOf(rt);
  o.fn = [](rt::Runtime& r, int mode, int col) { return DBEDFELVFN(r, mode, col); };
  rt::WorkAreaSource src(a);
  RT_LINE();
  rt::dbedit(rt, src, std::move(o));
  s.restoreAll(saved);
  s.setColor(oldColor);
  return true;
}

int DBEDFELVFN(rt::Runtime& rt, int mode, int /*column*/) {
  if (mode != rt::de::Exception) return rt::de::Continue;
  int key = rt.keyboard().lastKey();
  if (detail::memFlag(rt, "GYORSKERES")) return quickSearchKey(rt, key);
  rt::WorkArea& a = rt.areas().used();
  bool any = !a.eof();
  switch (key) {
    case 'G':
    case 'g':
      startQuickSearch(rt, aliasOf(rt));
      return rt::de::Continue;
    case 'F':
    case 'f':
      return runForm(rt, FormMode::Insert);
    case 'K':
    case 'k':
      return any ? runForm(rt, FormMode::Search) : rt::de::Continue;
    case 'M':
    case 'm':
    case rt::key::Enter:
      return any ? runForm(rt, FormMode::Modify) : rt::de::Continue;
    case 'T':
    case 't':
      return deleteRecord(rt);
    case rt::key::Esc:
      return rt::de::Abort;
    default:
      return rt::de::Continue;
  }
}

void DBEDGET(rt::Runtime& rt) {
  rt::Bytes alias = aliasOf(rt);
  if (alias == "VALLAL")
    companyForm(rt);
  else if (alias == "ORBEK")
    DBEDGET2(rt);
  else if (alias == "ELTAR")
    dependantForm(rt);
}

}  // namespace entry
