/*
 * Turns the catalogue and the loan register into the numbers for the collection's pages.
 * computeFigures drives everything: one pass over BOOK fills the year lines, the held counts per
 * class row and the age lines together, and only then can standardFigures, classLines and the age
 * percentages be derived from those counts. Loans per year, loans per month and the weeding
 * candidates follow from queries of their own, and surveyFigures adds the survey's part. Class
 * rows and school years (1 April to 31 March) are the shared keys, so classRow and the
 * yearStart/yearEnd pair decide where a book or a loan is counted.
 */
#include "ledgers/collection/CollectionFigures.h"

#include "core/db/Query.h"
#include "ledgers/RegistrationStats.h"


#include <algorithm>
#include <cmath>
#include <map>

namespace soramiru::ledgers::collection {

namespace {

// Number of school years listed, the current one included.
constexpr int kYears = 5;
constexpr int kPictureBookColour = 11;

// A school year is named by the year of its April: 2023 runs from 2023-04-01 to 2024-03-31, both
// days included.
QDate yearStart(int year) { return QDate(year, 4, 1); }
QDate yearEnd(int year) { return QDate(year + 1, 3, 31); }

// An undated event belongs to no school year.
bool within(const QDate &d, int year) { return d.isValid() && d >= yearStart(year) && d <= yearEnd(year); }

// An empty whole gives 0 instead of a division by zero, so empty classes still print a number.
double percentOf(qint64 part, qint64 whole) { return whole > 0 ? 100.0 * double(part) / double(whole) : 0; }

// Five-year steps with an open last one: 12 gives 2, and 23 or 60 give 4. A negative age, possible
// when a registration date lies in a later year than today, goes to bucket 0, because it would
// otherwise index before the array.
int ageBucket(int age) { return age < 0 ? 0 : std::min(age / 5, 4); }

// A date as either engine hands it over; SQLite's "yyyy-MM-dd…" text is read
// without the general parser, which dominates a pass over the catalogue.
QDate dateOf(const QVariant &v)
{
    // Only the ten leading characters matter: "2024-04-01 00:00:00" is read from positions 0-3,
    // 5-6 and 8-9, skipping the dashes and the time. An impossible day such as 2024-02-31 yields
    // an invalid QDate.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString();
        if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-') {
            bool ok = true;
            int digits[8];
            const int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
            for (int i = 0; i < 8 && ok; ++i) {
                // digitValue gives -1 for a character that is no digit, which ends the loop and
                // leaves the text to the general parser.
                digits[i] = t[at[i]].digitValue();
                ok = digits[i] >= 0;
            }
            if (ok)
                return QDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                             digits[6] * 10 + digits[7]);
        }
    }
    // Values that are not strings and texts of another shape end up here.
    return value::toDate(v);
}

}  // namespace

// kClassRows, one past the last class row, names the total line. Any other row outside the list
// gives an empty text.
QString className(int row)
{
    static const QStringList names{QStringLiteral(u"0 総記"),   QStringLiteral(u"1 哲学"),     QStringLiteral(u"2 歴史"),
                                   QStringLiteral(u"3 社会科学"), QStringLiteral(u"4 自然科学"), QStringLiteral(u"5 技術"),
                                   QStringLiteral(u"6 産業"),   QStringLiteral(u"7 芸術"),     QStringLiteral(u"8 言語"),
                                   QStringLiteral(u"9 文学"),   QStringLiteral(u"絵本"),       QStringLiteral(u"未分類")};
    return row == kClassRows ? QStringLiteral(u"合計") : names.value(row);
}

int classRow(const QVariant &ndcId, const QVariant &labelColour)
{
    // The label colour is tested before the class, so a picture book that also carries a
    // literature class counts in row 10 and not in row 9.
    if (!labelColour.isNull() && labelColour.toInt() == kPictureBookColour)
        return kPictureBooks;
    if (ndcId.isNull() || ndcId.toString().isEmpty())
        return kUnclassified;
    // The hundreds digit is the main class: a key of 913 gives row 9, and 78 gives row 0. Keys
    // outside 0..999 would index past the main classes and are put with the unclassified books.
    const int key = classKey(ndcId);
    return key >= 0 && key < 1000 ? key / 100 : kUnclassified;
}

// The order must match ageBucket's results 0..4, with the unknown ages last.
QStringList ageBucketNames()
{
    return {QStringLiteral(u"5年未満"), QStringLiteral(u"5～9年"), QStringLiteral(u"10～14年"),
            QStringLiteral(u"15～19年"), QStringLiteral(u"20年以上"), QStringLiteral(u"不明")};
}

// Years after latest are refused, so a mistyped future year counts as unknown.
int publicationYear(const QString &text, int latest)
{
    // The first run of exactly four digits (full-width ones too) from 1500 on.
    int run = 0, value = 0;
    // The loop runs one step past the end so that a run closing the text is still examined: d
    // stays -1 there, as for a non-digit.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        int d = -1;
        if (i < text.size()) {
            const char16_t c = text[i].unicode();
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= 0xFF10 && c <= 0xFF19)
                d = c - 0xFF10;
        }
        if (d >= 0) {
            value = value * 10 + d;
            ++run;
            continue;
        }
        // A run is judged only when it ends, so "19985" is no year. "平成10年 1998.4" skips the run
        // "10" and returns 1998. The first fitting run decides: if it lies after latest the answer
        // is 0, even when an earlier year follows it.
        if (run == 4 && value >= 1500)
            return value <= latest ? value : 0;
        run = value = 0;
    }
    return 0;
}

StandardFigures standardFigures(SchoolKind kind, int classes, qint64 held)
{
    StandardFigures s;
    s.held = held;
    s.standard = standardBooks(kind, classes);
    // Without a standard, percent and missing keep their zeros, and readers must test the optional
    // before showing them.
    if (s.standard) {
        s.percent = percentOf(held, *s.standard);
        // A surplus is no negative shortage: 5,200 books against a standard of 5,000 give 104
        // percent and 0 missing.
        s.missing = std::max<qint64>(0, *s.standard - held);
    }
    return s;
}

std::vector<ClassLine> classLines(const std::array<qint64, kClassRows> &held, const Targets &targets)
{
    // Picture books and unclassified books stay out of the base, so that the shares of rows 0..9
    // are comparable with the targets.
    qint64 classified = 0;
    for (int i = 0; i < 10; ++i)
        classified += held[i];
    std::vector<ClassLine> lines;
    for (int row = 0; row < kClassRows; ++row) {
        ClassLine l;
        l.row = row;
        l.held = held[row];
        if (row < 10) {
            l.hasTarget = true;
            l.share = percentOf(l.held, classified);
            l.target = targets[row];
            // With 2,000 classified books and a target of 25 percent the row should hold 500; 460
            // held gives a share of 23 and a difference of -40. Each row is rounded by itself, so
            // the target books need not add up exactly to the base.
            l.targetBooks = std::llround(targets[row] * double(classified) / 100.0);
            l.difference = l.held - l.targetBooks;
        }
        lines.push_back(l);
    }
    return lines;
}

CollectionFigures computeFigures(Database &data, const CollectionSettings &settings, const Targets &targets,
                                 int schoolYear, const QDate &today, int surveyYear)
{
    CollectionFigures out;
    out.schoolYear = schoolYear;
    // For 2024 the lines are 2020 to 2024, oldest first.
    const int firstYear = schoolYear - kYears + 1;
    for (int y = firstYear; y <= schoolYear; ++y)
        out.years.push_back(YearLine{y});

    // The catalogue, once.
    std::array<qint64, kClassRows> held{};
    // One line more than the class rows: the last one gathers the whole collection.
    std::vector<AgeLine> ages(kClassRows + 1);
    for (int r = 0; r <= kClassRows; ++r)
        ages[r].row = r;
    {
        Query q(data, QStringLiteral("SELECT NDC_ID, yobi1_ID, tourokubi, syuppannen, haikiF, haiki_date FROM BOOK"));
        q.exec();
        while (q.next()) {
            const QDate registered = dateOf(q.value(2));
            const bool discarded = value::toFlag(q.value(4));
            // A discard date counts only while the discard flag is set.
            const QDate discardDate = discarded ? dateOf(q.value(5)) : QDate();
            for (YearLine &y : out.years) {
                if (within(registered, y.year))
                    ++y.registered;
                if (within(discardDate, y.year))
                    ++y.discarded;
                // A discard without a date is taken as long past.
                const bool gone = discarded && (!discardDate.isValid() || discardDate <= yearEnd(y.year));
                // A book without a registration date counts as held at every year's end until it
                // is discarded. One registered on 2021-05-10 and discarded on 2023-02-01 is held
                // at the end of 2021 but not of 2022; a discard on 31 March itself already counts
                // as gone.
                if (!gone && (!registered.isValid() || registered <= yearEnd(y.year)))
                    ++y.heldAtEnd;
            }
            // Discarded books had to pass through the year lines above, but the class, age and
            // bucket counts describe only the present stock.
            if (discarded)
                continue;
            const int row = classRow(q.value(0), q.value(1));
            ++held[row];
            int year = publicationYear(q.value(3).toString(), today.year());
            if (year == 0 && registered.isValid())
                year = registered.year();
            // The same book is added to its class and to the total line. The pointers stay valid
            // because ages is not resized after its creation.
            for (AgeLine *line : {&ages[row], &ages[kClassRows]}) {
                ++line->held;
                if (year == 0) {
                    ++line->unknown;
                    continue;
                }
                // Age is a difference of calendar years: a book of 2014 is 10 years old from
                // January 2024.
                const int age = today.year() - year;
                line->over10 += age >= 10;
                line->over20 += age >= 20;
            }
            if (year == 0)
                ++out.ageBuckets[kAgeBuckets - 1];
            else
                ++out.ageBuckets[ageBucket(today.year() - year)];
        }
    }
    qint64 heldAll = 0;
    for (qint64 n : held)
        heldAll += n;
    out.standard = standardFigures(settings.kind, settings.classes, heldAll);
    out.classes = classLines(held, targets);
    for (AgeLine &a : ages) {
        // Books of unknown age leave the base: 9 old books among 40 held, 4 of them without a
        // year, give 25 percent.
        a.share10 = percentOf(a.over10, a.held - a.unknown);
        a.share20 = percentOf(a.over20, a.held - a.unknown);
    }
    out.ages = std::move(ages);

    // Loans and borrowers of each school year, a statement per year: a year is
    // a range of the date index, and its few thousand borrowers are counted
    // without sorting the loans.
    {
        Query q(data, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT NAME_ID) FROM kashibo "
                                     "WHERE kashidashibi >= :PM1 AND kashidashibi <= :PM2"));
        // The statement is prepared once and bound again for each year. An aggregate without GROUP
        // BY answers one row even for a year without loans, which then shows zeros.
        for (YearLine &y : out.years) {
            q.bind(QStringLiteral("PM1"), yearStart(y.year)).bind(QStringLiteral("PM2"), yearEnd(y.year)).exec();
            if (!q.next())
                continue;
            y.loans = q.value(0).toLongLong();
            y.patrons = q.value(1).toLongLong();
            y.perPatron = y.patrons > 0 ? double(y.loans) / double(y.patrons) : 0;
        }
    }

    // The current year's loans by the class of the borrower's number then and by day.
    {
        Query q(data, QStringLiteral("SELECT SUBSTR(seitoNo, 1, 3), kashidashibi, COUNT(*) FROM kashibo "
                                     "WHERE kashidashibi >= :PM1 AND kashidashibi <= :PM2 "
                                     "GROUP BY SUBSTR(seitoNo, 1, 3), kashidashibi"));
        q.bind(QStringLiteral("PM1"), yearStart(schoolYear)).bind(QStringLiteral("PM2"), yearEnd(schoolYear));
        q.exec();
        std::map<QString, std::array<qint64, 12>> byClass;
        while (q.next()) {
            const QDate d = dateOf(q.value(1));
            if (!d.isValid())
                continue;
            // April becomes 0, December 8, January 9 and March 11, the order of monthLoans.
            const int m = d.month() >= 4 ? d.month() - 4 : d.month() + 8;
            const qint64 n = q.value(2).toLongLong();
            byClass[q.value(0).toString()][size_t(m)] += n;
            out.monthLoans[size_t(m)] += n;
        }
        // The map yields the classes in sorted order. Both lists grow together, so index i means
        // the same class in each.
        for (const auto &[cls, months] : byClass) {
            out.patronClasses << cls;
            out.classMonthLoans.push_back(months);
        }
    }

    // Weeding candidates: on the shelf (neither discarded nor out), registered
    // before the age limit, and not lent since the idle limit.
    {
        // NULL flags count as not set, while a NULL registration date fails the comparison and
        // leaves the book out. A book never lent passes NOT EXISTS and has a NULL lastLoan.
        Query q(data, QStringLiteral(
                          "SELECT b.BOOK_ID, b.syomei2, b.seikyu, b.NDC_ID, b.yobi1_ID, b.tourokubi, "
                          "(SELECT MAX(k.kashidashibi) FROM kashibo k WHERE k.BOOK_ID = b.BOOK_ID) AS lastLoan "
                          "FROM BOOK b WHERE COALESCE(b.haikiF, FALSE) = FALSE AND COALESCE(b.kashidashiF, FALSE) = FALSE "
                          "AND b.tourokubi < :PM1 AND NOT EXISTS (SELECT 1 FROM kashibo r WHERE r.BOOK_ID = b.BOOK_ID "
                          "AND r.kashidashibi >= :PM2)"));
        // With today 2024-06-15, ageYears 10 and idleYears 5, a book must be registered before
        // 2014-06-15 and have no loan on or after 2019-06-15.
        q.bind(QStringLiteral("PM1"), today.addYears(-settings.ageYears))
            .bind(QStringLiteral("PM2"), today.addYears(-settings.idleYears));
        q.exec();
        while (q.next()) {
            Candidate c;
            c.id = q.value(0).toLongLong();
            c.title = q.value(1).toString();
            c.callNumber = q.value(2).toString();
            c.row = classRow(q.value(3), q.value(4));
            c.registered = dateOf(q.value(5));
            c.lastLoan = dateOf(q.value(6));
            out.candidates.push_back(std::move(c));
        }
        std::sort(out.candidates.begin(), out.candidates.end(),
                  [](const Candidate &a, const Candidate &b) { return a.row != b.row ? a.row < b.row : a.id < b.id; });
    }
    out.survey = surveyFigures(data, settings, surveyYear > 0 ? surveyYear : schoolYear - 1);
    return out;
}

}  // namespace soramiru::ledgers::collection
