/*
 * Wraps a POSIX descriptor in a movable File with retrying reads and writes, whole-file and
 * byte-range locks, plus path helpers: case-insensitive lookup, replace by rename and directory
 * sync, whole-file read and write, and copying. Calls that create, write, truncate, sync, unlock,
 * remove or rename first ask an optional process-wide fault plan, which a test installs with
 * setFaultPlan. When the plan refuses, the call fails with errno EIO and the system call is not
 * made.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
// Null in normal runs, so every guarded call goes ahead.
FaultPlan* gFaultPlan = nullptr;

// False (errno EIO) when a test's fault plan refuses the call.
bool allowed(FaultPlan::Op op, const std::string& path, const std::string& to = {}) {
  if (!gFaultPlan || gFaultPlan->allow(op, path, to)) return true;
  errno = EIO;
  return false;
}
}  // namespace

// Returns the previous plan so a test can put it back; the plan is only pointed to, never deleted
// here.
FaultPlan* setFaultPlan(FaultPlan* plan) {
  FaultPlan* old = gFaultPlan;
  gFaultPlan = plan;
  return old;
}

File::~File() {
  close();
}

// The moved-from file is left with fd -1, so its destructor closes nothing.
File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) {
  o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The current descriptor is closed before the other one is taken over, so it is not leaked.
    close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

bool File::openWith(const std::string& path, int flags, int& err) {
  // Any open descriptor is closed first, so a failed open leaves the File closed, not on its old
  // file.
  close();
  // Only a call that may make or empty a file is a step of the fault plan.
  if ((flags & O_CREAT) && !allowed(FaultPlan::Op::Create, path)) {
    err = errno;
    return false;
  }
  // O_CLOEXEC keeps the descriptor from child processes; for a new file, 0666 is narrowed by the
  // umask.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno;
    return false;
  }
  fd_ = fd;
  path_ = path;
  err = 0;
  return true;
}

bool File::open(const std::string& path, Mode mode, int& err) {
  return openWith(path, mode == Mode::Read ? O_RDONLY : O_RDWR, err);
}

bool File::create(const std::string& path, int& err) {
  return openWith(path, O_RDWR | O_CREAT | O_TRUNC, err);
}

bool File::openOutput(const std::string& path, bool append, int& err) {
  return openWith(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), err);
}

bool File::write(const void* buf, size_t n, size_t* written) {
  const auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  // The plan is asked once per call, not once per partial write.
  bool ok = allowed(FaultPlan::Op::Write, path_);
  // Short writes loop on; EINTR retries. A zero-byte write becomes EIO, so errno explains every
  // false return. written reports what reached the file even on failure, for example 4096 of 8192.
  while (ok && done < n) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    ok = false;
  }
  if (written) *written = done;
  return ok;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Returns the byte count, which is short only at end of file, or -1 on error. For example, n 50 at
// offset 100 of a 120-byte file returns 20.
int64_t File::readAt(uint64_t off, void* buf, size_t n) const {
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

// Positioned writes do not move the file offset, so they mix freely with readAt.
bool File::writeAt(uint64_t off, const void* buf, size_t n) {
  if (!allowed(FaultPlan::Op::Write, path_)) return false;
  size_t done = 0;
  auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

int64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::truncate(uint64_t n) {
  if (!allowed(FaultPlan::Op::Truncate, path_)) return false;
  return ::ftruncate(fd_, static_cast<off_t>(n)) == 0;
}

bool File::sync() {
  if (!allowed(FaultPlan::Op::Sync, path_)) return false;
  // fdatasync flushes the data and the metadata needed to read it back, not access times.
  return ::fdatasync(fd_) == 0;
}

bool File::renameTo(const std::string& to) {
  // Once renamed, this file is the one under `to`, whatever the directory
  // sync said: reporting a failure now would leave the caller on a name
  // that no longer exists.
  if (replaceFileEx(path_, to) == Replace::Failed) return false;
  path_ = to;
  return true;
}

namespace {
// A len of 0 covers from off to the end of the file and any growth beyond it, as fcntl defines.
struct flock makeLock(short type, uint64_t off, uint64_t len) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  return fl;
}
}  // namespace

bool File::lockOpen(bool exclusive) {
  for (;;) {
    // flock covers the whole open file; LOCK_NB makes a conflicting lock fail at once instead of
    // waiting.
    if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool File::tryLock(uint64_t off, uint64_t len, bool exclusive) {
  struct flock fl = makeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
  // Open-file-description locks belong to this descriptor, not to the process. Two Files in one
  // process therefore conflict, and closing some other descriptor of the same file keeps them.
  return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

bool File::lockWait(uint64_t off, uint64_t len, bool exclusive) {
  struct flock fl = makeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
  for (;;) {
    // Blocks until the range is free; an interrupting signal restarts the wait.
    if (::fcntl(fd_, F_OFD_SETLKW, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool File::unlock(uint64_t off, uint64_t len) {
  if (!allowed(FaultPlan::Op::Unlock, path_)) return false;
  struct flock fl = makeLock(F_UNLCK, off, len);
  return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

bool File::isLockedByOther(uint64_t off, uint64_t len, bool exclusive) const {
  struct flock fl = makeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
  // A failed query reports the range as taken. On success GETLK either describes a conflicting
  // lock or sets l_type to F_UNLCK.
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return true;
  return fl.l_type != F_UNLCK;
}

namespace {
// Folds ASCII letters only; bytes above 127 must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}
std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}
}  // namespace

// The exact name is tried first, which avoids a directory scan. Otherwise the first entry in
// directory order that matches ignoring ASCII case is used. The result is empty when nothing
// matches or the directory cannot be opened.
std::string findCaseInsensitive(const std::string& dir, std::string_view name) {
  std::string exact = join(dir, name);
  if (exists(exact)) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (struct dirent* e = ::readdir(d)) {
    if (equalsNoCase(e->d_name, name)) {
      found = join(dir, e->d_name);
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Example: for "Data/NEW.DBF" where only the directory "data" exists, "Data" resolves to "data".
// The missing last component is lower-cased, giving "data/new.dbf". When a middle component is
// missing, the rest of the path is appended unchanged.
std::string resolvePath(const std::string& path) {
  if (exists(path)) return path;
  // Walk the components, matching each ignoring case.
  std::string out = path.size() && path[0] == '/' ? "/" : "";
  size_t i = out.size();
  // The condition i <= size handles the final component. Empty components from doubled or trailing
  // slashes are skipped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    if (!comp.empty()) {
      std::string dir = out.empty() ? "." : out;
      std::string hit = findCaseInsensitive(dir, comp);
      bool last = j >= path.size();
      if (hit.empty()) {
        if (last) {
          for (char& c : comp)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        std::string rest = last ? comp : path.substr(i);
        return out.empty() ? rest : join(out, rest);
      }
      std::string name = hit.substr(hit.rfind('/') + 1);
      out = out.empty() ? name : join(out, name);
      // A leading "." would leave "./x"; the prefix is dropped so the result stays relative like
      // the input.
      if (out.size() > 1 && out.rfind("./", 0) == 0) out = out.substr(2);
    }
    i = j + 1;
  }
  return out;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) {
  if (!allowed(FaultPlan::Op::Remove, path)) return false;
  return ::unlink(path.c_str()) == 0;
}

// Returns -1 both for a missing path and for anything that is not a regular file.
int64_t regularFileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

int64_t modifiedTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

// At most limit bytes are read; a longer file gives its first limit bytes and still true.
bool readWholeFile(const std::string& path, std::string& out, size_t limit) {
  out.clear();
  File f;
  int err = 0;
  if (!isRegularFile(path) || !f.open(path, File::Mode::Read, err)) return false;
  int64_t size = f.size();
  if (size < 0) return false;
  // The size comes from fstat. If the file shrinks before the read, out is cut to the bytes
  // actually read.
  out.resize(std::min<uint64_t>(static_cast<uint64_t>(size), limit));
  int64_t n = f.readAt(0, out.data(), out.size());
  if (n < 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(n));
  return true;
}

// The temp file is synced and then renamed over the target, so readers see either the old or the
// whole new content. The result is true only when the directory sync succeeds too. After a rename
// whose sync failed, the new content is in place but false is returned.
bool writeWholeFile(const std::string& path, std::string_view bytes, int& err) {
  // Beside it under a name of this process: two seats writing at once each
  // rename a whole file of their own.
  std::string temp = path + ".~" + std::to_string(::getpid());
  File f;
  if (!f.create(temp, err)) return false;
  if (!f.writeAt(0, bytes.data(), bytes.size()) || !f.sync()) {
    // EIO is reported when errno is 0, so err never reads as success.
    err = errno ? errno : EIO;
    f.close();
    ::unlink(temp.c_str());
    return false;
  }
  f.close();
  Replace r = replaceFileEx(temp, path);
  if (r == Replace::Synced) return true;
  err = errno ? errno : EIO;
  // After a successful rename the temp name no longer exists, so it is unlinked only when the
  // rename failed.
  if (r == Replace::Failed) ::unlink(temp.c_str());
  return false;
}

bool canAppend(const std::string& path) {
  File f;
  int err = 0;
  // O_CREAT means a missing file is created by the test itself. The File closes it on return.
  return f.openOutput(path, true, err);
}

bool syncDir(const std::string& dir) {
  if (!allowed(FaultPlan::Op::SyncDir, dir)) return false;
  // Syncing the directory makes renames and creations inside it durable.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

Replace replaceFileEx(const std::string& from, const std::string& to) {
  if (!allowed(FaultPlan::Op::Rename, from, to)) return Replace::Failed;
  if (::rename(from.c_str(), to.c_str()) != 0) return Replace::Failed;
  size_t slash = to.rfind('/');
  // Renamed means the new name is in place but its durability is unconfirmed; callers decide
  // whether that counts.
  return syncDir(slash == std::string::npos ? "." : to.substr(0, slash)) ? Replace::Synced
                                                                         : Replace::Renamed;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  // Compares device and inode, so hard links and different spellings of one path are equal.
  // Returns false when either path is missing.
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// Copies in 64 KiB blocks, each optionally rewritten by filter, whose output may differ in length.
// Writes use their own offset, wrote, apart from the read offset at. Only a full copy followed by
// a successful sync gives Done.
Copy copyFile(const std::string& from, const std::string& to, int& err, const CopyFilter& filter) {
  File in, out;
  if (!in.open(from, File::Mode::Read, err)) return Copy::OpenSource;
  if (sameFile(from, to)) {  // creating the target would empty the source
    err = EINVAL;
    return Copy::CreateTarget;
  }
  if (!out.create(to, err)) return Copy::CreateTarget;
  std::string buf(64 * 1024, '\0');
  uint64_t at = 0, wrote = 0;
  Copy failed = Copy::Done;
  for (;;) {
    int64_t n = in.readAt(at, buf.data(), buf.size());
    if (n < 0) {
      failed = Copy::Read;
      break;
    }
    if (n == 0) break;
    at += static_cast<uint64_t>(n);
    std::string_view block(buf.data(), static_cast<size_t>(n));
    std::string converted;
    if (filter) {
      converted = filter(block);
      block = converted;
    }
    if (!out.writeAt(wrote, block.data(), block.size())) {
      failed = Copy::Write;
      break;
    }
    wrote += block.size();
  }
  // A failed sync counts as a write failure, since the data may not be on disk.
  if (failed == Copy::Done && !out.sync()) failed = Copy::Write;
  if (failed == Copy::Done) {
    err = 0;
    return Copy::Done;
  }
  err = errno ? errno : EIO;
  out.close();
  // Only a half-written regular file goes: a target such as a device
  // (/dev/full as root) must never be unlinked.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(to.c_str());
  return failed;
}

}  // namespace platform
