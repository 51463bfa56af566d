// The M30 income certificate: two pages for every yearly person record of a
// range of companies, to the printer or into the preview "jovedig.prn", and
// the person picker of its dialog.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace print {

// Main-menu item 2, after the menu has set CONDI and KEZDOLD: the range
// dialog (KIKNEK "JOV"), the destination, the certificates of the records
// that pass CONDI, with the M30 XML documents when asked for.
void JOVEDIG(rt::Runtime& rt);

// The certificates themselves, to the printer device as it stands: every
// ORBEK record from KVKOD1 to KVKOD2 that passes CONDI, numbered within its
// company, from the KEZDOLD-th on; with `xml` also its M30 document.
void m30Certificates(rt::Runtime& rt, bool xml);

// The inessive suffix of a year in digits: "ben" after 1, 2, 4, 5, 7, 9,
// else "ban".
rt::Bytes BANBEN(std::string_view year);

// The person pick-list of the tax-identifier field (F1): the selected
// table's records in a window; Enter puts the record's tax identifier into
// KSZEMSZAM, any other key leaves it.
void M30VAL(rt::Runtime& rt, int top, int left, int bottom, int right);

// Registers JOVEDIG, BANBEN and M30VAL for run-time expressions and for
// callers that find them by name (the context help).
void registerJovedigFunctions(rt::Runtime& rt);

}  // namespace print
