#pragma once
// The relations between the files: from a parent to a child, with the
// linking field pair, the child's key on its linking field and the rules.
// Every relation of this system has the update rule none and the delete
// rule cascade; the others are known so that a relation could use them.
#include <span>
#include <vector>

#include "dictionary/layout.h"

namespace norvala::dict {

enum class RelationRule { None, Cascade, Clear, Restrict };

struct RelationDesc {
    FileId parent;
    FileId child;
    const char* parentField;  // "KAR:NUM"
    const char* childField;   // "TRU:NUM"
    const char* childKey;     // "TRU:NUM_KEY"
    RelationRule onUpdate;
    RelationRule onDelete;
};

// All relations, in the order the delete applies them.
std::span<const RelationDesc> relations();
// The relations in which file is the parent, in that order.
std::vector<const RelationDesc*> childRelations(FileId file);
// The relations in which file is the child.
std::vector<const RelationDesc*> parentRelations(FileId file);
// The files a delete from file touches: the file itself and every file
// reachable through relations whose delete rule is not none, each once,
// the file first.
std::vector<FileId> deleteClosure(FileId file);
// Every file that opening file's relation object opens: the file and, in
// turn, its related files in both directions, each once, the file first.
std::vector<FileId> relatedClosure(FileId file);

}  // namespace norvala::dict
