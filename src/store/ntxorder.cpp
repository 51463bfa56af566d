/*
 * Adapts an NTX index to the work area's order interface and attaches NTX files to the current
 * area. indexOn compiles the key expression and samples it on the top record to fix the key's
 * type, size and decimals. It then collects the encoded key of each record, writes the file and
 * adds it as an order. setIndex finds the file through a retry loop, opens it, compiles the key
 * expression stored in it and takes the key type from a sample. NtxOrder owns its NtxIndex and
 * turns cursor results into record numbers, with 0 meaning none; both entry points end on the top
 * record.
 */
#include "store/ntxorder.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "runtime/expr.h"
#include "runtime/ntx.h"
#include "runtime/workarea.h"

namespace store {
namespace {

// The work area's view of an NTX file: key bytes and a cursor.
class NtxOrder : public rt::IndexOrder {
 public:
  // Takes ownership of the index; the runtime reference is kept for rebuild, which passes it to
  // create.
  NtxOrder(rt::Runtime& rt, std::unique_ptr<rt::NtxIndex> ix) : rt_(rt), ix_(std::move(ix)) {}

  const rt::Bytes& keyExpr() const override { return ix_->keyExpr(); }
  const std::string& path() const override { return ix_->path(); }
  rt::Bytes encode(const rt::Value& v) const override {
    return rt::ntxKeyOf(v, ix_->keySize(), ix_->keyDec());
  }
  // String seek keys are not padded to the key width, so a shorter string acts as a prefix for
  // seekGE; a longer one is cut, e.g. key size 10 and "ABCDEFGHIJKL" gives "ABCDEFGHIJ". Other
  // values get the full fixed-width encoding.
  rt::Bytes encodeSeek(const rt::Value& v) const override {
    if (!v.isStr()) return encode(v);
    rt::Bytes s = v.asStr();
    if (s.size() > static_cast<size_t>(ix_->keySize()))
      s.resize(static_cast<size_t>(ix_->keySize()));
    return s;
  }
  bool insert(const rt::Bytes& key, uint32_t rec) override { return ix_->insert(key, rec); }
  bool remove(const rt::Bytes& key, uint32_t rec) override { return ix_->remove(key, rec); }
  bool first(uint32_t& rec) override { return at(ix_->first(), rec); }
  bool last(uint32_t& rec) override { return at(ix_->last(), rec); }
  bool next(uint32_t& rec) override { return at(ix_->next(), rec); }
  bool prev(uint32_t& rec) override {
    // Before the first entry the index stays on it; the area wants "none".
    bool ok = ix_->prev();
    return at(ok && !ix_->bof(), rec);
  }
  bool seekGE(const rt::Bytes& key, uint32_t& rec) override {
    // Landing past the last entry reports no record.
    ix_->seek(key, true);
    return at(!ix_->eof(), rec);
  }
  bool position(const rt::Bytes& key, uint32_t rec) override { return ix_->find(key, rec); }
  // Empty bytes when the cursor is past the end.
  rt::Bytes currentKey() const override { return ix_->eof() ? rt::Bytes() : ix_->key(); }
  bool matches(const rt::Bytes& entryKey, const rt::Bytes& search) const override {
    // Prefix test: true when the entry key begins with the search bytes; an empty search matches
    // every entry.
    return entryKey.size() >= search.size() && entryKey.compare(0, search.size(), search) == 0;
  }
  // Recreates the file from the given entries, keeping the current index's path, expression, size,
  // decimals, uniqueness flag, key type and sharing. Path and expression are copied first because
  // create runs on the same object that supplies them. Always reports success.
  bool rebuild(std::vector<std::pair<rt::Bytes, uint32_t>>& entries) override {
    rt::NtxEntries e(ix_->keySize());
    e.reserve(entries.size());
    for (const auto& [k, r] : entries) e.add(k, r);
    std::string p = ix_->path();
    rt::Bytes expr = ix_->keyExpr();
    ix_->create(rt_, p, expr, ix_->keySize(), ix_->keyDec(), ix_->unique(), e, ix_->keyType(),
                ix_->shared());
    return true;
  }
  bool flush() override { return true; }

 private:
  // Sets rec to the index's record number on success and to 0 otherwise; a record number of 0 also
  // counts as failure.
  bool at(bool ok, uint32_t& rec) {
    rec = ok ? ix_->recno() : 0;
    return ok && rec != 0;
  }
  rt::Runtime& rt_;
  std::unique_ptr<rt::NtxIndex> ix_;
};

// The key expression's value on the current record (blank fields on an
// empty table), which fixes the key's type and size.
rt::Value sampleKey(rt::Runtime& rt, rt::WorkArea& a, const rt::BlockRef& key) {
  // Evaluates the block with area a selected, so field references read its current record
  // whichever area the caller has current.
  return rt.areas().with(a.number(), [&] { return key->eval(rt, {}); });
}

}  // namespace

void indexOn(rt::Runtime& rt, const std::string& file, std::string_view keyExpr) {
  rt::WorkArea& a = rt.areas().used();
  rt::BlockRef key = rt::compile(rt, keyExpr);
  // Closes the open indexes first, so the new order replaces them; goTop puts the sample on the
  // first record.
  a.closeIndexes();
  a.goTop();
  rt::NtxKeyInfo info = rt::ntxKeyInfo(sampleKey(rt, a, key));
  // A sampled key whose type comes back as 'U' is refused with a DATATYPE error before any record
  // is collected.
  if (info.type == 'U')
    rt.fail(rt::gen::DATATYPE, "Invalid index key type", rt::Bytes(keyExpr), "DBFNTX", 1026);
  std::vector<std::pair<rt::Bytes, uint32_t>> keys;
  // Every key is encoded at the sampled size and decimals, so all entries share one width.
  a.collectKeys(
      key, [&](const rt::Value& v) { return rt::ntxKeyOf(v, info.size, info.dec); }, keys);
  rt::NtxEntries e(info.size);
  e.reserve(keys.size());
  for (const auto& [k, r] : keys) e.add(k, r);
  auto ix = std::make_unique<rt::NtxIndex>();
  // Built non-unique, shared when the table is.
  ix->create(rt, rt::tablePath(file, ".ntx"), keyExpr, info.size, info.dec, false, e, info.type,
             a.dbf().shared());
  a.addIndex(std::make_unique<NtxOrder>(rt, std::move(ix)), std::move(key));
  // Positions on the first record in the new order.
  a.goTop();
}

void setIndex(rt::Runtime& rt, const std::string& file) {
  rt::WorkArea& a = rt.areas().used();
  std::string path = rt::tablePath(file, ".ntx");
  rt::ErrorInfo info;
  info.genCode = rt::gen::OPEN;
  info.subSystem = "DBFNTX";
  info.subCode = 1003;
  info.description = "Open error";
  info.fileName = path;
  info.canRetry = true;
  // The callback recomputes the path and reports whether the file exists; when retrying gives up,
  // nothing is opened.
  if (!rt.retrying(info, [&](rt::ErrorInfo& i) {
        path = rt::tablePath(file, ".ntx");
        i.fileName = path;
        i.osCode = 2;
        return platform::exists(path);
      }))
    return;
  auto ix = std::make_unique<rt::NtxIndex>();
  // Opened read-only and shared exactly as the table is.
  ix->open(rt, path, a.dbf().readOnly(), a.dbf().shared());
  rt::BlockRef key = rt::compile(rt, ix->keyExpr());
  a.goTop();
  // The key type comes from the key's value on the top record.
  ix->setKeyType(rt::ntxKeyInfo(sampleKey(rt, a, key)).type);
  a.addIndex(std::make_unique<NtxOrder>(rt, std::move(ix)), std::move(key));
  a.goTop();
}

}  // namespace store
