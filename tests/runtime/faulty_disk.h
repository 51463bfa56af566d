// A disk that fails the n-th call (create, write, truncate, sync, directory
// sync, rename) and, for a crash, loses what was not synced; and what the
// next run checks of a table and its indexes afterwards. Shared by the crash
// sweeps of the tables and of the entry forms.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "runtime/runtime.h"
#include "runtime/table/workarea.h"

namespace rt::test {

inline std::optional<std::string> slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The disk. Keeps, for every file changed since its last sync, the bytes
// it had then (or that it did not exist), to put back on a crash. Releases
// of locks and removals are no disk steps here: they pass uncounted.
class FaultyDisk : public platform::FaultPlan {
 public:
  FaultyDisk(int failAt, bool crash) : failAt_(failAt), crash_(crash) {}

  bool allow(Op op, const std::string& path, const std::string& to) override {
    if (op == Op::Unlock || op == Op::Remove) return true;
    ++calls_;
    if (dead_) return false;
    if (calls_ == failAt_) {
      fired_ = true;
      dead_ = crash_;
      return false;
    }
    switch (op) {
      case Op::Create:
      case Op::Write:
      case Op::Truncate:
        if (!durable_.count(path)) durable_[path] = slurp(path);
        break;
      case Op::Sync:
        durable_.erase(path);
        break;
      case Op::Rename: {
        // The new name holds what the old one had durably.
        auto it = durable_.find(path);
        if (it != durable_.end()) {
          durable_[to] = it->second;
          durable_.erase(it);
        } else {
          durable_.erase(to);
        }
        break;
      }
      case Op::SyncDir:
      case Op::Unlock:
      case Op::Remove:
        break;
    }
    return true;
  }
  bool fired() const { return fired_; }
  int calls() const { return calls_; }
  // The power goes: unsynced bytes are gone.
  void loseUnsynced() {
    for (const auto& [path, bytes] : durable_) {
      if (!bytes) {
        std::remove(path.c_str());
      } else {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << *bytes;
      }
    }
    durable_.clear();
  }

 private:
  int failAt_, calls_ = 0;
  bool crash_, dead_ = false, fired_ = false;
  std::map<std::string, std::optional<std::string>> durable_;
};

// Records errors and lets the work go on.
inline void quietHandler(Runtime& rt, std::vector<std::string>* seen) {
  rt.setErrorHandler([seen](Runtime&, ErrorInfo& e) {
    if (seen) seen->push_back(e.description);
    ErrorAnswer a;
    a.kind = ErrorAnswer::Default;
    return a;
  });
}

// What is wrong with a table file's header as the next run reads it: empty
// when the count lies within the records the file holds.
inline std::string headerProblem(const std::string& table) {
  auto bytes = slurp(table);
  if (!bytes) return "table gone";
  if (bytes->size() < 12) return "header cut";
  auto u8 = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[i]));
  };
  uint32_t count = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
  uint32_t hl = u8(8) | u8(9) << 8, rl = u8(10) | u8(11) << 8;
  if (rl == 0) return "record length 0";
  uint64_t inFile = bytes->size() > hl ? (bytes->size() - hl) / rl : 0;
  if (count > inFile)
    return "count " + std::to_string(count) + " > " + std::to_string(inFile) + " in file";
  return {};
}

// Whether the entries of an open order are exactly the (key, record) of
// every record of the table, read from the index itself. Empty when equal.
// The index's own errors (a refused page) pass to the caller.
inline std::string indexProblem(WorkArea& a, int order) {
  IndexOrder* ix = a.index(order);
  std::vector<std::pair<Bytes, uint32_t>> inIndex, inTable;
  uint32_t rec = 0;
  for (bool on = ix->first(rec); on; on = ix->next(rec)) inIndex.push_back({ix->currentKey(), rec});
  int old = a.order();
  a.setOrder(0);
  for (uint32_t r = 1; r <= a.recCount(); ++r) {
    a.goTo(r);
    inTable.push_back({a.currentKey(order), r});
  }
  a.setOrder(old);
  std::sort(inIndex.begin(), inIndex.end());
  std::sort(inTable.begin(), inTable.end());
  if (inIndex == inTable) return {};
  return ix->path() + ": " + std::to_string(inIndex.size()) + " entries for " +
         std::to_string(inTable.size()) + " records, not the same";
}

}  // namespace rt::test
