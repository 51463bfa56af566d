/*
 * Wraps POSIX stat, mkdir, opendir and open to test for, create, list and probe directories.
 * makeDirectories climbs from the last slash, so parents are created before their children.
 */
#include "platform/dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace platform {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  // EEXIST counts as success only when the existing entry is a directory, so a plain file with
  // that name gives false.
  return errno == EEXIST && isDirectory(path);
}

bool makeDirectories(const std::string& path) {
  if (path.empty() || isDirectory(path)) return !path.empty();
  size_t slash = path.find_last_of('/');
  // The condition slash > 0 stops at the root: for "/a" the parent "/" is never recursed into.
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    if (!isDirectory(parent) && !makeDirectories(parent)) return false;
  }
  return makeDirectory(path);
}

std::vector<std::string> listFiles(const std::string& dir, int* err) {
  std::vector<std::string> out;
  if (err) *err = 0;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    if (err) *err = errno;
    return out;
  }
  // errno is cleared before each readdir, so a nonzero value after the loop comes from readdir
  // ending on an error rather than from a stat call.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows links, so a link to a regular file is listed; entries whose stat fails are
    // skipped.
    if (::stat(joinPath(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(name);
    errno = 0;
  }
  if (errno && err) *err = errno;
  ::closedir(d);
  return out;
}

bool canCreateIn(const std::string& dir) {
  if (!isDirectory(dir)) return false;
  // access() answers for the real user and ignores read-only mounts; only a
  // real file tells.
  std::string probe = joinPath(dir, ".orbek-probe-" + std::to_string(::getpid()));
  // O_EXCL with a name that carries the pid keeps the probe from opening an existing file.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace platform
