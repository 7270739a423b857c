// The list of employees in service (Karta) with the photograph of the
// highlighted employee, and the archive of dismissed employees (Archiv)
// with its restore and erase.
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

#include <cstring>

#include "dictionary/access.h"
#include "dictionary/records/records.h"
#include "employees/rules/archive.h"
#include "employees/procedures.h"
#include "platform/files/globals.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/image_control.h"
#include "platform/ui/message_box.h"
#include "reports/personnel_forms.h"

namespace norvala::employees {

namespace {

using dict::FileId;
using ui::ColumnSpec;
using ui::ListSpec;
using ui::ListWindow;

// Aligned left by default; a numeric column has to change align afterwards, as the number column
// in kartaSpec() does.
ColumnSpec column(const char* header, const char* field, int widthDlu, Picture picture = Picture::text()) {
    return ColumnSpec{QString::fromUtf8(header), field, widthDlu, Qt::AlignLeft, std::move(picture), {}};
}

// The highlighted card as read by the list (all zero when none).
dict::KartaRecord highlighted(const ListWindow& list) {
    // Zeroed first, because an image shorter than the record is not copied either, and the caller
    // then gets zeros instead of a partly filled card. A zero record looks like any other, so
    // callers that act on the number test currentImage() beforehand.
    dict::KartaRecord r{};
    if (const std::vector<uint8_t>* image = list.currentImage(); image && image->size() >= sizeof r)
        std::memcpy(&r, image->data(), sizeof r);
    return r;
}

// Surname, name and patronymic, each converted from code page 1251. The spaces are added even
// around an empty part.
QString nameOf(const dict::KartaRecord& r) {
    const QString full = ui::fromCp1251(r.fam.view()) + QLatin1Char(' ') + ui::fromCp1251(r.nom.view()) +
                         QLatin1Char(' ') + ui::fromCp1251(r.per.view());
    return full;
}

// Keeps a file open (created empty when missing) while the window lives.
void holdOpen(ListWindow& list, FileId file) {
    ui::ContextPtr context = list.context();
    if (!context) return;
    dict::FileAccess& a = dict::access(file);
    // Returns before the close is connected, so a file that was not opened here is not closed here
    // either.
    if (a.open(*context) != dict::Level::Benign) return;
    a.use(*context);
    // The close needs the context after the window is gone, so the handler holds its own copy of
    // the pointer. By the time destroyed is emitted the ListWindow part no longer exists, so the
    // handler must not touch the list.
    QObject::connect(&list, &QObject::destroyed, [context, file] { dict::access(file).close(*context); });
}

// After every event of the archive's list: numg and the two buttons follow
// the highlighted employee.
void followArchive(ListWindow& list) {
    // Index 0 is restore and 1 is erase, the order in which archivSpec() lists its buttons.
    // Swapping them there without changing it here would put each caption on the wrong action.
    QPushButton* restore = list.extraButtons().at(0);
    QPushButton* erase = list.extraButtons().at(1);
    // With an empty archive the captions go back to the bare verbs, so no button names an employee
    // who is no longer listed. numg is left as it was.
    if (!list.currentImage()) {
        restore->setText(QStringLiteral("Восстановить"));
        erase->setText(QStringLiteral("Удалить"));
        return;
    }
    const dict::KartaRecord r = highlighted(list);
    globals::numg = r.num;
    // "&" would make the next letter a shortcut: shown as it is.
    const QString name = nameOf(r).replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The whole caption is cut to 60 characters, so that a long name does not stretch the button.
    // The words before the name take 26 of them and leave 34 for the name; in the erase caption
    // they take 29 and leave 31.
    restore->setText((QStringLiteral("Восстановить сотрудника:  ") + name).left(60));
    erase->setText((QStringLiteral("Удалить из базы сотрудника:  ") + name).left(60));
}

}  // namespace

// Built on the first call and shared by every window after that. This works because the handlers
// capture nothing and take the list as an argument; anything belonging to one window is made in
// onOpen.
std::shared_ptr<const ListSpec> kartaSpec() {
    static const std::shared_ptr<const ListSpec> spec = [] {
        auto l = std::make_shared<ListSpec>();
        l->procedure = QStringLiteral("Karta");
        l->title = QStringLiteral("Список сотрудников");
        l->file = FileId::Karta;
        // Employees with no dismissal date. archivSpec() filters the same file by the opposite
        // condition, so entering or clearing KAR:DATA_UVOL is what moves a card between the two
        // lists.
        l->filter = "(KAR:data_uvol='')";
        // Each tab carries its caption, its key, the field the locator searches and the prompt for
        // it. Key and field have to change together, or the search would look in a column the list
        // is not sorted by.
        l->sortTabs = {
            {QStringLiteral("По фамилии"), "KAR:FAM_KEY", "KAR:FAM", QStringLiteral("Введите фамилию искомого сотрудника")},
            {QStringLiteral("По подразделениям"), "KAR:STR_KEY", "KAR:STRUKT",
             QStringLiteral("Введите название искомого подразделения")},
            {QStringLiteral("По отделениям"), "KAR:OTD_KEY", "KAR:OTDELENIE",
             QStringLiteral("Введите название искомого отделения")},
            {QStringLiteral("По должностям"), "KAR:POS_KEY", "KAR:POST", QStringLiteral("Введите название искомой должности")},
            {QStringLiteral("По профессиям"), "KAR:PROF_KEY", "KAR:PROFF",
             QStringLiteral("Введите название искомой профессии")},
        };
        // The list starts as its first tab. Key and prompt are taken from that tab, but
        // locatorField is written out, so putting another tab first means changing it as well.
        l->key = l->sortTabs.front().key;
        l->locator = ui::LocatorKind::Filter;
        l->locatorField = "KAR:FAM";
        l->locatorPrompt = l->sortTabs.front().locatorPrompt;
        l->locatorHighlight = true;
        ColumnSpec num = column("Ид.№", "KAR:NUM", 22, Picture::number(4));
        num.align = Qt::AlignRight;
        l->columns = {num,
                      column("Фамилия", "KAR:FAM", 70),
                      column("Имя", "KAR:NOM", 50),
                      column("Отчество", "KAR:PER", 70),
                      column("Дата рожд.", "KAR:DATR", 44, Picture::date()),
                      column("Подразделение", "KAR:STRUKT", 70),
                      column("Отделение", "KAR:OTDELENIE", 70),
                      column("Должность", "KAR:POST", 70),
                      column("Профессия", "KAR:PROFF", 70)};
        l->sizeDlu = {560, 260};
        l->form = kartaUpSpec();
        // The personal card T-2 of the highlighted employee, in its preview.
        l->buttons = {{QStringLiteral("Т-2"), [](ListWindow& list) {
                           // On an empty list highlighted() would return zeros, and the preview
                           // would be asked for employee number 0.
                           if (!list.currentImage()) return;
                           const int64_t num = highlighted(list).num.scaled();
                           reports::previewT2(&list, *list.context(), num);
                       }}};
        l->onOpen = [](ListWindow& list) {
            // The reduced card file is made when it is missing.
            holdOpen(list, FileId::Ka2);
            // The photograph of the highlighted employee, beside the list.
            auto* photo = new ui::ImageControl(&list);
            photo->setObjectName(QStringLiteral("photo"));
            photo->setFixedWidth(ui::dluToPixelsX(80));
            // The width is fixed and the height follows the window, down to the minimum below, so
            // the list gets all the extra width.
            photo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            photo->setMinimumHeight(ui::dluToPixelsY(110));
            // The row that holds the list takes the picture as its next item, which puts it to the
            // right of the list.
            list.listRow()->addWidget(photo);
            // The connection is tied to the photo, not to the list; the guarded pointer turns null
            // when the window goes, and the handler then returns without reading it.
            QPointer<ListWindow> self(&list);
            auto show = [self, photo] {
                if (!self) return;
                const dict::KartaRecord r = highlighted(*self);
                // With no highlighted record the name is empty, so the previous employee's picture
                // does not stay beside an empty list.
                photo->setFileName(self->currentImage() ? ui::fromCp1251(r.foto.view()) : QString());
            };
            QObject::connect(&list, &ListWindow::currentRecordChanged, photo, show);
            // Called once directly, so the first photograph does not wait until the highlight
            // moves.
            show();
        };
        return std::shared_ptr<const ListSpec>(std::move(l));
    }();
    return spec;
}

// Shared like the spec above. It reads the same card file by the opposite filter, and its two
// buttons both work on the highlighted card and then call followArchive().
std::shared_ptr<const ListSpec> archivSpec() {
    static const std::shared_ptr<const ListSpec> spec = [] {
        auto l = std::make_shared<ListSpec>();
        l->procedure = QStringLiteral("Archiv");
        l->title = QStringLiteral("Уволенные сотрудники");
        l->file = FileId::Karta;
        l->key = "KAR:FAM_KEY";
        // The counterpart of the filter in kartaSpec(): a card with a dismissal date appears here
        // and not there. If one of the two is changed, the other has to follow.
        l->filter = "(KAR:data_uvol~='')";
        l->locator = ui::LocatorKind::Entry;
        l->locatorField = "KAR:FAM";
        l->locatorPrompt = QStringLiteral("Введите фамилию искомого сотрудника");
        l->locatorHighlight = true;
        l->columns = {column("Фамилия", "KAR:FAM", 70),
                      column("Имя", "KAR:NOM", 50),
                      column("Отчество", "KAR:PER", 70),
                      column("Подразделение", "KAR:STRUKT", 70),
                      column("Отделение", "KAR:OTDELENIE", 70, Picture::text(20)),
                      column("Должность", "KAR:POST", 70),
                      column("Профессия", "KAR:PROFF", 70),
                      column("Дата уволн.", "KAR:DATA_UVOL", 44, Picture::date())};
        l->sizeDlu = {480, 200};
        // Neither added nor changed here: only restored or erased.
        l->editable = false;
        // followArchive() finds these buttons by position, restore first and erase second.
        l->buttons = {
            {QStringLiteral("Восстановить"),
             [](ListWindow& list) {
                 // Guards against the zero record of an empty list, which would pass on employee
                 // number 0.
                 if (!list.currentImage()) return;
                 // The number is copied before anything changes, because the highlight may stand
                 // on another employee after the list is read again.
                 const int64_t num = highlighted(list).num.value();
                 restoreEmployee(*list.context(), num);
                 // The list is read again at the current row number, and only then do the captions
                 // and numg follow, so they name whoever stands there now and not the employee
                 // just restored.
                 list.reread(0, list.currentRow());
                 followArchive(list);
             }},
            {QStringLiteral("Удалить"),
             [](ListWindow& list) {
                 // The same guard as for restoring. No question is asked in this handler, so a
                 // press with an employee highlighted goes straight on to eraseEmployee().
                 if (!list.currentImage()) return;
                 const int64_t num = highlighted(list).num.value();
                 eraseEmployee(*list.context(), num);
                 list.reread(0, list.currentRow());
                 followArchive(list);
             }},
        };
        l->onOpen = [](ListWindow& list) {
            // The eight dependent files are open with the card file while
            // the archive is.
            ui::ContextPtr context = list.context();
            // The close is connected only when the opening succeeded, so the two stay paired. The
            // handler keeps the context by its own copy and does not use the window, which is
            // already being destroyed.
            if (dict::relation(FileId::Karta).open(*context) == dict::Level::Benign)
                QObject::connect(&list, &QObject::destroyed,
                                 [context] { dict::relation(FileId::Karta).close(*context); });
            QPointer<ListWindow> self(&list);
            QObject::connect(&list, &ListWindow::currentRecordChanged, &list, [self] {
                if (self) followArchive(*self);
            });
            // The first captions and numg are set here, without waiting for the highlight to move;
            // an empty archive is handled inside.
            followArchive(list);
        };
        return std::shared_ptr<const ListSpec>(std::move(l));
    }();
    return spec;
}

}  // namespace norvala::employees
