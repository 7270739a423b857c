/*
 * Parses the driver's textual settings and keeps the process-wide page cache limit in step with
 * them. Option strings and SEND commands are split by plain scanning, while trace and cache
 * settings come from one INI section. A cache size reaches PageCache from the settings file or
 * from SEND, and both routes share the parser and the gCacheSizeSettled flag. Whichever route
 * settles the size first stops the file from being applied later, until the setting is reset.
 */
#include "storage/options.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "base/ini.h"
#include "storage/page_cache.h"

namespace norvala::storage {
namespace {

bool istartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

// The result is an own copy, so it may outlive the text behind the view; text of blanks alone
// gives an empty string.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // The range test comes first because toupper depends on the locale for bytes from 0x80 up;
        // those match only when identical.
        if (x != y && !(x < 0x80 && y < 0x80 && std::toupper(x) == std::toupper(y))) return false;
    }
    return true;
}

// Collects characters in cur and emits it at each unquoted separator. For example, /A=1,/B "x/y"
// gives "/A=1" and "/B x/y".
std::vector<std::string> splitDriverOptions(std::string_view options) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    auto flush = [&] {
        std::string t = trim(cur);
        // A slash with nothing but blanks behind it is no option and is dropped like an empty
        // piece.
        if (!t.empty() && t != "/") out.push_back(t);
        cur.clear();
    };
    for (char c : options) {
        if (c == '"') {
            // The quoted state outlasts separators, so after an unpaired quote the rest of the
            // string is one piece.
            quoted = !quoted;
            continue;
        }
        if (!quoted && c == ',') {
            flush();
            continue;
        }
        if (!quoted && c == '/') {
            flush();
            // Unlike the comma, the slash belongs to the option it starts, so it goes back in
            // after the flush.
            cur.push_back('/');
            continue;
        }
        cur.push_back(c);
    }
    flush();
    return out;
}

// Whole options are compared, so "/X=1" does not count as "/X".
bool hasDriverOption(std::string_view options, std::string_view option) {
    for (const auto& o : splitDriverOptions(options))
        if (equalsIgnoringAsciiCase(o, option)) return true;
    return false;
}

// The first test that matches decides, so the order matters: "FLAGS=TCF" is a Tcf command without
// a value, not a Flags command.
SendCommand parseSendCommand(std::string_view command) {
    SendCommand c;
    if (size_t p = command.find("TCF"); p != std::string_view::npos) {
        c.kind = SendCommand::Kind::Tcf;
        std::string_view rest = command.substr(p + 3);
        // The "=" must follow at once here; the other assignments allow spaces before it.
        if (!rest.empty() && rest.front() == '=') {
            c.assigns = true;
            c.value = trim(rest.substr(1));
        }
        return c;
    }
    // Expects the command to start with word, which the callers have just checked. Other text
    // before an "=" leaves assigns false, so "FULLBUILD ON" counts as no assignment.
    auto assignment = [&](std::string_view word) {
        std::string_view rest = command.substr(word.size());
        size_t i = 0;
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i < rest.size() && rest[i] == '=') {
            c.assigns = true;
            c.value = trim(rest.substr(i + 1));
        }
    };
    if (istartsWith(command, "FULLBUILD")) {
        c.kind = SendCommand::Kind::FullBuild;
        assignment("FULLBUILD");
        return c;
    }
    if (istartsWith(command, "CACHESIZE")) {
        c.kind = SendCommand::Kind::CacheSize;
        assignment("CACHESIZE");
        return c;
    }
    if (istartsWith(command, "FLAGS")) {
        c.kind = SendCommand::Kind::Flags;
        assignment("FLAGS");
        return c;
    }
    if (size_t p = command.find("PNM="); p != std::string_view::npos) {
        c.kind = SendCommand::Kind::NextTable;
        std::string_view rest = command.substr(p + 4);
        // The table name runs to the next blank or option separator.
        size_t e = 0;
        while (e < rest.size() && rest[e] != ' ' && rest[e] != ',' && rest[e] != '/') ++e;
        // assigns stays false for this kind; the name alone carries the request, and it is empty
        // when a separator follows directly.
        c.value = std::string(rest.substr(0, e));
        return c;
    }
    if (equalsIgnoringAsciiCase(trim(command), "REGISTER")) {
        c.kind = SendCommand::Kind::Register;
        return c;
    }
    return c;
}

std::string engineSettingsPath() { return settingsPath("quillbay.ini"); }

namespace {

// A profile integer: optional sign and leading digits; anything else reads 0.
long profileInt(const IniStore& ini, const char* key) {
    auto v = ini.get(kTraceSection, key);
    if (!v) return 0;
    std::string t = trim(*v);
    size_t i = 0;
    bool neg = false;
    // Steps over the sign whichever it is, but only a minus sets neg.
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    long n = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
        // Stops before the value can overflow a 32-bit long: n is at most 100000000 before the
        // last step, hence at most 1000000009 after it.
        if (n > 100000000) break;
        n = n * 10 + (t[i] - '0');
    }
    return neg ? -n : n;
}

}  // namespace

TraceSettings readTraceSettings(const std::string& iniPath) {
    IniStore ini(iniPath);
    TraceSettings s;
    // Any number but zero switches it on; a word such as "yes" reads as 0 and leaves it off.
    s.profile = profileInt(ini, "Profile") != 0;
    s.details = profileInt(ini, "Details") != 0;
    std::string file = trim(ini.get(kTraceSection, "TraceFile", ""));
    if (file.size() > kMaxTraceFileName) file.resize(kMaxTraceFileName);
    s.traceFile = file.empty() ? std::string(kDefaultTraceFile) : file;
    return s;
}

TraceSettings currentTraceSettings() { return readTraceSettings(engineSettingsPath()); }

// Reads digits, then blanks, then at most one unit letter: "64 m" gives n = 64 and shift = 20,
// hence 67108864. *bytes is written only on success.
bool parseCacheSize(std::string_view text, uint64_t* bytes) {
    const std::string t = trim(text);
    size_t i = 0;
    uint64_t n = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
        const uint64_t d = uint64_t(t[i] - '0');
        // Tested before the multiplication, since unsigned arithmetic would wrap silently.
        if (n > (UINT64_MAX - d) / 10) return false;
        n = n * 10 + d;
    }
    if (i == 0) return false;
    while (i < t.size() && t[i] == ' ') ++i;
    unsigned shift = 0;
    if (i < t.size()) {
        switch (std::toupper(static_cast<unsigned char>(t[i]))) {
            case 'K': shift = 10; break;
            case 'M': shift = 20; break;
            case 'G': shift = 30; break;
            default: return false;
        }
        // The unit must be the last character, so "64MB" is refused.
        if (++i != t.size()) return false;
    }
    // Bits shifted out at the top would be lost, so n must fit in what the shift leaves of 64
    // bits.
    if (shift && n > (UINT64_MAX >> shift)) return false;
    *bytes = n << shift;
    return true;
}

std::string formatCacheSize(uint64_t bytes) {
    // Zero divides by every unit and would otherwise come out as "0G".
    if (bytes == 0) return "0";
    static constexpr struct {
        unsigned shift;
        char unit;
    } kUnits[] = {{30, 'G'}, {20, 'M'}, {10, 'K'}};
    // Runs from the largest unit down, so the first exact divisor wins: 1572864 is no multiple of
    // G or M but gives "1536K".
    for (const auto& u : kUnits)
        if (bytes % (uint64_t(1) << u.shift) == 0) return std::to_string(bytes >> u.shift) + u.unit;
    return std::to_string(bytes);
}

CacheSizeSetting readCacheSizeSetting(const std::string& iniPath) {
    IniStore ini(iniPath);
    CacheSizeSetting s;
    auto v = ini.get(kTraceSection, kCacheSizeKey);
    if (!v) return s;
    s.text = trim(*v);
    // A blank value counts as a missing one: not present, yet valid, with 0 bytes.
    if (s.text.empty()) return s;
    s.present = true;
    s.valid = parseCacheSize(s.text, &s.bytes);
    if (!s.valid) s.bytes = 0;
    return s;
}

namespace {

// Whether the process's size is settled: read from the settings file, or
// given by SEND.
bool gCacheSizeSettled = false;

std::string badSizeNote(std::string_view name, std::string_view text) {
    return std::string(name) + "=" + std::string(text) +
           " ignored: a size is bytes, or a number followed by K, M or G\n";
}

}  // namespace

std::string applyCacheSizeSettingOnce() {
    if (gCacheSizeSettled) return {};
    // Set before the file is read, so a bad value is reported once and not for each later table
    // handle.
    gCacheSizeSettled = true;
    const CacheSizeSetting s = readCacheSizeSetting(engineSettingsPath());
    if (!s.valid) return badSizeNote(kCacheSizeKey, s.text);
    // A missing value arrives here as 0 and so selects the page-count limits.
    PageCache::setByteLimit(s.bytes);
    return {};
}

std::string sendCacheSize(const SendCommand& command, std::string* traceNote) {
    const std::string before = formatCacheSize(PageCache::byteLimit());
    if (!command.assigns) return before;
    uint64_t bytes = 0;
    // An empty value skips the parser and leaves bytes at 0.
    if (!command.value.empty() && !parseCacheSize(command.value, &bytes)) {
        if (traceNote) *traceNote = badSizeNote("CACHESIZE", command.value);
        return before;
    }
    // Reached only by an accepted assignment; a query or a bad size leaves the settings file free
    // to apply later.
    gCacheSizeSettled = true;
    PageCache::setByteLimit(bytes);
    return before;
}

void resetCacheSizeSetting() {
    gCacheSizeSettled = false;
    PageCache::setByteLimit(0);
}

}  // namespace norvala::storage
