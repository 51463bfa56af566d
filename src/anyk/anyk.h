// The ÁNYK document writers: the envelope of the form-filling program's XML
// documents, the M30 export (one document per printed certificate), the
// K71/K91 documents of one company, and the start of ÁNYK on a file.
//
// Documents are written in Windows-1250 with CR LF line ends. Every text
// that goes into a document passes XMLSZUR, so no name can break it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "runtime/runtime.h"

namespace anyk {

// The namespace of the envelope's root element.
inline constexpr std::string_view kNamespace = "http://www.apeh.hu/abev/nyomtatvanyok/2005/01";

// Characters below 32 dropped; & " ' < > as entities. Trailing blanks stay.
rt::Bytes XMLSZUR(std::string_view text852);

// A document under construction: one Windows-1250 line per element, no line
// ends (they are added when it is written).
using Lines = std::vector<std::string>;
// One field of a person sheet: the field code and its value (character,
// numeric, anything else written empty).
using SheetField = std::pair<rt::Bytes, rt::Value>;

// Appends the document start and the main sheet of a K-form document for
// the company `vallal` stands on. `form` is the identifier without the sheet
// letter (EV + "K71"). The number of person sheets is filled in by
// XMLFAJLBA.
void XMLFOLAP(rt::Runtime& rt, const rt::Bytes& form, Lines& lines);
// Appends one person sheet for the current ORBEK record.
void XMLMLAP(rt::Runtime& rt, const rt::Bytes& form, Lines& lines,
             const std::vector<SheetField>& fields);
// The person-sheet fields of K71 ("71") or K91 ("91") for the current ORBEK
// record and the company `vallal` stands on.
std::vector<SheetField> kFormFields(rt::Runtime& rt, std::string_view hkit);
// Finishes the document and writes it into FL_A_B when count > 0, with its
// line in the open file list. False when it could not be written: the
// operator has been told and the run must stop (aborted() is then true).
bool XMLFAJLBA(rt::Runtime& rt, const rt::Bytes& form, Lines& lines, int count);

// The M30 document of the current ORBEK record (company `vallal`, the field
// images and derived amounts current, DB the certificate's number in its
// company, MAINAP the date of issue), in "M30XML\". A file that cannot be
// created is reported; the caller goes on with the next certificate.
void M30XML(rt::Runtime& rt);
// One field of the M30 document being written (only while M30XML runs).
void XMLMEZO(rt::Runtime& rt, const rt::Bytes& name, const rt::Value& value,
             bool writeZero = false);
// Before a run that writes M30 documents: "M30XML" is created, or its
// EV + "M30*.xml" files deleted; the catalogue is read again. False (the
// operator told) when the directory cannot be made or written.
bool M30XMLPREP(rt::Runtime& rt);

// The lists from which the operator opens documents in ÁNYK.
void M30XMLANYK(rt::Runtime& rt);
void IMPVALASZT(rt::Runtime& rt, const std::vector<rt::Bytes>& paths);
// Starts ÁNYK on one file (852 path as the program names it); when ÁNYK is
// not installed the operator is told. True when it was started.
bool ANYKM30NYIT(rt::Runtime& rt, const rt::Bytes& path);
// ÁNYK's directory as a host path (with a trailing slash), from its
// settings file or the PUBLIC fallback.
std::string anykDirectory(const rt::Runtime& rt);
// ÁNYK's directory from the text of its settings file (as read: the first
// 1000 bytes): the "abevjava.path" line's value as a host path with a
// trailing slash; none when the text has no such line.
std::optional<std::string> anykDirectoryIn(const rt::Runtime& rt, std::string_view settingsText);
// The directory of a settings line "abevjava.path=..." or
// "prop.usr.root=..." value, as the program names it ("\:" is ":", "/" is
// "\", "\\" is "\").
rt::Bytes settingsPath(std::string_view value);

// A part of a file name made from a company or person name: CEGNEVTISZ,
// then only characters every file system accepts.
rt::Bytes fileNamePart(std::string_view name852);
// Whether a directory (852, as the program names it) exists and a file can
// be created in it.
bool writableDir(const rt::Runtime& rt, const rt::Bytes& dir852);

// The file list "fajlok.txt" of the ÁNYK files menu.
bool openFileList(rt::Runtime& rt);
void addToFileList(rt::Runtime& rt, const rt::Bytes& name852, int count);
void closeFileList(rt::Runtime& rt);

// The state of the writers in the Runtime's extension slot.
struct AnykState {
  // The M30 document being written, and whether a field was written to it.
  std::string m30;
  bool m30Open = false;
  // The host directory of the M30 documents, found once per run (looking
  // up each new name in a directory of thousands would cost a scan each).
  std::string m30Dir;
  // The catalogue, read once per run: trimmed SOR (1250) and XMLKOD.
  std::vector<std::pair<std::string, std::string>> catalogue;
  bool catalogueRead = false;
  std::map<std::string, int> lookups;  // name + type class -> row or -1
  // The file list and its size so far.
  platform::File fileList;
  uint64_t fileListSize = 0;
  // Names of documents written in this run (lower-case host names), so no
  // two share a file.
  std::set<std::string> usedNames;
  // A document could not be written: the run goes back to the menu.
  bool aborted = false;
  // Starts an outside program without waiting (argv, working directory);
  // empty: the platform's detached start.
  std::function<bool(const std::vector<std::string>&, const std::string&)> start;
};
AnykState& anykState(rt::Runtime& rt);
// A new run: no names used, not aborted.
void beginRun(rt::Runtime& rt);
// A name for a new document of this run: `base` + extension when no document
// of the run has it yet, else `base` + "_" + `distinct` (and a counter when
// even that is taken). Returns the name (852); the name is then taken.
rt::Bytes uniqueName(rt::Runtime& rt, const rt::Bytes& dir852, const rt::Bytes& base,
                     const rt::Bytes& distinct, const rt::Bytes& ext);

// Registers M30XML, XMLMEZO, XMLSZUR, XMLFOLAP, XMLMLAP, XMLFAJLBA, XMLKLAP,
// M30XMLPREP, M30XMLANYK, IMPVALASZT and ANYKM30NYIT for run-time
// expressions and callers above that do not include this header.
void registerAnykFunctions(rt::Runtime& rt);

}  // namespace anyk
