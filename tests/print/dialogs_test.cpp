#include "fixture.h"
#include "runtime/term/keydecode.h"

namespace print::test {
namespace {

using rt::key::CtrlY;
using rt::key::Enter;
using rt::key::Esc;

class WinTxt : public PrintTest {
 protected:
  // Clears the active field and types the text.
  void retype(const std::string& utf8) { keys->key(CtrlY).type(rt::cp::fromUtf8(utf8)); }
};

// "jovedig.prn" is proposed as "jovedig.txt" in the current directory; the
// copy comes out in Windows-1250 with the box lines as - and =, also across
// the 512-byte blocks.
TEST_F(WinTxt, ConvertsIntoTheProposedFile) {
  std::string body;
  for (int i = 0; i < 100; ++i) body += "──══ őŰ\r\n"_852;
  writeFile(prg + "/jovedig.prn", body);
  std::string dialog;
  snap(dialog);
  keys->key(Enter).key(Enter);
  WINTXTBE(rt, "jovedig.prn");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_NE(dialog.find("Konvertálás windows-os TXT fájlba"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Alkönyvtár: C:\\ORBEK21 "), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Fájl név  : jovedig.txt "), std::string::npos) << dialog;
  std::string want;
  for (int i = 0; i < 100; ++i) want += "--== \xf5\xdb\r\n";
  EXPECT_EQ(readFile(prg + "/jovedig.txt"), want);
}

TEST_F(WinTxt, TargetErrorsAreReported) {
  writeFile(prg + "/ekhoig.prn", "text");
  struct Case {
    const char* dir;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"C:\\NINCS", "ekhoig.txt", "ekhoig.txt fájl nem hozható létre"},
      {"/dev", "full", "full fájl írási hiba"},
      // The source itself, reached by another case of its name: never emptied.
      {"C:\\ORBEK21", "EKHOIG.PRN", "EKHOIG.PRN fájl nem írható felül"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string message;
    retype(c.dir);
    keys->key(Enter);
    retype(c.name);
    keys->key(Enter);
    snap(message);
    keys->key(Enter);
    WINTXTBE(rt, "ekhoig.prn");
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find("Kilépés"), std::string::npos);
    EXPECT_EQ(readFile(prg + "/ekhoig.prn"), "text");
  }
}

TEST_F(WinTxt, EscWritesNothing) {
  writeFile(prg + "/tabla71.prn", "text");
  rt.screen().say(8, 14, "under");
  const std::string before = rt.screen().dump();
  keys->key(Esc);
  WINTXTBE(rt, "tabla71.prn");
  EXPECT_FALSE(fs::exists(prg + "/tabla71.txt"));
  EXPECT_EQ(rt.screen().dump(), before);
}

class Button : public PrintTest {};

// The button: lit with its label while it waits, plain afterwards; Enter
// runs the action, any other key does not; the read moves on downwards.
TEST_F(Button, EnterRunsTheActionAndTheReadMovesOn) {
  for (int key : {Enter, int('x')}) {
    SCOPED_TRACE(key);
    rt::Bytes label = "Eltartottak adatai"_852, other = "abc";
    int runs = 0;
    rt::GetSpec b;
    b.row = 5;
    b.col = 10;
    b.name = "GOMB";
    b.getter = [&label](rt::Runtime&) { return rt::Value::str(label); };
    b.setter = [](rt::Runtime&, const rt::Value&) {};
    b.reader = NYOMOGOMB([&runs](rt::Runtime&) { ++runs; });
    rt::GetSpec f;
    f.row = 6;
    f.col = 10;
    f.name = "MASIK";
    f.getter = [&other](rt::Runtime&) { return rt::Value::str(other); };
    f.setter = [&other](rt::Runtime&, const rt::Value& v) { other = v.asStr(); };
    rt::GetList list{std::make_shared<rt::Get>(rt, b), std::make_shared<rt::Get>(rt, f)};
    std::string lit;
    rt::Attr fieldAttr = 0, labelAttr = 0;
    keys->look([&] {
      lit = text(5, 10, 24);
      fieldAttr = cell(5, 10).attr;
      labelAttr = cell(5, 29).attr;
    });
    keys->key(key);
    std::string after;
    rt::Attr afterAttr = 0;
    keys->look([&] {
      after = text(5, 10, 24);
      afterAttr = cell(5, 10).attr;
    });
    keys->key(Esc);  // in the second field: the read ends there
    rt.gets().readModal(list);
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(lit, "Eltartottak adatai Enter");
    EXPECT_EQ(fieldAttr, 0x60);  // N/GR
    EXPECT_EQ(labelAttr, 0x60);
    EXPECT_EQ(after, "Eltartottak adatai      ");
    EXPECT_EQ(afterAttr, 0x06);  // GR/N
    EXPECT_EQ(runs, key == Enter ? 1 : 0);
  }
}

}  // namespace
}  // namespace print::test
