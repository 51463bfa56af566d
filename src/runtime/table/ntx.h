// NTX index files: one key per file, a B-tree of 1024-byte pages (layout in
// formats.md). The table layer evaluates the key expression and hands this
// engine key bytes and record numbers; the engine keeps the tree, the page
// cache and one cursor.
//
// Sharing: several processes may open one index at once, this engine's and
// other programs' alike. The open mode is a whole-file flock (shared or
// exclusive). Every read of the tree (a seek, a step of the cursor, a walk
// inside a ReadScope) holds a shared byte-range lock, and every update an
// exclusive one, on the single byte at offset kNtxLockOffset (1,000,000,000)
// of the index file: the offset the other programs lock too. Pages are
// cached in memory; the cache is dropped whenever the header's version
// counter differs from the one last seen. A step of the cursor inside the
// leaf it stands on takes no lock while the header (read through a mapping)
// shows no other seat's change. An index opened unshared (its table is open
// exclusively) takes no byte-range locks and trusts its cache.
//
// Every fault in the file (bad header, page outside the file, item count over
// the maximum, a page cycle) raises the runtime error gen::CORRUPTION of
// subsystem "DBF"; nothing in here trusts a byte of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/mapping.h"
#include "runtime/core/value.h"

namespace rt {

class Runtime;

inline constexpr uint64_t kNtxLockOffset = 1000000000ULL;
inline constexpr uint64_t kNtxLockLength = 1;
inline constexpr int kNtxPageSize = 1024;
inline constexpr int kNtxMaxKeySize = 256;

// The largest even m with (m + 1) * (key size + 10) <= 1022.
int ntxMaxItems(int keySize);

// What the value of a key expression makes of the index: the type letter
// ('C', 'N', 'D', 'L'; 'U' for a value that cannot be a key), the key size
// and the decimals.
struct NtxKeyInfo {
  char type = 'U';
  int size = 0;
  int dec = 0;
};
NtxKeyInfo ntxKeyInfo(const Value& v);

// The key bytes of a value: characters padded with blanks or cut to the key
// size; numbers as digits with leading zeros, negatives mirrored so that they
// sort first; dates as "YYYYMMDD"; logicals "T"/"F".
Bytes ntxKeyOf(const Value& v, int keySize, int keyDec);

// Keys gathered for a bulk build, stored side by side.
class NtxEntries {
 public:
  explicit NtxEntries(int keySize) : keySize_(keySize) {}
  void reserve(size_t n);
  // The key is padded with blanks or cut to the key size.
  void add(std::string_view key, uint32_t recno);
  // Room for one more key, filled by the caller (key-size bytes).
  char* addRaw(uint32_t recno) {
    recnos_.push_back(recno);
    keys_.resize(keys_.size() + static_cast<size_t>(keySize_));
    return keys_.data() + keys_.size() - keySize_;
  }
  size_t size() const { return recnos_.size(); }
  int keySize() const { return keySize_; }
  const char* key(size_t i) const { return keys_.data() + i * static_cast<size_t>(keySize_); }
  uint32_t recno(size_t i) const { return recnos_[i]; }

 private:
  int keySize_;
  Bytes keys_;
  std::vector<uint32_t> recnos_;
};

class NtxIndex {
 public:
  NtxIndex();
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  // Builds the whole index from `entries` (sorted here: collation of the key
  // bytes, then record number; a unique index keeps the first record of equal
  // keys) under a temporary name, renames it over `path` and opens it for
  // update. `keyType` is the type letter of the key expression: character keys
  // compare in the HU852 collation, the others byte by byte.
  void create(Runtime& rt, const std::string& path, std::string_view keyExpr, int keySize,
              int keyDec, bool unique, const NtxEntries& entries, char keyType = 'C',
              bool shared = false);
  // Opens an existing index and checks its header. The key type is unknown
  // until the table layer evaluates keyExpr(); it tells it with setKeyType.
  void open(Runtime& rt, const std::string& path, bool readOnly, bool shared = true);
  void close();

  // A release of the lock region that the system refused (the lock may
  // still keep other seats out) is mostly met where nothing may be thrown:
  // closing a read scope, unwinding after another error. It is kept until
  // this raises it, as the table's own failed unlocks are raised (LOCK,
  // "unlock error", defaultable): the table layer calls it once each
  // operation is over; open and create call it too.
  void raiseUnlockFailure();
  bool isOpen() const { return file_.isOpen(); }

  const std::string& path() const { return path_; }
  const Bytes& keyExpr() const { return expr_; }
  int keySize() const { return keySize_; }
  int keyDec() const { return keyDec_; }
  bool unique() const { return unique_; }
  char keyType() const { return keyType_; }
  void setKeyType(char type);
  int maxItems() const { return maxItems_; }
  bool readOnly() const { return readOnly_; }
  bool shared() const { return shared_; }

  // Maintenance. The key is padded or cut to the key size. insert is false
  // when the entry is already there, or when a unique index already holds the
  // key; remove is false when the entry is not there (in a unique index the
  // key's entry must belong to `recno`).
  bool insert(std::string_view key, uint32_t recno);
  bool remove(std::string_view key, uint32_t recno);
  // A record's key changed: both steps under one lock and one version, so
  // that no reader finds the record missing. False when the new entry could
  // not go in (a unique index holding the key already).
  bool replace(std::string_view oldKey, std::string_view newKey, uint32_t recno);

  // The cursor. Each returns whether it stands on an entry afterwards.
  bool first();
  bool last();
  bool next();  // past the last entry: eof
  bool prev();  // before the first entry: bof, staying on the first
  // The first entry whose key begins with `prefix` (compared over the
  // prefix's own length). True when found; when absent a soft seek stands on
  // the next greater key (eof past the last), a hard one goes to eof.
  bool seek(std::string_view prefix, bool soft);
  // The exact entry; false (and eof) when it is not there.
  bool find(std::string_view key, uint32_t recno);
  bool eof() const { return !positioned_; }
  bool bof() const { return bof_; }
  const Bytes& key() const { return curKey_; }
  uint32_t recno() const { return positioned_ ? curRec_ : 0; }

  // Keeps the shared lock across several cursor moves, so that a walk sees
  // one state of the tree.
  class ReadScope {
   public:
    explicit ReadScope(NtxIndex& ix);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    NtxIndex& ix_;
  };

  // Walks the whole tree and raises gen::CORRUPTION unless every key is in
  // order, every leaf at the same depth, no page reachable twice and, with
  // `strictFill`, every page but the root at least half full.
  void verify(bool strictFill = false);

 private:
  struct Page;
  struct Level {
    uint32_t page;
    int idx;
  };
  using Path = std::vector<Level>;
  class WriteScope;

  [[noreturn]] void corrupt(const std::string& what);
  [[noreturn]] void ioError(int genCode, int subCode, int osCode, const std::string& what);
  Bytes normKey(std::string_view key) const;
  int cmpKey(const char* a, const char* b, size_t n) const;
  int cmpEntry(const Page& p, int i, const char* key, uint32_t rec) const;

  static void insertItem(Page& pg, int pos, const char* key, uint32_t rec, uint32_t rightChild,
                         int ks);
  static void eraseItem(Page& pg, int pos, int ks);
  void refresh();
  bool headerUnchanged() const;
  bool stepInLeaf(int dir);
  bool stepHeld(int dir);
  void readHeader(bool full);
  void writeHeader();
  void beginRead();
  void endRead();
  void lockRegion(bool exclusive);
  void unlockRegion() noexcept;

  const Page& page(uint32_t off);
  Page& pageMut(uint32_t off);
  Page& allocPage();
  void freePage(Page& p);
  void flushDirty();
  void dropCache();

  void descendLeft(Path& p, uint32_t off);
  void descendRight(Path& p, uint32_t off);
  bool settleForward(Path& p);
  bool settleBackward(Path& p);
  bool stepNext(Path& p);
  bool stepPrev(Path& p);
  template <class Cmp>
  bool lowerBound(Path& p, Cmp cmp);
  bool locate(Path& p, const Bytes& key, uint32_t rec);
  bool insertLocked(const Bytes& key, uint32_t rec);
  bool removeLocked(const Bytes& key, uint32_t rec);
  void checkDistinct(const Path& p, uint32_t extra = 0);
  bool takePosition(const Path& p);
  void setEof();
  bool restorePath();

  Runtime* rt_ = nullptr;
  platform::File file_;
  std::string path_;
  bool readOnly_ = false;
  bool shared_ = false;

  Bytes expr_;
  int keySize_ = 0;
  int keyDec_ = 0;
  int itemSize_ = 0;
  int maxItems_ = 0;
  int half_ = 0;
  bool unique_ = false;
  char keyType_ = 'C';
  uint16_t version_ = 0;
  uint32_t root_ = 0;
  uint32_t freeHead_ = 0;
  uint64_t fileEnd_ = 0;
  uint64_t oldEnd_ = 0;  // the file's end when the current update began
  // The file's end as of version_, 0 when unknown: only a change (which
  // moves the version) moves the end, so an unchanged version spares a stat.
  uint64_t knownEnd_ = 0;
  platform::Mapping map_;  // the header is read through it: no system call

  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  const Page* lastPage_ = nullptr;  // the page asked for last, in cache_
  Path walk_;                       // the path of a cursor step
  std::vector<Page*> dirty_;
  uint64_t gen_ = 1;  // changes whenever a remembered path may be stale
  int readDepth_ = 0;
  bool locked_ = false;
  int unlockErr_ = 0;  // errno of a refused release not yet raised
  bool forceReload_ = false;
  const Path* opPath_ = nullptr;  // the pages an update is working on  // an update failed half
                                  // way: reread before trusting anything

  Path path_cur_;
  uint64_t pathGen_ = 0;
  bool positioned_ = false;
  bool bof_ = false;
  Bytes curKey_;
  uint32_t curRec_ = 0;
};

}  // namespace rt
