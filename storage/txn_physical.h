#pragma once
// The transaction list over the engine's PhysicalFiles: LOGOUT, COMMIT and
// ROLLBACK of the process's transaction, control files kept as files of
// their own, and the check that recovery makes against them.
#include <string>

#include "storage/txn.h"

namespace norvala::storage {

class FileSystem;
class PhysicalFile;

// The file system that control files are opened on (null: the real one).
// Installs the recovery check of PhysicalFile for that file system.
void txnUseFileSystem(FileSystem* fs);

// Installs the recovery check (once per process; txnUseFileSystem does it).
void txnInstallRecoveryCheck();

// Opens control files as PhysicalFiles on the given file system.
ControlFileOpener physicalControlFileOpener(FileSystem* fs);

// LOGOUT of a table of the file: the file joins the transaction.
int txnJoin(PhysicalFile& file);
// True while the file is in the transaction list.
bool txnContains(const PhysicalFile& file);
// COMMIT and ROLLBACK of the process's transaction.
int txnCommit();
void txnRollback();
// The file's table is closed after an internal error: the transaction can
// no longer commit all its files, so it is rolled back as a whole and the
// next COMMIT reports error 90.
void txnAbandon(PhysicalFile& file);
// The last table of the file is closed while the file is in the
// transaction: the transaction keeps the file open with its changes until
// COMMIT makes them durable with the others' or ROLLBACK drops them, and
// then closes it.
void txnKeepOpen(PhysicalFile& file);
// The file leaves the transaction with its changes (property 29441 < 0).
void txnLeave(PhysicalFile& file);

}  // namespace norvala::storage
