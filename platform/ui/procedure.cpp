/*
 * Opens procedures, looked up by name without regard to case, as windows in an MDI area.
 * ProcedureRegistry::start() gives a procedure a context of its own, while call() runs the new
 * window on the caller's context and leaves the caller disabled until that window is destroyed.
 * Both go through openProcedureWindow(), which wraps the content widget, places it and sends it
 * the focus. A ProcedureWindow is deleted when it closes, and that deletion is what hands control
 * back to a caller.
 */
#include "platform/ui/procedure.h"

#include <QMdiArea>
#include <QPointer>
#include <QTimer>

#include "dictionary/messages.h"
#include "platform/ui/message_box.h"

namespace norvala::ui {

ProcedureWindow::ProcedureWindow(const QString& procedure, ContextPtr context, QWidget* parent)
    : QMdiSubWindow(parent), procedure_(procedure), context_(std::move(context)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(procedure);
}

ProcedureWindow::~ProcedureWindow() {
    // The content first, while the context still exists: its destructor may
    // close the files it opened through the context.
    delete widget();
    context_.reset();
}

// The search begins with the widget itself and climbs the parent chain, so a control nested in a
// content finds its window.
ProcedureWindow* procedureWindowOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* p = qobject_cast<const ProcedureWindow*>(w)) return const_cast<ProcedureWindow*>(p);
    }
    return nullptr;
}

ContextPtr contextOf(const QWidget* widget) {
    ProcedureWindow* p = procedureWindowOf(widget);
    return p != nullptr ? p->context() : nullptr;
}

ProcedureRegistry& ProcedureRegistry::instance() {
    static ProcedureRegistry registry;
    return registry;
}

void ProcedureRegistry::add(const QString& name, ProcedureInfo info) {
    // A name that differs just in case replaces the earlier entry. The spelling given here is kept
    // beside the key, because it becomes the window's object name and settings section.
    entries_[name.toLower()] = {name, std::move(info)};
}

void ProcedureRegistry::add(const QString& name, std::function<QWidget*(const ContextPtr&)> create,
                            Resizable resizable) {
    add(name, ProcedureInfo{std::move(create), resizable, {}});
}

bool ProcedureRegistry::remove(const QString& name) { return entries_.erase(name.toLower()) > 0; }

bool ProcedureRegistry::has(const QString& name) const {
    return entries_.count(name.toLower()) > 0;
}

QStringList ProcedureRegistry::names() const {
    QStringList out;
    for (const auto& [key, entry] : entries_) out << entry.first;
    return out;
}

ProcedureWindow* ProcedureRegistry::start(QMdiArea* area, const QString& name) const {
    auto it = entries_.find(name.toLower());
    if (it == entries_.end() || !it->second.second.create) {
        dict::MessageArgs args;
        args.message = toCp1251(name);
        dict::showMessage(24, args);
        return nullptr;
    }
    if (area == nullptr) return nullptr;
    const QString& procName = it->second.first;
    // A fresh context per start keeps two windows of the same procedure from sharing one.
    auto context = std::make_shared<files::ThreadContext>(procName.toStdString());
    QWidget* content = it->second.second.create(context);
    if (content == nullptr) return nullptr;
    return openProcedureWindow(area, procName, content, std::move(context),
                               it->second.second.resizable);
}

// Failures before a window exists answer done with Cancelled at once. Otherwise done runs when the
// window has been destroyed, with whatever response stands in result by then.
ProcedureWindow* ProcedureRegistry::call(QWidget* caller, const QString& name, Request request,
                                         ResponseCallback done) const {
    auto it = entries_.find(name.toLower());
    if (it == entries_.end() || !it->second.second.call) {
        dict::MessageArgs args;
        args.message = toCp1251(name);
        dict::showMessage(24, args);
        if (done) done(Response::Cancelled);
        return nullptr;
    }
    ContextPtr context = contextOf(caller);
    if (!context) {
        if (done) done(Response::Cancelled);
        return nullptr;
    }
    // Shared with the closure below, so that the response outlives the content.
    auto result = std::make_shared<CallResult>();
    QWidget* content = it->second.second.call(context, request, result);
    if (content == nullptr) {
        if (done) done(Response::Cancelled);
        return nullptr;
    }
    ProcedureWindow* w = callProcedureWindow(
        caller, it->second.first, content,
        [result, done]() {
            if (done) done(result->response);
        },
        it->second.second.resizable);
    if (w == nullptr) {
        // callProcedureWindow() returns null only before it has handed the content to a window, so
        // the content has no owner yet. It has not kept the closure either, so done is answered
        // here just once.
        delete content;
        if (done) done(Response::Cancelled);
    }
    return w;
}

// Unlike the overload with a request, a failure here does not run done; the null return is the
// sign of it.
ProcedureWindow* ProcedureRegistry::call(QWidget* caller, const QString& name, std::function<void()> done) const {
    auto it = entries_.find(name.toLower());
    if (it == entries_.end() || !it->second.second.create) {
        dict::MessageArgs args;
        args.message = toCp1251(name);
        dict::showMessage(24, args);
        return nullptr;
    }
    ContextPtr context = contextOf(caller);
    if (!context) return nullptr;
    QWidget* content = it->second.second.create(context);
    if (content == nullptr) return nullptr;
    ProcedureWindow* w =
        callProcedureWindow(caller, it->second.first, content, std::move(done), it->second.second.resizable);
    if (w == nullptr) delete content;
    return w;
}

ProcedureWindow* openProcedureWindow(QMdiArea* area, const QString& name, QWidget* content,
                                     ContextPtr context, Resizable resizable) {
    auto* window = new ProcedureWindow(name, std::move(context));
    window->setWidget(content);
    if (!content->windowTitle().isEmpty()) window->setWindowTitle(content->windowTitle());
    if (!content->windowIcon().isNull()) window->setWindowIcon(content->windowIcon());
    // A content that fixes its own size makes a window that cannot be resized.
    if (resizable == Resizable::No ||
        (resizable == Resizable::Auto && content->minimumSize() == content->maximumSize())) {
        window->setWindowFlags(window->windowFlags() & ~Qt::WindowMaximizeButtonHint);
    }
    area->addSubWindow(window);
    window->adjustSize();
    // Comes after adjustSize() so that a stored size overrides the natural one, and before show()
    // so that the window first appears in its stored place.
    WindowPlacement::attach(window, name, resizable);
    window->show();
    // A window that reaches past the work area is moved back into it as far
    // as its size allows, so that its buttons can be reached.
    const QSize room = area->viewport()->size();
    QRect g = window->geometry();
    // With a work area 800 wide, a window 400 wide at x = 500 has right() = 899 and moves to 400.
    // One 1000 wide gets max(0, -200) = 0, which keeps its left edge in view.
    if (g.right() >= room.width()) g.moveLeft(std::max(0, room.width() - g.width()));
    if (g.bottom() >= room.height()) g.moveTop(std::max(0, room.height() - g.height()));
    if (g != window->geometry()) window->move(g.topLeft());
    // The keyboard goes where the content sends it (a list's table, a
    // form's first editable control). Once more after the events already
    // queued: a window opened from a menu would otherwise lose it to the
    // widget the closing menu gives it back to.
    content->setFocus(Qt::OtherFocusReason);
    QPointer<ProcedureWindow> self(window);
    QTimer::singleShot(0, window, [self]() {
        // By now the window may be closed, or disabled because it has called another procedure
        // that should keep the focus.
        if (self == nullptr || !self->isVisible() || !self->isEnabled() || self->widget() == nullptr) return;
        if (self->mdiArea() != nullptr) self->mdiArea()->setActiveSubWindow(self);
        self->widget()->setFocus(Qt::ActiveWindowFocusReason);
    });
    return window;
}

ProcedureWindow* callProcedureWindow(QWidget* caller, const QString& name, QWidget* content,
                                     std::function<void()> done, Resizable resizable) {
    ProcedureWindow* callerWindow = procedureWindowOf(caller);
    if (callerWindow == nullptr || callerWindow->mdiArea() == nullptr) return nullptr;
    QPointer<ProcedureWindow> callerPtr(callerWindow);
    ProcedureWindow* callee =
        openProcedureWindow(callerWindow->mdiArea(), name, content, callerWindow->context(), resizable);
    callerWindow->setEnabled(false);
    // destroyed is emitted after the ProcedureWindow destructor has deleted the content, so files
    // the content closes in its own destructor are closed before done runs.
    QObject::connect(callee, &QObject::destroyed, callerWindow, [callerPtr, done = std::move(done)]() {
        if (callerPtr == nullptr) return;
        // The caller is enabled and active again before done runs, so done may call another
        // procedure, which disables it once more. If the caller has gone, done is not run.
        callerPtr->setEnabled(true);
        if (callerPtr->mdiArea() != nullptr) callerPtr->mdiArea()->setActiveSubWindow(callerPtr);
        if (done) done();
    });
    return callee;
}

}  // namespace norvala::ui
