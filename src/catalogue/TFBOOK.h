#pragma once
// The book registration window (図書登録): the bar with the count, the
// navigator and the number search over six pages: "図書登録" and "一覧表"
// (this class), and the label, auxiliary, stock-check and bulk-deletion pages,
// each a class of its own under pages/. The behaviour is in BookForm and in
// the pages' own headless classes; this class shows it.
//
// Only the registration page is built with the window; each other page is
// built the first time it is shown (or needed), so that opening the window
// measures and lays out one page, not six.

#include "catalogue/BookForm.h"
#include "catalogue/pages/BookPageHost.h"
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

namespace catalogue {
class AuxPage;
class RegistrationPage;
class BookListPage;
class BulkDeletionPage;
class StockCheckPage;
}  // namespace catalogue

class TFBOOK : public QDialog, public catalogue::BookPageHost {
    Q_OBJECT
public:
    TFBOOK(RunContext &run, QWidget *parent = nullptr);
    ~TFBOOK() override;

    catalogue::BookForm &form() override;
    QTabWidget *pages() const { return pages_; }

    // How the help page and web addresses are opened (the desktop browser unless replaced).
    void setUrlOpener(std::function<void(const QUrl &)> opener) { openUrl_ = std::move(opener); }

    // How files are chosen (a file dialog unless replaced): save or open, the
    // suggested name in the working folder, the filter; empty when cancelled.
    using FileChooser = std::function<QString(bool save, const QString &suggested, const QString &filter)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // The tone of a scan at the shelf: one for a confirmed book, two otherwise.
    void setScanSound(std::function<void(bool accepted)> sound);

    // What the pages ask of the window.
    RunContext &runContext() override { return run_; }
    void act(const std::function<void()> &work) override;
    void openRegistered(const QString &name, const std::function<void()> &after = {}) override;
    void afterCatalogueChange(bool toLast) override;
    QString chooseFile(bool save, const QString &suggested, const QString &filter) override;
    void openUrl(const QUrl &url) override { openUrl_(url); }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeBar();
    void refresh();
    void onPageChanged(int index);
    void numberSearch();
    // The page of a tab, built on first use.
    QWidget *ensurePage(int index);
    catalogue::BookListPage *listPage();
    catalogue::AuxPage *auxPage();

    RunContext &run_;
    bool activated_ = false;
    std::optional<qint64> shownId_;
    std::function<void(const QUrl &)> openUrl_;

    QTabWidget *pages_ = nullptr;
    QLabel *countLabel_ = nullptr;
    TLibEdit *searchEdit_ = nullptr;
    QList<QPushButton *> navButtons_;
    catalogue::RegistrationPage *registration_ = nullptr;
    FileChooser chooseFile_;
    catalogue::BookListPage *listPage_ = nullptr;
    catalogue::AuxPage *auxPage_ = nullptr;
    catalogue::StockCheckPage *stockPage_ = nullptr;
    catalogue::BulkDeletionPage *deletionPage_ = nullptr;
    QList<QWidget *> holders_;  // the tab of each page
    QList<QWidget *> built_;    // the page in it, once built
    std::function<void(bool accepted)> scanSound_;
};

// Adds the window to the main menu.
void registerCatalogueWindows();

}  // namespace soramiru
