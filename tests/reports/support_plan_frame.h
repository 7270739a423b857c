#pragma once
// A frame for the tests of the report windows (Srok, UchebaSet and the
// windows it calls): a temporary working directory for the data files with
// a settings file in it, the numbered messages recorded, the dictionary set
// up, an MDI area, the procedures registered, and records written straight
// into the files through a context of their own. Texts are UTF-8 here.
#include <QDir>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "base/ini.h"
#include "dictionary/records/records.h"
#include "platform/files/thread_context.h"
#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/procedure.h"
#include "tests/platform/ui/qt_test_helpers.h"

namespace plan_test {

using namespace norvala;

std::string cp1251(const std::string& utf8);
QString shown(const std::string& cp1251);
// dd.mm.yyyy as a day number (0 for a date that does not exist).
int32_t day(const char* text);

struct Frame {
    Frame();
    ~Frame();
    // Lets posted events and deleted windows go through.
    static void flush();

    // Starts procedure name from the "menu".
    ui::ProcedureWindow* start(const QString& name);
    // The open window of that procedure (the last one opened), or null.
    ui::ProcedureWindow* window(const QString& procedure);
    ui::ListWindow* list(const QString& procedure);
    ui::FormWindow* form(const QString& procedure);

    // Adds the record image to its file.
    template <class R>
    void add(const R& r) {
        insert(R::fileId, &r, sizeof r);
    }
    // Every record of R's file in physical order.
    template <class R>
    std::vector<R> all() {
        std::vector<R> out;
        for (const auto& image : images(R::fileId)) {
            R r;
            std::memcpy(&r, image.data(), sizeof r);
            out.push_back(r);
        }
        return out;
    }
    bool exists(dict::FileId file) const;

    // The visible message boxes, and their texts; closes them.
    QStringList takeBoxes();

    QTemporaryDir dir;
    QString oldDir;
    std::unique_ptr<IniStore> ini;
    testing::RecordingSink sink;
    dict::ScopedMessageSink sinkScope;
    QMdiArea area;

private:
    void insert(dict::FileId file, const void* image, std::size_t size);
    std::vector<std::vector<uint8_t>> images(dict::FileId file);
    std::unique_ptr<files::ThreadContext> writer_;
};

// A card in service, in the main job.
dict::KartaRecord card(int64_t num, const char* fam, const char* nom, const char* per, int str);
// The texts of column col of every row of list.
QStringList column(ui::ListWindow* list, int col);

}  // namespace plan_test
