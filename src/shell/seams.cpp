#include "shell/seams.h"

#include <filesystem>

#include "platform/file.h"
#include "runtime/codepage.h"
#include "runtime/workarea.h"
#include "shell/shell.h"

namespace shell::seam {

namespace fs = std::filesystem;

bool NETUSE(rt::Runtime& rt, const std::string& table, bool exclusive, bool /*wait*/,
            const std::string& alias) {
  rt::OpenOptions o;
  o.alias = alias;
  o.shared = !exclusive;
  try {
    return rt.areas().use(table, o) && !rt.areas().netErr();
  } catch (const rt::RtError&) {
    return false;
  }
}

bool DELCSILL(rt::Runtime& /*rt*/, std::string_view mask) {
  // Only the "*.ext" masks the shell uses.
  std::string ext = rt::cp::lower(mask.substr(mask.find('.') == std::string_view::npos
                                                  ? mask.size()
                                                  : mask.find('.')));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec)) {
    if (e.is_regular_file(ec) && rt::cp::lower(e.path().extension().string()) == ext)
      fs::remove(e.path(), ec);
  }
  return true;
}

void setIndex(rt::Runtime& rt, const std::string& file) { rt.areas().used().openIndex(file); }

namespace {
bool hasFile(const std::string& name) {
  return !platform::findCaseInsensitive(".", name).empty();
}
void VANINDEX(rt::Runtime& rt, const std::string& table, std::string_view key1,
              std::string_view key2 = {}) {
  if (!hasFile(table + ".ntx") && NETUSE(rt, table, true))
    rt.areas().used().createIndex(table, key1);
  if (!key2.empty() && !hasFile(table + "2.ntx") && NETUSE(rt, table, true))
    rt.areas().used().createIndex(table + "2", key2);
}
}  // namespace

void INDEXELES(rt::Runtime& rt) {
  RT_ROUTINE(rt, "INDEXELES");
  rt::Value* ev = rt.memvars().find("EV");
  std::string year = ev && ev->isStr() ? ev->asStr() : "21";
  VANINDEX(rt, "vallal", "vkod");
  VANINDEX(rt, "eltar" + year, "vkod+szemszam");
  VANINDEX(rt, "orbek" + year, "vkod+HUNGORD(nev)", "vkod+szemszam+nyilat");
}
void upgradeTables(rt::Runtime&) {}
void ADATMENTES(rt::Runtime&) {}
void ADATTOLTES(rt::Runtime&) {}
void NYOMTIPBE(rt::Runtime&) {}

void HELP(rt::Runtime& rt, const rt::Bytes&, int, const rt::Bytes&) { notYetAvailable(rt); }
void BEALLIT(rt::Runtime& rt) { notYetAvailable(rt); }
void VERZ_DRV(rt::Runtime& rt) { notYetAvailable(rt); }
int README_BG(rt::Runtime& rt, const rt::Bytes&, int, std::string_view) {
  notYetAvailable(rt);
  return 0;
}

void DBEDFELV(rt::Runtime& rt) { notYetAvailable(rt); }
void JOVEDIG(rt::Runtime& rt) { notYetAvailable(rt); }
void EKHOIG(rt::Runtime& rt) { notYetAvailable(rt); }
void TABLA71(rt::Runtime& rt) { notYetAvailable(rt); }
void TABLA91(rt::Runtime& rt) { notYetAvailable(rt); }
void APEHFLOPPY(rt::Runtime& rt) { notYetAvailable(rt); }
void ATVESZ(rt::Runtime& rt) { notYetAvailable(rt); }

}  // namespace shell::seam
