/*
 * Holds the state behind the collection pages and passes it to the free functions that calculate,
 * format and store. Settings and targets are written to the settings database as they change, but
 * the figures only follow on refresh, so tables, reports and the survey CSV show the last
 * calculation. Call refresh before asking for any of them.
 */
#include "ledgers/collection/CollectionSession.h"

#include "core/books/BookStore.h"
#include "ledgers/collection/CollectionReport.h"

namespace soramiru::ledgers::collection {

// The settings must be loaded first, because their school kind selects which targets are read.
CollectionSession::CollectionSession(Database &data, Database &settings, int schoolYear, const QDate &today)
    : data_(data), settingsDb_(settings), schoolYear_(schoolYear), surveyYear_(schoolYear - 1), today_(today)
{
    settings_ = loadSettings(settingsDb_);
    targets_ = loadTargets(settingsDb_, settings_.kind);
}

void CollectionSession::setSettings(const CollectionSettings &s)
{
    // Compared before settings_ is overwritten; afterwards the old kind is lost.
    const bool kindChanged = s.kind != settings_.kind;
    settings_ = s;
    saveSettings(settingsDb_, settings_);
    if (kindChanged)
        targets_ = loadTargets(settingsDb_, settings_.kind);
}

void CollectionSession::setTargets(const Targets &t)
{
    targets_ = t;
    saveTargets(settingsDb_, settings_.kind, targets_);
}

void CollectionSession::resetTargets() { setTargets(defaultTargets(settings_.kind)); }

int CollectionSession::proposeClasses() { return proposedClasses(data_); }

void CollectionSession::refresh()
{
    figures_ = computeFigures(data_, settings_, targets_, schoolYear_, today_, surveyYear_);
    computed_ = true;
}

void CollectionSession::setSurveyYear(int year)
{
    surveyYear_ = year;
    // Before the first refresh only the year is kept, and refresh then uses it. Later just the
    // survey part is recalculated, sparing the pass over the catalogue.
    if (computed_)
        figures_.survey = surveyFigures(data_, settings_, year);
}

QByteArray CollectionSession::surveyCsv(const QString &school) const
{
    return collection::surveyCsv(figures_.survey, settings_, school, today_);
}

FigureTable CollectionSession::table(Section s) const { return collection::table(s, figures_, settings_); }

report::Report CollectionSession::report(Section s, const QString &organisation, const QImage &chart) const
{
    return collectionReport(table(s), organisation, today_, chart);
}

qint64 CollectionSession::markForDeletion(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return 0;
    return BookStore(data_).setFlag(ids, QStringLiteral("sakujoF"), true);
}

}  // namespace soramiru::ledgers::collection
