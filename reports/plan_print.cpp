/*
 * Builds and prints the plan of doctors' study and attestation as a landscape report. The layout's
 * fields are closures over one record, so a band shows whatever that record holds at the moment it
 * is printed. PlanJob owns the record: its layout step binds the bands to it, and each later step
 * copies the file's current record in and prints the detail band. The heading texts are read from
 * the settings when the layout is built. The spec at the end ties the job to its file and to the
 * key that sets the record order.
 */
#include "reports/plan_print.h"

#include <cstring>

#include "base/picture.h"
#include "dictionary/access.h"
#include "platform/ui/message_box.h"
#include "platform/ui/placement.h"

namespace norvala::reports {

using report::Align;
using report::Band;
using report::FieldItem;
using report::FontSpec;
using report::LineItem;
using report::PrintState;
using report::ReportLayout;
using report::TextItem;

namespace {

FontSpec cyr(double points, bool bold = false) { return FontSpec{QStringLiteral("Arial Cyr"), points, bold}; }

// Cuts before converting: code page 1251 has one byte per character, so chars counts characters.
// Blanks at both ends are dropped.
template <std::size_t N>
QString text(const FixedString<N>& s, int chars = int(N)) {
    return ui::fromCp1251(s.view().substr(0, std::size_t(chars))).trimmed();
}

// A date that splits to day 0 gives an empty string, so its place on the form stays blank.
// Otherwise day and month are padded: 5 March 2004 gives 05.03.2004.
QString dateText(const Date& d) {
    int day = 0, month = 0, year = 0;
    splitDayNumber(d.dayNumber(), day, month, year);
    if (day == 0) return {};
    return QStringLiteral("%1.%2.%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year, 4, 10, QLatin1Char('0'));
}

// The x positions in mm of the twelve vertical rules that bound the eleven columns. The field and
// heading positions in planLayout are separate literals, so moving a rule means moving them too.
constexpr double kRules[] = {5, 47, 90, 110, 130, 153, 176, 199, 224, 241, 258, 275};

void addText(Band& b, double x, double y, double w, const QString& t, FontSpec f, Align a = Align::Left) {
    b.texts.push_back(TextItem{QRectF(x, y, w, 0), t, f, a, false, Qt::black});
}

// Unlike addText, whose string is fixed when the layout is built, v is kept in the item and called
// at printing. The print state is dropped here, so a field that needs the page number has to be
// built directly.
void addField(Band& b, double x, double y, double w, std::function<QString()> v, FontSpec f, Align a = Align::Left) {
    b.fields.push_back(FieldItem{QRectF(x, y, w, 0), [v](const PrintState&) { return v(); }, f, a, Qt::black});
}

void rules(Band& b, double top, double bottom) {
    for (double x : kRules) b.lines.push_back(LineItem{QPointF(x, top), QPointF(x, bottom), 0.2});
}

// The width is 0 because x is itself the point to centre on: the first number stands at (5 + 47) /
// 2 = 26.
void columnNumbers(Band& b, double y) {
    for (int i = 0; i < 11; ++i)
        addText(b, (kRules[i] + kRules[i + 1]) / 2, y, 0, QString::number(i + 1), cyr(8), Align::Center);
}

}  // namespace

PlanHeading planHeading() {
    // The INI file is edited as UTF-8 text.
    PlanHeading h{QStringLiteral("_______________________________________"),
                  QStringLiteral("Главный врач"), QStringLiteral("______________________")};
    // Without a settings store the defaults above stand; with one, each key found replaces only
    // its own text.
    if (IniStore* s = ui::settingsStore()) {
        if (auto v = s->get("Plan", "Institution")) h.institution = QString::fromStdString(*v);
        if (auto v = s->get("Plan", "ChiefTitle")) h.chiefTitle = QString::fromStdString(*v);
        if (auto v = s->get("Plan", "ChiefName")) h.chiefName = QString::fromStdString(*v);
    }
    return h;
}

// The closures keep the bare pointer cur, so the record must stay at the same address for as long
// as bands of this layout are printed. The heading is copied into the texts and may go away after
// the call.
std::shared_ptr<ReportLayout> planLayout(const dict::UchebaRecord* cur, const PlanHeading& heading) {
    auto l = std::make_shared<ReportLayout>();
    l->procedure = QStringLiteral("UchebaPr");
    l->title = QStringLiteral("план учёбы и аттестации врачей");
    l->orientation = QPageLayout::Landscape;
    // Starts where the 10 mm page header ends and reaches 10 + 188 = 198, short of the footer at
    // 200.
    l->area = QRectF(0, 10, 279, 188);
    l->pageHeader.mm = QRectF(0, 0, 279, 10);
    {
        Band& b = l->pageHeader.band;
        b.heightMm = 10;
        b.lines.push_back(LineItem{QPointF(5, 4), QPointF(275, 4), 0.2});
        b.lines.push_back(LineItem{QPointF(5, 9), QPointF(275, 9), 0.2});
        rules(b, 4, 9);
        columnNumbers(b, 5);
    }
    l->pageFooter = report::FixedBand{QRectF(0, 200, 279, 5), Band{5, {}, {}, {}, {}}};
    l->pageFooter->band.fields.push_back(
        FieldItem{QRectF(131, 1, 17, 3), [](const PrintState& s) { return QStringLiteral("Стр %1").arg(s.page); },
                  cyr(8), Align::Left, Qt::black});

    // The title, once at the start of the report.
    report::GroupSpec title;
    // The value is the same for every record, so no change of it can start this group again.
    title.value = [] { return QString(); };
    {
        Band& b = title.header;
        b.heightMm = 60;
        b.boxes.push_back(report::BoxItem{QRectF(5, 0, 270, 30), 0.3});
        addText(b, 139.5, 4, 0, QStringLiteral("ПЛАН"), cyr(12, true), Align::Center);
        addText(b, 139.5, 10, 0, QStringLiteral("учёбы и аттестации врачей"), cyr(10, true), Align::Center);
        addText(b, 139.5, 17, 0, heading.institution, cyr(10, true), Align::Center);
        addText(b, 270, 3, 0, QStringLiteral("\"Утверждаю\""), cyr(10, true), Align::Right);
        addText(b, 270, 9, 0, heading.chiefTitle, cyr(10, true), Align::Right);
        addText(b, 270, 15, 0, heading.chiefName, cyr(10, true), Align::Right);
        addText(b, 270, 21, 0, QStringLiteral("\"____\" ______________ 200___ г."), cyr(10, true), Align::Right);
        // The column headings over four lines, then the column numbers.
        const FontSpec f = cyr(8);
        // Top of the column headings; everything in the table head is placed relative to it. The
        // head ends at t + 19 = 52 and has to stay within the band's 60 mm.
        const double t = 33;
        addText(b, 26, t + 4, 0, QStringLiteral("Ф.И.О."), f, Align::Center);
        addText(b, 68.5, t + 4, 0, QStringLiteral("Занимаемая должность"), f, Align::Center);
        addText(b, 110, t, 0, QStringLiteral("Стаж"), f, Align::Center);
        addText(b, 100, t + 6, 0, QStringLiteral("Общ. мед."), f, Align::Center);
        addText(b, 120, t + 6, 0, QStringLiteral("в больнице"), f, Align::Center);
        addText(b, 141.5, t, 0, QStringLiteral("Категория"), f, Align::Center);
        addText(b, 141.5, t + 6, 0, QStringLiteral("дата"), f, Align::Center);
        addText(b, 141.5, t + 9.5, 0, QStringLiteral("присвоения"), f, Align::Center);
        addText(b, 164.5, t, 0, QStringLiteral("Наличие"), f, Align::Center);
        addText(b, 164.5, t + 6, 0, QStringLiteral("сертификата"), f, Align::Center);
        addText(b, 164.5, t + 9.5, 0, QStringLiteral("дата выдачи"), f, Align::Center);
        addText(b, 199, t, 0, QStringLiteral("Повышение квалификации"), f, Align::Center);
        addText(b, 187.5, t + 6, 0, QStringLiteral("год учёбы"), f, Align::Center);
        addText(b, 211.5, t + 6, 0, QStringLiteral("вид повышения"), f, Align::Center);
        addText(b, 249.5, t, 0, QStringLiteral("Подлежит учёбе и аттестации"), f, Align::Center);
        addText(b, 232.5, t + 6, 0, QStringLiteral("учёба"), f, Align::Center);
        addText(b, 249.5, t + 6, 0, QStringLiteral("аттестация"), f, Align::Center);
        addText(b, 266.5, t + 6, 0, QStringLiteral("переаттес."), f, Align::Center);
        b.lines.push_back(LineItem{QPointF(5, t - 1), QPointF(275, t - 1), 0.2});
        b.lines.push_back(LineItem{QPointF(90, t + 4.5), QPointF(130, t + 4.5), 0.2});
        b.lines.push_back(LineItem{QPointF(176, t + 4.5), QPointF(224, t + 4.5), 0.2});
        b.lines.push_back(LineItem{QPointF(224, t + 4.5), QPointF(275, t + 4.5), 0.2});
        b.lines.push_back(LineItem{QPointF(5, t + 14), QPointF(275, t + 14), 0.2});
        b.lines.push_back(LineItem{QPointF(5, t + 19), QPointF(275, t + 19), 0.2});
        for (double x : kRules) {
            // The columns under a common heading start below it.
            const bool inner = x == 110 || x == 199 || x == 241 || x == 258;
            // With t = 33 the rule at 110 starts at 37.5 and the one at 90 at 32; both end at 52.
            // The inner positions are compared exactly, so they must match the values in kRules.
            b.lines.push_back(LineItem{QPointF(x, inner ? t + 4.5 : t - 1), QPointF(x, t + 19), 0.2});
        }
        columnNumbers(b, t + 15);
    }
    l->groups.push_back(std::move(title));

    report::GroupSpec strukt;
    // The group is told by number while its header prints the name. Records of one subdivision
    // must therefore arrive together, which rests on the key chosen in planPrintSpec.
    strukt.value = [cur] { return QString::number(cur->ind_strukt.value()); };
    strukt.header.heightMm = 4;
    addField(strukt.header, 6, 0, 61, [cur] { return text(cur->strukt); }, cyr(8, true));
    rules(strukt.header, 0, 4);
    l->groups.push_back(std::move(strukt));

    report::GroupSpec post;
    post.value = [cur] { return QString::number(cur->ind_post.value()); };
    l->groups.push_back(std::move(post));

    l->detailNumber = 94;
    Band& d = l->detail;
    // Room for the five lines of 4 mm filled by the loop below; the last starts at 16 and ends at
    // 20.
    d.heightMm = 20;
    const FontSpec f = cyr(8);
    rules(d, 0, 20);
    d.lines.push_back(LineItem{QPointF(5, 20), QPointF(275, 20), 0.2});
    addField(d, 6, 0, 41, [cur] { return text(cur->fam, 20); }, f);
    addField(d, 48, 0, 42, [cur] { return text(cur->post); }, f);
    // Prints the plain number without padding, and a zero as 0, unlike year further down.
    auto two = [](const auto& v) { return QString::number(v.value()); };
    addField(d, 90, 0, 5, [cur, two] { return two(cur->stagdm); }, f, Align::Right);
    addField(d, 96, 0, 5, [cur, two] { return two(cur->stagmm); }, f, Align::Right);
    addField(d, 103, 0, 5, [cur, two] { return two(cur->staggm); }, f, Align::Right);
    addField(d, 110, 0, 5, [cur, two] { return two(cur->stagdb); }, f, Align::Right);
    addField(d, 116, 0, 5, [cur, two] { return two(cur->stagmb); }, f, Align::Right);
    addField(d, 122, 0, 5, [cur, two] { return two(cur->staggb); }, f, Align::Right);
    addField(d, 132, 0, 20, [cur] { return text(cur->kategor, 10); }, f, Align::Center);
    addField(d, 133, 4, 18, [cur] { return dateText(cur->data_kategor); }, f);
    // The same index picks a training's date and its kind, which keeps the pair on one line. The
    // closures take i by value because they run after the loop has ended. An unset date leaves its
    // place blank, and the band keeps its height.
    for (int i = 0; i < 5; ++i) {
        const double y = 4.0 * i;
        addField(d, 155, y, 20, [cur, i] { return dateText(cur->data_sert[std::size_t(i)]); }, f);
        addField(d, 179, y, 20, [cur, i] { return dateText(cur->data_povysh[std::size_t(i)]); }, f);
        addField(d, 202, y, 21, [cur, i] { return text(cur->vid_povysh[std::size_t(i)]); }, f);
    }
    auto year = [](const auto& v) { return v.value() == 0 ? QString() : QString::number(v.value()); };
    addField(d, 228, 1, 12, [cur, year] { return year(cur->ucheba); }, f);
    addField(d, 244, 1, 12, [cur, year] { return year(cur->attestat); }, f);
    addField(d, 262, 1, 12, [cur, year] { return year(cur->pereattestat); }, f);
    return l;
}

namespace {

// The layout points into current_, so the job must not be copied or moved once layout() has run.
class PlanJob : public report::ReportJob {
public:
    // Has to run before step(), which takes the detail band's number from layout_.
    std::shared_ptr<const ReportLayout> layout() override {
        layout_ = planLayout(&current_, planHeading());
        return layout_;
    }
    void step(report::ReportRun& run) override {
        // The copy must come before printBand, whose fields read current_; the other way round
        // would print the previous record. It takes the buffer's bytes as a UchebaRecord.
        std::memcpy(&current_, dict::access(dict::FileId::Ucheba).buffer(run.context()), sizeof current_);
        run.document().printBand(layout_->detailNumber);
    }
    // Multiplying before dividing keeps the integer result useful: rank 3 gives 300 / 7 = 42, and
    // rank 7 gives 100.
    int progress(report::ReportRun&) override {
        // The place of the subdivision's rank among the seven.
        return int(current_.ind_strukt.value()) * 100 / 7;
    }

private:
    dict::UchebaRecord current_{};
    std::shared_ptr<ReportLayout> layout_;
};

}  // namespace

report::ReportSpec planPrintSpec() {
    report::ReportSpec s;
    s.procedure = QStringLiteral("UchebaPr");
    s.primary = dict::FileId::Ucheba;
    s.key = "UCH:IND_STRUKT_KEY";
    s.files = {dict::FileId::Karta, dict::FileId::Ucheba};
    // A factory, so each call gives a job with its own record and layout; being on the heap, the
    // record keeps its address.
    s.job = [] { return std::make_unique<PlanJob>(); };
    return s;
}

}  // namespace norvala::reports
