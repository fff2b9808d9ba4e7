#pragma once
// The figures a school reports to the yearly surveys of school libraries for
// one school year (1 April to 31 March): the books held at the end of 31
// March, those registered and discarded in the year, the national standard
// and how far the books held reach it, the loans and the patrons. The same
// rules as the page 年度の増減: a book counts from its registration day; a
// book discarded on 31 March is gone at the end of that day; a discard
// without a date is taken as long past.

#include "core/db/Database.h"
#include "ledgers/collection/CollectionSettings.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace soramiru::ledgers::collection {

struct SurveyFigures {
    int year = 0;  // the school year by its April
    qint64 heldAtEnd = 0, registered = 0, discarded = 0;
    qint64 discardedUndated = 0;  // discarded without a date: counted as gone, in no year's discards
    std::optional<qint64> standard;  // none without a number of classes
    double percent = 0;              // heldAtEnd / standard × 100
    int band = -1;                   // index into achievementBandNames(); −1 without a standard
    qint64 loans = 0;
    qint64 borrowers = 0;  // patrons with at least one loan in the year
    qint64 patrons = 0;    // patrons registered now (the register keeps no earlier roll)
    double perPatron = 0;  // loans / patrons
};

// The bands of achievement the surveys count schools in, highest first.
QStringList achievementBandNames();
// The band of held against standard, from the exact ratio (99.96 % is not 100 %).
int achievementBand(qint64 held, qint64 standard);

SurveyFigures surveyFigures(Database &data, const CollectionSettings &settings, int year);

// The CSV a board of education gathers from its schools: a fixed header line
// and one line of figures, CP932 with CR LF and every value quoted, as every
// list export writes; numbers without separators.
QByteArray surveyCsv(const SurveyFigures &f, const CollectionSettings &settings, const QString &school,
                     const QDate &today);
// Writes the CSV in place of the file; false with the reason otherwise.
bool writeSurveyCsv(const QString &path, const QByteArray &csv, QString *error);

}  // namespace soramiru::ledgers::collection
