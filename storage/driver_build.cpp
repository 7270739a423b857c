// BUILD of keys, indexes and dynamic indexes, PACK, and builds with events
// (deferred until the platform answers its build message with BUILDevent).
#include "storage/driver_internal.h"
#include "storage/error_text.h"
#include "storage/errors.h"
#include "storage/physical_file.h"

namespace norvala::storage {
namespace driver_detail {
namespace {

bool isBuild(int code) {
    return code == op::BUILDfile || code == op::BUILDdyn || code == op::BUILDkey || code == op::BUILDdynfilter;
}

int runBuild(FileObject& f, TableHandle& h, const DeferredBuild& b, bool withEvents) {
    FileSystem* fs = fsOf(f);
    Table* t = h.table.get();
    std::unique_ptr<Table> temporary;
    if (!t) {
        if (b.code == op::BUILDdyn || b.code == op::BUILDdynfilter) return err::FileNotOpen;
        // Not open in this handle: open it for the build, denying others writing.
        const TableDef* declared = h.def.recordSize > 0 ? &h.def : nullptr;
        int e = Table::open(h.fullName, h.owner, 0x22, declared, (h.attributes & file_attr::Oem) != 0, &temporary, fs);
        if (e != 0) return e;
        t = temporary.get();
    }
    if (f.record.size() < t->def().recordSize) f.record.resize(t->def().recordSize);

    BuildOptions opt;
    opt.fullBuild = h.fullBuild;
    opt.recordBuffer = f.record.data();
    opt.tempFileSystem = nullptr;
    if (b.code == op::BUILDdynfilter) {
        std::string filter = b.filter;
        opt.filter = [&f, filter](const uint8_t*) { return f.hooks.filter ? f.hooks.filter(f, filter) : true; };
    }
    if (withEvents) {
        opt.progressMask = h.progressMask;
        opt.progress = [&f, &h](uint32_t n) {
            if (h.buildAbandoned) return BuildProgress::Abandon;
            BuildAnswer answer = f.hooks.buildProgress ? f.hooks.buildProgress(f, n) : BuildAnswer::Continue;
            if (h.buildAbandoned) return BuildProgress::Abandon;
            return answer == BuildAnswer::Cancel ? BuildProgress::Cancel : BuildProgress::Continue;
        };
    }

    int e = 0;
    // A damaged key is built from record 1, as with full build on: its
    // rebuild point says nothing (OPEN refuses such a table with 46).
    if (!opt.fullBuild && (b.code == op::BUILDfile || b.code == op::PACK || b.code == op::BUILDkey)) {
        const KeyScope s = t->scope();
        bool damaged = false;
        size_t which = 0;
        if (b.code == op::BUILDkey)
            e = b.args.key >= 1 ? isKeyDamaged(t->file(), s, size_t(b.args.key - 1), &damaged) : 0;
        else
            e = findDamagedKey(t->file(), s, &damaged, &which);
        if (e != 0) return e;
        opt.fullBuild = damaged;
    }
    const bool fullTableBuild = h.fullBuild && (b.code == op::BUILDfile || b.code == op::PACK);
    // The current block is stored anew by a full BUILD of the table; the
    // table is then opened again to weigh keys by it.
    CollationBlock stored;
    if (fullTableBuild) opt.collationOut = &stored;
    KeyScope scope = t->scope();
    size_t k = size_t(b.args.key > 0 ? b.args.key - 1 : 0);
    bool keyOk = b.args.key >= 1 && size_t(b.args.key) <= t->def().keys.size();
    switch (b.code) {
        case op::BUILDfile:
        case op::PACK:
            e = buildTable(t->file(), scope, opt);
            break;
        case op::BUILDkey:
            if (!keyOk) {
                e = err::InvalidRecordDeclaration;
            } else if (t->def().keys[k].has(key_attr::DynamicIndex)) {
                auto it = h.dynamic.find(k);
                e = it == h.dynamic.end() ? err::InvalidIndexString : 0;
                if (e == 0) {
                    // Rebuild with the components it was built with.
                    DynamicIndex& di = it->second;
                    std::string comps;
                    for (const auto& c : di.components) {
                        if (!comps.empty()) comps += ',';
                        comps += c.descending ? '-' : '+';
                        comps += t->def().fields[c.field].name;
                    }
                    e = buildDynamicIndex(t->file(), scope, k, comps, &di, opt);
                }
            } else {
                e = buildKey(t->file(), scope, k, opt);
            }
            break;
        case op::BUILDdyn:
        case op::BUILDdynfilter:
            if (!keyOk) {
                e = err::InvalidRecordDeclaration;
            } else if (!t->def().keys[k].has(key_attr::DynamicIndex)) {
                e = err::InvalidIndexString;
            } else {
                e = buildDynamicIndex(t->file(), scope, k, b.components, &h.dynamic[k], opt);
            }
            break;
        default:
            e = err::UnsupportedFunction;
            break;
    }
    h.fullBuild = false;  // every BUILD switches full build off
    if (e == 0 && b.code == op::PACK) {
        e = t->endOperation();
        if (e == 0) e = t->file().truncate();
    }
    if (temporary) {
        int ce = temporary->close();
        if (e == 0) e = ce;
    } else if (e == 0 && fullTableBuild) {
        // The table stored the current collation anew: open it again so
        // that its key lookups weigh by the new block.
        if ((e = t->endOperation()) != 0) return e;
        std::unique_ptr<Table> again;
        const TableDef* declared = h.def.recordSize > 0 ? &h.def : nullptr;
        e = Table::open(h.fullName, h.owner, h.openMode, declared, (h.attributes & file_attr::Oem) != 0, &again, fs);
        if (e != 0) return e;
        h.table->close();
        h.table = std::move(again);
        h.seq = Sequence{};
        h.current = 0;
        f.state &= ~file_state::CurrentRecord;
    }
    return e;
}

}  // namespace

int runBuildOperation(FileObject& f, TableHandle& h, int code, const CallArgs& a,
                      const std::vector<std::string>& strings, bool* handled) {
    *handled = true;
    DeferredBuild b;
    b.code = code;
    b.args = a;
    if (code == op::BUILDdyn || code == op::BUILDdynfilter) b.components = strings.empty() ? "" : strings[0];
    if (code == op::BUILDdynfilter) b.filter = strings.size() > 1 ? strings[1] : "";

    if (isBuild(code)) {
        if (h.buildEventsAsked) {
            h.buildPending = true;
            h.build = b;
            if (f.hooks.postBuildMessage) {
                f.hooks.postBuildMessage(f);
                return 0;
            }
            // No window to answer the message: run the build now.
            code = op::BUILDevent;
        } else {
            return runBuild(f, h, b, false);
        }
    }
    if (code == op::PACK) {
        if (!h.table) return err::FileNotOpen;
        return runBuild(f, h, b, false);
    }
    if (code == op::BUILDevent) {
        if (!h.buildPending) return 0;
        h.buildPending = false;
        DeferredBuild pending = h.build;
        h.buildAbandoned = false;
        f.state |= file_state::Building;
        int e = runBuild(f, h, pending, true);
        f.state &= ~file_state::Building;
        if (h.buildAbandoned) {
            // The table was closed during an event: finish the close now.
            h.buildAbandoned = false;
            closeTable(f, h);
            return 0;
        }
        int reported = isInternalError(e) ? err::FileSystemError : e;
        BuildAnswer answer = f.hooks.buildDone ? f.hooks.buildDone(f, reported) : BuildAnswer::Continue;
        if (answer == BuildAnswer::Cancel && e == 0) return err::BuildCancelled;
        return e;
    }
    *handled = false;
    return 0;
}

}  // namespace driver_detail
}  // namespace norvala::storage
