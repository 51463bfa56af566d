// A look at the terminal backend: a framed window with Hungarian text; every
// key pressed is shown with its runtime key code. Esc ends.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "runtime/core/codepage.h"
#include "runtime/runtime.h"
#include "runtime/term/terminal_curses.h"

using rt::literals::operator""_852;

int main() {
  rt::Runtime rt;
  std::shared_ptr<rt::CursesTerminal> term;
  try {
    // Attaching can throw; the reason goes to stderr and the demo exits with status 2 before
    // anything is drawn.
    term = rt::CursesTerminal::attach(rt);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screendemo: %s\n", e.what());
    return 2;
  }
  rt::Screen& s = rt.screen();
  rt::Keyboard& kb = rt.keyboard();

  s.dispBegin();
  s.setColor("w/n");
  s.clear();
  // Drawn before the window, with a border of nine shade characters, so the window's fill and
  // frame drawn next cover most of it.
  s.box(7, 19, 17, 65, rt::Bytes(9, static_cast<char>(rt::frame::kShade)),
        *rt::color::parsePair("bg/n"));
  s.setColor("gr+/b,w+/r");
  s.clearRegion(6, 17, 16, 63);
  s.box(5, 16, 17, 64, rt::frame::kDouble);
  s.say(7, 29, rt::cp::fromUtf8("Árvíztűrő tükörfúrógép"));
  s.say(9, 19, rt::cp::fromUtf8("Nyomjon meg egy billentyűt! (Esc: vége)"));
  s.setPos(13, 19);
  s.dispEnd();

  for (;;) {
    rt::KeyEvent k = kb.inkeyEvent(0.0);
    char line[64];
    // " Ctrl" and the five blanks are the same width, so a shorter line never leaves an old "
    // Ctrl" behind; code 27 without Ctrl prints ":     27     ".
    std::snprintf(line, sizeof line, ": %6d%s", k.code, k.ctrl ? " Ctrl" : "     ");
    s.say(11, 19, "Kód"_852 + line, rt::ColorSlot::Enhanced);
    // The test comes after the display, so Esc's own code is shown before the loop ends.
    if (k.code == rt::key::Esc) break;
  }
  // The terminal is restored first, so the closing message prints on the normal terminal.
  term->restore();
  std::printf("screendemo: vége\n");
  return 0;
}
