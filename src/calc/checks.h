// Field checks below the forms: the check digits of the tax identifier and
// the tax number, the flat-rate tax, the zero-filled company code and the
// amount checks of the person form. Everything here is a plain function, so
// that a whole-table check runs the very same rules as the forms; only the
// three VALID wrappers show a message (in the toolkit's question box).
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace calc {

// What an identifier check found wrong.
enum class IdFault {
  None,
  Adoazonosito,  // the tax identifier's check digit (or an empty value)
  Adoszam,       // the tax number's length or check digit
  Ceg,           // neither 10 nor 11 characters in a company's field
};

// Each position counts as the digit VAL reads from that one character: a
// blank, a letter or a missing position is 0.
int digitAt(std::string_view s, size_t pos1);

// The tax identifier of a person (10 digits): VAL of the whole text not 0,
// and the sum of position x digit over the first nine equal, modulo 11, to
// the tenth digit. Positions past the tenth are not looked at.
IdFault adoazonositoFault(std::string_view id);
// The tax number of a company (11 digits, shown 8-1-2): exactly 11
// characters before the trailing blanks, and the first seven digits weighted
// 9 7 3 1 9 7 3 summing, modulo 10, to (10 - eighth digit) modulo 10.
IdFault adoszamFault(std::string_view number);
// A company's tax-number field: 11 characters (blanks around removed) is a
// tax number, 10 is a private entrepreneur's tax identifier (its first ten
// characters checked), anything else is refused.
IdFault cegFault(std::string_view value);

// The refusal's text: the prefix (a company's number and name in a loop over
// the companies), a blank and the fault, blanks around removed. Empty for
// IdFault::None.
rt::Bytes idFaultMessage(IdFault f, std::string_view prefix = {});

// The VALID wrappers: on a fault the message in the question box with the
// single choice "OK", then false.
bool SZEMSZAM(rt::Runtime& rt, std::string_view id, std::string_view prefix = {});
bool JOADOSZAM(rt::Runtime& rt, std::string_view number, std::string_view prefix = {});
bool JOCEG(rt::Runtime& rt, std::string_view value, std::string_view prefix = {});

// The personal income tax at the flat 15 %, rounded to whole forints with
// halves away from zero.
double ADO(double amount);

// The company code zero-filled: a non-empty value trimmed and right-aligned
// with "0"s to its own length ("7  " -> "007"); an empty one unchanged.
rt::Bytes jobbZero(std::string_view value);
// JOBBZERO as a VALID routine: zero-fills the visible memvar `name`, or the
// variable of the active entry field when `name` is empty. Always true.
bool JOBBZERO(rt::Runtime& rt, std::string_view name = {});

// Amount checks of the person form. The rates are exact decimal fractions,
// so a value on the boundary is decided as written, not by the binary
// rounding of 0.185 or 0.095.

// Severe-disability allowance: at most 12 months and a whole number of
// months (`monthly` = KFOGYATEK).
bool rokkantOk(double amount, double monthly);
// First-marriage allowance: 0 up to 12 months (`monthly` = KELSOHAZ).
bool elsohazkeOk(double amount, double monthly);
// Contributions established in a month: at most base x 0.185 + 12.
bool csjkjOk(double contributions, double base);
// Family contribution allowance applied in a month: at most the
// contributions established.
bool csjkkOk(double allowance, double contributions);
// EKHO at 15 %: 0, or less than base x 0.15 + 15.
bool ekho15Ok(double tax, double base);
// EKHO at 9.5 % (also the EEA column): 0, or within 15 of base x 0.095.
bool ekho95Ok(double tax, double base);
// The 9.5 % personal-income-tax part in total: within 15 of 0.095 x the
// bases counted (no "0 is always fine" here).
bool ekhos95Ok(double total, double bases);
// The bases that part counts: line 3.1 always, 3.2 and 3.3 unless the
// individual took the EKHO over there ("X" in ekho_av2 / ekho_av3).
double ekhos95Bases(double line1, double line2, double line3, std::string_view av2,
                    std::string_view av3);
// K71 kind of security: blank, or the first digit 1-3 and the last two one
// of 10, 11, 12, 13, 14, 20, 22.
bool fajta71Ok(std::string_view kind);
// EKHO upper limit: anything when no FEOR code is given, else 1, 2 or 3.
bool ekhohatOk(std::string_view limit, std::string_view feor);
// A one-character code field: one of `allowed`, or blank when `blankOk`.
bool codeOk(std::string_view value, std::string_view allowed, bool blankOk);

// EMPTY() of a value: blanks only, 0, the empty date, .F., NIL, an empty
// array.
bool isEmpty(const rt::Value& v);

}  // namespace calc
