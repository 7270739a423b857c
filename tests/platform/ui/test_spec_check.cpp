// The check of descriptions: a sound list with its form passes; each kind
// of misspelt label (key, column, form field, locator, range, sort tab,
// lookup field, element) is named; and a window made from a bad description
// stops the program at once, naming the label, instead of falling back.
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/form_window.h"
#include "platform/ui/list_window.h"
#include "platform/ui/spec_check.h"

using namespace norvala;
using namespace norvala::ui;

namespace {

// Builds a new list and a new form on every call, so a test can spoil its copy without touching
// another row. No locator, range or sort tab is set, and the list still has to pass, so those
// parts are optional.
std::shared_ptr<ListSpec> soundList() {
    auto form = std::make_shared<FormSpec>();
    form->procedure = QStringLiteral("ZvanieUp");
    form->file = dict::FileId::Zvanie;
    form->tabs.push_back({QString(), {FieldSpec::of(QStringLiteral("Воинское звание:"), "ZVA:ZVANIE")}});
    auto l = std::make_shared<ListSpec>();
    l->procedure = QStringLiteral("Zvanie");
    l->file = dict::FileId::Zvanie;
    l->key = "ZVA:ZVANIE_KEY";
    l->columns = {{QStringLiteral("Воинское звание"), "ZVA:ZVANIE", 80, Qt::AlignLeft, Picture::text(), {}}};
    l->form = form;
    return l;
}

// The card's list with sort tabs, a range and a lookup combo in its form.
std::shared_ptr<ListSpec> soundCardList() {
    // Field order matters here: formLabelsOfEveryKind_data spoils fields by index, 0 for KAR:FAM,
    // 1 for KAR:OBRAZ[2], 2 for the lookup and 3 for the memo.
    auto form = std::make_shared<FormSpec>();
    form->procedure = QStringLiteral("KartaUp");
    form->file = dict::FileId::Karta;
    FieldSpec gragd = FieldSpec::of(QStringLiteral("Гражданство:"), "KAR:GRAGD", ControlKind::Lookup);
    // The lookup's own label belongs to KARTA while lookupField is checked against lookupFile, so
    // one control is judged against two files.
    gragd.lookupFile = dict::FileId::Gragd;
    gragd.lookupField = "GRA:GRAGD";
    form->tabs.push_back({QString(), {FieldSpec::of(QStringLiteral("Фамилия:"), "KAR:FAM"),
                                      FieldSpec::of(QStringLiteral("Образование:"), "KAR:OBRAZ[2]"), gragd,
                                      FieldSpec::of(QStringLiteral("Сведения:"), "KAR:DOP_SVED", ControlKind::Memo)}});
    auto l = std::make_shared<ListSpec>();
    l->procedure = QStringLiteral("Karta");
    l->file = dict::FileId::Karta;
    l->key = "KAR:FAM_KEY";
    l->range = RangeSpec{"KAR:STRUKT", [] { return std::string("1"); }, {}};
    // The second tab leaves its locator empty and must still pass; only a locator that is given
    // has to name a field.
    l->sortTabs = {{QStringLiteral("Фамилия"), "KAR:FAM_KEY", "KAR:FAM", {}},
                   {QStringLiteral("Номер"), "KAR:NUM_KEY", {}, {}}};
    l->columns = {{QStringLiteral("Фамилия"), "KAR:FAM", 80, Qt::AlignLeft, Picture::text(), {}}};
    l->locatorField = "KAR:FAM";
    l->form = form;
    return l;
}

// The cast is sound because both builders create the form with make_shared<FormSpec>, so the
// object itself is not const.
FormSpec& formOf(ListSpec& l) { return const_cast<FormSpec&>(*l.form); }

}  // namespace

class TestSpecCheck : public QObject {
    Q_OBJECT

private slots:
    void soundDescriptionsPass() {
        QVERIFY(checkSpec(*soundList()).empty());
        QVERIFY(checkSpec(*soundCardList()).empty());
        QVERIFY(checkSpec(*soundList()->form).empty());
        QVERIFY(requireValidSpec(*soundCardList()));
    }

    // Each typo is found and named, with the procedure it is in.
    void everyMisspeltLabelIsNamed_data() {
        // Each row carries a function that damages one label. The lambdas are wrapped in Spoil
        // because the test data is stored by type, and a bare lambda would have its own closure
        // type instead of the column's.
        QTest::addColumn<std::function<void(ListSpec&)>>("spoil");
        QTest::addColumn<QString>("expected");
        using Spoil = std::function<void(ListSpec&)>;
        QTest::newRow("key") << Spoil([](ListSpec& l) { l.key = "ZVA:ZVANIE_KY"; })
                             << "Zvanie: key ZVA:ZVANIE_KY is not a key of ZVANIE";
        // The label carries another file's prefix, yet the message names ZVANIE: keys are judged
        // against the list's own file.
        QTest::newRow("key of another file") << Spoil([](ListSpec& l) { l.key = "GRA:GRAGD_KEY"; })
                                             << "Zvanie: key GRA:GRAGD_KEY is not a key of ZVANIE";
        QTest::newRow("column") << Spoil([](ListSpec& l) { l.columns[0].field = "ZVA:ZVANE"; })
                                << "Zvanie: column ZVA:ZVANE is not a field of ZVANIE";
        // Unlike a locator, a column may not be empty; the message shows (none) where the label
        // would stand.
        QTest::newRow("column left empty") << Spoil([](ListSpec& l) { l.columns[0].field.clear(); })
                                           << "Zvanie: column (none) is not a field of ZVANIE";
        // The check of a list goes down into its form, and the message then starts with the form's
        // procedure, ZvanieUp, not the list's.
        QTest::newRow("form field") << Spoil([](ListSpec& l) { formOf(l).tabs[0].fields[0].field = "ZVA:ZVANIJE"; })
                                    << "ZvanieUp: form field ZVA:ZVANIJE is not a field of ZVANIE";
        QTest::newRow("locator field") << Spoil([](ListSpec& l) { l.locatorField = "ZVA:NOM"; })
                                       << "Zvanie: locator field ZVA:NOM is not a field of ZVANIE";
        QTest::newRow("range field")
            << Spoil([](ListSpec& l) { l.range = RangeSpec{"ZVA:NUM", [] { return std::string(); }, {}}; })
            << "Zvanie: range field ZVA:NUM is not a field of ZVANIE";
        QTest::newRow("sort tab key") << Spoil([](ListSpec& l) { l.sortTabs = {{QString(), "ZVA:KEY", {}, {}}}; })
                                      << "Zvanie: sort tab key ZVA:KEY is not a key of ZVANIE";
        QTest::newRow("sort tab locator")
            << Spoil([](ListSpec& l) { l.sortTabs = {{QString(), "ZVA:ZVANIE_KEY", "ZVA:ZV", {}}}; })
            << "Zvanie: sort tab locator field ZVA:ZV is not a field of ZVANIE";
        // Moving the form to GRAGD also makes its ZVA: field foreign there. Only the first problem
        // is compared, so the mismatch of files has to be reported before any complaint about the
        // fields.
        QTest::newRow("form of another file") << Spoil([](ListSpec& l) { formOf(l).file = dict::FileId::Gragd; })
                                              << "Zvanie: form ZvanieUp is over GRAGD, the list over ZVANIE";
    }
    void everyMisspeltLabelIsNamed() {
        // The type fetched must be exactly the one given to addColumn, or Qt Test stops on the
        // mismatch.
        QFETCH(std::function<void(ListSpec&)>, spoil);
        QFETCH(QString, expected);
        auto l = soundList();
        l->form = std::make_shared<FormSpec>(*l->form);
        spoil(*l);
        const std::vector<std::string> problems = checkSpec(*l);
        // QVERIFY2 returns from the test on failure, which keeps front() from being called on an
        // empty vector.
        QVERIFY2(!problems.empty(), qPrintable(expected));
        QCOMPARE(QString::fromStdString(problems.front()), expected);
    }

    void formLabelsOfEveryKind_data() {
        QTest::addColumn<std::function<void(FormSpec&)>>("spoil");
        QTest::addColumn<QString>("expected");
        using Spoil = std::function<void(FormSpec&)>;
        // The sound form uses element 2 of the same field, so this row fails on the index alone.
        QTest::newRow("element beyond the field's")
            << Spoil([](FormSpec& f) { f.tabs[0].fields[1].field = "KAR:OBRAZ[9]"; })
            << "KartaUp: form field KAR:OBRAZ[9] is not a field of KARTA";
        QTest::newRow("lookup file's field")
            << Spoil([](FormSpec& f) { f.tabs[0].fields[2].lookupField = "GRA:GRAD"; })
            << "KartaUp: lookup field GRA:GRAD is not a field of GRAGD";
        QTest::newRow("field of another file") << Spoil([](FormSpec& f) { f.tabs[0].fields[0].field = "GRA:GRAGD"; })
                                               << "KartaUp: form field GRA:GRAGD is not a field of KARTA";
        QTest::newRow("memo") << Spoil([](FormSpec& f) { f.tabs[0].fields[3].field = "KAR:DOP_SVD"; })
                              << "KartaUp: memo KAR:DOP_SVD is not a memo of KARTA";
    }
    void formLabelsOfEveryKind() {
        QFETCH(std::function<void(FormSpec&)>, spoil);
        QFETCH(QString, expected);
        // The form is copied by value because the list from soundCardList() dies at the end of
        // this statement; a reference into it would dangle.
        FormSpec f = *soundCardList()->form;
        spoil(f);
        const std::vector<std::string> problems = checkSpec(f);
        QVERIFY2(!problems.empty(), qPrintable(expected));
        QCOMPARE(QString::fromStdString(problems.front()), expected);
    }

    // Making a window of a bad description stops the program at once and
    // names the label (in a child process, which the check ends).
    void aBadDescriptionStopsAtOnce() {
        auto l = soundList();
        l->key = "ZVA:ZVANIE_KY";
        int pipefd[2];
        // The pipe has to exist before the fork so that parent and child share it.
        QCOMPARE(::pipe(pipefd), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::dup2(pipefd[1], 2);
            ::close(pipefd[0]);
            // Descriptor 2 is already the pipe's write end here, so whatever the check prints
            // before it ends the child reaches the parent.
            requireValidSpec(*l);
            ::_exit(0);  // reached only when the check let it pass
        }
        ::close(pipefd[1]);
        // The parent has closed its own write end by now. Were it still open, read would never
        // report end of file and the loop below would hang after the child's death.
        std::string err;
        char buf[512];
        // The pipe is drained before waitpid, since a child blocked on a full pipe would never
        // end.
        for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) err.append(buf, std::size_t(n));
        ::close(pipefd[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A child that got past the check exits with 0, which is not a signal, so this fails and
        // shows the text it had written.
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, qPrintable(QString::fromStdString(err)));
        QVERIFY2(err.find("ZVA:ZVANIE_KY") != std::string::npos, err.c_str());
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it for
// the program to link.
QTEST_MAIN(TestSpecCheck)
#include "test_spec_check.moc"
