// MAIN: from the first statement to the main menu.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calc/szamol.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/hostpath.h"
#include "runtime/core/numtext.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"
#include "shell/shell.h"
#include "store/backup.h"
#include "store/netuse.h"
#include "store/shipped.h"
#include "store/upgrade.h"
#include "toolkit/toolkit.h"

namespace shell {

using namespace rt::literals;

namespace {

constexpr int kF1 = 28, kF2 = -1, kAltV = 303;

void setPublic(rt::Runtime& rt, std::string_view name, rt::Value v) {
  rt.memvars().declarePublic(name);
  rt.memvars().assign(name, std::move(v));
}
void setPrivate(rt::Runtime& rt, std::string_view name, rt::Value v) {
  rt.memvars().declarePrivate(name, std::move(v));
}
rt::Bytes text(rt::Runtime& rt, std::string_view name) {
  rt::Value* v = rt.memvars().find(name);
  return v && v->isStr() ? v->asStr() : rt::Bytes();
}

// Converts the 852 title to UTF-8 for the host console.
void defaultTitle(rt::Runtime&, const rt::Bytes& title) {
  platform::setConsoleTitle(rt::cp::toUtf8(title));
}

// Clipboard inside the program, copied to the terminal too (OSC 52) so that
// other programs can paste it.
struct Clipboard {
  rt::Bytes text;
};

// A copy hook, when set, takes over both the in-program clipboard and the copy to the host.
void copyText(rt::Runtime& rt, const rt::Bytes& t) {
  ShellSettings& st = shellSettings(rt);
  if (st.copy) return st.copy(rt, t);
  rt.extension<Clipboard>().text = t;
  platform::copyToHostClipboard(rt::cp::toUtf8(t));
}

rt::Bytes pasteText(rt::Runtime& rt) {
  ShellSettings& st = shellSettings(rt);
  if (st.paste) return st.paste(rt);
  return rt.extension<Clipboard>().text;
}

// Ctrl+V pastes into, Ctrl+C copies from the active entry field; without
// Ctrl the same codes are Ins and PgDn.
bool keyFilter(rt::Runtime& rt, rt::KeyEvent& k) {
  if (!k.ctrl || !rt.gets().active()) return true;
  if (k.code == 22) {
    // The pasted bytes go into the keyboard queue, so the field receives them as typed keys.
    for (unsigned char c : pasteText(rt)) rt.keyboard().put(c);
    return false;
  }
  if (k.code == 3) {
    rt::Value v = rt.gets().active()->value(rt);
    rt::Bytes t;
    // Types other than these four copy as empty text.
    if (v.isStr())
      t = v.asStr();
    else if (v.isNum())
      t = rt::str(v.asNumber());
    else if (v.isDate())
      t = rt::dtoc(rt.sets(), v.asDate());
    else if (v.isLogical())
      t = v.asLogical() ? "T" : "F";
    // Trims blanks at both ends. An all-blank value copies as empty text.
    size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
    copyText(rt, b == rt::Bytes::npos ? rt::Bytes() : t.substr(b, e - b + 1));
    return false;
  }
  return true;
}

// Waits up to the launch wait for a key (a script that runs dry counts as
// the time running out).
void launchMessage(rt::Runtime& rt, const rt::Bytes& msg) {
  rt.screen().clear();
  rt.screen().say(0, 0, msg);
  try {
    rt.keyboard().inkey(shellSettings(rt).launchWait);
  } catch (const rt::KeyScriptExhausted&) {
  }
}

// The processing date as typed: a blank or impossible one is explained.
bool processingDateValid(rt::Runtime& rt, const rt::Bytes& typed) {
  // Text with no digit at all counts as blank. An empty ctod result marks an impossible date, such
  // as a typed 30 February. Both cases show a message and return false.
  bool blank = typed.find_first_of("0123456789") == rt::Bytes::npos;
  if (!blank && !rt::ctod(rt.sets(), typed).empty()) return true;
  toolkit::KERDEZ(
      rt,
      blank ? std::vector<rt::Bytes>{"A feldolgozás dátuma nem lehet üres!"_852}
            : std::vector<rt::Bytes>{"Nem létező dátum: "_852 + typed, "Kérem, adja meg újra!"_852},
      {"OK"});
  return false;
}

void titleScreen(rt::Runtime& rt) {
  rt::Screen& s = rt.screen();
  s.setColor("n/bg,n/bg,bg,bg");
  s.clear();
  // Shows the F2 hint only while elsoind.jel is missing.
  if (platform::findCaseInsensitive(rt.paths().home, "elsoind.jel").empty()) {
    toolkit::KERDEZ(rt, "A indítás után F2-vel lehet a nyomtatót beállítani."_852, {"Tovább"_852});
    // Without it the hint only shows again at the next start.
    int err = 0;
    (void)platform::writeWholeFile(rt::hostPath(rt, "elsoind.jel"),
                                   "Első indítás jelző fájl"_852 + '\x1a', err);
  }
  rt::Bytes ev = text(rt, "EV"), ev4 = text(rt, "EV4"), verz = text(rt, "VERZ");
  s.setColor("bg/n");
  // The shade is offset one row down and two columns right of the box at 6,17..16,63.
  s.fill(7, 19, 17, 65, rt::Cell{rt::frame::kShade, s.attr(rt::ColorSlot::Standard)});
  s.setColor("gr+/b");
  s.clearRegion(6, 17, 16, 63);
  s.box(6, 17, 16, 63, rt::frame::kDouble);
  auto centred = [&](int row, const rt::Bytes& t) {
    // Starts at column 40 minus half the length: 20 bytes start at column 30.
    s.say(row, static_cast<int>(40 - static_cast<double>(t.size()) / 2), t);
  };
  s.say(8, 36, "ORBEK" + ev);
  centred(11, "SZJA ADATSZOLGÁLTATÁS "_852 + ev4 + ".");
  centred(14, "Verzió: "_852 + verz + " (32 bites)");
}

}  // namespace

ShellSettings& shellSettings(rt::Runtime& rt) {
  return rt.extension<ShellSettings>();
}

// A set curDir wins. Otherwise the host directory below the drive root is converted to 852.
rt::Bytes currentDir(rt::Runtime& rt) {
  ShellSettings& st = shellSettings(rt);
  if (!st.curDir.empty()) return st.curDir;
  return rt::cp::fromUtf8(rt.paths().homeFromRoot());
}

void notYetAvailable(rt::Runtime& rt) {
  toolkit::KERDEZ(rt, "Még nem elérhető funkció!"_852, {"Tovább"_852});
}

int MAIN(rt::Runtime& rt, const std::vector<std::string>& args) {
  RT_ROUTINE(rt, "MAIN");
  rt::Screen& s = rt.screen();
  rt::Memvars& m = rt.memvars();

  // Key filter: clipboard in the entry fields.
  rt.keyboard().setFilter(keyFilter);

  s.clear();
  rt::Value honnan = args.size() > 0 ? rt::Value::str(rt::cp::fromUtf8(args[0])) : rt::Value();
  rt::Value valttxt = args.size() > 1 ? rt::Value::str(rt::cp::fromUtf8(args[1])) : rt::Value();
  setPrivate(rt, "HONNANIND", honnan);
  setPrivate(rt, "VALTTXT", valttxt);
  setPrivate(rt, "EV4", rt::Value::str("2021"));
  setPrivate(rt, "EV", rt::Value::str("21"));
  setPrivate(rt, "VERZ", rt::Value::str("2021.04"));
  const rt::Bytes ev = "21";

  // Launch checks.
  RT_LINE();
  // Without a first argument, MAIN only shows the message and returns 0 before any table is
  // touched.
  if (honnan.isNil()) {
    launchMessage(rt, "A program indítása: ORBEK"_852 + ev + ".BAT-tal, ne az EXE-t indítsa !"_852);
    return 0;
  }
  rt::Bytes dir = rt::cp::upper(currentDir(rt));
  // The upper-cased directory must begin with ORBEK21. A first argument of "bg" skips this check.
  if (!dir.starts_with("ORBEK" + ev) && honnan.asStr() != "bg") {
    launchMessage(rt,
                  "A program nem az \\ORBEK"_852 + ev + " könyvtárban van, nem indítható !"_852);
    return 0;
  }

  // Run-time settings.
  s.clear();
  rt.applyProgramSettings();
  s.setBlink(true);

  // Hot keys.
  toolkit::installCalculator(rt);
  rt.keyboard().setKey(
      kAltV, [](rt::Runtime& r, const rt::Bytes&, int, const rt::Bytes&) { VERZ_DRV(r); });
  rt.keyboard().setKey(kF1, [](rt::Runtime& r, const rt::Bytes& routine, int line,
                               const rt::Bytes& field) { HELP(r, routine, line, field); });

  // Run-wide variables.
  setPublic(rt, "PRGDIR", rt::Value::str("\\" + currentDir(rt)));
  for (const char* name : {"KVKOD1", "KVKOD2", "MENU0", "MENU2", "SCRNNUM", "MAXSCRN", "LAP"})
    m.declarePublic(name);
  bool color = s.isColor();
  setPrivate(rt, "GETSZIN", rt::Value::str(color ? "gr/n,w+/g,n,n,gr+/n" : "w/n,i,n,n,w+/n"));
  static const std::pair<const char*, const char*> kPictures[] = {
      {"PSZ", "@KR XXXXXXXXXX"},  {"PADO", "@R 99999999-9-99"}, {"P3", "999"},
      {"PZ4", "@Z 9999"},         {"PV8", "@EZ 99,999,999"},    {"PV8_0", "@E 99,999,999"},
      {"PV9", "@EZ 999,999,999"}, {"PV9_0", "@E 999,999,999"},  {"PZ8", "@Z 99999999"},
      {"P8", "99999999"},         {"PZ9", "@Z 999999999"},      {"P9", "999999999"},
      {"PZ10", "@Z 9999999999"}};
  for (const auto& [name, pic] : kPictures) setPrivate(rt, name, rt::Value::str(pic));
  setPrivate(rt, "NL", rt::Value::str("\r\n"));
  setPrivate(rt, "DISPONLY", rt::Value::logical(false));
  setPrivate(rt, "PAPIRMERET", rt::Value::integer(0));
  // A third of February's monthly minimum wage, in hundreds.
  setPrivate(rt, "KFOGYATEK", rt::Value::num(calc::KFOGYATEK(rt), 10, 0));
  setPrivate(rt, "KELSOHAZ", rt::Value::integer(33335));
  setPrivate(rt, "SZ_UTBJ", rt::Value::num(0.185, 5, 3));
  setPrivate(rt, "KNYILATOK", rt::Value::str("MKE"));

  ShellSettings& st = shellSettings(rt);
  rt::Bytes title = "Szja adatszolgáltatás "_852 + "2021" + "  (32 bites változat)"_852;
  if (st.setTitle)
    st.setTitle(rt, title);
  else
    defaultTitle(rt, title);

  // Seeding and, when alone, the upkeep of the tables.
  RT_LINE();
  // The index files go only when this seat can rebuild them: another seat
  // may be working on them right now.
  std::vector<std::string> seeded;
  store::seedFromShipped(rt, false, &seeded);
  rt::WorkAreas& areas = rt.areas();
  areas.select(1);
  // An exclusive open of vallal succeeds only when no other seat has it open.
  if (store::NETUSE(rt, "vallal", true, false)) {
    // Alone: the crash marker, the fields of this version, the indexes.
    areas.close();
    // Drops the indexes only when seeding copied something in.
    if (!seeded.empty()) store::dropIndexes(rt);
    store::upgradeTables(rt);
  } else {
    // Only the indexes of a table that was just copied in are stale.
    for (const std::string& name : seeded) {
      std::string low = rt::cp::lower(name);
      if (!low.ends_with(".dbf")) continue;
      // Index files are looked up by the table's base name: "orbek21.dbf" gives "orbek21".
      for (const std::string& ntx : store::indexFilesOf(rt, low.substr(0, low.size() - 4))) {
        std::string p = platform::findCaseInsensitive(rt.paths().home, ntx);
        if (!p.empty()) platform::removeFile(p);
      }
    }
  }
  areas.closeAll();
  areas.select(1);

  // The company table shared; the record buffer of the three tables.
  RT_LINE();
  // The program ends when vallal cannot be opened shared.
  if (!store::NETUSE(rt, "vallal", false, true)) throw toolkit::FatalExit(0);
  rt.areas().used().openIndex("vallal");
  PUBI(rt);
  {
    rt::WorkArea& v = areas.used();
    rt::Bytes minKod, maxKod;
    bool any = false;
    int vkod = v.fieldPos("VKOD");
    // Finds the smallest and largest VKOD by the code page's order. With no VKOD field or no rows,
    // both stay empty.
    for (v.goTop(); vkod && !v.eof(); v.skip()) {
      rt::Bytes k = v.get(vkod - 1).asStr();
      if (!any || rt::cp::compare(k, minKod) < 0) minKod = k;
      if (!any || rt::cp::compare(k, maxKod) > 0) maxKod = k;
      any = true;
    }
    setPrivate(rt, "KMINVKOD", rt::Value::str(minKod));
    setPrivate(rt, "KMAXVKOD", rt::Value::str(maxKod));
  }
  if (store::NETUSE(rt, "eltar" + ev, false, true)) PUBI(rt);
  if (store::NETUSE(rt, "orbek" + ev, false, true)) PUBI(rt);
  areas.close();

  titleScreen(rt);

  // The processing date.
  RT_LINE();
  s.setColor(color ? "g/n,g+/gr,n,n" : "w/n,i,n,n,w/n");
  setPrivate(rt, "MAINAP", rt::Value::date(rt.today()));
  s.clearRegion(24, 0, 24, 79);
  s.say(24, 0, "A feldolgozás dátuma: "_852);
  // Edited as text: an impossible or blank date is explained and asked
  // again, and F2 during the entry keeps what was typed.
  rt::Bytes dateText = rt::dtoc(rt.sets(), rt.today());
  rt::Bytes datePicture = dateText;
  // Each digit becomes 9 and separators stay, so the field takes digits only where the date format
  // has them.
  for (char& c : datePicture)
    if (c >= '0' && c <= '9') c = '9';
  rt::GetDef dateField = rt::bytesGet(24, 23, "MAINAP", dateText, datePicture);
  // The get edits dateText itself, and this check reads the same variable through the reference.
  dateField.valid = [&dateText](rt::Runtime& r, rt::Get&) {
    return processingDateValid(r, dateText);
  };
  rt.gets().add(dateField);
  s.say(24, 46, "Nyomtató és egyéb beállítás: "_852);
  s.out("F2", *rt::color::parsePair("w+*/n"));

  KONS_INI(rt);

  // Declared public before the F2 key is bound, so BEALLIT and KONSBE fill run-wide variables.
  for (const char* name : {"KNYOMTIP", "A_", "NPAGE", "EPRPORT", "KPRPORT", "KHPAUTO", "KWWWELLEN"})
    m.declarePublic(name);
  rt.keyboard().setKey(kF2,
                       [](rt::Runtime& r, const rt::Bytes&, int, const rt::Bytes&) { BEALLIT(r); });
  rt.gets().read();
  // MAINAP keeps today's date unless the text read back parses to a date.
  if (rt::Date d = rt::ctod(rt.sets(), dateText); !d.empty())
    m.assign("MAINAP", rt::Value::date(d));

  setPrivate(rt, "LKAR852", rt::Value::logical(false));
  KONSBE(rt);

  rt::Value* www = m.find("KWWWELLEN");
  // The update check runs only when KWWWELLEN is 1.
  if (www && www->isNum() && www->asNum() == 1) WWWELLEN(rt);

  // A second start argument skips the change notes.
  if (valttxt.isNil()) showChangeNotes(rt);

  rt.keyboard().clear();
  return mainMenu(rt);
}

// Splits the list on '\n', drops a trailing '\r' and cuts each line to 80 bytes. A match yields up
// to 7 bytes after the colon, trimmed: "ORBEK21:2021.05" gives "2021.05". A matching line with no
// colon gives empty bytes, and no matching line gives nullopt.
std::optional<rt::Bytes> availableVersion(std::string_view list, std::string_view product) {
  size_t from = 0;
  while (from < list.size()) {
    size_t eol = list.find('\n', from);
    std::string_view line = list.substr(from, eol == std::string_view::npos ? eol : eol - from);
    from = eol == std::string_view::npos ? list.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, 80);
    if (!line.starts_with(product)) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return rt::Bytes();
    std::string_view v = line.substr(colon + 1, 7);
    size_t a = v.find_first_not_of(' '), b = v.find_last_not_of(' ');
    return a == std::string_view::npos ? rt::Bytes() : rt::Bytes(v.substr(a, b - a + 1));
  }
  return std::nullopt;
}

bool WWWELLEN(rt::Runtime& rt) {
  RT_ROUTINE(rt, "WWWELLEN");
  rt::Screen& s = rt.screen();
  ShellSettings& st = shellSettings(rt);
  std::string oldColor = s.setColor("w+/r");
  rt::CursorShape oldCursor = s.setCursor(rt::CursorShape::Normal);
  const std::string& home = rt.paths().home;
  // Deletes the old list first, so a failed download cannot show an earlier offer.
  if (std::string old = platform::findCaseInsensitive(home, "verzio.txt"); !old.empty())
    platform::removeFile(old);
  toolkit::WOPENC(rt, 7, 15, 17, 65, rt::frame::kDouble, "Frissítés ellenőrzés"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  s.say(top + 3, left + 7, "Ha a weboldal nem elérhető, 1-2 perc"_852);
  s.say(top + 4, left + 8, "is eltelhet az ablak bezáródásáig!"_852);
  s.say(top + 6, left + 12, "Kérem, várjon türelemmel!"_852);
  s.flush();

  // The downloader, where this installation has one; without it the check
  // ends as a failed download does.
  RT_LINE();
  std::string helper = st.updateHelper;
  if (helper.empty()) {
    // The host may lack the ".exe", and names differ in case only.
    helper = rt::hostPath(rt, "\\UTIL\\WWWLETOL");
    if (!platform::exists(helper)) helper = rt::hostPath(rt, "\\UTIL\\WWWLETOL.EXE");
  }
  // Without the downloader, no list appears and the check shows nothing.
  if (!helper.empty() && platform::exists(helper)) {
    // Its messages would write over the window; an argument vector, no shell.
    platform::runProgram({helper, st.updateUrl, "verzio.txt"}, nullptr, home,
                         platform::kDiscardOutput);
  }
  // Clears the waiting text from the window's inner area.
  s.clearRegion(top, left, toolkit::WOFFMAX(rt, 3), toolkit::WOFFMAX(rt, 4));

  rt::Bytes verz = text(rt, "VERZ");
  std::optional<rt::Bytes> available;
  if (std::string list = platform::findCaseInsensitive(home, "verzio.txt"); !list.empty()) {
    std::string content;
    if (platform::readWholeFile(list, content))
      available = availableVersion(content, "ORBEK" + text(rt, "EV"));
  }
  // The versions are compared as byte strings: "2021.10" is newer than "2021.04".
  if (available && *available > verz) {
    s.say(top + 1, left + 2, "A gépen levő program verziószáma  : "_852 + verz);
    s.say(top + 3, left + 2, "Az internetről letölthető változat: "_852 + *available);
    s.say(top + 5, left + 2, "Töltse le a frissítést!"_852);
    s.say(top + 7, left + 2, "Tovább..."_852);
    // Waits for any key before the window closes.
    rt.keyboard().inkey(0);
  }
  toolkit::WCLOSEC(rt);
  s.setColor(oldColor);
  s.setCursor(oldCursor);
  // Returns true whether or not a list was fetched.
  return true;
}

}  // namespace shell
