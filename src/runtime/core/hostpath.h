// The one way from a file as the program names it to the host's file.
#pragma once

#include <string>
#include <string_view>

namespace rt {

class Runtime;

// `name852` is code page 852 text in the program's own form ("A:\MENTÉS",
// "\tevo\global.dbf", "xxx\seg2153.dbf"): converted to the host's UTF-8,
// mapped through the runtime's drive map (Runtime::paths(); a relative name
// lies in the program's directory) and matched on disk
// ignoring case, so every routine naming a directory reaches the same one.
// A name that is already a host path ("/var/tmp") only has its
// backslashes turned. Trailing blanks of a field are not part of the name.
// A file that does not exist yet gets a lower-case name; with `asTyped`
// (a directory the operator names, to be made) it keeps the case typed.
std::string hostPath(const Runtime& rt, std::string_view name852, bool asTyped = false);

}  // namespace rt
