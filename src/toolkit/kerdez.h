// The question box through which the system asks every yes/no and
// multiple-choice question.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace toolkit {

struct KerdezOptions {
  std::vector<bool> selectable;  // per choice; empty, or shorter: the rest can be chosen
  int first = 1;                 // the choice highlighted first
  bool centred = false;          // centre the box on the screen (else bottom right)
};

// Asks the question (one text line per element, 852) with the choices and
// returns the number of the one chosen, 0 on Esc. The screen, the cursor,
// the colour and the output device are as before when it returns.
int KERDEZ(rt::Runtime& rt, const std::vector<rt::Bytes>& lines,
           const std::vector<rt::Bytes>& choices, const KerdezOptions& o = {});
inline int KERDEZ(rt::Runtime& rt, const rt::Bytes& text, const std::vector<rt::Bytes>& choices,
                  const KerdezOptions& o = {}) {
  return KERDEZ(rt, std::vector<rt::Bytes>{text}, choices, o);
}

// Where the box goes: the frame's corners and the choices' area.
struct KerdezGeometry {
  int top, left, bottom, right;  // the frame (top already lowered for an empty text)
  int textRow, textCol;          // the first text line
  int listTop, listLeft, listBottom, listRight;
};
KerdezGeometry kerdezGeometry(int lines, int choices, int width, bool centred, bool emptyText);

// The question box's user function for the list chooser (rt::achoice,
// modes and answers in rt::ac): Enter chooses, Esc
// gives 0; a letter that begins some choice empties the keyboard buffer and
// asks the chooser to move to the next choice with that letter (it does not
// choose); anything else is ignored.
int KERDFUNC(rt::Runtime& rt, int mode, int current, int row,
             const std::vector<rt::Bytes>& choices);

// Registers KERDEZ for run-time expressions, with the argument forms of the
// language: KERDEZ(text | {lines}, c1, ..., c6) or KERDEZ(text, {choices}
// [, lSel | {aSel}] [, nFirst] [, lCentred]).
void registerKerdezFunction(rt::Runtime& rt);

}  // namespace toolkit
