// The screen vocabulary of the system: the window stack, the plain box and
// the standard frame of the menus.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace toolkit {

// One open window: its rectangle, what it covered and where the cursor
// stood when it was opened.
struct Window {
  int top = 0, left = 0, bottom = 0, right = 0;
  rt::Bytes saved;
  bool framed = false;
  int cursorRow = 0, cursorCol = 0;
};

// The windows open in a run, the last opened on top. Lives in the Runtime's
// extension slot: one stack per Runtime, empty at start.
struct WindowStack {
  std::vector<Window> open;
};
WindowStack& windows(rt::Runtime& rt);

// Pushes a window over the rectangle, clears it in the current colour,
// draws the frame (8 bytes of 852, empty: none) and the title centred on the
// top row. `colors` is "frame colour,title colour" (split at the first
// comma); empty: both in the current colour. The cursor goes to window row
// 0, column 0. Returns the number of open windows.
int WOPENC(rt::Runtime& rt, int top, int left, int bottom, int right,
           std::string_view frame852 = {}, std::string_view title852 = {},
           std::string_view colors = {});
// Closes the topmost window: its rectangle and the cursor come back. With no
// window open it does nothing.
void WCLOSEC(rt::Runtime& rt);
// The topmost window's usable edge: n = 1 top, 2 left (coordinate + 1 when
// framed), 3 bottom, 4 right (coordinate - 1 when framed); 0 with no window.
// (Registered for expressions as _WOFFMAX; a leading underscore and a
// capital are reserved for the compiler in C++.)
int WOFFMAX(rt::Runtime& rt, int n);

// Clears the rectangle and draws a single-line box on its edge, in `color`
// (the previous colour comes back afterwards) or in the current colour.
int DOBOZ(rt::Runtime& rt, int top, int left, int bottom, int right, std::string_view color = {});

// The standard frame of the menus and full-screen functions: clears the
// screen and the pending entry fields, sets the menu colour, draws the
// double frame with its separator under row 3 and today's date.
void KEPFO(rt::Runtime& rt);

// Today as the program sees it (the runtime's clock).
rt::Date today(rt::Runtime& rt);

// Registers the window routines for run-time expressions: WOPENC, WCLOSEC,
// _WOFFMAX, DOBOZ, KEPFO.
void registerWindowFunctions(rt::Runtime& rt);

}  // namespace toolkit
