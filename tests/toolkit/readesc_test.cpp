/*
 * Tests READESC, a read over a list of memvar fields in which PgDn moves on field by field and Esc
 * asks for confirmation through an on-screen prompt before ending the read. The fixture builds
 * four five-blank fields, FA to FD, on rows 5 to 8 at column 10. FC's validation counts its calls
 * and refuses an all-blank value. Each test queues a key script of typed text, keys and look
 * callbacks. The callbacks sample the active field, the screen and the cursor while the read is
 * running, and the test then checks that the whole script was used up.
 */
#include "toolkit/readesc.h"

#include "fixture.h"

namespace toolkit::test {
namespace {

class ReadEsc : public ToolkitTest {
 protected:
  // Four character fields A..D on rows 5..8; C refuses to be left empty.
  ReadEsc() {
    for (const char* n : {"FA", "FB", "FC", "FD"}) {
      rt.memvars().declarePublic(n) = rt::Value::str("     ");
      // The row comes from the list's size so far, so fields follow the loop order: FA gets row 5
      // and FD gets row 8.
      rt::GetDef s = rt::memvarGet(5 + static_cast<int>(list.size()), 10, n);
      if (std::string(n) == "FC")
        s.valid = [this](rt::Runtime& r, rt::Get&) {
          ++refusals;
          return r.memvars().find("FC")->asStr() != "     ";
        };
      list.push_back(std::make_shared<rt::Get>(rt, s));
    }
  }
  // Returns an empty name when no field is active.
  std::string active() {
    const rt::Get* g = rt.gets().active();
    return g ? g->name() : "";
  }
  std::string value(const char* n) { return rt.memvars().find(n)->asStr(); }

  rt::GetList list;
  int refusals = 0;
};

TEST_F(ReadEsc, PgDnWalksTheFieldsAndStopsOnARefusedOne) {
  std::string stoppedAt, thenAt;
  int refusedBeforeTyping = 0;
  keys->type("a")
      .key(rt::key::PgDn)
      .look([&] {
        // This is sampled after PgDn from FA. The walk passes the blank FB, which has no check,
        // and stands on FC because its blank value fails validation.
        stoppedAt = active();
        refusedBeforeTyping = refusals;
      })
      .type("c")
      .key(rt::key::PgDn)  // the walk stood here: only one step, to FD
      .look([&] { thenAt = active(); })
      .type("d")
      .key(rt::key::PgDn);  // on the last field: ends the read as Enter would
  READESC(rt, list);
  EXPECT_EQ(stoppedAt, "FC");
  // The test asks for at least one call, not exactly one, so it does not depend on how often the
  // read validates.
  EXPECT_GE(refusedBeforeTyping, 1);
  EXPECT_EQ(thenAt, "FD");
  EXPECT_EQ(value("FA"), "a    ");
  EXPECT_EQ(value("FC"), "c    ");
  EXPECT_EQ(value("FD"), "d    ");
  // A PgDn on the last field ends the read, and the last key is then reported as Enter.
  EXPECT_EQ(rt.keyboard().lastKey(), rt::key::Enter);
  EXPECT_EQ(keys->left(), 0u);
}

TEST_F(ReadEsc, EscThenNemKeepsEveryValueAndTheField) {
  std::string screenBefore, screenInAlert, screenAfter, where;
  int curRow = -1, curCol = -1;
  keys->type("x")
      .key(rt::key::Tab)
      .type("y")
      .look([&] { screenBefore = rt.screen().dump(); })
      .key(rt::key::Esc)
      .look([&] { screenInAlert = rt.screen().dump(); })
      .key('N')  // "Nem"
      .look([&] {
        screenAfter = rt.screen().dump();
        where = active();
        curRow = rt.screen().row();
        curCol = rt.screen().col();
      })
      .type("z")
      .key(rt::key::Enter)
      .type("c")
      .key(rt::key::Enter)
      .key(rt::key::Enter);
  READESC(rt, list);
  // The prompt is looked for in the screen taken while the question is still open.
  EXPECT_NE(screenInAlert.find("Kilépés tárolás nélkül?"), std::string::npos);
  // Answering 'N' takes the prompt away and leaves the screen exactly as it was before Esc.
  EXPECT_EQ(screenAfter, screenBefore);
  EXPECT_EQ(where, "FB");
  // The cursor is back in FB on row 6, just after the "y" already typed: column 10 + 1 = 11.
  EXPECT_EQ(curRow, 6);
  EXPECT_EQ(curCol, 11);
  EXPECT_EQ(value("FA"), "x    ");
  // "z" lands after "y", so editing resumes inside FB where it stopped.
  EXPECT_EQ(value("FB"), "yz   ");
  EXPECT_EQ(value("FC"), "c    ");
  // The read went on and ended with Enter, so Esc is not the last key.
  EXPECT_NE(rt.keyboard().lastKey(), rt::key::Esc);
}

TEST_F(ReadEsc, EscThenIgenOrEscEndsTheReadWithLastKeyEsc) {
  // Both 'I' and a second Esc confirm the exit. The same four fields serve both rounds, and the
  // values typed are not checked.
  for (int answer : {int('I'), rt::key::Esc}) {
    keys->type("q").key(rt::key::Esc).key(answer);
    READESC(rt, list);
    EXPECT_EQ(rt.keyboard().lastKey(), rt::key::Esc);
    EXPECT_EQ(keys->left(), 0u);
  }
}

TEST_F(ReadEsc, HandlersComeBackAndEscOutsideAReadOnlyClearsTheBuffer) {
  int calls = 0;
  rt.keyboard().setKey(rt::key::PgDn,
                       [&](rt::Runtime&, const rt::Bytes&, int, const rt::Bytes&) { ++calls; });
  keys->key(rt::key::PgDn).key(rt::key::Esc).key('I');
  READESC(rt, list);
  // The PgDn handler installed before the read is back afterwards, and the read never called it
  // (calls stays 0). No Esc handler remains.
  ASSERT_NE(rt.keyboard().hotKey(rt::key::PgDn), nullptr);
  EXPECT_EQ(rt.keyboard().hotKey(rt::key::Esc), nullptr);
  EXPECT_EQ(calls, 0);

  // Three keys are stuffed into the buffer. After RESC, nextKey reports 0, meaning nothing is
  // pending.
  rt.keyboard().keyboard("abc");
  RESC(rt);
  EXPECT_EQ(rt.keyboard().nextKey(), 0);
}

}  // namespace
}  // namespace toolkit::test
