/*
 * Sends the shell's DBEDFELV call to notYetAvailable, which shows its question box.
 */
#include "shell/seams.h"

#include "shell/shell.h"

namespace shell::seam {

void DBEDFELV(rt::Runtime& rt) {
  notYetAvailable(rt);
}

}  // namespace shell::seam
