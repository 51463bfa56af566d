// The text-file viewer: any text file page by page, with search, saving as
// a Windows text file and printing. It shows the change notes, the print
// previews of the forms and the list of written files.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace print {

// Shows the file (852 name, as the program writes paths). The line length
// (0: 80) decides how many 20-character slices a line is cut into; mode "t"
// offers the text-file saving on the status line, any other mode the
// printing (both keys work in every mode). Returns 0.
int README_BG(rt::Runtime& rt, const rt::Bytes& file, int lineLen = 80,
              std::string_view mode = "t");

// The viewer's key handler for the browser: 0 leaves the viewer, 1 goes on
// (2: go on and re-read the page, after a search moved the line).
int RMBGFN(rt::Runtime& rt, int mode, int column);

// The current line of the viewed file: every slice of the record joined.
rt::Bytes RMBGFN2(rt::Runtime& rt);

// The scratch table's name for a time of day: "TMP" + the seconds since
// midnight, five digits.
rt::Bytes viewerTableName(int secondsSinceMidnight);

// Registers README_BG, RMBGFN and RMBGFN2 for run-time expressions.
void registerViewerFunctions(rt::Runtime& rt);

}  // namespace print
