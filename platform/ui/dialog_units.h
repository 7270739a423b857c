#pragma once
// Dialog units and the fonts of the windows.
//
// Window and control sizes are given in dialog units, which scale with the
// dialog font: a horizontal unit is a quarter of the font's average width of
// the Latin letters, a vertical unit an eighth of its height:
//   base x = (width of "A..Za..z" / 26 + 1) / 2, base y = line height,
//   pixels = units * base x / 4 (across) or units * base y / 8 (down),
// rounded. The dialog font is "MS Sans Serif" 8, which the substitutions
// installed at start-up map to Liberation Sans (6 x 12 at 96 dpi).
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace norvala::ui {

// Maps the classic font names the layouts use to metric-compatible fonts
// of the system: "MS Sans Serif", "MS Shell Dlg" (and "MS Shell Dlg 2"),
// "Arial" and "Arial Cyr" to Liberation Sans. Safe to call more than once.
void installFontSubstitutions();

// "MS Sans Serif", 8 points.
QFont dialogFont();

// The base units (x, y) of font in pixels.
QSize dialogBaseUnits(const QFont& font = dialogFont());

int dluToPixelsX(int units, const QFont& font = dialogFont());
int dluToPixelsY(int units, const QFont& font = dialogFont());
QSize dluToPixels(QSize units, const QFont& font = dialogFont());
QPoint dluToPixels(QPoint units, const QFont& font = dialogFont());
QRect dluToPixels(const QRect& units, const QFont& font = dialogFont());

// The reverse, rounded to the nearest unit.
int pixelsToDluX(int pixels, const QFont& font = dialogFont());
int pixelsToDluY(int pixels, const QFont& font = dialogFont());

}  // namespace norvala::ui
