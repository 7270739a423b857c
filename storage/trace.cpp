/*
 * Builds the text of the trace log and appends it to the trace file. The free functions only
 * format; the lists of lines they return carry no line ends, which Trace::appendLines() adds
 * before handing the text to append(). Writing depends on the on/off switch alone, so callers have
 * to ask detailsAllowed() themselves before passing record contents, and takeDeclarationDue()
 * before passing the declaration.
 */
#include "storage/trace.h"

#include <cstdio>

#include "storage/driver_fields.h"
#include "storage/error_text.h"
#include "storage/file.h"

namespace norvala::storage {
namespace {

// Labels are not stored in the file, so a stored layout may have only names. The result refers to
// one of the arguments; do not keep it beyond their lifetime.
const std::string& labelOf(const std::string& label, const std::string& name) {
    return label.empty() ? name : label;
}

}  // namespace

std::string traceLineHead(std::string_view opName, std::string_view fullName,
                          std::string_view keyName, int keyNumber, unsigned long thread) {
    std::string s(opName);
    s += '(';
    s += fullName;
    if (!keyName.empty()) {
        s += ',';
        s += keyName;
        s += '[' + std::to_string(keyNumber) + ']';
    }
    s += ' ' + std::to_string(thread) + ") ";
    // Only short heads are resized, since resize() would cut a longer one. "GET(a.QBF 1) " has 13
    // characters and gains five blanks.
    if (s.size() < 18) s.resize(18, ' ');
    return s;
}

std::string traceLine(std::string_view opName, std::string_view fullName, std::string_view keyName,
                      int keyNumber, unsigned long thread, int code,
                      std::string_view fileErrorMessage, int64_t elapsedMicros) {
    std::string s = traceLineHead(opName, fullName, keyName, keyNumber, thread);
    if (code == 90) {
        s += "File Error: ";
        s += fileErrorMessage;
        s += ' ';
    } else if (code != 0) {
        s += "Error: " + errorText(code) + ' ';
    }
    // A negative time would put a minus sign in both parts of the number, as in "-1.-50".
    if (elapsedMicros < 0) elapsedMicros = 0;
    // Hundredths are cut, not rounded: 1239999 microseconds give 123 and print as 1.23.
    long centis = static_cast<long>(elapsedMicros / 10000);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Time Taken: %ld.%02ld secs\n", centis / 100, centis % 100);
    s += buf;
    return s;
}

std::vector<std::string> traceDeclarationLines(const TraceDeclaration& d, const TableDef& def) {
    std::vector<std::string> out;
    std::string file = "FILE,DRIVER('" + d.driverName + "'";
    if (!d.options.empty()) file += ",'" + d.options + "'";
    file += ")";
    // The stars are fixed, so not even the owner's length shows.
    if (d.ownerSet) file += ",OWNER(******)";
    file += ",NAME('" + d.fullName + "')";
    if (d.create) file += ",CREATE";
    if (d.encrypt) file += ",ENCRYPT";
    if (d.reclaim) file += ",RECLAIM";
    if (d.thread) file += ",THREAD";
    out.push_back(file);
    for (const auto& k : def.keys) {
        std::string s = k.has(key_attr::Index) || k.has(key_attr::DynamicIndex) ? "INDEX(" : "KEY(";
        for (size_t i = 0; i < k.components.size(); ++i) {
            if (i) s += ',';
            const auto& c = k.components[i];
            s += c.descending ? '-' : '+';
            // A component may name a field the layout lacks; it shows as '?' instead of reading
            // past the vector.
            if (c.field < def.fields.size())
                s += labelOf(def.fields[c.field].label, def.fields[c.field].name);
            else
                s += '?';
        }
        s += ')';
        if (k.has(key_attr::Dup)) s += ",DUP";
        if (k.has(key_attr::Opt)) s += ",OPT";
        if (k.has(key_attr::NoCase)) s += ",NOCASE";
        if (k.has(key_attr::Primary)) s += ",PRIMARY";
        // No label is printed for a key, so one with an empty label is still identified by its
        // name here.
        if (!k.name.empty() && k.name != k.label) s += ",NAME(" + k.name + ")";
        out.push_back(s);
    }
    for (const auto& m : def.memos) {
        std::string s = m.isBlob() ? std::string("BLOB") : "MEMO(" + std::to_string(m.size) + ")";
        if (!m.name.empty() && m.name != m.label) s += ",NAME(" + m.name + ")";
        if (m.attributes & memo_attr::Binary) s += ",BINARY";
        out.push_back(s);
    }
    out.push_back("RECORD");
    for (const auto& f : def.fields) {
        std::string s = labelOf(f.label, f.name) + " " + fieldTypeName(f.type);
        // Packed digits take half a byte each and the sign takes one half: 4 bytes with 2 places
        // print as (7,2).
        if (f.type == FieldType::Decimal || f.type == FieldType::PDecimal)
            s += "(" + std::to_string(f.elementSize * 2 - 1) + "," + std::to_string(f.places) + ")";
        else if (f.type == FieldType::String || f.type == FieldType::CString ||
                 f.type == FieldType::PString)
            s += "(" + std::to_string(f.elementLength) + ")";
        if (f.elements > 1) s += ",DIM(" + std::to_string(f.elements) + ")";
        if (f.overlay) s += ",OVER";
        // With an empty label the line already starts with the name, so NAME is not repeated.
        if (!f.name.empty() && !f.label.empty() && f.name != f.label) s += ",NAME(" + f.name + ")";
        out.push_back(s);
    }
    out.push_back("END");
    return out;
}

std::vector<std::string> traceRecordLines(const TableDef& def, const uint8_t* record,
                                          size_t recordSize, const std::vector<std::string>& memos) {
    std::vector<std::string> out;
    // Texts are matched to memos by position. A BLOB prints nothing but still uses up its place,
    // so the caller must keep a slot for it.
    for (size_t i = 0; i < def.memos.size() && i < memos.size(); ++i) {
        const auto& m = def.memos[i];
        if (m.isBlob()) continue;
        out.push_back(labelOf(m.label, m.name) + "=" + memos[i]);
    }
    auto names = fieldColumnNames(def);
    auto values = fieldColumnValues(def, record, recordSize);
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) out.push_back(names[i] + "=" + values[i]);
    return out;
}

std::vector<std::string> traceKeyLines(const TableDef& def, const KeyDef& key, const uint8_t* record,
                                       size_t recordSize) {
    std::vector<std::string> out;
    for (const auto& c : key.components) {
        if (c.field >= def.fields.size()) continue;
        const auto& f = def.fields[c.field];
        // Element 0 stands for the whole component, so a field with DIM shows just its first
        // element.
        out.push_back(labelOf(f.label, f.name) + "=" + fieldElementText(f, record, recordSize, 0));
    }
    return out;
}

void Trace::configure(const TraceSettings& s, bool encrypted, std::string_view driverOptions) {
    on_ = s.profile;
    file_ = s.traceFile.empty() ? std::string(kDefaultTraceFile) : s.traceFile;
    details_ = s.details && (!encrypted || hasDriverOption(driverOptions, kAllowDetailsOption));
    // A newly configured handle owes its declaration again.
    declared_ = false;
}

void Trace::setFile(std::string_view name) {
    if (name.empty()) {
        // The old file name stays in place, and neither branch touches the details switch or makes
        // the declaration due again.
        on_ = false;
        return;
    }
    on_ = true;
    file_ = std::string(name.substr(0, kMaxTraceFileName));
}

void Trace::append(std::string_view text) {
    // While tracing is off, the file is not even created.
    if (!on_ || text.empty()) return;
    FileSystem& fs = fs_ ? *fs_ : posixFileSystem();
    OpenMode mode;
    mode.write = true;
    mode.create = true;
    // Other processes trace into the same file: each text is appended in
    // one write at the end as it is then, never over another's line.
    mode.append = true;
    int error = 0;
    auto f = fs.open(file_, mode, &error);
    if (!f) return;
    uint64_t end = 0;
    if (f->size(&end) != 0) return;
    f->write(end, text.data(), text.size());
}

void Trace::appendLines(const std::vector<std::string>& lines) {
    // Joined first so that a block goes out in one write and stays together. An empty list ends as
    // an empty text, which append() ignores.
    std::string all;
    for (const auto& l : lines) {
        all += l;
        all += '\n';
    }
    append(all);
}

bool Trace::takeDeclarationDue() {
    if (declared_) return false;
    // Marked as done on asking, not on writing: a caller that gets true must write the declaration
    // then, or it is lost until the next configure().
    declared_ = true;
    return true;
}

}  // namespace norvala::storage
