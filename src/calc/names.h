// Names and addresses below the windows: the title list, the composed name
// and street lines, the public-space type lookup and the printable street
// address. The windows that edit the parts (VEZ_UTO, KOZ_TER, NEVGET) belong
// to the forms; they build their lines with these functions.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace calc {

// The titles a name may carry, in the order the refusal lists them (852).
const std::vector<rt::Bytes>& TTITUL();
// The title field's check: empty, or one of the titles padded (or cut) to
// the field's width; letter case counts.
bool titulusOk(std::string_view value);

// Keys that pass over a composed field without opening its window: F1,
// Enter, Tab, PgDn, Esc, Up, Down.
bool passingKey(int key);
// On a new record whose parts are all empty, the key that opened the window
// becomes the first character of the first part. Only a character key does:
// codes 33-255 (an Alt or function key has no character to give).
std::optional<char> seedChar(int key);

// The composed name line: the title (when the name has a title field), the
// family name and the given names, each without trailing blanks, joined by
// one blank; blanks around the whole removed, then padded with blanks (or
// cut) to `width`. An empty middle part leaves two blanks in the line.
rt::Bytes nevSor(const std::optional<std::string_view>& title, std::string_view family,
                 std::string_view given, size_t width);

// The parts of a street address, as the fields hold them.
struct Cim {
  std::string_view koztnev;  // name of the public space
  std::string_view kozter;   // its type ("utca", "tér" ...)
  std::string_view hazszam, epulet, lepcso, emelet, ajto;
};
// The person's composed street line: the seven parts without trailing
// blanks, each followed by one blank except the last, padded (or cut) to
// `width`. An empty part still gives its blank.
rt::Bytes utcaSor(const Cim& c, size_t width);
// The printable street address: name, type and house number joined by
// blanks, then each non-empty one of building, staircase, floor and door
// with its word (" épület", " lépcsőház", " emelet", " ajtó"). Not padded.
rt::Bytes utcaHossz(const Cim& c);
// UTCAHOSSZ: utcaHossz of the current record of the selected work area; the
// name of the public space is the field `koztnev` where the table has a
// character field of that name (the persons), else `utca` (the companies).
rt::Bytes UTCAHOSSZ(rt::Runtime& rt);

// KOZTERELL: whether the table `kozter` has a row whose KOZTERNEV equals
// `value` under the non-exact comparison (the stored name compared over the
// length of the value, its trailing blanks included). The selected work area
// is the same afterwards; `kozter` must be open.
bool KOZTERELL(rt::Runtime& rt, const rt::Value& value);
// The public-space type check of the address windows and the company form:
// known to KOZTERELL and not "postafiók".
bool kozterOk(rt::Runtime& rt, const rt::Value& value);

}  // namespace calc
