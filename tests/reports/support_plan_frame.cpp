/*
 * Builds and takes down the surroundings the report windows run in, and moves records between the
 * tests and the data files. The constructor switches to a temporary directory before setting up
 * the dictionary, then registers the procedures; the destructor undoes this in an order that lets
 * windows go before the things they use. Tests write records through the writer context, start a
 * procedure, and read back its windows, message boxes or files. flush() stands in for the event
 * loop, which does not run here.
 */
#include "tests/reports/support_plan_frame.h"

#include <QCoreApplication>
#include <QMdiSubWindow>

#include <cstring>
#include <stdexcept>

#include "base/codepage.h"
#include "base/picture.h"
#include "dictionary/access.h"
#include "dictionary/setup.h"
#include "lookups/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/ditto.h"
#include "platform/ui/message_box.h"
#include "platform/ui/placement.h"
#include "reports/procedures.h"
#include "staffing/procedures.h"
#include "tests/support/procedure_frame.h"

namespace plan_test {

std::string cp1251(const std::string& utf8) { return base::utf8ToCp1251(utf8); }
QString shown(const std::string& cp1251) { return ui::fromCp1251(cp1251); }

// A text that is no date gives 0, the day number of a missing date.
int32_t day(const char* text) {
    int32_t d = 0;
    return parseDate(text, d) ? d : 0;
}

Frame::Frame() : sinkScope(&sink), writer_(std::make_unique<files::ThreadContext>("Writer")) {
    oldDir = QDir::currentPath();
    // Data files are opened by relative name, so the directory has to change before anything
    // touches them.
    QDir::setCurrent(dir.path());
    ini = std::make_unique<IniStore>(QDir(dir.path()).filePath("norvala.INI").toStdString());
    ui::setSettingsStore(ini.get());
    // Ditto and the program variables live outside the frame, so what an earlier test left in them
    // is cleared here.
    ui::Ditto::clear();
    dict::setUp();
    globals::resetProgramVariables();
    area.resize(1200, 900);
    area.show();
    auto& registry = ui::ProcedureRegistry::instance();
    lookups::registerProcedures(registry);
    staffing::registerProcedures(registry);
    reports::registerProcedures(registry);
}

Frame::~Frame() {
    for (QMessageBox* b : testing::openMessageBoxes()) b->close();
    area.closeAllSubWindows();
    flush();
    // Closing may leave a window behind, for instance one that is not deleted on close.
    // subWindowList() returns a copy, so deleting while looping over it is sound.
    for (QMdiSubWindow* w : area.subWindowList()) delete w;
    // The writer context goes before the dictionary is taken down.
    writer_.reset();
    dict::tearDown();
    globals::resetProgramVariables();
    // ini is destroyed after this body, so the pointer to it must be withdrawn first. Likewise the
    // old directory is restored before dir removes the temporary one.
    ui::setSettingsStore(nullptr);
    QDir::setCurrent(oldDir);
}

// processEvents() alone does not carry out deleteLater() without a running event loop, so those
// events are sent explicitly. Several rounds are made because handling one event can post another.
void Frame::flush() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

ui::ProcedureWindow* Frame::start(const QString& name) {
    ui::ProcedureWindow* w = ui::ProcedureRegistry::instance().start(&area, name);
    flush();
    return w;
}

ui::ProcedureWindow* Frame::window(const QString& procedure) { return testing::procedureWindowIn(area, procedure); }
ui::ListWindow* Frame::list(const QString& procedure) { return testing::listIn(area, procedure); }
ui::FormWindow* Frame::form(const QString& procedure) { return testing::formIn(area, procedure); }

bool Frame::exists(dict::FileId file) const { return QDir(dir.path()).exists(dict::layout(file).diskName); }

QStringList Frame::takeBoxes() {
    QStringList texts;
    for (QMessageBox* b : testing::openMessageBoxes()) {
        // The text is read before closing, since a box may be deleted once it is closed and
        // flushed.
        texts << b->text();
        b->close();
    }
    flush();
    return texts;
}

void Frame::insert(dict::FileId file, const void* image, std::size_t size) {
    dict::FileAccess& a = dict::access(file);
    a.open(*writer_);
    std::memcpy(a.buffer(*writer_), image, size);
    const dict::Level l = a.insert(*writer_);
    // Closed before the result is checked, so a failed insert does not leave the file open in the
    // writer context when it throws.
    a.close(*writer_);
    if (l != dict::Level::Benign) throw std::runtime_error("insert failed");
}

// Every next() refills the same buffer, so each image is copied out. If setFile() fails, the
// result is empty, just as for a file without records.
std::vector<std::vector<uint8_t>> Frame::images(dict::FileId file) {
    std::vector<std::vector<uint8_t>> out;
    dict::FileAccess& a = dict::access(file);
    a.open(*writer_);
    a.use(*writer_);
    files::DataFile& f = a.file(*writer_);
    if (f.setFile() == 0)
        while (a.next(*writer_) == dict::Level::Benign)
            out.emplace_back(a.buffer(*writer_), a.buffer(*writer_) + dict::layout(file).recordSize);
    a.close(*writer_);
    return out;
}

dict::KartaRecord card(int64_t num, const char* fam, const char* nom, const char* per, int str) {
    dict::KartaRecord k{};
    k.num.set(num);
    k.fam.assign(cp1251(fam));
    k.nom.assign(cp1251(nom));
    k.per.assign(cp1251(per));
    k.str.set(str);
    return k;
}

QStringList column(ui::ListWindow* list, int col) {
    QStringList out;
    const int n = list->allRows();
    for (int r = 0; r < n; ++r) out << list->cellText(r, col);
    return out;
}

}  // namespace plan_test
