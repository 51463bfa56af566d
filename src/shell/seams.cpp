#include "shell/seams.h"

#include "shell/shell.h"

namespace shell::seam {

void DBEDFELV(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void TABLA71(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void TABLA91(rt::Runtime& rt) {
  notYetAvailable(rt);
}

}  // namespace shell::seam
