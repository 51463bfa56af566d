// The ÁNYK files menu (main-menu item 6): the K71 and K91 documents of the
// selected companies, and the import files of the tax return (2153) and of
// the request for the pre-filled return (BEVTERVK).
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace filing {

// Main-menu item 6. Needs vallal, orbek21 (alias ORBEK) and eltar21 (alias
// ELTAR) open exclusively, as the main menu leaves them.
void APEHFLOPPY(rt::Runtime& rt);
// The directory and kind dialog: 0 Esc, 1 K71/K91 documents, 2 the 2153
// import files, 3 the BEVTERVK import files. Sets the memvars U (the
// directory as edited, 80 characters), ALKMENT (where "abevjava.alk" lives)
// and FL_A_B (the trimmed directory).
int MASZ(rt::Runtime& rt);
// The kinds of data supply: "E", "H", "EH" or "".
rt::Bytes EPH(rt::Runtime& rt);
// ÁNYK's import directory from its per-user settings, padded to 80; 80
// blanks when it cannot be found.
rt::Bytes ABEVIMP_DIR(rt::Runtime& rt);

// Writes one import file per selected person for `form` (EV + "53" or
// "BEVTERVK") into `directory`; remembers the directory in "abevjava.alk".
bool ABEVIMP(rt::Runtime& rt, const rt::Bytes& form, const rt::Bytes& directory);
// The person selection over ORBEK, and its key handler.
void TAG53VAL(rt::Runtime& rt, const rt::Bytes& form, int top, int left, int bottom, int right);
int TAG53FN(rt::Runtime& rt, int mode, int column);
// The days of a month ("01".."12") of the tax year EV4.
int HAVI_NAP(rt::Runtime& rt, std::string_view month);
// The common part {later start, earlier end} of two date ranges, or two
// empty dates when either is not well formed or they do not overlap.
rt::Value KOZOSDAT(const rt::Value& start1, const rt::Value& end1, const rt::Value& start2,
                   const rt::Value& end2);

// Registers APEHFLOPPY, ABEVIMP, ABEVIMP_DIR, EPH, TAG53FN, HAVI_NAP and
// KOZOSDAT for run-time expressions.
void registerFilingFunctions(rt::Runtime& rt);

}  // namespace filing
