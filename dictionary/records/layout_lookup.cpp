/*
 * Finds record layouts, fields and memos by their textual labels, ignoring case and outer spaces.
 * File-level lookups scan allLayouts(), while the member lookups scan one layout's own fields or
 * memos through matchesLabel. A failed lookup gives nullptr, -1 or an empty FieldRef, except
 * layout(), which indexes directly and expects a valid id.
 */
#include <cctype>

#include "dictionary/records/records.h"

namespace norvala::dict {

bool labelEquals(std::string_view a, std::string_view b) {
    // Unequal lengths end here, so the loop can index b with a's positions.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view FieldDesc::name() const {
    const std::string_view l(label);
    const auto colon = l.find(':');
    return colon == std::string_view::npos ? l : l.substr(colon + 1);
}

std::string_view FieldDesc::prefix() const {
    const std::string_view l(label);
    const auto colon = l.find(':');
    return colon == std::string_view::npos ? std::string_view() : l.substr(0, colon);
}

namespace {
// "KAR:FAM" matches "kar:fam" and "fam"; a different prefix never matches.
bool matchesLabel(const FileLayout& file, std::string_view full, std::string_view wanted) {
    const auto colon = wanted.find(':');
    if (colon == std::string_view::npos) {
        const auto c = full.find(':');
        // With no colon in full, c is npos and c + 1 wraps to 0, so the whole label is compared.
        return labelEquals(full.substr(c + 1), wanted);
    }
    if (!labelEquals(wanted.substr(0, colon), file.prefix)) return false;
    return labelEquals(full, wanted);
}

}  // namespace

int FileLayout::fieldIndex(std::string_view label) const {
    label = trimSpaces(label);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The first match wins, so a bare name shared by two fields would give the earlier one.
        if (matchesLabel(*this, fields[i].label, label)) return int(i);
    }
    return -1;
}

const FieldDesc* FileLayout::field(std::string_view label) const {
    const int i = fieldIndex(label);
    return i < 0 ? nullptr : &fields[std::size_t(i)];
}

FieldRef FileLayout::resolve(std::string_view label) const {
    label = trimSpaces(label);
    int element = 1;
    const auto open = label.find('[');
    if (open != std::string_view::npos) {
        if (label.back() != ']') return {};
        // For "KAR:PROF[2]", size 11 and open 8 leave one character, "2".
        const std::string_view digits = trimSpaces(label.substr(open + 1, label.size() - open - 2));
        // Five digits at most keep element within 99999, so the arithmetic below cannot overflow.
        if (digits.empty() || digits.size() > 5) return {};
        element = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return {};
            element = element * 10 + (c - '0');
        }
        label = trimSpaces(label.substr(0, open));
    }
    const FieldDesc* f = field(label);
    // Elements count from 1 in labels and from 0 in FieldRef: "[2]" gives index 1 and "[0]" is
    // refused. A label without brackets means element 1.
    if (!f || element < 1 || element > f->elements) return {};
    return FieldRef{f, element - 1};
}

const MemoDesc* FileLayout::memo(std::string_view label) const {
    label = trimSpaces(label);
    for (const auto& m : memos) {
        if (matchesLabel(*this, m.label, label)) return &m;
    }
    return nullptr;
}

// Relies on allLayouts() being in FileId order; there is no range check.
const FileLayout& layout(FileId id) { return *allLayouts()[std::size_t(id)]; }

const FileLayout* layoutByLabel(std::string_view label) {
    label = trimSpaces(label);
    for (const FileLayout* f : allLayouts()) {
        if (labelEquals(f->label, label)) return f;
    }
    return nullptr;
}

const FileLayout* layoutByPrefix(std::string_view prefix) {
    prefix = trimSpaces(prefix);
    for (const FileLayout* f : allLayouts()) {
        if (labelEquals(f->prefix, prefix)) return f;
    }
    return nullptr;
}

const FileLayout* layoutOfField(std::string_view fieldLabel) {
    fieldLabel = trimSpaces(fieldLabel);
    const auto colon = fieldLabel.find(':');
    // A bare field name may occur in several files, so it identifies none.
    if (colon == std::string_view::npos) return nullptr;
    return layoutByPrefix(fieldLabel.substr(0, colon));
}

}  // namespace norvala::dict
