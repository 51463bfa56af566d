/*
 * Opens an existing NTX index and builds a new one from gathered keys. open() checks the header
 * and root page under the shared region lock and undoes the open if either throws. create() sorts
 * the entries, writes a balanced tree bottom-up into a temporary file, writes the header and
 * syncs, renames the file over the target and then reopens it through open(). setKeyType() bumps
 * gen_ so that remembered paths are treated as stale.
 */
#include "runtime/table/ntx.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <unordered_set>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/core/numtext.h"
#include "runtime/error.h"
#include "runtime/runtime.h"
#include "runtime/table/ntx_internal.h"

namespace rt {

// ---------------------------------------------------------------------------
// Opening and creating.

void NtxIndex::open(Runtime& rt, const std::string& path, bool readOnly, bool shared) {
  // A refused release left from earlier use is raised before close() throws its state away.
  raiseUnlockFailure();
  close();
  rt_ = &rt;
  path_ = path;
  readOnly_ = readOnly;
  shared_ = shared;
  int err = 0;
  if (!file_.open(path, readOnly ? platform::File::Mode::Read : platform::File::Mode::ReadWrite,
                  err))
    ioError(gen::OPEN, kSubOpen, err, "cannot open the index");
  // The open mode, as other programs see it: a whole-file flock.
  if (!file_.lockOpen(!shared)) {
    file_.close();
    ioError(gen::OPEN, kSubOpen, 32, "index in use by another program");
  }
  // Without the mapping the header is read with pread: slower, not wrong.
  map_.map(file_.fd(), uint64_t{1} << 32);
  try {
    // Only a shared index takes the byte-range lock. Reading the root now makes a bad root fail
    // the open instead of the first seek.
    if (shared_) lockRegion(false);
    readHeader(true);
    page(root_);
    unlockRegion();
  } catch (...) {
    unlockRegion();
    map_.unmap();
    file_.close();
    dropCache();
    throw;
  }
  // The header holds no key type, so 'C' stands until setKeyType(). create() restores its own type
  // after reopening.
  keyType_ = 'C';
  forceReload_ = false;
  bof_ = false;
  setEof();
  raiseUnlockFailure();
}

void NtxIndex::close() {
  map_.unmap();
  file_.close();
  locked_ = false;
  readDepth_ = 0;
  dropCache();
  setEof();
  bof_ = false;
}

void NtxIndex::setKeyType(char type) {
  keyType_ = type;
  // Comparisons follow the key type, so cursor paths found under the old type must not be reused.
  ++gen_;
}

namespace {

// Sixteen key bytes as weights decide nearly every comparison without a
// look at the key itself (keys are far apart in memory).
struct SortItem {
  uint64_t p0, p1;  // key bytes 0-7 and 8-15 as sort weights, big-endian
  uint32_t idx;
  uint32_t rec;
};
constexpr size_t kPrefix = 16;

}  // namespace

void NtxIndex::create(Runtime& rt, const std::string& path, std::string_view keyExpr, int keySize,
                      int keyDec, bool unique, const NtxEntries& entries, char keyType,
                      bool shared) {
  raiseUnlockFailure();
  close();
  rt_ = &rt;
  path_ = path;
  if (keySize < 1 || keySize > kNtxMaxKeySize || entries.keySize() != keySize)
    ioError(gen::CREATE, kSubCreate, 0, "key size " + std::to_string(keySize) + " out of range");
  if (keyExpr.size() >= kHdrExprLen) ioError(gen::CREATE, kSubCreate, 0, "key expression too long");
  keySize_ = keySize;
  keyDec_ = keyDec;
  // The 8 bytes beyond the key hold the child page and the record number that encodeRaw writes
  // with each key. For example, key size 10 gives m = 50 (51 * 20 <= 1022), so half_ = 25.
  itemSize_ = keySize + 8;
  maxItems_ = ntxMaxItems(keySize);
  half_ = maxItems_ / 2;
  unique_ = unique;
  keyType_ = keyType;
  const int m = maxItems_;
  const size_t ks = static_cast<size_t>(keySize);

  // Sort on a fixed-size prefix of weights; only ties look at the rest.
  uint8_t w[256];
  // Character keys sort by code page weight and all other keys by raw byte, matching cmpKey for
  // the bytes past the prefix.
  for (int c = 0; c < 256; ++c)
    w[c] = keyType == 'C' ? cp::weight(static_cast<unsigned char>(c)) : static_cast<uint8_t>(c);
  const size_t n = entries.size();
  std::vector<SortItem> items(n);
  for (size_t i = 0; i < n; ++i) {
    const auto* k = reinterpret_cast<const unsigned char*>(entries.key(i));
    uint64_t p[2] = {0, 0};
    // Bytes past the key size weigh 0. With key size 10, p0 holds bytes 0-7, and p1 holds bytes
    // 8-9 in its top two bytes with zeros below.
    for (size_t b = 0; b < kPrefix; ++b) p[b / 8] = p[b / 8] << 8 | (b < ks ? w[k[b]] : 0);
    items[i] = {p[0], p[1], static_cast<uint32_t>(i), entries.recno(i)};
  }
  auto restCmp = [&](const SortItem& a, const SortItem& b) {
    if (a.p0 != b.p0) return a.p0 < b.p0 ? -1 : 1;
    if (a.p1 != b.p1) return a.p1 < b.p1 ? -1 : 1;
    return ks > kPrefix
               ? cmpKey(entries.key(a.idx) + kPrefix, entries.key(b.idx) + kPrefix, ks - kPrefix)
               : 0;
  };
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.p0 != b.p0) return a.p0 < b.p0;
    if (a.p1 != b.p1) return a.p1 < b.p1;
    if (int c = restCmp(a, b)) return c < 0;
    // Equal keys order by record number, so the std::unique below, which keeps the first of each
    // run, keeps the lowest record.
    return a.rec != b.rec ? a.rec < b.rec : a.idx < b.idx;
  });
  if (unique) {
    auto end = std::unique(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
      return restCmp(a, b) == 0;
    });
    items.erase(end, items.end());
  }

  // Bottom-up build: the smallest height that holds every key, keys spread
  // evenly over the children of each branch, so leaves come out nearly full.
  std::vector<uint64_t> cap{0, static_cast<uint64_t>(m)};
  while (cap.back() < items.size()) cap.push_back((m + 1) * (cap.back() + 1) - 1);
  const int height = static_cast<int>(cap.size()) - 1;

  std::random_device rd;
  const std::string tmp = path + ".tmp" + hexOff(rd()).substr(2);
  platform::File f;
  int err = 0;
  if (!f.create(tmp, err)) ioError(gen::CREATE, kSubCreate, err, "cannot create the index");
  try {
    std::vector<unsigned char> buf;
    // Offset 0 is kept for the header, which is written last. Pages are buffered and written 256
    // at a time.
    uint64_t nextOff = kPage, flushedOff = kPage;
    auto flush = [&] {
      if (buf.empty()) return;
      if (!f.writeAt(flushedOff, buf.data(), buf.size()))
        ioError(gen::WRITE, kSubWrite, errno, "cannot write the index");
      flushedOff += buf.size();
      buf.clear();
    };
    auto emit = [&](int cnt, auto childAt, auto recAt, auto keyAt) -> uint32_t {
      if (nextOff + kPage > UINT32_MAX) ioError(gen::CREATE, kSubCreate, 0, "index too large");
      const size_t at = buf.size();
      buf.resize(at + kPage);
      encodeRaw(buf.data() + at, m, itemSize_, keySize_, cnt, childAt, recAt, keyAt);
      const auto off = static_cast<uint32_t>(nextOff);
      nextOff += kPage;
      if (buf.size() >= 256 * kPage) flush();
      return off;
    };
    auto keyOf = [&](size_t i) { return entries.key(items[i].idx); };
    // Children are emitted before their parent, so the root is the last page written.
    auto build = [&](auto& self, size_t lo, size_t cnt, int h) -> uint32_t {
      if (h == 1) {
        return emit(
            static_cast<int>(cnt), [](int) { return uint32_t{0}; },
            [&](int i) { return items[lo + i].rec; }, [&](int i) { return keyOf(lo + i); });
      }
      const uint64_t sub = cap[h - 1];
      // This gives the fewest children that can hold cnt keys: k subtrees of sub keys each, plus k
      // - 1 separators. With sub = 50 and cnt = 100, k = 151 / 51 = 2, total = 99, and the
      // children get 50 and 49 keys around one separator.
      const size_t k = static_cast<size_t>((cnt + 1 + sub) / (sub + 1));
      const size_t total = cnt - (k - 1), base = total / k, extra = total % k;
      std::vector<uint32_t> kids(k);
      std::vector<size_t> seps(k - 1);
      size_t pos = lo;
      for (size_t c = 0; c < k; ++c) {
        const size_t sz = base + (c < extra ? 1 : 0);
        kids[c] = self(self, pos, sz, h - 1);
        pos += sz;
        // The separator key goes into this branch item, not into any leaf.
        if (c + 1 < k) seps[c] = pos++;
      }
      return emit(
          static_cast<int>(k - 1), [&](int i) { return kids[i]; },
          [&](int i) { return items[seps[i]].rec; }, [&](int i) { return keyOf(seps[i]); });
    };
    const uint32_t root = build(build, 0, items.size(), height);
    flush();

    unsigned char h[kPage] = {};
    wr16(h, kSignature);
    wr16(h + 2, 1);
    wr32(h + 4, root);
    wr32(h + 8, 0);
    wr16(h + 12, static_cast<unsigned>(itemSize_));
    wr16(h + 14, static_cast<unsigned>(keySize));
    wr16(h + 16, static_cast<unsigned>(keyDec));
    wr16(h + 18, static_cast<unsigned>(m));
    wr16(h + 20, static_cast<unsigned>(half_));
    std::memcpy(h + kHdrExpr, keyExpr.data(), keyExpr.size());
    h[kHdrUnique] = unique ? 1 : 0;
    if (!f.writeAt(0, h, kPage)) ioError(gen::WRITE, kSubWrite, errno, "cannot write the index");
    // The temporary file is synced before the rename, so the file that takes the index's name is
    // complete.
    if (!f.sync()) ioError(gen::WRITE, kSubWrite, errno, "cannot write the index");
    f.close();
    if (platform::replaceFileEx(tmp, path) == platform::Replace::Failed)
      ioError(gen::CREATE, kSubCreate, errno, "cannot put the new index in place");
  } catch (...) {
    // On any failure the temporary file is removed, and the file already at `path` is left alone.
    f.close();
    platform::removeFile(tmp);
    throw;
  }
  // open() resets the key type to 'C', hence the assignment after it.
  open(rt, path, false, shared);
  keyType_ = keyType;
}

}  // namespace rt
