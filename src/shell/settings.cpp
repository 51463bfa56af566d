// The settings table `konstans`: seeding and the printer variables.

#include "platform/file.h"
#include "platform/paths.h"
#include "print/print.h"
#include "runtime/core/codepage.h"
#include "runtime/core/hostpath.h"
#include "runtime/core/numtext.h"
#include "runtime/table/workarea.h"
#include "shell/shell.h"
#include "store/backup.h"
#include "store/netuse.h"
#include "store/shipped.h"
#include "store/upgrade.h"
#include "toolkit/errorsys.h"

namespace shell {

using namespace rt::literals;

namespace {

// fieldPos counts from 1 and get counts from 0. A missing or non-numeric field reads as 0, the
// same as an unset setting.
int numField(rt::WorkArea& a, std::string_view name) {
  int pos = a.fieldPos(name);
  if (pos == 0) return 0;
  rt::Value v = a.get(pos - 1);
  return v.isNum() ? static_cast<int>(v.asNum()) : 0;
}

void putNum(rt::WorkArea& a, std::string_view name, int n) {
  int pos = a.fieldPos(name);
  // Writes with the field's own width and no decimals. A missing field is skipped without error.
  if (pos != 0) a.put(pos - 1, rt::Value::num(n, a.field(pos - 1).len, 0));
}

// The payroll program's setting: `ertek` of the first row whose upper-cased
// `valt` begins with the name; blank when there is none.
rt::Bytes payrollSetting(rt::WorkArea& g, std::string_view name) {
  int valt = g.fieldPos("VALT"), ertek = g.fieldPos("ERTEK");
  if (valt == 0 || ertek == 0) return {};
  // Scans from the top with a prefix test, so the first row whose name begins with `name` wins.
  for (g.goTop(); !g.eof(); g.skip()) {
    rt::Value v = g.get(valt - 1);
    if (v.isStr() && rt::cp::upper(v.asStr()).starts_with(name)) {
      rt::Value e = g.get(ertek - 1);
      return e.isStr() ? e.asStr() : rt::Bytes();
    }
  }
  return {};
}

void setPublic(rt::Runtime& rt, std::string_view name, rt::Value v) {
  rt.memvars().declarePublic(name);
  rt.memvars().assign(name, std::move(v));
}

}  // namespace

void KONS_INI(rt::Runtime& rt) {
  RT_ROUTINE(rt, "KONS_INI");
  rt::WorkAreas& areas = rt.areas();
  int prev = areas.select(0);
  if (store::NETUSE(rt, "konstans", true, true)) {
    rt::WorkArea& k = areas.used();
    k.goTop();
    if (numField(k, "NYOMTIP") == 0) {
      areas.select(0);
      std::string global = rt::hostPath(rt, "\\tevo\\global.dbf");
      if (platform::exists(global) && store::NETUSE(rt, global, false, true, "GLOBAL")) {
        rt::WorkArea& gl = areas.used();
        // Each payroll setting is mapped to 1 or 2. For example, KPAGE "72" gives 1 and "66" gives
        // 2.
        int nyomtip = payrollSetting(gl, "KNYOMTIP").starts_with("EPS") ? 1 : 2;
        int kpage = rt::val(payrollSetting(gl, "KPAGE")) >= 70 ? 1 : 2;
        int kkar = payrollSetting(gl, "KKAR852").starts_with("852") ? 1 : 2;
        rt::Bytes port = payrollSetting(gl, "KPRPORT");
        // Uses the number at the fourth character of the port text: "LPT2" gives 2. Text shorter
        // than 4 bytes gives 0.
        int nprport = port.size() >= 4 ? static_cast<int>(rt::val(port.substr(3, 1))) : 0;
        int khp = payrollSetting(gl, "KHPAUTO").starts_with("I") ? 1 : 2;
        areas.close();
        // global.dbf is closed, so konstans is made current again before the writes.
        areas.select(k.number());
        putNum(k, "NYOMTIP", nyomtip);
        putNum(k, "KPAGE", kpage);
        putNum(k, "KKAR852", kkar);
        putNum(k, "NPRPORT", nprport);
        putNum(k, "KHPAUTO", khp);
      }
      areas.select(k.number());
      // NYOMTIP can only still be 0 here when global.dbf was not used, because that branch writes
      // 1 or 2.
      if (numField(k, "NYOMTIP") == 0) {
        putNum(k, "NYOMTIP", 2);
        putNum(k, "KPAGE", 2);
        putNum(k, "KKAR852", 1);
        putNum(k, "NPRPORT", 1);
        putNum(k, "KHPAUTO", 1);
      }
      k.commit();
    }
    areas.close(k.number());
  } else {
    // Closes the area that select(0) picked for the failed open.
    areas.close();
  }
  areas.select(prev);
}

// Turns the first konstans row into the public printer variables, then calls NYOMTIPBE. Without a
// shared konstans the program ends.
void KONSBE(rt::Runtime& rt) {
  RT_ROUTINE(rt, "KONSBE");
  rt::WorkAreas& areas = rt.areas();
  int prev = areas.select(0);
  if (!store::NETUSE(rt, "konstans", false, true)) throw toolkit::FatalExit(0);
  rt::WorkArea& k = areas.used();
  k.goTop();
  int nyomtip = numField(k, "NYOMTIP"), kpage = numField(k, "KPAGE");
  int kkar = numField(k, "KKAR852"), nprport = numField(k, "NPRPORT");
  int khp = numField(k, "KHPAUTO"), kwww = numField(k, "KWWWELLEN");
  areas.close(k.number());

  // HP only for printer type 2 on ports 1..4. Type 2 on port 6, for example, still gives EPSON.
  setPublic(rt, "KNYOMTIP", rt::Value::str(nyomtip == 2 && nprport <= 4 ? "HP" : "EPSON"));
  // kkar 2 gives A_ as a one-byte value and LKAR852 false. Any other value gives the 852 letter
  // and true.
  if (kkar == 2) {
    setPublic(rt, "A_", rt::Value::str(rt::Bytes(1, static_cast<char>(143))));
    setPublic(rt, "LKAR852", rt::Value::logical(false));
  } else {
    setPublic(rt, "A_", rt::Value::str("Á"_852));
    setPublic(rt, "LKAR852", rt::Value::logical(true));
  }
  setPublic(rt, "NPAGE", rt::Value::integer(kpage == 1 ? 72 : 64));
  // 6 is USB and 7 is PDF. Any other value becomes LPT plus the last digit of max(nprport,1): 0
  // gives LPT1 and 12 gives LPT2.
  rt::Bytes eprport = nprport == 6   ? "USB"
                      : nprport == 7 ? "PDF"
                                     : "LPT" + std::to_string(std::max(nprport, 1) % 10);
  setPublic(rt, "EPRPORT", rt::Value::str(eprport));
  rt::Bytes kprport = eprport;
  if (eprport == "LPT5") {
    kprport = "C:\\PRTWRK\\PRTWIN.PRN";
  } else if (eprport == "USB" || eprport == "PDF") {
    // The host names it in UTF-8; the program's names are 852.
    rt::Bytes temp = rt::cp::fromUtf8(platform::envVar("TEMP"));
    rt::Value* prg = rt.memvars().find("PRGDIR");
    // TEMP first, else PRGDIR. With neither, the path becomes "\DOSPRINT.PRN".
    rt::Bytes dir = !temp.empty() ? temp : (prg && prg->isStr() ? prg->asStr() : "");
    kprport = dir + "\\DOSPRINT.PRN";
  }
  setPublic(rt, "KPRPORT", rt::Value::str(kprport));
  setPublic(rt, "KHPAUTO", rt::Value::integer(khp));
  setPublic(rt, "KWWWELLEN", rt::Value::integer(kwww));
  print::NYOMTIPBE(rt);
  areas.select(prev);
}

}  // namespace shell
