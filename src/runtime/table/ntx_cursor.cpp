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
// The cursor.

bool NtxIndex::first() {
  ReadScope s(*this);
  bof_ = false;
  Path p;
  descendLeft(p, root_);
  if (!settleForward(p)) {
    setEof();
    bof_ = true;
    return false;
  }
  return takePosition(p);
}

bool NtxIndex::last() {
  ReadScope s(*this);
  bof_ = false;
  Path p;
  descendRight(p, root_);
  if (!settleBackward(p)) {
    setEof();
    bof_ = true;
    return false;
  }
  return takePosition(p);
}

// Whether the header still says what this seat last read: no other seat
// has committed a change since, so the pages held are the tree's pages.
// Read through the mapping: no lock, no system call. A writer between its
// pages and its header has not committed; what we hold is the state before.
bool NtxIndex::headerUnchanged() const {
  unsigned char b[10];
  if (!map_.mapped() || !map_.copyOut(2, b, sizeof b)) return false;
  return rd16(b) == version_ && rd32(b + 2) == root_ && rd32(b + 6) == freeHead_;
}

// The next (dir 1) or previous (dir -1) item of the current leaf, from the
// page held; false when the step must leave the leaf or the page is not at
// hand.
bool NtxIndex::stepInLeaf(int dir) {
  if (!positioned_ || pathGen_ != gen_ || path_cur_.empty() || forceReload_) return false;
  Level& at = path_cur_.back();
  const Page* pg = lastPage_ && lastPage_->off == at.page ? lastPage_ : nullptr;
  if (!pg) {
    auto it = cache_.find(at.page);
    if (it == cache_.end()) return false;
    pg = it->second.get();
  }
  const int to = at.idx + dir;
  if (!pg->leaf() || to < 0 || to >= pg->n) return false;
  const size_t ks = static_cast<size_t>(keySize_);
  const char* k = pg->key.data() + static_cast<size_t>(to) * ks;
  const int c = cmpKey(k, curKey_.data(), ks);
  if (dir > 0 ? c < 0 : c > 0) corrupt("keys out of order");
  at.idx = to;
  curKey_.assign(k, ks);
  curRec_ = pg->rec[static_cast<size_t>(to)];
  bof_ = false;
  return true;
}

// Most steps of a walk stay inside a leaf. While no other seat has committed
// a change, the leaf held is still the tree's: a shared index takes its lock
// only to leave the leaf.
bool NtxIndex::stepHeld(int dir) {
  if (!isOpen()) ioError(gen::READ, kSubRead, 0, "index not open");
  return (!shared_ || readDepth_ > 0 || headerUnchanged()) && stepInLeaf(dir);
}

bool NtxIndex::next() {
  if (stepHeld(1)) return true;
  ReadScope s(*this);
  if (!positioned_) return false;
  bof_ = false;
  const size_t ks = static_cast<size_t>(keySize_);
  Path& p = walk_;  // reused: a walk allocates nothing per step
  if (pathGen_ == gen_) {
    p = path_cur_;
  } else if (!locate(p, curKey_, curRec_)) {
    // The entry went away meanwhile: the first one after it comes next.
    Bytes k = curKey_;
    const uint32_t r = curRec_;
    if (!lowerBound(p, [&](const Page& pg, int i) { return cmpEntry(pg, i, k.data(), r); })) {
      setEof();
      return false;
    }
    return takePosition(p);
  }
  if (!stepNext(p)) {
    setEof();
    return false;
  }
  const Page& pg = page(p.back().page);
  if (cmpKey(pg.key.data() + p.back().idx * ks, curKey_.data(), ks) < 0)
    corrupt("keys out of order");
  return takePosition(p);
}

bool NtxIndex::prev() {
  if (stepHeld(-1)) return true;
  ReadScope s(*this);
  if (!positioned_) return last();
  const size_t ks = static_cast<size_t>(keySize_);
  Path& p = walk_;
  if (pathGen_ == gen_) {
    p = path_cur_;
  } else if (!locate(p, curKey_, curRec_)) {
    Bytes k = curKey_;
    const uint32_t r = curRec_;
    if (!lowerBound(p, [&](const Page& pg, int i) { return cmpEntry(pg, i, k.data(), r); }))
      return last();
  }
  const Path here = p;
  if (!stepPrev(p)) {
    takePosition(here);
    bof_ = true;
    return false;
  }
  const Page& pg = page(p.back().page);
  if (cmpKey(pg.key.data() + p.back().idx * ks, curKey_.data(), ks) > 0)
    corrupt("keys out of order");
  bof_ = false;
  return takePosition(p);
}

bool NtxIndex::seek(std::string_view prefix, bool soft) {
  ReadScope s(*this);
  bof_ = false;
  const size_t ks = static_cast<size_t>(keySize_);
  const size_t len = std::min(prefix.size(), ks);
  auto cmp = [&](const Page& pg, int i) {
    return cmpKey(pg.key.data() + i * ks, prefix.data(), len);
  };
  Path p;
  if (!lowerBound(p, cmp)) {
    setEof();
    return false;
  }
  if (cmp(page(p.back().page), p.back().idx) == 0) return takePosition(p);
  if (soft)
    takePosition(p);
  else
    setEof();
  return false;
}

bool NtxIndex::find(std::string_view key, uint32_t recno) {
  ReadScope s(*this);
  bof_ = false;
  const Bytes k = normKey(key);
  Path p;
  if (locate(p, k, recno)) return takePosition(p);
  setEof();
  return false;
}

}  // namespace rt
