// The payroll take-over: the year's companies, persons and dependants read
// from the payroll program's own tables and rebuilt, company by company, as
// the yearly records of this system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace import {

// The take-over's surroundings, in the Runtime's extension slot. The
// defaults are the real ones; tests redirect them.
struct ImportSettings {
  // The company picker: marks the companies to take over in `vallal` (the
  // current work area) and leaves Esc as the last key to abandon the run.
  // Empty: UGYFELVAL(4, 15, 22, 65).
  std::function<void(rt::Runtime&)> pick;
  // Called after each company's persons are stored (`person` -1) and after
  // each person's record is appended (its number within the company, from
  // 1): the test of a run killed half way stops the process here.
  std::function<void(rt::Runtime&, const rt::Bytes& vkod, int person)> progress;
};
ImportSettings& importSettings(rt::Runtime& rt);

// Main-menu item 7: the take-over.
void ATVESZ(rt::Runtime& rt);

// Copies the nine address fields with the source suffix ("" or "2") of the
// payroll program's company record (alias TEVOVALL) into the fields with
// the target suffix of the current `vallal` record.
void CIMATVESZ(rt::Runtime& rt, std::string_view from, std::string_view to);

// The family allowance of one month: by the number of children, per
// beneficiary child; `given` when not 0.
double GYERKEDV(double children, double beneficiaries, double given);

// Whether a certificate-row field ("2, 8", "8;2", "165.") names the row
// label ("2.", "165."): one or two row numbers separated by the first
// comma, else the first semicolon, else the first blank.
bool ADLAPSOR(std::string_view field, std::string_view rowLabel);

// Registers ATVESZ and GYERKEDV for run-time expressions.
void registerImportFunctions(rt::Runtime& rt);

}  // namespace import
