// Index files come from other seats and from the payroll program: any bytes
// must end in the corruption error, never in a crash or a hang. The input is
// the file; the first key found also drives a few updates.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/error.h"
#include "runtime/runtime.h"
#include "runtime/table/ntx.h"

namespace {

std::string tempPath() {
  static std::string path = [] {
    char tmpl[] = "/tmp/fuzzntxXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  return path;
}

void exercise(rt::Runtime& rt, const std::string& path) {
  rt::NtxIndex ix;
  ix.open(rt, path, false, false);
  if (ix.keyExpr().size() % 2) ix.setKeyType('N');
  int steps = 0;
  for (bool ok = ix.first(); ok && steps < 2000; ok = ix.next()) ++steps;
  for (bool ok = ix.last(); ok && steps < 4000; ok = ix.prev()) ++steps;
  const rt::Bytes probe = ix.first() ? ix.key() : rt::Bytes("A");
  const uint32_t rec = ix.recno();
  ix.seek(probe.substr(0, probe.size() / 2), true);
  ix.seek(probe, false);
  ix.find(probe, rec);
  ix.remove(probe, rec);
  for (uint32_t r = 1; r <= 60; ++r) ix.insert(probe, 100000 + r);
  for (uint32_t r = 1; r <= 60; r += 2) ix.remove(probe, 100000 + r);
  ix.verify();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tempPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  rt::Runtime rt;
  try {
    exercise(rt, path);
  } catch (const rt::RtError&) {
  }
  return 0;
}
