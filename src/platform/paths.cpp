/*
 * Turns the program's drive-letter and backslash paths into host paths through a PathMap that is
 * filled once from environment variables and the current directory. fromEnvironment sets root, the
 * per-letter drive directories, the printer ports and home. toHost then converts the slashes and
 * sends each path to a drive directory, to the root, or to inHome. homeFromRoot runs the mapping
 * in reverse for display. parentOf and stripSlash keep directory strings free of trailing slashes,
 * so joinPath adds exactly one.
 */
#include "platform/paths.h"

#include <filesystem>

#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {
// A name without a slash has the current directory as its parent, and a slash only at position 0
// (as in "/prog") gives "/" rather than an empty string.
std::string parentOf(const std::string& dir) {
  size_t s = dir.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return dir.substr(0, s);
}
// The loop stops at one character, so "/" survives while "/data//" becomes "/data".
std::string stripSlash(std::string d) {
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}
}  // namespace

std::string envVar(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string programDir() {
  char buf[4096];
  // readlink writes no terminator, so the string is built from buf and the returned length n.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return parentOf(std::string(buf, static_cast<size_t>(n)));
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  out += name;
  return out;
}

PathMap PathMap::fromEnvironment() {
  PathMap m;
  const char* r = std::getenv("ORBEK_ROOT");
  // With no override the root is the directory two levels above the executable: for
  // /opt/orbek/bin/x, programDir is /opt/orbek/bin and the root is /opt/orbek.
  m.root = stripSlash(r && *r ? std::string(r) : parentOf(programDir()));
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string var = std::string("ORBEK_DRIVE_") + c;
    if (const char* d = std::getenv(var.c_str()); d && *d) m.drives[c] = stripSlash(d);
  }
  for (int n = 1; n <= 9; ++n) {
    std::string var = "ORBEK_LPT" + std::to_string(n);
    if (const char* p = std::getenv(var.c_str()); p && *p) m.ports[n] = p;
  }
  std::error_code ec;
  m.home = std::filesystem::current_path(ec).string();
  return m;
}

std::string PathMap::port(int n) const {
  auto it = ports.find(n);
  if (it != ports.end()) return it->second;
  return joinPath(root, "lpt" + std::to_string(n) + ".prn");
}

bool PathMap::available(std::string_view p) const {
  bool drive = p.size() >= 2 && p[1] == ':';
  return !drive || hasDrive(p[0]);
}

std::string PathMap::inHome(std::string_view p) const {
  // Absolute paths pass through unchanged, and so does everything when home is empty, which leaves
  // relative paths relative to the process's current directory.
  if (home.empty() || (!p.empty() && p[0] == '/')) return std::string(p);
  if (p.empty() || p == ".") return home;
  if (p.starts_with("./")) p.remove_prefix(2);
  return joinPath(home, p);
}

bool PathMap::hasDrive(char letter) const {
  // The letter is upper-cased in ASCII by subtracting 32, so 'a' and 'A' look up the same drives
  // key.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  // Only A and B need an explicit entry; every other letter is available and falls back to root in
  // driveDir.
  return (letter != 'A' && letter != 'B') || drives.count(letter) != 0;
}

std::string PathMap::driveDir(char letter) const {
  if (!hasDrive(letter)) return {};
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  auto it = drives.find(letter);
  return it != drives.end() ? it->second : root;
}

std::string PathMap::toHost(std::string_view p) const {
  std::string s(p);
  for (char& c : s)
    if (c == '\\') c = '/';
  // A drive needs an ASCII letter before the colon, so "1:x" is treated as a relative name.
  bool drive = s.size() >= 2 && s[1] == ':' &&
               ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
  if (drive) {
    if (!hasDrive(s[0])) return {};
    std::string rest = s.substr(2);
    std::string dir = driveDir(s[0]);
    // "C:" and "C:\" both give the drive's directory itself, while "C:a" and "C:\a" both give
    // dir/a.
    return rest.empty() || rest == "/" ? dir : joinPath(dir, rest);
  }
  // "\tevo\global.dbf" becomes "/tevo/global.dbf" and then root/tevo/global.dbf, because joinPath
  // drops the leading slash of the name.
  if (!s.empty() && s[0] == '/') return s == "/" ? root : joinPath(root, s);
  return inHome(s);
}

std::string PathMap::homeFromRoot() const {
  std::error_code ec;
  std::string cwd = home.empty() ? std::filesystem::current_path(ec).string() : home;
  std::string rel;
  // The prefix must end at a component boundary: with root /opt/orbek, cwd /opt/orbek21 does not
  // match, because the next character is '2' and not '/'.
  if (!root.empty() && root != "/" && cwd.compare(0, root.size(), root) == 0 &&
      (cwd.size() == root.size() || cwd[root.size()] == '/')) {
    rel = cwd.substr(root.size());
  } else {
    size_t slash = cwd.find_last_of('/');
    // Outside the root only the last component is kept (/home/u/work gives "work"); the loop below
    // removes its leading slash.
    rel = slash == std::string::npos ? cwd : cwd.substr(slash);
  }
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  for (char& c : rel)
    if (c == '/') c = '\\';
  return rel;
}

}  // namespace platform
