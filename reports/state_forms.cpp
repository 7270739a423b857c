/*
 * Lays out the printed state forms 17, 50 and 51 as texts, lines, boxes and fields at fixed
 * millimetre positions. Each layout function gets an empty page from fixedPage, wraps its page
 * header band in a Draw and puts the entire form into that band, leaving the detail band bare.
 * Captions and rules are fixed when the layout is built, while figures are functions that read the
 * caller's table when called. The table, and the year of form 50, are kept as plain pointers, so
 * they must outlive the layout.
 */
#include "reports/state_forms.h"

#include <QStringList>

#include <vector>

namespace norvala::reports {

using report::Align;
using report::Band;
using report::BoxItem;
using report::FieldItem;
using report::FontSpec;
using report::LineItem;
using report::PrintState;
using report::ReportLayout;
using report::TextItem;

// Zero prints as an empty cell, so a count of nothing and a cell that was left blank look alike on
// paper.
QString figureText(int value) { return value == 0 ? QString() : QString::number(value); }

namespace {

FontSpec cyr(double points, bool bold = false) { return FontSpec{QStringLiteral("Arial Cyr"), points, bold}; }

// Draws into one band; positions in millimetres from the band's corner.
class Draw {
public:
    // Keeps a reference, not a copy: the band must stay in place while the Draw is used. The
    // layout functions ensure this through their shared_ptr to the layout, and the calls below
    // append to the band's lists.
    explicit Draw(Band& band) : b_(band) {}
    // A text whose lines (separated by '\n') stand lineMm apart from y.
    void text(double x, double y, const QString& t, FontSpec f, Align a = Align::Left, double w = 0,
              QColor color = Qt::black) {
        // The rectangle has no height, so x, y and width alone place the text. With the usual w of
        // 0, x serves as left edge, middle or right edge according to a: 86.5 on the title sheet
        // is the middle of the box from 20 to 153.
        b_.texts.push_back(TextItem{QRectF(x, y, w, 0), t, f, a, false, color});
    }
    void lines(double x, double y, const QStringList& ls, FontSpec f, double step, Align a = Align::Left,
               double w = 0) {
        // Line i starts at y + i * step, so three lines from 10 at a step of 3.5 stand at 10, 13.5
        // and 17. An empty list draws nothing, which form 50 uses for its rows without a label.
        for (int i = 0; i < ls.size(); ++i) text(x, y + i * step, ls[i], f, a, w);
    }
    void vertical(double x, double y, double w, double h, const QString& t, FontSpec f) {
        b_.texts.push_back(TextItem{QRectF(x, y, w, h), t, f, Align::Center, true, Qt::black});
    }
    void hline(double x1, double x2, double y, double width = 0.2) {
        b_.lines.push_back(LineItem{QPointF(x1, y), QPointF(x2, y), width});
    }
    void vline(double x, double y1, double y2, double width = 0.2) {
        b_.lines.push_back(LineItem{QPointF(x, y1), QPointF(x, y2), width});
    }
    void box(double x, double y, double w, double h, double width = 0.2) {
        b_.boxes.push_back(BoxItem{QRectF(x, y, w, h), width});
    }
    void field(double x, double y, double w, std::function<QString()> value, FontSpec f, Align a = Align::Right,
               QColor color = Qt::black) {
        // The wrapper drops the print state, so a figure depends on nothing but what value has
        // captured. Fields default to right alignment, where x is the left edge of the figure's
        // box and x + w the edge the digits meet.
        b_.fields.push_back(FieldItem{QRectF(x, y, w, 0), [value](const PrintState&) { return value(); }, f, a, color});
    }

private:
    Band& b_;
};

// Sets up a page whose header band carries the form; the detail band gets a height of 1 mm and no
// items. Coordinates drawn later count from the header's corner, not the sheet's: with a header at
// y 25, a y of 108 in the band lands at 133 on paper. Passing no footer leaves pageFooter at the
// layout's own default.
std::shared_ptr<ReportLayout> fixedPage(const QString& procedure, QPageLayout::Orientation o, QRectF area,
                                        QRectF header, int detail, std::optional<QRectF> footer) {
    auto l = std::make_shared<ReportLayout>();
    l->procedure = procedure;
    l->orientation = o;
    l->area = area;
    l->pageHeader.mm = header;
    l->pageHeader.band.heightMm = header.height();
    l->detailNumber = detail;
    l->detail.heightMm = 1;
    if (footer) l->pageFooter = report::FixedBand{*footer, Band{footer->height(), {}, {}, {}, {}}};
    return l;
}

// --- form No. 17: the rows of the table ---------------------------------------

// A row of a sheet: its number (0 for a heading without one) and the lines
// of its label.
struct RowLabel {
    int row;
    const char* label;  // lines separated by " / "
};

// Rows 1 to 57 in print order: y runs down the table as listed, so moving an entry moves the
// printed row. The figure is looked up by the row number, not by the position in the array, and
// the numbers have to agree with form17Rows(2).
const RowLabel kSheet2[] = {
    {1, "1. Врачи  / Число врачей (кроме зубных) на конец / года, физических лиц."},
    {2, "в том числе женщин"},
    {3, "Из общего числа врачей (стр. 01) / работают в учреждениях, / расположенных в сельской местности."},
    {4, "Из общего числа врачей (стр. 01) / социальной гигиены и организаций / здравоохранения, социальной гигиены / и организаций госсанэпидслужбы."},
    {5, "терапевты"}, {6, "пульмонологи"}, {7, "кардиологи"}, {8, "ревматологи"}, {9, "гастроэнтерологи"},
    {10, "нефрологи"}, {11, "диабетологи"}, {12, "эндокринологи"}, {13, "детские эндокринологи"},
    {14, "диетологи"}, {15, "аллергологи-иммунологи"}, {16, "гематологи"}, {17, "трансфузиологи"},
    {18, "физиотерапевты"}, {19, "по лечебной физкультуре и спорту"}, {20, "мануальной терапии"},
    {21, "рефлексотерапевты"}, {22, "профиатологи"}, {23, "по функциональной диагностике"}, {24, "хирурги"},
    {25, "детские хирурги"}, {26, "сердечно-сосудистые хирурги"}, {27, "торакальные хирурги"},
    {28, "нейрохирурги"}, {29, "челюстно-лицевые хирурги"}, {30, "анестезиологи и реаниматологи"},
    {31, "травмотологи и ортопеды"}, {32, "урологи"}, {33, "эндоскописты"}, {34, "колопроктологи"},
    {35, "онкологи"}, {36, "детские онкологи"}, {37, "радиологи"}, {38, "стоматологи"},
    {39, "стоматологи детские"}, {40, "стоматологи-терапевты"}, {41, "стоматологи-хирурги"},
    {42, "стоматологи-ортопеды"}, {43, "ортодонты"}, {44, "акушеры-гинекологи "}, {45, "педиатры"},
    {46, "неонатологи"}, {47, "рентгенологи"}, {48, "ультразвуковой диагностики"}, {49, "офтальмологи"},
    {50, "отоларингологи"}, {51, "сурдологи-оториноларингологи"}, {52, "фтизиатры"}, {53, "неврологи"},
    {54, "психиатры"}, {55, "психиатры-наркологи"}, {56, "психотерапевты"}, {57, "сексологи"},
};

// Entries with row 0 are headings: they take up their lines of height and get a rule above, but
// neither a number nor figures. Rows 58 to 93 and their headings come to 53 printed lines.
const RowLabel kSheet3[] = {
    {58, "гериатры"}, {59, "дерматовенерологи"}, {60, "патологоанатомы"}, {61, "скорой медицинской помощи"},
    {62, "генетики"}, {63, "клинической лабораторной / диагностики"},
    {64, "по санитарно-гигиеническим / лабораторным исследованиям"}, {65, "лаборанты-генетики "},
    {66, "инфекционисты"}, {67, "токсикологи"}, {68, "бактериологи"}, {69, "вирусологи"}, {70, "эпидемиологи"},
    {71, "дезинфектологи"}, {72, "паразитологи"}, {73, "врачи по: / коммунальной гигиене"}, {74, "гегиене труда"},
    {75, "гигиене питания"}, {76, "гигиене детей и подростков"}, {77, "общей гигиене"},
    {78, "радиационной гигиене"}, {79, "гигиеническому воспитанию"}, {80, "судебно-медицинские эксперты"},
    {81, "клинические фармакологи"}, {82, "общей практики(семейные)"}, {83, "интерны"}, {84, "прочие"},
    {85, "Из общего числа врачей - аспиранты и / клинические ординаторы"},
    {86, "Из общего числа врачей (физич. лиц) / работают на основной работе в / учреждениях подчинения: / Минздрава России."},
    {87, "органов управления здраво- / охранением территории (республик в / составе Российской Федерации, краев, / областей, городов, округов)"},
    {0, "2.Провизоры"},
    {88, "Число провизоров на конец года / физических лиц"},
    {0, "в том числе:"},
    {89, "по управлению и экономике фармации"}, {90, "технологи"}, {91, "аналитики"},
    {0, "Из числа провизоров (ст.88) работают:"},
    {92, "в лечебно-профилактических / учреждениях, учреждениях по / подготовке кадров, НИИ и аппаратах / органов управления."},
    {93, "в аптечных учреждениях"},
};

const RowLabel kSheet4[] = {
    {0, "3. Средний медицинский персонал"},
    {94, "Число среднего медицинского персонала на конец года, / физических лиц"},
    {95, "в том числе работают в учреждениях , расположенных в / сельской местности"},
    {96, "Из общего числа среднего медицинского персонала / (стр. 94):"},
    {97, "организаторы сестринского дела"}, {98, "фельдшеры (лечебное дело)"}, {99, "акушерки"},
    {100, "помощники санитарных врачей"}, {101, "помощники эпидемиологов-паразитологов"},
    {102, "помощники энтомологов"}, {103, "инструкторы-дезинфекторы"},
    {104, "инструкторы по гигиеническому воспитанию"}, {105, "Медицинские сестры всего"},
    {0, "в том числе по специальности:"},
    {106, "сестринское дело"}, {107, "сестринское дело в педиатрии"}, {108, "операционное дело"},
    {109, "анестезиология и реаниматология"}, {110, "общая практика"}, {111, "функциональная диагностика"},
    {112, "физеотерапия"}, {113, "медицинский массаж"}, {114, "диетология"}, {115, "рентгенолаборанты"},
    {116, "инструкторы по лечебной физкультуре"}, {117, "лаборанты всего:"},
    {0, "в том числе по специальности:"},
    {118, "лабораторная диагностика"}, {119, "гистология"}, {120, "лабораторное дело"},
    {121, "медицинские технологи всего:"},
    {0, "в том числе по специальности:"},
    {122, "лабораторная диагностика"}, {123, "гистология"}, {124, "лабораторное дело"},
    {125, "медицинские лабораторные техники (фельдшеры- / лаборанты) всего:"},
    {0, "в том числе по специальности:"},
    {126, "лабораторная диагностика"}, {127, "гистология"}, {128, "лабораторное дело"}, {129, "зубные врачи"},
    {130, "в том числе работают в учреждениях , расположенных в / сельской местности"},
    {131, "зубные техники"}, {132, "медицинские статистики"},
    {133, "Из общего числа среднего медперсонала (физических / лиц (стр.94) работают на основной работе в учреждениях / подчинения Минздрава России"},
    {0, "4. Фармацевты"},
    {134, "Число фармацевтов  на конец отчетного года, физических / лиц"},
    {0, "Из числа фармацевтов (стр.134) работают:"},
    {135, "в учреждениях по подготовке кадров, НИИ и аппаратах / органов управления"},
    {136, "в аптечных учреждениях"},
    {137, "5. Инструкторы по лечебной физкультуре / (без среднего медицинского образования) "},
    {138, "6. Младшие медицинские сестры по уходу за больными"},
};

QStringList labelLines(const char* label) {
    // The separator includes its blanks, so a bare slash inside a label does not break the line.
    // The number of pieces sets the row's height: 3 mm for one line, 12 mm for the four lines of
    // row 04.
    return QString::fromUtf8(label).split(QStringLiteral(" / "));
}

// The column geometry of a sheet's table.
struct SheetGeometry {
    double labelX, numberX;
    std::vector<double> figureX;   // columns T, H, F, S, V in this order
    std::vector<double> ruleX;     // the vertical rules, left edge to right edge
    double headTop, headBottom;    // the table head, above the first row
    std::vector<std::pair<int, double>> anchors;  // rows whose line is fixed
    int figureLineOfFirst = 0;     // row 01: the figures on its second line
};

constexpr double kRowMm = 3.0;
// A figure is right-aligned in this width: the total on sheet 2 starts at 70 and ends at 76,
// inside the column from 68 to 82.
constexpr double kFigureWidth = 6.0;

// The texts sit at literal x positions that suit the rules of geometryOf for sheets 2 and 3, so a
// moved rule needs the head changed as well. Their y positions follow headTop, and the column
// numbers follow headBottom.
void sheetHeadTwoThree(Draw& d, const SheetGeometry& g) {
    const FontSpec f = cyr(7);
    const double t = g.headTop;
    d.text(6, t + 9, QStringLiteral("Медицинские кадры"), f);
    d.lines(59.5, t + 6, {QStringLiteral("№"), QStringLiteral("стро-"), QStringLiteral("ки")}, f, kRowMm);
    d.text(69.5, t + 9, QStringLiteral("Всего"), f);
    d.lines(83, t + 1,
            {QStringLiteral("В том числе на"), QStringLiteral("основной работе в"), QStringLiteral("учреждениях"),
             QStringLiteral("подготовки кадров,"), QStringLiteral("НИИ и аппаратах"),
             QStringLiteral("органов управления")},
            f, kRowMm);
    d.lines(113, t + 3,
            {QStringLiteral("Из общего числа врачей (гр.3)"), QStringLiteral("имеют квалификационную категорию"),
             QStringLiteral("высшая                I                  II")},
            f, kRowMm);
    d.lines(159, t + 6, {QStringLiteral("имеют"), QStringLiteral("сертификат"), QStringLiteral("специалиста")}, f,
            kRowMm);
    // The column numbers under the head.
    const double y = g.headBottom - kRowMm;
    // These lie at or near the middles of the columns, such as 63 between 58 and 68 or 75 between
    // 68 and 82. The line above the numbers is at headBottom - 3.5, here 33, and the first table
    // row's own rule closes the strip at 36.5.
    const double centres[] = {30, 63, 75, 97, 120, 135, 150, 167};
    for (int i = 0; i < 8; ++i) d.text(centres[i], y, QString::number(i + 1), f, Align::Center);
    d.hline(g.ruleX.front(), g.ruleX.back(), y - 0.5);
    d.hline(112, 158, t + 9.5);  // under the common heading of the categories
}

// Sheet 4 has seven columns instead of eight, a wider label column and a lower head: 16.5 mm
// against 34.5 mm on the other two sheets. The loop bound has to match the list of centres.
void sheetHeadFour(Draw& d, const SheetGeometry& g) {
    const FontSpec f = cyr(7);
    const double t = g.headTop;
    d.text(6, t + 5, QStringLiteral("Медицинские кадры"), f);
    d.lines(79.5, t + 2, {QStringLiteral("№"), QStringLiteral("стро-"), QStringLiteral("ки")}, f, kRowMm);
    d.text(91.5, t + 5, QStringLiteral("Всего"), f);
    d.lines(107, t,
            {QStringLiteral("Из общего числа средних медицинских"), QStringLiteral("работников имеют квалификационную"),
             QStringLiteral("категорию"), QStringLiteral("высшая                 I                     II")},
            f, kRowMm);
    d.lines(159, t + 2, {QStringLiteral("Имеют"), QStringLiteral("сертификат"), QStringLiteral("специалиста")}, f,
            kRowMm);
    const double y = g.headBottom - kRowMm;
    const double centres[] = {40, 84, 98, 115, 133, 150, 167};
    for (int i = 0; i < 7; ++i) d.text(centres[i], y, QString::number(i + 1), f, Align::Center);
    d.hline(g.ruleX.front(), g.ruleX.back(), y - 0.3);
    d.hline(106, 142, t + 8.5);  // under the common heading of the categories
}

// The braces fill SheetGeometry by position; the pair after the rules is headTop and headBottom.
// Sheets 2 and 3 share one geometry, and their anchors do not interfere because rows 1 and 5 occur
// on sheet 2 and row 58 on sheet 3. On both, the column from 82 to 112 has no entry in figureX, so
// it prints without figures.
SheetGeometry geometryOf(int sheet) {
    if (sheet == 4)
        return SheetGeometry{6, 80.5, {93, 111, 129, 146, 161}, {4, 78, 90, 106, 124, 142, 158, 176},
                             0, 16.5, {{94, 20}, {97, 39}}, 0};
    return SheetGeometry{6, 60.5, {70, 115, 132, 146, 161}, {4, 58, 68, 82, 112, 128, 143, 158, 176},
                         2, 36.5, {{1, 37}, {5, 72}, {58, 39}}, 1};
}

std::span<const RowLabel> labelsOf(int sheet) {
    if (sheet == 2) return kSheet2;
    if (sheet == 3) return kSheet3;
    return kSheet4;
}

}  // namespace

// First and last row, both included; the bounds repeat the row numbers in the label tables and
// must change with them.
SheetRows form17Rows(int sheet) {
    if (sheet == 2) return {1, 57};
    if (sheet == 3) return {58, 93};
    return {94, 138};
}

// Draws the head, then walks the labels from top to bottom with one running y. The vertical rules
// need the height the rows have reached, so they come after the loop. sheet must be 2, 3 or 4,
// since it indexes details directly.
std::shared_ptr<ReportLayout> form17SheetLayout(int sheet, const Form17Table* table) {
    static const int details[] = {0, 0, 494, 347, 440};
    auto l = fixedPage(QStringLiteral("KartaPr%1").arg(sheet), QPageLayout::Portrait, QRectF(10, 61, 173, 163),
                       QRectF(10, 15, 188, sheet == 4 ? 272 : 235), details[sheet], QRectF(10, 225, 173, 5));
    l->title = QStringLiteral("Форма №17, лист %1").arg(sheet);
    Draw d(l->pageHeader.band);
    const SheetGeometry g = geometryOf(sheet);
    if (sheet == 4) sheetHeadFour(d, g);
    else sheetHeadTwoThree(d, g);

    const FontSpec f = cyr(7);
    // The half millimetre keeps text clear of the rule above it: a row's rule is drawn at y - 0.5,
    // which for the first row of sheet 2 is 36.5, exactly the head's bottom.
    double y = g.headBottom + 0.5;
    double lastBottom = y;
    const F17Col columns[] = {F17Col::Total, F17Col::Highest, F17Col::First, F17Col::Second, F17Col::Certificate};
    for (const RowLabel& r : labelsOf(sheet)) {
        // An anchor can push a row down but not pull it up over what is already placed. On sheet 2
        // rows 01 to 04 take 11 lines, from 37 to 70, and row 05 then jumps to 72; the anchor of
        // row 01 equals y and changes nothing.
        for (auto [row, at] : g.anchors)
            if (row == r.row && at > y) y = at;
        const QStringList ls = labelLines(r.label);
        d.hline(g.ruleX.front(), g.ruleX.back(), y - 0.5);
        d.lines(g.labelX, y, ls, f, kRowMm);
        if (r.row != 0) {
            // The first label line of row 01 is a section title, so its number and figures drop
            // one line, from 37 to 40, beside the text they belong to.
            const double fy = y + (r.row == 1 ? g.figureLineOfFirst * kRowMm : 0);
            d.text(g.numberX, fy, QStringLiteral("%1").arg(r.row, 2, 10, QLatin1Char('0')), f);
            // Rows 03 and 04 of sheet 2 carry no figures.
            if (!(sheet == 2 && (r.row == 3 || r.row == 4))) {
                for (int c = 0; c < 5; ++c) {
                    const F17Col col = columns[c];
                    const int row = r.row;
                    // col and row end with their iteration, so they are captured by value. The
                    // table is captured as a pointer and read on each call, so a figure follows
                    // changes made after the layout was built.
                    d.field(g.figureX[std::size_t(c)], fy, kFigureWidth,
                            [table, col, row] { return figureText(table->at(col, row)); }, f);
                }
            }
        }
        // Sheet 2 ends at 72 + 53 * 3 = 231, sheet 3 at 39 + 53 * 3 = 198 and sheet 4 at 39 + 55 *
        // 3 = 204. The header bands are 235 mm high, on sheet 4 272, so an added label line has to
        // fit into what is left.
        y += kRowMm * double(ls.size());
        lastBottom = y;
    }
    d.hline(g.ruleX.front(), g.ruleX.back(), lastBottom - 0.5);
    d.hline(g.ruleX.front(), g.ruleX.back(), g.headTop);
    // The rules between the category columns start under their common
    // heading.
    const double headingBottom = g.headTop + (sheet == 4 ? 8.5 : 9.5);
    for (std::size_t i = 0; i < g.ruleX.size(); ++i) {
        const double x = g.ruleX[i];
        // Exact comparison works because these are the same whole-number literals as in
        // geometryOf; an inner rule moved there without a change here would run up through the
        // common heading.
        const bool inner = (sheet == 4 ? (x == 124 || x == 142) : (x == 128 || x == 143));
        d.vline(x, inner ? headingBottom : g.headTop, lastBottom - 0.5);
    }

    if (sheet == 4) {
        // The signatures under the table.
        const double s = lastBottom + 6;
        // Each block hangs on the one above: with the table ending at 204, the signatures start at
        // 210, the responsible person at 222 and the date line at 238. The last caption line then
        // stands at 245 of the 272 mm available.
        d.lines(6, s, {QStringLiteral("Руководитель"), QStringLiteral("организации")}, f, kRowMm);
        d.hline(60, 110, s + 3);
        d.hline(120, 170, s + 3);
        d.text(85, s + 4, QStringLiteral("(Ф.И.О.)"), f, Align::Center);
        d.text(145, s + 4, QStringLiteral("(подпись)"), f, Align::Center);
        const double p = s + 12;
        d.lines(6, p, {QStringLiteral("Должностное лицо,"), QStringLiteral("ответственное за"),
                       QStringLiteral("составление формы")},
                f, kRowMm);
        d.hline(45, 85, p + 6);
        d.hline(95, 135, p + 6);
        d.hline(140, 176, p + 6);
        d.text(65, p + 7, QStringLiteral("(должность)"), f, Align::Center);
        d.text(115, p + 7, QStringLiteral("(Ф.И.О.)"), f, Align::Center);
        d.text(158, p + 7, QStringLiteral("(подпись)"), f, Align::Center);
        const double q = p + 16;
        d.hline(45, 85, q + 3);
        d.text(110, q, QStringLiteral("\"____\" ______________ 20___ год."), f);
        d.lines(50, q + 4, {QStringLiteral("(номер контактного"), QStringLiteral("телефона)")}, f, kRowMm);
        d.lines(115, q + 4, {QStringLiteral("(дата составления"), QStringLiteral("документа)")}, f, kRowMm);
    }
    return l;
}

// Has no figures and so takes no table. The blocks start at the heights t, o and g, and their
// inner lines are offsets from these, so a block moves as a whole when its start value is changed;
// the form's number and approval at the right move with t.
std::shared_ptr<ReportLayout> form17TitleLayout() {
    auto l = fixedPage(QStringLiteral("KartaPr1"), QPageLayout::Portrait, QRectF(10, 61, 173, 163),
                       QRectF(10, 25, 173, 193), 77, QRectF(10, 225, 173, 5));
    l->title = QStringLiteral("Форма №17, лист 1");
    Draw d(l->pageHeader.band);
    const FontSpec f7 = cyr(7), f7b = cyr(7, true), f8 = cyr(8), f8b = cyr(8, true), f12b = cyr(12, true);

    // The framed notices at the top.
    d.box(20, 0, 133, 5);
    d.text(86.5, 0.8, QStringLiteral("ФЕДЕРАЛЬНОЕ ГОСУДАРСТВЕННОЕ СТАТИСТИЧЕСКОЕ НАБЛЮДЕНИЕ"), f8b, Align::Center);
    d.box(20, 7, 133, 5);
    d.text(86.5, 7.8, QStringLiteral("КОНФИДЕНЦИАЛЬНОСТЬ ГАРАНТИРУЕТСЯ ПОЛУЧАТЕЛЕМ ИНФОРМАЦИИ"), f8, Align::Center);
    d.box(10, 14, 153, 11);
    d.lines(86.5, 14.8,
            {QStringLiteral("Непредставление или нарушение сроков представления информации, а также её искажение влечёт"),
             QStringLiteral("ответственность, установленную Законом Российской Федерации \"Об ответственности за нарушение"),
             QStringLiteral("порядка представления государственной статистической отчётности\" от 13.05.92 г. №2761-1 ")},
            f7b, 3.2, Align::Center);

    // The title.
    d.box(30, 27, 113, 14);
    d.lines(86.5, 27.8,
            {QStringLiteral("СВЕДЕНИЯ О МЕДИЦИНСКИХ И"), QStringLiteral("ФАРМАЦЕВТИЧЕСКИХ КАДРАХ"),
             QStringLiteral("за 20____г.    ")},
            f12b, 4.4, Align::Center);

    // The table of who reports where and when.
    const double t = 44;
    d.box(0, t, 125, 56);
    d.vline(95, t, t + 56);
    d.hline(0, 125, t + 5);
    d.text(47.5, t + 1, QStringLiteral("Представляют:"), f8, Align::Center);
    d.text(110, t + 1, QStringLiteral("Сроки представления"), f8, Align::Center);
    d.lines(1.5, t + 6,
            {QStringLiteral("центральные районные больницы, учреждения областного, краевого,"),
             QStringLiteral("республиканского подчинения системы Минздрава России:"),
             QStringLiteral("- органу управления здравоохранением республики, края,"),
             QStringLiteral("  области, автономного округа, города федерального"), QStringLiteral("  значения.")},
            f7, 3);
    d.text(110, t + 12, QStringLiteral("5 января"), f7, Align::Center);
    d.hline(0, 125, t + 21);
    d.lines(1.5, t + 22,
            {QStringLiteral("органы управления здравоохранением республики, края, области, автономного"),
             QStringLiteral("округа, города федерального значения:"), QStringLiteral("- Минздраву России;"),
             QStringLiteral("- органу государственной статистики по месту,"),
             QStringLiteral("  установленному территориальным органом Госкомстата"),
             QStringLiteral("  России в республике, крае, области, городе федерального "), QStringLiteral("  значения.")},
            f7, 3);
    d.lines(110, t + 30, {QStringLiteral("в установленные"), QStringLiteral("последним сроки")}, f7, 3, Align::Center);
    d.hline(0, 125, t + 44);
    d.lines(1.5, t + 45,
            {QStringLiteral("Минздрав России в целом по России и субъектам Российской Федерации:"),
             QStringLiteral("- Госкомстату России")},
            f7, 3);
    d.text(110, t + 46, QStringLiteral("25 марта"), f7, Align::Center);

    // At the right: the form's number and approval.
    d.box(130, t, 40, 6);
    d.text(150, t + 1, QStringLiteral("Форма №17"), f8b, Align::Center);
    d.lines(150, t + 9,
            {QStringLiteral("Утверждена"), QStringLiteral("постановлением Госкомстата"), QStringLiteral("России"),
             QStringLiteral("от 04.09.2000 №76")},
            f8, 3.6, Align::Center);
    d.box(138, t + 26, 24, 6);
    d.text(150, t + 27, QStringLiteral("Годовая"), f8, Align::Center);

    // The organisation and the code grid.
    const double o = 108;  // 133 on the sheet
    d.box(0, o, 173, 43);
    d.text(1.5, o + 1.5, QStringLiteral("Наименование отчитывающейся организации:"), f7);
    d.hline(60, 171, o + 4.5);
    d.hline(1.5, 171, o + 9);
    d.text(1.5, o + 11, QStringLiteral("Почтовый адрес _______________________________________________________________________________________________"), f7);
    const double g = o + 17;
    const double cols[] = {0, 28, 57, 86, 115, 144, 173};
    d.hline(0, 173, g);
    // Starts at 28 so that the first column's caption has one tall cell, while the other five
    // share the caption line above this rule.
    d.hline(28, 173, g + 5);
    d.hline(0, 173, g + 15);
    d.hline(0, 173, g + 20);
    for (double x : cols) d.vline(x, g, o + 43);
    d.lines(14, g + 3, {QStringLiteral("Код"), QStringLiteral("форму"), QStringLiteral("по ОКУД")}, f7, 3, Align::Center);
    d.text(100.5, g + 1, QStringLiteral("Код (проставляет отчитывающаяся организация) "), f7, Align::Center);
    d.lines(42.5, g + 6, {QStringLiteral("отчитывающейся"), QStringLiteral("организации"), QStringLiteral("по ОКПО")}, f7,
            3, Align::Center);
    d.lines(71.5, g + 7, {QStringLiteral("вида деятельности "), QStringLiteral("по ОКДП")}, f7, 3, Align::Center);
    d.text(100.5, g + 8.5, QStringLiteral("отрасли по ОКОНХ"), f7, Align::Center);
    d.lines(129.5, g + 7, {QStringLiteral("территории по"), QStringLiteral("ОКАТО")}, f7, 3, Align::Center);
    // Each number goes to the middle between neighbouring edges, 14 for the first column and 42.5
    // for the second; six columns need the seven edges in cols.
    for (int i = 0; i < 6; ++i)
        d.text((cols[i] + cols[i + 1]) / 2, g + 16, QString::number(i + 1), f7, Align::Center);
    d.text(14, g + 22, QStringLiteral("0609386"), f8, Align::Center);
    return l;
}

// --- form No. 50 ----------------------------------------------------------------------

std::shared_ptr<ReportLayout> form50Layout(const Form50Table* table, const int* year) {
    auto l = fixedPage(QStringLiteral("VypuskPr"), QPageLayout::Portrait, QRectF(0, 166, 210, 173),
                       QRectF(0, 5, 210, 259), 154, std::nullopt);
    l->title = QStringLiteral("Форма №50");
    Draw d(l->pageHeader.band);
    const FontSpec f = cyr(10), f8 = cyr(8), f11 = cyr(11);

    d.text(196, 5, QStringLiteral("Форма №50"), f, Align::Right);
    d.lines(196, 10,
            {QStringLiteral("Утверждена приказом Министерства"), QStringLiteral("здравоохранения Российской "),
             QStringLiteral("Федерации от 8.12.98г.№356")},
            f8, 3.5, Align::Right);
    d.lines(14, 10,
            {QStringLiteral("Наименование отчитывающейся организации"), QStringLiteral("Область, край, республика"),
             QStringLiteral("Почтовый адрес")},
            f8, 6);
    d.text(105, 38, QStringLiteral("СВЕДЕНИЯ О ТРУДОУСТРОЙСТВЕ ВЫПУСКНИКОВ ВЫСШИХ И СРЕДНИХ"), f11, Align::Center);
    // The year is printed over the blank of the second line.
    d.text(118, 44, QStringLiteral("УЧЕБНЫХ ЗАВЕДЕНИЙ ЗА "), f11, Align::Right);
    d.text(118, 44, QStringLiteral("___________ГОД"), f11);
    // The year is padded to four digits, so 5 would give 0005 while 2004 stays as it is. It is
    // read through the pointer when the field's function runs, not when the layout is built.
    d.field(121, 43, 0, [year] { return QString::number(*year).rightJustified(4, QLatin1Char('0')); }, cyr(12, true),
            Align::Left);

    // The table head.
    const double top = 50, letters = 65, bottom = 209;
    // Captions are centred between these edges: 49 lies midway between 10 and 88, 122.5 between
    // 100 and 145. The line at 56 begins at 100, so that it divides the head of the two figure
    // columns and leaves the label's undivided.
    const double rules[] = {10, 88, 100, 145, 196};
    d.text(49, 55, QStringLiteral("Наименование показателей"), f, Align::Center);
    d.lines(94, 53, {QStringLiteral("№"), QStringLiteral("строки")}, f8, 3.5, Align::Center);
    d.text(148.5, 51, QStringLiteral("Число выпускников"), f, Align::Center);
    d.hline(100, 196, 56);
    d.lines(122.5, 57, {QStringLiteral("высших учебных"), QStringLiteral("заведений")}, f8, 3.5, Align::Center);
    d.lines(170.5, 57, {QStringLiteral("средних учебных"), QStringLiteral("заведений")}, f8, 3.5, Align::Center);
    d.text(49, letters, QStringLiteral("А"), f, Align::Center);
    d.text(94, letters, QStringLiteral("Б"), f, Align::Center);
    d.text(122.5, letters, QStringLiteral("1"), f, Align::Center);
    d.text(170.5, letters, QStringLiteral("2"), f, Align::Center);
    d.hline(10, 196, top);
    d.hline(10, 196, letters - 0.5);
    d.hline(10, 196, letters + 4.5);
    for (double x : rules) d.vline(x, top, bottom);
    d.hline(10, 196, bottom);

    struct Row {
        // row 0 marks a heading without number or figures. y is where the number and figures
        // stand, and with a two-line label that is the level of its second line.
        int row;
        double y;
        const char* label;  // lines separated by " / "
    };
    static const Row rows[] = {
        {1, 70, "Всего прибыло выпускников"},
        {0, 73.8, "Из них (строка 01) :"},
        {2, 77, "самостоятельно"},
        {3, 87, "с направлением службы занятости / населения"},
        {4, 95, "с удостоверением о направлении на работу"},
        {5, 100, "по договорам (контрактам)"},
        {6, 107, "По специальностям / всего"},
        {7, 115, "Лечебное дело"}, {8, 120, "Педиатрия"}, {9, 125, "Медико-профилактическое дело"},
        {10, 130, "Стоматология"}, {11, 135, "Фармация"}, {12, 140, "Сестринское дело"},
        {13, 145, "Акушерское дело"}, {14, 150, "Стоматолгия ортопедическая"},
        {15, 155, "Лабораторная диагностика"}, {16, 160, "Медицинская оптика"},
        {17, 165, ""}, {18, 170, ""}, {19, 175, ""},
        {20, 182, "Выбыло выпускников / всего"},
        {0, 186.5, "в том числе"},
        {21, 192, "по причинам, предусмотренным законом "},
        {22, 202, "в связи с необеспечением условий / договора (контракта)"},
    };
    double cellTop = -1;  // a heading belongs to the cell of the row below it
    for (const Row& r : rows) {
        // Splitting an empty string would yield one empty piece, so rows without a label get an
        // empty list instead. The max() below keeps its size from giving -1 lines, which would put
        // the rule of row 17 at 168.2 instead of 164.2.
        const QStringList ls = r.label[0] ? QString::fromUtf8(r.label).split(QStringLiteral(" / ")) : QStringList();
        // A two-line label ends on its row's line.
        const double labelTop = r.y - 4.0 * double(std::max<qsizetype>(0, ls.size() - 1));
        d.lines(14, labelTop, ls, r.row == 0 ? f8 : f, 4.0);
        // A negative cellTop means that no cell is open. The heading at 73.8 opens one and draws
        // no rule; row 2 at 77 keeps that top, so the rule falls at 73, above the heading. Row 3
        // has two lines and y 87, so its cell starts at 83 and its rule stands at 82.2.
        if (cellTop < 0) cellTop = labelTop;
        if (r.row == 0) continue;
        d.hline(10, 196, cellTop - 0.8, 0.1);
        // Closed before the continue for rows 17 to 19, so that an unlabelled row does not leave
        // its cell open for the next.
        cellTop = -1;
        d.text(94, r.y, QStringLiteral("%1").arg(r.row, 2, 10, QLatin1Char('0')), f, Align::Center);
        const int row = r.row;
        if (row >= 17 && row <= 19) continue;  // rows without a label keep their figures blank
        // The cells the form crosses out: "Х" and the figure after it in red.
        const bool crossed1 = row >= 13 && row <= 16;
        const bool crossed2 = row == 8;
        // The figure is still printed in a crossed-out cell, moved to the right of the mark and
        // left-aligned. A nonzero count where the form expects none therefore shows up in red,
        // while a zero leaves the mark alone.
        if (crossed1) {
            d.text(126, r.y, QStringLiteral("Х"), f);
            d.field(131, r.y, 8, [table, row] { return figureText(table->at(1, row)); }, f, Align::Left, Qt::red);
        } else {
            d.field(113, r.y, 8, [table, row] { return figureText(table->at(1, row)); }, f);
        }
        if (crossed2) {
            d.text(176, r.y, QStringLiteral("Х"), f);
            d.field(181, r.y, 8, [table, row] { return figureText(table->at(2, row)); }, f, Align::Left, Qt::red);
        } else {
            d.field(162, r.y, 8, [table, row] { return figureText(table->at(2, row)); }, f);
        }
    }

    // The date and the signatures below the table.
    d.text(14, 224, QStringLiteral("\"____\" ____________________ г."), f);
    d.hline(14, 90, 236);
    d.hline(120, 190, 236);
    d.text(52, 238, QStringLiteral("фамилия, № телефона исполнителя"), f8, Align::Center);
    d.text(155, 238, QStringLiteral("подпись руководителя"), f8, Align::Center);
    return l;
}

// --- form No. 51 ----------------------------------------------------------------------

std::shared_ptr<ReportLayout> form51Layout(const Form51Table* table) {
    // The table alone is 283 mm wide in a band of 285, so a further column would need others to be
    // narrowed.
    auto l = fixedPage(QStringLiteral("PerepodPr"), QPageLayout::Landscape, QRectF(10, 166, 259, 173),
                       QRectF(10, 5, 285, 211), 155, QRectF(10, 225, 259, 10));
    l->title = QStringLiteral("Форма №51");
    Draw d(l->pageHeader.band);
    const FontSpec f = cyr(10), f8 = cyr(8), f11 = cyr(11), f7 = cyr(7);

    d.text(270, 5, QStringLiteral("Форма №51"), f, Align::Right);
    d.lines(270, 10,
            {QStringLiteral("Утверждена приказом Министерства"), QStringLiteral("здравоохранения Российской "),
             QStringLiteral("Федерации от 8.12.98г.№356")},
            f8, 3.5, Align::Right);
    d.lines(6, 10,
            {QStringLiteral("Наименование отчитывающейся организации"), QStringLiteral("Область, край, республика"),
             QStringLiteral("Почтовый адрес")},
            f8, 6);
    d.text(6, 38,
           QStringLiteral("СВЕДЕНИЯ О ВЫСВОБОЖДЕНИИ И ПЕРЕПОДГОТОВКЕ РАБОТНИКОВ ЗДРАВООХРАНЕНИЯ ЗА___ "
                          "ПОЛУГОДИЕ____________ ГОДА"),
           f11);

    // Columns: А (the posts), Б (the row number), then 1 to 15; figures at
    // the x of their column.
    struct Column {
        // The columns touch: a right edge is the left edge of the next column, so the loop draws
        // just the left rules and the edge at 283 is drawn separately. Changing one width means
        // shifting the neighbour's edge too.
        int number;
        double left, right;
        const char* heading;  // lines separated by " / "
    };
    static const Column cols[] = {
        {1, 67, 84, "Численность работников на конец / отчетного периода"},
        {2, 84, 100, "Численность совместителей на конец / отчетного периода"},
        {3, 100, 118, "Численность работников, выполняющих / работы по договорам различного / гражданско-правового характера / независимо от срока договора"},
        {4, 118, 136, "Численность работников, которым были / предоставлены отпуска без сохранения / заработной платы по инициативе / администрации"},
        {5, 136, 154, "Численность работников,работающих / неполное рабочее время в связи с / сокращением объема работ"},
        {6, 154, 164, "Прибыло работников, всего"},
        {7, 164, 174, "Выбыло работников, всего"},
        {8, 174, 184, "высвобождением"},
        {9, 184, 195, "уходом на пенсию"},
        {10, 195, 205, "по собственному желанию"},
        {11, 205, 215, "др. причинам"},
        {12, 215, 232, "Ликвидировано рабочих мест (штатных / должностей)"},
        {13, 232, 249, "Вновь создано рабочих мест (штатных / должностей)"},
        {14, 249, 266, "Численность работников, намечаемых к / высвобождению в следующем за / отчетным полугодии"},
        {15, 266, 283, "Число дополнительных рабочих мест / (штатных должностей), предполагаемых / к введению в следующем за отчетным / полугодии"},
    };
    const double top = 50, headBottom = 120, bottom = 173;
    d.lines(30.5, 80, {QStringLiteral("Наименование должностей"), QStringLiteral("специалистов")}, f, 4.5, Align::Center);
    d.vertical(61, top + 2, 6, headBottom - top - 4, QStringLiteral("№ строки"), f8);
    d.text(30.5, headBottom, QStringLiteral("А"), f, Align::Center);
    d.text(64, headBottom, QStringLiteral("Б"), f, Align::Center);
    for (const Column& c : cols) {
        const double mid = (c.left + c.right) / 2;
        // Columns 8 to 11 give the reasons for leaving under a common heading, so their captions
        // start at 62 instead of 51. Both kinds end at 119, 1 mm above headBottom, which makes
        // their heights 57 and 68.
        const bool under = c.number >= 8 && c.number <= 11;
        const double strip = under ? 8 : 8;
        const double y0 = under ? top + 12 : top + 1;
        // Column 8 runs from 174 to 184, its middle is 179, and the turned caption gets the
        // rectangle from 175 to 183. The caption goes in as one text with line breaks, so its
        // lines turn together.
        d.vertical(mid - strip / 2, y0, strip, headBottom - y0 - 1,
                   QString::fromUtf8(c.heading).replace(QStringLiteral(" / "), QStringLiteral("\n")), f7);
        d.text(mid, headBottom, QString::number(c.number), f, Align::Center);
        // Columns 9 to 11 stand under the common heading of 8 to 11.
        d.vline(c.left, c.number >= 9 && c.number <= 11 ? top + 10 : top, bottom);
    }
    d.text(194.5, top + 3, QStringLiteral("Выбыл в связи с"), f8, Align::Center);
    d.hline(174, 215, top + 10);
    d.vline(0, top, bottom);
    d.vline(61, top, bottom);
    d.vline(283, top, bottom);
    d.hline(0, 283, top);
    d.hline(0, 283, headBottom - 0.5);
    d.hline(0, 283, headBottom + 4.5);
    d.hline(0, 283, bottom);

    struct Row {
        F51Row row;
        double y;
        const char* label;
        bool figures;
    };
    static const Row rows[] = {
        {F51Row::Doctors, 126, "Врачи", true},
        {F51Row::MiddleStaff, 132, "Средние медицинские работники", true},
        {F51Row::Pharmacists, 138, "Провизоры", true},
        {F51Row::PharmacistAssistants, 144, "Фармацевты", true},
        {F51Row::Teachers, 150, "Преподаватели", false},
        {F51Row::Scientists, 156, "Научные работники", false},
        {F51Row::Others, 163, "Прочие работники", true},
        {F51Row::Total, 169, "ИТОГО", true},
    };
    // Eight of the fifteen columns are filled; 3 to 5 and 12 to 15 get no figures. The x values
    // stand 2 or 3 mm inside the column's left edge, such as 70 in the column from 67, and must
    // follow if the edges in cols move.
    static const std::pair<int, double> figureX[] = {{1, 70}, {2, 86}, {6, 156}, {7, 166},
                                                     {8, 176}, {9, 186}, {10, 197}, {11, 207}};
    for (const Row& r : rows) {
        d.text(7, r.y, QString::fromUtf8(r.label), f);
        d.hline(0, 283, r.y + 5, 0.1);
        if (!r.figures) continue;
        for (auto [column, x] : figureX) {
            const F51Row row = r.row;
            const int col = column;
            d.field(x, r.y, 8, [table, row, col] { return figureText(table->at(row, col)); }, f, Align::Left);
        }
    }

    d.text(6, 182, QStringLiteral("\"____\" ____________________ г."), f);
    d.hline(6, 90, 198);
    d.hline(150, 230, 198);
    d.text(48, 199, QStringLiteral("Исполнитель, телефон"), f8, Align::Center);
    d.text(190, 199, QStringLiteral("Руководитель"), f8, Align::Center);
    return l;
}

}  // namespace norvala::reports
