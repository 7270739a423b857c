#pragma once
// Backup and restore of the data files of a folder.
//
// A backup is one archive (POSIX tar) holding a copy of every data file of
// the dictionary that exists in the folder and a manifest. Each copy is
// taken by the engine's whole-file copy, under the file's reader locks, so
// other stations may keep working; the pass is repeated when any file
// changed while it ran, so that the copies all show one moment. The archive
// is written under a temporary name, read back, and every copy in it is
// checked with the engine's verifier before it takes its final name; a
// backup that fails any of this leaves no archive behind.
//
// Restore reads and checks the archive first, then opens every data file
// of the folder exclusively: while another station (or another window of
// this program) has one open, nothing is replaced. Then each file is
// replaced by its copy (written beside it, then renamed over it).
#include <cstdint>
#include <string>
#include <vector>

namespace norvala::dict {

struct BackupResult {
    bool ok = false;
    std::string error;                 // why not, in Russian, for the clerk
    std::vector<std::string> files;    // names on disk of the files saved or restored
    uint64_t bytes = 0;
    int passes = 0;                    // backup: copy passes needed for one moment
};

// folder: where the data files are; archive: the file to write (replaced
// when it exists).
BackupResult makeBackup(const std::string& folder, const std::string& archive);

// The members of an archive that are data files, checked; no file of the
// folder is touched.
BackupResult checkBackup(const std::string& archive);

BackupResult restoreBackup(const std::string& archive, const std::string& folder);

// "norvala-backup-YYYY-MM-DD-HHMM.tar" for the moment now.
std::string defaultBackupName();

}  // namespace norvala::dict
