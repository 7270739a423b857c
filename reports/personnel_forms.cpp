/*
 * Reads an employee's card with its related records, or the whole staffing table, from the data
 * files and turns it into a printed form, T-2 or T-3. Both forms take the same three steps: a read
 * function fills a plain data struct, a print function lays the struct out as bands through
 * FormBuilder, and printAll runs the finished bands into a document. The layout code takes its
 * figures from the struct alone and opens no data file. The preview functions at the end join
 * these steps for a window and show a warning when the reading fails.
 */
#include "reports/personnel_forms.h"

#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/values.h"
#include "dictionary/access.h"
#include "dictionary/field_access.h"
#include "dictionary/keys.h"
#include "platform/report/preview.h"
#include "platform/ui/message_box.h"
#include "reports/plan_print.h"

namespace norvala::reports {

using report::Align;
using report::Band;
using report::BoxItem;
using report::FieldItem;
using report::FixedBand;
using report::FontSpec;
using report::LineItem;
using report::PrintState;
using report::ReportLayout;
using report::TextItem;

namespace {

// --- reading -----------------------------------------------------------------

// The records of file whose leading key field equals the record image's
// (built by fill), in the order of key.
template <class Record>
std::vector<Record> readRange(files::ThreadContext& context, dict::FileId file, const char* key,
                              const std::function<void(Record&)>& fill) {
    // A file that does not open, or a view that is not given, yields an empty vector, just as a
    // file without matching records does; callers cannot tell these apart. The records returned
    // are copies, so they stay valid after the file is closed.
    std::vector<Record> out;
    dict::FileAccess& a = dict::access(file);
    if (a.open(context) != dict::Level::Benign) return out;
    const int k = dict::keyNumber(file, key);
    if (auto view = a.view(context, k)) {
        Record low{};
        std::vector<uint8_t> image(sizeof(Record));
        // The blank image comes from the file's own layout and passes through the typed low, so
        // that fill can set the key field by name. It is copied back because the view takes raw
        // bytes. The 1 limits the comparison to the leading key field; the other fields of the
        // image stay cleared and must not narrow the range.
        dict::clearRecord(a.layout(), image.data());
        std::memcpy(&low, image.data(), sizeof(Record));
        fill(low);
        std::memcpy(image.data(), &low, sizeof(Record));
        view->setRangeValue(image, 1);
        files::View::Position at = files::View::start();
        // Each batch starts after the last row of the one before, and a batch of fewer than 256
        // rows ends the loop. 600 matches come as 256, 256 and 88; exactly 512 need a third, empty
        // batch. rows.back() is therefore reached only when the batch is full.
        for (;;) {
            const std::vector<files::ViewRow> rows = view->forward(at, 256);
            for (const files::ViewRow& r : rows) {
                // A row image shorter than the struct is skipped, since the copy below would read
                // past its end.
                if (r.image.size() < sizeof(Record)) continue;
                Record rec;
                std::memcpy(&rec, r.image.data(), sizeof(Record));
                out.push_back(rec);
            }
            if (rows.size() < 256) break;
            at = files::View::after(rows.back());
        }
    }
    a.close(context);
    return out;
}

// Trimming makes a field of blanks come out empty, which the isEmpty tests in the print functions
// rely on.
template <std::size_t N>
QString str(const FixedString<N>& s) {
    return ui::fromCp1251(s.view()).trimmed();
}

// A day of 0 after the split counts as no date and gives an empty string, so that a missing date
// prints as a blank cell and callers can test for it with isEmpty. Otherwise day and month are
// padded to two digits, as in 05.03.2009.
QString date(const Date& d) {
    int day = 0, month = 0, year = 0;
    splitDayNumber(d.dayNumber(), day, month, year);
    if (day == 0) return {};
    return QStringLiteral("%1.%2.%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year, 4, 10, QLatin1Char('0'));
}

QString dayText(int32_t day) {
    Date d;
    d.setDayNumber(day);
    return date(d);
}

// The zero test uses the scaled integer, so it is exact. By default a zero prints as blank, the
// way an unfilled cell should look on paper.
template <int D, int P>
QString num(const Decimal<D, P>& n, bool blankWhenZero = true) {
    if (blankWhenZero && n.scaled() == 0) return {};
    return QString::fromStdString(n.text());
}

// --- layout ------------------------------------------------------------------

constexpr double kLeft = 15;
// Band coordinates run from 0 to this width; the left margin enters only through the page
// rectangles in pageFrame. The column widths of each table below add up to 185, so widening one
// column means narrowing another.
constexpr double kWidth = 185;
constexpr double kLine = 3.6;  // one line of 8 points, with its leading

FontSpec font(double points, bool bold = false) { return FontSpec{QStringLiteral("Arial Cyr"), points, bold}; }

// The lines of text within widthMm at points: broken at spaces, a word
// longer than the width cut. Estimated from the average width of a
// character of the font, on the safe side.
QStringList wrap(const QString& text, double widthMm, double points) {
    // At 8 points a character is taken as 8 * 0.205 = 1.64 mm wide, so a value 130 mm wide gets 79
    // characters to the line. The floor of 4 keeps the count positive for very narrow cells,
    // without which the cutting loop below would never end.
    const int perLine = std::max(4, int(widthMm / (points * 0.205)));
    QStringList lines;
    for (const QString& para : text.split(QLatin1Char('\n'))) {
        QString line;
        for (QString word : para.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The pending line goes out before the long word is cut, which keeps the text in
            // order. With 8 characters to the line, a word of 20 gives pieces of 8 and 8, and the
            // last 4 go on as an ordinary word that others can follow.
            while (word.size() > perLine) {
                if (!line.isEmpty()) lines << line;
                line.clear();
                lines << word.left(perLine);
                word = word.mid(perLine);
            }
            if (line.isEmpty()) line = word;
            else if (line.size() + 1 + word.size() <= perLine) line += QLatin1Char(' ') + word;
            else {
                lines << line;
                line = word;
            }
        }
        // Added even when empty, so the result has at least one line: an empty value still gets
        // the height of one line in a field or a table row.
        lines << line;
    }
    return lines;
}

void text(Band& b, double x, double y, double w, const QString& t, FontSpec f, Align a = Align::Left) {
    // Adds the item only; the band's height is not adjusted, so the caller must have made the band
    // tall enough.
    b.texts.push_back(TextItem{QRectF(x, y, w, 0), t, f, a, false, Qt::black});
}

// The bands of one form, in the order they print.
class FormBuilder {
public:
    explicit FormBuilder(std::shared_ptr<ReportLayout> layout) : layout_(std::move(layout)) {}

    // A new band of height; keep: it prints on the same page as the band
    // after it (a heading with the first lines of its section, a table's
    // header with its first row).
    Band& add(double height, bool keep = false) {
        // Closes the band before this one. The reference returned points into open_ and holds only
        // until the next call that adds a band or finishes the form, so a caller fills its band
        // completely before it goes on.
        flush();
        open_ = Band{};
        open_->heightMm = height;
        openKeep_ = keep;
        return *open_;
    }

    // The form's bands, numbered in their order.
    std::shared_ptr<ReportLayout> finish() {
        // A band marked keep waits in held_ for a successor. When the form ends with one, it has
        // to be pushed here or it would be missing from the print.
        flush();
        if (held_) push(std::move(*held_));
        held_.reset();
        return layout_;
    }

    // A section's heading, kept with at least the first lines after it by
    // a band tall enough to start a new page when they would not fit.
    void heading(const QString& title) {
        Band& b = add(9, true);
        text(b, 0, 3, kWidth, title, font(9, true), Align::Center);
    }

    // "label ____value____": the value underlined, wrapped beneath itself.
    void field(const QString& label, const QString& value, double labelMm = 55) {
        // wrap returns at least one line, so an empty value still prints one underline to write
        // on. Three lines make a band of 3 * 4.6 + 1 = 14.8 mm, and each line of text gets its own
        // rule 3.8 mm below its top.
        const QStringList lines = wrap(value, kWidth - labelMm, 8);
        Band& b = add(std::max<double>(1, lines.size()) * (kLine + 1) + 1);
        text(b, 0, 1, labelMm, label, font(8));
        for (int i = 0; i < lines.size(); ++i) {
            const double y = 1 + i * (kLine + 1);
            text(b, labelMm, y, kWidth - labelMm, lines[i], font(8));
            b.lines.push_back(LineItem{QPointF(labelMm, y + kLine + 0.2), QPointF(kWidth, y + kLine + 0.2), 0.15});
        }
    }

    // A table: its header and one band per row, each as tall as its
    // longest cell; an empty table prints an empty row to fill in by hand.
    struct Col {
        QString header;
        double width;
        Align align = Align::Left;
    };
    // The header is added with keep, so it merges with the first row, and with a heading directly
    // before it, into one band. Every later row is a band of its own, which lets a page break fall
    // between rows but not inside one.
    void table(const std::vector<Col>& cols, const std::vector<QStringList>& rows) {
        row(cols, [&] {
            QStringList h;
            for (const Col& c : cols) h << c.header;
            return h;
        }(), true);
        if (rows.empty()) row(cols, QStringList(), false);
        for (const QStringList& r : rows) row(cols, r, false);
    }

    void space(double mm) { add(mm); }

private:
    // Numbers start at 1 and follow the position in the vector; printAll prints the bands by these
    // numbers.
    void push(Band band) {
        report::NumberedBand nb;
        nb.number = int(layout_->bands.size()) + 1;
        nb.band = std::move(band);
        layout_->bands.push_back(std::move(nb));
    }
    // The band being filled goes to the form, joined to the kept bands
    // before it.
    void flush() {
        // With nothing open this does nothing, which covers the first add of a form.
        if (!open_) return;
        Band band = std::move(*open_);
        open_.reset();
        if (held_) {
            // Items are placed relative to the top of their own band, so joining a band to the
            // held one moves them down by the height gathered so far. A 9 mm heading and a 5.2 mm
            // table header make 14.2 mm; a first row of 5.6 mm is shifted by 14.2 and the joined
            // band becomes 19.8 mm tall. The height must be added after the items are moved.
            const double dy = held_->heightMm;
            for (TextItem t : band.texts) {
                t.mm.translate(0, dy);
                held_->texts.push_back(t);
            }
            for (LineItem l : band.lines) {
                l.from.ry() += dy;
                l.to.ry() += dy;
                held_->lines.push_back(l);
            }
            for (BoxItem b : band.boxes) {
                b.mm.translate(0, dy);
                held_->boxes.push_back(b);
            }
            for (FieldItem f : band.fields) {
                f.mm.translate(0, dy);
                held_->fields.push_back(f);
            }
            held_->heightMm += band.heightMm;
            band = std::move(*held_);
            held_.reset();
        }
        // The flag belongs to the band just closed, not to the ones before it. A run of kept bands
        // therefore keeps growing in held_ until the first band without the flag ends it and sends
        // the whole to the layout.
        if (openKeep_) held_ = std::move(band);
        else push(std::move(band));
    }

    // open_ is the band the caller is filling, openKeep_ its keep flag, and held_ the joined kept
    // bands still waiting for a successor. None of them is in the layout yet, so the layout is
    // complete only after finish.
    std::optional<Band> open_;
    bool openKeep_ = false;
    std::optional<Band> held_;

    void row(const std::vector<Col>& cols, const QStringList& cells, bool header) {
        const double points = header ? 7 : 8;
        const double line = header ? 3.2 : kLine;
        std::vector<QStringList> wrapped;
        int most = 1;
        // Cells missing at the end of the list count as empty, which is how table prints a blank
        // row from an empty list. The text width is the column less 0.8 mm on either side, and the
        // cell with the most lines sets the height of the whole row.
        for (std::size_t i = 0; i < cols.size(); ++i) {
            wrapped.push_back(wrap(i < std::size_t(cells.size()) ? cells[int(i)] : QString(), cols[i].width - 1.6, points));
            most = std::max(most, int(wrapped.back().size()));
        }
        const double height = most * line + 2;
        Band& b = add(height, header);
        double x = 0;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const Col& c = cols[i];
            // Each box takes the full row height, not that of its own text, so the borders of
            // neighbouring cells meet.
            b.boxes.push_back(BoxItem{QRectF(x, 0, c.width, height), 0.15});
            const QString t = wrapped[i].join(QLatin1Char('\n'));
            const Align a = header ? Align::Center : c.align;
            // The text rectangle has no width, and its x is the point the text is aligned to: 0.8
            // mm inside the left or the right border, or the middle of the cell. The lines are
            // already broken by wrap and only joined here.
            const double tx = a == Align::Left ? x + 0.8 : a == Align::Right ? x + c.width - 0.8 : x + c.width / 2;
            b.texts.push_back(TextItem{QRectF(tx, 1, 0, 0), t, font(points, header), a, false, Qt::black});
            x += c.width;
        }
    }

    std::shared_ptr<ReportLayout> layout_;
};

std::shared_ptr<ReportLayout> pageFrame(const QString& procedure, const QString& headerText) {
    auto layout = std::make_shared<ReportLayout>();
    layout->procedure = procedure;
    layout->title = procedure == QLatin1String("FormT2") ? QStringLiteral("Т-2") : procedure == QLatin1String("FormT3") ? QStringLiteral("Т-3") : QString();
    layout->orientation = QPageLayout::Portrait;
    // The body covers 16 to 282 mm from the top of the page. The header ends at 14 mm and the
    // footer starts at 285 mm, so neither meets the bands; a change to one of these rectangles has
    // to keep the gaps.
    layout->area = QRectF(kLeft, 16, kWidth, 266);
    layout->pageHeader.mm = QRectF(kLeft, 8, kWidth, 6);
    text(layout->pageHeader.band, kWidth, 0, 0, headerText, font(7), Align::Right);
    layout->pageHeader.band.heightMm = 6;
    FixedBand footer;
    footer.mm = QRectF(kLeft, 285, kWidth, 6);
    footer.band.heightMm = 6;
    // A field, not a fixed text, because the page number is known only while the pages are being
    // printed.
    footer.band.fields.push_back(FieldItem{QRectF(kWidth / 2, 0, 0, 0),
                                           [](const PrintState& s) { return QStringLiteral("— %1 —").arg(s.page); },
                                           font(8), Align::Center, Qt::black});
    layout->pageFooter = footer;
    return layout;
}

PrintedForm printAll(std::shared_ptr<ReportLayout> layout) {
    PrintedForm out;
    out.layout = layout;
    // The document is made from the layout, so all bands must be in it by now; callers pass the
    // result of finish. The form carries both, since the preview is given the layout as well as
    // the document.
    out.document = std::make_shared<report::ReportDocument>(*layout);
    for (const report::NumberedBand& b : layout->bands) out.document->printBand(b.number);
    out.document->finish();
    return out;
}

// simplified closes the gap that an empty middle part would leave between the other two.
QString fullName(const dict::KartaRecord& k) {
    return QStringList{str(k.fam), str(k.nom), str(k.per)}.join(QLatin1Char(' ')).simplified();
}

// Years, months and days of the periods added up (30 days to a month).
QString seniority(const std::vector<dict::TrudRecord>& work) {
    // Days are carried before months, because the carry can push the months past 12. Periods of 1
    // year 7 months 20 days and 2 years 8 months 15 days add up to 3, 15 and 35; 35 days become 1
    // month and 5 days, 16 months become 1 year and 4 months, and the result is 4 years 4 months 5
    // days. A sum of zero gives an empty string, so the form shows a blank line.
    int64_t d = 0, m = 0, y = 0;
    for (const auto& t : work) {
        d += t.stagd.scaled();
        m += t.stagm.scaled();
        y += t.stagg.scaled();
    }
    m += d / 30;
    d %= 30;
    y += m / 12;
    m %= 12;
    if (d == 0 && m == 0 && y == 0) return {};
    return QStringLiteral("%1 г. %2 мес. %3 дн.").arg(y).arg(m).arg(d);
}

}  // namespace

// --- T-2 ---------------------------------------------------------------------

bool readT2(files::ThreadContext& context, int64_t num, T2Data& data) {
    // Resetting first means that a struct used before keeps nothing of the previous employee, even
    // when the card is not found. The result tells only whether the card was found; a related file
    // that yields no records leaves its list empty and the form prints an empty table for it.
    data = T2Data{};
    bool found = false;
    const auto cards = readRange<dict::KartaRecord>(context, dict::FileId::Karta, "KAR:NUM_KEY",
                                                    [num](dict::KartaRecord& r) { r.num.setScaled(num); });
    // The number is compared again on each record, and if several cards match, the last one in key
    // order is used.
    for (const auto& c : cards)
        if (c.num.scaled() == num) {
            data.card = c;
            found = true;
        }
    if (!found) return false;
    // The appointments and the family list are not sorted below, so they print in the order of the
    // keys named here. Changing either key changes the order on the form.
    data.appointments = readRange<dict::RabotaRecord>(context, dict::FileId::Rabota, "RAB:DAT_KEY",
                                                      [num](dict::RabotaRecord& r) { r.num.setScaled(num); });
    data.attestations = readRange<dict::AttestatRecord>(context, dict::FileId::Attestat, "ATT:NUM_KEY",
                                                        [num](dict::AttestatRecord& r) { r.num.setScaled(num); });
    data.trainings = readRange<dict::PovyshRecord>(context, dict::FileId::Povysh, "POV:NUM_KEY",
                                                   [num](dict::PovyshRecord& r) { r.num.setScaled(num); });
    data.retrainings = readRange<dict::PodgotRecord>(context, dict::FileId::Podgot, "POD:NUM_KEY",
                                                     [num](dict::PodgotRecord& r) { r.num.setScaled(num); });
    data.leaves = readRange<dict::OtpuskRecord>(context, dict::FileId::Otpusk, "OTP:NUM_KEY",
                                                [num](dict::OtpuskRecord& r) { r.num.setScaled(num); });
    data.family = readRange<dict::SostavRecord>(context, dict::FileId::Sostav, "SOS:NUM_KEY",
                                                [num](dict::SostavRecord& r) { r.num.setScaled(num); });
    data.work = readRange<dict::TrudRecord>(context, dict::FileId::Trud, "TRU:NUM_KEY",
                                            [num](dict::TrudRecord& r) { r.num.setScaled(num); });
    // The keys over the employee number alone keep the order of entry;
    // the form lists by date.
    auto byDay = [](auto field) {
        // Takes a pointer to the date member, so one helper serves records of different types. The
        // day numbers are compared as integers, not as printed dates.
        return [field](const auto& a, const auto& b) { return (a.*field).dayNumber() < (b.*field).dayNumber(); };
    };
    // The stable sort leaves records of the same day in their order of entry.
    std::stable_sort(data.attestations.begin(), data.attestations.end(), byDay(&dict::AttestatRecord::datad));
    std::stable_sort(data.trainings.begin(), data.trainings.end(), byDay(&dict::PovyshRecord::datan));
    std::stable_sort(data.retrainings.begin(), data.retrainings.end(), byDay(&dict::PodgotRecord::datan));
    std::stable_sort(data.leaves.begin(), data.leaves.end(), byDay(&dict::OtpuskRecord::datan));
    std::stable_sort(data.work.begin(), data.work.end(), byDay(&dict::TrudRecord::datan));
    return true;
}

PrintedForm printT2(const T2Data& data) {
    const dict::KartaRecord& k = data.card;
    const QString name = fullName(k);
    FormBuilder f(pageFrame(QStringLiteral("FormT2"),
                            QStringLiteral("Унифицированная форма № Т-2 · %1 · таб. № %2")
                                .arg(name, QString::fromStdString(k.num.text()))));
    {
        // The title band is kept, so it joins the header and the only row of the table below. All
        // its text must be added before the call to table, which closes it.
        Band& b = f.add(12, true);
        text(b, 0, 2, kWidth, QStringLiteral("ЛИЧНАЯ КАРТОЧКА РАБОТНИКА"), font(12, true), Align::Center);
        const std::vector<FormBuilder::Col> cols{{QStringLiteral("Дата составления"), 37},
                                                 {QStringLiteral("Табельный номер"), 37},
                                                 {QStringLiteral("Страховое свидетельство"), 37},
                                                 {QStringLiteral("Вид работы (основная, по совместительству)"), 37},
                                                 {QStringLiteral("Пол (мужской, женский)"), 37}};
        // Both flags are tested against 1 only: any other value, zero included, prints as the main
        // job and as female.
        f.table(cols, {{date(k.data_zap), QString::fromStdString(k.num.text()), str(k.strach),
                        k.sovmestitel == 1 ? QStringLiteral("по совместительству") : QStringLiteral("основная"),
                        k.pol == 1 ? QStringLiteral("мужской") : QStringLiteral("женский")}});
    }
    f.heading(QStringLiteral("I. ОБЩИЕ СВЕДЕНИЯ"));
    f.field(QStringLiteral("1. Фамилия, имя, отчество"), name);
    f.field(QStringLiteral("2. Дата рождения"), date(k.datr));
    f.field(QStringLiteral("3. Место рождения"), str(k.mesto));
    f.field(QStringLiteral("4. Гражданство"), str(k.gragd));
    f.field(QStringLiteral("   Национальность"), str(k.naci));
    f.field(QStringLiteral("5. Образование"), str(k.obraz[0]));
    f.field(QStringLiteral("   Наименование учебного заведения"), str(k.mesto_ucheby[0]));
    // The word before the date is added only when there is a date, and simplified removes the
    // space left over when the document or the date is missing.
    f.field(QStringLiteral("   Документ об образовании"),
            QStringList{str(k.diplom), date(k.datd).isEmpty() ? QString() : QStringLiteral("от ") + date(k.datd)}
                .join(QLatin1Char(' '))
                .simplified());
    f.field(QStringLiteral("   Квалификация по документу"), str(k.kvalif));
    f.field(QStringLiteral("   Направление или специальность"),
            QStringList{str(k.prof[2]), str(k.kod_prof[2]).isEmpty() ? QString() : QStringLiteral("(код ") + str(k.kod_prof[2]) + QLatin1Char(')')}
                .join(QLatin1Char(' '))
                .simplified());
    // The expression strips the separator when one of the two parts is empty: an empty first part
    // gives ", X", which becomes "X", and two empty parts leave nothing.
    f.field(QStringLiteral("   Послевузовское образование"),
            QStringList{str(k.obraz[1]), str(k.mesto_ucheby[1])}.join(QStringLiteral(", ")).remove(QRegularExpression(QStringLiteral("^, |, $"))));
    f.field(QStringLiteral("   Дополнительное образование"),
            QStringList{str(k.obraz[2]), str(k.mesto_ucheby[2])}.join(QStringLiteral(", ")).remove(QRegularExpression(QStringLiteral("^, |, $"))));
    auto withCode = [](const QString& what, const QString& code) {
        return code.isEmpty() ? what : what + QStringLiteral(" (код ") + code + QLatin1Char(')');
    };
    f.field(QStringLiteral("6. Профессия: основная"), withCode(str(k.prof[0]), str(k.kod_prof[0])));
    f.field(QStringLiteral("   другая"), withCode(str(k.prof[1]), str(k.kod_prof[1])));
    f.field(QStringLiteral("7. Стаж работы (общий)"), seniority(data.work));
    f.field(QStringLiteral("8. Состояние в браке"), str(k.semja));
    f.space(2);
    f.heading(QStringLiteral("9. Состав семьи"));
    {
        std::vector<QStringList> rows;
        for (const auto& s : data.family)
            rows.push_back({str(s.igdiven), QStringList{str(s.fam), str(s.nom), str(s.per)}.join(QLatin1Char(' ')).simplified(),
                            date(s.datr)});
        f.table({{QStringLiteral("Степень родства"), 45}, {QStringLiteral("Фамилия, имя, отчество"), 105},
                 {QStringLiteral("Дата рождения"), 35}},
                rows);
    }
    f.space(2);
    f.field(QStringLiteral("10. Паспорт: №"), str(k.pase));
    f.field(QStringLiteral("    Дата выдачи"), date(k.pase_dat));
    f.field(QStringLiteral("    Выдан"), str(k.pase_vyd));
    // These labels get 62 mm instead of the usual 55, which leaves 123 mm, or 75 characters to the
    // line, for the value.
    f.field(QStringLiteral("11. Адрес места жительства: по паспорту"), str(k.adres[0]), 62);
    f.field(QStringLiteral("    фактический"), str(k.adres[1]), 62);
    f.field(QStringLiteral("    Номер телефона"), str(k.telefon), 62);

    f.heading(QStringLiteral("II. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ"));
    f.field(QStringLiteral("1. Воинское звание"), str(k.zvanie));
    f.field(QStringLiteral("2. Военно-учетная специальность"), str(k.vus));
    f.field(QStringLiteral("3. Годность к военной службе"), str(k.goden));
    f.field(QStringLiteral("4. Военный комиссариат"), str(k.voenkomat));
    f.field(QStringLiteral("5. Состоит на специальном учете"), str(k.spesuchet));

    f.heading(QStringLiteral("III. ПРИЕМ НА РАБОТУ И ПЕРЕВОДЫ НА ДРУГУЮ РАБОТУ"));
    {
        std::vector<QStringList> rows;
        for (const auto& r : data.appointments) {
            QString unit = str(r.strukt);
            if (!str(r.otdelenie).isEmpty()) unit += QStringLiteral(", ") + str(r.otdelenie);
            // The profession follows in brackets only when it is filled in and differs from the
            // post, so that the same words do not appear twice in the cell.
            QString post = str(r.dolgnost);
            if (!str(r.prof).isEmpty() && str(r.prof) != post) post += QStringLiteral(" (") + str(r.prof) + QLatin1Char(')');
            QString ground = str(r.osnova);
            if (!str(r.num_pr).isEmpty() || !date(r.data_pr).isEmpty())
                ground += QStringLiteral(", приказ № %1 от %2").arg(str(r.num_pr), date(r.data_pr));
            rows.push_back({date(r.data), unit, post, num(r.razrad), num(r.tarif), str(r.uslovie), ground.trimmed()});
        }
        f.table({{QStringLiteral("Дата"), 18},
                 {QStringLiteral("Структурное подразделение"), 40},
                 {QStringLiteral("Должность (профессия)"), 40},
                 {QStringLiteral("Разряд"), 12, Align::Right},
                 {QStringLiteral("Тарифная ставка (оклад)"), 18, Align::Right},
                 {QStringLiteral("Условия труда"), 20},
                 {QStringLiteral("Основание"), 37}},
                rows);
    }
    f.heading(QStringLiteral("IV. АТТЕСТАЦИЯ"));
    {
        std::vector<QStringList> rows;
        for (const auto& a : data.attestations)
            rows.push_back({date(a.datad), str(a.kategor), str(a.rezultat), str(a.numd), date(a.datad)});
        f.table({{QStringLiteral("Дата аттестации"), 25}, {QStringLiteral("Категория"), 40},
                 {QStringLiteral("Решение комиссии"), 60}, {QStringLiteral("Документ: номер"), 30},
                 {QStringLiteral("Документ: дата"), 30}},
                rows);
    }
    f.heading(QStringLiteral("V. ПОВЫШЕНИЕ КВАЛИФИКАЦИИ"));
    {
        std::vector<QStringList> rows;
        for (const auto& p : data.trainings)
            rows.push_back({date(p.datan), date(p.datak), str(p.vid), str(p.mesto),
                            QStringList{str(p.document), str(p.numd)}.join(QLatin1Char(' ')).simplified(), date(p.datad)});
        f.table({{QStringLiteral("Дата начала"), 18}, {QStringLiteral("Дата окончания"), 18},
                 {QStringLiteral("Вид повышения квалификации"), 45}, {QStringLiteral("Учебное заведение"), 52},
                 {QStringLiteral("Документ (вид, номер)"), 32}, {QStringLiteral("Дата документа"), 20}},
                rows);
    }
    f.heading(QStringLiteral("VI. ПРОФЕССИОНАЛЬНАЯ ПЕРЕПОДГОТОВКА"));
    {
        std::vector<QStringList> rows;
        for (const auto& p : data.retrainings)
            rows.push_back({date(p.datan), date(p.datak), num(p.srok), str(p.spec), str(p.numd), date(p.datad)});
        f.table({{QStringLiteral("Дата начала"), 20}, {QStringLiteral("Дата окончания"), 20},
                 {QStringLiteral("Срок, мес."), 15, Align::Right}, {QStringLiteral("Специальность (направление)"), 75},
                 {QStringLiteral("Диплом: номер"), 30}, {QStringLiteral("Диплом: дата"), 25}},
                rows);
    }
    f.heading(QStringLiteral("VII. НАГРАДЫ (ПООЩРЕНИЯ), ПОЧЕТНЫЕ ЗВАНИЯ"));
    f.field(QStringLiteral("Награды, поощрения"), str(k.nagrada));
    {
        // A flag other than 1 adds nothing. With neither flag set the joined text is empty and the
        // field prints as a blank line.
        QStringList works;
        if (k.trud[0] == 1) works << QStringLiteral("научные труды");
        if (k.trud[1] == 1) works << QStringLiteral("изобретения");
        f.field(QStringLiteral("Научные труды и изобретения"), works.join(QStringLiteral(", ")));
    }
    f.heading(QStringLiteral("VIII. ОТПУСК"));
    {
        std::vector<QStringList> rows;
        for (const auto& o : data.leaves)
            rows.push_back({str(o.vid), date(o.datanr), date(o.datakr), num(o.srok_itog), date(o.datan), date(o.datak),
                            str(o.osnova)});
        f.table({{QStringLiteral("Вид отпуска"), 28}, {QStringLiteral("За период работы: с"), 22},
                 {QStringLiteral("по"), 22}, {QStringLiteral("Количество календарных дней"), 22, Align::Right},
                 {QStringLiteral("Дата начала"), 22}, {QStringLiteral("Дата окончания"), 22},
                 {QStringLiteral("Основание"), 47}},
                rows);
    }
    f.heading(QStringLiteral("IX. ТРУДОВАЯ ДЕЯТЕЛЬНОСТЬ ДО ПОСТУПЛЕНИЯ (СТАЖ)"));
    {
        std::vector<QStringList> rows;
        for (const auto& t : data.work)
            rows.push_back({date(t.datan), date(t.datak), str(t.mesto), str(t.nom),
                            QStringLiteral("%1 г. %2 м. %3 д.")
                                .arg(t.stagg.scaled())
                                .arg(t.stagm.scaled())
                                .arg(t.stagd.scaled()),
                            str(t.prichina)});
        f.table({{QStringLiteral("С"), 18}, {QStringLiteral("По"), 18}, {QStringLiteral("Место работы"), 50},
                 {QStringLiteral("Должность (профессия)"), 40}, {QStringLiteral("Стаж"), 24},
                 {QStringLiteral("Причина увольнения"), 35}},
                rows);
    }
    f.heading(QStringLiteral("X. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ"));
    {
        // The order of the names must match the order of the flags in dop_mash, as the index alone
        // links them.
        static const char* const skills[] = {"пишущая машинка", "компьютер", "стенография", "водительское удостоверение"};
        QStringList has;
        for (int i = 0; i < 4; ++i)
            if (k.dop_mash[std::size_t(i)] == 1) has << QString::fromUtf8(skills[i]);
        f.field(QStringLiteral("Владеет"), has.join(QStringLiteral(", ")));
        f.field(QStringLiteral("Категории водительского удостоверения"), str(k.prava), 62);
    }
    f.heading(QStringLiteral("XI. ОСНОВАНИЕ ПРЕКРАЩЕНИЯ ТРУДОВОГО ДОГОВОРА (УВОЛЬНЕНИЯ)"));
    f.field(QStringLiteral("Основание"), str(k.prichina_uvol));
    f.field(QStringLiteral("Дата увольнения"), date(k.data_uvol));
    // The wording around the number and date is fixed, so it is left out altogether when both are
    // empty, as for someone still employed.
    f.field(QStringLiteral("Приказ (распоряжение)"),
            str(k.prikaz_uvol).isEmpty() && date(k.data_prikaz_uvol).isEmpty()
                ? QString()
                : QStringLiteral("№ %1 от %2").arg(str(k.prikaz_uvol), date(k.data_prikaz_uvol)));
    {
        Band& b = f.add(16);
        text(b, 0, 8, 80, QStringLiteral("Работник кадровой службы"), font(8));
        b.lines.push_back(LineItem{QPointF(45, 12), QPointF(110, 12), 0.15});
        text(b, 120, 8, 30, QStringLiteral("Работник"), font(8));
        b.lines.push_back(LineItem{QPointF(135, 12), QPointF(kWidth, 12), 0.15});
    }
    return printAll(f.finish());
}

// --- T-3 ---------------------------------------------------------------------

bool readT3(files::ThreadContext& context, T3Data& data) {
    // Walks three levels: subdivisions, the departments of each, and the posts of each department.
    // The posts come out grouped by subdivision, and printT3 depends on that grouping for its
    // subtotals.
    data = T3Data{};
    data.institution = planHeading().institution;
    data.day = today();
    dict::FileAccess& bol = dict::access(dict::FileId::Bolnica);
    if (bol.open(context) != dict::Level::Benign) return false;
    std::vector<dict::BolnicaRecord> subdivisions;
    if (auto view = bol.view(context, dict::keyNumber(dict::FileId::Bolnica, "BOL:NUM_KEY"))) {
        // Asks for all rows in one call, so there is no batch loop as in readRange. The view
        // follows the subdivision number key, which sets the order of the printed form.
        for (const auto& r : view->forward(files::View::start(), SIZE_MAX)) {
            if (r.image.size() < sizeof(dict::BolnicaRecord)) continue;
            dict::BolnicaRecord rec;
            std::memcpy(&rec, r.image.data(), sizeof rec);
            subdivisions.push_back(rec);
        }
    }
    // The subdivisions are already copied, so this file can be closed before the departments and
    // posts are read.
    bol.close(context);
    for (const auto& s : subdivisions) {
        const auto departments = readRange<dict::OtdeleniRecord>(
            context, dict::FileId::Otdeleni, "OTD:NUM_KEY", [&s](dict::OtdeleniRecord& r) { r.num = s.num; });
        // A subdivision without departments still gets an entry, with an empty post and zero
        // figures. printT3 gives it no numbered row but does print its subtotal. A department
        // without posts is entered the same way below.
        if (departments.empty()) data.posts.push_back({str(s.nom), {}, s.num.scaled(), 0, {}, 0, 0});
        for (const auto& d : departments) {
            auto posts = readRange<dict::PosttRecord>(context, dict::FileId::Postt, "POS:NUMO_KEY",
                                                      [&d](dict::PosttRecord& r) { r.numo = d.numo; });
            // Sorts by the name as stored, not by the converted and trimmed text. Posts with equal
            // names keep the order of the key.
            std::stable_sort(posts.begin(), posts.end(),
                             [](const auto& a, const auto& b) { return a.nom.view() < b.nom.view(); });
            if (posts.empty()) data.posts.push_back({str(s.nom), str(d.nom), s.num.scaled(), d.numo.scaled(), {}, 0, 0});
            for (const auto& p : posts)
                data.posts.push_back({str(s.nom), str(d.nom), s.num.scaled(), d.numo.scaled(), str(p.nom),
                                      int(p.kol), int(p.kolv)});
        }
    }
    return true;
}

PrintedForm printT3(const T3Data& data) {
    FormBuilder f(pageFrame(QStringLiteral("FormT3"), QStringLiteral("Унифицированная форма № Т-3")));
    {
        // Kept, so the title block stays on one page with the table's header and first row.
        Band& b = f.add(26, true);
        // The institution's line, or a line to write it on.
        if (QString(data.institution).remove(QLatin1Char('_')).trimmed().isEmpty()) b.lines.push_back(LineItem{QPointF(20, 5), QPointF(kWidth - 20, 5), 0.15});
        else text(b, 0, 0, kWidth, data.institution, font(10, true), Align::Center);
        text(b, 0, 5.5, kWidth, QStringLiteral("наименование организации"), font(6), Align::Center);
        text(b, 0, 11, kWidth, QStringLiteral("ШТАТНОЕ РАСПИСАНИЕ"), font(12, true), Align::Center);
        text(b, 0, 18, kWidth, QStringLiteral("на %1").arg(dayText(data.day)), font(9), Align::Center);
    }
    const std::vector<FormBuilder::Col> cols{{QStringLiteral("№ п/п"), 10, Align::Right},
                                             {QStringLiteral("Структурное подразделение"), 48},
                                             {QStringLiteral("Код"), 14, Align::Right},
                                             {QStringLiteral("Должность (специальность, профессия)"), 58},
                                             {QStringLiteral("Количество штатных единиц"), 19, Align::Right},
                                             {QStringLiteral("Занято"), 18, Align::Right},
                                             {QStringLiteral("Вакантно"), 18, Align::Right}};
    std::vector<QStringList> rows;
    int line = 0, total = 0, occupied = 0;
    QString lastUnit, lastRowUnit;
    int unitRates = 0, unitOccupied = 0;
    // Called when the subdivision changes and once more after the loop. The first post finds
    // lastUnit empty, and the early return then prevents a subtotal before any group. Clearing
    // lastRowUnit makes the next row print its subdivision and code again.
    auto subtotal = [&](const QString& unit) {
        if (unit.isEmpty()) return;
        lastRowUnit.clear();
        // The vacant figure comes from the two sums and not from adding up the rows above, and is
        // held at zero. Rows of 2 rates with 3 occupied and 4 with 1 show 0 and 3 vacant, but the
        // subtotal shows 6 - 4 = 2. The grand total is worked out the same way.
        rows.push_back({QString(), QStringLiteral("Итого по подразделению ") + unit, QString(), QString(), QString::number(unitRates),
                        QString::number(unitOccupied), QString::number(std::max(0, unitRates - unitOccupied))});
    };
    for (const T3Post& p : data.posts) {
        if (p.subdivision != lastUnit) {
            // The subtotal reads the running sums and the old name, so it has to come before both
            // are set for the new group. Groups are told apart by name, which means neighbouring
            // subdivisions of the same name share one subtotal.
            subtotal(lastUnit);
            lastUnit = p.subdivision;
            unitRates = unitOccupied = 0;
        }
        // Skips the entries that stand for an empty subdivision or department. The test comes
        // after the group change, so such a subdivision still gets its subtotal of zeros.
        if (p.post.isEmpty()) continue;
        const QString unit = p.department.isEmpty() ? p.subdivision : p.subdivision + QStringLiteral(" / ") + p.department;
        // Department 2 of subdivision 3 prints as 3.2. A department number of 0 means there is no
        // department, and the code is then just 3.
        const QString code = p.departmentNumber ? QStringLiteral("%1.%2").arg(p.subdivisionNumber).arg(p.departmentNumber)
                                                : QString::number(p.subdivisionNumber);
        // The subdivision and its code once, on the first of its posts.
        const bool sameUnit = unit == lastRowUnit;
        lastRowUnit = unit;
        rows.push_back({QString::number(++line), sameUnit ? QString() : unit, sameUnit ? QString() : code, p.post, QString::number(p.rates), QString::number(p.occupied),
                        QString::number(std::max(0, p.rates - p.occupied))});
        unitRates += p.rates;
        unitOccupied += p.occupied;
        total += p.rates;
        occupied += p.occupied;
    }
    // No later post follows to close the last group, so it is closed here. With no posts at all
    // the name is empty, nothing is added, and the table holds only the total row of zeros.
    subtotal(lastUnit);
    rows.push_back({QString(), QStringLiteral("ИТОГО"), QString(), QString(), QString::number(total),
                    QString::number(occupied), QString::number(std::max(0, total - occupied))});
    f.table(cols, rows);
    {
        Band& b = f.add(22);
        text(b, 0, 10, 60, QStringLiteral("Руководитель кадровой службы"), font(8));
        b.lines.push_back(LineItem{QPointF(55, 14), QPointF(110, 14), 0.15});
        text(b, 55, 14.5, 55, QStringLiteral("подпись, расшифровка подписи"), font(6), Align::Left);
    }
    return printAll(f.finish());
}

// Pages are counted from 0, and a page outside the document gives an empty list. Within a band the
// fixed texts come first, then the fields with the values they had when printed. Line breaks
// become spaces, so a long word that wrap has cut appears here as two words.
QStringList pageTexts(const report::ReportDocument& document, int page) {
    QStringList out;
    if (page < 0 || page >= document.pageCount()) return out;
    for (const report::PlacedBand& b : document.pages()[std::size_t(page)].bands) {
        for (const TextItem& t : b.band->texts)
            if (!t.text.isEmpty()) out << QString(t.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        for (const QString& t : b.fieldTexts)
            if (!t.isEmpty()) out << t;
    }
    return out;
}

void previewT2(QWidget* caller, files::ThreadContext& context, int64_t num) {
    T2Data data;
    if (!readT2(context, num, data)) {
        // open returns at once, without waiting for the user, so the box lives on the heap and
        // deletes itself when closed.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Т-2"),
                                    QStringLiteral("Карточка сотрудника № %1 не прочитана.").arg(num), QMessageBox::Ok,
                                    caller);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    const PrintedForm form = printT2(data);
    report::openPreview(caller, form.layout, form.document);
}

void previewT3(QWidget* caller, files::ThreadContext& context) {
    T3Data data;
    if (!readT3(context, data)) {
        // Reached only when the subdivisions file does not open; a staffing table with no entries
        // still goes to the preview.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Т-3"),
                                    QStringLiteral("Штатное расписание не прочитано."), QMessageBox::Ok, caller);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    const PrintedForm form = printT3(data);
    report::openPreview(caller, form.layout, form.document);
}

}  // namespace norvala::reports
