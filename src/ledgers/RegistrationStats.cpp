/*
 * Sorts books into lines by rounded class number, adds a count or a price to one of ten spread
 * columns per book, and prints the lines as a report. spreadColumns() first settles the columns,
 * headings and funding-source ids; buildTable() adds up in memory by them, writes WTBL and reads
 * it back; statisticReport() prints the same columns. Both must be given the same SpreadColumns,
 * which runStatistic() sees to. The funding-source kinds also take a period, kept in the settings
 * database by loadPeriod() and savePeriod().
 */
#include "ledgers/RegistrationStats.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/SettingsRows.h"
#include "core/startup/HeadRow.h"
#include "ledgers/Ledgers.h"

#include <climits>
#include <cmath>
#include <map>

namespace soramiru::ledgers {

namespace {

using namespace report;

const QString kMeiryo = QStringLiteral(u"メイリオ");
const QString kGothic = QStringLiteral(u"ＭＳ ゴシック");
constexpr int kZaigenRegistId = 41;
constexpr int kNoSource = INT_MIN;  // a column whose source has no name takes no book

// Pads to two digits, so 1 gives k01 and 10 gives k10; table, spread and report all address a
// column by this name.
QString k(int i) { return QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')); }

// All ten spread columns are created whatever the kind; those a kind does not use hold 0, such as
// k06 to k09 for the year amounts.
TableDef workTable(bool floatKey)
{
    TableDef def{QStringLiteral("WTBL"),
                 {field(QStringLiteral("NDC_ID"), floatKey ? FieldType::Float : FieldType::Integer),
                  textField(QStringLiteral("NDC"), 24)},
                 {QStringLiteral("NDC_ID")},
                 {}};
    for (int i = 1; i <= 10; ++i)
        def.fields.push_back(field(k(i), FieldType::Integer));
    def.fields.push_back(field(QStringLiteral("goukei"), FieldType::Integer));
    def.fields.push_back(field(QStringLiteral("kubun"), FieldType::Integer));
    return def;
}

// One class while it is being added up: k[0] to k[9] become k01 to k10, total becomes goukei. The
// zero defaults matter because the map in buildTable() creates a line at its first book.
struct Line {
    QString name;
    qint64 k[10] = {};
    qint64 total = 0;
};

// Plain for the year counts, "#,#" for the others; zero is blank either way.
QString figure(double v, bool grouped)
{
    if (v == 0)
        return {};
    return grouped ? groupedNumber(v) : QString::number(static_cast<qint64>(v));
}

}  // namespace

const StatisticInfo &info(Statistic kind)
{
    // Indexed by the enum value, so the entries must stay in the order of Statistic.
    static const std::vector<StatisticInfo> infos{
        {Statistic::YearCount, QStringLiteral("TSyukei04"), QStringLiteral(u"年度別登録図書集計（冊数）"),
         QStringLiteral(u"登録年度別図書集計（冊数）"), true, false},
        {Statistic::YearAmount, QStringLiteral("TSyukei04B"), QStringLiteral(u"年度別登録図書集計（金額）"),
         QStringLiteral(u"登録年度別図書集計（金額）"), true, true},
        {Statistic::ZaigenCount, QStringLiteral("TSyukei05"), QStringLiteral(u"財源別登録図書集計（冊数）"),
         QStringLiteral(u"財源別登録図書集計（冊数）"), false, false},
        {Statistic::ZaigenAmount, QStringLiteral("TSyukei05B"), QStringLiteral(u"財源別登録図書集計（金額）"),
         QStringLiteral(u"財源別登録図書集計（金額）"), false, true},
    };
    return infos[static_cast<size_t>(kind)];
}

// 912.5 gives 912 and 913.5 gives 914, so books of several NDC_IDs can share one line.
int classKey(const QVariant &ndcId)
{
    if (ndcId.isNull())
        return 0;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return static_cast<int>(std::nearbyint(ndcId.toDouble()));
}

// 2026/03/31 belongs to 2025, 2026/04/01 to 2026.
int schoolYear(const QDate &date) { return date.month() <= 3 ? date.year() - 1 : date.year(); }

SpreadColumns spreadColumns(Database &data, Statistic kind, int currentYear)
{
    SpreadColumns s;
    const StatisticInfo &si = info(kind);
    if (si.byYear) {
        // With 2026 as current year the counts get 2026 to 2018 and then "2017年度以前"; the amounts
        // get 2026 to 2022 and then "2021年度以前". buildTable() repeats these limits as
        // lastYearColumn, so change both together.
        const int years = si.amount ? 5 : 9;
        for (int i = 0; i < years; ++i) {
            s.fields << k(i + 1);
            s.headings << QString::number(currentYear - i) + QStringLiteral(u"年度");
        }
        s.fields << k(10);
        s.headings << QString::number(currentYear - years) + QStringLiteral(u"年度以前");
        s.totalHeading = QStringLiteral(u"合計");
        return s;
    }
    Query q(data, QStringLiteral("SELECT ZAIGEN_ID, ZAIGEN FROM ZAIGEN ORDER BY ZAIGEN_ID"));
    q.exec();
    // Sources after the fifth get no column of their own; their books are added to k06.
    while (s.sourceIds.size() < 5 && q.next()) {
        const QString name = q.text(QStringLiteral("ZAIGEN"));
        s.headings << name;
        // A nameless source still uses up one of the five places, with a blank heading, and its
        // books go to k06.
        s.sourceIds.push_back(name.isEmpty() ? kNoSource : static_cast<int>(q.integer(QStringLiteral("ZAIGEN_ID"))));
    }
    // buildTable() reads sourceIds[0] to [4] without checking the size, so a short ZAIGEN table is
    // filled up to five.
    while (s.sourceIds.size() < 5) {
        s.headings << QString();
        s.sourceIds.push_back(kNoSource);
    }
    for (int i = 1; i <= 6; ++i)
        s.fields << k(i);
    s.headings << QStringLiteral(u"その他の財源");
    s.totalHeading = QStringLiteral(u"合　　計");
    return s;
}

Period loadPeriod(Database &settings)
{
    QVariantMap row = settingsrows::regist(settings, kZaigenRegistId);
    // Only a row with neither date is filled from head; one with a single date is returned as it
    // stands.
    if (row.value(QStringLiteral("D1")).isNull() && row.value(QStringLiteral("D2")).isNull()) {
        const QVariantMap head = headrow::read(settings);
        settingsrows::writeRegist(settings, kZaigenRegistId,
                                  {{QStringLiteral("D1"), value::toDate(head.value(QStringLiteral("date1")))},
                                   {QStringLiteral("D2"), value::toDate(head.value(QStringLiteral("date2")))}});
        row = settingsrows::regist(settings, kZaigenRegistId);
    }
    return {value::toDate(row.value(QStringLiteral("D1"))), value::toDate(row.value(QStringLiteral("D2")))};
}

void savePeriod(Database &settings, const Period &p)
{
    settingsrows::writeRegist(settings, kZaigenRegistId, {{QStringLiteral("D1"), p.first}, {QStringLiteral("D2"), p.last}});
}

// Adds up in memory first and touches the settings database only once all books are read, so the
// transaction there covers just the rebuilding and reading back of WTBL.
std::shared_ptr<RowTable> buildTable(Database &data, Database &settings, Statistic kind, int currentYear,
                                     const Period &period, const SpreadColumns &spread,
                                     const std::function<void(int, int)> &progress)
{
    const StatisticInfo &si = info(kind);
    // The left join keeps books without a class, or whose class is not in NDC; an inner join would
    // drop them from the totals.
    const QString from = QStringLiteral(" FROM Book LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID");
    // Both end days count. A book without a registration date fails the comparison and is left out
    // here, while the year kinds, having no condition, include it.
    const QString where = si.byYear ? QString() : QStringLiteral(" WHERE Book.tourokubi >= :PM1 AND Book.tourokubi <= :PM2");
    const auto bindPeriod = [&](Query &q) {
        if (!si.byYear)
            q.bind(QStringLiteral("PM1"), period.first).bind(QStringLiteral("PM2"), period.last);
    };
    int all = 0;
    if (progress) {
        Query count(data, QStringLiteral("SELECT COUNT(*)") + from + where);
        bindPeriod(count);
        all = count.scalar().toInt();
    }
    Query books(data, QStringLiteral("SELECT Book.NDC_ID, Book.tourokubi, Book.ZAIGEN_ID, Book.kakaku, NDC.NDC") + from + where);
    bindPeriod(books);
    books.exec();

    const int lastYearColumn = si.amount ? 5 : 9;
    std::map<int, Line> table;
    int read = 0;
    while (books.next()) {
        // Creates the line at the first book of a class. The name is the first non-empty one read
        // among the books sharing the key.
        Line &line = table[classKey(books.value(0))];
        if (line.name.isEmpty())
            line.name = books.value(4).toString();
        // Each price loses its fraction before it is added: two books at 100.5 give 200, not 201.
        // An empty price adds 0.
        const qint64 add = si.amount ? static_cast<qint64>(std::trunc(books.value(3).toDouble())) : 1;
        int column = 9;  // k10
        if (si.byYear) {
            // Undated books and those of a year after the current one go to the last column.
            const QDate d = value::toDate(books.value(1));
            // For counts in 2026, a book of school year 2018 gives 8 and goes to k09; one of 2017
            // gives 9, fails the limit and stays in k10.
            const int years = d.isValid() ? currentYear - schoolYear(d) : -1;
            if (years >= 0 && years < lastYearColumn)
                column = years;
        } else {
            column = 5;  // k06, the other sources
            // A book without a source stays in k06.
            if (!books.value(2).isNull()) {
                const int source = static_cast<int>(books.value(2).toLongLong());
                for (int i = 0; i < 5; ++i)
                    if (spread.sourceIds[i] == source) {
                        column = i;
                        break;
                    }
            }
        }
        // Every book goes to exactly one column and to the total, so goukei equals the sum of k01
        // to k10.
        line.k[column] += add;
        line.total += add;
        // read advances only when progress is set; the second test reports the last book when the
        // number is not a multiple of 1000.
        if (progress && (++read % 1000 == 0 || read == all))
            progress(read, all);
    }

    Transaction t(settings);
    tables::drop(settings, QStringLiteral("WTBL"));
    tables::create(settings, workTable(!si.byYear));
    {
        QStringList fields{QStringLiteral("NDC_ID"), QStringLiteral("NDC")};
        for (int i = 1; i <= 10; ++i)
            fields << k(i);
        fields << QStringLiteral("goukei") << QStringLiteral("kubun");
        tables::RowInserter insert(settings, QStringLiteral("WTBL"), fields);
        // The map runs in key order with one line per key; the values must follow the order of
        // fields above.
        for (const auto &[key, line] : table) {
            QVariantList values{si.byYear ? QVariant(key) : QVariant(static_cast<double>(key)), line.name};
            for (qint64 v : line.k)
                values << v;
            // Integer division gives the hundreds group: 913 becomes 9, and anything below 100
            // becomes 0. The report's subtotals break on it.
            values << line.total << key / 100;
            insert.insert(values);
        }
    }
    // Key order keeps lines of one kubun together, as the group footer needs.
    Query q(settings, QStringLiteral("SELECT * FROM WTBL ORDER BY NDC_ID"));
    q.exec();
    auto rows = RowTable::fromQuery(q);
    // Commits only after the rows are copied out, so they are this run's own.
    t.commit();
    return rows;
}

Report statisticReport(Statistic kind, std::shared_ptr<const DataSource> rows, const SpreadColumns &spread,
                       const QString &organisation)
{
    const StatisticInfo &si = info(kind);
    const bool grouped = kind != Statistic::YearCount;
    Report r(si.title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 5, 10, 10);
    const double pageWidth = r.page().printableWidth();
    // Eleven figure columns of 13 after the 40 wide class cell make 183; the other kinds have
    // seven of 20, making 180. Both fit across A4.
    const double width = kind == Statistic::YearCount ? 13 : 20;

    Band &title = r.setReportTitle(17);
    title.addText({0, 0, pageWidth, 9}, si.title)
        .setName(QStringLiteral("memo_title"))
        .setFont({kMeiryo, 14})
        .setAlignment(Qt::AlignCenter)
        .setWordWrap(false);
    title.addText({0, 10, 120, 6}, organisation).setName(QStringLiteral("meisyou")).setFont({kMeiryo, 10}).setWordWrap(false);

    QStringList fields = spread.fields;
    QStringList headings = spread.headings;
    fields << QStringLiteral("goukei");
    headings << spread.totalHeading;

    Band &head = r.setPageHeader(10);
    head.addText({0, 0, 40, 10}, QStringLiteral(u"NDC分類")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.5);
    // Needs as many headings as fields; the totals were appended to both lists above for this.
    for (int i = 0; i < fields.size(); ++i)
        head.addText({40 + i * width, 0, width, 10}, headings[i])
            .setFont({kMeiryo, width < 20 ? 7.0 : 7.5})
            .setAlignment(Qt::AlignCenter)
            .setPadding(0.5, 0.5)
            .setFrame(AllSides, 0.5);

    Band &line = r.setMasterData(5, std::move(rows));
    // Key 7 prints as 007. This cell has no right edge and the name cell no left one, so the two
    // look like one box.
    line.addText({0, 0, 7, 5})
        .setValue([](const RowContext &row) { return QString::asprintf("%03lld", row.integer(QStringLiteral("NDC_ID"))); })
        .setFont({kGothic, 8.5})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setPadding(0.5, 0)
        .setWordWrap(false)
        .setFrame(LeftSide | TopSide | BottomSide, 0.25);
    line.addText({7, 0, 33, 5})
        .setValue(report::field(QStringLiteral("NDC")))
        .setFont({kGothic, 8.5})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setWordWrap(false)
        .setFrame(TopSide | BottomSide | RightSide, 0.25);

    // Starts a new group whenever kubun changes and closes each with a "計" line.
    Band &sumLine = r.addGroup([](const RowContext &row) { return row.value(QStringLiteral("kubun")); }).setFooter(5);
    sumLine.addText({0, 0, 40, 5}, QStringLiteral(u"計"))
        .setFont({kGothic, 8.5})
        .setAlignment(Qt::AlignCenter)
        .setFrame(AllSides, 0.5);
    for (int i = 0; i < fields.size(); ++i) {
        // The lambdas run after this loop has ended, so they hold their own copy of the name. The
        // sum is registered under that name, and total() below looks it up by it.
        const QString f = fields[i];
        r.addSum(f, [f](const RowContext &row) { return row.number(f); });
        line.addText({40 + i * width, 0, width, 5})
            .setValue([f, grouped](const RowContext &row) { return figure(row.number(f), grouped); })
            .setFont({kGothic, 8.5})
            .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
            .setWordWrap(false)
            .setFrame(AllSides, 0.25);
        sumLine.addText({40 + i * width, 0, width, 5})
            .setValue([f, grouped](const RowContext &row) { return figure(row.total(f), grouped); })
            .setFont({kGothic, 8.5})
            .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
            .setWordWrap(false)
            .setFrame(AllSides, 0.5);
    }

    r.setPageFooter(6).addText({0, 0, pageWidth, 6}, QStringLiteral("[PAGE#]")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter);
    return r;
}

Report runStatistic(Database &data, Database &settings, Statistic kind, int currentYear, const Period &period,
                    const QString &organisation, const std::function<void(int, int)> &progress)
{
    // Worked out once and handed to both steps, so the headings match the columns the books were
    // added to.
    const SpreadColumns spread = spreadColumns(data, kind, currentYear);
    auto rows = buildTable(data, settings, kind, currentYear, period, spread, progress);
    return statisticReport(kind, std::move(rows), spread, organisation);
}

}  // namespace soramiru::ledgers
