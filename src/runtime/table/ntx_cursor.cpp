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

bool NtxIndex::next() {
  ReadScope s(*this);
  if (!positioned_) return false;
  bof_ = false;
  const size_t ks = static_cast<size_t>(keySize_);
  // Most steps stay inside a leaf: no path to copy, no descent.
  if (pathGen_ == gen_ && !path_cur_.empty()) {
    Level& at = path_cur_.back();
    const Page& pg = page(at.page);
    if (pg.leaf() && at.idx + 1 < pg.n) {
      const char* k = pg.key.data() + static_cast<size_t>(at.idx + 1) * ks;
      if (cmpKey(k, curKey_.data(), ks) < 0) corrupt("keys out of order");
      ++at.idx;
      curKey_.assign(k, ks);
      curRec_ = pg.rec[static_cast<size_t>(at.idx)];
      return true;
    }
  }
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
