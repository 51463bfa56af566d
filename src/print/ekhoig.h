// The EKHO certificate: one page, condensed and 134 characters wide, for
// every yearly record with revenue taxed under the simplified public
// contribution, to the printer or into "ekhoig.prn" shown in the viewer.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace print {

// Main-menu item 3 (CONDI set by the menu): the selection dialog, then
// ekhoCertificates.
void EKHOIG(rt::Runtime& rt);

// EKHOIG after its selection dialog, in the caller's routine frame: reads
// CONDI, KVKOD1, KVKOD2 and KSZEMSZAM (a tax identifier replaces CONDI),
// asks the destination and the paper, prints the pages and ends the run
// (a screen run shown in the viewer at width 134).
void ekhoCertificates(rt::Runtime& rt);

// AHBE + text + AHKI: the text underlined.
rt::Bytes HUZINT(rt::Runtime& rt, std::string_view text852);

// Registers EKHOIG and HUZINT for run-time expressions.
void registerEkhoFunctions(rt::Runtime& rt);

}  // namespace print
