#include "store/netuse.h"

#include <cerrno>

#include "platform/dir.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/table/workarea.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "toolkit/kerdez.h"
#include "toolkit/windows.h"

namespace store {

using namespace rt::literals;

namespace {

constexpr int kEsc = 27;

// Writes a text centred on a row of the topmost framed window.
void sayCentred(rt::Runtime& rt, int winRow, std::string_view text852) {
  int left = toolkit::WOFFMAX(rt, 2);
  int width = toolkit::WOFFMAX(rt, 4) - left + 1;
  rt.screen().say(toolkit::WOFFMAX(rt, 1) + winRow,
                  left + (width - static_cast<int>(text852.size())) / 2, text852);
}

// One open attempt. A sharing failure only makes the open fail (the
// network-error flag tells it); every other error goes to the handler in
// force.
bool openOnce(rt::Runtime& rt, const std::string& table, bool exclusive, const std::string& alias) {
  rt::ErrorHandler outer;
  outer = rt.exchangeErrorHandler([&outer](rt::Runtime& r, rt::ErrorInfo& e) {
    if (((e.genCode == rt::gen::OPEN && e.osCode == 32) || e.genCode == rt::gen::APPENDLOCK) &&
        e.canDefault)
      return rt::ErrorAnswer{rt::ErrorAnswer::Default, {}};
    if (outer) return outer(r, e);
    return rt::ErrorAnswer{};
  });
  struct Back {
    rt::Runtime& rt;
    rt::ErrorHandler& h;
    ~Back() { rt.exchangeErrorHandler(std::move(h)); }
  } back{rt, outer};
  rt::OpenOptions o;
  o.shared = !exclusive;
  o.alias = alias;
  return rt.areas().use(table, o);
}

template <class TryLock>
bool lockWaiting(rt::Runtime& rt, TryLock&& tryLock, std::string_view text852) {
  rt::Keyboard& kb = rt.keyboard();
  rt::KeyEvent last = kb.lastEvent();
  rt::Screen& s = rt.screen();
  int row = s.row(), col = s.col();
  if (tryLock()) return true;

  std::string oldColor = s.setColor("w+/r");
  toolkit::WOPENC(rt, 16, 20, 22, 60, rt::frame::kSingle);
  sayCentred(rt, 1, text852);
  sayCentred(rt, 3, "ESC - kilépés"_852);
  bool ok = false;
  for (;;) {
    if (tryLock()) {
      ok = true;
      break;
    }
    // Keys pressed meanwhile are dropped; only Esc ends the wait.
    if (kb.inkey(0.5) == kEsc) break;
  }
  // The caller tests the key that started the operation, not one typed
  // while waiting. Setting it directly keeps any type-ahead in its place.
  kb.setLastKey(last.code, last.ctrl);
  toolkit::WCLOSEC(rt);
  s.setPos(row, col);
  s.setColor(oldColor);
  return ok;
}

// False when the directory cannot be read or a matching file stays; the
// names of those that stay go to `left`. A file already gone counts as
// deleted (another seat may have been quicker).
bool deleteMatching(const std::string& hostDir, std::string_view mask,
                    std::vector<std::string>* left) {
  int err = 0;
  std::vector<std::string> names = platform::listFiles(hostDir, &err);
  // No directory, nothing that stays.
  if (err == ENOENT) return true;
  bool ok = err == 0;
  for (const std::string& name : names) {
    if (!maskMatches(mask, name)) continue;
    if (platform::removeFile(platform::joinPath(hostDir, name)) || errno == ENOENT) continue;
    ok = false;
    if (left) left->push_back(name);
  }
  return ok;
}

}  // namespace

bool maskMatches(std::string_view mask, std::string_view name) {
  // Iterative match with one backtrack point for the last "*".
  size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  auto eq = [](char a, char b) {
    return rt::cp::upper(static_cast<unsigned char>(a)) ==
           rt::cp::upper(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == '?' || eq(mask[m], name[n]))) {
      ++m;
      ++n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool NETUSE(rt::Runtime& rt, const std::string& table, bool exclusive, bool wait,
            const std::string& alias) {
  RT_ROUTINE(rt, "NETUSE");
  if (openOnce(rt, table, exclusive, alias)) return true;
  toolkit::WOPENC(rt, 10, 25, 14, 55, rt::frame::kSingle);
  sayCentred(rt, 1, "Várakozás állományra..."_852);
  bool ok = false;
  for (;;) {
    RT_LINE();
    if (openOnce(rt, table, exclusive, alias)) {
      ok = true;
      break;
    }
    if (!wait) break;
    if (rt.keyboard().inkey(1.0) == kEsc) break;
  }
  toolkit::WCLOSEC(rt);
  return ok;
}

bool RECLOCK(rt::Runtime& rt) {
  RT_ROUTINE(rt, "RECLOCK");
  rt::WorkArea& a = rt.areas().used();
  return lockWaiting(
      rt, [&] { return a.rlock(); }, "Várakozás foglalt rekordra..."_852);
}

bool FILELOCK(rt::Runtime& rt) {
  RT_ROUTINE(rt, "FILELOCK");
  rt::WorkArea& a = rt.areas().used();
  return lockWaiting(
      rt, [&] { return a.flock(); }, "Várakozás foglalt állományra..."_852);
}

bool CLOSE2TOL(rt::Runtime& rt) {
  int current = rt.areas().current();
  for (int n = 2; n <= 20; ++n) rt.areas().close(n);
  rt.areas().select(current);
  return true;
}

bool DELCSILL(rt::Runtime& rt, std::string_view mask, std::vector<std::string>* left) {
  return deleteMatching(rt.paths().home, mask, left);
}

bool DELCSILL2(rt::Runtime& rt, std::string_view dir, std::string_view mask,
               std::vector<std::string>* left) {
  return deleteMatching(rt::hostPath(rt, dir), mask, left);
}

bool dropIndexes(rt::Runtime& rt) {
  std::vector<std::string> left;
  if (DELCSILL(rt, "*.ntx", &left)) return true;
  // A stale index that stays would be trusted by the rebuild: say which,
  // and keep the crash marker for the next start.
  rt.areas().noteIndexLeftStale();
  rt::Bytes text = left.empty() ? rt::Bytes("*.ntx") : rt::cp::fromUtf8(left.front());
  toolkit::KERDEZ(rt, text + " fájl nem törölhető"_852, {"Kilépés"_852});
  return false;
}

}  // namespace store
