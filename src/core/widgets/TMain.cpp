/*
 * Builds the main menu window from the menu tables and runs the start-up once the window is first
 * shown. The constructor makes the banner and pages but leaves the labels empty; showEvent()
 * queues runStartUp(), which fills them through refresh() or else leads to closing. Each menu
 * button then opens its window through WindowRegistry, with run_ handed to the opener. The
 * settings button takes its own path, because new settings make StartUp set its path again and may
 * end the program's main window.
 */
#include "core/widgets/TMain.h"

#include "core/widgets/DialogStartUpUi.h"
#include "core/widgets/Guard.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/THead1.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace soramiru {
namespace {

QLabel *note(QWidget *parent, const QString &text, const QString &style = {})
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

}  // namespace

TMain::TMain(TDM &dm, Prompter &prompter, StartUpUi *ui, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint),
      dm_(dm), prompter_(prompter), run_{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}}
{
    // Without a given StartUpUi the window makes and owns one. This must come before StartUp is
    // made, which takes it by reference; a given one stays the caller's and must outlive this
    // window.
    if (!ui) {
        ownUi_ = std::make_unique<DialogStartUpUi>(this, dm_, prompter_);
        ui = ownUi_.get();
    }
    ui_ = ui;
    startUp_ = std::make_unique<StartUp>(dm_, prompter_, *ui_);

    setWindowTitle(QStringLiteral("ソラミル"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeBanner());

    pages_ = new QTabWidget(this);
    const QStringList names = mainMenuPages();
    std::vector<QGridLayout *> grids;
    for (const QString &name : names) {
        auto *page = new QWidget(pages_);
        auto *grid = new QGridLayout(page);
        grids.push_back(grid);
        pages_->addTab(page, name);
    }
    std::vector<int> count(names.size(), 0);
    for (const MenuButton &b : mainMenuButtons()) {
        auto *page = pages_->widget(b.page);
        auto *button = new QPushButton(b.caption, page);
        button->setObjectName(b.window);
        button->setMinimumSize(180, 40);
        if (!b.hint.isEmpty())
            button->setToolTip(b.hint);
        const int n = count[b.page]++;
        // Eight buttons go down a column and the next column lies two further on: the tenth has n
        // = 9 and lands in row 1, column 2. The odd columns stay free for notes.
        grids[b.page]->addWidget(button, n % 8, (n / 8) * 2);
        if (b.window == u"THead1")
            connect(button, &QPushButton::clicked, this, &TMain::openSettings);
        else
            connect(button, &QPushButton::clicked, this, [this, w = b.window] { openWindow(w); });
        // Looked up once, here: an opener registered after this window is built leaves its button
        // disabled.
        button->setEnabled(b.window == u"THead1" || WindowRegistry::instance().find(b.window) != nullptr);
    }

    // データ入力 and 運営業務 carry a close button.
    for (int page : {0, 1}) {
        auto *close = new QPushButton(QStringLiteral("終　了"), pages_->widget(page));
        close->setObjectName(QStringLiteral("closeButton%1").arg(page));
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        // Row 9 lies below the button rows, which end at 7.
        grids[page]->addWidget(close, 9, 3, Qt::AlignRight | Qt::AlignBottom);
    }

    auto *operations = pages_->widget(1);
    grids[1]->addWidget(new QLabel(QStringLiteral("データパス名"), operations), 6, 0);
    dataFolderLine_ = new QLineEdit(operations);
    dataFolderLine_->setObjectName(QStringLiteral("dataFolderLine"));
    dataFolderLine_->setReadOnly(true);
    dataFolderLine_->setFocusPolicy(Qt::NoFocus);
    grids[1]->addWidget(dataFolderLine_, 7, 0, 1, 4);

    // The two school-year notes stand beside their buttons; the others below
    // every button of the page, which fill the rows from the top.
    auto *aux = pages_->widget(3);
    // The first free row, as long as the page has at most eight buttons: five fill rows 0 to 4 and
    // the notes start at 5.
    const int below = count[3];
    grids[3]->addWidget(note(aux, QStringLiteral("卒園児に関連するのデータを削除します。")), 2, 1);
    grids[3]->addWidget(note(aux, QStringLiteral("在園児の運用番号を変更します。")), 3, 1);
    grids[3]->addWidget(note(aux, QStringLiteral("新入生の入力は　[データ入力]　⇒　[利用者登録] で行ってくさい。")), below, 0, 1, 2);
    grids[3]->addWidget(note(aux, QStringLiteral("データのバックアップコピーを取ってから実行"), QStringLiteral("color: red")), below + 1, 0, 1, 2);
    auto *yellow = note(aux, QStringLiteral("更新処理が終わったら、「貸出簿再調整」を実行してください。"), QStringLiteral("background: yellow"));
    yellow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    grids[3]->addWidget(yellow, below + 2, 0, 1, 2);
    // The empty row takes the spare height, which keeps the rows above together.
    grids[3]->setRowStretch(below + 3, 1);

    pages_->setCurrentIndex(1);
    layout->addWidget(pages_);
}

TMain::~TMain() = default;

QWidget *TMain::makeBanner()
{
    auto *banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("banner"));
    // The name selector limits the background to the banner frame; the labels inside get only the
    // white text.
    banner->setStyleSheet(QStringLiteral("#banner { background: #1f4e79; } QLabel { color: white; }"));
    auto *grid = new QGridLayout(banner);
    auto *product = new QLabel(QStringLiteral("ソ ラ ミ ル"), banner);
    QFont big = product->font();
    big.setPointSize(24);
    big.setBold(true);
    product->setFont(big);
    organisation_ = new QLabel(banner);
    organisation_->setObjectName(QStringLiteral("organisation"));
    QFont mid = organisation_->font();
    mid.setPointSize(14);
    organisation_->setFont(mid);
    dateLabel_ = new QLabel(banner);
    dateLabel_->setObjectName(QStringLiteral("dateLabel"));
    grid->addWidget(product, 0, 0, 2, 1);
    grid->addWidget(organisation_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("改訂6版"), banner), 0, 2, Qt::AlignRight);
    grid->addWidget(dateLabel_, 1, 2, Qt::AlignRight);
    return banner;
}

// Needs the exact caption. Where several buttons share it, as the close buttons do, the first
// found is returned; null if there is none.
QPushButton *TMain::button(const QString &caption) const
{
    for (auto *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

QString TMain::organisationShown() const
{
    return organisation_->text();
}

bool TMain::runStartUp()
{
    // Set here too, so that a call made before the window is shown is not followed by a second
    // start-up from showEvent().
    started_ = true;
    dateLabel_->setText(StartUp::bannerDate());
    if (!startUp_->run())
        return false;
    refresh();
    return true;
}

void TMain::refresh()
{
    organisation_->setText(dm_.values.organisationName);
    // Only a local data folder is a path whose separators can be turned to the system's; the other
    // line is shown unchanged.
    dataFolderLine_->setText(dm_.values.engineMode == EngineMode::Local
                                 ? QDir::toNativeSeparators(dm_.values.dataFolderLine)
                                 : dm_.values.dataFolderLine);
}

void TMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window is also shown again after being hidden, and the start-up must not run twice.
    if (started_)
        return;
    started_ = true;
    if (auto *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Waits for the event loop, so the window is shown before the start-up can open dialogs over
    // it or close it.
    QTimer::singleShot(0, this, [this] {
        // Starts as false, so a start-up that breaks off before returning a result closes the
        // window as well.
        bool ok = false;
        guarded(prompter_, [&] {
            ok = runStartUp();
            if (ok && onStarted_)
                onStarted_(run_);
        });
        if (!ok)
            close();
    });
}

void TMain::closeEvent(QCloseEvent *event)
{
    // The hook runs at most once, even if closing is asked for again or from within the hook.
    if (onClosing_ && !closing_) {
        closing_ = true;
        onClosing_();
    }
    // Makes the working folder the process's current one again, unless none is known.
    if (!dm_.values.workingFolder.isEmpty())
        QDir::setCurrent(dm_.values.workingFolder);
    QWidget::closeEvent(event);
}

void TMain::openWindow(const QString &window)
{
    // A window that is not registered is passed over silently.
    if (const WindowOpener *opener = WindowRegistry::instance().find(window))
        guarded(prompter_, [&] { (*opener)(this, run_); });
}

void TMain::openSettings()
{
    // Starts as true, unlike at start-up: only setPath() returning false closes the main window,
    // not a failure before it.
    bool ok = true;
    guarded(prompter_, [&] {
        ui_->showSettings();
        ok = startUp_->setPath();
    });
    if (!ok) {
        close();
        return;
    }
    // The organisation name and the data folder may have changed with the settings.
    refresh();
}

}  // namespace soramiru
