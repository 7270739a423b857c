// Builders and parsers of entry keys.
#include "storage/entry_keys.h"

#include "storage/identifier.h"

namespace norvala::storage::entry_keys {

namespace {

void appendU16Le(Bytes& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void appendU32Le(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint8_t byteAt(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Reads four bytes from pos without a bounds check, so callers compare the size first. Each byte
// is widened to uint32_t before its shift, which keeps a top byte of 0x80 or more out of the sign
// bit of an int.
uint32_t u32Le(std::string_view s, size_t pos) {
    return uint32_t(byteAt(s, pos)) | uint32_t(byteAt(s, pos + 1)) << 8 | uint32_t(byteAt(s, pos + 2)) << 16 |
           uint32_t(byteAt(s, pos + 3)) << 24;
}

}  // namespace

Bytes tablePrefix(uint32_t table, uint8_t kind) {
    Bytes k;
    k.reserve(kTablePrefixSize);
    appendIdentifier(k, table);
    k.push_back(static_cast<char>(kind));
    return k;
}

// The key number takes the place of the kind byte and is not checked here. It must stay at or
// below kMaxKeyNumber, or parseKey takes the entry for another kind.
Bytes keyEntryKey(uint32_t table, uint8_t keyNumber, std::string_view encodedValue, bool withRecord,
                  uint32_t record) {
    Bytes k;
    k.reserve(kTablePrefixSize + encodedValue.size() + 4);
    appendIdentifier(k, table);
    k.push_back(static_cast<char>(keyNumber));
    k.append(encodedValue);
    // Being last, the record number orders entries of equal value by record and lets
    // splitRecordSuffix find it by counting back from the end.
    if (withRecord) appendIdentifier(k, record);
    return k;
}

Bytes recordKey(uint32_t table, uint32_t record) {
    Bytes k = tablePrefix(table, kRecord);
    appendIdentifier(k, record);
    return k;
}

Bytes counterKey(uint32_t table, uint8_t selector) {
    Bytes k = tablePrefix(table, kCounter);
    k.push_back(static_cast<char>(selector));
    return k;
}

// The low byte comes first, so tree order is not chunk order past 255: chunk 256 is stored as 00
// 01 and sorts before chunk 1, stored as 01 00.
Bytes definitionKey(uint32_t table, uint16_t chunk) {
    Bytes k = tablePrefix(table, kDefinition);
    appendU16Le(k, chunk);
    return k;
}

Bytes collationKey(uint32_t table) {
    Bytes k = tablePrefix(table, kCollation);
    k.push_back('\x01');
    return k;
}

Bytes memoKey(uint32_t table, uint32_t record, uint8_t memo, uint16_t chunk) {
    Bytes k = tablePrefix(table, kMemo);
    appendIdentifier(k, record);
    k.push_back(static_cast<char>(memo));
    k.push_back(static_cast<char>(chunk >> 8));  // big-endian: chunks in order
    k.push_back(static_cast<char>(chunk & 0xFF));
    return k;
}

// Names that differ only in ASCII case give the same key. The explicit range test keeps the result
// independent of the locale, which matters for a stored key.
Bytes tableNameKey(std::string_view name) {
    Bytes k;
    k.reserve(1 + name.size());
    k.push_back(static_cast<char>(kTableName));
    for (char c : name) k.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return k;
}

Bytes pendingCommitKey() { return Bytes(1, static_cast<char>(kPendingCommit)); }

Bytes identifierPayload(uint32_t value) {
    Bytes p;
    appendIdentifier(p, value);
    return p;
}

Bytes counterPayload(uint32_t count, uint32_t second) {
    Bytes p;
    p.reserve(8);
    appendU32Le(p, count);
    appendU32Le(p, second);
    return p;
}

// The name must not contain a zero byte, because parsePendingCommitPayload stops at the first one.
// An empty name gives the smallest payload, 4 + 1 = 5 bytes.
Bytes pendingCommitPayload(uint32_t transaction, std::string_view controlFile) {
    Bytes p;
    p.reserve(5 + controlFile.size());
    appendU32Le(p, transaction);
    p.append(controlFile);
    p.push_back('\0');
    return p;
}

// Clears out first and fills a local copy for table entries, so a key rejected halfway leaves kind
// Unknown and no partial fields behind.
bool parseKey(std::string_view key, ParsedKey& out) {
    out = ParsedKey{};
    if (key.empty()) {
        out.kind = Kind::Empty;
        return true;
    }
    const uint8_t first = byteAt(key, 0);
    // The file-wide kinds are tested before the table number is read. A table number whose top
    // byte is 0xFE or 0xFF would therefore be taken for one of them.
    if (first == kTableName) {
        if (key.size() < 2) return false;
        out.kind = Kind::TableName;
        out.rest = key.substr(1);
        return true;
    }
    if (first == kPendingCommit) {
        if (key.size() != 1) return false;
        out.kind = Kind::PendingCommit;
        return true;
    }
    if (key.size() < kTablePrefixSize) return false;
    uint32_t table = 0;
    readIdentifier(key, 0, &table);
    const uint8_t kind = byteAt(key, 4);
    ParsedKey p;
    p.table = table;
    const size_t n = key.size();
    // Kind bytes up to 239 are key numbers. Of those above, the ones without a branch here, such
    // as 240, are rejected at the end.
    if (kind <= kMaxKeyNumber) {
        p.kind = Kind::KeyEntry;
        p.keyNumber = kind;
        p.rest = key.substr(kTablePrefixSize);
    } else if (kind == kRecord) {
        if (n != 9) return false;
        p.kind = Kind::Record;
        readIdentifier(key, 5, &p.record);
    } else if (kind == kCounter) {
        if (n != 6) return false;
        p.kind = Kind::Counter;
        p.selector = byteAt(key, 5);
        if (p.selector > kMaxKeyNumber && p.selector != kTableCounterSelector) return false;
    } else if (kind == kDefinition) {
        if (n != 7) return false;
        p.kind = Kind::Definition;
        // Low byte first, as definitionKey writes it; the memo chunk below is read high byte first
        // to match memoKey.
        p.chunk = static_cast<uint16_t>(byteAt(key, 5) | byteAt(key, 6) << 8);
    } else if (kind == kCollation) {
        if (n != 6 || byteAt(key, 5) != 1) return false;
        p.kind = Kind::Collation;
    } else if (kind == kMemo) {
        if (n != 12) return false;
        p.kind = Kind::Memo;
        readIdentifier(key, 5, &p.record);
        p.memo = byteAt(key, 9);
        p.chunk = static_cast<uint16_t>(byteAt(key, 10) << 8 | byteAt(key, 11));
    } else {
        return false;
    }
    out = p;
    return true;
}

// The smallest key accepted is 5 + 4 = 9 bytes, with an empty value. In a 12-byte key the value is
// bytes 5 to 7 and the record number starts at 8. The value is a view into keyEntry.
bool splitRecordSuffix(std::string_view keyEntry, std::string_view* value, uint32_t* record) {
    if (keyEntry.size() < kTablePrefixSize + 4) return false;
    const size_t valueEnd = keyEntry.size() - 4;
    readIdentifier(keyEntry, valueEnd, record);
    *value = keyEntry.substr(kTablePrefixSize, valueEnd - kTablePrefixSize);
    return true;
}

bool parseIdentifierPayload(std::string_view payload, uint32_t* value) {
    return payload.size() == 4 && readIdentifier(payload, 0, value);
}

bool parseCounterPayload(std::string_view payload, uint32_t* count, uint32_t* second) {
    if (payload.size() != 8) return false;
    *count = u32Le(payload, 0);
    *second = u32Le(payload, 4);
    return true;
}

bool parsePendingCommitPayload(std::string_view payload, uint32_t* transaction, std::string* controlFile) {
    if (payload.size() < 5) return false;
    // The search starts at 4 because the transaction number before it may itself contain zero
    // bytes. Text after the terminator is ignored.
    const size_t zero = payload.find('\0', 4);
    if (zero == std::string_view::npos) return false;
    *transaction = u32Le(payload, 0);
    controlFile->assign(payload.substr(4, zero - 4));
    return true;
}

}  // namespace norvala::storage::entry_keys
