// The SET switches of the runtime, apart from the Runtime so that the value
// layer (dates, pictures) can read them without the whole runtime.
#pragma once

#include "runtime/core/value.h"

namespace rt {

// The SET switches the routines rely on. Defaults are the runtime's own;
// the program sets its choices at start (see applyProgramSettings).
struct Sets {
  bool exact = false;    // = compares over the right operand's length
  bool century = false;  // four-digit years in DTOC/CTOD
  int epoch = 1900;      // two-digit years: epoch .. epoch+99
  Bytes dateFormat = "mm/dd/yy";
  bool deleted = false;  // hide deleted records
  int decimals = 2;
  bool softSeek = false;
  bool exclusive = true;  // default open mode
  bool confirm = false;
  bool escape = true;
  bool bell = true;
  bool intensity = true;
  bool scoreboard = true;
  bool wrap = false;
  int messageRow = -1;
  bool messageCenter = false;
  bool insert = false;  // entry fields insert (true) or overwrite typed keys
};

}  // namespace rt
