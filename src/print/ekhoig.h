// The EKHO certificate: one page, condensed and 134 characters wide, for
// every yearly record with revenue taxed under the simplified public
// contribution, to the printer or into "ekhoig.prn" shown in the viewer.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace print {

// Main-menu item 3 (CONDI set by the menu): the selection dialog (a tax
// identifier given there replaces CONDI), the destination and the paper,
// one page per record with EKHO revenue; a screen run is shown in the
// viewer at width 134.
void EKHOIG(rt::Runtime& rt);

// AHBE + text + AHKI: the text underlined.
rt::Bytes HUZINT(rt::Runtime& rt, std::string_view text852);

// Registers EKHOIG and HUZINT for run-time expressions.
void registerEkhoFunctions(rt::Runtime& rt);

}  // namespace print
