// The main menu loop, its sub-menus, the change-notes files and the exit.
#include <algorithm>
#include <cmath>

#include "entry/entry.h"
#include "filing/filing.h"
#include "import/import.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "print/ekhoig.h"
#include "print/jovedig.h"
#include "print/kforms.h"
#include "print/viewer.h"
#include "runtime/core/codepage.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/achoice.h"
#include "runtime/ui/get.h"
#include "runtime/ui/menu.h"
#include "shell/shell.h"
#include "store/backup.h"
#include "store/netuse.h"
#include "store/shipped.h"
#include "store/upgrade.h"
#include "toolkit/toolkit.h"

namespace shell {

using namespace rt::literals;

namespace {

// Gives the value of memvar `name` when it holds a string. An absent or non-string variable gives
// empty bytes, so callers can concatenate the result without checking it.
rt::Bytes text(rt::Runtime& rt, std::string_view name) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
}

// Closes every work area and makes area 1 the current one again.
void closeAll(rt::Runtime& rt) {
  rt.areas().closeAll();
  rt.areas().select(1);
}

// Centres t in a field of w bytes, and cuts longer text to w. The odd spare byte goes to the
// right: 5 bytes in w=10 gives 2 blanks on the left and 3 on the right.
rt::Bytes padc(const rt::Bytes& t, size_t w) {
  if (t.size() >= w) return t.substr(0, w);
  size_t left = (w - t.size()) / 2;
  return rt::Bytes(left, ' ') + t + rt::Bytes(w - t.size() - left, ' ');
}

// The files of the program directory whose lower-case name matches
// prefix + four characters + ".txt", in directory order.
std::vector<std::string> notesFiles(const rt::Runtime& rt, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& name : platform::listFiles(rt.paths().home)) {
    std::string low = rt::cp::lower(name);
    // The test runs on the lower-cased name, so "VALT0001.TXT" and "valt0001.txt" both match. The
    // name is kept as found so that it can be opened as is.
    if (low.size() == 12 && low.starts_with(prefix) && low.ends_with(".txt")) out.push_back(name);
  }
  // By name, as the operator's file system lists them: the notes of the
  // versions in their order, not in the host's hash order.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    // Both sides are lower-cased here too, so case never changes the order.
    return rt::cp::lower(a) < rt::cp::lower(b);
  });
  return out;
}

// "M30 jövedelemigazolás" / "Ekho igazolás": which certificates; false on Esc.
bool askCertificates(rt::Runtime& rt, const rt::Bytes& question) {
  int c = toolkit::KERDEZ(rt, question,
                          {"Munkáltatói igazolás"_852, "Kifizetői igazolás"_852, "Mindkettő"_852});
  // Index 0 is never read, because c is checked to be 1..3 first. This lets the choice index the
  // array directly.
  static const char* kCond[] = {"", ".AND.nyilat='M'", ".AND.nyilat$'K'", ".AND.nyilat$'MK'"};
  if (c < 1 || c > 3) return false;
  // The clause is appended to the current CONDI: choice 1 turns ".T." into ".T..AND.nyilat='M'".
  // mainMenu resets CONDI to ".T." on each pass, so clauses from earlier passes do not pile up.
  rt.memvars().assign("CONDI", rt::Value::str(text(rt, "CONDI") + kCond[c]));
  return true;
}

// Loops the K-forms sub-menu and redraws it on every pass. Any choice other than 1 or 2 returns to
// the caller.
void kForms(rt::Runtime& rt) {
  rt::Bytes ev = text(rt, "EV");
  rt.keyboard().clear();
  for (;;) {
    toolkit::KEPFO(rt);
    rt.screen().say(3, 30, text(rt, "EV4") + "K nyomtatványok"_852);
    rt::atPrompt(rt, 8, 27, " 1  " + ev + "K71 nyomtatvány "_852,
                 "Értékpapír kibocsátás jegyzett tőke felemelését követően"_852);
    rt::atPrompt(rt, 9, 27, " 2  " + ev + "K91 nyomtatvány "_852,
                 "Magánszemély által átvállalt ekho"_852);
    rt::atPrompt(rt, 10, 27, " 0  Előző menü           "_852);
    // MENU2 is set to 1 by mainMenu before any sub-menu runs, so the bar starts on the first item.
    int c = rt::menuTo(rt, "MENU2");
    if (c == 1)
      print::TABLA71(rt);
    else if (c == 2)
      print::TABLA91(rt);
    else
      return;
  }
}

// Drops the index files, rebuilds them with INDEXELES, then closes every area and selects area 1.
void reindex(rt::Runtime& rt) {
  store::dropIndexes(rt);
  store::INDEXELES(rt);
  closeAll(rt);
}

void otherFunctions(rt::Runtime& rt) {
  rt.keyboard().clear();
  for (;;) {
    toolkit::KEPFO(rt);
    rt.screen().say(3, 33, "Egyéb funkciók"_852);
    rt::atPrompt(rt, 9, 28, " 1  Mentés visszatöltése "_852);
    rt::atPrompt(rt, 11, 28, " 2  Újraindexelés        "_852);
    rt::atPrompt(rt, 13, 28, " 3  Változás fájlok      "_852);
    rt::atPrompt(rt, 15, 28, " 0  Előző menü           "_852);
    int c = rt::menuTo(rt, "MENU2");
    if (c == 1) {
      store::ADATTOLTES(rt);
      // The indexes are rebuilt whether or not the restore was confirmed.
      closeAll(rt);
      reindex(rt);
    } else if (c == 2) {
      closeAll(rt);
      reindex(rt);
      toolkit::KERDEZ(rt, "Indexelés kész"_852, {"Tovább"_852});
    } else if (c == 3) {
      // Runs the same list that the start-up points to after the change notes are renamed.
      changeNotesList(rt);
    } else {
      return;
    }
  }
}

// Backs up through ADATMENTES. Then it removes the gond.baj marker, but only when no index was
// left stale and vallal opens exclusively. It returns 0 in every case.
int exitPath(rt::Runtime& rt) {
  closeAll(rt);
  store::ADATMENTES(rt);
  closeAll(rt);
  // An index left out of step with its table keeps the marker: the next
  // start rebuilds every index.
  if (!rt.areas().indexLeftStale() && store::NETUSE(rt, "vallal", true, false)) {
    std::string marker = platform::findCaseInsensitive(rt.paths().home, "gond.baj");
    if (!marker.empty()) platform::removeFile(marker);
  }
  // This also closes vallal, if the exclusive open above succeeded.
  closeAll(rt);
  return 0;
}

}  // namespace

// Opens vallal, eltarEV, kozter and orbekEV, each in an area of its own, with the requested
// sharing. Only vallal is retried until it opens. The indexes of eltarEV and orbekEV are opened
// only when their table opened.
void NYITOGAT(rt::Runtime& rt, bool exclusive) {
  RT_ROUTINE(rt, "NYITOGAT");
  rt::Bytes ev = text(rt, "EV");
  rt::Sets& sets = rt.sets();
  // The mode holds only while these tables open. At the end it is set back to true, whatever the
  // argument was.
  sets.exclusive = exclusive;
  rt::WorkAreas& areas = rt.areas();
  int here = areas.current();
  // Choice 2 ends the program with FatalExit(0). Any other answer, choice 1 included, tries vallal
  // again.
  while (!store::NETUSE(rt, "vallal", exclusive, false)) {
    if (toolkit::KERDEZ(rt, "Az állomány foglalt"_852, {"Várakozás"_852, "Kilépés"_852}) == 2)
      throw toolkit::FatalExit(0);
    // The area that was current on entry is selected again before the next try.
    areas.select(here);
  }
  rt.areas().used().openIndex("vallal");
  RT_LINE();
  // Selecting 0 moves to an unused area, so each table gets an area of its own.
  areas.select(0);
  // The alias ELTAR lets other routines name the table without its year suffix.
  if (store::NETUSE(rt, "eltar" + ev, exclusive, false, "ELTAR"))
    rt.areas().used().openIndex("eltar" + ev);
  areas.select(0);
  store::NETUSE(rt, "kozter", exclusive, false);
  areas.select(0);
  if (store::NETUSE(rt, "orbek" + ev, exclusive, false, "ORBEK")) {
    rt.areas().used().openIndex("orbek" + ev);
    rt.areas().used().openIndex("orbek" + ev + "2");
  }
  sets.exclusive = true;
}

// Each pass starts from closed areas and an empty get list, with vallal opened and CONDI reset.
// Choice 0, or any value outside 1..8, leaves through exitPath and returns its code.
int mainMenu(rt::Runtime& rt) {
  RT_ROUTINE(rt, "FOMENU");
  rt::Memvars& m = rt.memvars();
  rt::Screen& s = rt.screen();
  rt::WorkAreas& areas = rt.areas();
  rt::Bytes ev = text(rt, "EV");
  m.assign("MENU0", rt::Value::integer(1));
  // CONDI and KEZDOLD are private, so the routines called from the menu see them.
  m.declarePrivate("CONDI", rt::Value::str(".T."));
  m.declarePrivate("KEZDOLD", rt::Value::integer(1));
  for (;;) {
    RT_LINE();
    closeAll(rt);
    // Leaves no get from an earlier item to be read again by the next one.
    rt.gets().list().clear();
    store::NETUSE(rt, "vallal", false, false);
    m.assign("CONDI", rt::Value::str(".T."));

    toolkit::KEPFO(rt);
    // Centred in 78 columns from column 1.
    s.say(3, 1, padc("SZJA ADATSZOLGÁLTATÁS v"_852 + text(rt, "VERZ"), 78));
    rt::atPrompt(rt, 8, 24, " 1  Adatbevitel, módosítás      "_852,
                 "Magánszemélynek kifizetett összegek módosítása"_852);
    rt::atPrompt(rt, 9, 24, " 2  " + ev + "M30 jövedelemigazolás     "_852, "M30 nyomtatása"_852);
    rt::atPrompt(rt, 10, 24, " 3  Ekho igazolás               "_852);
    rt::atPrompt(rt, 11, 24, " 4  " + ev + "K nyomtatványok           "_852, "K71,K91");
    rt::atPrompt(rt, 12, 24, " 5  Vállalkozások törzsadatai   "_852);
    rt::atPrompt(rt, 13, 24, " 6  ÁNYK import fájlok készítése"_852,
                 "K71, K91, " + ev + "SZJA, BEVTERVK");
    rt::atPrompt(rt, 14, 24, " 7  Adatátvétel a bérprogramból "_852);
    rt::atPrompt(rt, 15, 24, " 8  Egyéb funkciók              "_852);
    rt::atPrompt(rt, 16, 24, " 0  Kilépés a programból        "_852);
    s.say(22, 3, "F1 - segítség"_852);
    s.say(22, 60, "F2 - beállítások"_852);
    int c = rt::menuTo(rt, "MENU0");

    rt.keyboard().clear();
    m.assign("MENU2", rt::Value::integer(1));
    closeAll(rt);
    // Items 1-5 open the tables shared and items 6-8 exclusively. Any other choice opens nothing
    // before the exit.
    if (c >= 1 && c <= 5)
      NYITOGAT(rt, false);
    else if (c >= 6 && c <= 8)
      NYITOGAT(rt, true);

    RT_LINE();
    switch (c) {
      case 1:
        rt.keyboard().clear();
        // Goes to the top only when the current area has a table open.
        if (areas.cur()) areas.used().goTop();
        entry::DBEDFELV(rt);
        break;
      case 2:
        if (askCertificates(rt, "M30 jövedelemigazolás"_852)) {
          m.assign("KEZDOLD", rt::Value::integer(1));
          print::JOVEDIG(rt);
        }
        break;
      case 3:
        if (askCertificates(rt, "Ekho igazolás"_852)) print::EKHOIG(rt);
        break;
      case 4:
        kForms(rt);
        break;
      case 5:
        // The company table is reached by its alias, whichever area NYITOGAT put it in.
        areas.select("VALLAL");
        areas.used().goTop();
        entry::DBEDFELV(rt);
        break;
      case 6:
        filing::APEHFLOPPY(rt);
        break;
      case 7:
        import::ATVESZ(rt);
        break;
      case 8:
        otherFunctions(rt);
        break;
      default:
        // Covers 0 and every value outside 1..8.
        return exitPath(rt);
    }
  }
}

// Lists the valt files as unread, then the palt files whose four middle characters match no valt
// file as read. Choosing an entry shows it in README_BG, and the list comes back until choice 0.
// The saved screen and colour are then restored.
void changeNotesList(rt::Runtime& rt) {
  RT_ROUTINE(rt, "VALTLIST");
  std::vector<std::string> valt = notesFiles(rt, "valt"), palt = notesFiles(rt, "palt");
  std::vector<rt::Bytes> items;
  for (const std::string& f : valt) items.push_back(rt::cp::fromUtf8(f) + "     olvasatlan");
  for (const std::string& f : palt) {
    // Characters 5-8 of the 12-character name: the part after the four-letter prefix.
    std::string digits = rt::cp::lower(f.substr(4, 4));
    bool unread = std::any_of(valt.begin(), valt.end(), [&](const std::string& v) {
      return rt::cp::lower(v.substr(4, 4)) == digits;
    });
    // A read note is listed under its "V" name, so every entry has the same shape. "olvasott  " is
    // padded to the 10 bytes of "olvasatlan".
    if (!unread) items.push_back("V" + rt::cp::fromUtf8(f.substr(1, 11)) + "     olvasott  ");
  }
  int n = static_cast<int>(items.size());
  // Centres the list vertically with rounding, and keeps it at row 2 or lower. For example, n=4
  // gives floor(10.5+0.5)=11, so the box spans rows 10..15 and the list rows 11..14. n=30 gives
  // -2, which becomes 2.
  int r = std::max(2, static_cast<int>(std::floor((25.0 - n) / 2 + 0.5)));
  rt::Screen& s = rt.screen();
  rt::Bytes saved = s.saveAll();
  std::string oldColor = s.setColor(s.isColor() ? "n/bg,bg+/n,,,n+/bg" : "w/n,i,,,w/n");
  // From 21 entries r is 2, and the box is fixed at rows 1..23 with a scrolling list in rows
  // 2..22.
  int bottom = r == 2 ? 23 : r + n;
  // Cleared inside: columns 26 and 54 beside the list would otherwise show
  // the menu behind it.
  toolkit::DOBOZ(rt, r - 1, 25, bottom, 55);
  int last = r == 2 ? 22 : r + n - 1;
  int choice = 1;
  // With no entries, the empty box is drawn and then removed straight away.
  while (n > 0) {
    rt::AChoice a;
    a.top = r;
    a.left = 27;
    a.bottom = last;
    a.right = 53;
    a.items = items;
    a.initial = choice;
    choice = rt::achoice(rt, a);
    if (choice == 0) break;
    const rt::Bytes& it = items[static_cast<size_t>(choice - 1)];
    // The last byte tells the two kinds apart: "olvasatlan" ends in 'n' and "olvasott  " in a
    // blank. The file name is rebuilt from the right prefix and the 11 listed characters after the
    // first.
    rt::Bytes file = (it.back() == 'n' ? "V" : "P") + it.substr(1, 11);
    print::README_BG(rt, file, 80, "ny");
  }
  s.setColor(oldColor);
  s.restoreAll(saved);
}

// Shows every valt note at start-up. Only the answer 2 to the question renames them to palt, so
// they stop showing at the next start. Any other answer leaves them as valt.
void showChangeNotes(rt::Runtime& rt) {
  RT_ROUTINE(rt, "MAIN");
  std::vector<std::string> valt = notesFiles(rt, "valt");
  if (valt.empty()) return;
  for (const std::string& f : valt) {
    print::README_BG(rt, rt::cp::fromUtf8(f), 80, "ny");
    rt.keyboard().setLastKey(0);
  }
  if (toolkit::KERDEZ(rt, "A következő indításkor is láthatók legyenek a fájlok?"_852,
                      {"Igen"_852, "Nem"_852}) != 2)
    return;
  for (const std::string& f : valt) {
    // The rename replaces an older note atomically, under the name it has
    // on disk (whatever its case), so no second copy is left beside it.
    const std::string& home = rt.paths().home;
    std::string to = platform::findCaseInsensitive(home, "p" + f.substr(1));
    if (to.empty()) to = platform::joinPath(home, "p" + f.substr(1));
    // On failure the notes renamed so far keep their new names, and the rest stay as valt.
    if (platform::replaceFileEx(platform::joinPath(home, f), to) == platform::Replace::Failed) {
      toolkit::KERDEZ(rt, rt::cp::fromUtf8(f) + " fájl írási hiba"_852, {"Kilépés"_852});
      return;
    }
  }
  toolkit::KERDEZ(rt, "A fájlokat az egyéb funkciók menüben lehet elolvasni"_852, {"Ok"});
}

void registerShellFunctions(rt::Runtime& rt) {
  // Wraps a routine that takes only the Runtime into the run-time function signature. Arguments
  // are ignored and an empty Value is returned.
  auto nothing = [](auto fn) {
    return [fn](rt::Runtime& r, rt::Args) {
      fn(r);
      return rt::Value();
    };
  };
  rt.functions().add("PUBI", nothing(PUBI));
  rt.functions().add("INI", nothing(INI));
  rt.functions().add("BEOLV", nothing(BEOLV));
  rt.functions().add("CSERE", nothing(CSERE));
  rt.functions().add("KONSBE", nothing(KONSBE));
  rt.functions().add("VERZ_DRV", nothing(VERZ_DRV));
  rt.functions().add("HELP", [](rt::Runtime& r, rt::Args a) {
    // Argument 0 is the routine, 1 the line and 2 the field, which is upper-cased. A missing or
    // wrongly typed argument becomes empty bytes or 0.
    auto str = [&a](size_t i) { return i < a.size() && a[i].isStr() ? a[i].asStr() : rt::Bytes(); };
    int line = a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].asNum()) : 0;
    HELP(r, str(0), line, rt::cp::upper(str(2)));
    return rt::Value();
  });
  rt.functions().add("HDBFUNC", [](rt::Runtime& r, rt::Args a) {
    auto num = [&a](size_t i) {
      return i < a.size() && a[i].isNum() ? static_cast<int>(a[i].asNum()) : 0;
    };
    // Both arguments become 0 when missing or not numeric.
    return rt::Value::integer(HDBFUNC(r, num(0), num(1)));
  });
  print::registerViewerFunctions(rt);
  rt.functions().add("BEALLIT", nothing(BEALLIT));
}

}  // namespace shell
