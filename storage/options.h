#pragma once
// The driver's configuration: the options string of a table's DRIVER
// declaration, the SEND commands, and the trace settings of the section
// "RTQUILLBAY" in the engine's settings file.
#include <string>
#include <string_view>
#include <vector>

namespace norvala::storage {

// Compares two names without regard to the case of ASCII letters; other
// bytes must be equal. Option names, SEND values, control file names and
// key names given on a command line compare so.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Splits a driver options string into its options. Options begin with "/";
// a "," also separates them; double quotes protect separators (the quotes
// themselves are dropped). Each option keeps its leading "/"; surrounding
// blanks are trimmed and empty pieces dropped.
std::vector<std::string> splitDriverOptions(std::string_view options);

// True when the options string holds the option (written with its leading
// "/", e.g. "/ALLOWDETAILS"), compared without regard to case.
bool hasDriverOption(std::string_view options, std::string_view option);

inline constexpr std::string_view kAllowDetailsOption = "/ALLOWDETAILS";

// A SEND command as the driver recognises it.
struct SendCommand {
    enum class Kind {
        None,       // matches no command: returns nothing
        Tcf,        // the explicit control file name
        FullBuild,  // full build switch
        Flags,      // the table's free value
        CacheSize,  // the page caches' limit in bytes (process-wide)
        NextTable,  // "PNM=": the table after the named one
        Register,   // the registration record's address
    };
    Kind kind = Kind::None;
    bool assigns = false;  // "=" and a value follow (Tcf, FullBuild, Flags, CacheSize)
    std::string value;     // the text after "=" (for NextTable: the table name)
};

// Recognition, in this order: "TCF" anywhere (case counts); "FULLBUILD" at
// the start (case does not count); "CACHESIZE" at the start (case does not
// count); "FLAGS" at the start (case does not count); "PNM=" anywhere (case
// counts); "REGISTER" (case does not count).
SendCommand parseSendCommand(std::string_view command);

// Trace settings, section "RTQUILLBAY".
struct TraceSettings {
    bool profile = false;                 // "Profile": trace every table handle built from now on
    std::string traceFile = "QUILLBAY.LOG";  // "TraceFile"; empty means the default
    bool details = false;                 // "Details"
};

inline constexpr const char* kDefaultTraceFile = "QUILLBAY.LOG";
inline constexpr const char* kTraceSection = "RTQUILLBAY";
inline constexpr size_t kMaxTraceFileName = 260;

// Reads the trace settings from an INI file; a missing file or key gives the
// defaults. An over-long "TraceFile" value is cut at 260 characters.
TraceSettings readTraceSettings(const std::string& iniPath);

// The engine's settings file: "quillbay.ini" in the program's settings
// folder ($XDG_CONFIG_HOME/norvala, else $HOME/.config/norvala).
std::string engineSettingsPath();

// readTraceSettings(engineSettingsPath()).
TraceSettings currentTraceSettings();

// ---- The page caches' size ("CacheSize", SEND "CACHESIZE=") ------------
//
// One limit for the process: the memory the clean cached pages of each open
// file may hold, in bytes (PageCache::setByteLimit). 0, the default, keeps
// the limits of 20 and 100 clean pages per file.

// A size: decimal digits, optionally followed by the unit K, M or G (either
// case; 1024, 1024^2, 1024^3), blanks around it allowed. False for anything
// else (signs, fractions, other units, a value beyond 64 bits).
bool parseCacheSize(std::string_view text, uint64_t* bytes);
// The size in the largest unit that divides it exactly: "64M", "1536K",
// "1000"; "0" for no limit in bytes.
std::string formatCacheSize(uint64_t bytes);

inline constexpr const char* kCacheSizeKey = "CacheSize";

// The "CacheSize" value of the section "RTQUILLBAY" in an INI file.
struct CacheSizeSetting {
    bool present = false;  // a value that is not blank
    bool valid = true;     // present and parsed (or not present)
    uint64_t bytes = 0;
    std::string text;      // the value as written, trimmed
};
CacheSizeSetting readCacheSizeSetting(const std::string& iniPath);

// Reads "CacheSize" from the engine's settings file once per process, when
// the first table handle is built, and applies it, unless SEND gave the
// process a size before. Later table handles read it no more: the size
// stays what the file said or SEND last set. Returns a line for the trace
// when the value is bad (it is then ignored and the limit stays as it
// was), else an empty string.
std::string applyCacheSizeSettingOnce();
// SEND "CACHESIZE" and "CACHESIZE=size": returns the size before the change
// (formatCacheSize). A bad size changes nothing; *traceNote then receives a
// line for the trace. An empty size returns to the page-count limits.
std::string sendCacheSize(const SendCommand& command, std::string* traceNote);
// Forgets that the size was settled and returns to the page-count limits,
// so that the next table handle reads the settings file again.
void resetCacheSizeSetting();

}  // namespace norvala::storage
