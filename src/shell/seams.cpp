#include "shell/seams.h"

#include "shell/shell.h"

namespace shell::seam {

void HELP(rt::Runtime& rt, const rt::Bytes&, int, const rt::Bytes&) {
  notYetAvailable(rt);
}
void VERZ_DRV(rt::Runtime& rt) {
  notYetAvailable(rt);
}
int README_BG(rt::Runtime& rt, const rt::Bytes&, int, std::string_view) {
  notYetAvailable(rt);
  return 0;
}

void DBEDFELV(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void JOVEDIG(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void EKHOIG(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void TABLA71(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void TABLA91(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void APEHFLOPPY(rt::Runtime& rt) {
  notYetAvailable(rt);
}
void ATVESZ(rt::Runtime& rt) {
  notYetAvailable(rt);
}

}  // namespace shell::seam
