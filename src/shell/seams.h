// SEAM: the routines of other subsystems that the shell calls but that are
// not in this build yet. Each is a stand-in here and is replaced by the real
// routine when its subsystem lands; the shell calls only these names.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace shell::seam {

// Help, version window and the text viewer: the
// "not yet available" box until they are built.
void HELP(rt::Runtime& rt, const rt::Bytes& routine, int line, const rt::Bytes& field);
void VERZ_DRV(rt::Runtime& rt);
int README_BG(rt::Runtime& rt, const rt::Bytes& file, int lineLen = 80,
              std::string_view mode = "t");

// The items of the main menu built by later subsystems.
void DBEDFELV(rt::Runtime& rt);
void JOVEDIG(rt::Runtime& rt);
void EKHOIG(rt::Runtime& rt);
void TABLA71(rt::Runtime& rt);
void TABLA91(rt::Runtime& rt);
void APEHFLOPPY(rt::Runtime& rt);
void ATVESZ(rt::Runtime& rt);

}  // namespace shell::seam
