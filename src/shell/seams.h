// SEAM: the routines of other subsystems that the shell calls but that are
// not in this build yet. Each is a stand-in here and is replaced by the real
// routine when its subsystem lands; the shell calls only these names.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace shell::seam {

// The items of the main menu built by later subsystems.
void DBEDFELV(rt::Runtime& rt);

}  // namespace shell::seam
