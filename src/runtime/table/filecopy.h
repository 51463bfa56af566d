// COPY FILE: the runtime's file copy. Its failures go through the error
// handler: a source that cannot be opened as an open error, a target that
// cannot be created as a create error, a failed read or write as a read or
// write error; each may be retried or defaulted (the copy then gives up).
// The copy is all or nothing: a target left half written is removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

class Runtime;

// Copies the host file `fromHost` to `toHost` (created or truncated).
// `fromName` and `toName` are the files as the program names them, for the
// error object. Returns the bytes copied, or -1 when the copy was given up.
int64_t copyFile(Runtime& rt, const std::string& fromHost, const std::string& toHost,
                 std::string_view fromName, std::string_view toName);

}  // namespace rt
