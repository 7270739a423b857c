#pragma once
// A frame for the tests of the employee windows: an MDI area, a temporary
// working directory for the data files with a settings file in it, a
// recording message sink, the dictionary set up, every procedure of the
// lookups, the staffing table and the employees registered, and records
// written straight into the files through a context of their own. Texts
// are given in UTF-8.
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ini.h"
#include "dictionary/records/records.h"
#include "employees/rules/employee_records.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"
#include "tests/platform/ui/qt_test_helpers.h"



namespace employees_test {

using namespace norvala;

int32_t day(const char* ddmmyyyy);
std::string cp1251(const QString& text);
QString text(std::string_view cp1251);

struct Frame {
    Frame();
    ~Frame();
    static void flush();

    // --- the files ---------------------------------------------------------
    template <class R>
    int64_t add(const R& r) {
        return addImage(R::fileId, &r, sizeof r);
    }
    // Every record of R's file, in physical order.
    template <class R>
    std::vector<employees::Stored<R>> all() {
        std::vector<employees::Stored<R>> out;
        for (const employees::StoredImage& i : allImages(R::fileId)) {
            employees::Stored<R> s;
            s.recno = i.recno;
            std::memcpy(&s.record, i.image.data(), sizeof(R));
            out.push_back(s);
        }
        return out;
    }
    // The records of R's file that belong to the employee, physical order.
    template <class R>
    std::vector<R> of(int64_t employee) {
        std::vector<R> out;
        for (const auto& s : all<R>())
            if (s.record.num.value() == employee) out.push_back(s.record);
        return out;
    }
    // A card in service with that number and surname; returns its record.
    dict::KartaRecord card(int64_t num, const char* fam);
    // The card as the file holds it (all zero when there is none).
    dict::KartaRecord storedCard(int64_t num);

    // --- the windows -------------------------------------------------------
    // Starts the employee list from the "menu".
    ui::ListWindow* startKarta();
    // The card of the employee with that surname, opened from a new
    // employee list with "&Изменить"; a new card with "&Добавить" when fam
    // is empty.
    ui::FormWindow* openCard(const QString& fam);
    // Presses the card's button of that caption and returns the dependent
    // list it opened (null when none opened).
    ui::ListWindow* openDependent(ui::FormWindow* card, const QString& caption);
    // The card's record buffer in its context: what the dependent lists
    // write into the card.
    dict::KartaRecord cardBuffer(ui::FormWindow* card);

    // The open window of that procedure (the last one opened), or null.
    ui::ProcedureWindow* window(const QString& procedure);
    ui::FormWindow* form(const QString& procedure);
    ui::ListWindow* list(const QString& procedure);
    // The form of list's procedure opened with "&Добавить" / "&Изменить"
    // on row.
    ui::FormWindow* addIn(ui::ListWindow* list);
    ui::FormWindow* changeIn(ui::ListWindow* list, int row);

    QTemporaryDir dir;
    QString oldDir;
    std::unique_ptr<IniStore> ini;
    testing::RecordingSink sink;
    dict::ScopedMessageSink sinkScope;
    QMdiArea area;

private:
    int64_t addImage(dict::FileId id, const void* image, std::size_t size);
    std::vector<employees::StoredImage> allImages(dict::FileId id);
    std::unique_ptr<files::ThreadContext> writer_;
};

// The texts of column col of every row of list.
QStringList column(ui::ListWindow* list, int col);
// The index of the column with that header (and group, when given), -1.
int columnOf(ui::ListWindow* list, const QString& header, const QString& group = {});
// The entry of field on form.
QLineEdit* entryOf(ui::FormWindow* form, const std::string& field);
// Types text into the entry of field (replacing what it held) and leaves it
// as Tab would, so the form takes the value.
void type(ui::FormWindow* form, const std::string& field, const QString& text);
// Clicks the "..." button beside field.
void pressMore(ui::FormWindow* form, const std::string& field);
// Picks row of the open selection list of that procedure.
void pick(Frame& frame, const QString& procedure, int row);
// "Ввод" / "Отмена" of a form, "Закрыть" of a list, and the caller goes on
// (closed windows go at the next turn of the event loop).
void submit(ui::FormWindow* form);
void cancel(ui::FormWindow* form);
void close(ui::ListWindow* list);
// The texts of the messages shown since the last call, emptied.
QStringList takeMessages(Frame& frame);

}  // namespace employees_test
