// Bringing the tables up to the current layout and building their indexes:
// adding fields, changing a field's width, the optional field list
// "ujmezok.txt", missing index files, and the uniqueness check of the forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/table/dbf.h"

namespace store {

// A field to add: name, type letter, width, decimals.
struct FieldSpec {
  std::string name;
  char type = 'C';
  int len = 0;
  int dec = 0;
};

// Adds to the table (name without extension, in the current directory)
// every described field it lacks, at the end of its structure. The table is
// rebuilt into a new file that replaces the old one atomically; deleted
// records are not carried over, and the table's index files are removed so
// that INDEXELES builds them for the new record numbers. False when the
// table could not be had exclusively.
bool UJMEZOINSA(rt::Runtime& rt, const std::string& table, const std::vector<FieldSpec>& fields);

// Gives the first field whose name begins with `field` the width and
// decimals; its type stays. Rebuilds the table as UJMEZOINSA does.
bool MEZOHMOD(rt::Runtime& rt, const std::string& table, std::string_view field, char type, int len,
              int dec);

// One line of "ujmezok.txt": name in columns 1-10, type in 12, width in
// 15-16, decimals in 19. False when the line does not describe a field.
bool parseUjmezokLine(std::string_view line, FieldSpec& out);

// "ujmezok.txt" of the current directory, when present: its fields and the
// 24 fields hazho101..hazho112, hazho201..hazho212 (C 1) are added to the
// person table. A line that is not a field description is reported with its
// number and nothing is added. True when there was nothing to do or the
// fields were added.
bool addListedFields(rt::Runtime& rt);

// Builds the index file named like the table from key1 when it is missing,
// and the one named like the table followed by "2" from key2 when that is
// given and missing. The table stays open in the current work area.
bool VANINDEX(rt::Runtime& rt, const std::string& table, std::string_view key1,
              std::string_view key2 = {});

// Every missing index file of the system's tables.
void INDEXELES(rt::Runtime& rt);

// Re-indexing: every index file of the current directory deleted, then
// INDEXELES.
void UJRAINDEX(rt::Runtime& rt);

// The uniqueness check of a key field in an entry form: false (after the
// message) when the key, evaluated over the entry buffer, already belongs
// to another record of the order. Default key: the active entry field's
// name; default order 1. Up always passes.
bool IDXJO(rt::Runtime& rt, std::string_view keyExpr = {}, int order = 1);

// The index files that belong to a table of the system (lower-case names
// with ".ntx").
std::vector<std::string> indexFilesOf(rt::Runtime& rt, std::string_view table);

// The year suffix EV ("21") of the run; "21" before the start-up sets it.
std::string yearSuffix(rt::Runtime& rt);

// Registers IDXJO, VANINDEX, INDEXELES for run-time expressions (entry
// fields name IDXJO in their validation).
void registerUpgradeFunctions(rt::Runtime& rt);

}  // namespace store
