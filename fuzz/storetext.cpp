// The text forms the data store reads: lines of "ujmezok.txt" and the
// shipped tables' text. Neither may crash or accept a field the table
// engine would refuse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/table/dbf.h"
#include "store/shipped.h"
#include "store/upgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  store::FieldSpec f;
  if (store::parseUjmezokLine(text, f)) {
    rt::Structure s(1);
    s[0].name = f.name;
    s[0].type = f.type;
    s[0].len = f.len;
    s[0].dec = f.dec;
    rt::DbfError e;
    for (char& c : s[0].name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (!rt::checkStructure(s, e)) std::abort();
  }
  store::ShippedTable t;
  std::string error;
  if (store::parseShippedTable(text, t, error)) {
    for (const auto& row : t.rows)
      if (row.size() != t.fields.size()) std::abort();
  }
  return 0;
}
