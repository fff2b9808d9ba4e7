/*
 * Selects the rows for three kinds of book label and lays them out as reports on A4 label sheets.
 * Each selectRows() checks the request, rebuilds the work table WTBL with one row per label
 * position to skip, and returns these filler rows sorted ahead of the real ones; the matching
 * report function then leaves filler labels blank. Spine labels can also be chosen book by book:
 * the marks functions store a workstation's number in the book's yobi5_ID, and the selection reads
 * it back. The rest loads and saves the print settings and fills in missing main classes.
 */
#include "catalogue/labels/BookLabels.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/SettingsRows.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <QRandomGenerator>
#include <QSet>

#include <limits>

#include <algorithm>

#include <cmath>

namespace soramiru::catalogue::labels {

namespace {

using namespace report;

const QString kGothic = QStringLiteral(u"ＭＳ ゴシック");
const QString kPGothic = QStringLiteral(u"ＭＳ Ｐゴシック");

constexpr double kA4Height = 297;

// "13 px" type of the label layouts, in points.
constexpr double pxType(double v) { return v * 72.0 / 96.0; }

// Pads with zeros to at least seven digits and never cuts: 123 gives 0000123, while 12345678 keeps
// its eight digits.
QString code7(qint64 n) { return QString::asprintf("%.7lld", n); }

// hasRow() is tested first, so the field is read only when there is a row behind the label.
bool isFiller(const RowContext &row) { return row.hasRow() && row.integer(QStringLiteral("filler")) == 1; }

int clampSkip(int skip) { return std::clamp(skip, 0, 99); }

// The skip rows: keys -11, -12, ... that sort before every book.
void addSkipRows(Database &db, const QStringList &fields, int skip)
{
    tables::RowInserter rows(db, QStringLiteral("WTBL"), fields);
    for (int i = 0; i < clampSkip(skip); ++i) {
        QVariantList values{-11 - i};
        // A row needs one value for each field, so all fields after the key are filled with null.
        while (values.size() < fields.size())
            values << QVariant();
        rows.insert(values);
    }
}

// Whatever an earlier run left in the table is lost. The callers do this inside a transaction and
// read their rows before they commit.
void rebuildWorkTable(Database &db, const TableDef &def)
{
    tables::drop(db, def.name);
    tables::create(db, def);
}

// The page set-up of a sheet; the bottom margin gives way to a lowered top
// margin so the sheet keeps all its rows.
void setUpSheet(Report &r, Sheet sheet, const Common &c)
{
    const SheetGeometry &g = geometry(sheet);
    const double top = g.topMm + c.topMm;
    // What is left of the page below the last row, less a hair so that rounding cannot push that
    // row off the sheet. On the 3x10 sheet a top margin of 21.5 mm and ten rows of 25.4 mm leave
    // 21.49 mm, so the bottom margin of 5 mm stands; lowered by 18 mm, only 3.49 mm are left and
    // become the margin.
    const double room = kA4Height - top - g.rows * g.labelHeightMm - 0.01;
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(g.leftMm + c.leftMm, g.rightMm, top, std::max(0.0, std::min(g.bottomMm, room)));
    r.page().setColumns(g.columns, g.labelWidthMm);
    r.page().order = ColumnOrder::AcrossThenDown;
}

// Code 39 at ratio 2: 13 narrow units per character with its gap, start and stop included.
double codeUnits(int characters) { return (characters + 2) * 13.0 - 1; }

// Gives the length the bar width has to be planned for, at least 7. One long number narrows the
// bars of all labels in the report, as they share a single width.
int longestCode(const DataSource &rows, const QString &field)
{
    const int col = rows.column(field);
    int longest = 7;
    for (int r = 0; r < rows.rowCount(); ++r)
        longest = std::max<int>(longest, static_cast<int>(code7(rows.value(r, col).toLongLong()).size()));
    return longest;
}

// Shared by the number and title labels. The emphasis setting colours both the text and its
// background, and word wrap is off, so a long name stays on one line.
TextObject &addName(Band &label, const QRectF &rect, const Common &c, double sizePt)
{
    const EmphasisColours colours = emphasisColours(c.emphasis);
    return label.addText(rect, c.organisationName)
        .setFont({kPGothic, sizePt, true})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setBackground(colours.background)
        .setColor(colours.text)
        .setWordWrap(false)
        .setPadding(px(2), 0)
        .setName(QStringLiteral("Name"));
}

}  // namespace

const SheetGeometry &geometry(Sheet sheet)
{
    // The rows are picked by the numeric value of Sheet, so they must follow the order of that
    // enum, and a new sheet needs its row at the same position.
    static const SheetGeometry g[] = {
        {3, 57.33, px(96), 21.5, 19, 19, 5, 10},
        {4, 48.3, px(96), 8.8, 8.4, 8.4, 5, 11},
        {5, 40.6, px(80.13), 10.9, 4.75, 0, 5, 13},
        {6, 26, px(102.05), 15, 30, 24, 5, 10},
        {5, 40.6, px(80.5), 10.92, 4.75, 0, 5, 13},
    };
    return g[static_cast<int>(sheet)];
}

EmphasisColours emphasisColours(Emphasis e)
{
    switch (e) {
    case Emphasis::None:
        // None leaves the switch and takes the plain black on white at the end.
        break;
    case Emphasis::Black:
        return {Qt::black, Qt::white};
    case Emphasis::Blue:
        return {QColor(0x00, 0x00, 0xFF), Qt::white};
    case Emphasis::Red:
        return {QColor(0xFF, 0x00, 0x00), Qt::white};
    case Emphasis::Yellow:
        return {QColor(0xFF, 0xFF, 0x00), Qt::black};
    }
    return {Qt::white, Qt::black};
}

QColor spineColour(qint64 code, const QColor &otherwise)
{
    static const QRgb colours[] = {0x000000, 0x000080, 0xFF8000, 0x00FFFF, 0xB48C43, 0xFFFF00, 0x808080,
                                   0x00FF00, 0x800000, 0xFF0000, 0x008000, 0x008080, 0x8000FF};
    // The table has 13 entries, so 0 to 12 are the only codes that may index it; others get the
    // caller's colour.
    return code >= 0 && code <= 12 ? QColor(colours[code]) : otherwise;
}

// Blanks around the number are ignored; an empty text or one that is not a whole number gives
// nullopt. Zero and negative numbers pass, so callers that need a range must check it themselves.
std::optional<qint64> numberOf(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Drops leading zeros and blanks, so " 007" becomes 7; text that is no number becomes 0.
QString normaliseNumber(const QString &text) { return QString::number(numberOf(text).value_or(0)); }

LabelSettings loadSettings(Database &settings)
{
    const QVariantMap row = settingsrows::regist(settings, kRegistId);
    // Keeps an unset field apart from a stored 0, which a plain toInt() would merge.
    const auto optional = [&row](const char *field) -> std::optional<int> {
        const QVariant v = row.value(QString::fromLatin1(field));
        if (v.isNull() || v.toString().isEmpty())
            return std::nullopt;
        return v.toInt();
    };
    LabelSettings s;
    if (const auto start = optional("P1"))
        s.start = QString::number(*start);
    if (const auto end = optional("P2"))
        s.end = QString::number(*end);
    s.topMm = optional("P4").value_or(0);
    s.leftMm = optional("P5").value_or(0);
    // A size of 6 was once the stored default and is shown as 9.
    const int size = optional("P6").value_or(9);
    // Zero and negative sizes are replaced by 9 as well, so the layout gets a usable type size.
    s.fontSize = size == 6 || size <= 0 ? 9 : size;
    // A stored value outside its range counts as unset rather than being moved to the nearest
    // limit. This matters for the sheet, since numberLabelReport() has tables with entries for 0
    // to 2 only.
    const auto within = [&](const char *field, int highest) -> std::optional<int> {
        const auto v = optional(field);
        return v && *v >= 0 && *v <= highest ? v : std::nullopt;
    };
    s.sheet = within("P7", 2);
    s.emphasis = within("P8", 4);
    s.namePosition = within("P9", 1);
    s.paperSource = within("P10", 1).value_or(1);
    return s;
}

// The start number and the two offsets are common to the three windows; the switch adds only the
// fields that belong to the one being saved. Unset choices are written as defaults, so a missing
// sheet is stored as 1 and comes back from loadSettings() as a real choice.
void saveSettings(Database &settings, Keeper window, const LabelSettings &v)
{
    QVariantMap values{{QStringLiteral("P1"), numberOf(v.start).value_or(0)},
                       {QStringLiteral("P4"), v.topMm},
                       {QStringLiteral("P5"), v.leftMm}};
    switch (window) {
    case Keeper::WK1:
        values.insert(QStringLiteral("P6"), v.fontSize);
        values.insert(QStringLiteral("P7"), v.sheet.value_or(1));
        values.insert(QStringLiteral("P8"), v.emphasis.value_or(0));
        values.insert(QStringLiteral("P9"), v.namePosition.value_or(0));
        break;
    case Keeper::WK2:
        values.insert(QStringLiteral("P2"), numberOf(v.end).value_or(0));
        break;
    case Keeper::WK3:
        values.insert(QStringLiteral("P10"), v.paperSource);
        break;
    }
    settingsrows::writeRegist(settings, kRegistId, values);
}

// A name in the settings database wins; the one held in dm.values is used when there is no such
// database or its name is empty.
QString organisationName(TDM &dm)
{
    if (dm.hasSettings()) {
        const QString name = headrow::value(dm.settings(), QStringLiteral("meisyou")).toString();
        if (!name.isEmpty())
            return name;
    }
    return dm.values.organisationName;
}

namespace message {
QString badStart() { return QStringLiteral(u"開始番号を正しく入力してください。"); }
QString badEnd() { return QStringLiteral(u"終了番号を正しく入力してください。"); }
QString reversedRange() { return QStringLiteral(u"終了番号は開始番号以上の番号を入力してください。"); }
QString badPages() { return QStringLiteral(u"ページ数を正しく入力してください。"); }
QString nothingToPrint() { return QStringLiteral(u"印刷するラベルがありません。"); }
QString badListed(const QString &typed) { return QStringLiteral(u"図書番号「%1」は正しくありません。").arg(typed); }
QString duplicateListed(const QString &typed) { return QStringLiteral(u"図書番号「%1」が重複しています。").arg(typed); }
QString bookNotFound() { return QStringLiteral(u"該当する本はありません。"); }
QString setMainClassQuestion() { return QStringLiteral(u"この処理を実行すると、未設定の大分類コードが自動的に設定されます。"); }
}  // namespace message

namespace {

// A book number typed as the start of a range: a whole number from 1.
std::optional<qint64> startNumber(const QString &text, Prompter &prompter)
{
    const auto n = numberOf(text);
    // The missing value is tested first, so *n is read only when there is one. Nine digits is the
    // upper limit for a book number here.
    if (!n || *n < 1 || *n > 999999999) {
        prompter.warn(message::badStart());
        return std::nullopt;
    }
    return n;
}

// The number of labels that fill the chosen pages after the skipped ones.
std::optional<qint64> labelCount(const QString &pages, Sheet sheet, int skip, Prompter &prompter)
{
    const auto n = numberOf(pages);
    if (!n || *n < 1 || *n > 999) {
        prompter.warn(message::badPages());
        return std::nullopt;
    }
    // Skipped positions use up part of the first pages: two pages of 30 labels with 4 skipped
    // leave 2 * 30 - 4 = 56. One such page with 30 or more skipped leaves nothing, which the next
    // test catches.
    const qint64 count = *n * geometry(sheet).perSheet() - clampSkip(skip);
    if (count < 1) {
        prompter.warn(message::nothingToPrint());
        return std::nullopt;
    }
    return count;
}

// Filler rows alone must not count as something to print, so the row count is not enough.
bool hasBooks(const RowTable &rows)
{
    const int filler = rows.column(QStringLiteral("filler"));
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, filler).toInt() == 0)
            return true;
    return false;
}

}  // namespace

// The numbers come from the request alone and are not looked up among the books, so labels can be
// printed for numbers that have no book yet. All input is checked before the transaction starts,
// and a refused request leaves the work table as it was.
std::optional<std::shared_ptr<RowTable>> selectRows(Database &settings, const NumberLabels &request, Prompter &prompter)
{
    std::vector<qint64> numbers;
    if (request.listed) {
        QSet<qint64> seen;
        for (const QString &typed : request.numbers) {
            // The list ends at the first blank entry; anything typed after it is ignored.
            if (typed.trimmed().isEmpty())
                break;
            const auto n = numberOf(typed);
            if (!n || *n < 1 || *n > 999999999) {
                prompter.warn(message::badListed(typed.trimmed()));
                return std::nullopt;
            }
            // The parsed numbers are compared, so 7 and 007 count as duplicates. SNo is the key of
            // the work table and can hold each number once.
            if (seen.contains(*n)) {
                prompter.warn(message::duplicateListed(typed.trimmed()));
                return std::nullopt;
            }
            seen.insert(*n);
            numbers.push_back(*n);
        }
        if (numbers.empty()) {
            prompter.warn(message::nothingToPrint());
            return std::nullopt;
        }
    } else {
        const auto start = startNumber(request.start, prompter);
        if (!start)
            return std::nullopt;
        const auto count = labelCount(request.pages, request.sheet, request.common.skip, prompter);
        if (!count)
            return std::nullopt;
        for (qint64 i = 0; i < *count; ++i)
            numbers.push_back(*start + i);
    }

    const TableDef wtbl{QStringLiteral("WTBL"),
                        {field(QStringLiteral("SNo"), FieldType::Integer), textField(QStringLiteral("Name"), 40)},
                        {QStringLiteral("SNo")},
                        {}};
    Transaction t(settings);
    rebuildWorkTable(settings, wtbl);
    const QStringList fields{QStringLiteral("SNo"), QStringLiteral("Name")};
    addSkipRows(settings, fields, request.common.skip);
    {
        tables::RowInserter rows(settings, QStringLiteral("WTBL"), fields);
        for (const qint64 n : numbers)
            rows.insert({n, request.common.organisationName});
    }
    // The sign alone tells the two sorts of row apart: skip rows have keys of -11 and below, while
    // the requested numbers start at 1. Sorting by the key therefore puts the blanks first.
    Query q(settings, QStringLiteral("SELECT SNo, Name, CASE WHEN SNo < 0 THEN 1 ELSE 0 END AS filler FROM WTBL ORDER BY SNo"));
    q.exec();
    auto rows = RowTable::fromQuery(q);
    t.commit();
    // No test for an empty result is needed, because both branches above have made sure of at
    // least one number.
    return rows;
}

std::optional<std::shared_ptr<RowTable>> selectRows(Database &data, const TitleLabels &request, Prompter &prompter)
{
    const auto start = numberOf(request.start);
    if (!start) {
        prompter.warn(message::badStart());
        return std::nullopt;
    }
    const auto end = numberOf(request.end);
    if (!end) {
        prompter.warn(message::badEnd());
        return std::nullopt;
    }
    // Equal numbers are allowed and select a single book.
    if (*end < *start) {
        prompter.warn(message::reversedRange());
        return std::nullopt;
    }
    const TableDef wtbl{QStringLiteral("WTBL"),
                        {field(QStringLiteral("Book_ID"), FieldType::Integer), textField(QStringLiteral("Syomei1"), 10),
                         textField(QStringLiteral("Syomei2"), 10), textField(QStringLiteral("biko"), 10)},
                        {QStringLiteral("Book_ID")},
                        {}};
    // One transaction: another workstation's run waits instead of dropping this one's work table.
    Transaction t(data);
    rebuildWorkTable(data, wtbl);
    addSkipRows(data, {QStringLiteral("Book_ID"), QStringLiteral("Syomei1"), QStringLiteral("Syomei2"), QStringLiteral("biko")},
                request.common.skip);
    // UNION matches columns by position, so both halves must list them in the same order. It also
    // removes equal rows, but the differing filler value keeps a skip row from merging with a
    // book.
    Query q(data, QStringLiteral("SELECT BOOK_ID, syomei2, syomei1, biko, 0 AS filler FROM BOOK"
                                 " WHERE BOOK_ID >= :PM1 AND BOOK_ID <= :PM2"
                                 " UNION SELECT Book_ID, Syomei2, Syomei1, biko, 1 AS filler FROM WTBL"
                                 " ORDER BY BOOK_ID"));
    q.bind(QStringLiteral("PM1"), *start).bind(QStringLiteral("PM2"), *end).exec();
    auto rows = RowTable::fromQuery(q);
    t.commit();
    // The range may be valid and still contain no book, in which case the rows are just the
    // skipped positions.
    if (!hasBooks(*rows)) {
        prompter.warn(message::nothingToPrint());
        return std::nullopt;
    }
    return rows;
}

std::optional<std::shared_ptr<RowTable>> selectRows(Database &data, const SpineLabels &request, Prompter &prompter)
{
    // Opened before the marks are touched, so that clearing, marking and reading the marked books
    // belong to one unit of work.
    Transaction t(data);
    if (!request.listed) {
        const auto start = startNumber(request.start, prompter);
        if (!start)
            return std::nullopt;
        const auto count = labelCount(request.pages, request.sheet, request.common.skip, prompter);
        if (!count)
            return std::nullopt;
        // The query below prints every book with this workstation's mark, so marks from an earlier
        // choice must go first. For a listed request the existing marks are the choice and are
        // left alone. The range counts numbers, not books, so gaps in the numbering give fewer
        // labels than the pages could hold.
        marks::clear(data, request.workstation);
        marks::markRange(data, *start, *count, request.workstation);
    }
    const TableDef wtbl{QStringLiteral("WTBL"),
                        {field(QStringLiteral("Book_ID"), FieldType::Integer), textField(QStringLiteral("seikyu"), 10),
                         field(QStringLiteral("yobi1_ID"), FieldType::Integer)},
                        {QStringLiteral("Book_ID")},
                        {}};
    rebuildWorkTable(data, wtbl);
    addSkipRows(data, {QStringLiteral("Book_ID"), QStringLiteral("seikyu"), QStringLiteral("yobi1_ID")}, request.common.skip);
    Query q(data, QStringLiteral("SELECT BOOK_ID, seikyu, yobi1_ID, 0 AS filler FROM BOOK WHERE yobi5_ID = :PM1"
                                 " UNION SELECT Book_ID, seikyu, yobi1_ID, 1 AS filler FROM WTBL"
                                 " ORDER BY BOOK_ID"));
    q.bind(QStringLiteral("PM1"), request.workstation).exec();
    auto rows = RowTable::fromQuery(q);
    t.commit();
    if (!hasBooks(*rows)) {
        prompter.warn(message::nothingToPrint());
        return std::nullopt;
    }
    return rows;
}

// The sheet must be one of the three whose values are 0 to 2, because it indexes the three-entry
// tables below. The name and the bars swap places with nameBelow, and the bars take the height
// that is left.
Report numberLabelReport(const NumberLabels &request, std::shared_ptr<const DataSource> rows)
{
    const SheetGeometry &g = geometry(request.sheet);
    const int s = static_cast<int>(request.sheet);
    Report r(QStringLiteral(u"図書のバーコード印刷（１）"));
    setUpSheet(r, request.sheet, request.common);
    // Must be worked out before the rows are moved into the band on the next line, after which the
    // pointer is empty.
    const int longest = rows ? longestCode(*rows, QStringLiteral("SNo")) : 7;
    Band &label = r.setMasterData(g.labelHeightMm, std::move(rows));
    label.setBlankWhen(isFiller);

    const bool below = request.common.nameBelow;
    const double nameTop = !below ? px(7.559) : request.sheet == Sheet::Sheet5x13 ? px(48.75555) : px(68.031);
    const double nameHeight = std::max(px(18), ptToMm(request.fontSize) * 1.45);
    const double barcodeTop = below ? px(7.559) : px(30.236);
    // A start number typed longer than seven characters moves the bars left to make room.
    static const double shortLeft[] = {50.26735, 33.2596, 24.56675};
    static const double longLeft[] = {37.41705, 20.4093, 12.8503};
    const double left = px(request.start.trimmed().size() > 7 ? longLeft[s] : shortLeft[s]);
    const double width = g.labelWidthMm - left - px(4);
    const double height = below ? nameTop - barcodeTop - px(3) : g.labelHeightMm - barcodeTop - px(4);
    static const double preferredNarrow[] = {0.33, 0.3, 0.25};
    // The sheet's preferred width is used unless the code would not fit. A nine-digit number takes
    // (9 + 2) * 13 - 1 = 142 units; on the four-column sheet, with a long start number typed,
    // about 41.84 mm are free, so the narrow bar shrinks from 0.3 to about 0.295 mm.
    const double narrow = std::min(preferredNarrow[s], width / codeUnits(longest));

    addName(label, {px(4), nameTop, g.labelWidthMm - px(8), nameHeight}, request.common, request.fontSize);
    label.addBarcode({left, barcodeTop, width, height})
        .setValue([](const RowContext &row) { return code7(row.integer(QStringLiteral("SNo"))); })
        .setRatio(2)
        .setNarrowWidth(narrow)
        .setAlignment(Qt::AlignLeft)
        .setFont({kGothic, 8})
        .setName(QStringLiteral("Barcode"));
    return r;
}

Report titleLabelReport(const TitleLabels &request, std::shared_ptr<const DataSource> rows)
{
    // Title labels exist for this sheet only, so all positions below are fixed numbers for its
    // label size.
    const SheetGeometry &g = geometry(Sheet::Sheet3x10);
    Report r(QStringLiteral(u"図書のバーコード印刷(2)"));
    setUpSheet(r, Sheet::Sheet3x10, request.common);
    const int longest = rows ? longestCode(*rows, QStringLiteral("BOOK_ID")) : 7;
    Band &label = r.setMasterData(g.labelHeightMm, std::move(rows));
    label.setBlankWhen(isFiller);

    const bool below = request.common.nameBelow;
    // With the name below, the order from the top is series, title, bars, name, and the bars end
    // at 73 px to stay clear of the name at 75.59 px. Otherwise the name comes first and the bars
    // reach down almost to the label's edge.
    const double nameTop = below ? px(75.59) : 0;
    const double seriesTop = below ? px(1.13) : px(16.25185);
    const double titleTop = below ? px(15.12) : px(30.24);
    const double barcodeTop = below ? px(33.26) : px(48.3776);
    const double barcodeBottom = below ? px(73) : g.labelHeightMm - px(3);
    const double inner = g.labelWidthMm - px(8);

    addName(label, {px(4), nameTop, inner, px(17)}, request.common, 9);
    const auto line = [&](double top, const QString &field, const QString &name) {
        label.addText({px(4), top, inner, px(14)})
            .setValue(report::field(field))
            .setFont({kPGothic, 8.5})
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
            .setWordWrap(false)
            .setPadding(px(2), 0)
            .setName(name);
    };
    line(seriesTop, QStringLiteral("syomei1"), QStringLiteral("Series"));
    line(titleTop, QStringLiteral("syomei2"), QStringLiteral("Title"));
    label.addBarcode({px(4), barcodeTop, inner, barcodeBottom - barcodeTop})
        .setValue([](const RowContext &row) { return code7(row.integer(QStringLiteral("BOOK_ID"))); })
        .setRatio(2)
        .setNarrowWidth(std::min(0.33, inner / codeUnits(longest)))
        .setAlignment(Qt::AlignHCenter)
        .setFont({kGothic, 8})
        .setName(QStringLiteral("Barcode"));
    return r;
}

// Gives exactly three lines, which spineLabelReport() relies on when it indexes them. Everything
// after the second hyphen stays together: 913-N-1-2 becomes 913, N and 1-2, while 913 alone is
// followed by two empty lines.
QStringList callNumberLines(const QString &seikyu)
{
    const QStringList parts = seikyu.split(u'-');
    QStringList lines;
    lines << parts.value(0) << parts.value(1) << (parts.size() > 2 ? parts.mid(2).join(u'-') : QString());
    for (QString &l : lines)
        l.truncate(20);
    return lines;
}

Report spineLabelReport(const SpineLabels &request, std::shared_ptr<const DataSource> rows)
{
    // Any sheet other than the 5x13 spine sheet is laid out as the 6x10 one.
    const Sheet sheet = request.sheet == Sheet::Spine5x13 ? Sheet::Spine5x13 : Sheet::Hisago6x10;
    const SheetGeometry &g = geometry(sheet);
    Report r(QStringLiteral(u"図書のバーコード印刷(3)"));
    setUpSheet(r, sheet, request.common);
    Band &label = r.setMasterData(g.labelHeightMm, std::move(rows));
    label.setBlankWhen(isFiller);

    const bool aone = sheet == Sheet::Spine5x13;
    // The A-one label carries the same frame 30 px further right and 1 px higher.
    const double dx = aone ? 30 : 0;
    const double dy = aone ? -1 : 0;
    // Takes pixel positions within the frame and applies the shift of the sheet, so one set of
    // numbers serves both. Text placed without it further down uses positions of the label itself.
    const auto at = [&](double x, double y, double w, double h) { return QRectF(px(x + dx), px(y + dy), px(w), px(h)); };

    label.addShape(ShapeKind::RoundedRectangle, at(8.56, 4.56, 66.14, 70.59))
        .setFillWhen([](const RowContext &row) { return spineColour(row.integer(QStringLiteral("yobi1_ID"))); })
        .setFrame(Qt::black, 0)
        .setCornerRadius(px(8))
        .setName(QStringLiteral("Frame"));
    // The white shape covers the middle of the coloured one and leaves a ring about 5.67 px wide
    // in the main class colour. It has to be added after the frame and before the text lines that
    // stand on it.
    label.addShape(ShapeKind::RoundedRectangle, at(14.23, 10.23, 54.80, 59.25))
        .setFill(Qt::white)
        .setFrame(Qt::white, 0)
        .setCornerRadius(px(6))
        .setName(QStringLiteral("Inner"));
    const double tops[] = {10.34, 29.24, 47.91};
    const QString names[] = {QStringLiteral("LineA"), QStringLiteral("LineB"), QStringLiteral("LineC")};
    for (int i = 0; i < 3; ++i) {
        TextObject &t = label.addText(at(14.23, tops[i], 54.80, 18))
                            .setValue([i](const RowContext &row) { return callNumberLines(row.text(QStringLiteral("seikyu")))[i]; })
                            .setFont({kGothic, pxType(13), true})
                            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
                            .setWordWrap(false)
                            .setPadding(px(1), 0)
                            .setName(names[i]);
        // The rules above and below the middle line are what divides the three parts of the call
        // number.
        if (i == 1)
            t.setFrame(TopSide | BottomSide, 0.75);
    }
    const auto bookNumber = [](const RowContext &row) { return code7(row.integer(QStringLiteral("BOOK_ID"))); };
    // The 6x10 label has its book number under the frame; the 5x13 label uses the space beside it,
    // with the main class on the left and the number turned by 90 degrees on the right.
    if (!aone) {
        label.addText(at(8.56, 73.10, 66.14, 14))
            .setValue(bookNumber)
            .setFont({kGothic, pxType(9)})
            .setAlignment(Qt::AlignHCenter | Qt::AlignTop)
            .setWordWrap(false)
            .setPadding(0, 0)
            .setName(QStringLiteral("BookNo"));
    } else {
        label.addText({px(12), px(29.10), px(24), px(18)})
            .setValue([](const RowContext &row) {
                // An empty colour prints nothing (a server answers null as a typed zero).
                return row.isNull(QStringLiteral("yobi1_ID")) ? QString() : row.text(QStringLiteral("yobi1_ID"));
            })
            .setFont({kGothic, pxType(13)})
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
            .setWordWrap(false)
            .setPadding(0, 0)
            .setName(QStringLiteral("MainClass"));
        label.addText({px(114), px(7.10), px(22.47), px(63.12)})
            .setValue(bookNumber)
            .setFont({kGothic, pxType(11)})
            .setBackground(Qt::white)
            .setRotation(90)
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
            .setWordWrap(false)
            .setPadding(0, 0)
            .setName(QStringLiteral("BookNo"));
    }
    return r;
}

namespace marks {

namespace {
// Binds the values to PM1, PM2 and so on in list order. The ids are all read before it returns, so
// callers can update BOOK without an open query on the same table.
std::vector<qint64> ids(Database &data, const QString &sql, const QVariantList &values = {})
{
    Query q(data, sql);
    for (int i = 0; i < values.size(); ++i)
        q.bind(QStringLiteral("PM%1").arg(i + 1), values[i]);
    q.exec();
    std::vector<qint64> out;
    while (q.next())
        out.push_back(q.value(0).toLongLong());
    return out;
}
}  // namespace

constexpr int kWorkstationRegistId = 90;

// Draws a number once and keeps it in the settings, so later runs find their own marks again. A
// missing or unusable entry reads as 0 and leads to a new draw, which starts at 2 because values
// up to 1 are not accepted as kept.
int workstationMark(Database &settings)
{
    const int kept = settingsrows::regist(settings, kWorkstationRegistId).value(QStringLiteral("P1")).toInt();
    if (kept > 1)
        return kept;
    const int drawn = int(QRandomGenerator::global()->bounded(2, std::numeric_limits<int>::max()));
    settingsrows::writeRegist(settings, kWorkstationRegistId, {{QStringLiteral("P1"), drawn}});
    return drawn;
}

// Touches only the marks that carry this number; those of other workstations remain.
void clear(Database &data, int workstation)
{
    Transaction t(data);
    BookStore store(data);
    for (const qint64 id : ids(data, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE yobi5_ID = :PM1"), {workstation}))
        store.update(id, {{QStringLiteral("yobi5_ID"), QVariant()}});
    t.commit();
}

// Returns false without changing anything when the book does not exist. A book has room for one
// mark, so marking it here takes it away from another workstation that had chosen it.
bool mark(Database &data, qint64 bookId, int workstation)
{
    Transaction t(data);
    BookStore store(data);
    if (!store.exists(bookId))
        return false;
    store.update(bookId, {{QStringLiteral("yobi5_ID"), workstation}});
    t.commit();
    return true;
}

// Both ends are included, hence the - 1: start 100 with count 56 covers 100 to 155. Numbers
// without a book are passed over silently.
void markRange(Database &data, qint64 start, qint64 count, int workstation)
{
    Transaction t(data);
    BookStore store(data);
    for (const qint64 id : ids(data, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE BOOK_ID >= :PM1 AND BOOK_ID <= :PM2"),
                               {start, start + count - 1}))
        store.update(id, {{QStringLiteral("yobi5_ID"), workstation}});
    t.commit();
}

// Reads the current choice without altering it, in the same order in which selectRows() prints it.
std::shared_ptr<RowTable> marked(Database &data, int workstation)
{
    Query q(data, QStringLiteral("SELECT BOOK_ID, syomei2, seikyu, NDC_ID, yobi1_ID FROM BOOK WHERE yobi5_ID = :PM1 "
                                 "ORDER BY BOOK_ID"));
    q.bind(QStringLiteral("PM1"), workstation).exec();
    return RowTable::fromQuery(q);
}

}  // namespace marks

// Fills only books that have a class but no main class, so values already set are kept and a
// second run finds nothing left to do. Returns how many books were changed.
int setMainClasses(Database &data)
{
    Transaction t(data);
    BookStore store(data);
    Query q(data, QStringLiteral("SELECT BOOK_ID, NDC_ID FROM BOOK WHERE NDC_ID IS NOT NULL AND yobi1_ID IS NULL"));
    q.exec();
    // The books are collected first, so the updates do not alter the rows the query is still
    // stepping through.
    std::vector<std::pair<qint64, double>> books;
    while (q.next())
        books.emplace_back(q.value(0).toLongLong(), q.value(1).toDouble());
    // The hundreds digit of the class: 599.6 is 5, never rounded up.
    for (const auto &[id, ndc] : books)
        store.update(id, {{QStringLiteral("yobi1_ID"), static_cast<qint64>(std::floor(ndc)) / 100}});
    t.commit();
    return static_cast<int>(books.size());
}

}  // namespace soramiru::catalogue::labels
