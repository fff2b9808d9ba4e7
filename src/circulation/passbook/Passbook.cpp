/*
 * Turns reading records into passbook sheets and keeps track of how far each pupil's book has been
 * printed. printPassbooks drives the work: requestError checks the request, collect numbers the
 * lines, layout places them on sheets, the presenter takes the report, and remember stores the
 * last numbers. The table dokusyo_insatsu links one run to the next, as remember writes it and
 * collect reads it back through lastPrinted. layout and remember take the first or last line of
 * every pupil, so they need lists such as collect returns, without empty pupils.
 */
#include "circulation/passbook/Passbook.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/ui/Prompter.h"
#include "reports/ReportPresenter.h"

#include <QRegularExpression>

namespace soramiru::circulation {
namespace {

const QString kFont = QStringLiteral(u"ＭＳ 明朝");

// "30107" becomes 3年1組7番, since toInt drops the leading zeros. Anything shorter than five
// characters cannot be cut this way and is returned as it stands.
QString className(const QString &seitoNo)
{
    // Grade, class in two digits, number in two digits.
    if (seitoNo.size() < 5)
        return seitoNo;
    return QStringLiteral("%1年%2組%3番")
        .arg(seitoNo.left(1))
        .arg(seitoNo.mid(1, 2).toInt())
        .arg(seitoNo.mid(3, 2).toInt());
}

}  // namespace

const TableDef &Passbook::printedTable()
{
    // One row per pupil: NAME_ID is the key and gyou holds the running number of the last line
    // printed.
    static const TableDef def{QStringLiteral("dokusyo_insatsu"),
                              {textField(QStringLiteral("NAME_ID"), 6), field(QStringLiteral("gyou"), FieldType::Integer)},
                              {QStringLiteral("NAME_ID")},
                              {}};
    return def;
}

std::optional<QString> Passbook::requestError(const PassbookRequest &r)
{
    // The two tests are equal when both fields are filled or both are blank, so this one
    // comparison refuses both cases.
    if (r.nameId.trimmed().isEmpty() == r.classPrefix.trimmed().isEmpty())
        return QStringLiteral("固定番号かクラスのどちらか一方を指定してください。");
    // The prefix becomes part of a LIKE pattern in collect, so only digits may pass and no
    // wildcard gets in. One or two digits are accepted too: "3" takes every number beginning with
    // 3.
    if (!r.classPrefix.isEmpty() && !QRegularExpression(QStringLiteral("^[0-9]{1,3}$")).match(r.classPrefix).hasMatch())
        return QStringLiteral("クラスは運用番号の初めの3けた（3年1組なら 301）で指定してください。");
    if (r.start == PassbookRequest::Start::FromDate && !r.from.isValid())
        return QStringLiteral("開始日を正しく入力してください。");
    return std::nullopt;
}

int Passbook::lastPrinted(const QString &nameId)
{
    // The table is first created by remember, so before the first print there is none to query and
    // the answer is 0.
    if (!tables::exists(db_, printedTable().name))
        return 0;
    Query q(db_, QStringLiteral("SELECT gyou FROM dokusyo_insatsu WHERE NAME_ID = :PM1"));
    q.bind(QStringLiteral("PM1"), nameId).exec();
    return q.next() ? int(q.integer(QStringLiteral("gyou"))) : 0;
}

// Expects a request that requestError has accepted, because an empty nameId is taken here to mean
// a class.
std::vector<PassbookPupil> Passbook::collect(const PassbookRequest &r)
{
    std::vector<PassbookPupil> pupils;
    {
        Query q(db_, r.nameId.isEmpty()
                         ? QStringLiteral("SELECT NAME_ID, seito_No, NAME FROM name WHERE seito_No LIKE :PM1 ORDER BY seito_No, NAME_ID")
                         : QStringLiteral("SELECT NAME_ID, seito_No, NAME FROM name WHERE NAME_ID = :PM1"));
        q.bind(QStringLiteral("PM1"), r.nameId.isEmpty() ? r.classPrefix + u'%' : r.nameId.trimmed()).exec();
        while (q.next())
            pupils.push_back({q.text(QStringLiteral("NAME_ID")), q.text(QStringLiteral("seito_No")),
                              q.text(QStringLiteral("NAME")), {}});
    }
    ReadingRecord record(db_);
    std::vector<PassbookPupil> out;
    for (PassbookPupil &p : pupils) {
        // Only a continued print looks up the mark. With 0 every line passes the number test
        // below, which is how a print from the start gets the whole record.
        const int after = r.start == PassbookRequest::Start::Continue ? lastPrinted(p.nameId) : 0;
        int number = 0;
        qint64 total = 0;
        for (ReadingLine &l : record.linesOf(p.nameId)) {
            ++number;
            total += l.pages;
            const bool wanted = r.start == PassbookRequest::Start::FromDate ? l.lentOn >= r.from : number > after;
            if (wanted)
                p.lines.push_back({number, total, std::move(l)});
        }
        // Dropping pupils without lines is what lets layout call front() and remember call back()
        // unchecked.
        if (!p.lines.empty())
            out.push_back(std::move(p));
    }
    return out;
}

report::Report Passbook::layout(const std::vector<PassbookPupil> &pupils, bool pages)
{
    using namespace report;
    auto rows = std::make_shared<RowTable>(QStringList{
        QStringLiteral("sheet"), QStringLiteral("who"), QStringLiteral("page"), QStringLiteral("no"),
        QStringLiteral("day"), QStringLiteral("title"), QStringLiteral("author"), QStringLiteral("pages"),
        QStringLiteral("total")});
    for (const PassbookPupil &p : pupils) {
        const QString who = QStringLiteral("%1　%2　（%3）").arg(className(p.seitoNo), p.name, p.nameId);
        // The rows above the first new line stay blank: they were printed before.
        const int first = p.lines.front().number;
        const int page = (first - 1) / kRowsPerPage + 1;
        // The key joins pupil and page, so page 2 of one pupil and page 2 of the next remain
        // separate sheets.
        const QString sheet = p.nameId + u'/' + QString::number(page);
        for (int n = (page - 1) * kRowsPerPage + 1; n < first; ++n)
            rows->addRow({QVariant(sheet), QVariant(who), QVariant(page), QVariant(), QVariant(), QVariant(), QVariant(),
                          QVariant(), QVariant()});
        for (const PassbookLine &l : p.lines) {
            const int onPage = (l.number - 1) / kRowsPerPage + 1;
            rows->addRow({QVariant(p.nameId + u'/' + QString::number(onPage)), QVariant(who), QVariant(onPage),
                          QVariant(l.number), QVariant(l.line.lentOn.toString(QStringLiteral("yyyy/MM/dd"))),
                          QVariant(l.line.title), QVariant(l.line.author),
                          l.line.pages > 0 ? QVariant(l.line.pages) : QVariant(), QVariant(l.totalPages)});
        }
    }

    Report r(QStringLiteral("読書通帳"));
    r.page().paperMm = PageSetup::a5();
    r.page().setMargins(10, 10, 10, 10);
    const double width = r.page().printableWidth();
    struct Column {
        QString caption, field;
        double width;
        Qt::Alignment align;
    };
    // Widths are in millimetres. These two columns take 32; in each branch below the last column
    // gets what the others leave, 114 being 10+22+44+26+12 and 90 being 10+22+58. A changed width
    // needs its sum changed as well.
    std::vector<Column> columns{{QStringLiteral("冊数"), QStringLiteral("no"), 10, Qt::AlignRight},
                                {QStringLiteral("貸出日"), QStringLiteral("day"), 22, Qt::AlignHCenter}};
    if (pages) {
        columns.push_back({QStringLiteral("書名"), QStringLiteral("title"), 44, Qt::AlignLeft});
        columns.push_back({QStringLiteral("著者名"), QStringLiteral("author"), 26, Qt::AlignLeft});
        columns.push_back({QStringLiteral("ページ"), QStringLiteral("pages"), 12, Qt::AlignRight});
        columns.push_back({QStringLiteral("累計"), QStringLiteral("total"), width - 114, Qt::AlignRight});
    } else {
        columns.push_back({QStringLiteral("書名"), QStringLiteral("title"), 58, Qt::AlignLeft});
        columns.push_back({QStringLiteral("著者名"), QStringLiteral("author"), width - 90, Qt::AlignLeft});
    }

    // A new value in "sheet" starts a new page with its own heading, so the rows of one sheet must
    // stay together in the order added above.
    Group &sheet = r.addGroup([](const RowContext &c) { return c.value(QStringLiteral("sheet")); });
    sheet.setStartNewPage(true);
    // The captions start at 21 and are 7 high, so they end exactly at 28 and their frames meet the
    // first line.
    Band &head = sheet.setHeader(28);
    head.addText({0, 0, width, 10}, QStringLiteral("読　書　通　帳")).setFont({kFont, 16, true}).setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    head.addText({0, 12, width - 24, 7}, QString())
        .setValue([](const RowContext &c) { return c.text(QStringLiteral("who")); })
        .setFont({kFont, 10})
        .setName(QStringLiteral("who"));
    head.addText({width - 24, 12, 24, 7}, QString())
        .setValue([](const RowContext &c) { return QStringLiteral("%1ページ").arg(c.integer(QStringLiteral("page"))); })
        .setFont({kFont, 10})
        .setAlignment(Qt::AlignRight)
        .setName(QStringLiteral("page"));
    double left = 0;
    for (const Column &col : columns) {
        head.addText({left, 21, col.width, 7}, col.caption)
            .setFont({kFont, 9, true})
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
            .setFrame(AllSides);
        left += col.width;
    }

    // Twenty lines of 8 mm under the 28 mm heading need 188 mm between the margins. Check that sum
    // before changing a height or kRowsPerPage, or a passbook page may no longer fit its sheet.
    Band &line = r.setMasterData(8, rows);
    left = 0;
    for (const Column &col : columns) {
        // Captured by value, since the function runs when the report is laid out, after this loop
        // and its columns are gone.
        const QString f = col.field;
        line.addText({left, 0, col.width, 8}, QString())
            .setValue([f](const RowContext &c) { return c.text(f); })
            .setFont({kFont, 9})
            .setWordWrap(false)
            .setAlignment(col.align | Qt::AlignVCenter)
            .setFrame(LeftSide | RightSide | BottomSide, 0.3)
            .setName(f);
        left += col.width;
    }
    return r;
}

// Finds marks whose pupil has no row in name, so it has to run after the patrons are deleted. A
// mark left behind would make a new pupil given the same fixed number start below the old last
// line.
void Passbook::forgetLeavers(Database &data)
{
    if (tables::exists(data, printedTable().name))
        data.exec(QStringLiteral("DELETE FROM dokusyo_insatsu WHERE NOT EXISTS "
                                 "(SELECT 1 FROM name WHERE name.NAME_ID = dokusyo_insatsu.NAME_ID)"));
}

// Every pupil needs at least one line. The marks of all pupils are committed together.
void Passbook::remember(const std::vector<PassbookPupil> &pupils)
{
    Transaction t(db_);
    tables::createIfMissing(db_, printedTable());
    Query drop(db_, QStringLiteral("DELETE FROM dokusyo_insatsu WHERE NAME_ID = :PM1"));
    Query add(db_, QStringLiteral("INSERT INTO dokusyo_insatsu (NAME_ID, gyou) VALUES (:PM1, :PM2)"));
    for (const PassbookPupil &p : pupils) {
        // Deleting before inserting serves a pupil with an old mark and one without alike, and
        // leaves a single row for the key.
        drop.bind(QStringLiteral("PM1"), p.nameId).exec();
        add.bind(QStringLiteral("PM1"), p.nameId).bind(QStringLiteral("PM2"), p.lines.back().number).exec();
    }
    t.commit();
}

bool printPassbooks(Database &data, Prompter &prompter, report::ReportPresenter &presenter,
                    const PassbookRequest &request, QWidget *parent)
{
    if (const auto problem = Passbook::requestError(request)) {
        prompter.warn(*problem);
        return false;
    }
    Passbook book(data);
    const auto pupils = book.collect(request);
    if (pupils.empty()) {
        prompter.inform(request.start == PassbookRequest::Start::Continue
                            ? QStringLiteral("前に印刷したあとの読書記録はありません。")
                            : QStringLiteral("印刷する読書記録はありません。"));
        return false;
    }
    // The marks are written only after present returns, so an exception on the way leaves them
    // unchanged and the next continued print offers the same lines.
    presenter.present(Passbook::layout(pupils, request.pages), parent);
    book.remember(pupils);
    return true;
}

}  // namespace soramiru::circulation
