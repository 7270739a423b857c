// SEND commands, the properties of tables, keys, fields and memos, the BLOB
// operations and CLEAR.
#include <cctype>
#include <cstring>
#include <limits>

#include "storage/driver_internal.h"
#include "storage/driver_fields.h"
#include "storage/driver_registration.h"
#include "storage/errors.h"
#include "storage/options.h"
#include "storage/txn_physical.h"

namespace norvala::storage {
namespace driver_detail {
namespace {

namespace prop {
// Numbers passed in CallArgs::property. One number can apply to several targets, and each target
// has its own switch: FullName is answered for tables, fields, memos and keys, while Components is
// answered for keys alone. A number the target does not know yields an empty answer and no error.
inline constexpr int Transaction = 29441;
inline constexpr int TraceText = 29442;
inline constexpr int TraceFile = 29443;
inline constexpr int BuildEvents = 29446;
inline constexpr int DriverName = 29453;
inline constexpr int KeyCount = 29455;
inline constexpr int BlobCount = 29456;
inline constexpr int MemoCount = 29457;
inline constexpr int FieldCount = 29458;
inline constexpr int Encrypt = 29459;
inline constexpr int Options = 29460;
inline constexpr int Owner = 29461;
inline constexpr int FullName = 29462;  // also: external name of a field, key or memo
inline constexpr int Label = 29463;
inline constexpr int Oem = 29464;
inline constexpr int Reclaim = 29465;
inline constexpr int Components = 29466;
inline constexpr int DupOrIndex = 29467;
inline constexpr int Opt = 29468;
inline constexpr int NoCase = 29469;
inline constexpr int Primary = 29470;
inline constexpr int ComponentField = 29471;
inline constexpr int ComponentAscending = 29472;
inline constexpr int Binary = 29473;
inline constexpr int Places = 29474;
inline constexpr int Elements = 29475;
inline constexpr int Overlays = 29476;
inline constexpr int Details = 29481;
inline constexpr int KindName = 31745;  // key: "INDEX" or "KEY"; field: type name
// memoProperty treats this number and the next one alike, for reading and for setting.
inline constexpr int MemoText = 31744;
inline constexpr int MemoText2 = 31935;
inline constexpr int Thread = 31893;
inline constexpr int Size = 31929;
inline constexpr int Create = 31942;
}  // namespace prop

// False is an empty string and not "0", so a property that is off reads the same as one that is
// not supported.
std::string flag(bool on) { return on ? "1" : ""; }

// A decimal number; false when the text holds none.
bool parseNumber(std::string_view s, int64_t* out) {
    // Skips leading spaces, accepts one sign and stops at the first character that is no digit: "
    // -12abc" gives -12, while "- 5" and "" are refused. *out is written only on success, so
    // callers may preset a default.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // The cast matters: isdigit is undefined for negative values, which a plain char above 127 can
    // be.
    if (i >= s.size() || !std::isdigit(uint8_t(s[i]))) return false;
    int64_t n = 0;
    for (; i < s.size() && std::isdigit(uint8_t(s[i])); ++i) {
        // Checked before multiplying, so n * 10 + 9 can never overflow. The limit works out at
        // 922337203685477579, which makes 9223372036854775799 the largest number accepted; the few
        // above it are refused although they would fit.
        if (n > (std::numeric_limits<int64_t>::max() - 9) / 10) return false;
        n = n * 10 + (s[i] - '0');
    }
    *out = neg ? -n : n;
    return true;
}

// Index of the n-th MEMO (1-based, BLOBs not counted) in the memo list.
int memoIndex(const TableDef& def, int64_t n) {
    // With the list MEMO, BLOB, MEMO, n = 2 gives index 2, since the BLOB is passed over. n = 3
    // gives -1, as does any n below 1.
    int64_t seen = 0;
    for (size_t i = 0; i < def.memos.size(); ++i) {
        if (def.memos[i].isBlob()) continue;
        if (++seen == n) return int(i);
    }
    return -1;
}

// The 1-based number of the field that field i lies over, 0 for none.
int overlaidField(const TableDef& def, size_t i) {
    // Looks only at earlier fields that are not overlays themselves, and the first whose bytes
    // contain the start of field i wins. With fields at offset 0 (size 4) and offset 4 (size 20),
    // an overlay starting at 6 gives 2.
    const FieldDef& f = def.fields[i];
    if (!f.overlay) return 0;
    for (size_t j = 0; j < i; ++j) {
        const FieldDef& g = def.fields[j];
        if (g.overlay) continue;
        // A field of size 0 counts as one byte long, so an overlay starting at the same offset
        // still finds it.
        if (g.offset <= f.offset && f.offset < g.offset + std::max<uint16_t>(g.size, 1)) return int(j + 1);
    }
    return 0;
}

// Runs a SEND command: its answer goes to out; the result is 0, or the
// error of a change the command could not make (out then still gives the
// value before it).
int sendCommand(FileObject& f, TableHandle& h, const std::string& command, std::string& out) {
    out.clear();
    SendCommand c = parseSendCommand(command);
    // Both conditions are needed, as the handle may have a table object while the file's state
    // does not say open. Commands that need an open table answer with an empty string and 0 when
    // this is false, not with an error.
    bool open = h.table && f.has(file_state::Open);
    switch (c.kind) {
        case SendCommand::Kind::None:
            return 0;
        case SendCommand::Kind::Tcf: {
            TransactionList& list = TransactionList::process();
            out = c.assigns ? list.setExplicitControlFile(c.value) : list.explicitControlFile();
            return 0;
        }
        case SendCommand::Kind::FullBuild: {
            // The answer is formed before the assignment, so the caller gets the previous setting.
            // Any assigned value other than ON, in whatever letter case, switches it off.
            out = h.fullBuild ? "ON" : "OFF";
            if (c.assigns) h.fullBuild = equalsIgnoringAsciiCase(c.value, "ON");
            return 0;
        }
        case SendCommand::Kind::CacheSize: {
            std::string note;
            out = sendCacheSize(c, &note);
            if (!note.empty() && h.trace.on()) h.trace.append(note);
            return 0;
        }
        case SendCommand::Kind::Flags: {
            if (!open) return 0;
            Table& t = *h.table;
            Counter counter;
            // The whole counter is read even for an assignment, because the write below puts back
            // all of it with just one part replaced.
            if (int e = readCounter(t.file(), t.number(), kTableCounter, &counter)) return e;
            out = std::to_string(counter.second);
            int64_t n = 0;
            if (c.assigns && parseNumber(c.value, &n)) {
                // Only the low 32 bits are kept, so assigning "-1" stores 4294967295. A value
                // without a number never gets here and leaves the counter alone.
                counter.second = uint32_t(n);
                if (!t.file().writing())
                    if (int e = t.file().beginWriting()) return e;
                // Made durable by the commit rule after the call, whose
                // error the call returns as well.
                return writeCounter(t.file(), t.number(), kTableCounter, counter);
            }
            return 0;
        }
        case SendCommand::Kind::NextTable: {
            if (!open) return 0;
            Bytes key = tableNameKey(upperTableName(c.value));
            std::optional<Entry> e;
            if (int rc = h.table->file().findNext(key, e)) return rc;
            // An entry whose key begins with another kind byte is not a table name. The answer
            // then stays empty, which tells the caller that no further name was found.
            if (!e || e->key.empty() || uint8_t(e->key[0]) != kTableNameKind) return 0;
            // Drops the kind byte, leaving the name as it is stored in the key.
            out = e->key.substr(1);
            return 0;
        }
        case SendCommand::Kind::Register:
            if (!open) h.discardMe = true;
            // The answer is the address of the registration object written as a decimal number, so
            // it means something only inside this process.
            out = std::to_string(reinterpret_cast<uintptr_t>(&driverRegistration()));
            return 0;
    }
    return 0;
}

// Reads or sets a property of the table as a whole. Setting a property that can only be read is
// accepted and ignored with result 0, so a zero result does not prove that something changed.
int tableProperty(FileObject& f, TableHandle& h, int property, bool set, const std::string& v, std::string& out) {
    const TableDef& def = h.def;
    // def.memos lists MEMOs and BLOBs together, so the two counts are separated here: 5 entries of
    // which 2 are BLOBs give BlobCount 2 and MemoCount 3.
    size_t blobs = 0;
    for (const auto& m : def.memos) blobs += m.isBlob() ? 1 : 0;
    bool open = h.table && f.has(file_state::Open);
    switch (property) {
        case prop::Transaction:
            // Reading works on a closed file too; only setting needs an open table, because it
            // joins or leaves through the table's file.
            if (!set) {
                out = std::to_string(f.transaction);
                return 0;
            }
            if (!open) return err::FileNotOpen;
            {
                int64_t n = 0;
                // Text without a number counts as 0, and 0 joins like a positive number does. Only
                // a negative value leaves the transaction, after which the property reads 0.
                if (!parseNumber(v, &n)) n = 0;
                if (n < 0) {
                    txnLeave(h.table->file());
                    f.transaction = 0;
                    return 0;
                }
                f.transaction = int(n);
                return txnJoin(h.table->file());
            }
        case prop::TraceText:
            // Text sent while tracing is off is dropped without an error. Reading this property
            // gives an empty string.
            if (set && h.trace.on()) h.trace.append(v + "\n");
            return 0;
        case prop::TraceFile:
            if (set)
                h.trace.setFile(v);
            else if (h.trace.on())
                out = h.trace.fileName();
            return 0;
        case prop::BuildEvents:
            if (set) {
                // Zero, or text without a number, always switches the events off. Any other value
                // flips the switch, so sending the same non-zero value twice ends where it began.
                int64_t g = 0;
                if (!parseNumber(v, &g)) g = 0;
                if (g == 0) {
                    h.buildEventsAsked = false;
                } else {
                    h.buildEventsAsked = !h.buildEventsAsked;
                    // Keeps the argument of buildProgressMask within 1 to 100: -5 becomes 1 and
                    // 250 becomes 100.
                    if (g < 0) g = 1;
                    if (g > 100) g = 100;
                    h.progressMask = buildProgressMask(int(g));
                }
            }
            return 0;
        case prop::DriverName:
            if (!set) out = "QUILLBAY";
            return 0;
        case prop::KeyCount:
            if (!set) out = std::to_string(def.keys.size());
            return 0;
        case prop::BlobCount:
            if (!set) out = std::to_string(blobs);
            return 0;
        case prop::MemoCount:
            if (!set) out = std::to_string(def.memos.size() - blobs);
            return 0;
        case prop::FieldCount:
            if (!set) out = std::to_string(def.fields.size());
            return 0;
        case prop::Encrypt:
            if (!set) out = flag(h.attributes & file_attr::Encrypt);
            return 0;
        case prop::Options:
            if (set) {
                // The value goes to the handle, which later reads use, and to the optional in the
                // FileObject. Setting an empty text still fills that optional, which keeps it
                // distinct from never having been set. Owner and FullName below follow the same
                // pattern.
                h.options = v;
                DriverAccess::fixedOptions(f) = v;
            } else {
                out = h.options;
            }
            return 0;
        case prop::Owner:
            if (set) {
                h.owner = v;
                DriverAccess::fixedOwner(f) = v;
            } else {
                out = h.owner;
            }
            return 0;
        case prop::FullName:
            if (set) {
                h.fullName = v;
                DriverAccess::fixedName(f) = v;
            } else {
                out = h.fullName;
            }
            return 0;
        case prop::Oem: {
            // A table object's own setting takes precedence; the attribute bit of the handle
            // answers only while there is none.
            bool oem = h.table ? h.table->oem() : (h.attributes & file_attr::Oem) != 0;
            if (!set) out = flag(oem);
            return 0;
        }
        case prop::Reclaim:
            if (!set) out = flag(h.attributes & file_attr::Reclaim);
            return 0;
        case prop::Details:
            if (set) {
                int64_t n = 0;
                // Text without a number turns details off, the same as "0".
                h.trace.setDetailsAllowed(parseNumber(v, &n) && n != 0);
            } else {
                out = flag(h.trace.detailsAllowed());
            }
            return 0;
        case prop::Thread:
            if (!set) out = flag(h.attributes & file_attr::Thread);
            return 0;
        case prop::Create:
            if (!set) out = flag(h.attributes & file_attr::Create);
            return 0;
        default:
            return 0;
    }
}

// i is a zero-based index that the caller has already checked against h.def.fields. Setting
// affects the external name only, and only in the handle's definition; other properties are
// ignored with result 0.
int fieldProperty(TableHandle& h, size_t i, int property, bool set, const std::string& v, std::string& out) {
    FieldDef& fd = h.def.fields[i];
    if (set) {
        if (property == prop::FullName) fd.name = v;
        return 0;
    }
    switch (property) {
        case prop::FullName:
            // The external name is reported only when it differs from a label that exists. Name
            // "CUST_ID" with label "CustId" answers "CUST_ID"; without a label the answer is
            // empty, and Label gives the name instead.
            out = (!fd.label.empty() && fd.name != fd.label) ? fd.name : std::string();
            break;
        case prop::Label:
            out = fd.label.empty() ? fd.name : fd.label;
            break;
        case prop::Places:
            // Other types leave the answer empty, which differs from a decimal with no places,
            // whose answer is "0".
            if (fd.type == FieldType::Decimal || fd.type == FieldType::PDecimal) out = std::to_string(fd.places);
            break;
        case prop::Elements:
            // A field that is no array answers "0", whether its definition says 0 or 1; an array
            // of 12 answers "12".
            out = std::to_string(fd.elements <= 1 ? 0 : fd.elements);
            break;
        case prop::Overlays:
            out = std::to_string(overlaidField(h.def, i));
            break;
        case prop::KindName:
            out = fieldTypeName(fd.type);
            break;
        case prop::Size:
            // The size covers all elements of an array: 5 elements of 4 bytes answer "20".
            out = std::to_string(fd.size);
            break;
        default:
            break;
    }
    return 0;
}

int memoProperty(TableHandle& h, int index, int property, bool set, const std::string& v, std::string& out) {
    // index must come from memoIndex. It is used for both the definition and the MemoSet, so the
    // two have to list their entries in the same order.
    const MemoDef& md = h.def.memos[size_t(index)];
    // Without a table there are no memo buffers: reading the text then gives an empty string and
    // setting it does nothing, both with result 0.
    MemoSet* memos = h.table ? &h.table->memos() : nullptr;
    if (set) {
        if ((property == prop::MemoText || property == prop::MemoText2) && memos) memos->setMemo(size_t(index), v);
        if (property == prop::FullName) h.def.memos[size_t(index)].name = v;
        return 0;
    }
    switch (property) {
        case prop::FullName:
            out = md.name;
            break;
        case prop::Label:
            out = md.label.empty() ? md.name : md.label;
            break;
        case prop::Binary:
            out = flag(md.attributes & memo_attr::Binary);
            break;
        case prop::Size:
            out = std::to_string(md.size);
            break;
        case prop::MemoText:
        case prop::MemoText2:
            if (memos) {
                // Works on a copy, so the memo itself keeps its trailing spaces. A memo holding
                // only spaces answers with an empty string.
                out = memos->memo(size_t(index));
                while (!out.empty() && out.back() == ' ') out.pop_back();
            }
            break;
        default:
            break;
    }
    return 0;
}

// Keys are numbered from 1, and a number outside the list is an error here, unlike a field or MEMO
// number that does not exist. index is used only by the two component properties.
int keyProperty(TableHandle& h, int key, int property, int64_t index, std::string& out) {
    if (key < 1 || size_t(key) > h.def.keys.size()) return err::InvalidRecordDeclaration;
    const KeyDef& k = h.def.keys[size_t(key - 1)];
    // Copied because the list may be replaced just below: a dynamic index takes the components
    // recorded for it in h.dynamic and falls back to the declared ones when it has no entry there.
    std::vector<KeyComponent> comps = k.components;
    if (k.has(key_attr::DynamicIndex)) {
        auto it = h.dynamic.find(size_t(key - 1));
        if (it != h.dynamic.end()) comps = it->second.components;
    }
    switch (property) {
        case prop::FullName:
            out = k.name;
            break;
        case prop::Label:
            out = k.label.empty() ? k.name : k.label;
            break;
        case prop::Components:
            out = std::to_string(comps.size());
            break;
        case prop::DupOrIndex:
            // Both kinds of index answer "1" even when the Dup attribute is not set on them.
            out = flag(k.has(key_attr::Dup) || k.has(key_attr::Index) || k.has(key_attr::DynamicIndex));
            break;
        case prop::Opt:
            out = flag(k.has(key_attr::Opt));
            break;
        case prop::NoCase:
            out = flag(k.has(key_attr::NoCase));
            break;
        case prop::Primary:
            out = flag(k.has(key_attr::Primary));
            break;
        case prop::ComponentField:
            // Components store a zero-based field index while callers count from 1, so field 0 is
            // reported as "1". A component number out of range leaves the answer empty.
            if (index >= 1 && size_t(index) <= comps.size()) out = std::to_string(comps[size_t(index - 1)].field + 1);
            break;
        case prop::ComponentAscending:
            // A descending component and a component number out of range both answer with an empty
            // string; Components gives the valid range.
            if (index >= 1 && size_t(index) <= comps.size()) out = flag(!comps[size_t(index - 1)].descending);
            break;
        case prop::KindName:
            out = (k.has(key_attr::Index) || k.has(key_attr::DynamicIndex)) ? "INDEX" : "KEY";
            break;
        default:
            break;
    }
    return 0;
}

// CLEAR of the record buffer: 0 blanks (texts to spaces, numbers to zero),
// a positive value the highest values, a negative one the lowest.
void clearRecord(FileObject& f, const TableDef& def, int64_t v) {
    // Only ever grows the buffer, so a longer one keeps its size and the bytes past recordSize.
    if (f.record.size() < def.recordSize) f.record.resize(def.recordSize);
    uint8_t* rec = f.record.data();
    // With no fields to go by, the record is filled as raw bytes, and blank and lowest are both
    // zero.
    if (def.fields.empty()) {
        std::memset(rec, v == 0 ? 0 : v > 0 ? 0xFF : 0, def.recordSize);
        return;
    }
    for (const FieldDef& fd : def.fields) {
        // The bytes of groups and overlays are filled through the other fields that cover them.
        // Filling them again by their own type could spoil values already written. Bytes that no
        // remaining field covers keep their old content.
        if (fd.type == FieldType::Group || fd.overlay) continue;
        // Guards the buffer: a field whose end lies past the record is passed over whole.
        if (size_t(fd.offset) + fd.size > def.recordSize) continue;
        uint8_t* p = rec + fd.offset;
        // Arrays are cleared element by element, since sign bytes, lengths and terminators recur
        // in each one. A field of 20 bytes with 5 elements is filled in steps of 4.
        unsigned n = fd.elements <= 1 ? 1 : fd.elements;
        size_t es = fd.size / n;
        for (unsigned e = 0; e < n; ++e, p += es) {
            switch (fd.type) {
                case FieldType::String:
                    std::memset(p, v == 0 ? ' ' : v > 0 ? 0xFF : 0x00, es);
                    break;
                case FieldType::CString:
                case FieldType::PString:
                    std::memset(p, v > 0 ? 0xFF : 0x00, es);
                    // The last byte must stay zero to end the string.
                    if (v > 0 && fd.type == FieldType::CString && es) p[es - 1] = 0;
                    // The first byte is the length, which cannot exceed 255: an element of 21
                    // bytes gets 20, one of 300 bytes gets 255.
                    if (v > 0 && fd.type == FieldType::PString && es) p[0] = uint8_t(std::min<size_t>(es - 1, 255));
                    break;
                case FieldType::Short:
                case FieldType::Long:
                    // Signed numbers are stored low byte first, so the last byte carries the sign.
                    // For two bytes the highest value is FF 7F, 32767, and the lowest is 00 80,
                    // -32768.
                    std::memset(p, v > 0 ? 0xFF : 0x00, es);
                    if (v > 0 && es) p[es - 1] = 0x7F;
                    if (v < 0 && es) p[es - 1] = 0x80;
                    break;
                case FieldType::SReal:
                case FieldType::Real: {
                    double d = v == 0 ? 0.0 : v > 0 ? std::numeric_limits<double>::max()
                                                    : std::numeric_limits<double>::lowest();
                    // The limits are taken from float itself, because the largest double does not
                    // fit in one. An element too short for its type is left as it was.
                    if (fd.type == FieldType::SReal && es >= 4) {
                        float x = v == 0 ? 0.0f : v > 0 ? std::numeric_limits<float>::max()
                                                        : std::numeric_limits<float>::lowest();
                        std::memcpy(p, &x, 4);
                    } else if (es >= 8) {
                        std::memcpy(p, &d, 8);
                    }
                    break;
                }
                case FieldType::Decimal:
                case FieldType::PDecimal:
                    if (v == 0) {
                        std::memset(p, 0, es);
                    } else {
                        // Each half byte holds a decimal digit, except the first, which holds the
                        // sign: 0 for the highest value and F for the lowest. Three bytes give 09
                        // 99 99, 99999, or F9 99 99, -99999.
                        std::memset(p, 0x99, es);
                        if (es) p[0] = v > 0 ? 0x09 : 0xF9;
                    }
                    break;
                default:  // BYTE, USHORT, ULONG, DATE, TIME
                    // For these types blank and lowest are the same, all bytes zero.
                    std::memset(p, v > 0 ? 0xFF : 0x00, es);
                    break;
            }
        }
    }
}

}  // namespace

// Runs the operation if its code belongs here and reports that in *handled. The caller must look
// at *handled before the return value, since 0 is returned both for success and for a code that is
// not dealt with.
int runPropertyOperation(FileObject& f, TableHandle& h, int code, const CallArgs& a,
                         const std::vector<std::string>& strings, std::string& result, bool& hasResult,
                         int32_t* value, bool* handled) {
    *handled = true;
    // Stands in when the call brought no string, so the operations below can use s0 without
    // checking the vector.
    const std::string empty;
    const std::string& s0 = strings.empty() ? empty : strings[0];
    switch (code) {
        case op::SEND:
            hasResult = true;
            return sendCommand(f, h, s0, result);
        case op::SET_PROPERTY:
        case op::GET_PROPERTY: {
            bool set = code == op::SET_PROPERTY;
            std::string out;
            int e = 0;
            // The sign of a.value picks the target: 0 is the table, 3 is the third field, and -2
            // is the second MEMO with BLOBs left out of the count.
            if (a.value == 0) {
                e = tableProperty(f, h, a.property, set, s0, out);
            } else if (a.value > 0) {
                // A field that does not exist is no error. The return comes before hasResult is
                // set, so a read of it yields no string result, not an empty one; a missing MEMO
                // below behaves the same way.
                if (size_t(a.value) > h.def.fields.size()) return 0;
                e = fieldProperty(h, size_t(a.value - 1), a.property, set, s0, out);
            } else {
                // The most negative index has no magnitude to negate: no MEMO.
                int i = a.value == std::numeric_limits<int64_t>::min() ? -1 : memoIndex(h.def, -a.value);
                if (i < 0) return 0;
                e = memoProperty(h, i, a.property, set, s0, out);
            }
            // A read hands over its string even when e is an error, while a set never touches
            // result.
            if (!set) {
                hasResult = true;
                result = out;
            }
            return e;
        }
        case op::GETPROPERTYkey:
            hasResult = true;
            // Here a.value is the component number and does not choose a target; the key is given
            // by a.key.
            return keyProperty(h, a.key, a.property, a.value, result);
        case op::SETPROPERTYkey:
            return 0;  // accepted without effect
        case op::CLEAR:
            // The table's own definition is preferred, with the handle's copy used when there is
            // no table.
            clearRecord(f, h.table ? h.table->def() : h.def, a.value);
            if (h.table) {
                MemoSet& m = h.table->memos();
                if (a.value == 0) {
                    m.clear(' ');
                } else {
                    // Highest and lowest fill each MEMO over its full length with FF or 00 bytes.
                    // BLOBs are skipped, so their contents survive these two forms.
                    for (size_t i = 0; i < m.count(); ++i)
                        if (!m.def(i).isBlob()) std::memset(m.memo(i).data(), a.value > 0 ? 0xFF : 0, m.memo(i).size());
                }
            }
            return 0;
        case op::BLOB_YIELD:
        case op::BLOB_TAKE:
        case op::BLOB_SIZE:
        case op::BLOB_GET_PROP:
        case op::BLOB_SET_PROP: {
            // BLOB operations work through the table's MemoSet, so they need a table object,
            // though the Open state bit is not consulted.
            if (!h.table) return err::FileNotOpen;
            MemoSet& m = h.table->memos();
            int b = int(a.value);
            switch (code) {
                case op::BLOB_YIELD: {
                    Bytes out;
                    int e = m.blobRead(b, a.from, a.to, out);
                    hasResult = true;
                    result = out;
                    return e;
                }
                case op::BLOB_TAKE:
                    return m.blobWrite(b, a.from, a.to, s0);
                case op::BLOB_SIZE: {
                    // The size is 64 bits wide but the result is a signed 32-bit number, so it is
                    // capped: a BLOB of 3221225472 bytes reports 2147483647.
                    uint64_t n = 0;
                    int e = m.blobSize(b, n);
                    *value = int32_t(std::min<uint64_t>(n, 0x7FFFFFFF));
                    return e;
                }
                case op::BLOB_GET_PROP:  // sets a property
                    // Handle stands for the entire contents of the BLOB and not for a stored
                    // property, so it takes its own path here and in the reading case below.
                    if (a.property == blob_prop::Handle) return m.setBlobContents(b, s0);
                    return m.blobSetProperty(b, a.property, s0);
                default: {  // BLOB_SET_PROP returns one
                    hasResult = true;
                    if (a.property == blob_prop::Handle) {
                        const Bytes* data = nullptr;
                        int e = m.blobContents(b, &data);
                        // Copies the contents, so result does not depend on the MemoSet's own
                        // buffer afterwards. On an error or a null pointer result keeps what it
                        // had, although hasResult is already true.
                        if (e == 0 && data) result = *data;
                        return e;
                    }
                    return m.blobGetProperty(b, a.property, result);
                }
            }
        }
        default:
            *handled = false;
            return 0;
    }
}

}  // namespace driver_detail
}  // namespace norvala::storage
