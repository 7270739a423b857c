/*
 * Holds one constant table of parent-child links and answers every query by scanning it, either
 * filtered on one side or followed recursively into a closure. The pointers and the span handed
 * out refer to the table itself, so they stay valid for the whole run. Results follow the order of
 * its rows.
 */
#include "dictionary/relations.h"

#include <algorithm>

namespace norvala::dict {

namespace {

using F = FileId;
using R = RelationRule;

constexpr RelationDesc kRelations[] = {
    {F::Bolnica, F::Otdeleni, "BOL:NUM", "OTD:NUM", "OTD:NUM_KEY", R::None, R::Cascade},
    {F::Otdeleni, F::Postt, "OTD:NUMO", "POS:NUMO", "POS:NUMO_KEY", R::None, R::Cascade},
    {F::Karta, F::Povysh, "KAR:NUM", "POV:NUM", "POV:NUM_KEY", R::None, R::Cascade},
    {F::Karta, F::Podgot, "KAR:NUM", "POD:NUM", "POD:NUM_KEY", R::None, R::Cascade},
    {F::Karta, F::Rabota, "KAR:NUM", "RAB:NUM", "RAB:NUM_KEY", R::None, R::Cascade},
    {F::Karta, F::Sostav, "KAR:NUM", "SOS:NUM", "SOS:NUM_KEY", R::None, R::Cascade},
    {F::Karta, F::Trud, "KAR:NUM", "TRU:NUM", "TRU:NUM_KEY", R::None, R::Cascade},
    {F::Karta, F::Attestat, "KAR:NUM", "ATT:NUM", "ATT:NUM_KEY", R::None, R::Cascade},
    {F::Karta, F::Otpusk, "KAR:NUM", "OTP:NUM", "OTP:NUM_KEY", R::None, R::Cascade},
    {F::Karta, F::Sertifik, "KAR:NUM", "SER:NUM", "SER:NUM_KEY", R::None, R::Cascade},
};

// Walks depth first, with out serving also as the set of files already visited. The file is added
// before the recursion; otherwise the walk in both directions would bounce between parent and
// child without end. Starting from Postt with both set gives Postt, Otdeleni, Bolnica.
void addClosure(FileId f, bool both, std::vector<FileId>& out) {
    if (std::find(out.begin(), out.end(), f) != out.end()) return;
    out.push_back(f);
    for (const RelationDesc& r : kRelations) {
        if (r.parent == f && (both || r.onDelete != R::None)) addClosure(r.child, both, out);
        if (both && r.child == f) addClosure(r.parent, both, out);
    }
}

}  // namespace

std::span<const RelationDesc> relations() { return kRelations; }

std::vector<const RelationDesc*> childRelations(FileId file) {
    std::vector<const RelationDesc*> out;
    for (const RelationDesc& r : kRelations)
        if (r.parent == file) out.push_back(&r);
    return out;
}

std::vector<const RelationDesc*> parentRelations(FileId file) {
    std::vector<const RelationDesc*> out;
    for (const RelationDesc& r : kRelations)
        if (r.child == file) out.push_back(&r);
    return out;
}

// Goes only from parent to child: Bolnica gives Bolnica, Otdeleni, Postt, while Postt gives just
// itself.
std::vector<FileId> deleteClosure(FileId file) {
    std::vector<FileId> out;
    addClosure(file, false, out);
    return out;
}

std::vector<FileId> relatedClosure(FileId file) {
    std::vector<FileId> out;
    addClosure(file, true, out);
    return out;
}

}  // namespace norvala::dict
