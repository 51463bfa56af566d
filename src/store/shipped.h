// The shipped tables: built from their reviewable text form at build time,
// copied into the program directory when missing, and brought up to the
// current layout by a seat that runs alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/table/dbf.h"

namespace store {

// A table in text form: "#" comment lines (anywhere), one line per field
// ("name type width decimals"), a line "---", then one line per record with
// the values separated by "|" (UTF-8).
struct ShippedTable {
  rt::Structure fields;
  std::vector<std::vector<std::string>> rows;  // values in UTF-8
};

// False with `error` (line number and reason) when the text is malformed.
bool parseShippedTable(std::string_view text, ShippedTable& out, std::string& error);

// Writes the table as a DBF file at `path` through the table engine.
bool writeShippedTable(rt::Runtime& rt, const ShippedTable& t, const std::string& path,
                       std::string& error);

// Copies every file of the subdirectory "xxx" that the current directory
// lacks (except the ÁNYK mapping tables "seg...", read in "xxx" itself); when anything was copied
// and `dropIndexes` is set, every index file is deleted, so that all are rebuilt. Returns the
// number of files copied; `copied`, when given, receives their names.
int seedFromShipped(rt::Runtime& rt, bool dropIndexes = true,
                    std::vector<std::string>* copied = nullptr);

// The upkeep a seat does when it is alone: the crash marker "gond.baj"
// (present: every index is rebuilt), the fields this version added to the
// tables, the mailing address copied from the seat address where empty,
// the citizenship code "HU", wider dividend fields, and the missing indexes.
void upgradeTables(rt::Runtime& rt);
// Writes the crash marker "gond.baj" with `text` (empty at a start, a note
// before a restore) and makes it durable before the work it guards begins;
// false when it could not.
bool writeCrashMarker(const rt::Runtime& rt, std::string_view text);

}  // namespace store
