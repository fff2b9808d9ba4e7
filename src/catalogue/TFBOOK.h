#pragma once
// The book registration window (図書登録): the bar with the count, the
// navigator and the number search over six pages: "図書登録" and "一覧表"
// (TFBOOK.cpp), the label, auxiliary, stock-check and bulk-deletion pages
// (TFBOOKPages.cpp). The behaviour is in BookForm, StockCheck, BulkDeletion
// and AuxWork; this class shows it.

#include "catalogue/BookForm.h"
#include "catalogue/pages/AuxWork.h"
#include "catalogue/stock/BulkDeletion.h"
#include "catalogue/stock/StockCheck.h"
#include "core/widgets/RunContext.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;

namespace soramiru {

class TLibEdit;
class TLibXGrid;
class FrozenColumns;
class BookListModel;

class TFBOOK : public QDialog {
    Q_OBJECT
public:
    TFBOOK(RunContext &run, QWidget *parent = nullptr);
    ~TFBOOK() override;

    catalogue::BookForm &form() { return form_; }
    QTabWidget *pages() const { return pages_; }
    TLibXGrid *listGrid() const { return grid_; }
    TLibEdit *edit(const QString &field) const { return edits_.value(field.toLower()); }
    QComboBox *codeList(const QString &field) const { return codeLists_.value(field.toLower()); }
    TLibEdit *numberSearchEdit() const { return searchEdit_; }
    QLabel *countLabel() const { return countLabel_; }
    QLabel *listCountLabel() const { return listCount_; }
    QFrame *swatch() const { return swatch_; }
    QPushButton *urlButton() const { return urlButton_; }
    QPushButton *button(const QString &caption) const;
    QComboBox *listChoice() const { return listChoice_; }
    QComboBox *listCodeList(int i) const { return listCodes_[i]; }
    TLibEdit *listPrefix() const { return listPrefix_; }
    TLibEdit *listColour() const { return listColour_; }
    TLibEdit *frozenColumnsEdit() const { return frozenEdit_; }

    // How the help page and web addresses are opened (the desktop browser unless replaced).
    void setUrlOpener(std::function<void(const QUrl &)> opener) { openUrl_ = std::move(opener); }

    // How files are chosen (a file dialog unless replaced): save or open, the
    // suggested name in the working folder, the filter; empty when cancelled.
    using FileChooser = std::function<QString(bool save, const QString &suggested, const QString &filter)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // The tone of a scan at the shelf: one for a confirmed book, two otherwise.
    void setScanSound(std::function<void(bool accepted)> sound) { scanSound_ = std::move(sound); }

    // The stock-check and bulk-deletion pages.
    catalogue::StockCheck &stock() { return stock_; }
    catalogue::BulkDeletion &deletion() { return deletion_; }
    TLibEdit *stockScanEdit() const { return scanEdit_; }
    QLabel *stockAnswer() const { return scanAnswer_; }
    QLabel *stockCount() const { return stockCount_; }
    TLibXGrid *stockGrid() const { return stockGrid_; }
    QRadioButton *stockItem(int i) const;
    TLibXGrid *deletionGrid() const { return deleteGrid_; }
    QLabel *deletionCount() const { return deleteCount_; }
    QRadioButton *deletionItem(int i) const;
    // Selects an item as a click does (-1 clears).
    void chooseStockItem(int item);
    void chooseDeletionItem(int item);
    // Toggles the deletion mark of a listed row.
    void toggleDeletionMark(int row);

    // The strip colour under each mode button (for tests and the screenshot).
    QColor stripColour(int i) const;

    // The list page's actions.
    void applyListFilter();
    void toggleListFlag(int row, const QString &field);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeBar();
    QWidget *makeRegistrationPage();
    QWidget *makeListPage();
    TLibEdit *addEdit(const QString &field, const QString &caption);
    QWidget *withHint(QWidget *input, const QString &hint);
    void fillCodeList(QComboBox *box, const QString &table, const QString &codeField, const QString &nameField);
    void act(const std::function<void()> &work);
    void refresh();
    void showModeState();
    void setColour(QFrame *swatch, const QString &text, int highest);
    void fieldEdited(const QString &field, const QVariant &value);
    void onPageChanged(int index);
    void numberSearch();
    void chooseListRow(int row);
    // Puts the list's current row on the book on screen (list page only).
    void syncList();

    QWidget *makeLabelPage();
    QWidget *makeAuxPage();
    QWidget *makeStockPage();
    QWidget *makeDeletionPage();
    // Opens a window another part of the program registers, with this window's run context.
    void openRegistered(const QString &name, const std::function<void()> &after = {});
    void exportRange(bool tabs);
    void importFile(bool tabs);
    void mergeCatalogue();
    void loadStockFile();
    void stockScan();
    void showStockList();
    void showDeletionList();
    void afterCatalogueChange(bool toLast);

    RunContext &run_;
    catalogue::BookForm form_;
    bool activated_ = false;
    bool loading_ = false;
    bool checkingNumber_ = false;
    bool syncingList_ = false;
    std::optional<qint64> shownId_;
    std::function<void(const QUrl &)> openUrl_;

    QTabWidget *pages_ = nullptr;
    QLabel *countLabel_ = nullptr;
    TLibEdit *searchEdit_ = nullptr;
    QList<QPushButton *> navButtons_;
    QList<QPushButton *> modeButtons_;
    QList<QFrame *> strips_;
    QPushButton *saveButton_ = nullptr, *cancelButton_ = nullptr, *deleteButton_ = nullptr;
    QPushButton *titleSearchButton_ = nullptr, *urlButton_ = nullptr;
    QButtonGroup *choice_ = nullptr;
    QWidget *panel_ = nullptr;
    QHash<QString, TLibEdit *> edits_;
    QHash<QString, QComboBox *> codeLists_;
    QCheckBox *kintai_ = nullptr, *haiki_ = nullptr;
    QPlainTextEdit *memo_ = nullptr;
    QFrame *swatch_ = nullptr;

    TLibXGrid *grid_ = nullptr;
    BookListModel *listModel_ = nullptr;
    QComboBox *listChoice_ = nullptr;
    QComboBox *listCodes_[4] = {};
    TLibEdit *listPrefix_ = nullptr, *listColour_ = nullptr;
    QFrame *listSwatch_ = nullptr;
    QLabel *listCount_ = nullptr;
    QButtonGroup *editable_ = nullptr;
    TLibEdit *frozenEdit_ = nullptr;
    FrozenColumns *frozen_ = nullptr;

    catalogue::StockCheck stock_;
    catalogue::BulkDeletion deletion_;
    catalogue::AuxWork aux_;
    FileChooser chooseFile_;
    std::function<void(bool)> scanSound_;
    QButtonGroup *mergeMode_ = nullptr;
    QButtonGroup *stockItems_ = nullptr;
    QButtonGroup *deleteItems_ = nullptr;
    TLibEdit *scanEdit_ = nullptr;
    QLabel *scanAnswer_ = nullptr, *stockCount_ = nullptr, *deleteCount_ = nullptr;
    QPushButton *resetButton_ = nullptr, *deleteRun_ = nullptr;
    QProgressBar *progress_ = nullptr;
    TLibXGrid *stockGrid_ = nullptr;
    TLibXGrid *deleteGrid_ = nullptr;
    QWidget *importPanel_ = nullptr;
};

// Adds the window to the main menu.
void registerCatalogueWindows();

}  // namespace soramiru
