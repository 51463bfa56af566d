// Work areas: numbered slots holding an open table with its record
// pointer, filter, indexes and locks; the aliases that name them; and the
// field lookup the expression evaluator uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/value.h"
#include "runtime/runtime.h"
#include "runtime/table/dbf.h"

namespace rt {

class WorkAreas;

// One open index as the work area drives it: a sorted set of (key, record)
// entries with a cursor. The NTX engine provides it; keys are bytes already
// encoded for comparison.
class IndexOrder {
 public:
  virtual ~IndexOrder() = default;
  virtual const Bytes& keyExpr() const = 0;
  virtual const std::string& path() const = 0;
  // The key bytes of a key expression's value (full key size).
  virtual Bytes encode(const Value& v) const = 0;
  // The search bytes of a seek value: a character value may be shorter than
  // the key and then matches every key it begins.
  virtual Bytes encodeSeek(const Value& v) const = 0;
  virtual bool insert(const Bytes& key, uint32_t rec) = 0;
  virtual bool remove(const Bytes& key, uint32_t rec) = 0;
  // A record's key changed. An index shared with other seats does both
  // steps in one update.
  virtual bool replace(const Bytes& oldKey, const Bytes& newKey, uint32_t rec) {
    remove(oldKey, rec);
    return insert(newKey, rec);
  }
  // Cursor moves; false when there is no such entry (the cursor is then
  // off the ends). `rec` receives the record number of the entry.
  virtual bool first(uint32_t& rec) = 0;
  virtual bool last(uint32_t& rec) = 0;
  virtual bool next(uint32_t& rec) = 0;
  virtual bool prev(uint32_t& rec) = 0;
  // To the first entry whose key is >= `key` compared over key.size().
  virtual bool seekGE(const Bytes& key, uint32_t& rec) = 0;
  // To the entry (key, rec) itself.
  virtual bool position(const Bytes& key, uint32_t rec) = 0;
  // The key of the entry under the cursor.
  virtual Bytes currentKey() const = 0;
  // Whether an entry's key matches search bytes (compared over their length).
  virtual bool matches(const Bytes& entryKey, const Bytes& search) const = 0;
  // Replaces every entry (after pack and zap).
  virtual bool rebuild(std::vector<std::pair<Bytes, uint32_t>>& entries) = 0;
  virtual bool flush() = 0;
};

struct OpenOptions {
  std::string alias;           // default: the file name without extension
  std::optional<bool> shared;  // default: the Sets' exclusive switch
  bool readOnly = false;
  bool newArea = false;              // USE ... NEW: the lowest free area
  std::vector<std::string> indexes;  // NTX files to open; the first controls
};

class WorkArea {
 public:
  WorkArea(WorkAreas& owner, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  Dbf& dbf() { return dbf_; }
  const Dbf& dbf() const { return dbf_; }

  // Structure.
  int fieldCount() const { return static_cast<int>(dbf_.fields().size()); }
  const FieldDef& field(int i) const { return dbf_.fields()[static_cast<size_t>(i)]; }
  int fieldPos(std::string_view name) const { return dbf_.fieldIndex(name) + 1; }  // 0: none

  // Position.
  uint32_t recno() const { return recno_; }
  uint32_t recCount();
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool deleted() const { return !eof_ && cur_[0] == '*'; }

  void goTop();
  void goBottom();
  void goTo(uint32_t recno);
  void skip(int64_t n = 1);  // inline below
  // Seek in the controlling order; soft: stop on the next greater key.
  bool seek(const Value& key, std::optional<bool> soft = {});
  // LOCATE FOR cond (from the top) and CONTINUE, in the controlling order.
  // `rest`: from the current record on instead of from the top.
  bool locate(BlockRef cond, bool rest = false);
  bool locate(std::string_view cond, bool rest = false);
  bool continueLocate();

  // Fields of the current record (blank values on the phantom record).
  Value get(int i) const {
    const FieldDef& f = field(i);
    if (eof_) return blankValue(f);
    if (f.type == 'N') return Value::num(decodeNumber(f, cur_), f.len, f.dec);
    return decodeField(f, cur_);
  }
  // Raises DATATYPE / DATAWIDTH (the field keeps its value when defaulted)
  // and SHARED when a shared table's record is not locked.
  void put(int i, const Value& v);
  const char* recordBytes() const { return cur_; }

  // Changes.
  bool appendBlank();
  // An append whose record reaches the table only at the next flush, whole,
  // with what was put into it meanwhile (record first, count after, as any
  // append): a store that fails on the way leaves no blank record behind.
  // Until then recno() is the number it will most likely get and recCount()
  // leaves it out. Needs the table to itself (opened exclusively or under
  // the file lock); without that it is appendBlank().
  bool appendWhole();
  // Drops a change not yet written: the record reads as it is on disk again;
  // a whole append not yet flushed never happens. For a store cut short, so
  // that half of it never reaches the file.
  void discard();
  void deleteRecord();
  void recall();
  void commit();
  void zap();
  void pack();

  // Locks of a shared table. rlock drops the other locks first.
  bool rlock(uint32_t recno = 0);
  bool flock();
  void unlock();
  bool isLocked(uint32_t recno) const { return dbf_.recordLocked(recno); }

  // Filter: a compiled condition and its text.
  void setFilter(BlockRef cond, Bytes text = {});
  // The filter as expression text, compiled once (SET FILTER TO &text).
  void setFilter(std::string_view text);
  void clearFilter() { setFilter(BlockRef()); }
  const Bytes& filterText() const { return filterText_; }
  bool hasFilter() const { return filter_ != nullptr; }

  // Indexes. Order 0 is the physical order; orders count from 1 in the
  // order the indexes were opened.
  int addIndex(std::unique_ptr<IndexOrder> index, BlockRef key);
  // INDEX ON: builds the NTX file from the key expression over every record
  // and makes it the only open index (order 1), positioned at the top.
  int createIndex(const std::string& path, std::string_view keyExpr, bool unique = false);
  // Opens an NTX file (any case on disk, ".ntx" added); returns its order.
  int openIndex(const std::string& path);
  void closeIndexes();
  int indexCount() const { return static_cast<int>(indexes_.size()); }
  IndexOrder* index(int order) const;
  int order() const { return order_; }
  void setOrder(int order);
  // The key expression's value for the current record under an order.
  Value keyValue(int order);
  // The encoded key of the current record; empty on the phantom record.
  Bytes currentKey(int order);
  // Fills `out` with the (key, recno) of every record, for an index build.
  void collectKeys(const BlockRef& key, const std::function<Bytes(const Value&)>& encode,
                   std::vector<std::pair<Bytes, uint32_t>>& out);

  // Writes the pending record, keeps the indexes up to date.
  void flush();

 private:
  friend class WorkAreas;
  bool openFile(Runtime& rt, const std::string& path, const OpenOptions& o);
  void closeFile();
  Runtime& rt() const;

  void skipSlow(int64_t n);
  void loadRecord(uint32_t recno);
  void phantom();
  bool visible();
  bool stepRaw(int dir);
  bool nextVisible(int dir);
  void refreshShared();
  void markDirty();
  bool writable(const char* op);
  std::vector<Bytes> keysOfCurrent();
  Value evalOnBlank(const BlockRef& b);

  WorkAreas& owner_;
  int number_;
  std::string alias_;
  Dbf dbf_;
  std::vector<char> rec_;      // the record while changed, and the phantom
  const char* cur_ = nullptr;  // the current record: rec_ or the table's read cache
  uint32_t recno_ = 0;
  bool bof_ = true, eof_ = true, found_ = false;
  bool dirty_ = false, isNew_ = false;
  bool appendPending_ = false;  // isNew_ and not yet in the table (appendWhole)
  std::vector<Bytes> oldKeys_;
  BlockRef filter_;
  Bytes filterText_;
  BlockRef locate_;
  struct Slot {
    std::unique_ptr<IndexOrder> index;
    BlockRef key;
  };
  std::vector<Slot> indexes_;
  int order_ = 0;
  bool cursorSynced_ = false;  // the controlling index's cursor is on recno_
};

class WorkAreas : public FieldScope {
 public:
  static constexpr int kMaxAreas = 250;

  explicit WorkAreas(Runtime& rt);
  ~WorkAreas() override;

  Runtime& runtime() const { return rt_; }

  // The current area's number (from 1) and its table, if any.
  int current() const { return current_; }
  WorkArea* area(int n) const;
  WorkArea* cur() const { return area(current_); }
  // The current area's table; raises NOTABLE when it has none.
  WorkArea& used();

  // SELECT n (0: the lowest free area). Returns the previous area.
  int select(int n);
  // SELECT alias; raises NOALIAS when no area has it.
  int select(std::string_view alias);
  // The area number of an alias, or 0.
  int lookup(std::string_view alias) const;
  int freeArea() const;

  // Opens a table in the current area (or a new one). The path may omit
  // ".dbf" and be in any case. On a sharing failure raises OPEN (OS code 32)
  // with default allowed; when defaulted, returns false and NETERR is set.
  bool use(const std::string& path, const OpenOptions& o = {});
  void close(int n = 0);  // 0: the current area
  void closeAll();

  bool netErr() const { return netErr_; }
  void setNetErr(bool v) { netErr_ = v; }
  // An index that could not be written could not be removed either: it no
  // longer matches its table, and only a rebuild at the next start (the
  // crash marker left in place) puts it right.
  bool indexLeftStale() const { return indexLeftStale_; }
  // For a layer above that could not remove an index it made stale.
  void noteIndexLeftStale() { indexLeftStale_ = true; }

  // Runs `fn` with area n selected (expressions over its fields), then
  // selects the previous area again.
  template <class F>
  auto with(int n, F&& fn) {
    struct Back {
      WorkAreas& a;
      int prev;
      ~Back() { a.selectQuiet(prev); }
    } back{*this, current_};
    selectQuiet(n);
    return fn();
  }

  // FieldScope.
  bool findField(Runtime& rt, std::string_view alias, std::string_view name,
                 FieldHandle& out) override;
  void readField(Runtime& rt, const FieldHandle& h, Value& out) override;
  void writeField(Runtime& rt, const FieldHandle& h, const Value& v) override;
  uint64_t generation() const override { return generation_; }

 private:
  friend class WorkArea;
  void selectQuiet(int n);
  void bump() { ++generation_; }

  Runtime& rt_;
  std::vector<std::unique_ptr<WorkArea>> areas_;  // index n-1
  int current_ = 1;
  bool netErr_ = false;
  bool indexLeftStale_ = false;
  uint64_t generation_ = 1;
};

// A scan in physical order with no filter and no pending change takes the
// next record straight from the read cache; everything else goes the long
// way.
inline void WorkArea::skip(int64_t n) {
  if (n == 1 && !dirty_ && order_ == 0 && !filter_ && !eof_) {
    const char* p = dbf_.cached(recno_ + 1);
    if (p && (p[0] != '*' || !owner_.rt_.sets().deleted)) {
      cur_ = p;
      ++recno_;
      found_ = bof_ = false;
      return;
    }
  }
  skipSlow(n);
}

// Table path with ".dbf" added when the name has no extension, placed in the
// program's directory when relative, matched on disk ignoring case.
std::string tablePath(const Runtime& rt, const std::string& path, const char* ext = ".dbf");

// Raises the runtime error of a file-layer failure for `file`; returns true
// when the handler let the operation go on with its default.
bool raiseDbf(Runtime& rt, const DbfError& e, const std::string& file, const char* op);

// The table functions of expressions: RECNO, RECCOUNT, LASTREC, EOF, BOF,
// FOUND, DELETED, FIELDPOS, FIELDNAME, FCOUNT, ALIAS, SELECT, NETERR, DBSEEK,
// USED, RLOCK, FLOCK, INDEXORD.
void registerTableFunctions(Runtime& rt);

}  // namespace rt
