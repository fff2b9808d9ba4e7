#pragma once
// The figures of "蔵書の状況" without widgets: the book standard, the spread
// over the NDC main classes against the targets, the school years' intake,
// discards and loans, the age of the collection, the weeding candidates, and
// the loans per month (and per class and month) of the current school year.
// Everything is read, nothing written: one pass over the catalogue and a few
// grouped statements over the register.

#include "core/db/Database.h"
#include "ledgers/collection/CollectionSettings.h"
#include "ledgers/collection/SurveyFigures.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace soramiru::ledgers::collection {

// The rows of the class table: the main classes 0..9, then picture books
// (label colour 11, as the catalogue codes them) and books without a class.
inline constexpr int kPictureBooks = 10;
inline constexpr int kUnclassified = 11;
inline constexpr int kClassRows = 12;
QString className(int row);  // "0 総記" … "9 文学", "絵本", "未分類"
// The row of a book: its NDC_ID's main class, picture books apart.
int classRow(const QVariant &ndcId, const QVariant &labelColour);

struct StandardFigures {
    std::optional<qint64> standard;  // none without a number of classes
    qint64 held = 0;                 // registered and not discarded
    double percent = 0;              // held / standard × 100
    qint64 missing = 0;              // books to buy to reach the standard
};

struct ClassLine {
    int row = 0;
    qint64 held = 0;
    double share = 0;        // percent of the books of classes 0..9 (none for the last two rows)
    double target = 0;       // target percent
    qint64 targetBooks = 0;  // the target share of the books of classes 0..9
    qint64 difference = 0;   // held − targetBooks
    bool hasTarget = false;  // classes 0..9
};

struct YearLine {
    int year = 0;  // school year (April to March) by its April
    qint64 registered = 0, discarded = 0, heldAtEnd = 0, loans = 0;
    qint64 patrons = 0;      // patrons with at least one loan in the year
    double perPatron = 0;    // loans / patrons
};

// Age is counted from the publication year where the catalogue has one (a
// four-digit year in syuppannen), else from the registration date.
inline constexpr int kAgeBuckets = 6;  // 0-4, 5-9, 10-14, 15-19, 20 and more years, unknown
QStringList ageBucketNames();

struct AgeLine {
    int row = 0;  // class row; kClassRows for the whole collection
    qint64 held = 0, over10 = 0, over20 = 0, unknown = 0;
    double share10 = 0, share20 = 0;  // percent of the books of known age
};

struct Candidate {
    qint64 id = 0;
    QString title, callNumber;
    int row = 0;
    QDate registered;
    QDate lastLoan;  // invalid: never lent
};

struct CollectionFigures {
    int schoolYear = 0;
    StandardFigures standard;
    std::vector<ClassLine> classes;  // kClassRows rows
    std::vector<YearLine> years;     // the five school years up to the current one, oldest first
    std::vector<AgeLine> ages;       // kClassRows rows and the total
    std::array<qint64, kAgeBuckets> ageBuckets{};  // the whole collection
    std::vector<Candidate> candidates;             // by class, then book number
    std::array<qint64, 12> monthLoans{};           // April … March of the current school year
    QStringList patronClasses;                     // classes of the register in the current year
    std::vector<std::array<qint64, 12>> classMonthLoans;  // one per patron class
    SurveyFigures survey;                                 // of the chosen school year
};

// today: the day the figures are for (ages, weeding thresholds);
// schoolYear: the current school year; surveyYear: the year of the survey's
// figures, 0 for the one before the current (the survey asks for a finished year).
CollectionFigures computeFigures(Database &data, const CollectionSettings &settings, const Targets &targets,
                                 int schoolYear, const QDate &today, int surveyYear = 0);

// The pieces, for tests and the benchmark.
StandardFigures standardFigures(SchoolKind kind, int classes, qint64 held);
std::vector<ClassLine> classLines(const std::array<qint64, kClassRows> &held, const Targets &targets);
// A four-digit year within a publication text, or 0.
int publicationYear(const QString &text, int latest);

}  // namespace soramiru::ledgers::collection
