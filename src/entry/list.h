// The record list's own pieces beside the interface of entry.h: the
// company picker's key function, the file-name cleaning, the company form
// and the stores and deletes the list runs, for the callers and tests that
// need them one by one.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace entry {

// The company picker's key function (DBEDIT modes and answers).
int UGYFELVFN(rt::Runtime& rt, int mode, int column);

// A name made safe for a file name: no trailing blanks, no dots, the first
// 15 characters, no slashes, backslashes, apostrophes or double quotes, "&"
// as "és", blanks as "_"; and no character that a file system refuses in a
// name (< > : | ? * and control characters).
rt::Bytes CEGNEVTISZ(std::string_view name852);

// The lowest and highest company code of `vallal` as it is now (blank when
// it has none); KMINVKOD and KMAXVKOD are set from them.
void companyRange(rt::Runtime& rt, rt::Bytes& lowest, rt::Bytes& highest);

// The company form (alias VALLAL): draws it and fills the GET list.
void companyForm(rt::Runtime& rt);

// Registers UGYFELVAL, KIKNEK, CEGNEVTISZ and DBEDFELV for run-time
// expressions.
void registerListFunctions(rt::Runtime& rt);

}  // namespace entry
