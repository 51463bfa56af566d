// Whole-table operations: create, structure, append from another table or
// from fixed-width text, and the crash-safe restructure.
#pragma once

#include <functional>
#include <string>

#include "runtime/runtime.h"
#include "runtime/table/dbf.h"

namespace rt {

class WorkArea;

// Creates a table from a structure (the runtime's DBCREATE). Raises CREATE
// (retry and default allowed); false when defaulted.
bool createTable(Runtime& rt, const std::string& path, const Structure& s);

// The structure of the table in an area: name, type, width, decimals.
Structure structureOf(const WorkArea& a);

// Appends to `dst` every record of the table at `srcPath` (deleted ones
// skipped when the Sets hide them) for which `cond` (evaluated with the
// source selected; may be null) is true. Fields are matched by name; fields
// the source lacks stay blank, extra source fields are ignored, and values
// are converted between types (text <-> number, date, logical). Returns the
// number of records appended.
uint32_t appendFrom(Runtime& rt, WorkArea& dst, const std::string& srcPath,
                    BlockRef cond = nullptr);

// Appends one record per line of a fixed-width text file: each field takes
// its width of characters in field order. Lines end in CR LF or LF; byte 26
// ends the file. Returns the number of records appended.
uint32_t appendFromSdf(Runtime& rt, WorkArea& dst, const std::string& textPath);

// Where the restructure stands; a test hook may stop the process at each.
enum class RestructureStep {
  TempCreated,  // the new file exists under the temporary name
  TempFilled,   // records copied
  TempSynced,   // temporary file durable
  Replaced,     // renamed over the old file
};

// Gives the table at `path` the structure `s`, keeping every live record
// (fields by name, converted as appendFrom does; deleted records are not
// carried over). The new table is written under `path` + ".tmp", made
// durable and renamed over the old one, so after a crash at any point the
// real name holds either the old table or the new one, whole. The table
// must not be open in any area. Returns false when the table could not be
// opened exclusively (another seat has it).
bool restructureTable(Runtime& rt, const std::string& path, const Structure& s,
                      const std::function<void(RestructureStep)>& at = {});

}  // namespace rt
