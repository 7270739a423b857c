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
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

#include "platform/files/thread_context.h"
#include "platform/ui/placement.h"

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

    // Calls name from caller in the caller's context (a dependent list
    // from its card): the caller waits, disabled, and done runs once the
    // callee has closed. An unknown name shows message 24, calls nothing
    // and returns null (done is not called).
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
