#pragma once
// The book search window ("図書検索"): the five methods, the result in three
// lists and a detail page, the list by class and location, the export, the
// printed list, the reservation and the book's web page. Nothing here
// changes the database.

#include "search/BookSearch.h"
#include "search/ResultPages.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace soramiru {

struct RunContext;
class TDM;
class TLibXGrid;

namespace search {

class WordIndex;

class TFkensaku : public QDialog {
    Q_OBJECT
public:
    TFkensaku(RunContext &run, WordIndex *index, QWidget *parent = nullptr);
    ~TFkensaku() override;

    void setMethod(Method method);
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    BookSearch &search() { return *search_; }
    ResultPages &pages() { return *pages_; }

    // The condition dialog; tests answer it in its place.
    std::function<std::optional<Conditions>(QWidget *)> askConditions;
    // Opens a web address; tests record it in its place.
    std::function<void(const QString &url)> openUrl;

    // Widgets, for the window tests.
    QButtonGroup *methods = nullptr;
    QStackedWidget *panels = nullptr;
    QLineEdit *wordInput = nullptr, *readingTitle = nullptr, *readingAuthor = nullptr, *bookNumber = nullptr,
              *isbnInput = nullptr, *countField = nullptr;
    QPushButton *conditionButton = nullptr, *exportButton = nullptr, *printButton = nullptr, *reserveButton = nullptr,
                *urlButton = nullptr, *closeButton = nullptr;
    QTabWidget *tabs = nullptr;
    TLibXGrid *list1 = nullptr, *list2 = nullptr, *list4 = nullptr;
    QComboBox *ndcList = nullptr, *hknList = nullptr;
    QList<QLineEdit *> detailFields;
    QPlainTextEdit *detailMemo = nullptr;
    QPushButton *firstButton = nullptr, *priorButton = nullptr, *nextButton = nullptr, *lastButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeInputPanels();
    QWidget *makeDetailPage();
    QWidget *makeClassPage();
    TLibXGrid *makeList(const QList<std::pair<QString, QString>> &columns);
    void loadCodeLists();
    // Shows the outcome of a search in the lists, the count and the buttons.
    void showResult();
    void onGridRow(TLibXGrid *grid, int row);
    void exportList();
    void printList();
    void reserve();
    void classListChosen();

    RunContext &run_;
    std::unique_ptr<BookSearch> search_;
    std::shared_ptr<ResultPages> pages_;
    ResultModel *model_ = nullptr;
    int current_ = -1;
    bool syncing_ = false;
    bool shownOnce_ = false;
};

// Registers "TFkensaku" with the main menu.
void registerSearchWindows();
// The word index of a data database, kept for the whole run (across a
// restore, which connects to the data again).
WordIndex &sharedWordIndex(Database &db);
// Starts reading the data database's word index in the background, on a
// connection of its own: called once the data database is connected, so the
// first search of the run does not wait for the whole catalogue.
void prepareWordIndex(TDM &dm);

}  // namespace search
}  // namespace soramiru
