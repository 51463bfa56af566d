// What the table browser moves over: a row source, and a work area as one.
#pragma once

#include <cstdint>

namespace rt {

// What the browser moves over: a work area in any order, filtered or not,
// or anything else with a current row. skip() never leaves the source
// beyond its first or last row: it moves by up to n rows and returns how
// many it moved (negative backwards); bof()/eof() tell whether the last
// movement ran into the start/end. An empty source is both.
class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual void goTop() = 0;
  virtual void goBottom() = 0;
  virtual long skip(long n) = 0;
  virtual bool bof() const = 0;
  virtual bool eof() const = 0;
  // A source left beyond its last row (the row was deleted or filtered
  // away) moves back onto a row before the browser reads the page.
  virtual void settle() {}
  // The rows are about to be read again because they may have changed
  // elsewhere (another seat): nothing read before may be trusted.
  virtual void refresh() {}
  // No rows at all (asked after settle()).
  virtual bool empty() = 0;
  // Optional: a mark of the current row to come back to at once (a record
  // number); 0 when the source has none, and the browser skips back instead.
  virtual uint64_t bookmark() { return 0; }
  virtual void goToBookmark(uint64_t /*mark*/) {}
};

class WorkArea;

// A work area as a source: its controlling order, filter and the hidden
// deleted records decide what a row is.
class WorkAreaSource : public BrowseSource {
 public:
  explicit WorkAreaSource(WorkArea& a) : a_(a) {}
  void goTop() override;
  void goBottom() override;
  long skip(long n) override;
  bool bof() const override { return bof_; }
  bool eof() const override { return eof_; }
  void settle() override;
  void refresh() override;
  bool empty() override;
  uint64_t bookmark() override;
  void goToBookmark(uint64_t mark) override;

 private:
  WorkArea& a_;
  bool bof_ = false, eof_ = false;
};

}  // namespace rt
