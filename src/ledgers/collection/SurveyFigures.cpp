/*
 * Counts a school's survey figures straight from the book, loan and patron tables and turns them
 * into a one-line CSV. surveyFigures does the counting and picks the achievement band; surveyCsv
 * formats its result without touching the database, and writeSurveyCsv puts the bytes on disk.
 * What cannot be worked out stays marked in the figures (no standard, band −1, no patrons), and
 * the CSV shows it as an empty field instead of a misleading 0.
 */
#include "ledgers/collection/SurveyFigures.h"

#include "controls/grid/GridExport.h"
#include "core/db/Query.h"
#include "core/platform/Files.h"
#include "core/text/Cp932.h"
#include "ledgers/collection/BookStandard.h"

#include <QStringList>

namespace soramiru::ledgers::collection {

QStringList achievementBandNames()
{
    return {QStringLiteral(u"100％以上"), QStringLiteral(u"75％以上100％未満"), QStringLiteral(u"50％以上75％未満"),
            QStringLiteral(u"25％以上50％未満"), QStringLiteral(u"25％未満")};
}

// Band 0 needs four quarters of the standard, band 1 three, and so on; below one quarter is band
// 4. With 300 held against 400, 1200 misses 1600 but reaches 1200, so the band is 1. The standard
// must be above 0, otherwise any stock would land in band 0. The bands keep the order of
// achievementBandNames().
int achievementBand(qint64 held, qint64 standard)
{
    // In quarters of the standard, in whole numbers: no rounding decides a band.
    for (int band = 0; band < 4; ++band)
        if (held * 4 >= standard * (4 - band))
            return band;
    return 4;
}

SurveyFigures surveyFigures(Database &data, const CollectionSettings &settings, int year)
{
    SurveyFigures out;
    out.year = year;
    // Both ends belong to the year: 2024 runs from 2024-04-01 to 2025-03-31.
    const QDate first(year, 4, 1), last(year + 1, 3, 31);
    {
        Query q(data, QStringLiteral("SELECT tourokubi, haikiF, haiki_date FROM BOOK"));
        q.exec();
        while (q.next()) {
            const QDate registered = value::toDate(q.value(0));
            const bool discarded = value::toFlag(q.value(1));
            // The date is read only when the discard flag is set, so a date left on a book that is
            // not discarded counts for nothing.
            const QDate discardDay = discarded ? value::toDate(q.value(2)) : QDate();
            if (registered.isValid() && registered >= first && registered <= last)
                ++out.registered;
            if (discardDay.isValid() && discardDay >= first && discardDay <= last)
                ++out.discarded;
            // Counted whatever the year asked for, since there is no date to place the discard by.
            if (discarded && !discardDay.isValid())
                ++out.discardedUndated;
            // Held at the end of 31 March: registered by then, not discarded by then.
            const bool gone = discarded && (!discardDay.isValid() || discardDay <= last);
            // A book without a valid registration day counts as held but in no year's
            // registrations. For 2024, a book discarded on 2025-04-01 is still held, one discarded
            // on 2025-03-31 is not.
            if (!gone && (!registered.isValid() || registered <= last))
                ++out.heldAtEnd;
        }
    }
    out.standard = standardBooks(settings.kind, settings.classes);
    // Guards the division and the band. Without a positive standard the percentage stays 0 and the
    // band −1, and the band is what the CSV tests.
    if (out.standard && *out.standard > 0) {
        out.percent = 100.0 * double(out.heldAtEnd) / double(*out.standard);
        out.band = achievementBand(out.heldAtEnd, *out.standard);
    }
    {
        // DISTINCT counts a patron with several loans once; a loan without a NAME_ID adds to the
        // loans but not to the borrowers.
        Query q(data, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT NAME_ID) FROM kashibo "
                                     "WHERE kashidashibi >= :PM1 AND kashidashibi <= :PM2"));
        q.bind(QStringLiteral("PM1"), first).bind(QStringLiteral("PM2"), last).exec();
        if (q.next()) {
            out.loans = q.value(0).toLongLong();
            out.borrowers = q.value(1).toLongLong();
        }
    }
    {
        Query q(data, QStringLiteral("SELECT COUNT(*) FROM name"));
        q.exec();
        if (q.next())
            out.patrons = q.value(0).toLongLong();
    }
    out.perPatron = out.patrons > 0 ? double(out.loans) / double(out.patrons) : 0;
    return out;
}

QByteArray surveyCsv(const SurveyFigures &f, const CollectionSettings &settings, const QString &school,
                     const QDate &today)
{
    // The header is what the gathering board's sheets rely on: add columns at the end only.
    const QStringList header{QStringLiteral(u"学校名"),       QStringLiteral(u"年度"),
                             QStringLiteral(u"学校種別"),     QStringLiteral(u"学級数"),
                             QStringLiteral(u"年度末蔵書冊数"), QStringLiteral(u"受入冊数"),
                             QStringLiteral(u"廃棄冊数"),     QStringLiteral(u"図書標準冊数"),
                             QStringLiteral(u"達成率"),       QStringLiteral(u"達成区分"),
                             QStringLiteral(u"年間貸出冊数"), QStringLiteral(u"貸出利用者数"),
                             QStringLiteral(u"利用者数"),     QStringLiteral(u"一人当たり貸出冊数"),
                             QStringLiteral(u"集計日")};
    // One decimal is for reading only: 9996 books of 10000 print as 100.0 while the band, taken
    // from the counts, stays below 100 %.
    const auto fixed = [](double v) { return QString::number(v, 'f', 1); };
    // The same order as the header, one value for each heading; a new column must go at the end of
    // both lists. Unknown values stay as empty fields so that later columns do not shift, and
    // value() gives an empty name for band −1.
    const QStringList values{school,
                             QString::number(f.year),
                             schoolKindName(settings.kind),
                             settings.classes > 0 ? QString::number(settings.classes) : QString(),
                             QString::number(f.heldAtEnd),
                             QString::number(f.registered),
                             QString::number(f.discarded),
                             f.standard ? QString::number(*f.standard) : QString(),
                             f.band >= 0 ? fixed(f.percent) : QString(),
                             achievementBandNames().value(f.band),
                             QString::number(f.loans),
                             QString::number(f.borrowers),
                             QString::number(f.patrons),
                             f.patrons > 0 ? fixed(f.perPatron) : QString(),
                             today.toString(QStringLiteral("yyyy/MM/dd"))};
    QByteArray out;
    for (const QStringList *line : {&header, &values}) {
        QStringList fields;
        for (const QString &v : *line)
            fields << csvField(v);
        out += cp932::encode(fields.join(u',')) + "\r\n";
    }
    return out;
}

bool writeSurveyCsv(const QString &path, const QByteArray &csv, QString *error)
{
    platform::ReplacingFile file(path);
    // Stops at the first step that fails, so a partly written file is never committed. The caller
    // may pass no error string.
    if (file.open() && file.write(csv) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

}  // namespace soramiru::ledgers::collection
