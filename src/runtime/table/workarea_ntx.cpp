// Work areas over NTX index files: the adapter between the work area's
// view of an order and the NTX engine, index creation and opening.
#include <cstring>

#include "runtime/core/codepage.h"
#include "runtime/error.h"
#include "runtime/lang/expr.h"
#include "runtime/table/ntx.h"
#include "runtime/table/workarea.h"

namespace rt {

namespace {

// Adapts one NtxIndex to the work area's IndexOrder. Every engine call passes through told(), so a
// refused lock release is raised only after the operation has finished. Cursor moves pass through
// at(), which copies the index's record number into `rec` only on success.
class NtxOrder : public IndexOrder {
 public:
  NtxOrder(Runtime& rt, std::unique_ptr<NtxIndex> ix) : rt_(rt), ix_(std::move(ix)) {}

  const Bytes& keyExpr() const override { return ix_->keyExpr(); }
  const std::string& path() const override { return ix_->path(); }
  Bytes encode(const Value& v) const override { return ntxKeyOf(v, ix_->keySize(), ix_->keyDec()); }
  // Non-character values are encoded at the full key size. A character value stays raw, cut to the
  // key size, so a shorter value acts as a prefix. With key size 10, "SMITH" stays 5 bytes, and
  // matches() compares only those 5.
  Bytes encodeSeek(const Value& v) const override {
    if (!v.isStr()) return encode(v);
    Bytes k = v.asStr();
    if (k.size() > static_cast<size_t>(ix_->keySize()))
      k.resize(static_cast<size_t>(ix_->keySize()));
    return k;
  }
  // Each operation ends by telling a release of the index's lock that was
  // refused on the way (the index keeps it where it could not throw).
  bool insert(const Bytes& key, uint32_t rec) override { return told(ix_->insert(key, rec)); }
  bool remove(const Bytes& key, uint32_t rec) override { return told(ix_->remove(key, rec)); }
  bool replace(const Bytes& oldKey, const Bytes& newKey, uint32_t rec) override {
    return told(ix_->replace(oldKey, newKey, rec));
  }
  bool first(uint32_t& rec) override { return at(told(ix_->first()), rec); }
  bool last(uint32_t& rec) override { return at(told(ix_->last()), rec); }
  bool next(uint32_t& rec) override { return at(told(ix_->next()), rec); }
  // The engine's prev() can succeed yet leave the cursor at bof. That case counts as no entry, so
  // `rec` is left untouched.
  bool prev(uint32_t& rec) override {
    bool ok = told(ix_->prev());
    return at(ok && !ix_->bof(), rec);
  }
  // The seek's own result is ignored. Success means only that the cursor did not end past the last
  // entry.
  bool seekGE(const Bytes& key, uint32_t& rec) override {
    told(ix_->seek(key, true));
    return at(!ix_->eof(), rec);
  }
  bool position(const Bytes& key, uint32_t rec) override { return told(ix_->find(key, rec)); }
  Bytes currentKey() const override { return ix_->key(); }
  // An entry shorter than the search bytes never matches. Character keys compare through the code
  // page's compareN; other keys compare byte for byte.
  bool matches(const Bytes& entry, const Bytes& search) const override {
    if (entry.size() < search.size()) return false;
    if (ix_->keyType() == 'C') return cp::compareN(entry.data(), search.data(), search.size()) == 0;
    return std::memcmp(entry.data(), search.data(), search.size()) == 0;
  }
  // Path and expression are copied into locals before create() is called on the same index whose
  // accessors returned them. The file is recreated with the index's own size, decimals,
  // uniqueness, type and sharing, so a failure can only surface by throwing.
  bool rebuild(std::vector<std::pair<Bytes, uint32_t>>& entries) override {
    NtxEntries e(ix_->keySize());
    e.reserve(entries.size());
    for (const auto& [k, r] : entries) e.add(k, r);
    std::string p = ix_->path();
    Bytes expr = ix_->keyExpr();
    ix_->create(rt_, p, expr, ix_->keySize(), ix_->keyDec(), ix_->unique(), e, ix_->keyType(),
                ix_->shared());
    return true;
  }
  // Reports success without calling the index.
  bool flush() override { return true; }

 private:
  // Raises any pending unlock failure, then passes the operation's result through unchanged.
  bool told(bool result) {
    ix_->raiseUnlockFailure();
    return result;
  }
  bool at(bool ok, uint32_t& rec) {
    if (ok) rec = ix_->recno();
    return ok;
  }
  Runtime& rt_;
  std::unique_ptr<NtxIndex> ix_;
};

// A key expression of character fields side by side, each maybe upper-cased
// (UPPER, HUNGORD): its bytes come straight from the record, without the
// interpreter. Empty when the expression is anything else.
struct KeyPart {
  // Position and width of a field's bytes within the raw record.
  int offset, len;
  bool upper;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// One to ten letters, digits or underscores, not starting with a digit.
bool isName(std::string_view s) {
  if (s.empty() || s.size() > 10) return false;
  for (char c : s)
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return false;
  return !(s[0] >= '0' && s[0] <= '9');
}

// Folds only `a` to upper case, so `b` must already be upper case.
bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (x != b[i]) return false;
  }
  return true;
}

// Splits on '+'. Each term must be a character field name, bare or wrapped in UPPER() or
// HUNGORD(). "UPPER(LAST)+FIRST" gives two parts, the first upper-cased. A '+' inside parentheses
// breaks the term, and the missing ')' then yields an empty plan.
std::vector<KeyPart> fieldKeyPlan(const Dbf& t, std::string_view expr) {
  std::vector<KeyPart> plan;
  while (!expr.empty()) {
    const size_t plus = expr.find('+');
    std::string_view term = trimmed(expr.substr(0, plus));
    expr = plus == std::string_view::npos ? std::string_view() : expr.substr(plus + 1);
    bool upper = false;
    if (const size_t open = term.find('('); open != std::string_view::npos) {
      std::string_view fn = trimmed(term.substr(0, open));
      if (term.back() != ')' || !(sameWord(fn, "UPPER") || sameWord(fn, "HUNGORD"))) return {};
      // Takes the text between the parenthesis and the last character, which is the ')'.
      term = trimmed(term.substr(open + 1, term.size() - open - 2));
      upper = true;
    }
    if (!isName(term)) return {};
    const int i = t.fieldIndex(term);
    if (i < 0 || t.fields()[static_cast<size_t>(i)].type != 'C') return {};
    const FieldDef& f = t.fields()[static_cast<size_t>(i)];
    plan.push_back({f.offset, f.len, upper});
  }
  return plan;
}

}  // namespace

// Evaluates on the phantom record with this area selected, so the result does not depend on the
// current record. The record and bof are restored on both the normal and the throwing path.
Value WorkArea::evalOnBlank(const BlockRef& b) {
  uint32_t keep = recno_;
  bool keepEof = eof_, keepBof = bof_;
  phantom();
  Value v;
  try {
    v = owner_.with(number_, [&] { return b->eval(rt(), {}); });
  } catch (...) {
    if (!keepEof) loadRecord(keep);
    bof_ = keepBof;
    throw;
  }
  if (!keepEof) loadRecord(keep);
  bof_ = keepBof;
  return v;
}

int WorkArea::createIndex(const std::string& path, std::string_view keyExpr, bool unique) {
  flush();
  BlockRef key = compile(rt(), keyExpr);
  NtxKeyInfo info = ntxKeyInfo(evalOnBlank(key));
  // A key of undefined type, or of size outside 1 to kNtxMaxKeySize, raises DATATYPE.
  if (info.type == 'U' || info.size < 1 || info.size > kNtxMaxKeySize) {
    rt().fail(gen::DATATYPE, "invalid index key: " + Bytes(keyExpr), path, "DBF", 1026);
  }
  NtxEntries entries(info.size);
  const uint32_t n = recCount();
  entries.reserve(n);
  std::vector<KeyPart> plan =
      info.type == 'C' ? fieldKeyPlan(dbf_, keyExpr) : std::vector<KeyPart>{};
  int planSize = 0;
  for (const KeyPart& k : plan) planSize += k.len;
  // The raw path runs only when the parts add up to the evaluated key size. LAST C(20)+FIRST C(15)
  // gives 35 against a size of 35; otherwise every record goes through the interpreter.
  if (!plan.empty() && planSize == info.size) {
    unsigned char up[256];
    // Built once, so each byte costs one table lookup inside the record loop.
    for (int c = 0; c < 256; ++c) up[c] = cp::upper(static_cast<unsigned char>(c));
    for (uint32_t r = 1; r <= n; ++r) {
      const char* rec = dbf_.peek(r);
      // A record that cannot be peeked is loaded the normal way to raise its error, and the scan
      // stops there.
      if (!rec) {
        loadRecord(r);  // says why
        break;
      }
      char* out = entries.addRaw(r);
      for (const KeyPart& k : plan) {
        if (k.upper) {
          for (int i = 0; i < k.len; ++i)
            out[i] = static_cast<char>(up[static_cast<unsigned char>(rec[k.offset + i])]);
        } else {
          std::memcpy(out, rec + k.offset, static_cast<size_t>(k.len));
        }
        out += k.len;
      }
    }
    if (!eof_) loadRecord(recno_);  // its bytes may have been where peek() copies
  } else {
    std::vector<std::pair<Bytes, uint32_t>> keys;
    collectKeys(
        key, [&](const Value& v) { return ntxKeyOf(v, info.size, info.dec); }, keys);
    for (const auto& [k, r] : keys) entries.add(k, r);
  }
  // Every open index is closed first, so the new one gets order 1.
  closeIndexes();
  auto ix = std::make_unique<NtxIndex>();
  ix->create(rt(), tablePath(rt(), path, ".ntx"), keyExpr, info.size, info.dec, unique, entries,
             info.type, dbf_.shared());
  addIndex(std::make_unique<NtxOrder>(rt(), std::move(ix)), std::move(key));
  setOrder(1);
  goTop();
  return 1;
}

int WorkArea::openIndex(const std::string& path) {
  flush();
  auto ix = std::make_unique<NtxIndex>();
  ix->open(rt(), tablePath(rt(), path, ".ntx"), dbf_.readOnly(), dbf_.shared());
  BlockRef key = compile(rt(), ix->keyExpr());
  // The key type the file does not record is taken from the expression's value on the phantom
  // record.
  ix->setKeyType(ntxKeyInfo(evalOnBlank(key)).type);
  int n = addIndex(std::make_unique<NtxOrder>(rt(), std::move(ix)), std::move(key));
  // The area moves to the top only when this index is the first order.
  if (n == 1) goTop();
  return n;
}

}  // namespace rt
