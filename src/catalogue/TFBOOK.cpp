#include "catalogue/TFBOOK.h"

#include "catalogue/BookInputs.h"
#include "catalogue/BookListModel.h"
#include "catalogue/FrozenColumns.h"
#include "catalogue/HelpDocument.h"
#include "catalogue/labels/BookLabels.h"
#include "catalogue/pages/AuxPage.h"
#include "catalogue/pages/BookListPage.h"
#include "catalogue/pages/BulkDeletionPage.h"
#include "catalogue/pages/LabelPage.h"
#include "catalogue/pages/PageWidgets.h"
#include "catalogue/pages/RegistrationPage.h"
#include "catalogue/pages/StockCheckPage.h"
#include "codes/CodeTables.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Query.h"
#include "core/text/Cp932.h"
#include "core/text/Isbn.h"
#include "core/text/KanaWidth.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/TLibEdit.h"
#include "lookup/LookupServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace soramiru {

using namespace catalogue;
using pagewidgets::plainButton;

TFBOOK::TFBOOK(RunContext &run, QWidget *parent)
    : QDialog(parent), run_(run)
{
    chooseFile_ = [this](bool save, const QString &suggested, const QString &filter) {
        // filePath joins the suggested name to the working folder but leaves an absolute path as
        // it is. A cancelled dialog gives an empty string. The save dialog does not ask before an
        // existing file is chosen.
        const QString start = QDir(run_.dm.values.workingFolder).filePath(suggested);
        return save ? QFileDialog::getSaveFileName(this, QString(), start, filter, nullptr, QFileDialog::DontConfirmOverwrite)
                    : QFileDialog::getOpenFileName(this, QString(), start, filter);
    };
    setWindowTitle(QStringLiteral(u"図書登録"));
    setObjectName(QStringLiteral("TFBOOK"));
    openUrl_ = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Tight margins: the window fits a 1366×768 screen, maximised under a taskbar.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(makeBar());
    pages_ = new QTabWidget(this);
    // form() reaches through this page, and act calls form() every time, so it has to exist before
    // any action can run.
    registration_ = new RegistrationPage(*this, pages_);
    pages_->addTab(registration_, QStringLiteral(u"図書登録"));
    holders_ << registration_;
    built_ << registration_;
    // holders_ and built_ run parallel to the tabs. The order here fixes the page numbers used in
    // ensurePage and onPageChanged: 1 is the list, 3 the auxiliary work, 5 the bulk deletion.
    for (const QString &title : {QStringLiteral(u"一覧表"), QStringLiteral(u"図書ラベル印刷"), QStringLiteral(u"補助作業"),
                                 QStringLiteral(u"蔵書点検"), QStringLiteral(u"一括図書削除")}) {
        // An empty holder until the page is first shown: see ensurePage.
        auto *holder = new QWidget(pages_);
        auto *inside = new QVBoxLayout(holder);
        inside->setContentsMargins(0, 0, 0, 0);
        holders_ << holder;
        built_ << nullptr;
        pages_->addTab(holder, title);
    }
    pages_->setTabToolTip(3, QStringLiteral(u"分担して入力した図書データの併合処理が出来ます。"));
    layout->addWidget(pages_, 1);
    // Connected after the tabs are in, because adding the first tab already changes the current
    // index and would call onPageChanged on a half-built window.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { onPageChanged(i); });

    // The window sees F1, F2 and F4 before its controls, enabled buttons or not.
    auto key = [this](int k, std::function<void()> work) {
        auto *s = new QShortcut(QKeySequence(k), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, work] { act(work); });
    };
    key(Qt::Key_F1, [this] { form().correct(); });
    key(Qt::Key_F2, [this] { form().newRecord(); });
    key(Qt::Key_F4, [this] { form().save(); });
    setWindowState(Qt::WindowMaximized);
}

// The base class deletes the child widgets only after the members of this class are gone, so their
// signals to this window are cut first.
TFBOOK::~TFBOOK()
{
    // The inputs outlive the form while the window goes: a focused one still
    // reports its leaving.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

QWidget *TFBOOK::makeBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral(u"図書登録総数"), bar));
    countLabel_ = new QLabel(bar);
    countLabel_->setObjectName(QStringLiteral("count"));
    countLabel_->setMinimumWidth(70);
    row->addWidget(countLabel_);
    const std::pair<QString, QString> nav[] = {{QStringLiteral(u"|◀"), QStringLiteral(u"先頭")},
                                               {QStringLiteral(u"◀"), QStringLiteral(u"前へ")},
                                               {QStringLiteral(u"▶"), QStringLiteral(u"次へ")},
                                               {QStringLiteral(u"▶|"), QStringLiteral(u"最後")}};
    for (int i = 0; i < 4; ++i) {
        auto *b = plainButton(nav[i].first, bar, nav[i].second);
        b->setAccessibleName(nav[i].second);
        // Without focus of its own, the button leaves the cursor in the input where the user was
        // typing.
        b->setFocusPolicy(Qt::NoFocus);
        navButtons_ << b;
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            act([this, i] {
                switch (i) {
                case 0: form().first(); break;
                case 1: form().prior(); break;
                case 2: form().next(); break;
                default: form().last(); break;
                }
            });
        });
    }
    auto *close = plainButton(QStringLiteral(u"閉じる"), bar);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    row->addSpacing(20);
    row->addWidget(new QLabel(QStringLiteral(u"番号検索"), bar));
    searchEdit_ = new TLibEdit(bar);
    searchEdit_->setObjectName(QStringLiteral("numberSearch"));
    searchEdit_->setAccessibleName(QStringLiteral(u"番号検索"));
    searchEdit_->setMaxLength(20);
    searchEdit_->setMaximumWidth(160);
    searchEdit_->installEventFilter(this);
    row->addWidget(searchEdit_);
    row->addWidget(new QLabel(QStringLiteral(u"（登録番号またはISBNをバーコードリーダで読込可）"), bar));
    row->addStretch(1);
    return bar;
}

void TFBOOK::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown again, for example after being minimised or hidden; the form is
    // activated on the first showing alone.
    if (activated_)
        return;
    activated_ = true;
    pages_->setCurrentIndex(0);
    act([this] {
        form().activate(QDate::currentDate());
        // An empty catalogue offers the import of another program's file at once.
        if (!form().hasRecord())
            auxPage()->showImportPanel();
        if (listPage_)
            listPage_->resetCodeLists();
    });
    registration_->showLookupChoice();
}

void TFBOOK::done(int result)
{
    // The close button, the close box and Alt+F4 all come here: what would
    // be lost is written or dropped as the librarian answers, or the window stays.
    bool close = false;  // a write that failed with an engine error keeps the window too
    act([this, &close] { close = form().mayClose(); });
    if (!close)
        return;
    guarded(run_.prompter, [this] { form().close(); });
    QDialog::done(result);
}

void TFBOOK::keyPressEvent(QKeyEvent *event)
{
    // A dialog takes an Esc no child used as "close": here it would throw
    // away the book being typed, often after Esc merely ended an input-method
    // conversion in the memo or left a code list. The window closes only by
    // its close button, its close box or Alt+F4.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

catalogue::BookForm &TFBOOK::form()
{
    return registration_->form();
}

// Runs one user action and brings the window up to date. The number input gets the focus when the
// form is outside Browse and has just left Browse, changed its mode or moved to another book since
// the last action. Correcting a book thus moves the cursor there once; a further action on the
// same book in the same mode leaves it alone.
void TFBOOK::act(const std::function<void()> &work)
{
    const BookMode before = form().mode();
    guarded(run_.prompter, work);
    refresh();
    if (form().mode() != BookMode::Browse &&
        (before == BookMode::Browse || form().mode() != before || form().currentId() != shownId_))
        registration_->focusNumber();
    shownId_ = form().currentId();
}

void TFBOOK::refresh()
{
    registration_->showRecord();
    const bool navigation = form().state().navigation;
    for (QPushButton *b : navButtons_)
        b->setEnabled(navigation);
    guarded(run_.prompter, [this] {
        // With the filter on, the label is left as it is, so that the total does not overwrite the
        // number the list page reported through countShown.
        if (!form().filterOn())
            countLabel_->setText(QString::number(form().count()));
    });
    if (listPage_)
        listPage_->syncToCurrent();
}

void TFBOOK::onPageChanged(int index)
{
    // Leaving or entering a page closes the lists of the stock-check and
    // deletion pages and clears both choices.
    ensurePage(index);
    if (stockPage_)
        stockPage_->chooseItem(-1);
    if (deletionPage_)
        deletionPage_->chooseItem(-1);
    // The list page applies its filter afresh on each visit. For the other pages the empty action
    // is enough: act still refreshes the record, the buttons and the count.
    if (index == 1)
        listPage()->applyFilter();
    else
        act([] {});
}

void TFBOOK::numberSearch()
{
    // Starts as true, so the input is emptied unless the search answers false; then the text stays
    // for correction.
    bool clear = true;
    guarded(run_.prompter, [&] { clear = form().numberSearch(searchEdit_->text()); });
    if (clear)
        searchEdit_->clear();
    refresh();
}

bool TFBOOK::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == searchEdit_) {
                numberSearch();
                // The key is consumed here; passed on, Enter could reach the dialog and press its
                // default button.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBOOK::setScanSound(std::function<void(bool accepted)> sound)
{
    // Kept even when the stock-check page is not built yet; ensurePage hands it over when it
    // creates the page.
    scanSound_ = std::move(sound);
    if (stockPage_)
        stockPage_->setScanSound(scanSound_);
}

// Answers the page for a tab and builds it on the first request. Index 0 and indexes outside the
// tabs give the registration page. A later call finds the page in built_ and returns it unchanged,
// so calling this repeatedly costs little and never makes a second page.
QWidget *TFBOOK::ensurePage(int index)
{
    if (index <= 0 || index >= holders_.size())
        return registration_;
    QWidget *holder = holders_[index];
    if (QWidget *built = built_.value(index))
        return built;
    QWidget *page = nullptr;
    switch (index) {
    case 1:
        listPage_ = new BookListPage(*this, holder);
        connect(listPage_, &BookListPage::countShown, this, [this](qint64 n) { countLabel_->setText(QString::number(n)); });
        // The code lists as activation leaves them: read when the page is built.
        guarded(run_.prompter, [this] { listPage_->resetCodeLists(); });
        page = listPage_;
        break;
    case 2:
        page = new LabelPage(*this, holder);
        break;
    case 3:
        auxPage_ = new AuxPage(*this, holder);
        page = auxPage_;
        break;
    case 4:
        stockPage_ = new StockCheckPage(*this, holder);
        if (scanSound_)
            stockPage_->setScanSound(scanSound_);
        page = stockPage_;
        break;
    default:
        deletionPage_ = new BulkDeletionPage(*this, holder);
        page = deletionPage_;
        break;
    }
    built_[index] = page;
    holder->layout()->addWidget(page);
    // Shown at once when its holder is (a layout would show it only later).
    if (holder->isVisible())
        page->show();
    return page;
}

BookListPage *TFBOOK::listPage()
{
    ensurePage(1);
    return listPage_;
}

AuxPage *TFBOOK::auxPage()
{
    ensurePage(3);
    return auxPage_;
}

QString TFBOOK::chooseFile(bool save, const QString &suggested, const QString &filter)
{
    return chooseFile_ ? chooseFile_(save, suggested, filter) : QString();
}

// Opens another registered window by name. If posting the typed record throws, the rest of the
// action is skipped and the other window does not open. after runs last, once the opener has
// returned and the count is forgotten, but before act refreshes the display.
void TFBOOK::openRegistered(const QString &name, const std::function<void()> &after)
{
    const WindowOpener *opener = WindowRegistry::instance().find(name);
    if (!opener) {
        run_.prompter.inform(pagewidgets::unavailable(name));
        return;
    }
    // Whatever is typed on the registration page is written before the other window works on BOOK.
    act([this, opener, &after] {
        if (form().editing())
            form().post();
        (*opener)(this, run_);
        form().forgetCount();  // the other window may have added or removed books
        if (after)
            after();
    });
}

void TFBOOK::afterCatalogueChange(bool toLast)
{
    form().forgetCount();
    const std::optional<qint64> was = form().currentId();
    // Tested from left to right, so goTo is tried only for a book that still exists. If book 120
    // was current and survives, the form goes to it again; if it was deleted, or toLast is set,
    // the form goes to the last book.
    if (toLast || !was || !form().store().exists(*was) || !form().goTo(*was))
        form().last();
    if (listPage_)
        listPage_->catalogueChanged();
}

void registerCatalogueWindows()
{
    // The flag makes a second call harmless: the opener is added to the registry once.
    static bool done = false;
    if (done)
        return;
    done = true;
    WindowRegistry::instance().add(QStringLiteral("TFBOOK"), [](QWidget *parent, RunContext &run) {
        // The window lives on the stack and exec blocks, so the form and its pages are gone when
        // the opener returns to its caller.
        TFBOOK window(run, parent);
        window.exec();
    });
}

}  // namespace soramiru
