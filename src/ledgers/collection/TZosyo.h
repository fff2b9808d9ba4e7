#pragma once
// "蔵書の状況": how the collection stands against the national book standard
// and the class targets, how it grew and aged over the school years, which
// books are weeding candidates, and the loans per month; each page with its
// table and chart, printed through the preview, exported as a list, its chart
// saved as a PNG. The figures come from CollectionSession.

#include "ledgers/collection/CollectionSession.h"

#include <QDialog>

#include <array>
#include <memory>

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;

namespace soramiru {

class Prompter;
class TDM;
class TLibXGrid;
namespace report {
class ReportPresenter;
}

class TZosyo : public QDialog {
    Q_OBJECT
public:
    TZosyo(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, const QString &exportFolder,
           QWidget *parent = nullptr);
    ~TZosyo() override;

    ledgers::collection::CollectionSession &session() { return *session_; }
    ledgers::collection::Section currentSection() const;

    // The buttons' work, also for tests.
    void runFigures();
    void proposeClasses();
    void printPage();
    bool exportList();
    // Saves the current page's chart; an empty path asks for one.
    bool saveChart(const QString &path = {});
    // Marks the chosen rows of the weeding list (all of them when none is chosen).
    qint64 markCandidates();
    void editTargets();
    // The page 調査用の数値: its year, and its CSV for the board (an empty path asks for one).
    void setSurveyYear(int year);
    bool exportSurveyCsv(const QString &path = {});

    TLibXGrid *grid(ledgers::collection::Section s) const { return pages_[size_t(s)].grid; }
    QChartView *chartView(ledgers::collection::Section s) const { return pages_[size_t(s)].chart; }

private:
    struct Page {
        TLibXGrid *grid = nullptr;
        QStandardItemModel *model = nullptr;
        QChartView *chart = nullptr;
        QLabel *notes = nullptr;
    };
    void settingsChanged();
    void showSection(ledgers::collection::Section s);
    QString organisation() const;

    TDM &dm_;
    Prompter &prompter_;
    report::ReportPresenter *reports_;
    QString exportFolder_;
    std::unique_ptr<ledgers::collection::CollectionSession> session_;
    QComboBox *kind_ = nullptr;
    QSpinBox *classes_ = nullptr, *idle_ = nullptr, *age_ = nullptr, *surveyYear_ = nullptr;
    QPushButton *propose_ = nullptr, *run_ = nullptr, *mark_ = nullptr, *targets_ = nullptr, *surveyCsv_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QLabel *status_ = nullptr;
    std::array<Page, ledgers::collection::kSections> pages_;
    bool loading_ = false;
};

// Registers the window's opener under "TZosyo".
void registerCollectionWindow();

}  // namespace soramiru
