#include "runtime/table/browse_source.h"

#include "runtime/table/workarea.h"

namespace rt {

void WorkAreaSource::goTop() {
  a_.goTop();
  bof_ = eof_ = a_.eof();
}

void WorkAreaSource::goBottom() {
  a_.goBottom();
  bof_ = eof_ = a_.eof();
}

long WorkAreaSource::skip(long n) {
  bof_ = eof_ = false;
  long moved = 0;
  if (n > 0) {
    if (a_.eof()) {
      eof_ = true;
      return 0;
    }
    while (moved < n) {
      a_.skip(1);
      if (a_.eof()) {
        // Never left on the blank record past the end.
        a_.skip(-1);
        eof_ = true;
        break;
      }
      ++moved;
    }
  } else {
    while (moved > n) {
      a_.skip(-1);
      if (a_.bof()) {
        bof_ = true;
        break;
      }
      --moved;
    }
  }
  return moved;
}

void WorkAreaSource::settle() {
  if (a_.eof()) a_.goBottom();
}

void WorkAreaSource::refresh() {
  // Skipping by 0 drops a shared table's read cache and re-reads the record.
  a_.skip(0);
}

bool WorkAreaSource::empty() {
  return a_.eof();
}

uint64_t WorkAreaSource::bookmark() {
  return a_.eof() ? 0 : a_.recno();
}

void WorkAreaSource::goToBookmark(uint64_t mark) {
  a_.goTo(static_cast<uint32_t>(mark));
  bof_ = eof_ = false;
}

}  // namespace rt
