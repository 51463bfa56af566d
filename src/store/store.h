// The data store: shared opening and locking, the tables' upkeep and
// indexes, backup and restore, and the shipped tables.
#pragma once

#include "runtime/runtime.h"
#include "store/backup.h"
#include "store/buffer.h"
#include "store/netuse.h"
#include "store/shipped.h"
#include "store/upgrade.h"

namespace store {

// Makes the store's routines callable from run-time expressions (IDXJO in
// the entry fields' validations, INDEXELES).
inline void registerStoreFunctions(rt::Runtime& rt) {
  registerUpgradeFunctions(rt);
}

}  // namespace store
