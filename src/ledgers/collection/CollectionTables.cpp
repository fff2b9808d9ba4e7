/*
 * Formats calculated figures as text tables, without touching the database. The table function
 * picks the builder for a section; each builder starts from make, which sets title and columns,
 * then appends rows and notes. Cells are finished strings, so rounding, signs and the choice
 * between a zero and a blank are settled here. A blank marks a value that cannot be given, while 0
 * is a real count.
 */
#include "ledgers/collection/CollectionTables.h"

#include <QLocale>

#include <cmath>

namespace soramiru::ledgers::collection {

namespace {

// Negative numbers bring their own sign and zero takes none.
QString signedCount(qint64 n) { return n > 0 ? QStringLiteral("+") + count(n) : count(n); }
// The limit matches the rounding in percent: 0.04 prints as "0.0", and a plus before it would
// claim a difference that the text does not show.
QString signedPercent(double p) { return p >= 0.05 ? QStringLiteral("+") + percent(p) : percent(p); }
// An invalid date becomes an empty cell.
QString date(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString(); }

// Headings, widths and numeric flags describe the same columns by position and must have equal
// lengths. The braces fill FigureTable in member order, with rows and notes left empty, so
// reordering its fields breaks this line.
FigureTable make(Section s, const QStringList &headings, const std::vector<double> &widths, const std::vector<bool> &numeric)
{
    return {sectionTitle(s), headings, widths, numeric, {}, {}};
}

QStringList monthHeadings()
{
    QStringList out;
    // School-year order, matching index 0 = April in the monthly loan arrays.
    for (int m : {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3})
        out << QStringLiteral(u"%1月").arg(m);
    return out;
}

}  // namespace

// The fixed English locale keeps the comma grouping whatever the system's locale is: 12345 gives
// "12,345".
QString count(qint64 n) { return QLocale(QLocale::English).toString(n); }
// A share that rounds to zero shows as 0.0, never as -0.0.
QString percent(double p) { return QString::number(std::abs(p) < 0.05 ? 0.0 : p, 'f', 1); }

QString sectionTitle(Section s)
{
    switch (s) {
    case Section::Standard:
        return QStringLiteral(u"図書標準");
    case Section::Classes:
        return QStringLiteral(u"分類別構成");
    case Section::Years:
        return QStringLiteral(u"年度の増減");
    case Section::Ages:
        return QStringLiteral(u"蔵書の鮮度");
    case Section::Candidates:
        return QStringLiteral(u"廃棄候補");
    case Section::Lending:
        return QStringLiteral(u"月別貸出");
    case Section::Survey:
        return QStringLiteral(u"調査用の数値");
    }
    return {};
}

FigureTable standardTable(const CollectionFigures &f, const CollectionSettings &s)
{
    FigureTable t = make(Section::Standard, {QStringLiteral(u"項目"), QStringLiteral(u"値")}, {70, 40}, {false, true});
    const StandardFigures &st = f.standard;
    t.rows.push_back({QStringLiteral(u"学校種別"), schoolKindName(s.kind)});
    t.rows.push_back({QStringLiteral(u"学級数"), s.classes > 0 ? QString::number(s.classes) : QString()});
    // The standard, the percentage and the shortage are blank together when there is no standard;
    // their stored zeros would read as results.
    t.rows.push_back({QStringLiteral(u"図書標準（冊）"), st.standard ? count(*st.standard) : QString()});
    t.rows.push_back({QStringLiteral(u"蔵書数（冊）"), count(st.held)});
    t.rows.push_back({QStringLiteral(u"達成率（％）"), st.standard ? percent(st.percent) : QString()});
    t.rows.push_back({QStringLiteral(u"不足冊数（冊）"), st.standard ? count(st.missing) : QString()});
    t.notes << QStringLiteral(u"蔵書数は登録図書のうち廃棄していないもの。");
    if (!st.standard)
        t.notes << QStringLiteral(u"学級数を入力すると図書標準を計算します。");
    return t;
}

FigureTable classTable(const CollectionFigures &f)
{
    FigureTable t = make(Section::Classes,
                         {QStringLiteral(u"分類"), QStringLiteral(u"蔵書数"), QStringLiteral(u"構成比％"),
                          QStringLiteral(u"目標％"), QStringLiteral(u"目標冊数"), QStringLiteral(u"差（冊）"),
                          QStringLiteral(u"差（ﾎﾟｲﾝﾄ）")},
                         {32, 22, 22, 22, 22, 22, 24}, {false, true, true, true, true, true, true});
    // The total covers all rows, picture books and unclassified books included, so it can exceed
    // the base of the percentages.
    qint64 all = 0;
    for (const ClassLine &l : f.classes) {
        all += l.held;
        // The point difference is taken from the unrounded values and may disagree with the
        // printed ones by a tenth: 12.36 against 10.04 prints as 12.4, 10.0 and +2.3.
        if (l.hasTarget)
            t.rows.push_back({className(l.row), count(l.held), percent(l.share), percent(l.target), count(l.targetBooks),
                              signedCount(l.difference), signedPercent(l.share - l.target)});
        else
            t.rows.push_back({className(l.row), count(l.held), {}, {}, {}, {}, {}});
    }
    t.rows.push_back({className(kClassRows), count(all), {}, {}, {}, {}, {}});
    t.notes << QStringLiteral(u"構成比と目標は0～9類の蔵書に対する割合。絵本と未分類は別に数えます。");
    return t;
}

FigureTable yearTable(const CollectionFigures &f)
{
    FigureTable t = make(Section::Years,
                         {QStringLiteral(u"年度"), QStringLiteral(u"受入"), QStringLiteral(u"廃棄"),
                          QStringLiteral(u"年度末蔵書"), QStringLiteral(u"貸出"), QStringLiteral(u"利用者数"),
                          QStringLiteral(u"一人当たり")},
                         {24, 22, 22, 26, 24, 24, 24}, {false, true, true, true, true, true, true});
    // Without borrowers a loans-per-person figure has no meaning, so that cell is blank while the
    // counts show 0.
    for (const YearLine &y : f.years)
        t.rows.push_back({QStringLiteral(u"%1年度").arg(y.year), count(y.registered), count(y.discarded), count(y.heldAtEnd),
                          count(y.loans), count(y.patrons), y.patrons > 0 ? percent(y.perPatron) : QString()});
    t.notes << QStringLiteral(u"利用者数はその年度に一冊以上借りた利用者の数。年度は４月から３月まで。");
    return t;
}

FigureTable ageTable(const CollectionFigures &f)
{
    FigureTable t = make(Section::Ages,
                         {QStringLiteral(u"分類"), QStringLiteral(u"蔵書数"), QStringLiteral(u"10年以上"),
                          QStringLiteral(u"割合％"), QStringLiteral(u"20年以上"), QStringLiteral(u"割合％"),
                          QStringLiteral(u"年不明")},
                         {32, 22, 22, 22, 22, 22, 22}, {false, true, true, true, true, true, true});
    // The last age line carries row kClassRows, which className turns into the total's label, so
    // no separate total row is added here.
    for (const AgeLine &a : f.ages)
        t.rows.push_back({className(a.row), count(a.held), count(a.over10), percent(a.share10), count(a.over20),
                          percent(a.share20), count(a.unknown)});
    t.notes << QStringLiteral(u"年数は出版年（ないときは登録日）から数えます。割合は年の分かる蔵書に対するもの。");
    return t;
}

FigureTable candidateTable(const CollectionFigures &f, const CollectionSettings &s)
{
    FigureTable t = make(Section::Candidates,
                         {QStringLiteral(u"図書番号"), QStringLiteral(u"分類"), QStringLiteral(u"書名"),
                          QStringLiteral(u"請求記号"), QStringLiteral(u"登録日"), QStringLiteral(u"最終貸出日")},
                         {20, 22, 70, 26, 22, 22}, {true, false, false, false, false, false});
    // Book numbers are padded to seven digits, 123 becoming "0000123"; longer ones are not cut. A
    // missing last loan gets a text of its own instead of the blank that date would give.
    for (const Candidate &c : f.candidates)
        t.rows.push_back({QString::asprintf("%07lld", c.id), className(c.row), c.title, c.callNumber, date(c.registered),
                          c.lastLoan.isValid() ? date(c.lastLoan) : QStringLiteral(u"貸出なし")});
    // Each arg call fills the lowest-numbered placeholder left, so the calls must stay in the
    // order idle years, age years, count.
    t.notes << QStringLiteral(u"%1年以上貸出がなく、%2年以上前に登録した図書（廃棄・貸出中を除く）：%3冊")
                   .arg(s.idleYears)
                   .arg(s.ageYears)
                   .arg(count(qint64(f.candidates.size())));
    return t;
}

FigureTable lendingTable(const CollectionFigures &f)
{
    QStringList headings{QStringLiteral(u"クラス")};
    headings << monthHeadings() << QStringLiteral(u"計");
    std::vector<double> widths{16};
    std::vector<bool> numeric{false};
    // Twelve months and the sum make 13 numeric columns after the class name, in step with the 14
    // headings.
    for (int i = 0; i < 13; ++i) {
        widths.push_back(13);
        numeric.push_back(true);
    }
    FigureTable t = make(Section::Lending, headings, widths, numeric);
    // Builds one row from twelve monthly counts and appends their sum; the class rows and the
    // total row share it so that their columns agree.
    const auto line = [](const QString &name, const std::array<qint64, 12> &months) {
        QStringList row{name};
        qint64 sum = 0;
        for (qint64 n : months) {
            row << count(n);
            sum += n;
        }
        row << count(sum);
        return row;
    };
    // Names and counts are paired by index; value gives an empty name if the name list were
    // shorter.
    for (size_t i = 0; i < f.classMonthLoans.size(); ++i)
        t.rows.push_back(line(f.patronClasses.value(int(i)), f.classMonthLoans[i]));
    // The totals come from monthLoans instead of adding up the rows above; computeFigures fills
    // both from the same loans. In a year without loans this is the only row, all zeros.
    t.rows.push_back(line(QStringLiteral(u"合計"), f.monthLoans));
    t.notes << QStringLiteral(u"%1年度の貸出。クラスは貸出時の運用番号の上３桁。").arg(f.schoolYear);
    return t;
}

FigureTable surveyTable(const CollectionFigures &f, const CollectionSettings &s)
{
    FigureTable t = make(Section::Survey, {QStringLiteral(u"項目"), QStringLiteral(u"値")}, {70, 60}, {false, true});
    const SurveyFigures &v = f.survey;
    // The school year ends in the following calendar year: 2023 gives 2024年3月31日.
    const QString end = QStringLiteral(u"%1年3月31日").arg(v.year + 1);
    t.title += QStringLiteral(u"（%1年度）").arg(v.year);
    t.rows.push_back({QStringLiteral(u"%1年度").arg(v.year), QStringLiteral(u"%1/04/01～%2/03/31").arg(v.year).arg(v.year + 1)});
    t.rows.push_back({QStringLiteral(u"学校種別"), schoolKindName(s.kind)});
    t.rows.push_back({QStringLiteral(u"学級数"), s.classes > 0 ? QString::number(s.classes) : QString()});
    t.rows.push_back({end + QStringLiteral(u"の蔵書冊数"), count(v.heldAtEnd)});
    t.rows.push_back({QStringLiteral(u"年度内の受入冊数"), count(v.registered)});
    t.rows.push_back({QStringLiteral(u"年度内の廃棄冊数"), count(v.discarded)});
    t.rows.push_back({QStringLiteral(u"図書標準（冊）"), v.standard ? count(*v.standard) : QString()});
    // A negative band means that no achievement could be worked out: the percentage is left blank,
    // and value returns an empty text for that index in the next row.
    t.rows.push_back({QStringLiteral(u"図書標準の達成率（％）"), v.band >= 0 ? percent(v.percent) : QString()});
    t.rows.push_back({QStringLiteral(u"達成の区分"), achievementBandNames().value(v.band)});
    t.rows.push_back({QStringLiteral(u"年間貸出冊数"), count(v.loans)});
    t.rows.push_back({QStringLiteral(u"貸出を受けた利用者数"), count(v.borrowers)});
    t.rows.push_back({QStringLiteral(u"利用者数（現在の登録）"), count(v.patrons)});
    // The blank depends on v.patrons, the patrons registered now, whereas the yearly table's
    // patrons are those who borrowed. The two per-person figures can therefore differ for the same
    // year.
    t.rows.push_back({QStringLiteral(u"一人当たり貸出冊数"), v.patrons > 0 ? percent(v.perPatron) : QString()});
    t.notes << QStringLiteral(u"蔵書冊数は3月31日の終わりの数：その日までに登録し、その日までに廃棄していない図書。");
    // Added only when such books exist, since they explain why the discards and the stock may not
    // balance.
    if (v.discardedUndated > 0)
        t.notes << QStringLiteral(u"廃棄日のない廃棄図書 %1冊は、どの年度の廃棄にも数えず、蔵書からは除いています。")
                       .arg(count(v.discardedUndated));
    t.notes << QStringLiteral(u"卒業生の削除（新年度処理(1)）の後は、卒業生の貸出は年間貸出冊数に入りません。");
    t.notes << QStringLiteral(u"図書標準は今の学校種別と学級数で計算します。");
    return t;
}

// Gives callers one entry for all sections. A new Section value needs a case here and in
// sectionTitle, or it yields an empty table and an empty title.
FigureTable table(Section s, const CollectionFigures &f, const CollectionSettings &settings)
{
    switch (s) {
    case Section::Standard:
        return standardTable(f, settings);
    case Section::Classes:
        return classTable(f);
    case Section::Years:
        return yearTable(f);
    case Section::Ages:
        return ageTable(f);
    case Section::Candidates:
        return candidateTable(f, settings);
    case Section::Lending:
        return lendingTable(f);
    case Section::Survey:
        return surveyTable(f, settings);
    }
    return {};
}

}  // namespace soramiru::ledgers::collection
