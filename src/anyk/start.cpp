// Starting ÁNYK on a document, and the two lists from which the operator
// does so.
#include <optional>

#include "anyk/anyk.h"
#include "anyk/internal.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/term/screen.h"
#include "runtime/ui/achoice.h"
#include "runtime/ui/alert.h"
#include "toolkit/windows.h"

namespace anyk {

using namespace rt::literals;

namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again; replacing
  // a double backslash with one turns four backslashes into two.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The first 1000 bytes of a file.
std::string settingsText(const std::string& hostPath) {
  platform::File f;
  int err = 0;
  // A file that cannot be opened gives an empty text, just like an empty file.
  if (!f.open(hostPath, platform::File::Mode::Read, err)) return {};
  char buf[1000];
  int64_t n = f.readAt(0, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The text cut into lines of at most 80 columns.
std::vector<std::string> settingsLines(std::string_view text) {
  std::vector<std::string> out;
  size_t from = 0;
  // Splits at CR, LF or CRLF and cuts each line into 80-byte pieces, so a 170-byte line gives 80,
  // 80 and 10 bytes, and an empty line still yields one empty entry.
  while (from < text.size()) {
    size_t end = text.find_first_of("\r\n", from);
    std::string line(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    for (size_t i = 0; i < line.size() || i == 0; i += 80) out.push_back(line.substr(i, 80));
    if (end == std::string::npos) break;
    from = end + 1;
    // A CR directly followed by LF counts as one break rather than two lines.
    if (text[end] == '\r' && from < text.size() && text[from] == '\n') ++from;
  }
  return out;
}

// ÁNYK's directory from a settings line's value, as a host path.
std::string hostDirOf(const rt::Runtime& rt, std::string value) {
  // Undoes the backslash escaping of colons in the settings value.
  replaceAll(value, "\\:", ":");
  if (!value.empty() && value[0] == '/') {
    // A Unix installation names its directory as a host path.
    replaceAll(value, "\\\\", "\\");
    return value.back() == '/' ? value : value + "/";
  }
  // Any other value is treated as a backslash path: settingsPath normalises it, it is mapped to a
  // host path, and a trailing slash is added; an empty result stays empty.
  std::string d = rt::hostPath(rt, settingsPath(value));
  return d.empty() || d.back() == '/' ? d : d + "/";
}

bool startProgram(rt::Runtime& rt, const std::vector<std::string>& argv, const std::string& dir) {
  AnykState& st = anykState(rt);
  // A start function set in the shared state replaces starting a detached process.
  if (st.start) return st.start(argv, dir);
  int err = 0;
  return platform::startDetached(argv, &err, dir);
}

// The window with a list of documents; Enter opens the chosen one in
// ÁNYK and shows the list again on the same entry.
void documentList(rt::Runtime& rt, const rt::Bytes& title, const std::vector<rt::Bytes>& items,
                  const std::vector<rt::Bytes>& paths) {
  rt::Screen& s = rt.screen();
  std::string oldColor = s.setColor("N/W,W/N,N,N,N/W");
  toolkit::WOPENC(rt, 6, 20, 21, 59, rt::frame::kDouble, title);
  rt::Bytes keys = "ÁNYK - ENTER   Kilépés - Esc"_852;
  // Centres the key help within columns 21 to 58 inside the frame, so a 28-byte text gets 5 spaces
  // on each side.
  size_t left = (38 - keys.size()) / 2;
  s.say(20, 21, rt::Bytes(left, ' ') + keys + rt::Bytes(38 - keys.size() - left, ' '));
  // current is the 1-based entry achoice starts on; it is kept between rounds so the list reopens
  // on the last choice.
  int current = 1;
  while (!items.empty()) {
    rt::AChoice a;
    a.top = 8;
    a.left = 24;
    a.bottom = 18;
    a.right = 55;
    a.items = items;
    a.initial = current;
    int c = rt::achoice(rt, a);
    // A result of zero or less ends the list, and an empty list is never shown.
    if (c <= 0) break;
    current = c;
    // paths runs parallel to items, so the chosen 1-based index picks its document.
    ANYKM30NYIT(rt, paths[static_cast<size_t>(c - 1)]);
  }
  toolkit::WCLOSEC(rt);
  s.setColor(oldColor);
}

}  // namespace

// Turns a settings value into a backslash path ending in a backslash: escaped colons are restored,
// slashes become backslashes and doubled backslashes are collapsed. An empty value gives a single
// backslash.
rt::Bytes settingsPath(std::string_view value) {
  std::string v = detail::trim(value);
  replaceAll(v, "\\:", ":");
  for (char& c : v)
    if (c == '/') c = '\\';
  replaceAll(v, "\\\\", "\\");
  if (v.empty() || v.back() != '\\') v += '\\';
  return v;
}

std::optional<std::string> anykDirectoryIn(const rt::Runtime& rt, std::string_view text) {
  // Only the first 1000 bytes are searched; the first line starting with abevjava.path that has an
  // = decides, and its value is trimmed.
  for (const std::string& line : settingsLines(text.substr(0, 1000))) {
    if (!line.starts_with("abevjava.path")) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    return hostDirOf(rt, detail::trim(line.substr(eq + 1)));
  }
  return std::nullopt;
}

std::string anykDirectory(const rt::Runtime& rt) {
  std::string profile = platform::envVar("USERPROFILE");
  if (profile.empty()) profile = platform::envVar("HOME");
  std::vector<std::string> places;
  if (!profile.empty())
    places.push_back(
        platform::joinPath(platform::joinPath(profile, ".abevjava"), "abevjavapath.cfg"));
  if (!platform::envVar("WINDIR").empty())
    places.push_back(platform::joinPath(platform::envVar("WINDIR"), "abevjavapath.cfg"));
  // The user profile file is checked before the WINDIR one. The first file that exists decides,
  // and if it lacks the line, the WINDIR file is not tried.
  for (const std::string& p : places) {
    std::string file = platform::resolvePath(p);
    if (!platform::exists(file)) continue;
    if (auto d = anykDirectoryIn(rt, settingsText(file))) return *d;
    // A settings file without the line: the shared fallback below.
    break;
  }
  // The fallback is the abevjava folder under PUBLIC, with a trailing slash.
  std::string d = rt::hostPath(rt, rt::cp::fromUtf8(platform::envVar("PUBLIC")) + "\\abevjava");
  return d + "/";
}

bool ANYKM30NYIT(rt::Runtime& rt, const rt::Bytes& path) {
  RT_ROUTINE(rt, "ANYKM30NYIT");
  std::string dir = anykDirectory(rt);
  std::string starter;
  // Takes the first of the two names found in ÁNYK's directory, matched without regard to case,
  // that is not a directory.
  for (const char* name : {"abevjava_start", "abevjava_start.bat"}) {
    std::string p = platform::findCaseInsensitive(dir, name);
    if (!p.empty() && !platform::isDirectory(p)) {
      starter = p;
      break;
    }
  }
  RT_LINE();
  if (!starter.empty()) {
    // The program's directory is absolute, so is every name found in it.
    std::string doc = rt::hostPath(rt, path);
    // The starter runs in ÁNYK's directory with a single argument naming the document's host path
    // for cmd:file.import.
    if (startProgram(rt, {starter, "cmd:file.import " + doc}, dir)) return true;
  }
  // Reached when no starter exists or when it could not be started.
  rt::alert(rt, "Ezen a gépen a programból nem nyitható meg az ÁNYK!"_852);
  return false;
}

void M30XMLANYK(rt::Runtime& rt) {
  RT_ROUTINE(rt, "M30XMLANYK");
  rt::Bytes ev = detail::memText(rt, "EV");
  std::string prefix = detail::asciiLower(rt::cp::toUtf8(ev)) + "m30";
  std::vector<rt::Bytes> names, paths;
  for (const std::string& f : platform::listFiles(rt::hostPath(rt, "M30XML"))) {
    std::string low = detail::asciiLower(f);
    if (!low.starts_with(prefix) || !low.ends_with(".xml")) continue;
    rt::Bytes n = rt::cp::fromUtf8(f);
    names.push_back(n);
    paths.push_back("M30XML\\" + n);
  }
  documentList(rt, ev + "M30 XML fájlok"_852, names, paths);
}

void IMPVALASZT(rt::Runtime& rt, const std::vector<rt::Bytes>& paths) {
  RT_ROUTINE(rt, "IMPVALASZT");
  std::vector<rt::Bytes> names;
  for (const rt::Bytes& p : paths) {
    // The display name is the part after the last backslash, slash or colon, and a path without
    // any of these is shown whole.
    size_t slash = p.find_last_of("\\/:");
    names.push_back(slash == rt::Bytes::npos ? p : p.substr(slash + 1));
  }
  documentList(rt, "ÁNYK import fájlok"_852, names, paths);
}

}  // namespace anyk
