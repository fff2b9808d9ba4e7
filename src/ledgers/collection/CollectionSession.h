#pragma once
// What the window "蔵書の状況" does, without widgets: it keeps the settings
// and targets (saved as they change), works the figures out on request, gives
// each page's table and report, proposes the number of classes and marks
// weeding candidates for the review of "一括図書削除".

#include "core/db/Database.h"
#include "ledgers/collection/CollectionFigures.h"
#include "ledgers/collection/CollectionTables.h"
#include "reports/Report.h"

#include <QDate>
#include <QImage>
#include <QList>

namespace soramiru::ledgers::collection {

class CollectionSession {
public:
    CollectionSession(Database &data, Database &settings, int schoolYear, const QDate &today);

    const CollectionSettings &settings() const { return settings_; }
    // Saved at once; a change of school kind brings that kind's targets.
    void setSettings(const CollectionSettings &s);
    const Targets &targets() const { return targets_; }
    void setTargets(const Targets &t);
    void resetTargets();  // back to the shipped distribution of the kind

    int proposeClasses();

    // The school year of the page 調査用の数値; the one before the current at first.
    int surveyYear() const { return surveyYear_; }
    void setSurveyYear(int year);  // works the survey's figures out again
    QByteArray surveyCsv(const QString &school) const;

    // Works every figure out again.
    void refresh();
    bool hasFigures() const { return computed_; }
    const CollectionFigures &figures() const { return figures_; }
    FigureTable table(Section s) const;
    report::Report report(Section s, const QString &organisation, const QImage &chart) const;

    // Sets the deletion mark (BOOK.sakujoF) of the given books, which the
    // bulk deletion then lists under "削除マーク済み図書(蔵書の状況)";
    // answers how many books were marked.
    qint64 markForDeletion(const QList<qint64> &ids);

    const QDate &today() const { return today_; }
    int schoolYear() const { return schoolYear_; }

private:
    Database &data_;
    Database &settingsDb_;
    int schoolYear_;
    int surveyYear_;
    QDate today_;
    CollectionSettings settings_;
    Targets targets_{};
    CollectionFigures figures_;
    bool computed_ = false;
};

}  // namespace soramiru::ledgers::collection
