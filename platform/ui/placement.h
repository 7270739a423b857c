#pragma once
// Window placement: every window restores its place when it opens and
// stores it when it closes, in the settings file's section named after its
// procedure ("Main", "Karta", "KartaUp", ...):
//
//   "Maximize"        "Yes" or "No"; written at every close unless the
//                     window is minimized then (a minimized close writes
//                     nothing at all)
//   "XPos", "YPos"    left and top edge, written only with "Maximize"="No"
//   "Width","Height"  size, written only with "Maximize"="No" and only for a
//                     resizable window
//
// On opening: when "Maximize" is missing or neither "Yes" nor "No", nothing
// is restored; when "XPos" is present, "XPos" and "YPos" are applied (and
// "Width" and "Height" for a resizable window); when "Maximize" is "Yes" the
// window is then maximized (so that restoring it returns to the stored
// place). Values are decimal text in dialog units of the dialog font;
// a value that is not a number is ignored, and a window is never restored
// to a place where none of it can be seen.
//
// Works for top-level windows (the frame) and MDI child windows alike.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/ini.h"

namespace norvala::ui {

// The process-wide settings store that placements go to (norvala.INI). When
// none is set, windows open at their default places and store nothing.
IniStore* settingsStore();
void setSettingsStore(IniStore* store);

enum class Resizable { Auto, Yes, No };

// Whether a window can be resized by the user: Auto looks at its size
// limits and, for an MDI child, at its content.
bool isResizable(const QWidget* window, Resizable how = Resizable::Auto);

// Restores window from section. Returns true when anything was applied.
bool restorePlacement(QWidget* window, const QString& section, IniStore& store,
                      Resizable how = Resizable::Auto);
// Stores window's placement under section (nothing when it is minimized).
// Returns false when the store refused to write.
bool storePlacement(const QWidget* window, const QString& section, IniStore& store,
                    Resizable how = Resizable::Auto);

// Keeps a window's placement: restores it at once and stores it when the
// window closes (an accepted close, seen as the hide that follows the close
// event). The object lives as a child of the window.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // store: nullptr means the process-wide settingsStore().
    static WindowPlacement* attach(QWidget* window, const QString& section,
                                   Resizable how = Resizable::Auto, IniStore* store = nullptr);

    const QString& section() const { return section_; }
    // Stores now (the close event calls this); once per close.
    void store();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowPlacement(QWidget* window, const QString& section, Resizable how, IniStore* store);
    IniStore* storeToUse() const;

    QPointer<QWidget> window_;
    QString section_;
    Resizable how_;
    IniStore* store_;
    bool stored_ = false;
    bool closing_ = false;
};

}  // namespace norvala::ui
