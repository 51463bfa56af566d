// Shared opening and locking of the tables, and removal of file groups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace store {

// Opens the table in the current work area, shared or exclusive. When the
// first attempt fails (another seat holds it) the waiting window appears and
// one more attempt follows; with `wait` the attempts go on once a second
// until one succeeds or the operator presses Esc. True when the table is open.
bool NETUSE(rt::Runtime& rt, const std::string& table, bool exclusive, bool wait = false,
            const std::string& alias = {});

// Locks the current record / the whole table of the current work area,
// waiting in a window until the lock is had or Esc is pressed. The caller's
// last key is the one it had before the wait.
bool RECLOCK(rt::Runtime& rt);
bool FILELOCK(rt::Runtime& rt);

// Closes the tables of work areas 2 to 20 and reselects the current area.
bool CLOSE2TOL(rt::Runtime& rt);

// Deletes every file of the current directory matching the DOS mask
// ("*.ntx"); files that cannot be deleted are left alone, named in `left`,
// and make the result false.
bool DELCSILL(rt::Runtime& rt, std::string_view mask, std::vector<std::string>* left = nullptr);
// The same in a directory named as the program names it ("\ORBEK21").
bool DELCSILL2(rt::Runtime& rt, std::string_view dir, std::string_view mask,
               std::vector<std::string>* left = nullptr);
// DELCSILL of every index file; tells the operator the first one that
// stays. False when one stays.
bool dropIndexes(rt::Runtime& rt);

// DOS wildcard match ignoring case: "*" any run, "?" one character.
bool maskMatches(std::string_view mask, std::string_view name);

}  // namespace store
