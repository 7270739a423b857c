/*
 * Builds a working program in a temporary folder for the tests of the employee windows, and
 * supplies the clicks and reads those tests are made of. The constructor makes the folder current
 * before it sets up the dictionary and registers the procedures; the destructor takes the windows
 * away first and the dictionary after them. Records go in and out as raw images through a writer
 * context of the frame's own, so a test can compare the files with what the windows show. The free
 * functions drive a form or list and run the event loop after the clicks that close one.
 */
#include "tests/employees/support_frame.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

#include "base/picture.h"
#include "dictionary/access.h"
#include "dictionary/relations.h"
#include "dictionary/setup.h"
#include "employees/procedures.h"
#include "lookups/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/ditto.h"
#include "platform/ui/message_box.h"
#include "platform/ui/placement.h"
#include "staffing/procedures.h"
#include "tests/support/procedure_frame.h"
#include "tests/support/dictionary_folder.h"

namespace employees_test {

// Day number 0 means no date elsewhere in the tests, so a text that parses to 0 is refused like
// one that does not parse. A mistyped date then throws instead of passing as a missing one.
int32_t day(const char* text) {
    int32_t d = 0;
    if (!parseDate(text, d) || d == 0) throw std::invalid_argument(std::string("not a date: ") + text);
    return d;
}

std::string cp1251(const QString& t) { return ui::toCp1251(t); }
QString text(std::string_view bytes) { return ui::fromCp1251(bytes); }

// sinkScope is given the address of sink, which works because sink is declared before it in the
// struct and is therefore built earlier and destroyed later.
Frame::Frame() : sinkScope(&sink), writer_(std::make_unique<files::ThreadContext>("Records")) {
    oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ini = std::make_unique<IniStore>(QDir(dir.path()).filePath("norvala.INI").toStdString());
    ui::setSettingsStore(ini.get());
    ui::Ditto::clear();
    dict::setUp();
    globals::resetProgramVariables();
    area.resize(1400, 900);
    area.show();
    area.activateWindow();
    // An inactive window only warns here; a test that depends on the keyboard focus may then fail
    // further on.
    if (!QTest::qWaitForWindowActive(&area)) qWarning("the test frame did not become active");
    auto& registry = ui::ProcedureRegistry::instance();
    lookups::registerProcedures(registry);
    staffing::registerProcedures(registry);
    employees::registerProcedures(registry);
}

// The windows go while the dictionary and the settings store still exist, and the writer's context
// goes before tearDown. The old directory is restored here because dir, a member, deletes the
// folder only after this body has run.
Frame::~Frame() {
    area.closeAllSubWindows();
    flush();
    // Deletes what closing left in the area. subWindowList returns a list of its own, so deleting
    // windows inside the loop does not disturb it.
    for (QMdiSubWindow* w : area.subWindowList()) delete w;
    flush();
    writer_.reset();
    dict::tearDown();
    ui::setSettingsStore(nullptr);
    QDir::setCurrent(oldDir);
}

void Frame::flush() {
    // processEvents by itself can leave deferred deletions pending when no event loop is running,
    // so they are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

int64_t Frame::addImage(dict::FileId id, const void* image, std::size_t size) {
    return norvala::testing::insertRecord(*writer_, id, image, size);
}

std::vector<employees::StoredImage> Frame::allImages(dict::FileId id) {
    std::vector<employees::StoredImage> out;
    for (files::ViewRow& r : norvala::testing::recordRows(*writer_, id)) out.push_back({r.recno, std::move(r.image)});
    return out;
}

dict::KartaRecord Frame::card(int64_t num, const char* fam) {
    dict::KartaRecord r{};
    r.num.set(num);
    r.fam.assign(cp1251(QString::fromUtf8(fam)));
    add(r);
    return r;
}

// With duplicate numbers the first in physical order wins.
dict::KartaRecord Frame::storedCard(int64_t num) {
    for (const auto& s : all<dict::KartaRecord>())
        if (s.record.num.value() == num) return s.record;
    return dict::KartaRecord{};
}

ui::ListWindow* Frame::startKarta() {
    ui::ProcedureWindow* w = ui::ProcedureRegistry::instance().start(&area, QStringLiteral("Karta"));
    return w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
}

// The surname is sought among the rows the list shows, so a card the list leaves out gives null,
// as does a list that did not start.
ui::FormWindow* Frame::openCard(const QString& fam) {
    ui::ListWindow* karta = startKarta();
    if (karta == nullptr) return nullptr;
    if (fam.isEmpty()) {
        karta->addRecord();
    } else {
        const QStringList names = column(karta, 1);
        const int row = int(names.indexOf(fam));
        if (row < 0) return nullptr;
        karta->setCurrentRow(row);
        karta->changeRecord();
    }
    return form(QStringLiteral("KartaUp"));
}

// The caption leads to the procedure name first, because the opened list is found by procedure and
// not by caption.
ui::ListWindow* Frame::openDependent(ui::FormWindow* card, const QString& caption) {
    QString procedure;
    for (const employees::DependentList& d : employees::dependentLists())
        if (d.caption == caption) procedure = d.procedure;
    for (QPushButton* b : card->findChildren<QPushButton*>())
        if (b->text() == caption) {
            b->click();
            return list(procedure);
        }
    return nullptr;
}

// Copies the bytes of the open card's buffer, so values not yet saved to the file are included.
dict::KartaRecord Frame::cardBuffer(ui::FormWindow* card) {
    dict::KartaRecord r;
    std::memcpy(&r, ui::recordSource(*card->context(), dict::FileId::Karta).buffer(), sizeof r);
    return r;
}

ui::ProcedureWindow* Frame::window(const QString& procedure) { return testing::procedureWindowIn(area, procedure); }
ui::FormWindow* Frame::form(const QString& procedure) { return testing::formIn(area, procedure); }
ui::ListWindow* Frame::list(const QString& procedure) { return testing::listIn(area, procedure); }

ui::FormWindow* Frame::addIn(ui::ListWindow* l) {
    l->addButton()->click();
    return form(l->spec().form ? l->spec().form->procedure : QString());
}

ui::FormWindow* Frame::changeIn(ui::ListWindow* l, int row) {
    l->setCurrentRow(row);
    l->changeButton()->click();
    return form(l->spec().form ? l->spec().form->procedure : QString());
}

QStringList column(ui::ListWindow* list, int col) {
    QStringList out;
    const int n = list->allRows();
    for (int r = 0; r < n; ++r) out << list->cellText(r, col);
    return out;
}

// An empty group matches every group, so for a header used in several groups the leftmost column
// is returned.
int columnOf(ui::ListWindow* list, const QString& header, const QString& group) {
    const auto& columns = list->spec().columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].header == header && (group.isEmpty() || columns[i].group == group)) return int(i);
    return -1;
}

QLineEdit* entryOf(ui::FormWindow* form, const std::string& field) {
    return qobject_cast<QLineEdit*>(form->control(field));
}

// The old text is removed with a real Delete key and the new one typed, so the entry sees
// keystrokes as from a clerk rather than a setText.
void type(ui::FormWindow* form, const std::string& field, const QString& t) {
    QLineEdit* e = entryOf(form, field);
    QVERIFY2(e != nullptr, field.c_str());
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    testing::typeText(e, t);
    QTest::keyClick(e, Qt::Key_Tab);
}

// The button is found by its object name, the field's label followed by ".button".
void pressMore(ui::FormWindow* form, const std::string& field) {
    auto* b = form->findChild<QToolButton*>(QString::fromStdString(field) + QStringLiteral(".button"));
    QVERIFY2(b != nullptr, field.c_str());
    b->click();
}

void pick(Frame& frame, const QString& procedure, int row) {
    ui::ListWindow* l = frame.list(procedure);
    QVERIFY2(l != nullptr, qPrintable(procedure));
    l->setCurrentRow(row);
    l->pickRecord();
    Frame::flush();
}

void submit(ui::FormWindow* form) {
    form->okButton()->click();
    Frame::flush();
}

void cancel(ui::FormWindow* form) {
    form->cancelButton()->click();
    Frame::flush();
}

void close(ui::ListWindow* list) {
    list->closeButton()->click();
    Frame::flush();
}

QStringList takeMessages(Frame& frame) {
    QStringList out;
    for (const dict::ShownMessage& m : frame.sink.shown) out << text(m.text);
    frame.sink.shown.clear();
    return out;
}

}  // namespace employees_test
