// Helpers of the table tests: temporary directories, tables built from
// rows, condition blocks from lambdas and an in-memory index.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "runtime/runtime.h"
#include "runtime/table/tableops.h"
#include "runtime/table/workarea.h"

namespace rt::testing {

// The constructor makes a fresh directory from the mkdtemp template. The destructor deletes
// everything beneath it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/orbek-table-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { removeTree(path_); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Deletes depth first, because rmdir needs an empty directory. lstat does not follow symlinks,
  // so a link to a directory is unlinked rather than entered. If opendir fails, only the rmdir is
  // tried.
  static void removeTree(const std::string& p) {
    if (DIR* d = ::opendir(p.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string full = p + "/" + n;
        struct stat st;
        if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
          removeTree(full);
        else
          ::unlink(full.c_str());
      }
      ::closedir(d);
    }
    ::rmdir(p.c_str());
  }

 private:
  std::string path_;
};

// A Block that ignores its arguments and calls the stored function with the runtime. source()
// returns the given label, "fn" by default.
class FnBlock : public Block {
 public:
  explicit FnBlock(std::function<Value(Runtime&)> f, Bytes src = "fn")
      : f_(std::move(f)), src_(std::move(src)) {}
  Value eval(Runtime& rt, std::span<const Value>) const override { return f_(rt); }
  const Bytes& source() const override { return src_; }

 private:
  std::function<Value(Runtime&)> f_;
  Bytes src_;
};

inline BlockRef block(std::function<Value(Runtime&)> f) {
  return std::make_shared<FnBlock>(std::move(f));
}

// A field of the current area by name.
inline Value fld(Runtime& rt, const char* name) {
  WorkArea& a = rt.areas().used();
  // fieldPos counts from 1, while get and put take a 0-based position.
  return a.get(a.fieldPos(name) - 1);
}
inline void put(Runtime& rt, const char* name, Value v) {
  WorkArea& a = rt.areas().used();
  a.put(a.fieldPos(name) - 1, v);
}

// Character keys of fixed size, compared bytewise: enough to drive the
// work area's index-order navigation without the NTX engine.
class MemIndex : public IndexOrder {
 public:
  MemIndex(Bytes expr, size_t keySize) : expr_(std::move(expr)), size_(keySize) {}
  const Bytes& keyExpr() const override { return expr_; }
  const std::string& path() const override { return path_; }
  // Stored keys always have exactly size_ bytes: a shorter string is padded with spaces and a
  // longer one cut. A non-string value becomes all blanks; with size 5, "ab" becomes "ab   ".
  Bytes encode(const Value& v) const override {
    Bytes k = v.isStr() ? v.asStr() : Bytes();
    k.resize(size_, ' ');
    return k;
  }
  // The seek key is left unpadded, so seekGE and matches compare only that prefix. For example,
  // "b" finds the first key starting with b or later.
  Bytes encodeSeek(const Value& v) const override {
    Bytes k = v.isStr() ? v.asStr() : Bytes();
    if (k.size() > size_) k.resize(size_);
    return k;
  }
  bool insert(const Bytes& key, uint32_t rec) override {
    auto e = std::make_pair(key, rec);
    // lower_bound keeps e_ sorted by key and then by record number. An equal pair is stored a
    // second time.
    e_.insert(std::lower_bound(e_.begin(), e_.end(), e), e);
    return true;
  }
  // Removal needs both the key and the record number to match.
  bool remove(const Bytes& key, uint32_t rec) override {
    auto it = std::find(e_.begin(), e_.end(), std::make_pair(key, rec));
    if (it == e_.end()) return false;
    e_.erase(it);
    return true;
  }
  bool first(uint32_t& r) override { return at(0, r); }
  bool last(uint32_t& r) override { return at(static_cast<long>(e_.size()) - 1, r); }
  // next and prev step from pos_. Because at() stores pos_ even when it is out of range, a next
  // past the last entry returns false, and a following prev comes back to the last entry.
  bool next(uint32_t& r) override { return at(pos_ + 1, r); }
  bool prev(uint32_t& r) override { return at(pos_ - 1, r); }
  // A linear scan for the first entry whose leading key.size() bytes are not less than key. When
  // every entry is less, i equals size, and the call fails with pos_ past the end.
  bool seekGE(const Bytes& key, uint32_t& r) override {
    long i = 0;
    while (i < static_cast<long>(e_.size()) &&
           e_[static_cast<size_t>(i)].first.compare(0, key.size(), key) < 0)
      ++i;
    return at(i, r);
  }
  bool position(const Bytes& key, uint32_t rec) override {
    auto it = std::find(e_.begin(), e_.end(), std::make_pair(key, rec));
    if (it == e_.end()) return false;
    pos_ = it - e_.begin();
    return true;
  }
  Bytes currentKey() const override {
    return pos_ >= 0 && pos_ < static_cast<long>(e_.size()) ? e_[static_cast<size_t>(pos_)].first
                                                            : Bytes();
  }
  bool matches(const Bytes& k, const Bytes& s) const override {
    return k.compare(0, s.size(), s) == 0;
  }
  // Replaces the entries wholesale and sorts them into the same order that insert keeps.
  bool rebuild(std::vector<std::pair<Bytes, uint32_t>>& entries) override {
    e_ = entries;
    std::sort(e_.begin(), e_.end());
    return true;
  }
  bool flush() override { return true; }
  const std::vector<std::pair<Bytes, uint32_t>>& entries() const { return e_; }

 private:
  // pos_ is updated before the range check, so a failed move still changes the position.
  bool at(long i, uint32_t& r) {
    pos_ = i;
    if (i < 0 || i >= static_cast<long>(e_.size())) return false;
    r = e_[static_cast<size_t>(i)].second;
    return true;
  }
  Bytes expr_;
  std::string path_ = "mem";
  size_t size_;
  long pos_ = -1;
  std::vector<std::pair<Bytes, uint32_t>> e_;
};

// Builds an index over the open area from a key function.
inline MemIndex* addMemIndex(WorkArea& a, std::function<Value(Runtime&)> key, size_t size) {
  // The raw pointer is taken before ownership moves into the area. It stays usable only while the
  // area holds the index.
  auto ix = std::make_unique<MemIndex>("mem", size);
  MemIndex* raw = ix.get();
  BlockRef k = block(std::move(key));
  std::vector<std::pair<Bytes, uint32_t>> entries;
  // collectKeys receives the key block and MemIndex's padding encode, and fills entries, which
  // rebuild then sorts.
  a.collectKeys(
      k, [raw](const Value& v) { return raw->encode(v); }, entries);
  raw->rebuild(entries);
  a.addIndex(std::move(ix), k);
  return raw;
}

}  // namespace rt::testing
