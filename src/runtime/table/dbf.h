// DBF table files (dBASE III layout): header, field descriptors, records,
// the sharing locks between seats. Knows nothing of work areas or indexes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "runtime/core/value.h"

namespace rt {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C N D L; anything else is kept as raw text
  int len = 0;
  int dec = 0;
  int offset = 0;  // from the start of the record (the deletion byte is 0)
};
using Structure = std::vector<FieldDef>;

// A failure of the file layer, turned into a runtime error by the caller.
struct DbfError {
  int genCode = 0;  // gen::OPEN, gen::CORRUPTION, ...
  int osCode = 0;
  std::string description;
  bool defaultable = false;  // the table is usable anyway (count repaired)
  explicit operator bool() const { return genCode != 0; }
};

class Runtime;

// Raises the runtime error of a file-layer failure that the operation cannot
// go on from (an index page that cannot be read mid-walk): throws even when
// the error handler answers. Without a runtime it only throws.
[[noreturn]] void raiseFatal(Runtime* rt, const DbfError& e, const std::string& file,
                             const char* op = nullptr);

struct DbfHeader {
  uint8_t version = 3;
  int year = 0, month = 0, day = 0;
  uint32_t count = 0;
  uint32_t headerLen = 0;
  uint32_t recordLen = 0;
  Structure fields;
};

// Parses and checks the header bytes (the first headerLen bytes, or as many
// as the file has). Problems found: truncated header, bad lengths, fields
// out of range, zero fields, record length disagreeing with the fields.
bool parseDbfHeader(const unsigned char* p, size_t n, DbfHeader& h, DbfError& e);
// Checks a structure for creation (names, types, widths) and fills offsets.
bool checkStructure(Structure& s, DbfError& e);

// Field bytes <-> values.
Value decodeField(const FieldDef& f, const char* rec);
// The number in an N (or F) field's bytes, as decodeField() reads it.
double decodeNumber(const FieldDef& f, const char* rec);
// The value as the field's bytes. Returns gen::DATATYPE for a value of the
// wrong type, gen::DATAWIDTH for a number too wide; 0 on success.
int encodeField(const FieldDef& f, char* rec, const Value& v);
// The empty value of a field type: blanks, 0, empty date, false.
Value blankValue(const FieldDef& f);

class Dbf {
 public:
  Dbf() = default;
  ~Dbf();
  Dbf(const Dbf&) = delete;
  Dbf& operator=(const Dbf&) = delete;

  // Creates the file (refused while another seat has it open) and leaves
  // it closed.
  static bool create(const std::string& path, Structure s, DbfError& e);

  bool open(const std::string& path, bool shared, bool readOnly, DbfError& e);
  void close();
  bool isOpen() const { return file_.isOpen(); }
  bool shared() const { return shared_; }
  bool readOnly() const { return readOnly_; }
  const std::string& path() const { return file_.path(); }

  const Structure& fields() const { return h_.fields; }
  int fieldIndex(std::string_view name) const;  // -1 when absent; ignores case
  uint32_t recordLength() const { return h_.recordLen; }
  uint32_t count() const { return h_.count; }
  const DbfHeader& header() const { return h_; }
  // Shared tables: another seat may have appended; re-reads the count.
  void refreshCount();

  // The record's bytes; false past the end or on an I/O error.
  bool read(uint32_t recno, char* buf);
  bool write(uint32_t recno, const char* buf);
  // The record's bytes inside the read cache, valid until the next read of
  // another record; nullptr past the end or on an I/O error.
  const char* peek(uint32_t recno) {
    const char* p = cached(recno);
    return p ? p : peekSlow(recno);
  }
  // The record when the cache has it at hand; nullptr when it must be
  // fetched by peek().
  const char* cached(uint32_t recno) {
    if (recno >= winFirst_ && recno - winFirst_ < winCount_ && recno <= h_.count) {
      lastRec_ = recno;
      return win_ + static_cast<size_t>(recno - winFirst_) * h_.recordLen;
    }
    return nullptr;
  }
  // Appends a record; in shared mode under the append lock. Returns the new
  // record number, 0 on failure (e says why).
  uint32_t append(const char* buf, DbfError& e);
  // Exclusive use only.
  bool zap(DbfError& e);
  // Removes the records marked deleted, keeping the order of the others.
  // Exclusive use only; open indexes must be rebuilt afterwards.
  bool pack(DbfError& e);
  // Header up to date and data on disk.
  bool commit();
  // Forgets every cached record: the next reads go to the file.
  void dropCache();

  // Sharing locks (layout in dbf.cpp). All fail on an exclusive open only
  // when the file system refuses; record numbers start at 1.
  bool lockRecord(uint32_t recno);
  bool unlockRecord(uint32_t recno);
  bool lockFile();
  void unlockAll();
  bool fileLocked() const { return fileLocked_; }
  bool recordLocked(uint32_t recno) const;
  const std::vector<uint32_t>& lockedRecords() const { return recLocks_; }

 private:
  bool writeHeaderCount();
  const char* peekSlow(uint32_t recno);
  bool fill(uint32_t recno);
  bool keepsBlocks() const { return !shared_ || fileLocked_; }
  const char* fromBlock(uint32_t recno);
  void dropBlocks();
  void setWindow(const char* p, uint32_t first, uint32_t count) {
    win_ = p;
    winFirst_ = first;
    winCount_ = count;
  }

  platform::File file_;
  DbfHeader h_;
  bool shared_ = false;
  bool readOnly_ = false;
  bool changed_ = false;  // header date to be set at close
  bool fileLocked_ = false;
  std::vector<uint32_t> recLocks_;
  // Read cache. A scan reads ahead in one large block. A jump reads a
  // single record while other seats may change the table; while none can
  // (an exclusive open, or our file lock) it reads a small block kept among
  // the last few, so a walk in key order over the same rows (a browser
  // paging back and forth) finds them in memory. The window is the run of
  // records peek() serves inline: the read-ahead block or one kept block.
  const char* win_ = nullptr;
  uint32_t winFirst_ = 0, winCount_ = 0;
  std::vector<char> ahead_;
  uint32_t aheadFirst_ = 0, aheadCount_ = 0;
  struct Block {
    uint32_t no = 0, count = 0;  // count 0: the slot is free
    uint64_t used = 0;
  };
  std::vector<Block> blocks_;
  std::unique_ptr<char[]> blockData_;
  static constexpr uint32_t kHints = 256;
  uint8_t slotHint_[kHints] = {};  // block number modulo kHints -> its slot, probably
  uint32_t blockRecs_ = 0;         // records per block
  uint64_t useClock_ = 0;
  uint32_t lastRec_ = 0;  // the record read last: tells a scan from a jump
};

}  // namespace rt
