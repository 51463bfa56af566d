// ALERT: a centred box with a message and a row of buttons.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/core/value.h"

namespace rt {

class Runtime;

// The message is split into lines at ";". Left/Right/Tab/Shift+Tab move
// between the buttons, Enter chooses, a key equal to a button's first letter
// (either case) chooses that button, Esc gives 0. Without buttons there is
// one, "Ok". Colours: the first pair of `colors` for the box, the second for
// the highlighted button. The covered screen, the cursor and the colour are
// restored. Returns the 1-based button number.
int alert(Runtime& rt, std::string_view message852, const std::vector<Bytes>& buttons = {},
          std::string_view colors = "W+/R,W+/B");

}  // namespace rt
