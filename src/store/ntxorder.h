// NTX index files attached to work areas: building an index over the table
// of the current area and opening existing index files as its orders.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace store {

// INDEX ON key TO file: builds the index file (".ntx" added when the name
// has none) from every record of the current area's table, replacing its
// open orders with this one. Raises NOTABLE when the area has no table.
void indexOn(rt::Runtime& rt, const std::string& file, std::string_view keyExpr);

// SET INDEX TO file (ADDITIVE): opens an existing index file as the next
// order of the current area's table; the first one opened becomes the
// controlling order. Raises OPEN (with retry) when the file is missing.
void setIndex(rt::Runtime& rt, const std::string& file);

}  // namespace store
