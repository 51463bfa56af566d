#include "fixture.h"
#include "runtime/lang/expr.h"
#include "runtime/ui/device.h"

namespace print::test {
namespace {

class Controls : public PrintTest {};

// Every control string of both printer languages, byte for byte.
TEST_F(Controls, StringsOfBothPrinterLanguages) {
  struct Row {
    const char* name;
    std::string epson, hp;
  };
  const std::string E = "\x1b";
  const std::string z(1, '\0');
  const Row rows[] = {
      {"EC", E, E},
      {"COBE", "\x0f", E + "(s16.67H"},
      {"COKI", "\x12", E + "(s10H "},
      {"AHBE", E + "-\x01", E + "&d1D"},
      {"AHKI", E + "-" + z, E + "&d@"},
      {"ELBE", E + "M", E + "(s12H"},
      {"ELKI", E + "P", E + "(s10H "},
      {"ELCOBE", E + "M\x0f", E + "(s20H"},
      {"ELCOKI", "\x12" + E + "P", E + "(s10H "},
      {"EMBE", E + "E", E + "(s3B"},
      {"EMKI", E + "F", E + "(s0B"},
      {"LPI8", E + "0", E + "&l8D"},
      {"LPI6", E + "2", E + "&l6D"},
      {"FF", "\x0c", E + "&l0H"},
      {"DUP10BE", E + "W\x01", E + "(s5H"},
      {"DUP10KI", E + "W" + z, E + "(s10H"},
      {"DUP12BE", E + "W\x01", E + "(s6H"},
      {"DUP12KI", E + "W" + z, E + "(s12H"},
      {"DUP17BE", E + "W\x01", E + "(s8.5H"},
      {"DUP17KI", E + "W" + z, E + "(s16H"},
      {"DUPBE", E + "W\x01", E + "(s5H"},
      {"DUPKI", E + "W" + z, E + "(s10H"},
  };
  settings("EPSON", "LPT1");
  for (const Row& r : rows) EXPECT_EQ(mem(r.name), r.epson) << "EPSON " << r.name;
  EXPECT_EQ(mem("NYINI"), "");
  // The type is upper-cased first: "hp" is the HP printer.
  settings("hp", "LPT1");
  EXPECT_EQ(mem("KNYOMTIP"), "HP");
  for (const Row& r : rows) EXPECT_EQ(mem(r.name), r.hp) << "HP " << r.name;
  EXPECT_EQ(mem("NYINI"), E + "E" + E + "&l3A" + E + "(17U");
}

// NYINI: the current directory's file, else \tevo's, else the built-in one;
// a last end-of-file byte is dropped, an inner one kept.
TEST_F(Controls, InitStringSearchOrder) {
  settings("EPSON", "LPT1");
  EXPECT_EQ(mem("NYINI"), "");

  writeFile(root + "/TEVO/NYINI.EPS", "\x1b@tevo\x1a");
  settings("EPSON", "LPT1");
  EXPECT_EQ(mem("NYINI"), "\x1b@tevo");

  writeFile(prg + "/nyini.eps", "\x1b@\x1a\x1a");
  settings("EPSON", "LPT1");
  EXPECT_EQ(mem("NYINI"), "\x1b@\x1a");

  writeFile(root + "/tevo/nyini.hp",
            "\x1b"
            "Ehp");
  settings("HP", "LPT1");
  EXPECT_EQ(mem("NYINI"),
            "\x1b"
            "Ehp");
}

// EPSONKONV converts only strings, only on the printer, only for CWI.
TEST_F(Controls, EpsonKonvConvertsForACwiPrinterOnly) {
  const rt::Bytes letters = "ÁőŐűŰÚÓÍéáöü"_852;
  const rt::Bytes cwi = "\x8f\x94\x99\x81\x9aU\xa2I" + "éáöü"_852;
  struct Case {
    const char* device;
    int lkar;  // -1: no such memvar
    bool converted;
  };
  const Case cases[] = {
      {"PRINTER", 0, true}, {"PRINTER", 1, false}, {"SCREEN", 0, false}, {"PRINTER", -1, false}};
  for (const Case& c : cases) {
    rt::Memvars::Frame f(rt.memvars());
    if (c.lkar < 0)
      rt.memvars().release("LKAR852");
    else
      rt.memvars().declarePrivate("LKAR852", rt::Value::logical(c.lkar == 1));
    rt.device().setDevice(c.device);
    EXPECT_EQ(EPSONKONV(rt, letters), c.converted ? cwi : letters) << c.device << " " << c.lkar;
    rt::Value n = EPSONKONV(rt, rt::Value::integer(5));
    EXPECT_TRUE(n.isNum());
  }
  rt.device().setDevice("SCREEN");
}

TEST_F(Controls, CwiAndWindowsConversions) {
  EXPECT_EQ(KCWI852("\x8f\x8d\x95\x93\xa7\x97\x96\x98 xy\x94"), "ÁÍÓőŐÚűŰ"_852 + " xy\x94");
  // Box lines become - and =; the letters their Windows-1250 codes.
  EXPECT_EQ(K852WIN("──═ őŐűŰáÁ"_852), "--= \xf5\xd5\xfb\xdb\xe1\xc1");
}

// The routines are callable from run-time expressions.
TEST_F(Controls, RegisteredForExpressions) {
  EXPECT_EQ(rt::evalText(rt, "K852WIN('═')"_852).asStr(), "=");
  EXPECT_EQ(rt::evalText(rt, "KCWI852(CHR(143))").asStr(), "Á"_852);
  rt.memvars().assign("LKAR852", rt::Value::logical(false));
  rt.device().setDevice("PRINTER");
  EXPECT_EQ(rt::evalText(rt, "EPSONKONV('Í')"_852).asStr(), "I");
  rt.device().setDevice("SCREEN");
}

}  // namespace
}  // namespace print::test
