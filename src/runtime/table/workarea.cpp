/*
 * Implements work areas: numbered slots, each holding one open DBF table with its cursor, current
 * record, indexes, filter and locate condition, plus the WorkAreas container that selects, opens,
 * closes and resolves aliases and fields. A WorkArea reads the current record straight from the
 * Dbf read cache through cur_ until it is edited; then it is copied into its own rec_ buffer and
 * marked dirty, and flush writes the record before updating every index. Almost every movement,
 * lock and structural call flushes first. Movement goes through stepRaw (physical or index order)
 * and nextVisible (filter and SET DELETED), and phantom() stands for the end-of-file record
 * numbered count+1. Failures go to the runtime's handler through raiseTable, and callers loop on a
 * Retry answer or give up on Default.
 */
#include "runtime/table/workarea.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/file.h"
#include "runtime/error.h"
#include "runtime/lang/expr.h"

namespace rt {

namespace {
constexpr int kDupAlias = 18;
constexpr int kNoOrder = 36;
constexpr int kReadOnly = 39;

// Only ASCII letters are folded to upper case; every other byte must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string upperStr(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Takes the base name cut at its first dot, in upper case. "/data/cust.dbf" gives "CUST", and
// "a.b.dbf" gives "A".
std::string stemOf(const std::string& path) {
  size_t s = path.find_last_of('/');
  std::string base = s == std::string::npos ? path : path.substr(s + 1);
  size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  return upperStr(base);
}

// Raises a table-layer failure with the given permissions; returns the
// handler's answer (Retry or Default; anything else has thrown).
ErrorAnswer::Kind raiseTable(Runtime& rt, int gen, int os, std::string desc, std::string file,
                             const char* op, bool canDefault, bool canRetry) {
  ErrorInfo i;
  i.genCode = gen;
  i.osCode = os;
  i.subSystem = "DBF";
  i.subCode = driverSubCode(gen);
  i.description = std::move(desc);
  i.fileName = std::move(file);
  i.operation = op;
  i.canDefault = canDefault;
  i.canRetry = canRetry;
  return rt.raise(std::move(i)).kind;
}
}  // namespace

// The extension is added only when the last path component has no dot. The dot search starts after
// the last slash, so "old.d/cust" still gets ext.
std::string tablePath(const Runtime& rt, const std::string& path, const char* ext) {
  std::string p = rt.paths().inHome(path);
  size_t slash = p.find_last_of('/');
  size_t dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) p += ext;
  return platform::resolvePath(p);
}

namespace {
// An index whose change could not be written no longer matches its table:
// it is removed, so that the next start builds it again as it builds any
// missing index; the error goes on to the caller. One that cannot even be
// removed is remembered (WorkAreas::indexLeftStale), so that the crash
// marker stays for the next start. (A crash half way is caught by the
// start-up's crash marker too.)
template <class F>
void keepingInStep(IndexOrder& ix, bool& staleLeft, F&& change) {
  // Only a WRITE failure removes the index file. staleLeft is set only when that removal fails for
  // a reason other than the file already being gone, and the error is rethrown in every case.
  try {
    change();
  } catch (const RtError& e) {
    if (e.info().genCode == gen::WRITE && !ix.path().empty() && !platform::removeFile(ix.path()) &&
        errno != ENOENT)
      staleLeft = true;
    throw;
  }
}
}  // namespace

bool raiseDbf(Runtime& rt, const DbfError& e, const std::string& file, const char* op) {
  // Default is always allowed, and Retry only for OPEN, CREATE and APPENDLOCK. The result is true
  // when the handler chose Default.
  bool retry = e.genCode == gen::OPEN || e.genCode == gen::CREATE || e.genCode == gen::APPENDLOCK;
  bool dflt = true;
  return raiseTable(rt, e.genCode, e.osCode, e.description, file, op, dflt, retry) ==
         ErrorAnswer::Default;
}

// This always throws. i is moved into raise, so a copy made beforehand carries the same details
// into the RtError.
void raiseFatal(Runtime* rt, const DbfError& e, const std::string& file, const char* op) {
  ErrorInfo i;
  i.genCode = e.genCode;
  i.osCode = e.osCode;
  i.subSystem = "DBF";
  i.subCode = driverSubCode(e.genCode);
  i.description = e.description;
  i.fileName = file;
  if (op) i.operation = op;
  ErrorInfo copy = i;
  if (rt) rt->raise(std::move(i));
  throw RtError(std::move(copy));
}

// ---------------------------------------------------------------------------

WorkArea::WorkArea(WorkAreas& owner, int number) : owner_(owner), number_(number) {}

WorkArea::~WorkArea() {
  try {
    closeFile();
  } catch (...) {
    // A table closing while an error unwinds: its file is closed anyway.
  }
}

Runtime& WorkArea::rt() const {
  return owner_.rt_;
}

// Sharing comes from the options or, when they leave it open, from SET EXCLUSIVE. An open that
// succeeds with e set raises a warning that allows only Default, and if the handler throws, the
// file is closed before the exception leaves. An open failure loops on Retry, and any other answer
// returns false.
bool WorkArea::openFile(Runtime& rt, const std::string& path, const OpenOptions& o) {
  std::string p = tablePath(rt, path);
  bool shared = o.shared ? *o.shared : !rt.sets().exclusive;
  for (;;) {
    DbfError e;
    if (dbf_.open(p, shared, o.readOnly, e)) {
      if (e) {
        try {
          raiseTable(rt, e.genCode, 0, e.description, p, "USE", true, false);
        } catch (...) {
          dbf_.close();
          throw;
        }
      }
      break;
    }
    if (raiseTable(rt, e.genCode, e.osCode, e.description, p, "USE", true, true) ==
        ErrorAnswer::Retry)
      continue;
    return false;
  }
  alias_ = o.alias.empty() ? stemOf(p) : upperStr(o.alias);
  // The buffer must match the record length before goTop, because phantom() fills it and cur_
  // points at it.
  rec_.assign(dbf_.recordLength(), ' ');
  cur_ = rec_.data();
  goTop();
  return true;
}

// When flushing throws, the indexes and the file are still closed before the rethrow, but order_,
// filter_ and locate_ keep their values.
void WorkArea::closeFile() {
  if (!dbf_.isOpen()) return;
  try {
    flush();
    for (auto& s : indexes_) s.index->flush();
  } catch (...) {
    indexes_.clear();
    dbf_.close();
    throw;
  }
  indexes_.clear();
  order_ = 0;
  dbf_.close();
  filter_.reset();
  locate_.reset();
}

// On a shared table the count is re-read on every call, so appends by other seats show up.
uint32_t WorkArea::recCount() {
  if (dbf_.shared()) dbf_.refreshCount();
  return dbf_.count();
}

void WorkArea::refreshShared() {
  if (!dbf_.shared()) return;
  dbf_.dropCache();
  dbf_.refreshCount();
}

// For a record in range, cur_ points into the Dbf cache returned by peek, not into a copy. A
// number outside 1..count, or one that cannot be read, becomes the phantom record, and READ is
// raised (Default only) when the file was cut short.
void WorkArea::loadRecord(uint32_t recno) {
  // An index may lead to a record another seat appended since we last
  // looked at the count.
  if (recno > dbf_.count() && dbf_.shared()) dbf_.refreshCount();
  const bool inTable = recno >= 1 && recno <= dbf_.count();
  const char* p = inTable ? dbf_.peek(recno) : nullptr;
  if (p) {
    cur_ = p;
    recno_ = recno;
    eof_ = false;
    return;
  }
  phantom();
  if (inTable && dbf_.cutShort()) {
    // Another program shortened the file under us: say so, never read on
    // into bytes that are not there.
    raiseTable(rt(), gen::READ, 0,
               "read error: the file ends before record " + std::to_string(recno) +
                   " (cut short by another program)",
               dbf_.path(), "READ", true, false);
  }
}

void WorkArea::phantom() {
  // With 10 records the phantom is record 11. Its buffer is all blank, and the index cursor is no
  // longer trusted.
  recno_ = dbf_.count() + 1;
  std::fill(rec_.begin(), rec_.end(), ' ');
  cur_ = rec_.data();
  eof_ = true;
  cursorSynced_ = false;
}

// Deleted records are hidden only under SET DELETED. The filter runs with this area selected, and
// a non-logical result counts as visible.
bool WorkArea::visible() {
  if (cur_[0] == '*' && rt().sets().deleted) return false;
  if (!filter_) return true;
  Value v = owner_.with(number_, [&] { return filter_->eval(rt(), {}); });
  return !v.isLogical() || v.asLogical();
}

bool WorkArea::stepRaw(int dir) {
  // Natural order: from the phantom, a backward step lands on the last record after refreshing the
  // count, and a forward step fails. Stepping forward past the known count refreshes it on shared
  // tables to catch other seats' appends.
  if (order_ == 0) {
    uint32_t n;
    if (eof_) {
      if (dir > 0) return false;
      if (dbf_.shared()) dbf_.refreshCount();
      n = dbf_.count();
    } else {
      n = dir > 0 ? recno_ + 1 : recno_ - 1;
    }
    if (n > dbf_.count() && dir > 0 && dbf_.shared()) dbf_.refreshCount();
    if (n < 1 || n > dbf_.count()) return false;
    loadRecord(n);
    return !eof_;
  }
  // Index order: unless the index cursor is known to sit on this record, it is put on the (key,
  // recno) entry or, when that entry is missing, at the first key at or above the current key.
  // Only then does it step.
  IndexOrder* ix = indexes_[static_cast<size_t>(order_ - 1)].index.get();
  uint32_t r = 0;
  bool ok;
  if (eof_) {
    ok = dir < 0 && ix->last(r);
  } else {
    if (!cursorSynced_) {
      Bytes k = currentKey(order_);
      if (!ix->position(k, recno_)) ix->seekGE(k, r);
    }
    ok = dir > 0 ? ix->next(r) : ix->prev(r);
  }
  if (!ok) {
    cursorSynced_ = false;
    return false;
  }
  loadRecord(r);
  cursorSynced_ = !eof_;
  return !eof_;
}

// Hidden records are stepped over. When an end is reached it returns false and leaves the cursor
// where stepRaw stopped; callers decide whether that becomes the phantom.
bool WorkArea::nextVisible(int dir) {
  for (;;) {
    if (!stepRaw(dir)) return false;
    if (visible()) return true;
  }
}

// Lands on the first visible record in the current order. An empty table, or one whose records are
// all hidden, ends on the phantom with both BOF and EOF true.
void WorkArea::goTop() {
  flush();
  refreshShared();
  bof_ = eof_ = found_ = false;
  cursorSynced_ = false;
  bool ok;
  if (order_ == 0) {
    ok = dbf_.count() > 0;
    if (ok) loadRecord(1);
  } else {
    uint32_t r = 0;
    ok = indexes_[static_cast<size_t>(order_ - 1)].index->first(r);
    if (ok) {
      loadRecord(r);
      cursorSynced_ = !eof_;
    }
  }
  if (!ok || eof_ || (!visible() && !nextVisible(+1))) {
    phantom();
    bof_ = true;
  }
}

// The same as goTop from the other end; here too an empty result sets BOF as well as EOF.
void WorkArea::goBottom() {
  flush();
  refreshShared();
  bof_ = eof_ = found_ = false;
  cursorSynced_ = false;
  bool ok;
  if (order_ == 0) {
    ok = dbf_.count() > 0;
    if (ok) loadRecord(dbf_.count());
  } else {
    uint32_t r = 0;
    ok = indexes_[static_cast<size_t>(order_ - 1)].index->last(r);
    if (ok) {
      loadRecord(r);
      cursorSynced_ = !eof_;
    }
  }
  if (!ok || eof_ || (!visible() && !nextVisible(-1))) {
    phantom();
    bof_ = true;
  }
}

// There is no visibility check, so a deleted or filtered record can be reached directly. A number
// out of range gives the phantom, and then BOF equals EOF.
void WorkArea::goTo(uint32_t recno) {
  flush();
  refreshShared();
  found_ = false;
  cursorSynced_ = false;
  loadRecord(recno);
  bof_ = eof_;
}

void WorkArea::skipSlow(int64_t n) {
  flush();
  // A skip of 0 re-reads the current record and keeps its BOF state. From the phantom on a shared
  // table it re-bases the phantom number on the refreshed count.
  if (n == 0) {
    // Re-reads the record: on a shared table another seat may have changed it.
    refreshShared();
    if (!eof_) {
      uint32_t r = recno_;
      bool b = bof_;
      loadRecord(r);
      bof_ = b;
    } else if (dbf_.shared()) {
      phantom();  // past a count that may have grown
    }
    return;
  }
  found_ = false;
  bof_ = false;
  if (n > 0) {
    // A forward skip from the phantom does nothing, and running off the end lands on the phantom.
    if (eof_) return;
    for (; n > 0; --n) {
      if (!nextVisible(+1)) {
        phantom();
        return;
      }
    }
    return;
  }
  // Running off the top goes back to the first visible record with BOF set. For example, skip(-5)
  // from record 3 of 10, all visible, ends on record 1 with BOF true.
  for (; n < 0; ++n) {
    if (!nextVisible(-1)) {
      goTop();
      bof_ = true;
      return;
    }
  }
}

bool WorkArea::seek(const Value& key, std::optional<bool> soft) {
  flush();
  refreshShared();
  if (order_ == 0) {
    // Without a controlling order this raises an error that allows neither Retry nor Default.
    raiseTable(rt(), kNoOrder, 0, "work area not indexed", dbf_.path(), "DBSEEK", false, false);
    return false;
  }
  IndexOrder* ix = indexes_[static_cast<size_t>(order_ - 1)].index.get();
  Bytes k = ix->encodeSeek(key);
  // An explicit soft argument overrides SET SOFTSEEK.
  bool softOn = soft ? *soft : rt().sets().softSeek;
  bof_ = eof_ = found_ = false;
  cursorSynced_ = false;
  uint32_t r = 0;
  // The cursor lands on the first key at or above the sought one, stepping forward past hidden
  // records. found_ is set only when that key matches. A miss with soft seek off goes to the
  // phantom; with it on, the cursor stays on the next higher record.
  if (!ix->seekGE(k, r)) {
    phantom();
    return false;
  }
  loadRecord(r);
  cursorSynced_ = !eof_;
  if (!eof_ && !visible() && !nextVisible(+1)) {
    phantom();
    return false;
  }
  found_ = !eof_ && ix->matches(ix->currentKey(), k);
  if (!found_ && !softOn) phantom();
  return found_;
}

// With rest the search starts at the current record, moving forward first when it is hidden;
// otherwise it starts at the top. The condition is kept for continueLocate, and the result is also
// stored in found_.
bool WorkArea::locate(BlockRef cond, bool rest) {
  locate_ = std::move(cond);
  if (rest) {
    flush();
    found_ = false;
    if (!eof_ && !visible() && !nextVisible(+1)) phantom();
  } else {
    goTop();
  }
  while (!eof_) {
    Value v = owner_.with(number_, [&] { return locate_->eval(rt(), {}); });
    if (v.isLogical() && v.asLogical()) return found_ = true;
    if (!nextVisible(+1)) phantom();
  }
  return found_ = false;
}

bool WorkArea::locate(std::string_view cond, bool rest) {
  return locate(compile(rt(), cond), rest);
}

// The search starts one record after the current one. Without an earlier locate the result is
// false and the cursor does not move.
bool WorkArea::continueLocate() {
  if (!locate_) return found_ = false;
  skip(1);
  while (!eof_) {
    Value v = owner_.with(number_, [&] { return locate_->eval(rt(), {}); });
    if (v.isLogical() && v.asLogical()) return found_ = true;
    if (!nextVisible(+1)) phantom();
  }
  return found_ = false;
}

// A read-only table, or a shared one whose current record is not reported locked, raises a
// Default-only error and gives false.
bool WorkArea::writable(const char* op) {
  if (dbf_.readOnly()) {
    raiseTable(rt(), kReadOnly, 0, "table is read-only", dbf_.path(), op, true, false);
    return false;
  }
  if (dbf_.shared() && !dbf_.recordLocked(recno_)) {
    raiseTable(rt(), gen::SHARED, 0, "lock required", dbf_.path(), op, true, false);
    return false;
  }
  return true;
}

std::vector<Bytes> WorkArea::keysOfCurrent() {
  std::vector<Bytes> keys;
  keys.reserve(indexes_.size());
  for (size_t i = 0; i < indexes_.size(); ++i) keys.push_back(currentKey(static_cast<int>(i + 1)));
  return keys;
}

// Only the first change to a record captures the old index keys, which flush needs in order to
// replace them; new records have none. Copying out of the read cache keeps edits from reaching the
// cached copy.
void WorkArea::markDirty() {
  if (dirty_) return;
  if (!isNew_ && !indexes_.empty()) oldKeys_ = keysOfCurrent();
  // From here on the record lives in our own buffer, not in the read cache.
  if (cur_ != rec_.data()) {
    std::memcpy(rec_.data(), cur_, rec_.size());
    cur_ = rec_.data();
  }
  dirty_ = true;
}

// Nothing is written on the phantom record or when writable() refuses. An encode failure is raised
// after markDirty, so the record is already dirty by then.
void WorkArea::put(int i, const Value& v) {
  if (eof_) return;  // nothing is written on the phantom record
  if (!writable("REPLACE")) return;
  const FieldDef& f = field(i);
  markDirty();
  int code = encodeField(f, rec_.data(), v);
  if (code) {
    std::string desc = code == gen::DATAWIDTH ? "data width error" : "data type error";
    raiseTable(rt(), code, 0, desc + ": " + f.name, dbf_.path(), f.name.c_str(), true, false);
  }
}

void WorkArea::flush() {
  if (!dirty_) return;
  // Crash order: the record, then its keys. A record that could not be
  // written is given up (the error said so) and the indexes get the keys
  // of what is on disk, so they never hold a key the table does not. A
  // whole append that could not be written leaves the table as it was.
  DbfError stuck;  // an append lock left held: told once the keys are in
  // A deferred whole append gets its record number only now. If the write fails, the record is
  // dropped and the cursor goes to the phantom, with NETERR set on an append-lock failure. e is
  // another name for stuck: an error reported alongside a successful append is raised only after
  // the keys are in.
  if (appendPending_) {
    appendPending_ = false;
    DbfError& e = stuck;
    uint32_t r = dbf_.append(rec_.data(), e);
    if (!r) {
      // Nothing of it reached the table, so no key either.
      dirty_ = isNew_ = false;
      oldKeys_.clear();
      phantom();
      if (e.genCode == gen::APPENDLOCK) owner_.netErr_ = true;
      raiseTable(rt(), e.genCode, e.osCode, e.description, dbf_.path(), "APPEND", true, false);
      return;
    }
    recno_ = r;
  } else if (!dbf_.write(recno_, rec_.data())) {
    raiseTable(rt(), gen::WRITE, 0, "write error", dbf_.path(), "WRITE", true, false);
    dbf_.dropCache();
    loadRecord(recno_);
  }
  dirty_ = false;
  // Every index gets its key even when another one failed: one that could
  // not be written is removed (keepingInStep), the others stay in step. The
  // first failure goes on to the caller.
  struct Done {
    WorkArea& w;
    ~Done() {
      w.isNew_ = false;
      w.oldKeys_.clear();
    }
  } done{*this};
  // A new record inserts its key into each index; an edited one replaces the old key only where it
  // changed.
  std::vector<Bytes> now = keysOfCurrent();
  std::exception_ptr failed;
  for (size_t i = 0; i < indexes_.size(); ++i) {
    IndexOrder* ix = indexes_[i].index.get();
    try {
      keepingInStep(*ix, owner_.indexLeftStale_, [&] {
        if (isNew_) {
          ix->insert(now[i], recno_);
        } else if (i < oldKeys_.size() && oldKeys_[i] != now[i]) {
          ix->replace(oldKeys_[i], now[i], recno_);
        }
      });
    } catch (const RtError&) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (!indexes_.empty()) cursorSynced_ = false;
  if (failed) std::rethrow_exception(failed);
  if (stuck)
    raiseTable(rt(), stuck.genCode, stuck.osCode, stuck.description, dbf_.path(), "APPEND", true,
               false);
}

// Unsaved edits are dropped. A deferred append becomes the phantom; otherwise the record is
// reloaded from disk.
void WorkArea::discard() {
  if (!dirty_) return;
  const bool appending = appendPending_;
  dirty_ = isNew_ = appendPending_ = false;
  oldKeys_.clear();
  cursorSynced_ = false;
  if (appending) {
    phantom();
    return;
  }
  dbf_.dropCache();
  loadRecord(recno_);
}

// The write is deferred: the record is built in rec_, numbered count+1 for now, and written by
// flush. A shared table without a file lock falls back to appendBlank.
bool WorkArea::appendWhole() {
  if (dbf_.shared() && !dbf_.fileLocked()) return appendBlank();
  flush();
  if (dbf_.readOnly()) {
    raiseTable(rt(), kReadOnly, 0, "table is read-only", dbf_.path(), "APPEND", true, false);
    return false;
  }
  rec_.assign(dbf_.recordLength(), ' ');
  cur_ = rec_.data();
  recno_ = recCount() + 1;
  eof_ = bof_ = false;
  dirty_ = isNew_ = appendPending_ = true;
  oldKeys_.clear();
  cursorSynced_ = false;
  owner_.netErr_ = false;
  return true;
}

// The blank record is written at once. On a shared table without a file lock every lock is
// released and the new record locked, so later puts pass writable(). Retry is offered only for
// APPENDLOCK, and giving up on that sets NETERR.
bool WorkArea::appendBlank() {
  flush();
  if (dbf_.readOnly()) {
    raiseTable(rt(), kReadOnly, 0, "table is read-only", dbf_.path(), "APPEND", true, false);
    return false;
  }
  std::vector<char> blank(dbf_.recordLength(), ' ');
  for (;;) {
    DbfError e;
    uint32_t r = dbf_.append(blank.data(), e);
    if (r && e)
      raiseTable(rt(), e.genCode, e.osCode, e.description, dbf_.path(), "APPEND", true, false);
    if (r) {
      if (dbf_.shared() && !dbf_.fileLocked()) {
        dbf_.unlockAll();
        dbf_.lockRecord(r);
      }
      rec_ = blank;
      cur_ = rec_.data();
      recno_ = r;
      eof_ = bof_ = false;
      dirty_ = true;
      isNew_ = true;
      cursorSynced_ = false;
      owner_.netErr_ = false;
      return true;
    }
    auto k = raiseTable(rt(), e.genCode, e.osCode, e.description, dbf_.path(), "APPEND", true,
                        e.genCode == gen::APPENDLOCK);
    if (k == ErrorAnswer::Retry) continue;
    if (e.genCode == gen::APPENDLOCK) owner_.netErr_ = true;
    return false;
  }
}

// DELETE and RECALL only set the mark byte in rec_; it reaches the file at the next flush.
void WorkArea::deleteRecord() {
  if (eof_ || !writable("DELETE")) return;
  markDirty();
  rec_[0] = '*';
}

void WorkArea::recall() {
  if (eof_ || !writable("RECALL")) return;
  markDirty();
  rec_[0] = ' ';
}

// Every index is flushed even after an earlier failure, and one WRITE error covers any of them.
void WorkArea::commit() {
  flush();
  bool ok = dbf_.commit();
  for (auto& s : indexes_) ok = s.index->flush() && ok;
  if (!ok) raiseTable(rt(), gen::WRITE, 0, "write error", dbf_.path(), "COMMIT", true, false);
}

void WorkArea::zap() {
  flush();
  DbfError e;
  if (!dbf_.zap(e)) {
    raiseDbf(rt(), e, dbf_.path(), "ZAP");
    return;
  }
  std::vector<std::pair<Bytes, uint32_t>> none;
  // After a zap every index is rebuilt empty.
  for (auto& s : indexes_) s.index->rebuild(none);
  goTop();
}

void WorkArea::pack() {
  flush();
  DbfError e;
  if (!dbf_.pack(e)) {
    raiseDbf(rt(), e, dbf_.path(), "PACK");
    return;
  }
  // Each index is rebuilt from the keys of every remaining record. A rebuild that cannot be
  // written removes that index file.
  for (auto& s : indexes_) {
    std::vector<std::pair<Bytes, uint32_t>> entries;
    IndexOrder* ix = s.index.get();
    collectKeys(
        s.key, [ix](const Value& v) { return ix->encode(v); }, entries);
    keepingInStep(*ix, owner_.indexLeftStale_, [&] { ix->rebuild(entries); });
  }
  goTop();
}

// recno 0 means the current record. An exclusive table always succeeds. Every other lock is
// released first, so at most one record lock is taken here, and a number out of range gives false.
bool WorkArea::rlock(uint32_t recno) {
  flush();
  if (recno == 0) recno = recno_;
  if (!dbf_.shared()) return true;
  dbf_.unlockAll();
  if (recno < 1 || recno > recCount()) return false;
  if (!dbf_.lockRecord(recno)) return false;
  if (recno == recno_ && !eof_) {
    // Another seat may have changed it before we had the lock.
    dbf_.dropCache();
    loadRecord(recno_);
  }
  return true;
}

// Record locks are released before the file lock is taken. The count and the current record are
// then refreshed, since other seats may have written meanwhile.
bool WorkArea::flock() {
  flush();
  if (!dbf_.shared()) return true;
  dbf_.unlockAll();
  if (!dbf_.lockFile()) return false;
  refreshShared();
  if (!eof_) loadRecord(recno_);
  return true;
}

void WorkArea::unlock() {
  flush();
  if (!dbf_.unlockAll())
    raiseTable(rt(), gen::LOCK, errno, "unlock error", dbf_.path(), "UNLOCK", true, false);
}

// A null condition clears the text as well. The new filter applies from the next movement; the
// current record is not checked again.
void WorkArea::setFilter(BlockRef cond, Bytes text) {
  filter_ = std::move(cond);
  filterText_ = filter_ ? std::move(text) : Bytes();
}

void WorkArea::setFilter(std::string_view text) {
  BlockRef b = compile(rt(), text);
  setFilter(std::move(b), Bytes(text));
}

// The first index added becomes the controlling order when none was set. The return value is its
// 1-based order number.
int WorkArea::addIndex(std::unique_ptr<IndexOrder> index, BlockRef key) {
  flush();
  indexes_.push_back(Slot{std::move(index), std::move(key)});
  if (order_ == 0) order_ = 1;
  cursorSynced_ = false;
  return static_cast<int>(indexes_.size());
}

void WorkArea::closeIndexes() {
  flush();
  for (auto& s : indexes_) s.index->flush();
  indexes_.clear();
  order_ = 0;
  cursorSynced_ = false;
}

IndexOrder* WorkArea::index(int order) const {
  if (order < 1 || order > static_cast<int>(indexes_.size())) return nullptr;
  return indexes_[static_cast<size_t>(order - 1)].index.get();
}

void WorkArea::setOrder(int order) {
  flush();
  // Anything out of range falls back to natural order: with 2 indexes, setOrder(5) gives 0.
  order_ = order >= 0 && order <= static_cast<int>(indexes_.size()) ? order : 0;
  cursorSynced_ = false;
}

Value WorkArea::keyValue(int order) {
  if (order < 1 || order > static_cast<int>(indexes_.size())) return Value();
  const BlockRef& k = indexes_[static_cast<size_t>(order - 1)].key;
  return owner_.with(number_, [&] { return k->eval(rt(), {}); });
}

// The phantom record has an empty key. order must be between 1 and the index count, as it is not
// checked here.
Bytes WorkArea::currentKey(int order) {
  if (eof_) return Bytes();
  return indexes_[static_cast<size_t>(order - 1)].index->encode(keyValue(order));
}

// Records 1..n are walked by number, deleted and filtered ones included, with this area selected.
// The cursor is then restored to the saved record or to the phantom.
void WorkArea::collectKeys(const BlockRef& key, const std::function<Bytes(const Value&)>& encode,
                           std::vector<std::pair<Bytes, uint32_t>>& out) {
  flush();
  uint32_t n = recCount();
  out.clear();
  out.reserve(n);
  uint32_t keep = recno_;
  bool keepEof = eof_;
  owner_.with(number_, [&] {
    for (uint32_t r = 1; r <= n; ++r) {
      loadRecord(r);
      if (eof_) break;
      out.emplace_back(encode(key->eval(rt(), {})), r);
    }
    return 0;
  });
  if (keepEof)
    phantom();
  else
    loadRecord(keep);
  cursorSynced_ = false;
}

// ---------------------------------------------------------------------------

WorkAreas::WorkAreas(Runtime& rt) : rt_(rt) {
  // Area number n lives in slot n-1, and every slot starts empty.
  areas_.resize(kMaxAreas);
}

WorkAreas::~WorkAreas() {
  for (auto& a : areas_) a.reset();
}

// Null for a number out of range, an empty slot, or an area whose table is closed.
WorkArea* WorkAreas::area(int n) const {
  if (n < 1 || n > kMaxAreas) return nullptr;
  WorkArea* a = areas_[static_cast<size_t>(n - 1)].get();
  return a && a->dbf().isOpen() ? a : nullptr;
}

WorkArea& WorkAreas::used() {
  WorkArea* a = cur();
  if (!a) rt_.fail(gen::NOTABLE, "Workarea not in use", {}, "DBCMD", 2001);
  return *a;
}

void WorkAreas::selectQuiet(int n) {
  if (n != current_) {
    current_ = n;
    bump();
  }
}

// select(0) picks the first free area. The previously selected number is returned.
int WorkAreas::select(int n) {
  int prev = current_;
  if (n == 0) n = freeArea();
  if (n < 1 || n > kMaxAreas) rt_.fail(gen::ARG, "bad work area number", "SELECT");
  selectQuiet(n);
  return prev;
}

int WorkAreas::select(std::string_view alias) {
  int n = lookup(alias);
  if (!n) rt_.fail(gen::NOALIAS, "Alias does not exist", Bytes(alias), "BASE", 1002);
  return select(n);
}

// The alias is trimmed of spaces at both ends and compared case-insensitively; the first open area
// that matches wins, and 0 means none.
int WorkAreas::lookup(std::string_view alias) const {
  while (!alias.empty() && alias.back() == ' ') alias.remove_suffix(1);
  while (!alias.empty() && alias.front() == ' ') alias.remove_prefix(1);
  for (int n = 1; n <= kMaxAreas; ++n) {
    WorkArea* a = area(n);
    if (a && iequals(a->alias(), alias)) return n;
  }
  return 0;
}

int WorkAreas::freeArea() const {
  for (int n = 1; n <= kMaxAreas; ++n)
    if (!area(n)) return n;
  return 0;
}

bool WorkAreas::use(const std::string& path, const OpenOptions& o) {
  // Whatever the target area holds is closed first. The alias comes from the options or from the
  // file stem in upper case, and one already open elsewhere fails. The new area fills the slot
  // only after openFile succeeds; a failed open sets NETERR and leaves the slot empty. If an index
  // fails to open, the area is closed again and the error rethrown.
  int n = o.newArea ? freeArea() : current_;
  if (n == 0) rt_.fail(gen::OPEN, "no free work area", path);
  selectQuiet(n);
  close(n);
  std::string alias = o.alias.empty() ? stemOf(tablePath(rt_, path)) : upperStr(o.alias);
  if (lookup(alias)) rt_.fail(kDupAlias, "Alias already in use", alias, "DBCMD", 1011);
  auto a = std::make_unique<WorkArea>(*this, n);
  bump();
  OpenOptions opts = o;
  opts.alias = alias;
  if (!a->openFile(rt_, path, opts)) {
    netErr_ = true;
    return false;
  }
  WorkArea* opened = a.get();
  areas_[static_cast<size_t>(n - 1)] = std::move(a);
  netErr_ = false;
  bump();
  try {
    for (const std::string& ix : o.indexes) opened->openIndex(ix);
  } catch (...) {
    close(n);
    throw;
  }
  return true;
}

void WorkAreas::close(int n) {
  if (n == 0) n = current_;
  if (n < 1 || n > kMaxAreas) return;
  auto& slot = areas_[static_cast<size_t>(n - 1)];
  if (!slot) return;
  bump();
  // The slot stays filled while the file closes: the keys of a pending
  // record are evaluated over its own area's fields.
  struct Empty {
    std::unique_ptr<WorkArea>& slot;
    ~Empty() { slot.reset(); }
  } empty{slot};
  slot->closeFile();
}

void WorkAreas::closeAll() {
  for (int n = 1; n <= kMaxAreas; ++n) close(n);
}

bool WorkAreas::findField(Runtime& rt, std::string_view alias, std::string_view name,
                          FieldHandle& out) {
  int n;
  // No alias, FIELD or _FIELD means the current area. M and MEMVAR return false so the name is not
  // taken as a field, and an unknown alias fails. Names are cut to 10 characters before the
  // lookup.
  if (alias.empty() || iequals(alias, "FIELD") || iequals(alias, "_FIELD")) {
    n = current_;
  } else if (iequals(alias, "M") || iequals(alias, "MEMVAR")) {
    return false;
  } else {
    n = lookup(alias);
    if (!n) rt.fail(gen::NOALIAS, "Alias does not exist", Bytes(alias), "BASE", 1002);
  }
  WorkArea* a = area(n);
  if (!a) return false;
  if (name.size() > 10) name = name.substr(0, 10);
  int i = a->dbf().fieldIndex(name);
  if (i < 0) return false;
  out.area = n;
  out.field = i;
  return true;
}

void WorkAreas::readField(Runtime& rt, const FieldHandle& h, Value& out) {
  // The handle is checked again because its area may have been closed or reopened with fewer
  // fields since findField.
  WorkArea* a = area(h.area);
  if (!a || h.field < 0 || h.field >= a->fieldCount()) {
    rt.fail(gen::NOTABLE, "Workarea not in use", {}, "DBCMD", 2001);
  }
  out = a->get(h.field);
}

void WorkAreas::writeField(Runtime& rt, const FieldHandle& h, const Value& v) {
  WorkArea* a = area(h.area);
  if (!a || h.field < 0 || h.field >= a->fieldCount()) {
    rt.fail(gen::NOTABLE, "Workarea not in use", {}, "DBCMD", 2001);
  }
  a->put(h.field, v);
}

}  // namespace rt
