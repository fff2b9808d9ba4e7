/*
 * Edits the basic settings in one dialog and stores them as it closes; there is no separate save
 * button. The constructor builds the fields and fills them from form_.load(), and typedValues
 * reads them back for form_.store. Closing goes through storeValues, which can keep the window
 * open and uses stored_ so that one closing stores once. Registered settings panels get a button
 * each and open in a dialog of their own, which stores apart from this form.
 */
#include "core/widgets/THead1.h"

#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/SettingsPanels.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {
namespace {

// The object name is what THead1::edit finds the field by. The validator limits typing to 0 to
// 9999; text set by the program is not checked by it.
QLineEdit *numberEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setValidator(new QIntValidator(0, 9999, e));
    e->setInputMethodHints(Qt::ImhDigitsOnly);
    e->setMaximumWidth(80);
    return e;
}

QLineEdit *textEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

// The layout makes the edit a child of the new box, whatever its parent was. The stretch at the
// end keeps the edit and its unit together on the left.
QWidget *withUnit(QWidget *parent, QWidget *edit, const QString &unit)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit);
    if (!unit.isEmpty())
        row->addWidget(new QLabel(unit, box));
    row->addStretch();
    return box;
}

QLabel *grey(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: gray"));
    return label;
}

}  // namespace

THead1::THead1(TDM &dm, Prompter &prompter, QWidget *parent)
    : QDialog(parent), dm_(dm), prompter_(prompter), form_(dm)
{
    setWindowTitle(QStringLiteral("初期設定"));
    resize(586, 671);
    auto *layout = new QVBoxLayout(this);

    auto *general = new QFormLayout;
    year_ = numberEdit(this, QStringLiteral("nendo"), 4);
    days_ = numberEdit(this, QStringLiteral("PM1"), 4);
    limit_ = numberEdit(this, QStringLiteral("kashisuu"), 4);
    embargo_ = numberEdit(this, QStringLiteral("embargo"), 4);
    code_ = numberEdit(this, QStringLiteral("code"), 4);
    code_->setEchoMode(QLineEdit::Password);
    code_->setPlaceholderText(QStringLiteral("変更するときだけ入力"));
    general->addRow(QStringLiteral("西暦年度"), withUnit(this, year_, QStringLiteral("年")));
    general->addRow(QStringLiteral("図書貸出期間"), withUnit(this, days_, QStringLiteral("日")));
    general->addRow(QStringLiteral("貸出図書数"), withUnit(this, limit_, {}));
    general->addRow(QStringLiteral("新着図書の貸出禁止日数"), withUnit(this, embargo_, QStringLiteral("日")));
    general->addRow(QStringLiteral("ユーザパスワード"), withUnit(this, code_, SettingsForm::codeNote()));
    layout->addLayout(general);

    auto *isbnBox = new QGroupBox(QStringLiteral("ISBNコードでの貸出"), this);
    auto *isbnRow = new QHBoxLayout(isbnBox);
    // Radio buttons with the same parent exclude each other, so these two need no button group.
    isbnAllow_ = new QRadioButton(QStringLiteral("許可する"), isbnBox);
    isbnForbid_ = new QRadioButton(QStringLiteral("許可しない"), isbnBox);
    isbnRow->addWidget(isbnAllow_);
    isbnRow->addWidget(isbnForbid_);
    layout->addWidget(isbnBox);

    auto *engineBox = new QGroupBox(QStringLiteral("データベースエンジンの選択"), this);
    auto *engineLayout = new QVBoxLayout(engineBox);
    engineLayout->addWidget(new QLabel(QStringLiteral("選　　択"), engineBox));
    local_ = new QRadioButton(QStringLiteral("ローカルデータベースエンジン"), engineBox);
    server_ = new QRadioButton(QStringLiteral("クライアント／サーバデータベースエンジン"), engineBox);
    engineLayout->addWidget(local_);
    engineLayout->addWidget(server_);
    layout->addWidget(engineBox);
    // The ids are the engine values themselves, 0 local and 1 server, so a click passes straight
    // into showPanelFor. idClicked is sent for the user's clicks only, which is why showValues
    // calls showPanelFor itself.
    auto *engines = new QButtonGroup(this);
    engines->addButton(local_, 0);
    engines->addButton(server_, 1);
    connect(engines, &QButtonGroup::idClicked, this, &THead1::showPanelFor);

    localPanel_ = new QGroupBox(this);
    auto *localForm = new QFormLayout(localPanel_);
    path_ = textEdit(localPanel_, QStringLiteral("PathName1"), 100);
    localForm->addRow(QStringLiteral("データパス名"), path_);
#ifdef Q_OS_WIN
    localForm->addRow(QString(), new QLabel(QStringLiteral("例）C:\\Book\\"), localPanel_));
#else
    localForm->addRow(QString(), new QLabel(QStringLiteral("例）") + ProgramValues::defaultDataFolder(), localPanel_));
#endif
    localForm->addRow(QString(), new QLabel(QStringLiteral("データフォルダは自動作成します。"), localPanel_));
    layout->addWidget(localPanel_);

    serverPanel_ = new QGroupBox(this);
    auto *serverForm = new QFormLayout(serverPanel_);
    serverForm->addRow(new QLabel(
        QStringLiteral("まず先にサーバ側の設定をしてください。マニュアルまたは、HPの説明を読んでください。"), serverPanel_));
    user_ = textEdit(serverPanel_, QStringLiteral("UserName"), 20);
    serverPassword_ = textEdit(serverPanel_, QStringLiteral("UserPW"), 100);
    serverPassword_->setEchoMode(QLineEdit::Password);
    serverPassword_->setPlaceholderText(QStringLiteral("変更するときだけ入力"));
    host_ = textEdit(serverPanel_, QStringLiteral("HostName"), 20);
    port_ = numberEdit(serverPanel_, QStringLiteral("portNo"), 5);
    // Takes the place of the validator from numberEdit, whose upper limit of 9999 would refuse a
    // port such as 12005.
    port_->setValidator(new QIntValidator(1, 65535, port_));
    database_ = textEdit(serverPanel_, QStringLiteral("DataBaseName"), 20);
    auto hinted = [&](QLineEdit *e, const QString &hint) {
        auto *box = withUnit(serverPanel_, e, {});
        // Index 1 puts the hint between the edit and the stretch. The cast relies on withUnit
        // giving its box a QHBoxLayout.
        static_cast<QHBoxLayout *>(box->layout())->insertWidget(1, grey(box, hint));
        return box;
    };
    serverForm->addRow(QStringLiteral("UserName"), hinted(user_, QStringLiteral("Admin")));
    serverForm->addRow(QStringLiteral("UserPW"), serverPassword_);
    serverForm->addRow(QStringLiteral("HostName"), hinted(host_, QStringLiteral("例）libserver")));
    serverForm->addRow(QStringLiteral("PortNo"), hinted(port_, QStringLiteral("12005")));
    serverForm->addRow(QStringLiteral("DataBaseName"), hinted(database_, QStringLiteral("Book")));
    serverForm->addRow(QString(), grey(serverPanel_, QStringLiteral("グレーは【既定値】")));
    layout->addWidget(serverPanel_);

    layout->addStretch();
    auto *bottom = new QHBoxLayout;
    for (const SettingsPanelEntry &entry : settingsPanels()) {
        auto *open = new QPushButton(entry.caption, this);
        open->setObjectName(QStringLiteral("panel:") + entry.caption);
        // Buttons in a dialog are auto-default unless told otherwise, and Enter in a field could
        // then press one instead of moving on to the next field.
        open->setAutoDefault(false);
        // The entry is captured by copy, so the button does not depend on the registry's list
        // staying where it is.
        connect(open, &QPushButton::clicked, this, guard(prompter_, [this, entry] { openPanel(entry); }));
        bottom->addWidget(open);
    }
    bottom->addStretch();
    layout->addLayout(bottom);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    EnterOrder::install(this, {year_, days_, limit_, embargo_, code_, path_, user_, serverPassword_, host_, port_, database_})
        ->setAfterLast(close);

    // Comes last because showValues writes to nearly every widget made above.
    showValues(form_.load());
}

// The dialog lives on the stack and owns the panel; the handler may capture both by reference
// because exec returns only after the dialog has closed. Only OK calls store: leaving by Escape or
// the cross drops what was typed. A message from store is shown and the dialog stays open for
// another try.
void THead1::openPanel(const SettingsPanelEntry &entry)
{
    QDialog dialog(this);
    dialog.setWindowTitle(entry.caption);
    auto *layout = new QVBoxLayout(&dialog);
    SettingsPanel *panel = entry.make(dm_, &dialog);
    layout->addWidget(panel);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setAutoDefault(false);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, &dialog, guard(prompter_, [&] {
        const QString problem = panel->store();
        if (problem.isEmpty())
            dialog.accept();
        else
            prompter_.warn(problem);
    }));
    dialog.exec();
}

// The two password fields are left empty on purpose: an empty one stands for no change, as their
// placeholders say.
void THead1::showValues(const SettingsValues &v)
{
    year_->setText(QString::number(v.schoolYear));
    days_->setText(QString::number(v.lendingDays));
    limit_->setText(QString::number(v.lendingLimit));
    embargo_->setText(QString::number(v.embargoDays));
    (v.isbnChoice == 1 ? isbnForbid_ : isbnAllow_)->setChecked(true);
    (v.engine == 1 ? server_ : local_)->setChecked(true);
    path_->setText(QDir::toNativeSeparators(v.dataPath));
    user_->setText(v.userName);
    host_->setText(v.hostName);
    // Port 0 means none and shows as an empty field; typedValues turns the empty field back into
    // 0.
    port_->setText(v.port ? QString::number(v.port) : QString());
    database_->setText(v.databaseName);
    showPanelFor(v.engine);
}

// An empty number field reads as 0, since toInt gives 0 for text it cannot convert. Names and the
// path are trimmed, but the passwords are taken exactly as typed, because a space may belong to
// them.
SettingsValues THead1::typedValues() const
{
    SettingsValues v;
    v.schoolYear = year_->text().toInt();
    v.lendingDays = days_->text().toInt();
    v.lendingLimit = limit_->text().toInt();
    v.embargoDays = embargo_->text().toInt();
    v.isbnChoice = isbnForbid_->isChecked() ? 1 : 0;
    v.engine = server_->isChecked() ? 1 : 0;
    v.dataPath = QDir::fromNativeSeparators(path_->text().trimmed());
    v.userName = user_->text().trimmed();
    v.hostName = host_->text().trimmed();
    v.port = port_->text().toInt();
    v.databaseName = database_->text().trimmed();
    v.newCode = code_->text();
    v.newServerPassword = serverPassword_->text();
    return v;
}

void THead1::showPanelFor(int engine)
{
    localPanel_->setVisible(engine == 0);
    serverPanel_->setVisible(engine == 1);
}

// True means the window may close. A problem reported by form_.store leaves stored_ unset, so the
// next attempt to close reads the fields and stores again.
bool THead1::storeValues()
{
    if (stored_)
        return true;
    QString problem;
    // A store that fails on the database is told, and the window may close.
    if (!guarded(prompter_, [&] { problem = form_.store(typedValues()); })) {
        // Set after a failure too, or the rest of the closing would try the store again and tell
        // the same error twice.
        stored_ = true;
        return true;
    }
    if (!problem.isEmpty()) {
        prompter_.warn(problem);
        code_->setFocus();
        return false;
    }
    stored_ = true;
    return true;
}

// accept and reject both end here, so the close button and Escape store alike; there is no way to
// leave without storing. When storeValues refuses, the base call is skipped and the dialog stays
// open.
void THead1::done(int result)
{
    if (storeValues())
        QDialog::done(result);
}

// Covers the window's own cross. QDialog::closeEvent rejects a visible dialog and so arrives at
// done, where stored_ makes the second storeValues return at once. Ignoring the event keeps the
// window open.
void THead1::closeEvent(QCloseEvent *event)
{
    if (!storeValues()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Searches by object name through nested boxes as well; an unknown name gives null.
QLineEdit *THead1::edit(const QString &name) const
{
    return findChild<QLineEdit *>(name);
}

QRadioButton *THead1::engineChoice(int engine) const
{
    return engine == 1 ? server_ : local_;
}

QRadioButton *THead1::isbnChoice(int choice) const
{
    return choice == 1 ? isbnForbid_ : isbnAllow_;
}

}  // namespace soramiru
