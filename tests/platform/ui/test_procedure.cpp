// The procedure service: independent windows with contexts of their own,
// message 24 for a name nobody registered, called windows sharing the
// caller's context.
#include <QLabel>
#include <QMdiArea>
#include <QTest>

#include "platform/ui/procedure.h"
#include "tests/platform/ui/qt_test_helpers.h"

using namespace norvala;
using namespace norvala::ui;

namespace {
// Content that records, when it is destroyed, whether its context still held
// its slot (files are closed through it).
struct Content : QLabel {
    // Fills the slot in the context, so that the destructor has something to look for.
    explicit Content(ContextPtr ctx, bool* sawContext) : ctx_(std::move(ctx)), saw_(sawContext) {
        setText(QStringLiteral("content"));
        setWindowTitle(QStringLiteral("Гражданство"));
        ctx_->slot<int>("GRAGD") = 1;
    }
    ~Content() override {
        // Asks the context while the content is dying. The pointer is null where a test does not
        // want the answer, as in the factory that init registers.
        if (saw_) *saw_ = ctx_->has("GRAGD");
    }
    ContextPtr ctx_;
    bool* saw_;
};
}  // namespace

// Every test gets a new MDI area and a factory for "Gragd". The registry is one shared instance,
// so whatever a test adds to it has to be removed again.
class TestProcedure : public QObject {
    Q_OBJECT

    QMdiArea* area_ = nullptr;

private slots:
    void init() {
        // Without a store the windows take default places, and no saved placement can affect a
        // test.
        setSettingsStore(nullptr);
        area_ = new QMdiArea;
        area_->resize(800, 600);
        area_->show();
        ProcedureRegistry::instance().add(QStringLiteral("Gragd"), [](const ContextPtr& c) -> QWidget* {
            return new Content(c, nullptr);
        });
    }
    void cleanup() {
        // Deleting the area takes the windows still in it along, and with them their hold on their
        // contexts.
        delete area_;
        ProcedureRegistry::instance().remove(QStringLiteral("Gragd"));
    }

    void twoStartsAreTwoIndependentWindows() {
        // Contexts are counted against this starting value, so the test does not depend on what
        // else is alive.
        const std::size_t live = files::ThreadContext::liveCount();
        ProcedureWindow* a = ProcedureRegistry::instance().start(area_, QStringLiteral("Gragd"));
        // The lower-case name finds the same factory, yet a second start makes a new window and
        // does not raise the first.
        ProcedureWindow* b = ProcedureRegistry::instance().start(area_, QStringLiteral("gragd"));
        QVERIFY(a && b && a != b);
        QCOMPARE(area_->subWindowList().size(), 2);
        QVERIFY(a->context() != b->context());
        QCOMPARE(a->procedure(), QStringLiteral("Gragd"));
        // The title is the one the content set on itself, not the procedure's name.
        QCOMPARE(a->windowTitle(), QStringLiteral("Гражданство"));
        QCOMPARE(files::ThreadContext::liveCount(), live + 2);
        QCOMPARE(contextOf(a->widget()), a->context());
        QVERIFY(a->close());
        QTest::qWait(0);
        // Closing only schedules the deletion. The window and its context leave the counts once
        // the deferred delete is delivered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(area_->subWindowList().size(), 1);
        QCOMPARE(files::ThreadContext::liveCount(), live + 1);
    }

    void unknownProcedureGivesMessage24() {
        // Records messages instead of opening boxes, so number, caption and text can be checked
        // without a click.
        testing::RecordingSink sink;
        dict::ScopedMessageSink scope(&sink);
        QVERIFY(ProcedureRegistry::instance().start(area_, QStringLiteral("Shtat")) == nullptr);
        QCOMPARE(sink.shown.size(), std::size_t(1));
        QCOMPARE(sink.shown[0].number, 24);
        QCOMPARE(sink.shown[0].caption, std::string("Procedure not defined"));
        QCOMPARE(sink.shown[0].text, std::string("The Procedure Shtat has not been defined."));
        QCOMPARE(area_->subWindowList().size(), 0);
    }

    void factoryThatDeclinesStartsNothing() {
        // A factory may return null; start then returns null too and leaves no empty window in the
        // area.
        ProcedureRegistry::instance().add(QStringLiteral("Broken"),
                                          [](const ContextPtr&) -> QWidget* { return nullptr; });
        QVERIFY(ProcedureRegistry::instance().has(QStringLiteral("BROKEN")));
        QVERIFY(ProcedureRegistry::instance().start(area_, QStringLiteral("Broken")) == nullptr);
        QCOMPARE(area_->subWindowList().size(), 0);
        ProcedureRegistry::instance().remove(QStringLiteral("Broken"));
        QVERIFY(!ProcedureRegistry::instance().has(QStringLiteral("Broken")));
    }

    void contentDiesBeforeItsContext() {
        bool saw = false;
        ContextPtr ctx = std::make_shared<files::ThreadContext>("Gragd");
        // Opened directly and not through the registry, because the registered factory passes no
        // flag.
        ProcedureWindow* w = openProcedureWindow(area_, QStringLiteral("Gragd"), new Content(ctx, &saw), ctx);
        ctx.reset();  // the window's copy and the content's are the only ones
        // A plain delete destroys window and content at once, so the flag can be read on the next
        // line.
        delete w;
        QVERIFY(saw);
    }

    void calledWindowSharesContextAndCallerWaits() {
        ProcedureWindow* caller = ProcedureRegistry::instance().start(area_, QStringLiteral("Gragd"));
        QVERIFY(caller);
        bool done = false;
        auto* form = new QLabel(QStringLiteral("form"));
        // The caller is named by its content; the procedure window around that widget is the one
        // that waits and lends its context.
        ProcedureWindow* callee = callProcedureWindow(caller->widget(), QStringLiteral("GragdUp"), form,
                                                      [&] { done = true; });
        QVERIFY(callee);
        QCOMPARE(callee->context(), caller->context());
        QCOMPARE(contextOf(form), caller->context());
        // The caller is disabled while the called window is open, which keeps the user out of it
        // without a nested event loop.
        QVERIFY(!caller->isEnabled());
        QVERIFY(!done);
        QVERIFY(callee->close());
        // The callback and the enabled caller are checked only after the closed window's deferred
        // delete has been delivered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(done);
        QVERIFY(caller->isEnabled());

        // Outside any procedure window there is nobody to wait.
        QWidget loose;
        // A widget outside any procedure window has no context to share, so the call gives null.
        QVERIFY(callProcedureWindow(&loose, QStringLiteral("X"), new QLabel, [] {}) == nullptr);
    }
};

QTEST_MAIN(TestProcedure)
#include "test_procedure.moc"
