// The picture language: function codes ("@R", "@EZ", "@S60"...) and a
// template ("999,999,999", "!XXXXXXXXXX"). TRANSFORM shows a value under a
// picture; the GET/READ editor edits under the same parsed picture.
#pragma once

#include <string_view>

#include "runtime/core/value.h"

namespace rt {

struct Sets;

struct Picture {
  // Function codes.
  bool r = false;      // @R: template literals are shown, not stored
  bool z = false;      // @Z: zero (or a blank value) shows as blanks
  bool e = false;      // @E: European numbers (1.234,56) and dd/mm/yy dates
  bool k = false;      // @K: the first key clears the field
  bool upper = false;  // @!: letters upper case
  bool b = false;      // @B: numbers left-justified
  bool c = false;      // @C: " CR" after positive numbers
  bool x = false;      // @X: " DB" after negative numbers
  bool paren = false;  // @(: negative numbers in parentheses
  bool d = false;      // @D: dates in the SET DATE format
  int scroll = 0;      // @S<n>: the field scrolls in n columns (0: none)
  Bytes tmpl;          // the template after the function codes; may be empty
};

// "@" codes run to the first blank; the template is the rest after it. A
// picture without "@" is all template. Never fails: unknown codes are ignored.
Picture parsePicture(std::string_view picture);

// Whether a template character takes a character of the value (the others
// are literals) for a value of the given type.
bool isPlaceholder(char t, Type type);
// The byte stored when key c is typed at template character t (upper-cased
// under "!" or @!), or -1 when the position refuses it.
int acceptKey(const Picture& p, char t, unsigned char c, Type type);

// The template the editor works under: the picture's own, else one made
// from the value: "X" per character of a string, nines with a point after
// the number's integer places and before its decimals, the date format with
// its letters as "9" (separators as literals), "L" for a logical.
Bytes editTemplate(const Sets& s, const Picture& p, const Value& v);

// TRANSFORM. Numbers under a template take its digit places ("9", "#", "$",
// "*"), its first "." as the decimal point and "," as thousands separators
// (shown only after a digit); a number that does not fit shows "*" in every
// place. Character values copy into the placeholders; without @R a literal
// of the template takes the place of a value character. Arrays and blocks
// raise the argument error.
Bytes transform(const Sets& s, const Value& v, std::string_view picture);
Bytes transform(const Sets& s, const Value& v, const Picture& p);

}  // namespace rt
