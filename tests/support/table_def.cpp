/*
 * Fills in storage definitions for tests through free functions, with TableBuilder as a thin layer
 * over them. The builder collects fields, keys and memos in the order of its calls and keeps a
 * running offset, so a key can only name fields added before it. build() and table() both end in
 * completeDeclaredLayout, which receives the assembled definition.
 */
#include "tests/support/table_def.h"

#include <stdexcept>

#include "storage/definition.h"

namespace norvala::testing {

storage::FieldDef field(FieldType type, uint16_t offset, uint16_t size, std::string label, uint16_t elements,
                        uint8_t places, uint16_t depth) {
    storage::FieldDef f;
    f.type = type;
    f.offset = offset;
    f.size = size;
    f.label = std::move(label);
    f.elements = elements;
    f.places = places;
    f.depth = depth;
    // The size covers the whole array: 20 bytes in 5 elements give 4. Zero elements would divide
    // by zero, so the whole size is taken.
    const uint16_t element = elements > 0 ? uint16_t(size / elements) : size;
    if (storage::isTextFieldType(type)) f.elementLength = element;
    if (type == FieldType::Decimal || type == FieldType::PDecimal) f.elementSize = uint8_t(element);
    return f;
}

storage::KeyDef key(std::string label, std::vector<int> components, uint8_t attributes) {
    storage::KeyDef k;
    k.label = std::move(label);
    k.attributes = attributes;
    // Descending counts from -1 because 0 cannot carry a sign: -1 is field 0 descending, -3 is
    // field 2 descending.
    for (int c : components)
        k.components.push_back(c >= 0 ? storage::KeyComponent{uint16_t(c), false}
                                      : storage::KeyComponent{uint16_t(-1 - c), true});
    return k;
}

storage::MemoDef memo(std::string label, uint16_t size, uint16_t attributes) {
    storage::MemoDef m;
    m.label = std::move(label);
    m.size = size;
    m.attributes = attributes;
    return m;
}

storage::TableDef table(uint16_t recordSize, std::vector<storage::FieldDef> fields, std::vector<storage::KeyDef> keys,
                        std::vector<storage::MemoDef> memos) {
    storage::TableDef d;
    d.recordSize = recordSize;
    d.fields = std::move(fields);
    d.keys = std::move(keys);
    d.memos = std::move(memos);
    storage::completeDeclaredLayout(d);
    return d;
}

TableBuilder& TableBuilder::field(FieldType type, uint16_t size, std::string label, uint16_t elements,
                                  uint8_t places) {
    // The qualifier is needed: inside the class, the plain name finds the member function.
    fields_.push_back(testing::field(type, offset_, size, std::move(label), elements, places));
    offset_ = uint16_t(offset_ + size);
    return *this;
}

TableBuilder& TableBuilder::key(std::string label, std::initializer_list<std::string> fields, uint8_t attributes) {
    std::vector<int> numbers;
    for (const std::string& name : fields) {
        int found = -1;
        // The first field with a matching label wins; an unknown label throws before the key is
        // added.
        for (std::size_t i = 0; i < fields_.size() && found < 0; ++i)
            if (fields_[i].label == name) found = int(i);
        if (found < 0) throw std::invalid_argument("key " + label + ": no field " + name);
        numbers.push_back(found);
    }
    keys_.push_back(testing::key(std::move(label), std::move(numbers), attributes));
    return *this;
}

TableBuilder& TableBuilder::memo(std::string label, uint16_t size, uint16_t attributes) {
    memos_.push_back(testing::memo(std::move(label), size, attributes));
    return *this;
}

storage::TableDef TableBuilder::build(uint16_t recordSize) const {
    // The members are copied, so the builder can go on growing and build again.
    return table(recordSize > offset_ ? recordSize : offset_, fields_, keys_, memos_);
}

}  // namespace norvala::testing
