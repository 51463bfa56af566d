#include "platform/paths.h"

#include <filesystem>

#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {
std::string parentOf(const std::string& dir) {
  size_t s = dir.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return dir.substr(0, s);
}
std::string stripSlash(std::string d) {
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}
}  // namespace

std::string programDir() {
  char buf[4096];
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
  m.root = stripSlash(r && *r ? std::string(r) : parentOf(programDir()));
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string var = std::string("ORBEK_DRIVE_") + c;
    if (const char* d = std::getenv(var.c_str()); d && *d) m.drives[c] = stripSlash(d);
  }
  return m;
}

bool PathMap::hasDrive(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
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
  bool drive = s.size() >= 2 && s[1] == ':' &&
               ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
  if (drive) {
    if (!hasDrive(s[0])) return {};
    std::string rest = s.substr(2);
    std::string dir = driveDir(s[0]);
    return rest.empty() || rest == "/" ? dir : joinPath(dir, rest);
  }
  if (!s.empty() && s[0] == '/') return s == "/" ? root : joinPath(root, s);
  return s;
}

std::string hostPath(std::string_view winPath) {
  return PathMap::fromEnvironment().toHost(winPath);
}

bool driveAvailable(std::string_view p) {
  bool drive = p.size() >= 2 && p[1] == ':';
  return !drive || PathMap::fromEnvironment().hasDrive(p[0]);
}

std::string currentDirFromRoot() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  std::string root = PathMap::fromEnvironment().root;
  std::string rel;
  if (!root.empty() && root != "/" && cwd.compare(0, root.size(), root) == 0 &&
      (cwd.size() == root.size() || cwd[root.size()] == '/')) {
    rel = cwd.substr(root.size());
  } else {
    size_t slash = cwd.find_last_of('/');
    rel = slash == std::string::npos ? cwd : cwd.substr(slash);
  }
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  for (char& c : rel)
    if (c == '/') c = '\\';
  return rel;
}

}  // namespace platform
