// ACHOICE: a list of items in a window, one highlighted, chosen with the
// keyboard.
#pragma once

#include <functional>
#include <vector>

#include "runtime/core/value.h"

namespace rt {

class Runtime;

// The modes a user function is called with, and its answers.
namespace ac {
enum Mode { Idle = 0, HitTop = 1, HitBottom = 2, Exception = 3, NoItem = 4 };
enum Answer { Abort = 0, Select = 1, Continue = 2, Goto = 3 };
}  // namespace ac

// The user function receives the mode, the current item (1-based) and the
// row of the window it stands on (0-based); the key that caused an
// exception is LASTKEY().
using AChoiceFn = std::function<int(Runtime&, int mode, int item, int row)>;

struct AChoice {
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<Bytes> items;
  // Which items can be chosen; empty: all of them. Shorter than the items:
  // the rest can be chosen.
  std::vector<bool> selectable;
  int initial = 1;     // the item highlighted first
  int initialRow = 0;  // the window row it stands on, as far as possible
  AChoiceFn fn;        // empty: the chooser's own key handling
};

// Returns the chosen item's number, or 0 when left without a choice. Items
// show in the standard colour, the highlighted one in the enhanced colour
// and those that cannot be chosen in the unselected colour. Without a user
// function Enter chooses; Esc, Left and Right leave with 0; a letter moves
// to the next item beginning with it. With one, every key the chooser does
// not use for moving is passed to it (mode 3).
int achoice(Runtime& rt, const AChoice& a);

// The logical values of an ACHOICE selectable array (a logical for all items
// or an array of logicals; anything else counts as selectable).
std::vector<bool> selectableFlags(const Value& v, size_t items);

}  // namespace rt
