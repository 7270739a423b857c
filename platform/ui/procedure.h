#pragma once
// The procedure service.
//
// Every window of the program is a procedure with a name ("Shtat", "Karta",
// "Gragd", ...). A procedure registers a factory under its name; starting it
// from the menu creates a new, independent MDI child window with a thread
// context of its own (its record buffers and open states, see
// platform/files/thread_context.h). Nothing stops a second start: each start
// is another window with another context. The frame keeps no handle on the
// windows beyond the MDI area's own list.
//
// Windows that a procedure calls (forms, selection lists, dependent lists)
// share the caller's context; the caller is disabled while its callee is
// open and continues in a completion callback, without a nested event loop.
//
// Starting a name nobody registered shows message 24 ("Procedure not
// defined") with the name and starts nothing.
//
// The keyboard goes to a window's content when the window opens; the
// content sends it on through its focus proxy (a list to its table, a form
// to its first editable control). That is the one first-focus rule: no
// window sets the focus from timers of its own.
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

#include "platform/files/thread_context.h"
#include "platform/ui/placement.h"
#include "platform/ui/request.h"

class QMdiArea;

namespace norvala::ui {

using ContextPtr = std::shared_ptr<files::ThreadContext>;

// An MDI child window running a procedure. It shares ownership of its
// thread context; the content widget is destroyed before the context, so
// that it can still close its files through it.
class ProcedureWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    ProcedureWindow(const QString& procedure, ContextPtr context, QWidget* parent = nullptr);
    ~ProcedureWindow() override;

    const QString& procedure() const { return procedure_; }
    const ContextPtr& context() const { return context_; }

private:
    QString procedure_;
    ContextPtr context_;
};

// The thread context of the procedure window that widget lies in (widget
// itself or one of its parents), or null.
ContextPtr contextOf(const QWidget* widget);
// The procedure window that widget lies in, or null.
ProcedureWindow* procedureWindowOf(const QWidget* widget);

struct ProcedureInfo {
    // Creates the content of the window for context. Returning null means
    // the procedure did not start (it has shown its message already).
    std::function<QWidget*(const ContextPtr& context)> create;
    Resizable resizable = Resizable::Auto;
    // Creates the content of the window when another window calls the
    // procedure (a selection list, a dependent list), in the caller's
    // context with the caller's request; the content leaves its response in
    // result before it closes. Null: the procedure is not called by others.
    std::function<QWidget*(const ContextPtr& context, Request request, const CallResultPtr& result)> call;
};

class ProcedureRegistry {
public:
    // The registry of the program.
    static ProcedureRegistry& instance();

    // Registers (or replaces) name. Names compare without regard to case.
    void add(const QString& name, ProcedureInfo info);
    void add(const QString& name, std::function<QWidget*(const ContextPtr&)> create,
             Resizable resizable = Resizable::Auto);
    bool remove(const QString& name);
    bool has(const QString& name) const;
    QStringList names() const;

    // Starts name as a new independent child of area with a new context and
    // shows it, its placement restored from the section named after the
    // procedure. An unknown name shows message 24; then, or when the
    // factory declines, the result is null.
    ProcedureWindow* start(QMdiArea* area, const QString& name) const;

    // Calls name from caller (a window of a procedure) in the caller's
    // context with request, as a window the caller waits for; done(response)
    // once it has closed (a picked record is then in its file's record
    // buffer of the caller's context). Procedures call each other only so,
    // by name. A name nobody registered to be called shows message 24; then,
    // or when the caller lies in no procedure window, done(Cancelled) is
    // called at once and the result is null.
    ProcedureWindow* call(QWidget* caller, const QString& name, Request request, ResponseCallback done) const;
    // Calls name from caller in the caller's context without a request (a
    // dependent list from its card), by the factory that starts it from the
    // menu: the caller waits, disabled, and done runs once the callee has
    // closed. An unknown name shows message 24, calls nothing and returns
    // null (done is not called).
    ProcedureWindow* call(QWidget* caller, const QString& name, std::function<void()> done) const;

private:
    std::map<QString, std::pair<QString, ProcedureInfo>> entries_;  // by lower-case name
};

// Opens content as a child window of area for procedure name in context
// (a called window shares its caller's context), with its placement kept
// under the procedure's section. Used by start() and by the framework for
// called windows.
ProcedureWindow* openProcedureWindow(QMdiArea* area, const QString& name, QWidget* content,
                                     ContextPtr context, Resizable resizable = Resizable::Auto);

// Calls a window from caller: opens content as procedure name in the
// caller's context, disables the caller's procedure window while the callee
// is open, and calls done once the callee has closed (the caller is enabled
// again first). Returns the callee's window, or null when caller lies in no
// procedure window or the MDI area is gone (done is then not called).
ProcedureWindow* callProcedureWindow(QWidget* caller, const QString& name, QWidget* content,
                                     std::function<void()> done,
                                     Resizable resizable = Resizable::Auto);

}  // namespace norvala::ui
