// Backup of the data into one archive and its restore, through the outside
// archiver 7za.
#pragma once

#include <string>

#include "runtime/runtime.h"

namespace store {

// Where the archiver is; tests point it elsewhere. Empty: "\util\7za" when
// that exists, else 7za from the PATH.
struct BackupSettings {
  std::string archiver;
};
BackupSettings& backupSettings(rt::Runtime& rt);

// Offers the backup: "Igen" asks for the location and archives the tables
// (*.db?) and the saved PDF files of the program directory, no index. True
// when an archive was written; a failing archiver is reported.
bool ADATMENTES(rt::Runtime& rt);

// Offers the restore: "Igen" asks for the location, leaves the crash marker
// and extracts the archive into the program directory. True when restored;
// a failing archiver is reported. The caller rebuilds the indexes
// (restoreAndReindex does both).
bool ADATTOLTES(rt::Runtime& rt);

// The restore item: ADATTOLTES, then every index deleted and rebuilt,
// whether or not the restore was confirmed.
bool restoreAndReindex(rt::Runtime& rt);

// Asks for the backup location (remembered in "masdrv.txt"); `create`
// offers to create a missing directory. Esc gives the floppy drive "A:".
rt::Bytes MELYFLOPPY(rt::Runtime& rt, bool create);

// The archive's path as the program names it: location\orbek<EV>#.zip.
rt::Bytes archiveName(rt::Runtime& rt, const rt::Bytes& location);

}  // namespace store
