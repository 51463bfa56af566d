/*
 * Implements the index's B-tree on disk: key encoding, page decoding and writing, the lock and
 * cache scopes, path navigation, insertion with splits, removal with borrowing and merging, and a
 * full consistency check. Pages are decoded on demand into cache_, keyed by file offset. Edits go
 * through pageMut or allocPage, which list each changed page in dirty_ once; flushDirty writes
 * them before writeHeader bumps the header. Any cache drop or commit increments gen_, which makes
 * every stored path stale, so the cursor then finds its place again by key and record number.
 * Readers nest inside ReadScope, which takes the shared lock and refreshes only at the outermost
 * level.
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
#include "runtime/table/dbf.h"
#include "runtime/table/ntx_internal.h"
#include "runtime/table/workarea.h"

namespace rt {

// Each item takes keySize + 8 bytes plus a 2-byte slot offset, so 1022 bytes are divided by
// keySize + 10. One is subtracted because a page lays out m + 1 items, and an odd result is
// rounded down so half_ = m / 2 is exact. Example: keySize 10 gives 1022/20 = 51, then 50; keySize
// 8 gives 56, then 55, rounded to 54.
int ntxMaxItems(int keySize) {
  int m = 1022 / (keySize + 10) - 1;
  if (m % 2) --m;
  return m;
}

// Type letter, width and decimals of a key value. The width of a character key is its string
// length; types not listed give the default info.
NtxKeyInfo ntxKeyInfo(const Value& v) {
  switch (v.type()) {
    case Type::Char:
      return {'C', static_cast<int>(v.asStr().size()), 0};
    case Type::Num:
      return {'N', v.asNumber().width, v.asNumber().dec};
    case Type::Date:
      return {'D', 8, 0};
    case Type::Logical:
      return {'L', 1, 0};
    default:
      return {};
  }
}

// Encodes a value as exactly keySize bytes, laid out so that comparing the bytes gives the order
// of the values.
Bytes ntxKeyOf(const Value& v, int keySize, int keyDec) {
  const size_t size = keySize > 0 ? static_cast<size_t>(keySize) : 0;
  Bytes k;
  switch (v.type()) {
    case Type::Char:
      k = v.asStr();
      break;
    case Type::Num: {
      const double x = v.asNum();
      // Any spaces in the formatted magnitude become '0', so a text of "  12.5" turns into
      // "0012.5" and the digits line up for comparison.
      k = str(std::fabs(x), keySize, keyDec);
      for (char& c : k)
        if (c == ' ') c = '0';
      // A negative that rounds to zero keeps the key of zero.
      const bool neg = x < 0 && k.find_first_of("123456789") != Bytes::npos;
      // Each byte c becomes 0x5C - c, so '0'..'9' map to 0x2C down to 0x23, all below '0', while
      // '.' maps to itself. Every negative key therefore sorts below every non-negative one, and a
      // larger magnitude sorts lower. Example in width 3: -5 gives ",,'" and -12 gives ",+*"; at
      // the second byte, ',' > '+', so -5 > -12.
      if (neg)
        for (char& c : k) c = static_cast<char>(0x5C - static_cast<unsigned char>(c));
      break;
    }
    case Type::Date:
      k = dtos(v.asDate());
      break;
    case Type::Logical:
      k = v.asLogical() ? "T" : "F";
      break;
    default:
      break;
  }
  // Truncates or space-pads the key; a type not listed above yields a key of all spaces.
  k.resize(size, ' ');
  return k;
}

void NtxEntries::reserve(size_t n) {
  keys_.reserve(n * static_cast<size_t>(keySize_));
  recnos_.reserve(n);
}

// Each key is cut or space-padded to exactly keySize_, so keys_ stays a flat array where entry i
// starts at i * keySize_, running parallel to recnos_.
void NtxEntries::add(std::string_view key, uint32_t recno) {
  const size_t ks = static_cast<size_t>(keySize_);
  if (key.size() >= ks) {
    keys_.append(key.data(), ks);
  } else {
    keys_.append(key);
    keys_.append(ks - key.size(), ' ');
  }
  recnos_.push_back(recno);
}

// The new item takes slot pos and its right child goes at child pos + 1; the child at pos remains
// on its left. A leaf insert passes 0 here, and a split passes the new right page.
void NtxIndex::insertItem(Page& pg, int pos, const char* key, uint32_t rec, uint32_t rightChild,
                          int ks) {
  pg.key.insert(static_cast<size_t>(pos) * ks, key, static_cast<size_t>(ks));
  pg.rec.insert(pg.rec.begin() + pos, rec);
  pg.child.insert(pg.child.begin() + pos + 1, rightChild);
  ++pg.n;
}

// Removes item `pos` and the child to its right.
void NtxIndex::eraseItem(Page& pg, int pos, int ks) {
  pg.key.erase(static_cast<size_t>(pos) * ks, static_cast<size_t>(ks));
  pg.rec.erase(pg.rec.begin() + pos);
  // The child at pos survives as the left neighbour; a merge relies on this after moving the right
  // page's contents into the left one.
  pg.child.erase(pg.child.begin() + pos + 1);
  --pg.n;
}

// ---------------------------------------------------------------------------
// Scopes: the lock region and the freshness of the cache.

NtxIndex::ReadScope::ReadScope(NtxIndex& ix) : ix_(ix) {
  // Scopes nest: only the outermost beginRead takes the lock and refreshes the cache.
  ix_.beginRead();
}
NtxIndex::ReadScope::~ReadScope() {
  ix_.endRead();
}

NtxIndex::NtxIndex() = default;
NtxIndex::~NtxIndex() = default;

// Index failures take the same way to the error handler as the table's.
void NtxIndex::corrupt(const std::string& what) {
  raiseFatal(rt_, {gen::CORRUPTION, 0, "Index file corrupt: " + what, false}, path_);
}

// The sub-code follows from the general code, as for the table's errors.
void NtxIndex::ioError(int genCode, int /*subCode*/, int osCode, const std::string& what) {
  raiseFatal(rt_, {genCode, osCode, what, false}, path_);
}

// Keys get the stored form: cut to keySize_ and padded with spaces. With keySize_ 5, "ab" becomes
// "ab   ", so comparisons always span the full width.
Bytes NtxIndex::normKey(std::string_view key) const {
  Bytes k(key.substr(0, static_cast<size_t>(keySize_)));
  k.resize(static_cast<size_t>(keySize_), ' ');
  return k;
}

// Character keys compare through the codepage's order; all other types compare by bytes, which
// ntxKeyOf's encoding makes order-preserving.
int NtxIndex::cmpKey(const char* a, const char* b, size_t n) const {
  return keyType_ == 'C' ? cp::compareN(a, b, n) : std::memcmp(a, b, n);
}

// Ties on the key fall back to the record number, so (key, recno) orders all entries and equal
// keys lie in record order.
int NtxIndex::cmpEntry(const Page& p, int i, const char* key, uint32_t rec) const {
  const size_t ks = static_cast<size_t>(keySize_);
  if (int c = cmpKey(p.key.data() + i * ks, key, ks)) return c;
  return p.rec[i] < rec ? -1 : p.rec[i] > rec ? 1 : 0;
}

void NtxIndex::lockRegion(bool exclusive) {
  if (!file_.lockWait(kNtxLockOffset, kNtxLockLength, exclusive))
    ioError(exclusive ? gen::WRITE : gen::READ, exclusive ? kSubWrite : kSubRead, errno,
            "cannot lock the index");
  // Set only after a successful wait, so unlockRegion releases only a lock that was actually
  // taken.
  locked_ = true;
}

// Never throws: called from destructors and while errors unwind. A refused
// release is kept for raiseUnlockFailure; the next lock and release of the
// region by this description clears the lock the kernel may still hold.
void NtxIndex::unlockRegion() noexcept {
  if (locked_ && !file_.unlock(kNtxLockOffset, kNtxLockLength) && !unlockErr_)
    unlockErr_ = errno ? errno : EIO;
  locked_ = false;
}

void NtxIndex::raiseUnlockFailure() {
  if (!unlockErr_) return;
  // The stored error is cleared before raising, so it is reported once even if the handler returns
  // or throws.
  const DbfError e{gen::LOCK, unlockErr_, "unlock error", true};
  unlockErr_ = 0;
  if (rt_)
    raiseDbf(*rt_, e, path_, "UNLOCK");
  else
    raiseFatal(nullptr, e, path_, "UNLOCK");
}

void NtxIndex::beginRead() {
  if (!isOpen()) ioError(gen::READ, kSubRead, 0, "index not open");
  if (readDepth_ > 0) {
    ++readDepth_;
    return;
  }
  // readDepth_ is raised before refresh, so the catch below can use endRead to undo the depth and
  // release the lock.
  if (shared_) lockRegion(false);
  ++readDepth_;
  try {
    if (shared_ || forceReload_) refresh();
  } catch (...) {
    endRead();
    throw;
  }
  // Checked only at an outer read; lastPage_ must be cleared because it points into the cache.
  if (cache_.size() > kCacheLimit) {
    cache_.clear();  // paths keep offsets only
    lastPage_ = nullptr;
  }
}

void NtxIndex::endRead() {
  if (readDepth_ > 0 && --readDepth_ == 0 && shared_) unlockRegion();
}

void NtxIndex::refresh() {
  const uint16_t oldVersion = version_;
  const uint32_t oldRoot = root_;
  const uint32_t oldFree = freeHead_;
  readHeader(false);
  // A new version, root or free-list head means another seat committed, so none of the cached
  // pages can be trusted. knownEnd_ is also forgotten because the file may have grown.
  if (forceReload_ || version_ != oldVersion || root_ != oldRoot || freeHead_ != oldFree) {
    dropCache();
    knownEnd_ = 0;
  }
  forceReload_ = false;
}

void NtxIndex::dropCache() {
  knownEnd_ = 0;
  cache_.clear();
  lastPage_ = nullptr;
  dirty_.clear();
  // Bumping gen_ makes the cursor's stored path stale.
  ++gen_;
}

// With full set, as at open, the whole first page is read and the layout loaded. Otherwise only
// the first 22 bytes are read, through the mapping when present, and the layout must match what
// was loaded. Field offsets: 0 signature, 2 version, 4 root, 8 free head, 12 item size, 14 key
// size, 16 decimals, 18 items per page.
void NtxIndex::readHeader(bool full) {
  unsigned char b[kPage];
  const size_t want = full ? kPage : 22;
  const int64_t r = !full && map_.mapped()
                        ? (map_.copyOut(0, b, want) ? static_cast<int64_t>(want) : 0)
                        : file_.readAt(0, b, want);
  if (r < 0) ioError(gen::READ, kSubRead, errno, "cannot read the index header");
  if (static_cast<size_t>(r) < want) corrupt("file shorter than its header");
  if (rd16(b) != kSignature) corrupt("wrong signature");
  const int itemSize = rd16(b + 12), ks = rd16(b + 14), m = rd16(b + 18);
  if (full) {
    if (ks < 1 || ks > kNtxMaxKeySize) corrupt("key size " + std::to_string(ks) + " out of range");
    if (itemSize != ks + 8) corrupt("item size does not match the key size");
    // The count plus m + 1 slot offsets and m + 1 items must fit in one page.
    if (m < 2 || (m + 1) * (itemSize + 2) > kPage - 2)
      corrupt("maximum items per page " + std::to_string(m) + " out of range");
    keySize_ = ks;
    keyDec_ = rd16(b + 16);
    itemSize_ = itemSize;
    maxItems_ = m;
    half_ = m / 2;
    const auto* e = reinterpret_cast<const char*>(b + kHdrExpr);
    expr_.assign(e, strnlen(e, kHdrExprLen));
    unique_ = b[kHdrUnique] != 0;
  } else if (itemSize != itemSize_ || ks != keySize_ || m != maxItems_) {
    corrupt("header changed under an open index");
  }
  version_ = rd16(b + 2);
  root_ = rd32(b + 4);
  freeHead_ = rd32(b + 8);
  // The root must be a page-aligned offset past the header page. A free head of 0 means the free
  // list is empty.
  if (root_ < kPage || root_ % kPage) corrupt("root page offset " + hexOff(root_) + " invalid");
  if (freeHead_ % kPage || (freeHead_ && freeHead_ < kPage))
    corrupt("free list offset " + hexOff(freeHead_) + " invalid");
}

// Writes only version, root and free head, the ten bytes headerUnchanged compares. commit calls
// this after flushDirty, so a reader that sees the new header also finds the new pages.
void NtxIndex::writeHeader() {
  unsigned char b[10];
  wr16(b, version_);
  wr32(b + 2, root_);
  wr32(b + 6, freeHead_);
  if (!file_.writeAt(2, b, sizeof b))
    ioError(gen::WRITE, kSubWrite, errno, "cannot write the index header");
}

// ---------------------------------------------------------------------------
// Pages.

const NtxIndex::Page& NtxIndex::page(uint32_t off) {
  // A walk asks for the same leaf again and again.
  if (lastPage_ && lastPage_->off == off) return *lastPage_;
  // Decoded pages are owned by cache_ through unique_ptr, so returned references stay valid until
  // the cache is cleared.
  if (auto it = cache_.find(off); it != cache_.end()) {
    lastPage_ = it->second.get();
    return *lastPage_;
  }
  if (off < kPage || off % kPage) corrupt("page offset " + hexOff(off) + " invalid");
  unsigned char b[kPage];
  // Through the mapping when there is one: no system call per page. A page
  // past the file's end fails to copy, or reads as zeros and fails the
  // checks below.
  const int64_t r =
      map_.mapped() ? (map_.copyOut(off, b, kPage) ? kPage : 0) : file_.readAt(off, b, kPage);
  if (r < 0) ioError(gen::READ, kSubRead, errno, "cannot read index page " + hexOff(off));
  if (r < kPage) corrupt("page " + hexOff(off) + " outside the file");

  auto pg = std::make_unique<Page>();
  pg->off = off;
  const int n = rd16(b);
  if (n > maxItems_) corrupt("page " + hexOff(off) + " holds more items than the maximum");
  pg->n = n;
  pg->child.resize(static_cast<size_t>(n) + 1);
  pg->rec.resize(static_cast<size_t>(n));
  pg->key.resize(static_cast<size_t>(n) * keySize_);
  const int base = 2 + (maxItems_ + 1) * 2;
  int zeros = 0;
  // The n + 1 slot offsets give the items in key order, wherever each one lies in the page. Every
  // item has a child field, but only the first n carry a record and key.
  for (int i = 0; i <= n; ++i) {
    const int o = rd16(b + 2 + 2 * i);
    if (o < base || o + itemSize_ > kPage) corrupt("item offset outside page " + hexOff(off));
    const uint32_t c = rd32(b + o);
    if (c == off) corrupt("page " + hexOff(off) + " is its own child");
    pg->child[i] = c;
    zeros += c == 0;
    if (i < n) {
      pg->rec[i] = rd32(b + o + 4);
      std::memcpy(pg->key.data() + static_cast<size_t>(i) * keySize_, b + o + 8,
                  static_cast<size_t>(keySize_));
    }
  }
  // A page is a leaf only when all of its children are zero; anything in between is rejected.
  if (zeros != 0 && zeros != n + 1) corrupt("page " + hexOff(off) + " mixes leaf and branch items");
  Page& ref = *pg;
  cache_[off] = std::move(pg);
  lastPage_ = &ref;
  return ref;
}

// Each page enters dirty_ once, however often it is changed before flushDirty.
NtxIndex::Page& NtxIndex::pageMut(uint32_t off) {
  Page& p = const_cast<Page&>(page(off));
  if (!p.dirty) {
    p.dirty = true;
    dirty_.push_back(&p);
  }
  return p;
}

NtxIndex::Page& NtxIndex::allocPage() {
  // Reuses the head of the free list, whose link sits in child[0]. A page that holds items, is the
  // root or lies on the running operation's path is refused, since reusing it would overwrite live
  // data.
  if (freeHead_) {
    const uint32_t off = freeHead_;
    Page& p = pageMut(off);
    if (p.n != 0 || off == root_ ||
        (opPath_ && std::any_of(opPath_->begin(), opPath_->end(),
                                [off](const Level& l) { return l.page == off; })))
      corrupt("free list points to a page in use");
    freeHead_ = p.child[0];
    p.child.assign(1, 0);
    p.rec.clear();
    p.key.clear();
    return p;
  }
  // Offsets are 32-bit on disk, so the file cannot grow past UINT32_MAX.
  if (fileEnd_ + kPage > UINT32_MAX) ioError(gen::WRITE, kSubWrite, 0, "index file full");
  auto pg = std::make_unique<Page>();
  pg->off = static_cast<uint32_t>(fileEnd_);
  fileEnd_ += kPage;
  Page& ref = *pg;
  lastPage_ = nullptr;  // the slot may have held a page
  cache_[ref.off] = std::move(pg);
  ref.dirty = true;
  dirty_.push_back(&ref);
  return ref;
}

// A free page keeps no items; its first child field links the next free page.
void NtxIndex::freePage(Page& p) {
  if (!p.dirty) {
    p.dirty = true;
    dirty_.push_back(&p);
  }
  p.n = 0;
  p.child.assign(1, freeHead_);
  p.rec.clear();
  p.key.clear();
  // Pushed on the front: the next allocPage reuses this page first.
  freeHead_ = p.off;
}

// Pages appended at the end go out first: when the disk is full, the write
// fails before any page of the old tree has changed.
void NtxIndex::flushDirty() {
  const uint64_t oldEnd = oldEnd_;
  // Pages at or beyond oldEnd_ come first, each group in offset order. Example with oldEnd_
  // 0x4000: dirty pages 0x400, 0x4400 and 0x4000 are written as 0x4000, 0x4400, 0x400.
  std::sort(dirty_.begin(), dirty_.end(), [oldEnd](Page* a, Page* b) {
    const bool an = a->off >= oldEnd, bn = b->off >= oldEnd;
    return an != bn ? an : a->off < b->off;
  });
  unsigned char b[kPage];
  const size_t ks = static_cast<size_t>(keySize_);
  for (Page* p : dirty_) {
    encodeRaw(
        b, maxItems_, itemSize_, keySize_, p->n, [p](int i) { return p->child[i]; },
        [p](int i) { return p->rec[i]; }, [p, ks](int i) { return p->key.data() + i * ks; });
    if (!file_.writeAt(p->off, b, kPage))
      ioError(gen::WRITE, kSubWrite, errno, "cannot write index page " + hexOff(p->off));
    p->dirty = false;
  }
  dirty_.clear();
}

// ---------------------------------------------------------------------------
// Paths. Every level but the last holds the index of the child descended
// into; the last holds the index of the current item. Leaving child j forward
// reaches item j, backward item j - 1.

void NtxIndex::descendLeft(Path& p, uint32_t off) {
  // Follows child 0 down to a leaf, pushing index 0 at each level: the subtree's smallest item. On
  // an empty leaf this index is already past the end, and settleForward climbs out.
  for (;;) {
    if (p.size() >= kMaxDepth) corrupt("page cycle or tree too deep");
    const Page& pg = page(off);
    p.push_back({off, 0});
    if (pg.leaf()) return;
    off = pg.child[0];
  }
}

// Branches take child n, and the leaf gets index n - 1, its last item. An empty leaf gives -1,
// which settleBackward climbs out of.
void NtxIndex::descendRight(Path& p, uint32_t off) {
  for (;;) {
    if (p.size() >= kMaxDepth) corrupt("page cycle or tree too deep");
    const Page& pg = page(off);
    if (pg.leaf()) {
      p.push_back({off, pg.n - 1});
      return;
    }
    p.push_back({off, pg.n});
    off = pg.child[pg.n];
  }
}

// Climbs while an index has run past its page's items. A branch level holding j after the pop
// lands on item j, the next one in order; false means the whole tree is passed.
bool NtxIndex::settleForward(Path& p) {
  while (!p.empty()) {
    if (p.back().idx < page(p.back().page).n) return true;
    p.pop_back();
  }
  return false;
}

// Leaving child j backward means item j - 1 of the parent, hence the decrement after each pop.
bool NtxIndex::settleBackward(Path& p) {
  while (!p.empty()) {
    if (p.back().idx >= 0) return true;
    p.pop_back();
    if (!p.empty()) p.back().idx -= 1;
  }
  return false;
}

// From item i of a branch, the next entry is the leftmost of child i + 1; in a leaf it is item i +
// 1, or a climb.
bool NtxIndex::stepNext(Path& p) {
  const Page& pg = page(p.back().page);
  const int i = ++p.back().idx;
  if (!pg.leaf()) descendLeft(p, pg.child[i]);
  return settleForward(p);
}

// From item i of a branch, the previous entry is the rightmost of child i, which lies to the
// item's left.
bool NtxIndex::stepPrev(Path& p) {
  const Page& pg = page(p.back().page);
  if (pg.leaf()) {
    --p.back().idx;
  } else {
    descendRight(p, pg.child[p.back().idx]);
  }
  return settleBackward(p);
}

bool NtxIndex::locate(Path& p, const Bytes& key, uint32_t rec) {
  const size_t ks = static_cast<size_t>(keySize_);
  auto byEntry = [&](const Page& pg, int i) { return cmpEntry(pg, i, key.data(), rec); };
  if (lowerBound(p, byEntry) && byEntry(page(p.back().page), p.back().idx) == 0) return true;
  // Files written elsewhere may keep equal keys out of record order: look
  // through the run of equal keys, never longer than the file could hold.
  auto byKey = [&](const Page& pg, int i) {
    return cmpKey(pg.key.data() + i * ks, key.data(), ks);
  };
  if (!lowerBound(p, byKey)) return false;
  // The file's pages plus one, times the items a page can hold, exceeds any real run of equal
  // keys; a longer scan can only come from a page met twice.
  const uint64_t bound = (static_cast<uint64_t>(file_.size()) / kPage + 1) * (maxItems_ + 1);
  for (uint64_t steps = 0;; ++steps) {
    if (steps > bound) corrupt("page reachable twice");
    const Page& pg = page(p.back().page);
    const int i = p.back().idx;
    if (byKey(pg, i) != 0) return false;
    if (pg.rec[i] == rec) return true;
    if (!stepNext(p)) return false;
  }
}

// An update must never meet one page twice on its way down (possible only
// in a damaged file): it would edit the page under its own feet.
void NtxIndex::checkDistinct(const Path& p, uint32_t extra) {
  // Quadratic, but descents stop at kMaxDepth levels, so at most about 40 levels are compared.
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].page == extra) corrupt("page " + hexOff(extra) + " reachable twice");
    for (size_t j = i + 1; j < p.size(); ++j)
      if (p[i].page == p[j].page) corrupt("page " + hexOff(p[i].page) + " reachable twice");
  }
}

// The path is stored with the current gen_; cursor steps reuse it only while no cache drop or
// commit has happened since. Always returns true, so callers can return it directly.
bool NtxIndex::takePosition(const Path& p) {
  path_cur_ = p;
  pathGen_ = gen_;
  positioned_ = true;
  const Page& pg = page(p.back().page);
  const int i = p.back().idx;
  curKey_.assign(pg.key.data() + static_cast<size_t>(i) * keySize_, static_cast<size_t>(keySize_));
  curRec_ = pg.rec[i];
  return true;
}

void NtxIndex::setEof() {
  positioned_ = false;
  path_cur_.clear();
  curKey_.clear();
  curRec_ = 0;
}

// ---------------------------------------------------------------------------
// Maintenance.

bool NtxIndex::insert(std::string_view key, uint32_t recno) {
  // A false result from insertLocked comes before any page is changed, so the scope releases
  // without writing.
  WriteScope w(*this);
  if (!insertLocked(normKey(key), recno)) return false;
  w.commit();
  return true;
}

bool NtxIndex::remove(std::string_view key, uint32_t recno) {
  WriteScope w(*this);
  if (!removeLocked(normKey(key), recno)) return false;
  w.commit();
  return true;
}

bool NtxIndex::replace(std::string_view oldKey, std::string_view newKey, uint32_t recno) {
  const Bytes from = normKey(oldKey), to = normKey(newKey);
  // Equal stored forms need no write at all.
  if (from == to) return true;
  WriteScope w(*this);
  const bool removed = removeLocked(from, recno);
  // Both changes share one scope and one version bump. The result reflects the insert only: a
  // missing old entry does not stop the new one.
  const bool inserted = insertLocked(to, recno);
  if (removed || inserted) w.commit();
  return inserted;
}

bool NtxIndex::insertLocked(const Bytes& k, uint32_t recno) {
  const int ks = keySize_;
  // Uniqueness compares the key alone, ignoring the record number.
  if (unique_) {
    Path q;
    auto byKey = [&](const Page& pg, int i) {
      return cmpKey(pg.key.data() + static_cast<size_t>(i) * ks, k.data(), k.size());
    };
    if (lowerBound(q, byKey) && byKey(page(q.back().page), q.back().idx) == 0) return false;
  }
  // Down to the leaf, remembering the child taken at each level.
  Path p;
  uint32_t off = root_;
  for (;;) {
    if (p.size() >= kMaxDepth) corrupt("page cycle or tree too deep");
    const Page& pg = page(off);
    int lo = 0, hi = pg.n;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (cmpEntry(pg, mid, k.data(), recno) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    // The same key and record already present is refused.
    if (lo < pg.n && cmpEntry(pg, lo, k.data(), recno) == 0) return false;
    p.push_back({off, lo});
    if (pg.leaf()) break;
    off = pg.child[lo];
  }
  checkDistinct(p);
  // opPath_ lets allocPage refuse a free-list page that lies on this path; Clear resets it even
  // when a corruption error unwinds.
  opPath_ = &p;
  struct Clear {
    const Path*& ptr;
    ~Clear() { ptr = nullptr; }
  } clear{opPath_};
  insertItem(pageMut(p.back().page), p.back().idx, k.data(), recno, 0, ks);

  // Split full pages upward: the middle item goes up, the upper half moves
  // to a new page on its right.
  for (size_t d = p.size(); d-- > 0;) {
    Page& x = pageMut(p[d].page);
    if (x.n <= maxItems_) break;
    const int mid = x.n / 2;
    Page& r = allocPage();
    r.n = x.n - mid - 1;
    r.key.assign(x.key, static_cast<size_t>(mid + 1) * ks, static_cast<size_t>(r.n) * ks);
    r.rec.assign(x.rec.begin() + mid + 1, x.rec.end());
    r.child.assign(x.child.begin() + mid + 1, x.child.end());
    const Bytes medKey = x.key.substr(static_cast<size_t>(mid) * ks, static_cast<size_t>(ks));
    const uint32_t medRec = x.rec[mid];
    x.n = mid;
    x.key.resize(static_cast<size_t>(mid) * ks);
    x.rec.resize(static_cast<size_t>(mid));
    x.child.resize(static_cast<size_t>(mid) + 1);
    // Splitting the root makes a new root with one item over both halves, and the tree grows by
    // one level.
    if (d == 0) {
      Page& nr = allocPage();
      nr.n = 1;
      nr.key = medKey;
      nr.rec = {medRec};
      nr.child = {x.off, r.off};
      root_ = nr.off;
    } else {
      insertItem(pageMut(p[d - 1].page), p[d - 1].idx, medKey.data(), medRec, r.off, ks);
    }
  }
  return true;
}

bool NtxIndex::removeLocked(const Bytes& k, uint32_t recno) {
  const int ks = keySize_;
  Path p;
  // Only the exact (key, recno) entry is removed.
  if (!locate(p, k, recno)) return false;
  checkDistinct(p);
  opPath_ = &p;
  struct Clear {
    const Path*& ptr;
    ~Clear() { ptr = nullptr; }
  } clear{opPath_};
  const size_t d0 = p.size() - 1;
  {
    Page& x = pageMut(p[d0].page);
    const int i = p[d0].idx;
    if (x.leaf()) {
      eraseItem(x, i, ks);
    } else {
      // An inner entry gives way to its predecessor, the last of a leaf.
      descendRight(p, x.child[i]);
      Page& lf = pageMut(p.back().page);
      if (lf.n == 0) corrupt("empty leaf page " + hexOff(lf.off));
      checkDistinct(p);
      const int li = lf.n - 1;
      std::memcpy(x.key.data() + static_cast<size_t>(i) * ks,
                  lf.key.data() + static_cast<size_t>(li) * ks, static_cast<size_t>(ks));
      x.rec[i] = lf.rec[li];
      eraseItem(lf, li, ks);
    }
  }

  // Refill pages that fell under half: borrow through the parent from a
  // sibling that can spare an item, else merge with a sibling.
  for (size_t d = p.size() - 1; d > 0; --d) {
    const Page& xc = page(p[d].page);
    if (xc.n >= half_) break;
    Page& x = pageMut(p[d].page);
    Page& par = pageMut(p[d - 1].page);
    const int j = p[d - 1].idx;
    if (j < 0 || j > par.n || par.child[j] != x.off) corrupt("parent does not point to its child");
    const Page* lc = j > 0 ? &page(par.child[j - 1]) : nullptr;
    const Page* rc = j < par.n ? &page(par.child[j + 1]) : nullptr;
    if ((lc && lc->leaf() != x.leaf()) || (rc && rc->leaf() != x.leaf()))
      corrupt("leaves at different depths");
    if (lc) checkDistinct(p, lc->off);
    if (rc) checkDistinct(p, rc->off);
    const size_t sk = static_cast<size_t>(ks);
    if (lc && lc->n > half_) {
      Page& l = pageMut(lc->off);
      // Rotation from the left: the separator j - 1 comes down to the front of x, left's last
      // child moves under it, and left's last item replaces the separator.
      x.key.insert(0, par.key, static_cast<size_t>(j - 1) * sk, sk);
      x.rec.insert(x.rec.begin(), par.rec[j - 1]);
      x.child.insert(x.child.begin(), l.child[l.n]);
      ++x.n;
      std::memcpy(par.key.data() + (j - 1) * sk, l.key.data() + (l.n - 1) * sk, sk);
      par.rec[j - 1] = l.rec[l.n - 1];
      l.key.resize((l.n - 1) * sk);
      l.rec.pop_back();
      l.child.pop_back();
      --l.n;
      break;
    }
    if (rc && rc->n > half_) {
      Page& r = pageMut(rc->off);
      // The mirror case: separator j goes to x's end with right's first child, and right's first
      // item takes the separator's place.
      x.key.append(par.key, static_cast<size_t>(j) * sk, sk);
      x.rec.push_back(par.rec[j]);
      x.child.push_back(r.child[0]);
      ++x.n;
      std::memcpy(par.key.data() + j * sk, r.key.data(), sk);
      par.rec[j] = r.rec[0];
      r.key.erase(0, sk);
      r.rec.erase(r.rec.begin());
      r.child.erase(r.child.begin());
      --r.n;
      break;
    }
    if (!lc && !rc) continue;      // a branch with a single child: nothing to merge with
    const int s = lc ? j - 1 : j;  // the separator between the merged pair
    Page& a = pageMut(par.child[s]);
    Page& b = pageMut(par.child[s + 1]);
    // Example with maxItems_ 4 and half_ 2: x holds 1 item and a sibling 2, so neither can lend; 2
    // + 1 + 1 = 4 fits in one page.
    if (a.n + 1 + b.n > maxItems_) corrupt("page " + hexOff(a.off) + " overfull after a merge");
    a.key.append(par.key, static_cast<size_t>(s) * sk, sk);
    a.rec.push_back(par.rec[s]);
    a.key += b.key;
    a.rec.insert(a.rec.end(), b.rec.begin(), b.rec.end());
    a.child.insert(a.child.end(), b.child.begin(), b.child.end());
    a.n += 1 + b.n;
    eraseItem(par, s, ks);
    freePage(b);
  }
  const Page& r = page(root_);
  // A root branch left with no items has a single child, which becomes the root, and the tree
  // loses a level. An empty root leaf stays as the empty index.
  if (r.n == 0 && !r.leaf()) {
    const uint32_t newRoot = r.child[0];
    freePage(pageMut(root_));
    root_ = newRoot;
  }
  return true;
}

// ---------------------------------------------------------------------------

void NtxIndex::verify(bool strictFill) {
  // Walks the whole tree in order, checking that no page appears twice, that all leaves share one
  // depth and that (key, recno) rises strictly. It also rejects equal keys in a unique index and,
  // with strictFill, any non-root page under half_. Every page on the free list must then be
  // unseen and empty.
  ReadScope s(*this);
  const size_t ks = static_cast<size_t>(keySize_);
  std::unordered_set<uint32_t> seen;
  int leafDepth = -1;
  bool have = false;
  Bytes prevKey;
  uint32_t prevRec = 0;
  auto walk = [&](auto& self, uint32_t off, size_t depth) -> void {
    if (depth >= kMaxDepth) corrupt("page cycle or tree too deep");
    if (!seen.insert(off).second) corrupt("page " + hexOff(off) + " reachable twice");
    const Page& pg = page(off);
    if (strictFill && off != root_ && pg.n < half_)
      corrupt("page " + hexOff(off) + " under half full");
    if (pg.leaf()) {
      if (leafDepth < 0) leafDepth = static_cast<int>(depth);
      if (leafDepth != static_cast<int>(depth)) corrupt("leaves at different depths");
    }
    for (int i = 0; i <= pg.n; ++i) {
      // Child i is visited before item i, so items come in the tree's full order and a simple
      // compare with the previous item suffices.
      if (!pg.leaf()) self(self, pg.child[i], depth + 1);
      if (i == pg.n) break;
      const Page& q = pg;
      const char* k = q.key.data() + i * ks;
      if (have) {
        const int c = cmpKey(prevKey.data(), k, ks);
        if (c > 0 || (c == 0 && prevRec >= q.rec[i])) corrupt("keys out of order");
        if (c == 0 && unique_) corrupt("equal keys in a unique index");
      }
      prevKey.assign(k, ks);
      prevRec = q.rec[i];
      have = true;
    }
  };
  walk(walk, root_, 0);
  for (uint32_t off = freeHead_; off;) {
    if (!seen.insert(off).second) corrupt("free page " + hexOff(off) + " also in use");
    const Page& pg = page(off);
    if (pg.n != 0) corrupt("free page " + hexOff(off) + " holds items");
    off = pg.child[0];
  }
}

}  // namespace rt
