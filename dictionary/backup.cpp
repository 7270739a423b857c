/*
 * Packs the dictionary's data files into one tar archive, checks such an archive, and puts its
 * files back into a data folder. A backup copies the files through the storage engine into a
 * temporary folder, repeats this until the sources hold still, and adds a manifest with the size
 * and hash of each copy. Backup, check and restore share one path: readTar splits the archive into
 * members held in memory, then checkMembers compares them with the manifest and runs the storage
 * verifier on extracted copies. An archive or a data file gets its final name by a rename that
 * comes after those checks.
 */
#include "dictionary/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "dictionary/layout.h"
#include "storage/physical_file.h"
#include "storage/table.h"
#include "storage/verify.h"

namespace norvala::dict {

namespace {

namespace fs = std::filesystem;

constexpr const char* kManifest = "MANIFEST.txt";
// Bounds the copy passes of makeBackup, so a folder that is written to without pause ends in an
// error and not in an endless loop.
constexpr int kPasses = 20;

// Sets ok to false when the file cannot be opened, and the result is then empty. An empty file
// also gives an empty string, but with ok true, so callers need the flag to tell the two apart.
std::string readAll(const fs::path& p, bool* ok) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *ok = bool(in) || in.eof();
    return s.str();
}

// The manifest stores this value and checkMembers computes it again, so changing a constant or the
// order of the two steps makes archives already written fail their check.
uint64_t fnv(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Pads to sixteen digits, so 255 becomes 00000000000000ff. The manifest check compares these texts
// directly and relies on the fixed width. The buffer has one more byte for the terminator.
std::string hex(uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

// A folder that removes itself.
struct TempDir {
    explicit TempDir(const fs::path& near) {
        std::string pattern = (near / ".norvala-backup-XXXXXX").string();
        // mkdtemp fills in the X characters in place and returns null on failure. The path then
        // stays empty, which is how callers learn that no folder was made.
        if (char* made = ::mkdtemp(pattern.data())) path = made;
    }
    ~TempDir() {
        // The error code form keeps remove_all from throwing out of a destructor; a folder that
        // cannot be removed is left behind silently.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
};

// The data files of the dictionary present in folder, by name on disk.
std::vector<std::string> dataFiles(const fs::path& folder) {
    std::vector<std::string> out;
    for (const FileLayout* l : allLayouts()) {
        // With the error code form, a file that is missing or cannot be examined counts as absent
        // and does not throw.
        std::error_code ec;
        if (fs::is_regular_file(folder / l->diskName, ec)) out.push_back(l->diskName);
    }
    return out;
}

bool knownDataFile(const std::string& name) {
    for (const FileLayout* l : allLayouts())
        if (name == l->diskName) return true;
    return false;
}

// The verifier's problems of a data file no one else uses.
std::vector<std::string> verifyFile(const fs::path& path) {
    storage::PhysicalFile* pf = nullptr;
    // An empty result means the file is sound. A failed open or a failed beginSpan is reported as
    // a problem too, so callers need to test just for emptiness.
    int e = storage::PhysicalFile::open(path.string(), storage::open_mode::ReadWrite | storage::open_mode::DenyNone,
                                        "", &pf);
    if (e != 0) return {"cannot be opened (" + std::to_string(e) + ")"};
    std::vector<std::string> problems;
    if (pf->beginSpan() == 0) {
        problems = storage::verify(*pf);
        pf->endSpan();
    } else {
        problems.push_back("cannot be read");
    }
    pf->close();
    return problems;
}

// --- tar ---------------------------------------------------------------

void octal(char* field, std::size_t width, uint64_t value) {
    // Writes width - 1 octal digits with leading zeros and a terminator: 0644 in a field of 8
    // becomes 0000644. The value must fit those digits; the 12 byte size field therefore holds
    // sizes below 8 GiB.
    std::snprintf(field, width, "%0*llo", int(width - 1), static_cast<unsigned long long>(value));
}

std::string tarHeader(const std::string& name, uint64_t size, std::time_t mtime) {
    std::string h(512, '\0');
    // Copies at most 99 bytes, so the 100 byte name field keeps a terminating zero.
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 99));
    octal(h.data() + 100, 8, 0644);
    octal(h.data() + 108, 8, 0);
    octal(h.data() + 116, 8, 0);
    octal(h.data() + 124, 12, size);
    octal(h.data() + 136, 12, uint64_t(mtime));
    // The tar checksum is taken with its own field filled with spaces, so the spaces must be in
    // place before the summing and the digits written after it. readTar counts these eight bytes
    // as spaces for the same reason.
    std::memset(h.data() + 148, ' ', 8);
    h[156] = '0';
    std::memcpy(h.data() + 257, "ustar", 6);
    std::memcpy(h.data() + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    h[155] = ' ';
    return h;
}

struct Member {
    std::string name;
    std::string data;
};

bool writeTar(const fs::path& path, const std::vector<Member>& members, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "архив не создаётся: " + std::string(std::strerror(errno));
        return false;
    }
    std::string out;
    const std::time_t now = std::time(nullptr);
    for (const Member& m : members) {
        out += tarHeader(m.name, m.data.size(), now);
        out += m.data;
        // Pads the data to a full 512 byte block: 1000 bytes get 24 more, 1024 get none. Without
        // the outer remainder, an exact multiple would get a whole block of zeros, which readTar
        // takes for the end of the archive, dropping the members behind it.
        out.append((512 - m.data.size() % 512) % 512, '\0');
    }
    // Two zero blocks end a tar archive. readTar reports success only on reaching such a block, so
    // an archive cut off before them is refused.
    out.append(1024, '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done. An interrupted
        // call is repeated, while a result of zero counts as a failure, since it would otherwise
        // loop without progress.
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "архив не записывается: " + std::string(std::strerror(errno));
            ::close(fd);
            return false;
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0) {
        *error = "архив не записывается на диск: " + std::string(std::strerror(errno));
        ::close(fd);
        return false;
    }
    return ::close(fd) == 0;
}

bool readTar(const fs::path& path, std::vector<Member>& members, std::string* error) {
    bool ok = false;
    const std::string all = readAll(path, &ok);
    if (!ok) {
        *error = "архив не читается";
        return false;
    }
    std::size_t at = 0;
    while (at + 512 <= all.size()) {
        const char* h = all.data() + at;
        if (h[0] == '\0') return true;  // the end blocks
        if (std::memcmp(h + 257, "ustar", 5) != 0) break;
        // The field is copied into a string to give strtoul a terminator within reach; parsing
        // stops at the first byte that is not an octal digit.
        unsigned stored = unsigned(std::strtoul(std::string(h + 148, 8).c_str(), nullptr, 8));
        unsigned sum = 0;
        for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? unsigned(' ') : static_cast<unsigned char>(h[i]);
        if (sum != stored) break;
        const uint64_t size = std::strtoull(std::string(h + 124, 12).c_str(), nullptr, 8);
        // A name may fill its 100 bytes without a terminator, hence the bounded length.
        const std::string name(h, strnlen(h, 100));
        at += 512;
        // Members are plain file names, because checkMembers joins them to a folder. A name with a
        // slash or two dots, or data running past the end of the archive, fails the whole read.
        if (at + size > all.size() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            break;
        members.push_back({name, all.substr(at, std::size_t(size))});
        // Steps over the data and its padding by rounding up to whole blocks: a size of 1000 moves
        // on by 1024, and so does a size of 1024.
        at += std::size_t((size + 511) / 512 * 512);
    }
    *error = "архив повреждён или это не резервная копия";
    return false;
}

// The manifest: "name size fnv" per data file.
std::map<std::string, std::pair<uint64_t, std::string>> parseManifest(const std::string& text) {
    std::map<std::string, std::pair<uint64_t, std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string name, sum;
        uint64_t size = 0;
        // Fields are split at white space, so a data file's name must not contain any. A line
        // without three readable fields is skipped, and a repeated name keeps its last line.
        if (l >> name >> size >> sum) out[name] = {size, sum};
    }
    return out;
}

// Checks the members of an archive; the data files are written into dir
// when it is given.
BackupResult checkMembers(const std::vector<Member>& members, const fs::path& dir) {
    // dir must be an existing folder: the verifier works on a file on disk, so each known data
    // file is written there first. After success the copies remain in dir, and restoreBackup moves
    // them from there into place. The first mismatch ends the check.
    BackupResult r;
    std::map<std::string, std::pair<uint64_t, std::string>> manifest;
    bool haveManifest = false;
    // The manifest is looked up in a pass of its own because makeBackup puts it last, behind the
    // files it describes.
    for (const Member& m : members)
        if (m.name == kManifest) {
            manifest = parseManifest(m.data);
            haveManifest = true;
        }
    if (!haveManifest) {
        r.error = "в архиве нет описи: это не резервная копия программы";
        return r;
    }
    for (const Member& m : members) {
        if (m.name == kManifest) continue;
        if (!knownDataFile(m.name)) continue;
        auto it = manifest.find(m.name);
        if (it == manifest.end() || it->second.first != m.data.size() || it->second.second != hex(fnv(m.data))) {
            r.error = "файл " + m.name + " в архиве не совпадает с описью";
            return r;
        }
        const fs::path p = dir / m.name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(m.data.data(), std::streamsize(m.data.size()));
        // Closed before the test, so that an error in flushing the last bytes is noticed and the
        // verifier sees the complete file.
        out.close();
        if (!out) {
            r.error = "не хватает места для проверки файла " + m.name;
            return r;
        }
        const auto problems = verifyFile(p);
        if (!problems.empty()) {
            r.error = "файл " + m.name + " в архиве повреждён: " + problems.front();
            return r;
        }
        r.files.push_back(m.name);
        r.bytes += m.data.size();
    }
    // Catches manifest entries that have no accepted member, including names skipped above as
    // unknown: three entries with two accepted files fail here.
    if (r.files.size() != manifest.size()) {
        r.error = "в архиве не хватает файлов из описи";
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace

std::string defaultBackupName() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char b[64];
    // Uses local time down to the minute, so 09:07 gives a name ending in -0907.tar, and two calls
    // within one minute give the same name.
    std::strftime(b, sizeof b, "norvala-backup-%Y-%m-%d-%H%M.tar", &tm);
    return b;
}

BackupResult makeBackup(const std::string& folderText, const std::string& archiveText) {
    BackupResult r;
    // Made absolute so that parent_path also yields a folder when the archive is given as a bare
    // file name.
    const fs::path folder = fs::absolute(folderText);
    const fs::path archive = fs::absolute(archiveText);
    const std::vector<std::string> names = dataFiles(folder);
    if (names.empty()) {
        r.error = "в папке нет файлов данных";
        return r;
    }
    TempDir tmp(archive.parent_path());
    if (tmp.path.empty()) {
        r.error = "не создаётся временная папка рядом с архивом";
        return r;
    }
    std::vector<Member> members;
    // Copies of one moment: no file may change between the first look and
    // the last copy; else the pass is repeated.
    for (r.passes = 1; r.passes <= kPasses; ++r.passes) {
        // Copies from an earlier pass belong to a different moment and must not be mixed with
        // those of this one.
        members.clear();
        std::map<std::string, uint64_t> before;
        for (const std::string& n : names) {
            bool ok = false;
            before[n] = fnv(readAll(folder / n, &ok));
        }
        bool failed = false;
        for (const std::string& n : names) {
            const fs::path copy = tmp.path / n;
            std::error_code ec;
            fs::remove(copy, ec);
            if (int e = storage::Table::copy((folder / n).string(), copy.string(), "", nullptr)) {
                r.error = "файл " + n + " не копируется (ошибка " + std::to_string(e) + ")";
                failed = true;
                break;
            }
            bool ok = false;
            members.push_back({n, readAll(copy, &ok)});
            if (!ok) {
                r.error = "копия файла " + n + " не читается";
                failed = true;
                break;
            }
        }
        // A copy error ends the backup at once; only changed data leads to another pass.
        if (failed) return r;
        bool same = true;
        for (const std::string& n : names) {
            bool ok = false;
            // Compares the live files with their hashes from before the first copy. After one
            // difference the remaining files are not read again, as the pass is already lost.
            same = same && fnv(readAll(folder / n, &ok)) == before[n];
        }
        if (same) break;
    }
    // A stable pass leaves the loop by break with passes at 20 or less; running out of passes
    // leaves it at 21.
    if (r.passes > kPasses) {
        r.error = "данные всё время меняются (на других станциях идёт запись); повторите позже";
        return r;
    }
    std::string manifest;
    // Size and hash are those of the copies, the very bytes that go into the archive.
    for (const Member& m : members) {
        manifest += m.name + " " + std::to_string(m.data.size()) + " " + hex(fnv(m.data)) + "\n";
        r.bytes += m.data.size();
    }
    members.push_back({kManifest, manifest});

    // Written beside its final name, read back and checked, then renamed.
    const fs::path part = archive.string() + ".part";
    if (!writeTar(part, members, &r.error)) {
        std::error_code ec;
        fs::remove(part, ec);
        return r;
    }
    std::vector<Member> back;
    TempDir check(archive.parent_path());
    BackupResult verified;
    if (!readTar(part, back, &r.error) || !(verified = checkMembers(back, check.path)).ok) {
        // readTar sets the error itself, so an empty one here means that checkMembers refused the
        // archive and its reason is passed on.
        if (r.error.empty()) r.error = verified.error;
        std::error_code ec;
        fs::remove(part, ec);
        return r;
    }
    std::error_code ec;
    // Both names are in one folder, so the rename replaces an older archive of that name in one
    // step.
    fs::rename(part, archive, ec);
    if (ec) {
        r.error = "архив не переименовывается: " + ec.message();
        fs::remove(part, ec);
        return r;
    }
    r.files = verified.files;
    r.ok = true;
    return r;
}

BackupResult checkBackup(const std::string& archive) {
    BackupResult r;
    std::vector<Member> members;
    if (!readTar(archive, members, &r.error)) return r;
    // The extracted copies go beside the archive, so even a mere check needs write access to that
    // folder.
    TempDir check(fs::absolute(archive).parent_path());
    if (check.path.empty()) {
        r.error = "не создаётся временная папка";
        return r;
    }
    return checkMembers(members, check.path);
}

BackupResult restoreBackup(const std::string& archive, const std::string& folderText) {
    BackupResult r;
    const fs::path folder = fs::absolute(folderText);
    std::vector<Member> members;
    if (!readTar(archive, members, &r.error)) return r;
    // Checked copies next to the files they replace (one file system, so
    // each replacement is one rename).
    TempDir staged(folder);
    if (staged.path.empty()) {
        r.error = "не создаётся временная папка в папке данных";
        return r;
    }
    BackupResult checked = checkMembers(members, staged.path);
    if (!checked.ok) return checked;

    // Every data file of the folder held alone: nobody else has it open.
    struct Held {
        std::string name;
        storage::PhysicalFile* file = nullptr;
    };
    std::vector<Held> held;
    auto releaseAll = [&held] {
        for (Held& h : held)
            if (h.file) h.file->close();
        held.clear();
    };
    for (const std::string& n : dataFiles(folder)) {
        storage::PhysicalFile* pf = nullptr;
        int e = storage::PhysicalFile::open((folder / n).string(),
                                            storage::open_mode::ReadWrite | storage::open_mode::DenyNone, "", &pf);
        if (e == 0) {
            // Recorded before the claim, so that releaseAll also closes this file when the claim
            // is refused.
            held.push_back({n, pf});
            e = pf->claimSoleOpen();
        }
        if (e != 0) {
            releaseAll();
            r.error = "файл " + n + " открыт на другой станции или в окне программы; закройте его и повторите";
            return r;
        }
    }
    // Replaced one by one while all are held; files the archive does not
    // have stay as they are.
    for (const std::string& n : checked.files) {
        std::error_code ec;
        // The rename changes what the name refers to; the held handle goes on referring to the old
        // file.
        fs::rename(staged.path / n, folder / n, ec);
        if (ec) {
            releaseAll();
            // Files already replaced stay replaced. The message gives their number: a failure at
            // the third file reports 2.
            r.error = "файл " + n + " не заменяется: " + ec.message() + "; восстановлены: " + std::to_string(r.files.size());
            return r;
        }
        r.files.push_back(n);
        r.bytes += fs::file_size(folder / n, ec);
    }
    // The held handles belong to the replaced files: closed without a
    // trace in the new ones.
    for (Held& h : held) {
        h.file->discard();
        h.file->close();
        h.file = nullptr;
    }
    held.clear();
    r.ok = true;
    return r;
}

}  // namespace norvala::dict
