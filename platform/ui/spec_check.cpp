/*
 * Walks a list or form description and collects one text line for every label the dictionary
 * cannot resolve. checkSpec() builds a Checker, lets it visit the description and takes the
 * collected lines; requireValidSpec() goes through require(), which prints them and then aborts or
 * shows a message, depending on NDEBUG. The walk goes on after a problem, so one run reports all
 * of them.
 */
#include "platform/ui/spec_check.h"

#include <cstdio>
#include <cstdlib>

#include "dictionary/keys.h"
#include "dictionary/layout.h"
#include "dictionary/messages.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/message_box.h"

namespace norvala::ui {

namespace {

class Checker {
public:
    explicit Checker(const QString& procedure) : procedure_(procedure.toStdString()) {}

    // An empty key label passes, whereas field() turns down a label that does not resolve and
    // prints an empty one as "(none)".
    void key(dict::FileId file, const std::string& label, const char* what) {
        if (label.empty()) return;  // physical order
        if (dict::keyNumber(file, label) == 0)
            problem(std::string(what) + " " + label + " is not a key of " + dict::layout(file).label);
    }
    void field(dict::FileId file, const std::string& label, const char* what) {
        if (!dict::layout(file).resolve(label))
            problem(std::string(what) + " " + (label.empty() ? std::string("(none)") : label) +
                    " is not a field of " + dict::layout(file).label);
    }
    void optionalField(dict::FileId file, const std::string& label, const char* what) {
        if (!label.empty()) field(file, label, what);
    }
    // The form's problems are filed under the form's own procedure name. The outer name is put
    // back at the end, because list() calls this in the middle of its own check.
    void form(const FormSpec& spec) {
        const std::string outer = procedure_;
        procedure_ = spec.procedure.toStdString();
        for (const TabSpec& tab : spec.tabs) {
            for (const FieldSpec& f : tab.fields) {
                // Memos are looked up by memo(), not resolve(), so the field check below must be
                // skipped for them.
                if (f.kind == ControlKind::Memo) {
                    if (dict::layout(spec.file).memo(f.field) == nullptr)
                        problem("memo " + f.field + " is not a memo of " + dict::layout(spec.file).label);
                    continue;
                }
                field(spec.file, f.field, "form field");
                // The lookup field belongs to the lookup's file, not to the form's, and is
                // resolved there.
                if (f.kind == ControlKind::Lookup) field(f.lookupFile, f.lookupField, "lookup field");
            }
        }
        procedure_ = outer;
    }
    void list(const ListSpec& spec) {
        key(spec.file, spec.key, "key");
        for (const ColumnSpec& c : spec.columns) field(spec.file, c.field, "column");
        optionalField(spec.file, spec.locatorField, "locator field");
        if (spec.range) field(spec.file, spec.range->field, "range field");
        for (const SortTab& t : spec.sortTabs) {
            key(spec.file, t.key, "sort tab key");
            optionalField(spec.file, t.locatorField, "sort tab locator field");
        }
        // List and form must be over the same file. After a mismatch the form's labels are still
        // checked, against the form's file.
        if (spec.form) {
            if (spec.form->file != spec.file)
                problem("form " + spec.form->procedure.toStdString() + " is over " +
                        dict::layout(spec.form->file).label + ", the list over " + dict::layout(spec.file).label);
            form(*spec.form);
        }
    }

    std::vector<std::string> problems;

private:
    void problem(const std::string& text) { problems.push_back(procedure_ + ": " + text); }
    std::string procedure_;
};

template <class Spec>
bool require(const Spec& spec) {
    const std::vector<std::string> problems = checkSpec(spec);
    if (problems.empty()) return true;
    for (const std::string& p : problems) std::fprintf(stderr, "norvala: description error: %s\n", p.c_str());
#ifndef NDEBUG
    // abort() need not flush open streams, so buffered output is written out first.
    std::fflush(nullptr);
    std::abort();
#else
    // The message has room for one problem, the first; the others are found on stderr only.
    dict::MessageArgs args;
    args.message = toCp1251(QString::fromStdString(problems.front()));
    dict::showMessage(24, args);
    return false;
#endif
}

}  // namespace

std::vector<std::string> checkSpec(const ListSpec& spec) {
    Checker c(spec.procedure);
    c.list(spec);
    // The list is a member of a local object, which return alone would copy; hence the explicit
    // move.
    return std::move(c.problems);
}

std::vector<std::string> checkSpec(const FormSpec& spec) {
    Checker c(spec.procedure);
    c.form(spec);
    return std::move(c.problems);
}

bool requireValidSpec(const ListSpec& spec) { return require(spec); }
bool requireValidSpec(const FormSpec& spec) { return require(spec); }

}  // namespace norvala::ui
