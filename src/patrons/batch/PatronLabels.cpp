/*
 * Turns a selection of patrons into a printable report of barcode labels or patron cards.
 * prepareLabels() drives the run: it checks the range, has selectLabelRows() fetch the patrons
 * together with one filler row per label to skip, settles the logo, and passes layout and rows to
 * patronLabelReport(). That function takes the sheet measures from paperGeometry() and fills one
 * band with the design for the chosen paper. Fillers travel through the same rows as patrons and
 * are told apart only by their filler column.
 */
#include "patrons/batch/PatronLabels.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/ui/Prompter.h"
#include "patrons/batch/PatronRange.h"

#include <QImageReader>

namespace soramiru::patrons {

namespace {

using namespace report;

const QString kGothic = QStringLiteral(u"ＭＳ ゴシック");
const QString kPGothic = QStringLiteral(u"ＭＳ Ｐゴシック");
const QString kMincho = QStringLiteral(u"ＭＳ Ｐ明朝");

// The work table holds only filler rows. Its columns match those selected from the patron table so
// that the two can be joined in one UNION.
TableDef workTable()
{
    return {QStringLiteral("WTBL"),
            {textField(QStringLiteral("Name_ID"), 6), textField(QStringLiteral("Seito_No"), 5),
             textField(QStringLiteral("Name"), 10)},
            {QStringLiteral("Name_ID")},
            {}};
}

QString seitoNo(const RowContext &row) { return row.text(QStringLiteral("Seito_No")); }
QString nameOf(const RowContext &row) { return row.text(QStringLiteral("Name")); }
QString nameId(const RowContext &row) { return row.text(QStringLiteral("Name_ID")); }

// The two label sheets: number and name on top, the barcode, the school's name below.
void addSheetLabel(Band &label, const LabelLayout &layout, const PaperGeometry &g)
{
    const double w = g.labelWidth;
    const bool narrow = layout.paper == LabelPaper::Sheet4x11;
    // Hiding the number frees its place, so the name starts at 5 mm instead of 15. On the 48.3 mm
    // label its width grows from 31.3 to 41.3 mm.
    const double nameLeft = layout.hideSeitoNo ? 5 : 15;
    label.addText({3, 1.5, 12, 5})
        .setValue(seitoNo)
        .setFont({kGothic, 8})
        .setWordWrap(false)
        .setPadding(0, 0.5)
        .setVisible(!layout.hideSeitoNo)
        .setName(QStringLiteral("SeitoNo"));
    label.addText({nameLeft, 1.5, w - nameLeft - 2, 5})
        .setValue(nameOf)
        .setFont({kPGothic, narrow ? 9.0 : 10.0})
        .setWordWrap(false)
        .setPadding(0, 0.5)
        .setName(QStringLiteral("Name"));
    // Narrow bars of 0.33 mm (0.4 mm on the wider sheet) keep "*000000*" with
    // its quiet zones inside the label and within a hand reader's resolution.
    label.addBarcode({2, 7, w - 4, 12})
        .setValue(nameId)
        .setRatio(2)
        .setNarrowWidth(narrow ? 0.33 : 0.4)
        .setAlignment(Qt::AlignHCenter)
        .setFont({kGothic, 7})
        .setName(QStringLiteral("Barcode"));
    label.addText({2, 19.5, w - 4, 5.5}, layout.organisationName)
        .setFont({kPGothic, layout.schoolNameSizePt})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setWordWrap(false)
        .setPadding(0, 0)
        .setName(QStringLiteral("SchoolName"));
}

void addCardFront(Band &card, const LabelLayout &layout)
{
    // The frame keeps 2 mm clear on each side of the 91 x 55 mm card: 2 + 87 + 2 across and 2 + 51
    // + 2 down. The back uses the same frame.
    card.addShape(ShapeKind::RoundedRectangle, {2, 2, 87, 51})
        .setFrame(Qt::black, 1)
        .setCornerRadius(3)
        .setName(QStringLiteral("Frame"));
    card.addText({4, 3.5, 83, 8}, layout.cardTitle)
        .setFont({kPGothic, 13, true})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setWordWrap(false)
        .setName(QStringLiteral("Title"));
    card.addHLine(4, 12, 83).setLineWidth(0.5);
    // The picture is hidden when no logo file is set. prepareLabels() sets one only after the user
    // agreed and the file proved readable.
    card.addPicture({5, 14, 22, 22}, layout.logoFile)
        .setVisible(!layout.logoFile.isEmpty())
        .setName(QStringLiteral("Logo"));
    card.addBarcode({29, 14, 58, 16})
        .setValue(nameId)
        .setRatio(2)
        .setNarrowWidth(0.4)
        .setAlignment(Qt::AlignHCenter)
        .setFont({kGothic, 8})
        .setName(QStringLiteral("Barcode"));
    card.addText({29, 31, 58, 5})
        .setValue(seitoNo)
        .setFont({kGothic, 10})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setWordWrap(false)
        .setVisible(!layout.hideSeitoNo)
        .setName(QStringLiteral("SeitoNo"));
    card.addText({5, 40, 20, 9}, QStringLiteral(u"氏　　名"))
        .setFont({kMincho, 10})
        .setAlignment(Qt::AlignLeft | Qt::AlignBottom)
        .setWordWrap(false)
        .setName(QStringLiteral("NameHeading"));
    card.addText({25, 38, 61, 11})
        .setValue(nameOf)
        .setFont({kMincho, 18})
        .setAlignment(Qt::AlignLeft | Qt::AlignBottom)
        .setWordWrap(false)
        .setName(QStringLiteral("Name"));
    card.addHLine(5, 49.5, 81).setLineWidth(0.5);
}

void addCardBack(Band &card, const LabelLayout &layout)
{
    card.addShape(ShapeKind::RoundedRectangle, {2, 2, 87, 51})
        .setFrame(Qt::black, 1)
        .setCornerRadius(3)
        .setName(QStringLiteral("Frame"));
    const rtf::RichText &back = layout.backText;
    // Text that names no font, or has no positive size, is printed in the default gothic face or
    // at 10.5 pt.
    card.addText({4, 4, 83, 47}, back.text)
        .setFont({back.fontName.isEmpty() ? kPGothic : back.fontName, back.fontSizePt > 0 ? back.fontSizePt : 10.5})
        .setWordWrap(true)
        .setName(QStringLiteral("BackText"));
}

}  // namespace

QStringList listedNumbers(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows) {
        const QString n = row.trimmed();
        // The first blank row ends the list, even if numbers follow: "10101", " ", "10102" gives
        // only "10101". Rows after the 98th are ignored too.
        if (n.isEmpty() || out.size() == kMaxListedNumbers)
            break;
        out << n;
    }
    return out;
}

std::shared_ptr<RowTable> selectLabelRows(Database &data, const PatronSelection &sel)
{
    // The skip rows carry a mark of their own: a patron's number may begin with "-" too.
    const QString fillers = QStringLiteral(" UNION SELECT Name_ID, Seito_No, Name, 1 AS filler FROM WTBL ORDER BY Seito_No, Name_ID");
    QString sql;
    QStringList numbers;
    if (sel.listed) {
        numbers = listedNumbers(sel.numbers);
        // One placeholder per number: the SQL text holds only our own names.
        QStringList marks;
        // Numbers the placeholders :L01, :L02 and so on. The binding loop below must format the
        // names in the same way. Two digits are enough for the limit of 98, and the fixed width
        // keeps one name from being the beginning of another.
        for (int i = 0; i < numbers.size(); ++i)
            marks << QStringLiteral(":L%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        // An empty list would give "IN ()", which common SQL dialects reject. The condition "1 =
        // 0" selects no patron instead, so only the fillers remain.
        const QString where = marks.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("Seito_No IN (%1)").arg(marks.join(u", "));
        sql = QStringLiteral("SELECT Name_ID, Seito_No, Name, 0 AS filler FROM name WHERE ") + where + fillers;
    } else {
        sql = QStringLiteral("SELECT Name_ID, Seito_No, Name, 0 AS filler FROM name WHERE Seito_No >= :PM1 AND Seito_No <= :PM2") + fillers;
    }

    // One transaction: on a server, another workstation's print run waits
    // instead of dropping this run's work table under it.
    Transaction t(data);
    // The table is rebuilt for each run, so fillers left by an earlier run cannot add blank labels
    // to this one.
    tables::drop(data, QStringLiteral("WTBL"));
    tables::create(data, workTable());
    {
        // The inner block ends the inserter's life before the query reads the table.
        tables::RowInserter filler(data, QStringLiteral("WTBL"),
                                   {QStringLiteral("Name_ID"), QStringLiteral("Seito_No"), QStringLiteral("Name")});
        // A skip of 3 inserts "-1", "-2" and "-3", distinct values as the key on Name_ID requires.
        // Zero inserts nothing.
        for (int i = 1; i <= sel.skip; ++i)
            filler.insert({QString::number(-i), QStringLiteral(""), QStringLiteral("")});
    }
    Query q(data, sql);
    if (sel.listed) {
        for (int i = 0; i < numbers.size(); ++i)
            q.bind(QStringLiteral("L%1").arg(i + 1, 2, 10, QLatin1Char('0')), numbers[i]);
    } else {
        q.bind(QStringLiteral("PM1"), sel.from).bind(QStringLiteral("PM2"), sel.to);
    }
    q.exec();
    // The result is taken before the commit, while another print run still has to wait and cannot
    // replace the work table.
    auto rows = RowTable::fromQuery(q);
    t.commit();
    return rows;
}

bool isFillerRow(const RowContext &row)
{
    // hasRow() is tested first so that no field is read when there is no current row.
    return row.hasRow() && row.integer(QStringLiteral("filler")) == 1;
}

const PaperGeometry &paperGeometry(LabelPaper paper)
{
    // The values follow the field order of PaperGeometry: columns, column lefts, label width and
    // height, then the left, right, top and bottom margins. On the first sheet, 19 + 3 x 57.3 + 19
    // gives 209.9 mm of the 210 mm A4 width, and 297 - 21.5 - 5 leaves room for ten rows of 25.4
    // mm. Check both sums when changing a measure.
    static const PaperGeometry sheet3x10{3, {0, 57.3, 114.7}, 57.3, 25.4, 19, 19, 21.5, 5};
    static const PaperGeometry sheet4x11{4, {0, 48.3, 96.6, 144.9}, 48.3, 25.4, 8.4, 8.4, 8.8, 5};
    static const PaperGeometry card{2, {0, 91}, 91, 55, 14, 14, 11, 5};
    switch (paper) {
    case LabelPaper::Sheet3x10:
        return sheet3x10;
    case LabelPaper::Sheet4x11:
        return sheet4x11;
    // Front and back share one geometry, so both sides of a card sheet have the same grid.
    case LabelPaper::CardFront:
    case LabelPaper::CardBack:
        break;
    }
    return card;
}

Report patronLabelReport(const LabelLayout &layout, std::shared_ptr<const DataSource> rows)
{
    const PaperGeometry &g = paperGeometry(layout.paper);
    Report r(QStringLiteral(u"バーコード印刷"));
    r.page().paperMm = PageSetup::a4();
    // The adjustments are added to the left and top margins only. A positive value moves the
    // labels right or down, and a negative one moves them left or up, without changing their size.
    r.page().setMargins(g.left + layout.leftAdjustMm, g.right, g.top + layout.topAdjustMm, g.bottom);
    r.page().setColumns(g.columns, g.labelWidth, g.columnLefts);
    r.page().order = ColumnOrder::DownThenAcross;
    Band &label = r.setMasterData(g.labelHeight, std::move(rows));
    // Skipped labels still take up their place in the column, which moves the first patron to the
    // first unused label of a partly used sheet.
    label.setBlankWhen(isFillerRow);
    switch (layout.paper) {
    case LabelPaper::Sheet3x10:
    case LabelPaper::Sheet4x11:
        addSheetLabel(label, layout, g);
        break;
    case LabelPaper::CardFront:
        addCardFront(label, layout);
        break;
    case LabelPaper::CardBack:
        addCardBack(label, layout);
        break;
    }
    return r;
}

const QString &logoQuestion()
{
    static const QString q = QStringLiteral(u"ロゴマークを入れますか。");
    return q;
}

std::optional<LabelRun> prepareLabels(Database &data, const LabelRequest &request, Prompter &prompter,
                                      const LogoChooser &chooseLogo)
{
    const PatronSelection &sel = request.selection;
    // The range is checked even when the patrons come from the number list, so from and to must be
    // valid in that case as well.
    if (!isFiveCharacterRange(sel.from, sel.to)) {
        prompter.warn(rangeRefusedMessage());
        return std::nullopt;
    }
    PatronSelection s = sel;
    // A negative skip count is treated as zero; the caller's request is left unchanged because
    // this is a copy.
    s.skip = std::max(0, sel.skip);
    auto rows = selectLabelRows(data, s);

    LabelLayout layout = request.layout;
    QString remembered = request.rememberedLogo;
    if (layout.paper == LabelPaper::CardFront) {
        // Any logo passed in with the layout is dropped first, so answering No prints a card
        // without one.
        layout.logoFile.clear();
        if (prompter.ask(logoQuestion()) == Answer::Yes) {
            const QString chosen = chooseLogo ? chooseLogo(remembered) : QString();
            // A cancelled dialog keeps the remembered logo.
            const QString file = chosen.isEmpty() ? remembered : chosen;
            // The remembered file changes only when the new one can be read. An unreadable choice
            // brings a warning, prints no logo and keeps the old file remembered. If the dialog
            // was cancelled and the remembered file cannot be read, the logo is left out without a
            // message.
            if (!file.isEmpty() && QImageReader(file).canRead()) {
                layout.logoFile = file;
                remembered = file;
            } else if (!chosen.isEmpty()) {
                prompter.warn(QStringLiteral(u"ロゴマークの画像を読み込めません。\n%1").arg(chosen));
            }
        }
    }
    return LabelRun{patronLabelReport(layout, std::move(rows)), remembered};
}

}  // namespace soramiru::patrons
