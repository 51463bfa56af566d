#include "runtime/ui/get.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/core/dates.h"
#include "runtime/lang/expr.h"
#include "runtime/term/keyboard.h"
#include "runtime/term/screen.h"
#include "runtime/ui/alert.h"
#include "ui_fixture.h"

namespace rt {
namespace {

using testing::UiFixture;

struct GetTest : UiFixture {
  GetSystem& gs() { return rt.gets(); }
  Get& field(const char* name, Value init, const char* picture = "", int row = 1) {
    rt.memvars().assign(name, std::move(init));
    return gs().add(memvarGet(row, 10, name, picture));
  }
  Value var(const char* name) { return *rt.memvars().find(name); }
};

// Keys typed into one field, then Enter; the value the variable ends with.
TEST_F(GetTest, TypingUnderPictures) {
  struct Case {
    const char* what;
    Value init;
    const char* picture;
    std::vector<KeyEvent> keys;
    Value want;
    bool fills = false;  // the last key fills the field, which moves on by itself
  };
  auto typed = [](std::string s) {
    std::vector<KeyEvent> k;
    for (unsigned char c : s) k.push_back({c, false});
    return k;
  };
  auto plus = [](std::vector<KeyEvent> a, std::vector<KeyEvent> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Bytes aacute = "\xA0", AACUTE = "\xB5";  // á, Á in 852
  Case cases[] = {
      {"overwrite", Value::str("ABCDE"), "", typed("xy"), Value::str("xyCDE")},
      {"insert", Value::str("ABCDE"), "", plus({{key::Ins, false}}, typed("x")),
       Value::str("xABCD")},
      {"@K clears on the first key", Value::str("ABCDE"), "@K", typed("x"), Value::str("x    ")},
      {"@K keeps after a move", Value::str("ABCDE"), "@K", plus({{key::Right, false}}, typed("x")),
       Value::str("AxCDE")},
      {"@! upper-cases 852 letters", Value::str("   "), "@!", typed("a" + aacute),
       Value::str("A" + AACUTE + " ")},
      {"@R keeps literals out", Value::str("0000000000"), "@R 99999999-9-9", typed("1234567890"),
       Value::str("1234567890"), true},
      {"9 refuses letters", Value::str("000"), "999", typed("1a2"), Value::str("120")},
      {"Ctrl+Y deletes to the end",
       Value::str("ABCDE"),
       "",
       {{key::Right, false}, {key::Right, false}, {key::CtrlY, false}},
       Value::str("AB   ")},
      {"Del and Backspace",
       Value::str("ABCDE"),
       "",
       {{key::Del, false}, {key::End, false}, {key::Backspace, false}},
       Value::str("BCD  ")},
      {"Ctrl+U gives the old value back", Value::str("ABCDE"), "",
       plus(typed("zz"), {{key::CtrlU, false}}), Value::str("ABCDE")},
      {"Ctrl+T deletes the word",
       Value::str("AB CD"),
       "",
       {{key::ctrl('t'), false}},
       Value::str("CD   ")},
      {"number typed from the start", Value::num(1234, 9, 0), "", typed("56"),
       Value::num(56, 9, 0)},
      {"number with decimals", Value::num(12.5, 9, 2), "", typed("3.25"), Value::num(3.25, 9, 2),
       true},
      {"negative number", Value::num(7, 9, 0), "", typed("-5"), Value::num(-5, 9, 0)},
      {"@E number with decimal comma", Value::num(0, 10, 2), "@E 999,999.99", typed("12,50"),
       Value::num(12.5, 10, 2), true},
      {"@Z: a zero shown blank takes digits", Value::num(0, 5, 0), "@Z 99999", typed("7"),
       Value::num(7, 5, 0)},
      {"date", Value::date(makeDate(2021, 1, 1)), "", typed("20220704"),
       Value::date(makeDate(2022, 7, 4)), true},
      {"logical", Value::logical(false), "L", typed("y"), Value::logical(true), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime& r = rt;
    r.sets().insert = false;
    field("V", c.init, c.picture);
    for (auto k : c.keys) keys->key(k.code, k.ctrl);
    if (!c.fills) keys->key(key::Enter);
    gs().read();
    Value got = var("V");
    ASSERT_EQ(got.type(), c.want.type());
    if (got.isNum())
      EXPECT_DOUBLE_EQ(got.asNum(), c.want.asNum());
    else
      EXPECT_TRUE(got.sameAs(c.want)) << got.typeLetter();
    EXPECT_EQ(keys->left(), 0u);
  }
}

TEST_F(GetTest, InvalidDateIsRefusedUntilCorrected) {
  field("D", Value::date(makeDate(2021, 1, 1)));
  // 2022.02.30 does not exist: Enter keeps the cursor in the field.
  keys->type("20220230").key(key::Enter).key(key::Home).type("20220228").key(key::Enter);
  gs().read();
  EXPECT_EQ(var("D").asDate(), makeDate(2022, 2, 28));
}

TEST_F(GetTest, MovingBetweenFieldsFollowsTheExitStates) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool readExit;
    const char* visits;  // the fields whose VALID ran, in order
  };
  Case cases[] = {
      {"Up on the first field stays there",
       {key::Up, key::Enter, key::Enter, key::Enter},
       false,
       "AABC"},
      {"Up on the first field ends with READEXIT", {key::Up}, true, "A"},
      {"Down on the last field stays",
       {key::Down, key::Down, key::Down, key::Enter},
       false,
       "ABCC"},
      {"Enter on the last field ends", {key::Enter, key::Enter, key::Enter}, false, "ABC"},
      {"Shift+Tab goes back and runs VALID", {key::Tab, key::ShiftTab, key::PgDn}, false, "ABA"},
      {"PgDn ends at once", {key::PgDn}, false, "A"},
      {"Ctrl+W ends at once", {key::CtrlW}, false, "A"},
      {"Esc ends without VALID", {key::Tab, key::Esc}, false, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string visits;
    for (const char* n : {"A", "B", "C"}) {
      Get& g = field(n, Value::str("x"), "", n[0] - 'A' + 1);
      g.spec().valid = [&visits, n](Runtime&, Get&) {
        visits += n;
        return true;
      };
    }
    gs().setReadExit(c.readExit);
    for (int k : c.keys) keys->key(k);
    gs().read();
    EXPECT_EQ(visits, c.visits);
    EXPECT_EQ(keys->left(), 0u);
    gs().setReadExit(false);
  }
}

TEST_F(GetTest, WhenPassesOverAFieldInTheDirectionOfTravel) {
  std::string visits;
  for (const char* n : {"A", "B", "C"}) {
    Get& g = field(n, Value::str("x"), "", n[0] - 'A' + 1);
    g.spec().valid = [&visits, n](Runtime&, Get&) {
      visits += n;
      return true;
    };
  }
  gs().list()[1]->spec().when = [](Runtime&, Get&) { return false; };
  keys->key(key::Enter).key(key::Up).key(key::PgDn);
  gs().read();
  EXPECT_EQ(visits, "ACA");
}

TEST_F(GetTest, ValidRefusesAndUpdatedTellsOfChanges) {
  field("A", Value::str("a"));
  Get& c = field("C", Value::str("c"), "", 2);
  int tries = 0;
  c.spec().valid = [&tries](Runtime& r, Get& g) {
    ++tries;
    return g.value(r).asStr() != "c";
  };
  keys->key(key::Enter).key(key::Enter).type("d").key(key::Enter);
  EXPECT_TRUE(gs().read());
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(var("C").asStr(), "d");
  EXPECT_TRUE(gs().updated());
  EXPECT_TRUE(gs().list().empty());

  // Esc puts the edited field back and leaves UPDATED false.
  field("E", Value::str("old"));
  keys->type("new").key(key::Esc);
  EXPECT_FALSE(gs().read());
  EXPECT_EQ(var("E").asStr(), "old");
  EXPECT_FALSE(gs().updated());
}

TEST_F(GetTest, CompiledBlocksAsConditions) {
  Get& a = field("A", Value::num(5, 3, 0));
  a.spec().valid = blockCondition(compile(rt, "A > 10"));
  keys->type("3").key(key::Enter).type("42").key(key::Enter);
  gs().read();
  EXPECT_EQ(var("A").asNum(), 42);
}

TEST_F(GetTest, FieldsShowInTheirColoursAndScroll) {
  rt.screen().setColor("gr/n,w+/g,n,n,gr+/n");
  field("A", Value::str("abc"));
  field("B", Value::str("0123456789abcdef"), "@S5", 2);
  // Inactive fields in the unselected colour.
  EXPECT_EQ(text(1, 10, 3), "abc");
  EXPECT_EQ(attr(1, 10), 0x0E);
  EXPECT_EQ(text(2, 10, 6), "01234 ");
  Value* seen = nullptr;
  (void)seen;
  rt.keyboard().setKey(key::F10, [&](Runtime&, const Bytes&, int, const Bytes& f) {
    // While B is active: the enhanced colour, the window scrolled to the cursor.
    EXPECT_EQ(f, "B");
    EXPECT_EQ(attr(2, 10), 0x2F);
    EXPECT_EQ(attr(1, 10), 0x0E);
    EXPECT_EQ(text(2, 10, 5), "56789");
    EXPECT_EQ(term->cursorRow(), 2);
    EXPECT_EQ(term->cursorCol(), 14);
  });
  keys->key(key::Enter).key(key::End).key(key::Home);
  for (int i = 0; i < 9; ++i) keys->key(key::Right);
  keys->key(key::F10).key(key::Enter);
  gs().read();
  EXPECT_EQ(text(2, 10, 5), "01234");
  EXPECT_EQ(attr(2, 10), 0x0E);
}

// Hot keys run inside the read with the active field's name, see the field's
// edit in its variable, and may change it; the key filter knows the active
// field (Ctrl+C copies its value).
TEST_F(GetTest, HotKeysAndTheKeyFilterSeeTheActiveField) {
  field("XVKOD", Value::str("   "));
  field("XNEV", Value::str("          "), "", 2);
  std::vector<std::string> seen;
  rt.keyboard().setKey(key::F1, [&](Runtime& r, const Bytes&, int, const Bytes& f) {
    seen.push_back(f + "=" + r.memvars().find(f)->asStr() + ";" + r.gets().readVar());
    r.keyboard().keyboard("007");  // the help types the chosen code
  });
  Bytes copied;
  rt.keyboard().setFilter([&](Runtime& r, KeyEvent& k) {
    if (k.code == key::CtrlC && k.ctrl && r.keyboard().context().fieldActive) {
      copied = r.gets().active()->value(r).asStr();
      return false;
    }
    return true;
  });
  // "007" typed by the help fills the field, which moves on by itself.
  keys->type("1").key(key::Home).key(key::F1).type("Kiss").key(key::CtrlC, true).key(key::Enter);
  gs().read();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "XVKOD=1  ;XVKOD");
  EXPECT_EQ(var("XVKOD").asStr(), "007");
  EXPECT_EQ(copied, "Kiss      ");
  EXPECT_EQ(var("XNEV").asStr(), "Kiss      ");
  EXPECT_EQ(gs().readVar(), "");
}

// The guarded read: PgDn walks the remaining fields with stuffed Tab and
// PgDn keys so that every VALID runs; it stops on a field that refuses.
TEST_F(GetTest, GuardedReadWalkStopsOnARefusingField) {
  std::string visits;
  for (const char* n : {"A", "B", "C", "D"}) {
    Get& g = field(n, Value::str("x"), "", n[0] - 'A' + 1);
    g.spec().valid = [&visits, n](Runtime&, Get&) {
      visits += n;
      return n[0] != 'C';
    };
  }
  Keyboard& kb = rt.keyboard();
  Bytes walkedAt;
  auto rpgdn = [&](Runtime& r, const Bytes&, int, const Bytes& f) {
    const GetList& list = r.gets().list();
    if (f == list.back()->name()) {
      r.keyboard().put(key::Enter);
    } else if (f == walkedAt) {
      r.keyboard().put(key::Tab);
    } else {
      walkedAt = f;
      r.keyboard().put(key::Tab);
      r.keyboard().put(key::PgDn);
    }
  };
  kb.setKey(key::PgDn, rpgdn);
  Bytes stoppedAt;
  kb.setKey(key::F10,
            [&](Runtime& r, const Bytes&, int, const Bytes&) { stoppedAt = r.gets().readVar(); });
  keys->key(key::PgDn).key(key::F10).key(key::Esc);
  gs().read(true);
  EXPECT_EQ(stoppedAt, "C");
  EXPECT_EQ(visits, "ABCC");

  // Correcting the refusing field and walking on ends the read like Enter.
  visits.clear();
  walkedAt.clear();
  gs().list()[2]->spec().valid = [&](Runtime&, Get&) {
    visits += "C";
    return true;
  };
  keys->key(key::PgDn);
  gs().read();
  EXPECT_EQ(visits, "ABCD");
  EXPECT_EQ(keys->left(), 0u);
  EXPECT_EQ(kb.waiting(), 0u);
}

// The guarded read's Esc: an alert asks; "Nem" goes back to the field with
// the typed text and the cursor where they were, "Igen" ends the read with
// LASTKEY() Esc.
TEST_F(GetTest, GuardedEscAsksAndNemKeepsTheEdit) {
  field("A", Value::str("     "));
  field("B", Value::str("     "), "", 2);
  rt.keyboard().setKey(key::Esc, [](Runtime& r, const Bytes&, int, const Bytes&) {
    int answer = alert(r, "Kil\x82p\x82s t\xA0rol\xA0s n\x82lk\x81l?", {"Igen", "Nem"});
    if (answer != 2) {
      r.gets().readKill();
      r.keyboard().setLastKey(key::Esc);
    }
  });
  int col = -1;
  Bytes shown;
  rt.keyboard().setKey(key::F10, [&](Runtime&, const Bytes&, int, const Bytes&) {
    col = term->cursorCol();
    shown = text(1, 10, 5);
  });
  keys->type("ab").key(key::Esc).type("n").key(key::F10).type("c").key(key::Esc).key(key::Enter);
  gs().read();
  EXPECT_EQ(col, 12);
  EXPECT_EQ(shown, "ab   ");
  EXPECT_EQ(rt.keyboard().lastKey(), key::Esc);
  EXPECT_TRUE(gs().list().empty());
  EXPECT_EQ(row(12).find("Kil"), std::string::npos);  // the alert is gone
}

// A READ inside a VALID: the outer list is put aside and comes back, and the
// outer read goes on where it was.
TEST_F(GetTest, NestedReadInsideValid) {
  Get& a = field("A", Value::str("a"));
  field("B", Value::str("b"), "", 2);
  std::vector<Bytes> names;
  a.spec().valid = [&](Runtime& r, Get&) {
    GetListScope scope(r.gets());
    r.memvars().assign("INNER", Value::str("i"));
    r.gets().add(memvarGet(10, 10, "INNER"));
    r.keyboard().setKey(key::F10, [&](Runtime& rr, const Bytes&, int, const Bytes&) {
      names.push_back(rr.gets().readVar());
    });
    r.gets().read();
    names.push_back(r.gets().readVar());
    return true;
  };
  keys->key(key::Enter).key(key::F10).type("j");  // A, then the inner read ("j" fills it)
  keys->key(key::F10).key(key::Enter);            // B
  gs().read();
  EXPECT_EQ(var("INNER").asStr(), "j");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "INNER");
  EXPECT_EQ(names[1], "A");
  EXPECT_EQ(names[2], "B");
}

// A reader of its own replaces the editing; a reader that leaves the exit
// state alone lets the read go on in the direction it came from.
TEST_F(GetTest, ReaderOfItsOwnKeepsTheDirection) {
  field("A", Value::str("a"));
  Get& b = field("B", Value::str("b"), "", 2);
  field("C", Value::str("c"), "", 3);
  int pressed = 0;
  b.spec().reader = [&](Runtime& r, Get& g) {
    KeyEvent k = r.keyboard().waitKey();
    if (k.code == key::Enter) ++pressed;
    g.display(r);
  };
  // Down into B (its key: "x"), on to C; Up into B (Enter), back to A.
  keys->key(key::Down).type("x").key(key::Up).key(key::Enter).key(key::F10).key(key::PgDn);
  Bytes at;
  rt.keyboard().setKey(
      key::F10, [&](Runtime& r, const Bytes&, int, const Bytes&) { at = r.gets().readVar(); });
  gs().read();
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(at, "A");
}

TEST_F(GetTest, ARunDryScriptFailsTheReadAtOnce) {
  field("A", Value::str("abc"));
  keys->type("b");
  EXPECT_THROW(gs().read(), KeyScriptExhausted);
  // The failed read left no active field behind.
  EXPECT_EQ(gs().active(), nullptr);
}

// The read's state through the expression language, from inside a VALID;
// Ins switches insert mode and the cursor's shape.
TEST_F(GetTest, ReadStateInExpressionsAndInsertMode) {
  Get& a = field("XNEV", Value::str("abc"));
  Bytes seen;
  a.spec().valid = [&](Runtime& r, Get&) {
    seen =
        evalText(r, "READVAR() + IIF(UPDATED(), '+', '-') + IIF(READINSERT(), 'I', 'O')").asStr();
    return true;
  };
  CursorShape shape{};
  rt.keyboard().setKey(
      key::F10, [&](Runtime&, const Bytes&, int, const Bytes&) { shape = term->cursorShape(); });
  keys->key(key::Ins).key(key::F10).type("x").key(key::Enter);
  gs().read();
  EXPECT_EQ(shape, CursorShape::Insert);
  EXPECT_EQ(seen, "XNEV+I");
  EXPECT_EQ(var("XNEV").asStr(), "xab");
  EXPECT_EQ(evalText(rt, "READVAR()").asStr(), "");
  EXPECT_TRUE(evalText(rt, "UPDATED()").asLogical());
}

// CLEAR GETS inside a read (a hot key's) ends it.
TEST_F(GetTest, ClearGetsInsideAReadEndsIt) {
  field("A", Value::str("abc"));
  field("B", Value::str("def"), "", 2);
  rt.keyboard().setKey(key::F10,
                       [&](Runtime& r, const Bytes&, int, const Bytes&) { r.gets().clearGets(); });
  keys->type("x").key(key::F10);
  gs().read();
  EXPECT_EQ(var("A").asStr(), "xbc");  // the hot key saw the edit assigned
  EXPECT_TRUE(gs().list().empty());
}

}  // namespace
}  // namespace rt
