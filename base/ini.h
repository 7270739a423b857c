// The INI store: classic profile files of sections in square brackets and
// key=value lines.
//
// - Section and key names are compared without regard to ASCII letter case.
// - Values are plain text: everything after the first '=' up to the end of
//   the line, with the surrounding blanks trimmed. Commas, semicolons and
//   backslashes inside a value are part of it.
// - A write changes only the line it must change (or adds one); every other
//   byte of the file (other sections, comments, blank lines, order, line
//   endings, even lines that make no sense) stays as it was.
// - Each write replaces the file atomically: a temporary file in the same
//   folder is written, synced and renamed over the old one, so a crash leaves
//   either the old or the new file, never a half-written one.
// - Every call reads the file afresh, so several stores (or programs) on one
//   file see each other's writes. Read-modify-write cycles are serialised
//   between processes by a lock on the file's folder.
// - A file that is missing or cannot be read reads as empty. A write never
//   destroys a file it could not read: it fails instead.
//
// No Qt here: the engine reads its trace settings through this store too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvala {

class IniStore {
public:
    // Files larger than this are not settings files; they read as empty and
    // are never rewritten.
    static constexpr std::size_t kMaxFileSize = 4u << 20;

    explicit IniStore(std::string path);

    const std::string& path() const { return path_; }

    // The value of key in section, or nothing when the section or the key is
    // missing (or the file cannot be read). Of duplicate sections or keys the
    // first one counts.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // The value, or fallback when it is missing.
    std::string get(std::string_view section, std::string_view key,
                    std::string_view fallback) const;

    // Sets key in section to value, adding the key (at the end of the
    // section) or the section (at the end of the file) when missing. Creates
    // the file and its folder when missing. Returns false, leaving the file
    // untouched, when a name or the value cannot be stored (line breaks, NUL
    // bytes, '=' or a leading '[' or ';' in a key, ']' in a section name,
    // empty names), when the existing file cannot be read, or when writing
    // fails; lastError() then says why.
    bool set(std::string_view section, std::string_view key, std::string_view value);

    // Removes key from section (every copy of it). Returns true when the file
    // now holds no such key (also when it never did).
    bool remove(std::string_view section, std::string_view key);

    // Removes the whole section (header, its keys and the comments inside it).
    bool removeSection(std::string_view section);

    // The section names, in file order, each once (first spelling).
    std::vector<std::string> sections() const;

    // The key names of a section, in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;

    // Why the last failing set/remove failed (empty after a success).
    const std::string& lastError() const { return lastError_; }

private:
    std::string path_;
    std::string lastError_;
};

// True when a and b are equal ignoring ASCII letter case.
bool iniNamesEqual(std::string_view a, std::string_view b);

// The folder of the program's settings files, ending in '/':
// $XDG_CONFIG_HOME/norvala/ when that variable holds an absolute path,
// otherwise $HOME/.config/norvala/ (the user database's home when HOME is
// unset). It is not created here; the first write creates it.
std::string settingsDir();

// settingsDir() + name, for example settingsPath("norvala.INI").
std::string settingsPath(std::string_view name);

}  // namespace norvala
