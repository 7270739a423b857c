/*
 * Converts between dialog units and pixels for a font. The conversions take their base units from
 * dialogBaseUnits and multiply before dividing, so that rounding comes last. Font substitutions
 * belong before any measuring, since the substitute's widths decide the result.
 */
#include "platform/ui/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace norvala::ui {

namespace {
const QString kSans = QStringLiteral("Liberation Sans");

// a * b / c rounded half away from zero, without overflow for the sizes of
// windows.
int mulDivRound(int a, int b, int c) {
    // A zero divisor gives 0. For 15 * 6 / 4, (90 + 2) / 4 = 23, and -15 gives -23.
    if (c == 0) return 0;
    const long long n = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(n >= 0 ? (n + half) / c : -((-n + half) / c));
}
}  // namespace

void installFontSubstitutions() {
    for (const char* name : {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Arial", "Arial Cyr"}) {
        const QString n = QString::fromLatin1(name);
        // The check keeps repeated calls from adding the substitute twice.
        if (!QFont::substitutes(n).contains(kSans, Qt::CaseInsensitive)) QFont::insertSubstitution(n, kSans);
    }
}

QFont dialogFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

QSize dialogBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halves the width per letter pair, rounding up: 312 pixels give 12 per pair and a base of 6.
    const int x = (letters / 26 + 1) / 2;
    const int y = fm.height();
    // At least 1, because the reverse conversions divide by these values.
    return QSize(x > 0 ? x : 1, y > 0 ? y : 1);
}

int dluToPixelsX(int units, const QFont& font) {
    return mulDivRound(units, dialogBaseUnits(font).width(), 4);
}

int dluToPixelsY(int units, const QFont& font) {
    return mulDivRound(units, dialogBaseUnits(font).height(), 8);
}

QSize dluToPixels(QSize units, const QFont& font) {
    return QSize(dluToPixelsX(units.width(), font), dluToPixelsY(units.height(), font));
}

QPoint dluToPixels(QPoint units, const QFont& font) {
    return QPoint(dluToPixelsX(units.x(), font), dluToPixelsY(units.y(), font));
}

QRect dluToPixels(const QRect& units, const QFont& font) {
    return QRect(dluToPixels(units.topLeft(), font), dluToPixels(units.size(), font));
}

int pixelsToDluX(int pixels, const QFont& font) {
    return mulDivRound(pixels, 4, dialogBaseUnits(font).width());
}

int pixelsToDluY(int pixels, const QFont& font) {
    return mulDivRound(pixels, 8, dialogBaseUnits(font).height());
}

}  // namespace norvala::ui
