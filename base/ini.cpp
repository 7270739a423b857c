/*
 * Reads and edits settings files made of [section] headers and key=value lines. Nothing is cached:
 * a query reads the file again, splits it into lines, classifies them and looks at the first
 * section of the wanted name. A change resolves links, locks the target's folder, reads the file
 * inside the lock, edits the list of lines and puts a new file in place of the old one, so
 * untouched lines keep their bytes. The store holds just the path and the last error, which the
 * changing calls clear on entry and the queries leave alone.
 */
#include "base/ini.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvala {

namespace {

// ---------------------------------------------------------------------------
// Parsing. A file is kept as its lines, each with its own line ending, so
// that writing it back without change gives the same bytes.

struct Line {
    std::string text;  // without the line ending
    std::string eol;   // "\n", "\r\n" or "" (last line without ending)
};

// Other covers lines that fit no form, such as "[abc" or "=5". Lookups pass over them, and
// rewriting the file keeps them.
enum class Kind { Blank, Comment, Section, Key, Other };

// '\n' is absent because split_lines has already removed it. A '\r' can still be inside a line's
// text when it did not stand right before a '\n'.
bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
    return s;
}

// name and value are views into the Line that was classified, so they hold only while that line's
// text is neither changed nor destroyed.
struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name
    std::string_view value;  // key value
};

// Sorts one line by its first non-blank character, then by its first '='. The order of the tests
// matters: ";a=b" is a comment and "[a=b" is Other, although both contain '='.
Parsed classify(const Line& line) {
    Parsed p;
    std::string_view t = trim(line.text);
    if (t.empty()) {
        p.kind = Kind::Blank;
        return p;
    }
    if (t.front() == ';' || t.front() == '#') {
        p.kind = Kind::Comment;
        return p;
    }
    if (t.front() == '[') {
        std::size_t close = t.find(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            // Text after the first ']' is ignored, so "[ Main ] x" names the section "Main".
            p.name = trim(t.substr(1, close - 1));
            return p;
        }
        return p;  // "[" without "]": a line that means nothing
    }
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    std::string_view key = trim(t.substr(0, eq));
    // A line such as "= 5" has no name to look up, so it stays Other.
    if (key.empty()) return p;
    p.kind = Kind::Key;
    p.name = key;
    // Only the first '=' separates, so "a = b = c" gives key "a" and value "b = c". There are no
    // trailing comments either: in "a=1 ; note" the value is "1 ; note".
    p.value = trim(t.substr(eq + 1));
    return p;
}

// Splits at '\n' and records the ending of each line. "a\r\nb" becomes {"a", "\r\n"} and {"b",
// ""}; a final newline adds no empty line after it, and empty content gives no lines. join_lines
// reverses this exactly.
std::vector<Line> split_lines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            std::size_t end = nl;
            // The test against pos keeps an empty line from looking at a character of the line
            // before it.
            if (end > pos && content[end - 1] == '\r') {
                --end;
                line.eol = "\r\n";
            } else {
                line.eol = "\n";
            }
            line.text = content.substr(pos, end - pos);
            pos = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string join_lines(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

// The line ending new lines get: the one the file uses mostly, "\n" for a
// new file.
std::string dominant_eol(const std::vector<Line>& lines) {
    std::size_t crlf = 0, lf = 0;
    for (const Line& l : lines) {
        if (l.eol == "\r\n") ++crlf;
        else if (l.eol == "\n") ++lf;
    }
    // A tie, including a file with no line endings at all, goes to "\n".
    return crlf > lf ? "\r\n" : "\n";
}

// The range [begin, end) of line indexes that make up a section's body (the
// lines after its header up to the next header). `header` is the header's
// index.
struct SectionRange {
    std::size_t header;
    std::size_t begin;
    std::size_t end;
};

// Collects every section with this name in file order, because a file may repeat a header. Callers
// that read or set use the first range; those that remove go through all of them.
std::vector<SectionRange> find_sections(const std::vector<Line>& lines, std::string_view name) {
    std::vector<SectionRange> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Parsed p = classify(lines[i]);
        if (p.kind != Kind::Section || !iniNamesEqual(p.name, name)) continue;
        std::size_t j = i + 1;
        while (j < lines.size() && classify(lines[j]).kind != Kind::Section) ++j;
        found.push_back({i, i + 1, j});
        // Leaves i on the last body line, so that the loop's ++i lands on the next header, which
        // may carry the same name again.
        i = j - 1;
    }
    return found;
}

// ---------------------------------------------------------------------------
// File access.

enum class ReadResult { Ok, Missing, Failed };

// Missing is reported only for ENOENT and leaves error untouched, since callers treat an absent
// file as a normal case. Content is empty for every result other than Ok.
ReadResult read_file(const std::string& path, std::string& content, std::string& error) {
    content.clear();
    // O_NONBLOCK: a FIFO or device in place of the file must not hang the
    // program; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        error = "cannot open " + path + ": " + std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        ::close(fd);
        return ReadResult::Failed;
    }
    // Refuses an oversized file before reading it. The same limit is checked again in the loop
    // because the file can grow after fstat; a file of exactly the limit is accepted.
    if (static_cast<unsigned long long>(st.st_size) > IniStore::kMaxFileSize) {
        error = path + " is too large for a settings file";
        ::close(fd);
        return ReadResult::Failed;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            content.clear();
            return ReadResult::Failed;
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
        if (content.size() > IniStore::kMaxFileSize) {
            error = path + " is too large for a settings file";
            ::close(fd);
            content.clear();
            return ReadResult::Failed;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

// The folder part of a path, in a form that can be opened: "a.ini" gives ".", "/a.ini" gives "/"
// and "/x/a.ini" gives "/x". make_dirs also uses it to climb to the parent, and stops at "." or
// "/".
std::string dir_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p with mode 0700 for the folders it creates.
bool make_dirs(const std::string& dir, std::string& error) {
    if (dir.empty() || dir == "." || dir == "/") return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = dir + " is not a folder";
        return false;
    }
    if (!make_dirs(dir_of(dir), error)) return false;
    // EEXIST counts as success because another program may create the folder between the stat
    // above and this call.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The file a write must replace: the target of a symbolic link, so that a
// linked settings file stays linked.
std::string write_target(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. The link has to be resolved here
    // because rename replaces a link rather than the file it points to.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped. On false,
// errno holds the reason for the caller.
bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes content to a temporary file next to target, syncs it and renames it
// over target, then syncs the folder so the rename itself is durable.
bool replace_file(const std::string& target, const std::string& content, std::string& error) {
    const std::string dir = dir_of(target);
    // The temporary file lies in the target's own folder because rename cannot move a file across
    // file systems. With it, a reader sees either the whole old file or the whole new one.
    std::string tmpl = dir + "/." + base_of(target) + ".XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable buffer ending in a null
    // byte.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a temporary file in " + dir + ": " + std::strerror(errno);
        return false;
    }
    // mkostemp creates the file with mode 0600. An existing target passes on its own permission
    // bits; a new file gets 0644, and fchmod applies that without regard to the umask.
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // The data is synced before the rename, otherwise a crash could leave the name pointing at a
    // file whose contents never reached the disk. The chain stops at the first failure, so errno
    // belongs to that step.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, content) && ::fsync(fd) == 0;
    // Kept at once because close and unlink below can overwrite errno before the message is built.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(name.data(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        error = "cannot write " + target + ": " + std::strerror(saved);
        return false;
    }
    // The new file is already in place here, so a failure to open or sync the folder does not turn
    // the result into an error.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// An exclusive lock on the folder of the file for one read-modify-write, so
// that two programs changing the same file do not lose each other's change.
class FolderLock {
public:
    // The lock is on the folder and not on the file, because replace_file puts a new file under
    // the name and a lock on the old one would no longer keep others out. flock is advisory: it
    // holds back only programs that take it too. The constructor waits until the lock is free.
    explicit FolderLock(const std::string& dir) {
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    // A copy would close the same descriptor twice.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

bool has_byte(std::string_view s, std::string_view bytes) {
    return s.find_first_of(bytes) != std::string_view::npos;
}

// The length is given explicitly because the null byte belongs to the set; built from the literal
// alone, the view would end before it.
const std::string_view kLineBreaks("\r\n\0", 3);

// Accepts only names that classify would read back unchanged. Outer blanks would be trimmed away,
// and "a]b" would come back as "a".
bool valid_section(std::string_view s) {
    return !trim(s).empty() && trim(s) == s && !has_byte(s, kLineBreaks) && !has_byte(s, "]");
}

// A key must not contain '=', which would end it early, nor start with a character that makes
// classify see a header or a comment. The first test also ensures that k is not empty before
// front() is called.
bool valid_key(std::string_view k) {
    return !trim(k).empty() && trim(k) == k && !has_byte(k, kLineBreaks) && !has_byte(k, "=") &&
           k.front() != '[' && k.front() != ';' && k.front() != '#';
}

bool valid_value(std::string_view v) { return !has_byte(v, kLineBreaks); }

}  // namespace

// Only a-z and A-Z are treated as equal; all other bytes must match exactly, so letters outside
// ASCII are case-sensitive in section and key names.
bool iniNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

IniStore::IniStore(std::string path) : path_(std::move(path)) {}

// The first matching key in the first section of that name wins. A missing file, an unreadable one
// and an absent key all give nullopt, and the error text is dropped.
std::optional<std::string> IniStore::get(std::string_view section, std::string_view key) const {
    std::string content, error;
    if (read_file(path_, content, error) != ReadResult::Ok) return std::nullopt;
    std::vector<Line> lines = split_lines(content);
    std::vector<SectionRange> secs = find_sections(lines, section);
    if (secs.empty()) return std::nullopt;
    for (std::size_t i = secs[0].begin; i < secs[0].end; ++i) {
        Parsed p = classify(lines[i]);
        if (p.kind == Kind::Key && iniNamesEqual(p.name, key)) return std::string(p.value);
    }
    return std::nullopt;
}

std::string IniStore::get(std::string_view section, std::string_view key,
                          std::string_view fallback) const {
    std::optional<std::string> v = get(section, key);
    // A key that is present with an empty value returns the empty string, not the fallback.
    return v ? *v : std::string(fallback);
}

bool IniStore::set(std::string_view section, std::string_view key, std::string_view value) {
    lastError_.clear();
    if (!valid_section(section)) {
        lastError_ = "invalid section name";
        return false;
    }
    if (!valid_key(key)) {
        lastError_ = "invalid key name";
        return false;
    }
    if (!valid_value(value)) {
        lastError_ = "a value cannot hold line breaks";
        return false;
    }
    // The folder is taken from the resolved target, so programs that reach one file through
    // different links lock the same folder.
    const std::string target = write_target(path_);
    if (!make_dirs(dir_of(target), lastError_)) return false;
    FolderLock lock(dir_of(target));

    std::string content;
    // Missing is not an error here: content stays empty and the code below builds a new file.
    if (read_file(target, content, lastError_) == ReadResult::Failed) return false;
    std::vector<Line> lines = split_lines(content);
    const std::string eol = dominant_eol(lines);
    std::vector<SectionRange> secs = find_sections(lines, section);

    if (secs.empty()) {
        if (!lines.empty()) {
            // Without this, the new header would be glued to the end of an unterminated last line.
            if (lines.back().eol.empty()) lines.back().eol = eol;
            if (classify(lines.back()).kind != Kind::Blank) lines.push_back({"", eol});
        }
        lines.push_back({"[" + std::string(section) + "]", eol});
        lines.push_back({std::string(key) + "=" + std::string(value), eol});
    } else {
        const SectionRange& s = secs[0];
        std::size_t found = s.end;
        // Starting at the header puts the first key of a section without keys directly below it.
        std::size_t last_key = s.header;
        for (std::size_t i = s.begin; i < s.end; ++i) {
            Parsed p = classify(lines[i]);
            if (p.kind != Kind::Key) continue;
            last_key = i;
            if (iniNamesEqual(p.name, key)) {
                found = i;
                break;
            }
        }
        if (found != s.end) {
            // Keep the key's spelling and indentation, and the blanks after
            // '=', replacing only the value.
            std::string& text = lines[found].text;
            // The '=' is certain to exist, because classify returned Key for this line. For "
            // Name = old", eq is 7 and start is 9, so the first nine characters stay and the new
            // value follows.
            std::size_t eq = text.find('=');
            std::size_t start = eq + 1;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            text = text.substr(0, start) + std::string(value);
        } else {
            if (lines[last_key].eol.empty()) lines[last_key].eol = eol;
            // A new key goes after the section's last key, ahead of blank lines and comments that
            // lead up to the next header. With "[a]", "x=1", "", "[b]", last_key is 1 and the line
            // is inserted at index 2.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_key) + 1,
                         Line{std::string(key) + "=" + std::string(value), eol});
        }
    }
    std::string updated = join_lines(lines);
    // Setting the value a key already has leaves the file untouched, including its modification
    // time.
    if (updated == content && !content.empty()) return true;
    return replace_file(target, updated, lastError_);
}

// Drops every occurrence of the key in every section of that name, where set changes just the
// first. If one duplicate stayed behind in the first section, get would start returning its value.
// Having nothing to remove counts as success and writes nothing.
bool IniStore::remove(std::string_view section, std::string_view key) {
    lastError_.clear();
    const std::string target = write_target(path_);
    std::string content;
    {
        // Nothing to do when the file or its folder is missing.
        struct stat st {};
        if (::stat(dir_of(target).c_str(), &st) != 0) return true;
    }
    FolderLock lock(dir_of(target));
    ReadResult r = read_file(target, content, lastError_);
    if (r == ReadResult::Missing) return true;
    if (r == ReadResult::Failed) return false;
    std::vector<Line> lines = split_lines(content);
    std::vector<SectionRange> secs = find_sections(lines, section);
    std::vector<bool> drop(lines.size(), false);
    bool any = false;
    for (const SectionRange& s : secs) {
        for (std::size_t i = s.begin; i < s.end; ++i) {
            Parsed p = classify(lines[i]);
            if (p.kind == Kind::Key && iniNamesEqual(p.name, key)) {
                drop[i] = true;
                any = true;
            }
        }
    }
    if (!any) return true;
    std::vector<Line> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!drop[i]) kept.push_back(lines[i]);
    return replace_file(target, join_lines(kept), lastError_);
}

// Removes each section of that name from its header up to the next header, so comments and blank
// lines in between go too, even those written just above the following section.
bool IniStore::removeSection(std::string_view section) {
    lastError_.clear();
    const std::string target = write_target(path_);
    {
        struct stat st {};
        if (::stat(dir_of(target).c_str(), &st) != 0) return true;
    }
    FolderLock lock(dir_of(target));
    std::string content;
    ReadResult r = read_file(target, content, lastError_);
    if (r == ReadResult::Missing) return true;
    if (r == ReadResult::Failed) return false;
    std::vector<Line> lines = split_lines(content);
    std::vector<SectionRange> secs = find_sections(lines, section);
    if (secs.empty()) return true;
    std::vector<bool> drop(lines.size(), false);
    for (const SectionRange& s : secs)
        for (std::size_t i = s.header; i < s.end; ++i) drop[i] = true;
    std::vector<Line> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!drop[i]) kept.push_back(lines[i]);
    return replace_file(target, join_lines(kept), lastError_);
}

// Lists names in file order. Repeated headers that differ only in ASCII case appear once, in their
// first spelling.
std::vector<std::string> IniStore::sections() const {
    std::vector<std::string> out;
    std::string content, error;
    if (read_file(path_, content, error) != ReadResult::Ok) return out;
    for (const Line& l : split_lines(content)) {
        Parsed p = classify(l);
        if (p.kind != Kind::Section) continue;
        bool seen = false;
        for (const std::string& s : out) seen = seen || iniNamesEqual(s, p.name);
        if (!seen) out.emplace_back(p.name);
    }
    return out;
}

// Looks at the first section of that name only, as get does, so each key listed here can be
// fetched with get.
std::vector<std::string> IniStore::keys(std::string_view section) const {
    std::vector<std::string> out;
    std::string content, error;
    if (read_file(path_, content, error) != ReadResult::Ok) return out;
    std::vector<Line> lines = split_lines(content);
    std::vector<SectionRange> secs = find_sections(lines, section);
    if (secs.empty()) return out;
    for (std::size_t i = secs[0].begin; i < secs[0].end; ++i) {
        Parsed p = classify(lines[i]);
        if (p.kind != Kind::Key) continue;
        bool seen = false;
        for (const std::string& k : out) seen = seen || iniNamesEqual(k, p.name);
        if (!seen) out.emplace_back(p.name);
    }
    return out;
}

// Tries XDG_CONFIG_HOME, then HOME, then the user database; environment values that are not
// absolute paths are ignored. The result always ends in '/', which settingsPath relies on when it
// appends the name.
std::string settingsDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/norvala/";
    std::string home;
    const char* h = std::getenv("HOME");
    if (h != nullptr && h[0] == '/') {
        home = h;
    } else {
        struct passwd pw {};
        struct passwd* res = nullptr;
        // The strings in pw point into this buffer, so pw_dir is copied into home while the buffer
        // still exists.
        std::vector<char> buf(16384);
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res != nullptr &&
            res->pw_dir != nullptr)
            home = res->pw_dir;
    }
    // Tested before the trailing slashes are stripped: a home of "/" becomes empty below and
    // correctly yields "/.config/norvala/", while an unknown home gives a path relative to the
    // current folder.
    if (home.empty()) return ".config/norvala/";
    while (!home.empty() && home.back() == '/') home.pop_back();
    return home + "/.config/norvala/";
}

std::string settingsPath(std::string_view name) { return settingsDir() + std::string(name); }

}  // namespace norvala
