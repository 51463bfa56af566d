// Internals shared by the index engine's files (build, tree, cursor): the
// page layout constants, byte helpers, the decoded page and the write scope.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "runtime/table/ntx.h"

namespace rt {

namespace ntx_detail {

constexpr int kPage = kNtxPageSize;
// Far deeper than any real tree (a tree of 2^32 keys with half-full pages of
// two keys stays below 32 levels): a deeper descent means a page cycle.
constexpr size_t kMaxDepth = 40;
constexpr size_t kCacheLimit = 65536;  // pages, about 80 MB decoded
constexpr uint16_t kSignature = 6;
constexpr int kHdrExpr = 22;
constexpr int kHdrExprLen = 256;
constexpr int kHdrUnique = 278;

// Subcodes of the index driver's errors, as the error log reports them.
constexpr int kSubOpen = driverSubCode(gen::OPEN);
constexpr int kSubCreate = driverSubCode(gen::CREATE);
constexpr int kSubRead = driverSubCode(gen::READ);
constexpr int kSubWrite = driverSubCode(gen::WRITE);
constexpr int kSubCorrupt = driverSubCode(gen::CORRUPTION);

inline uint16_t rd16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t rd32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void wr16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
inline void wr32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// Writes one page image: the item count, the m + 1 slot offsets in their
// plain order, then the items. Any permutation of the slots is valid; the
// plain one is what a fresh page of the runtime holds too.
template <class ChildAt, class RecAt, class KeyAt>
inline void encodeRaw(unsigned char* b, int m, int itemSize, int keySize, int n, ChildAt childAt,
                      RecAt recAt, KeyAt keyAt) {
  std::memset(b, 0, kPage);
  wr16(b, static_cast<unsigned>(n));
  const int base = 2 + (m + 1) * 2;
  for (int i = 0; i <= m; ++i) wr16(b + 2 + 2 * i, static_cast<unsigned>(base + i * itemSize));
  for (int i = 0; i <= n; ++i) {
    unsigned char* it = b + base + i * itemSize;
    wr32(it, childAt(i));
    if (i < n) {
      wr32(it + 4, recAt(i));
      std::memcpy(it + 8, keyAt(i), static_cast<size_t>(keySize));
    }
  }
}

inline std::string hexOff(uint64_t off) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(off));
  return buf;
}

}  // namespace ntx_detail

using namespace ntx_detail;

// A page as the engine works on it: the items decoded in key order.
struct NtxIndex::Page {
  uint32_t off = 0;
  int n = 0;
  std::vector<uint32_t> child{0};  // n + 1 entries; all zero on a leaf
  std::vector<uint32_t> rec;       // n entries
  Bytes key;                       // n keys side by side
  bool dirty = false;
  bool leaf() const { return child[0] == 0; }
};

class NtxIndex::WriteScope {
 public:
  explicit WriteScope(NtxIndex& ix) : ix_(ix) {
    if (!ix_.isOpen()) ix_.ioError(gen::WRITE, kSubWrite, 0, "index not open");
    if (ix_.readOnly_) ix_.ioError(gen::WRITE, kSubWrite, 0, "index opened read-only");
    heldShared_ = ix_.shared_ && ix_.readDepth_ > 0;
    if (ix_.shared_) {
      // Never convert a held shared lock in place: two converting readers
      // would wait for each other forever.
      if (heldShared_) ix_.unlockRegion();
      ix_.lockRegion(true);
    }
    try {
      if (ix_.shared_ || ix_.forceReload_) ix_.refresh();
      if (!ix_.knownEnd_) {
        const int64_t size = ix_.file_.size();
        if (size < 0) ix_.ioError(gen::READ, kSubRead, errno, "cannot stat the index");
        ix_.knownEnd_ = (static_cast<uint64_t>(size) + kPage - 1) / kPage * kPage;
      }
      ix_.fileEnd_ = ix_.knownEnd_;
      ix_.oldEnd_ = ix_.fileEnd_;
    } catch (...) {
      release();
      throw;
    }
  }
  ~WriteScope() {
    if (!committed_ && (started_ || !ix_.dirty_.empty())) {
      // Half-done changes live only in the cache: forget them and the header
      // fields they touched.
      ix_.dropCache();
      ix_.forceReload_ = true;
    }
    release();
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  void commit() {
    started_ = true;
    ix_.flushDirty();
    ix_.version_ = static_cast<uint16_t>(ix_.version_ + 1);
    ix_.writeHeader();
    ix_.knownEnd_ = ix_.fileEnd_;
    ++ix_.gen_;
    committed_ = true;
  }

 private:
  // Runs in the destructor: must not throw. Downgrading to the shared lock
  // of an enclosing ReadScope never waits.
  void release() noexcept {
    if (!ix_.shared_) return;
    if (!heldShared_ || !ix_.file_.lockWait(kNtxLockOffset, kNtxLockLength, false))
      ix_.unlockRegion();
  }

  NtxIndex& ix_;
  bool heldShared_ = false;
  bool started_ = false;
  bool committed_ = false;
};

// The first entry for which cmp(page, item) >= 0.
template <class Cmp>
bool NtxIndex::lowerBound(Path& p, Cmp cmp) {
  p.clear();
  uint32_t off = root_;
  for (;;) {
    if (p.size() >= kMaxDepth) corrupt("page cycle or tree too deep");
    const Page& pg = page(off);
    int lo = 0, hi = pg.n;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (cmp(pg, mid) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    p.push_back({off, lo});
    if (pg.leaf()) break;
    off = pg.child[lo];
  }
  return settleForward(p);
}

}  // namespace rt
