// The prompt menu: @ row, col PROMPT text MESSAGE msg, then MENU TO var.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/core/value.h"

namespace rt {

class Runtime;

struct MenuPrompt {
  int row = 0, col = 0;
  Bytes text;
  Bytes message;
};

// The prompts laid out since the last MENU TO (the runtime keeps one list).
struct MenuState {
  std::vector<MenuPrompt> pending;
};

// @ row, col PROMPT text [MESSAGE message]: shows the prompt in the standard
// colour and adds it to the pending menu.
void atPrompt(Runtime& rt, int row, int col, std::string_view text852,
              std::string_view message852 = {});

// MENU TO: lets the operator choose among the pending prompts and empties
// the list. `initial` (1-based) is highlighted first; out of range means 1.
// Up/Left and Down/Right move (around the ends when Sets::wrap), Home/End go
// to the first/last prompt, Enter, PgUp and PgDn choose the highlighted one,
// a key equal to the first non-blank character of a prompt (letter case
// ignored) chooses that prompt at once, Esc gives 0.
// The highlighted prompt's message shows on Sets::messageRow (centred when
// Sets::messageCenter). Returns the chosen number, 0 for none or no prompts.
int menuTo(Runtime& rt, int initial);
// MENU TO name: the memvar's numeric value is the initial choice; the choice
// is assigned to it and returned.
int menuTo(Runtime& rt, std::string_view memvarName);

}  // namespace rt
