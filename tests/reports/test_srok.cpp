// The overdue qualifications list Srok through its window: who is listed and
// which dates are drawn, the cut-off fixed when the window opens, its
// columns and buttons, its placement; and norvala-report writing the same
// rows as CSV.
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "base/picture.h"
#include "base/values.h"
#include "platform/ui/dialog_units.h"
#include "tests/reports/support_plan_frame.h"

using namespace norvala;
using namespace plan_test;

namespace {

constexpr const char* kToday = "15.06.2026";
constexpr int kNone = -1;      // no date
constexpr int kFuture = -30;   // 30 days after today

// A card of the table below: the age of each date in days before today.
struct Person {
    const char* fam;
    int str;
    int ageP, ageS, ageA;  // KAR:DATAP, KAR:DATAS, KAR:DATAA
    bool partTime = false;
    bool dismissed = false;
};

int32_t dateAged(int age) {
    if (age == kNone) return 0;
    return today() - age;
}

QString dateText(int age) { return age == kNone ? QString() : shown(formatDate(dateAged(age))); }

}  // namespace

class TestSrok : public QObject {
    Q_OBJECT

    std::unique_ptr<Frame> f_;

    // Surnames in alphabetical order, so that the expected order is theirs.
    const std::vector<Person> people_ = {
        {"Абрамова", 10, 1824, 1824, 1824},               // all recent: not listed
        {"Борисова", 10, 1825, 100, 100},                 // exactly 1825 days: listed, shown
        {"Васильев", 50, 10, kNone, 10},                  // no certificate: listed, all blank
        {"Григорьев", 10, kNone, kNone, kNone, true},     // part-timer
        {"Дмитриева", 10, kNone, kNone, kNone, false, true},  // dismissed
        {"Егоров", 83, kNone, kNone, kNone},              // pharmacists' rows
        {"Жукова", 95, kNone, kNone, kNone},
        {"Зайцев", 133, kNone, kNone, kNone},             // beyond middle staff
        {"Ильина", 3, kNone, kNone, kNone},               // below doctors
        {"Кириллов", 4, 3000, 10, 10},                    // first doctors' row
        {"Лебедева", 82, 10, 2000, 10},                   // last doctors' row
        {"Макарова", 96, 10, 10, 1826},                   // first middle staff row
        {"Николаев", 132, kNone, 10, 10},                 // last middle staff row
        {"Орлова", 10, kFuture, kFuture, kFuture},        // dates after today: never overdue
        {"Павлов", 10, kFuture, 5000, kFuture},           // only the old certificate shows
    };

    void writePeople() {
        int64_t num = 1;
        for (const Person& p : people_) {
            dict::KartaRecord k = card(num++, p.fam, "Имя", "Отчество", p.str);
            k.datap.setDayNumber(dateAged(p.ageP));
            k.datas.setDayNumber(dateAged(p.ageS));
            k.dataa.setDayNumber(dateAged(p.ageA));
            k.sovmestitel = p.partTime ? 1 : 0;
            if (p.dismissed) k.data_uvol.setDayNumber(today() - 10);
            f_->add(k);
        }
    }

    // The listed people, as the window should draw them: surname and the
    // three date columns ("" where blank), in the list's order.
    QStringList expectedRows() {
        QStringList rows;
        for (const Person& p : people_) {
            const bool listed = !p.partTime && !p.dismissed &&
                                ((p.str >= 4 && p.str <= 82) || (p.str >= 96 && p.str <= 132)) &&
                                (p.ageP == kNone || p.ageP >= 1825 || p.ageS == kNone || p.ageS >= 1825 ||
                                 p.ageA == kNone || p.ageA >= 1825);
            if (!listed) continue;
            auto overdue = [](int age) { return age != kNone && age >= 1825 ? dateText(age) : QString(); };
            rows << QString::fromUtf8(p.fam) + "|" + overdue(p.ageP) + "|" + overdue(p.ageS) + "|" +
                        overdue(p.ageA);
        }
        return rows;
    }

    static QStringList drawnRows(ui::ListWindow* list) {
        QStringList rows;
        const int n = list->allRows();
        for (int r = 0; r < n; ++r) {
            // What the table draws, through its model.
            QAbstractItemModel* m = list->view()->model();
            QStringList cells;
            for (int c : {0, 3, 4, 5}) cells << m->index(r, c).data(Qt::DisplayRole).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    ui::ListWindow* openSrok() {
        ui::ProcedureWindow* w = f_->start(QStringLiteral("Srok"));
        return w ? qobject_cast<ui::ListWindow*>(w->widget()) : nullptr;
    }

private slots:
    void init() {
        qputenv("NORVALA_TODAY", kToday);
        f_ = std::make_unique<Frame>();
    }
    void cleanup() {
        f_.reset();
        qunsetenv("NORVALA_TODAY");
    }

    void listsTheOverdueWithOnlyTheirOverdueDates() {
        writePeople();
        ui::ListWindow* list = openSrok();
        QVERIFY(list != nullptr);
        const QStringList expected = expectedRows();
        // Spelled out once, so that the table's rule above is checked too.
        QCOMPARE(expected.size(), 7);
        QCOMPARE(expected[0], QStringLiteral("Борисова|") + dateText(1825) + "||");
        QCOMPARE(expected[1], QStringLiteral("Васильев|||"));
        QCOMPARE(drawnRows(list), expected);
        QCOMPARE(list->cellText(0, 1), QStringLiteral("Имя"));
        QCOMPARE(list->cellText(0, 2), QStringLiteral("Отчество"));
        // The last row: only the certificate of 5000 days; the later dates
        // stay blank.
        QCOMPARE(drawnRows(list).last(), QStringLiteral("Павлов||") + dateText(5000) + "|");
    }

    void windowColumnsAndButtons() {
        writePeople();
        ui::ListWindow* list = openSrok();
        QVERIFY(list != nullptr);
        ui::ProcedureWindow* w = ui::procedureWindowOf(list);
        QCOMPARE(w->windowTitle(), QStringLiteral("Просрочены квалификация,сертификаты и аттестация"));
        QAbstractItemModel* m = list->view()->model();
        const QStringList headers{"Фамилия", "Имя", "Отчество", "повыш. квалиф.", "сертификат", "аттестация"};
        const int widths[] = {80, 80, 80, 70, 70, 70};
        QHeaderView* h = list->view()->horizontalHeader();
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
            QCOMPARE(Qt::Alignment(m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                         Qt::AlignHorizontal_Mask,
                     Qt::Alignment(Qt::AlignHCenter));
            QCOMPARE(list->view()->columnWidth(c), ui::dluToPixelsX(widths[c]));
            QCOMPARE(h->sectionResizeMode(c), QHeaderView::Interactive);
            QCOMPARE(list->spec().columns[std::size_t(c)].group, c >= 3 ? QStringLiteral("ДАТА") : QString());
        }
        // Texts to the left, dates centred.
        QCOMPARE(Qt::Alignment(m->index(0, 0).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
                 Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(Qt::Alignment(m->index(0, 3).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
                 Qt::Alignment(Qt::AlignHCenter));
        // The clerk widens a column by its header.
        h->resizeSection(0, 300);
        QCOMPARE(list->view()->columnWidth(0), 300);

        // Read only: nothing to add, change, delete or pick; Insert and
        // Enter open no form.
        for (QPushButton* b : {list->addButton(), list->changeButton(), list->deleteButton(), list->selectButton()})
            QVERIFY(b->isHidden());
        QVERIFY(list->closeButton()->isVisible());
        QCOMPARE(list->closeButton()->text(), QStringLiteral("Закрыть"));
        const int windows = f_->area.subWindowList().size();
        QTest::keyClick(list->view(), Qt::Key_Insert);
        QTest::keyClick(list->view(), Qt::Key_Return);
        Frame::flush();
        QCOMPARE(f_->area.subWindowList().size(), windows);
        QVERIFY(f_->sink.shown.empty());

        // "Закрыть" closes it and keeps its place under "Srok".
        w->move(40, 30);
        w->resize(700, 320);
        list->closeButton()->click();
        Frame::flush();
        QVERIFY(f_->window(QStringLiteral("Srok")) == nullptr);
        QCOMPARE(f_->ini->get("Srok", "Maximize").value_or(""), std::string("No"));
        QVERIFY(f_->ini->get("Srok", "XPos").has_value());
        QVERIFY(f_->ini->get("Srok", "Width").has_value());  // it is resizable
        ui::ListWindow* again = openSrok();
        QVERIFY(again != nullptr);
        // Back where it was, to the dialog unit it was kept in.
        const QRect g = ui::procedureWindowOf(again)->geometry();
        QVERIFY2(std::abs(g.x() - 40) <= ui::dluToPixelsX(1) && std::abs(g.y() - 30) <= ui::dluToPixelsY(1),
                 qPrintable(QStringLiteral("at %1,%2").arg(g.x()).arg(g.y())));
        QVERIFY(std::abs(g.width() - 700) <= ui::dluToPixelsX(1));
    }

    // The cut-off is taken when the window opens: read again after
    // midnight, it still lists as of the day it opened.
    void cutOffIsFixedWhileOpen() {
        dict::KartaRecord k = card(1, "Тихонова", "Анна", "Львовна", 10);
        k.datap.setDayNumber(today() - 1824);
        k.datas.setDayNumber(today() - 10);
        k.dataa.setDayNumber(today() - 10);
        f_->add(k);
        ui::ListWindow* list = openSrok();
        QVERIFY(list != nullptr);
        QCOMPARE(list->allRows(), 0);
        const int32_t opened = today();
        qputenv("NORVALA_TODAY", QByteArray::fromStdString(formatDate(opened + 1)));
        list->reread();
        QCOMPARE(list->allRows(), 0);
        QVERIFY(!list->changeButton()->isEnabled());
        // A window opened on the next day lists her, the date drawn.
        ui::ListWindow* next = openSrok();
        QVERIFY(next != nullptr && next != list);
        QCOMPARE(drawnRows(next), QStringList{QStringLiteral("Тихонова|") + shown(formatDate(opened - 1824)) + "||"});
    }

    void reportToolWritesTheRowsAsCsv() {
        writePeople();
        ui::ListWindow* list = openSrok();
        QVERIFY(list != nullptr);
        QStringList fromWindow;
        const int n = list->allRows();
        const auto cards = f_->all<dict::KartaRecord>();
        for (int r = 0; r < n; ++r) {
            QString num;
            for (const dict::KartaRecord& k : cards)
                if (shown(k.fam.str()) == list->cellText(r, 0)) num = QString::number(k.num.value());
            QStringList cells{num};
            for (int c = 0; c < 6; ++c) cells << list->cellText(r, c);
            fromWindow << cells.join(QLatin1Char(','));
        }
        QCOMPARE(fromWindow.size(), 7);
        // The tool reads the files on its own: the window's files are closed.
        ui::procedureWindowOf(list)->close();
        Frame::flush();

        QProcess tool;
        tool.start(QStringLiteral(NORVALA_REPORT_TOOL), {QStringLiteral("srok"), QStringLiteral("--data"),
                                                        f_->dir.path(), QStringLiteral("--today"),
                                                        QString::fromLatin1(kToday), QStringLiteral("--csv")});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, fromWindow);
        QCOMPARE(lines[0], QStringLiteral("2,Борисова,Имя,Отчество,") + dateText(1825) + ",,");

        // Another day, another cut-off: a year on, Абрамова's dates are old.
        QProcess later;
        later.start(QStringLiteral(NORVALA_REPORT_TOOL),
                    {QStringLiteral("Srok"), QStringLiteral("--data"), f_->dir.path(), QStringLiteral("--today"),
                     QStringLiteral("15.06.2027"), QStringLiteral("--csv")});
        QVERIFY(later.waitForFinished(60000));
        QCOMPARE(later.exitCode(), 0);
        const QString first = QString::fromUtf8(later.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(first, QStringLiteral("1,Абрамова,Имя,Отчество,%1,%1,%1").arg(dateText(1824)));

        // The list is no printed report.
        QProcess pdf;
        pdf.start(QStringLiteral(NORVALA_REPORT_TOOL), {QStringLiteral("Srok"), QStringLiteral("--data"),
                                                       f_->dir.path(), QStringLiteral("--pdf"),
                                                       QDir(f_->dir.path()).filePath("srok.pdf")});
        QVERIFY(pdf.waitForFinished(60000));
        QCOMPARE(pdf.exitCode(), 1);
        QVERIFY(QString::fromUtf8(pdf.readAllStandardError()).contains(QStringLiteral("CSV only")));
    }
};

QTEST_MAIN(TestSrok)
#include "test_srok.moc"
