#pragma once
// The lists of an employee's dependent records, opened from the employee card
// (each with its form):
//
//   Trud        employment history with the seniority figures а) to д)
//   Rabota      appointments; the latest one goes into the card
//   Povysh      advanced training; its document date goes into the card
//   Podgot      postgraduate training
//   Attestat    attestations; category and date go into the card
//   Sertifikat  certificates; the date of issue goes into the card
//   Otpusk      leave, with the two day totals of its form
//   Sostav      family members, numbered over the whole file
//
// Each list belongs to the employee whose number is in numg when it opens:
// it keeps that number for its filter, its forms and its marks, so a second
// card that sets numg meanwhile never changes what an open list shows or
// writes. After every return of a form (also a cancelled one, also after a
// delete) the lists that keep latest-record marks set them again; what they
// copy into the card goes into the card's record buffer of the list's
// context (the card that opened it) and reaches the file when the card is
// saved.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/picture.h"
#include "dictionary/records/personnel.h"
#include "employees/rules/remarking.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"

namespace norvala::employees {

// Registers the eight lists under their procedure names.
void registerDependents(ui::ProcedureRegistry& registry);

// The names of the eight lists, in the order of the card's buttons.
QStringList dependentListNames();

// The description of list name ("Trud", any letter case) for that employee in
// context, with its form; null for another name.
std::shared_ptr<const ui::ListSpec> dependentListSpec(const QString& name, int64_t employee,
                                                      const ui::ContextPtr& context);

// What the dependent lists build their descriptions from.
namespace dependents {

// The employee a list was opened for, and the context it runs in (the
// card's). The context is held weakly: the window owns it.
struct Owner {
    int64_t employee = 0;
    std::weak_ptr<files::ThreadContext> context;
};

// "(TRU:num=123456)": the file's employee number equal to the list's own.
std::string employeeFilter(const char* prefix, int64_t employee);

// A list over file in the order of key, limited to the owner's records.
std::shared_ptr<ui::ListSpec> listOf(const char* procedure, const char* title, dict::FileId file,
                                     const char* key, const Owner& owner, QSize sizeDlu);
// A form over file whose numField (the employee number) is set to the
// owner's employee when it opens.
std::shared_ptr<ui::FormSpec> formOf(const char* procedure, dict::FileId file, const char* numField,
                                     const Owner& owner, QSize sizeDlu);

ui::ColumnSpec column(const char* header, const char* field, int widthDlu, Picture picture = Picture::text(),
                      const char* group = "");
// A one-digit mark column ("ind").
ui::ColumnSpec markColumn(const char* header, const char* field);
ui::ColumnSpec dateColumn(const char* header, const char* field, const char* group = "");
// A whole number of up to digits digits, right-aligned, blank when 0.
ui::ColumnSpec countColumn(const char* header, const char* field, int digits, int widthDlu, const char* group = "");

ui::FieldSpec entry(const char* prompt, const char* field, int chars = 0);
ui::FieldSpec date(const char* prompt, const char* field);
ui::FieldSpec number(const char* prompt, const char* field, int digits, int places = 0);
ui::FieldSpec lookup(const char* prompt, const char* field, dict::FileId file, const char* lookupField, int chars);
ui::FieldSpec readOnly(const char* prompt, const char* field, int chars = 0);
// Radio buttons that store their own captions.
ui::FieldSpec textRadio(const char* prompt, const char* field, std::initializer_list<const char*> captions);

// "..." beside a field: the selection list of lookups (Prof, Spec) or of the
// staffing table (BolnicaSel, OtdelenieSel, PostSel); on a completed
// selection each (to, from) copies a field of the picked record (in the
// file's record buffer) into the form's record. Then the form shows its
// record again.
using Copies = std::vector<std::pair<const char*, const char*>>;
std::function<void(ui::FormWindow&)> picker(const char* list, dict::FileId file, Copies copies);

// The card's copies of the latest records: pass(card) re-marks the list's
// file for the owner and writes what the card keeps into card, which is the
// card's record buffer in the owner's context.
using CardPass = std::function<RemarkResult(files::ThreadContext&, int64_t, dict::KartaRecord&)>;
void remarkIntoCard(const Owner& owner, const CardPass& pass);

// A notice of the form's own (code page 1251 text), through the program's
// message sink.
void showNotice(const char* caption, const std::string& text);

// A record without the date its list is ordered by would not be listed (a
// key of empty values holds no entry): "Ввод" refuses it with a message
// naming the date's prompt, and the focus goes to its entry. The refusal
// is chained before the form's own beforeWrite.
void requireDate(ui::FormSpec& form, const char* field, const char* prompt);

// Runs handler each time the entry of field is accepted (left after a
// change, or Enter).
void onAccepted(ui::FormWindow& form, const char* field, std::function<void(ui::FormWindow&)> handler);

// The record in the form's buffer as its struct, and back.
template <class R>
R recordOf(ui::FormWindow& form) {
    R r;
    std::memcpy(&r, form.source().buffer(), sizeof r);
    return r;
}
template <class R>
void storeRecord(ui::FormWindow& form, const R& r) {
    std::memcpy(form.source().buffer(), &r, sizeof r);
}

// The lists of the other files.
std::shared_ptr<const ui::ListSpec> trudSpec(const Owner& owner);
std::shared_ptr<const ui::ListSpec> rabotaSpec(const Owner& owner);
std::shared_ptr<const ui::ListSpec> povyshSpec(const Owner& owner);
std::shared_ptr<const ui::ListSpec> podgotSpec(const Owner& owner);
std::shared_ptr<const ui::ListSpec> attestatSpec(const Owner& owner);
std::shared_ptr<const ui::ListSpec> sertifikatSpec(const Owner& owner);
std::shared_ptr<const ui::ListSpec> otpuskSpec(const Owner& owner);
std::shared_ptr<const ui::ListSpec> sostavSpec(const Owner& owner);

}  // namespace dependents

}  // namespace norvala::employees
