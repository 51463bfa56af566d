// Files and byte-range locks of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// An open file. Locks are OFD byte-range locks: they belong to this open
// file description, so closing another descriptor of the same file never
// drops them, and they vanish when this object closes or the process dies.
class File {
 public:
  enum class Mode { Read, ReadWrite };

  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Open an existing file. On failure returns false and sets `err` (errno).
  bool open(const std::string& path, Mode mode, int& err);
  // Create (truncating) a file for writing and reading.
  bool create(const std::string& path, int& err);
  // Opens a file to write a stream to (a printer port, a print file),
  // creating it when missing; with `append` what is there stays and every
  // write goes to its end, else it is emptied first.
  bool openOutput(const std::string& path, bool append, int& err);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Full reads and writes at an offset; short read at the end returns the
  // count actually read. Errors are reported as -1 with errno.
  int64_t readAt(uint64_t off, void* buf, size_t n) const;
  bool writeAt(uint64_t off, const void* buf, size_t n);
  // Writes all n bytes at the file's own position (a stream opened by
  // openOutput); false with errno set when the host refused some, and
  // `written` says how many went out before.
  bool write(const void* buf, size_t n, size_t* written = nullptr);
  int64_t size() const;
  bool truncate(uint64_t n);
  bool sync();
  // Atomically renames this open file over `to` (replaceFileEx) and keeps it
  // open under the new name; its locks stay with it. True once renamed,
  // even when the directory sync that follows fails.
  bool renameTo(const std::string& to);

  // The whole-file lock that tells other programs how the file is open
  // (flock: shared or exclusive), held until close. Does not wait.
  bool lockOpen(bool exclusive);

  // Byte-range locks. `tryLock` does not wait; false when another open file
  // description holds a conflicting lock.
  bool tryLock(uint64_t off, uint64_t len, bool exclusive);
  // Waits until the lock is granted.
  bool lockWait(uint64_t off, uint64_t len, bool exclusive);
  // False when the kernel refused: the lock may still be held.
  bool unlock(uint64_t off, uint64_t len);
  // Whether another description holds a lock conflicting with this range.
  // A query that fails answers "locked": nobody acts on a guess of free.
  bool isLockedByOther(uint64_t off, uint64_t len, bool exclusive) const;

 private:
  bool openWith(const std::string& path, int flags, int& err);

  int fd_ = -1;
  std::string path_;
};

// An existing entry of `dir` whose name equals `name` ignoring ASCII case
// (payroll tables often arrive as VALLAL.DBF); exact matches win. Returns
// the full path, or empty when there is none.
std::string findCaseInsensitive(const std::string& dir, std::string_view name);
// `path` as it exists on disk, each component matched ignoring case; when
// the file does not exist, the path with its last component lower-cased
// (files the program creates get lower-case names).
std::string resolvePath(const std::string& path);

bool exists(const std::string& path);
bool removeFile(const std::string& path);
// The size of a regular file; -1 when the path is missing or not a regular
// file.
int64_t regularFileSize(const std::string& path);
inline bool isRegularFile(const std::string& path) {
  return regularFileSize(path) >= 0;
}
// The file's last change as seconds since the epoch; -1 when it is missing.
int64_t modifiedTime(const std::string& path);
// The first `limit` bytes of a regular file. False (and `out` empty) when
// it cannot be opened or read; a short file is no failure.
bool readWholeFile(const std::string& path, std::string& out, size_t limit = SIZE_MAX);
// Replaces the file by these bytes all at once: written beside it, made
// durable, then renamed over it, so a failure or a crash leaves the old
// file. False (with `err`) unless the new file is in place and durable
// (when only the directory's sync failed, the new text is already there).
bool writeWholeFile(const std::string& path, std::string_view bytes, int& err);
// Whether the file can be opened for appending (it is created when
// missing), as a printer port or a log is written.
bool canAppend(const std::string& path);
// Make a finished file's data and its directory entry durable.
bool syncDir(const std::string& dir);
// Atomically replace `to` by `from` (rename within a directory), then make
// the directory durable. Renamed: `to` holds the new file, whatever the
// directory sync then said; Synced: durable as well.
enum class Replace { Failed, Renamed, Synced };
Replace replaceFileEx(const std::string& from, const std::string& to);
// True only when durable; callers that care whether the rename happened ask
// replaceFileEx.
inline bool replaceFile(const std::string& from, const std::string& to) {
  return replaceFileEx(from, to) == Replace::Synced;
}
// Whether two paths name the same existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

// Copies `from` to `to` (created or truncated) and makes the copy durable.
// A copy is all or nothing: on any failed read, write or sync (a partial
// copy) the partial target is removed. Returns Done, or the step that
// failed with `err` set (errno). `filter`, when given, turns each block read
// into the bytes to write.
enum class Copy { Done, OpenSource, CreateTarget, Read, Write };
using CopyFilter = std::function<std::string(std::string_view)>;
Copy copyFile(const std::string& from, const std::string& to, int& err,
              const CopyFilter& filter = {});

// Test seam: every create, write, truncate and sync of a File, every
// directory sync, every rename, every removal of a file (removeFile) and
// every release of a byte-range lock asks
// the installed plan first; a refused call fails with EIO, as a full or
// failing disk (or a lost network share) would, and changes nothing. `to` is
// the new name of a Rename, empty otherwise.
class FaultPlan {
 public:
  enum class Op { Create, Write, Truncate, Sync, SyncDir, Rename, Unlock, Remove };
  virtual ~FaultPlan() = default;
  virtual bool allow(Op op, const std::string& path, const std::string& to) = 0;
};
// nullptr removes the plan. Returns the previous one.
FaultPlan* setFaultPlan(FaultPlan* plan);

}  // namespace platform
