// A read-only shared mapping of a file. Linux keeps it coherent with every
// process's writes to the file, so a read through it sees another program's
// committed change at once, without a system call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class Mapping {
 public:
  Mapping() = default;
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // Maps `span` bytes of the file from its start, however short the file is
  // now: the file may grow into the span without a new mapping. False when
  // the host refuses (the caller then reads with pread).
  bool map(int fd, uint64_t span);
  void unmap();
  bool mapped() const { return data_ != nullptr; }
  uint64_t span() const { return span_; }
  // Direct access: only for bytes known to lie inside the file (no other
  // program can shorten it meanwhile), else the process dies of SIGBUS.
  const char* data() const { return data_; }
  // Copies bytes that another program may have cut off the file: false
  // instead of a crash when they are gone. The part of the last page past
  // the file's end reads as zeros.
  bool copyOut(uint64_t off, void* dst, size_t n) const;

 private:
  char* data_ = nullptr;
  uint64_t span_ = 0;
};

}  // namespace platform
