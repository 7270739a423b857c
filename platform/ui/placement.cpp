/*
 * Saves a window's position, size and maximized state to a settings section and applies them
 * again, converting the numbers between pixels and dialog units. restorePlacement() and
 * storePlacement() do the work for one window and one store. WindowPlacement::attach() runs the
 * first at once and then, as an event filter on the window, has the second run when a close event
 * is followed by a hide. A window without a store of its own uses the shared one, looked up at the
 * time of use.
 */
#include "platform/ui/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>

#include <atomic>
#include <charconv>
#include <optional>
#include <string>

#include "platform/ui/dialog_units.h"

namespace norvala::ui {

namespace {

// Not owned here. The atomic covers the pointer alone, so whoever sets a store must keep it alive
// while windows can still use it.
std::atomic<IniStore*> gStore{nullptr};

constexpr int kLimit = 1000000;  // no sane placement is further out

std::optional<int> readNumber(const IniStore& store, const std::string& section, const char* key) {
    std::optional<std::string> v = store.get(section, key);
    if (!v || v->empty()) return std::nullopt;
    int n = 0;
    const char* first = v->data();
    const char* last = v->data() + v->size();
    // from_chars() takes a minus sign but no plus sign, so the plus is skipped here. The check
    // against last then rejects trailing characters, as in "12px".
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || ptr != last || n < -kLimit || n > kLimit) return std::nullopt;
    return n;
}

bool isMdiChild(const QWidget* w) { return qobject_cast<const QMdiSubWindow*>(w) != nullptr; }

// True when some part of r (in global coordinates) lies on a screen.
bool onSomeScreen(const QRect& r) {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) return true;
    for (const QScreen* s : screens)
        if (s->availableGeometry().intersects(r)) return true;
    return false;
}

std::string key(const QString& section) { return section.toStdString(); }

}  // namespace

IniStore* settingsStore() { return gStore.load(); }
void setSettingsStore(IniStore* store) { gStore.store(store); }

// An explicit Yes or No wins. Under Auto, equal minimum and maximum sizes mean a fixed window, and
// an MDI child is also fixed if its content is.
bool isResizable(const QWidget* window, Resizable how) {
    if (how == Resizable::Yes) return true;
    if (how == Resizable::No) return false;
    if (window->minimumSize() == window->maximumSize()) return false;
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(window)) {
        const QWidget* content = sub->widget();
        if (content != nullptr && content->minimumSize() == content->maximumSize()) return false;
    }
    return true;
}

bool restorePlacement(QWidget* window, const QString& section, IniStore& store, Resizable how) {
    const std::string sec = key(section);
    std::optional<std::string> maximize = store.get(sec, "Maximize");
    if (!maximize) return false;
    const bool yes = iniNamesEqual(*maximize, "Yes");
    const bool no = iniNamesEqual(*maximize, "No");
    if (!yes && !no) return false;

    const std::optional<int> x = readNumber(store, sec, "XPos");
    const std::optional<int> y = readNumber(store, sec, "YPos");
    if (x && y) {
        QSize size = window->size();
        if (isResizable(window, how)) {
            const std::optional<int> w = readNumber(store, sec, "Width");
            const std::optional<int> h = readNumber(store, sec, "Height");
            if (w && h && *w > 0 && *h > 0) {
                // The stored size is fitted to the current limits, which may differ from those in
                // force when it was written.
                size = QSize(dluToPixelsX(*w), dluToPixelsY(*h))
                           .expandedTo(window->minimumSize())
                           .boundedTo(window->maximumSize());
            }
        }
        QPoint pos(dluToPixelsX(*x), dluToPixelsY(*y));
        bool visible;
        // An MDI child is tested against the left and top edges alone: x = -100 with width 120
        // leaves 20 pixels in view and passes. openProcedureWindow() deals with the right and
        // bottom edges.
        if (isMdiChild(window)) {
            // Within the MDI area: at least a corner must stay reachable.
            visible = pos.x() + size.width() > 0 && pos.y() + size.height() > 0;
        } else {
            visible = onSomeScreen(QRect(pos, size));
        }
        window->resize(size);
        if (visible) window->move(pos);
    }
    // Maximizing comes last, so that the place set above is the one the window returns to. A
    // window not yet visible gets just the state, because showMaximized() would show it here and
    // now.
    if (yes) {
        if (window->isVisible())
            window->showMaximized();
        else
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                                   Qt::WindowMaximized);
    }
    return true;
}

bool storePlacement(const QWidget* window, const QString& section, IniStore& store, Resizable how) {
    if (window->isMinimized()) return true;
    const std::string sec = key(section);
    // Position and size entries from an earlier close stay in the store, so the next restore still
    // has a normal place to return to.
    if (window->isMaximized()) return store.set(sec, "Maximize", "Yes");
    bool ok = store.set(sec, "Maximize", "No");
    const QPoint pos = window->pos();
    // set() stands left of && so that each value is still attempted after an earlier one has
    // failed.
    ok = store.set(sec, "XPos", std::to_string(pixelsToDluX(pos.x()))) && ok;
    ok = store.set(sec, "YPos", std::to_string(pixelsToDluY(pos.y()))) && ok;
    if (isResizable(window, how)) {
        ok = store.set(sec, "Width", std::to_string(pixelsToDluX(window->width()))) && ok;
        ok = store.set(sec, "Height", std::to_string(pixelsToDluY(window->height()))) && ok;
    }
    return ok;
}

WindowPlacement::WindowPlacement(QWidget* window, const QString& section, Resizable how,
                                 IniStore* store)
    : QObject(window), window_(window), section_(section), how_(how), store_(store) {}

WindowPlacement* WindowPlacement::attach(QWidget* window, const QString& section, Resizable how,
                                         IniStore* store) {
    auto* p = new WindowPlacement(window, section, how, store);
    if (IniStore* s = p->storeToUse()) restorePlacement(window, section, *s, how);
    window->installEventFilter(p);
    return p;
}

IniStore* WindowPlacement::storeToUse() const { return store_ != nullptr ? store_ : settingsStore(); }

void WindowPlacement::store() {
    if (stored_ || window_ == nullptr) return;
    stored_ = true;
    if (IniStore* s = storeToUse()) storePlacement(window_, section_, *s, how_);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Close:
                // The window may still refuse to close; the hide that follows
                // an accepted close is where the placement is stored.
                closing_ = true;
                break;
            case QEvent::Hide:
                // A spontaneous hide comes from the window system, for example when a window is
                // minimized, and does not end a close. The window can still be measured here,
                // since deletion on close comes after the hide.
                if (closing_ && !event->spontaneous()) store();
                break;
            case QEvent::Show:
                closing_ = false;
                stored_ = false;
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace norvala::ui
