#include "store/backup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dir.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/get.h"
#include "store/shipped.h"
#include "store/upgrade.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace store {

using namespace rt::literals;

namespace {

constexpr int kEsc = 27;
constexpr size_t kLocationWidth = 35;

rt::Bytes trim(const rt::Bytes& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == rt::Bytes::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// "A:", "B:" or any part of "A:,B:" names a floppy drive.
bool isFloppy(const rt::Bytes& loc) {
  return !loc.empty() && std::string_view("A:,B:").find(loc) != std::string_view::npos;
}

std::string archiverPath(rt::Runtime& rt) {
  const std::string& set = backupSettings(rt).archiver;
  if (!set.empty()) return set;
  std::string util = rt::hostPath(rt, "\\util\\7za");
  return platform::exists(util) ? util : "7za";
}

// The location's directory on the host.
std::string hostDir(const rt::Runtime& rt, const rt::Bytes& location) {
  return rt::hostPath(rt, location, true);
}

bool dirExists(const rt::Runtime& rt, const rt::Bytes& location) {
  return platform::isDirectory(hostDir(rt, location));
}

// While the archiver works (its own output hidden), a box says so.
class WorkingBox {
 public:
  WorkingBox(rt::Runtime& rt, const rt::Bytes& title, const rt::Bytes& line) : rt_(rt) {
    rt::Screen& s = rt.screen();
    oldColor_ = s.setColor(s.isColor() ? "w+/b" : "w+/n");
    toolkit::WOPENC(rt, 10, 20, 14, 60, rt::frame::kDouble, title);
    int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
    auto centred = [&](int row, const rt::Bytes& t) {
      s.say(row, left + std::max(0, (39 - static_cast<int>(t.size())) / 2), t);
    };
    centred(top, line);
    centred(top + 2, "Kérem, várjon!"_852);
    s.flush();
  }
  ~WorkingBox() {
    toolkit::WCLOSEC(rt_);
    rt_.screen().setColor(oldColor_);
  }
  WorkingBox(const WorkingBox&) = delete;
  WorkingBox& operator=(const WorkingBox&) = delete;

 private:
  rt::Runtime& rt_;
  std::string oldColor_;
};

// Runs the archiver under a box that says what runs; false (after telling
// the operator) when it could not start or did not end cleanly.
bool runArchiver(rt::Runtime& rt, const std::vector<std::string>& args, const rt::Bytes& title,
                 const rt::Bytes& working, std::string_view what852) {
  std::vector<std::string> argv{archiverPath(rt)};
  argv.insert(argv.end(), args.begin(), args.end());
  int err = 0;
  int rc;
  {
    WorkingBox box(rt, title, working);
    // Its messages would write over the screen.
    rc = platform::runProgram(argv, &err, rt.paths().home, platform::kDiscardOutput);
  }
  if (rc == 0) return true;
  rt::Bytes why = rc < 0 ? "Az archiváló program nem indítható: "_852 + rt::cp::fromUtf8(argv[0])
                         : "Az archiváló program hibakódja: "_852 + std::to_string(rc);
  toolkit::KERDEZ(rt, std::vector<rt::Bytes>{rt::Bytes(what852), why}, {"OK"});
  return false;
}

// Whether the backup or restore may go on at `loc`: a drive the host does
// not have (an unmapped floppy letter) is reported and nothing is touched;
// for a floppy the operator is asked for the disk, and Esc there gives up.
bool locationReady(rt::Runtime& rt, const rt::Bytes& loc, bool backup) {
  if (!rt.paths().available(loc)) {
    rt::Bytes drive = rt::cp::upper(loc.substr(0, 2));
    toolkit::KERDEZ(
        rt,
        std::vector<rt::Bytes>{"A(z) "_852 + drive + " meghajtó nem érhető el!"_852,
                               backup ? "Mentés nem készült."_852 : "Az adatok nem változtak."_852},
        {"OK"});
    return false;
  }
  if (isFloppy(loc) && toolkit::KERDEZ(rt, "Helyezze be az adatlemezt!"_852, {"OK"}) != 1)
    return false;
  return true;
}

rt::Bytes readRemembered(const rt::Runtime& rt) {
  std::string text;
  (void)platform::readWholeFile(rt::hostPath(rt, "masdrv.txt"), text);
  if (size_t eof = text.find('\x1a'); eof != std::string::npos) text.resize(eof);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Only the next suggestion: a failure to write it changes nothing else.
void remember(const rt::Runtime& rt, const rt::Bytes& loc) {
  int err = 0;
  (void)platform::writeWholeFile(rt::hostPath(rt, "masdrv.txt"), loc + '\x1a', err);
}

}  // namespace

BackupSettings& backupSettings(rt::Runtime& rt) {
  return rt.extension<BackupSettings>();
}

rt::Bytes archiveName(rt::Runtime& rt, const rt::Bytes& location) {
  return location + "\\orbek" + yearSuffix(rt) + "#.zip";
}

rt::Bytes MELYFLOPPY(rt::Runtime& rt, bool create) {
  RT_ROUTINE(rt, "MELYFLOPPY");
  rt::Screen& s = rt.screen();
  rt::Bytes loc = "A:";
  rt::Bytes entry = readRemembered(rt);
  entry.resize(kLocationWidth, ' ');
  std::string oldColor = s.setColor("n/bg,bg/n");
  toolkit::WOPENC(rt, 9, 20, 15, 60, rt::frame::kSingle, "Mentés helye"_852);
  int top = toolkit::WOFFMAX(rt, 1), left = toolkit::WOFFMAX(rt, 2);
  bool escaped = false;
  for (;;) {
    RT_LINE();
    s.say(top + 1, left + 3, "Elérési út (pl. D:\\MENTES):"_852);
    rt::GetDef def;
    def.row = top + 2;
    def.col = left + 3;
    def.name = "MASDRV";
    def.getter = [&entry](rt::Runtime&) { return rt::Value::str(entry); };
    def.setter = [&entry](rt::Runtime&, const rt::Value& v) {
      if (v.isStr()) entry = v.asStr();
    };
    def.valid = [](rt::Runtime&, rt::Get& g) { return !trim(g.buffer()).empty(); };
    rt::GetList fields{std::make_shared<rt::Get>(rt, def)};
    rt.gets().readModal(fields);
    if (rt.keyboard().lastKey() == kEsc) {
      escaped = true;
      break;
    }
    rt::Bytes path = trim(entry);
    if (path.find(' ') != rt::Bytes::npos) {
      toolkit::KERDEZ(rt, "A könyvtárnévben szóköz nem lehet!"_852, {"OK"});
      continue;
    }
    if (!dirExists(rt, path)) {
      if (create) {
        int k = toolkit::KERDEZ(
            rt, std::vector<rt::Bytes>{"A megadott könyvtár nem létezik."_852, "Létrehozás?"_852},
            {"Igen"_852, "Nem"_852});
        if (k == 1) platform::makeDirectories(hostDir(rt, path));
      } else {
        toolkit::KERDEZ(rt, "A megadott könyvtár nem létezik!"_852, {"OK"});
      }
    }
    if (dirExists(rt, path)) break;
  }
  if (!escaped) {
    loc = trim(entry);
    remember(rt, loc);
  }
  toolkit::WCLOSEC(rt);
  s.setColor(oldColor);
  return loc;
}

bool ADATMENTES(rt::Runtime& rt) {
  RT_ROUTINE(rt, "ADATMENTES");
  rt.areas().closeAll();
  rt.areas().select(1);
  if (toolkit::KERDEZ(rt, "Adatállomány mentése?"_852, {"Igen"_852, "Nem"_852}) != 1) return false;
  rt::Screen& s = rt.screen();
  rt::Bytes screen = s.saveAll();
  rt::Bytes loc = MELYFLOPPY(rt, true);
  if (!locationReady(rt, loc, true)) {
    s.restoreAll(screen);
    return false;
  }
  RT_LINE();
  std::string marker = rt::hostPath(rt, "gond.baj");
  if (platform::exists(marker)) platform::removeFile(marker);
  std::string archive = rt::hostPath(rt, archiveName(rt, loc));
  // The archiver matches the masks itself, in the current directory only;
  // index files stay out (they are rebuilt after a restore).
  bool ok = runArchiver(rt, {"a", archive, "*.db?", "*.pdf"}, "Mentés"_852,
                        "Az adatok mentése folyamatban..."_852, "A mentés nem sikerült!"_852);
  s.restoreAll(screen);
  return ok;
}

bool ADATTOLTES(rt::Runtime& rt) {
  RT_ROUTINE(rt, "ADATTOLTES");
  if (toolkit::KERDEZ(rt, "Adatállomány visszatöltése?"_852, {"Igen"_852, "Nem"_852}) != 1)
    return false;
  rt::Screen& s = rt.screen();
  rt::Bytes screen = s.saveAll();
  rt::Bytes loc = MELYFLOPPY(rt, false);
  if (!locationReady(rt, loc, false)) {
    s.restoreAll(screen);
    return false;
  }
  rt.areas().closeAll();
  rt.areas().select(1);
  RT_LINE();
  // Crash order: the marker, durable, before the archiver overwrites a
  // table; an interrupted restore then makes the next lone start rebuild
  // every index. Without it the restore does not begin.
  if (!writeCrashMarker(rt, "Mentés visszatöltése"_852 + '\x1a')) {
    toolkit::KERDEZ(rt, "gond.baj fájl nem hozható létre"_852, {"Kilépés"_852});
    s.restoreAll(screen);
    return false;
  }
  std::string archive = rt::hostPath(rt, archiveName(rt, loc));
  bool ok =
      runArchiver(rt, {"e", archive, "-y"}, "Visszatöltés"_852,
                  "Az adatok visszatöltése folyamatban..."_852, "A visszatöltés nem sikerült!"_852);
  s.restoreAll(screen);
  return ok;
}

bool restoreAndReindex(rt::Runtime& rt) {
  bool ok = ADATTOLTES(rt);
  UJRAINDEX(rt);
  return ok;
}

}  // namespace store
