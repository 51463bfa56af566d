// The pieces of the person and dependant forms that the forms share and the
// tests drive one by one: the bottom-row menu, the hint box, the composed
// name and address fields with their windows, the mandatory-field check.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/ui/get.h"

namespace entry {

// The bottom-row menu: the prompts from column 0 of row 24, three blanks
// apart; the first letter of the one chosen, or 27 for Esc.
char ALSOMENU(rt::Runtime& rt, const std::vector<rt::Bytes>& prompts, std::string_view title = {});

// The hint box of an entry field. "be" opens it over rows top .. top +
// lines - 1 + 1 (the first line is its title), "ki" gives back what it
// covered. One box at a time. Always true, so it can stand in a WHEN or at
// the end of a VALID.
bool GET_MESS(rt::Runtime& rt, std::string_view mode, const std::vector<rt::Bytes>& lines = {},
              int top = 0, int left = 0, std::string_view colors = {},
              std::string_view textColor = {});

// The income beside a revenue/cost pair: `amount` on `row` from `col` under
// "@Z 999999999". Always true.
bool MELLEJOV(rt::Runtime& rt, double amount, int row, int col = 69);

// The reader of the composed fields (name, birth name, mother's name,
// street line): one key, then the field's VALID opens the parts' window.
void NEVGET(rt::Runtime& rt, rt::Get& g);

// The name window: edits the parts (the memvars named) and rebuilds the
// composed line `composed` when it is left other than with Esc. `title` is
// the title part's memvar, or empty when the name has none. Always true.
struct NameParts {
  rt::Bytes composed, title, family, given;
};
bool VEZ_UTO(rt::Runtime& rt, std::string_view caption852, int row, int col,
             const NameParts& parts);

// The person's address window over XKOZTNEV ... XAJTO; rebuilds XUTCA.
// Always true.
bool KOZ_TER(rt::Runtime& rt, std::string_view caption852, int row, int col);

// A dependant's field is mandatory while the dependant has no tax
// identifier (XADOAZON).
bool KOTMEZO(rt::Runtime& rt, const rt::Value& fieldValue);

// Draws page 1-6 of the person form with the header of pages 2-6 and puts
// its fields into GETLIST; `button` is the dependants button's text.
void drawPersonPage(rt::Runtime& rt, int page, bool search, rt::Bytes& button);

// The mode flags the list declares for one form.
bool flagOn(rt::Runtime& rt, std::string_view name);

// The field images: the visible memvar's value (NIL when there is none).
rt::Value image(rt::Runtime& rt, std::string_view name);
rt::Bytes imageText(rt::Runtime& rt, std::string_view name);
double imageNum(rt::Runtime& rt, std::string_view name);

// A read of a window's own fields inside the form's read: Esc leaves it at
// once and PgDn is the plain one, whatever the form's read installed.
void plainRead(rt::Runtime& rt, rt::GetList& fields);
// An entry field outside GETLIST, shown at once.
std::shared_ptr<rt::Get> makeGet(rt::Runtime& rt, rt::GetDef def);

}  // namespace entry
