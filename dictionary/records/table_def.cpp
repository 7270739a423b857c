/*
 * Copies a file's field and memo descriptors, in their declared order, into a new TableDef that is
 * returned by value and still lacks its keys.
 */
#include "dictionary/records/table_def.h"

namespace norvala::dict {

storage::TableDef declaredTable(const FileLayout& file) {
    storage::TableDef def;
    def.recordSize = file.recordSize;
    def.recordIsGroup = true;
    def.groupDepth = 1;
    def.fields.reserve(file.fields.size());
    uint16_t number = 0;
    for (const FieldDesc& f : file.fields) {
        storage::FieldDef d;
        d.type = f.type;
        d.offset = f.offset;
        d.name = f.label;
        d.label = f.label;
        d.elements = f.elements;
        d.size = f.size;
        d.overlay = f.overlay;
        // Counts from 0 in layout order, so a field inserted in a layout renumbers those after it.
        d.number = number++;
        d.depth = 1;
        // Other types keep FieldDef's defaults for both members. The element size is narrowed to 8
        // bits, so it must stay below 256.
        if (f.type == FieldType::Decimal || f.type == FieldType::PDecimal) {
            d.places = f.places;
            d.elementSize = uint8_t(f.elementSize());
        }
        if (f.type == FieldType::String || f.type == FieldType::CString ||
            f.type == FieldType::PString) {
            d.elementLength = f.elementSize();
            d.picture = f.picture;
        }
        def.fields.push_back(std::move(d));
    }
    for (const MemoDesc& m : file.memos) {
        storage::MemoDef d;
        d.name = m.label;
        d.label = m.label;
        d.size = m.size;
        d.attributes = m.attributes;
        def.memos.push_back(std::move(d));
    }
    return def;
}

}  // namespace norvala::dict
