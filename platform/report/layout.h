#pragma once
// A report layout as data: bands of fixed texts, lines, boxes and figure
// fields at millimetre positions, as the printed forms and the plan are
// drawn.
//
// A layout has a page header (printed at the top of every page before its
// first detail band), up to three nested group levels with a header band
// each, one detail band with its number, and a page footer. Detail and
// group header bands flow down the report area; a band that does not fit
// below the last one starts a new page. The header and footer stand at
// their own rectangles on every page.
//
// Positions of controls count in millimetres from the top left corner of
// their band; the bands' rectangles count from the sheet's top left corner.
// A figure field is evaluated when its band is printed, so it shows the
// variable as it was at that moment.
#include <QColor>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace norvala::report {

struct FontSpec {
    QString family = QStringLiteral("Arial Cyr");
    double points = 10;
    bool bold = false;
};

enum class Align { Left, Center, Right };

// A fixed text. Several lines are separated by '\n'. vertical: turned by 90
// degrees, read from the bottom upwards, within the rectangle.
struct TextItem {
    QRectF mm;
    QString text;
    FontSpec font;
    Align align = Align::Left;
    bool vertical = false;
    QColor color = Qt::black;
};

struct LineItem {
    QPointF from, to;
    double widthMm = 0.2;
};

struct BoxItem {
    QRectF mm;
    double widthMm = 0.2;
};

// What a figure field can see when its band is printed.
struct PrintState {
    int page = 1;  // the number of the page the band lands on
};

// A figure field: the text of one variable through its display picture.
struct FieldItem {
    QRectF mm;
    std::function<QString(const PrintState&)> value;
    FontSpec font;
    Align align = Align::Right;
    QColor color = Qt::black;
};

struct Band {
    double heightMm = 0;
    std::vector<TextItem> texts;
    std::vector<LineItem> lines;
    std::vector<BoxItem> boxes;
    std::vector<FieldItem> fields;
};

// A band at a fixed place of every page.
struct FixedBand {
    QRectF mm;  // x, y, width and height on the sheet
    Band band;
};

// A group level: its header is printed before a detail band whenever the
// group's value differs from the value at the previous detail band (and
// before the first one); a change of an outer level reprints the inner
// headers too.
struct GroupSpec {
    std::function<QString()> value;
    Band header;
};

// A further flowing band printed by its number, as the detail band is but
// without group headers: the sections of a form built for one record.
struct NumberedBand {
    int number = 0;
    Band band;
};

struct ReportLayout {
    QString procedure;  // "KartaPr2": the window sections of the INI file
    QString title;      // what the preview's title names ("Форма №17, лист 2"); empty: the procedure
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QRectF area;  // where detail and group header bands flow, on the sheet
    FixedBand pageHeader;
    std::vector<GroupSpec> groups;  // outermost first, at most three
    int detailNumber = 0;
    Band detail;
    std::vector<NumberedBand> bands;  // numbers other than detailNumber
    std::optional<FixedBand> pageFooter;
};

}  // namespace norvala::report
