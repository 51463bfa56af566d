// The derived yearly amounts of one person record: SZAMOL computes the
// public "K..." memvars from the record buffer ("X" + field name); FMINBER
// gives the monthly minimum wage; four predicates on the current person
// record serve the run-time expressions of the ÁNYK template tables.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace calc {

// The monthly minimum wage in force in `month` ("01" ... "12") of the tax
// year `ev4`: year and month compared as text.
double FMINBER(std::string_view ev4, std::string_view month);
// The same for the run's tax year (the memvar EV4).
double FMINBER(rt::Runtime& rt, std::string_view month);

// The monthly allowance unit of a severe disability: a third of February's
// minimum wage, rounded to hundreds (55,800 for 2021).
double KFOGYATEK(rt::Runtime& rt);

// Computes every derived amount of the record whose images are loaded and
// stores them in public memvars (created on the first call). `caller` names
// the caller ("30" the M30 printout, "29" the ÁNYK files, empty the entry
// form) and changes nothing. The wage income JOVEDELEM and the kind NYILAT
// are taken from the current record itself (the image where no table has
// them).
void SZAMOL(rt::Runtime& rt, std::string_view caller = {});

// Predicates on the current person record (alias ORBEK when it is open,
// else the selected work area); a field the table lacks counts as empty.
// VAN02LAP: family allowance not 0, or an expected child or a spouse given.
bool VAN02LAP(rt::Runtime& rt);
// VAN03LAP: the field "mnyok" is filled.
bool VAN03LAP(rt::Runtime& rt);
// VAN04LAP: the field "onkputnev" is filled.
bool VAN04LAP(rt::Runtime& rt);
// HANYELTART: the number of dependants (alias ELTAR) of the current person
// (company code + tax identifier). The selected work area is kept.
int HANYELTART(rt::Runtime& rt);

}  // namespace calc
