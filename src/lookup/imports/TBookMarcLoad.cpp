/*
 * Builds the window for importing books from a MARC text file and runs the import from it. The
 * choices on screen are gathered into one options value when the run starts; the file is then
 * checked against the catalogue, shown to the reviewer and, if accepted, written. import_ keeps
 * the checked books between the two steps, so apply() must follow a review() on the same object.
 * The window closes after a successful write or when no file is chosen, and stays open otherwise.
 */
#include "lookup/imports/TBookMarcLoad.h"

#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "lookup/imports/ImportProgress.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru::imports {

TBookMarcLoad::TBookMarcLoad(TDM &dm, Prompter &prompter, QWidget *parent)
    : ImportDialog(prompter, QStringLiteral("BookMarcLoad"), QStringLiteral("MARCデータの読込み"), parent),
      dm_(dm),
      import_(dm.data(), prompter)
{
    QVBoxLayout *layout = body();

    auto radio = [this](const QString &caption) {
        auto *r = new QRadioButton(caption, this);
        r->setAccessibleName(caption);
        return r;
    };
    auto *kindBox = new QGroupBox(QStringLiteral("ＭＲＡＣの選択"), this);
    auto *kindLayout = new QHBoxLayout(kindBox);
    nissyoren_ = radio(QStringLiteral("日書連MARC"));
    opl_ = radio(QStringLiteral("OPL（大阪屋）"));
    nissyoren_->setChecked(true);
    kindLayout->addWidget(nissyoren_);
    kindLayout->addWidget(opl_);
    kindLayout->addStretch();
    layout->addWidget(kindBox);

    auto *numberBox = new QGroupBox(QStringLiteral("図書番号（蔵書番号）"), this);
    auto *numberLayout = new QVBoxLayout(numberBox);
    fromStart_ = radio(QStringLiteral("開始番号より自動連番"));
    fromFile_ = radio(QStringLiteral("蔵書番号の読込"));
    fromFile_->setChecked(true);
    numberLayout->addWidget(fromStart_);
    startRow_ = new QWidget(numberBox);
    auto *startLayout = new QHBoxLayout(startRow_);
    startLayout->setContentsMargins(24, 0, 0, 0);
    auto *startLabel = new QLabel(QStringLiteral("開始番号"), startRow_);
    start_ = new QLineEdit(startRow_);
    start_->setAccessibleName(QStringLiteral("開始番号"));
    start_->setMaxLength(10);
    // The hint suggests a digit keypad to input methods but does not filter typing, so options()
    // may pass on text that is no number.
    start_->setInputMethodHints(Qt::ImhDigitsOnly);
    startLabel->setBuddy(start_);
    startLayout->addWidget(startLabel);
    startLayout->addWidget(start_);
    startLayout->addStretch();
    numberLayout->addWidget(startRow_);
    numberLayout->addWidget(fromFile_);
    layout->addWidget(numberBox);
    // Two groups of one window: each needs its own exclusive group.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(nissyoren_);
    kinds->addButton(opl_);
    auto *numbering = new QButtonGroup(this);
    numbering->addButton(fromStart_);
    numbering->addButton(fromFile_);

    auto *defaultsBox = new QGroupBox(QStringLiteral("デフォルトの指定"), this);
    auto *defaultsLayout = new QVBoxLayout(defaultsBox);
    defaultsLayout->addWidget(new QLabel(QStringLiteral("司書ツールで、各項目の設定が無い場合のみ\n下記の設定が有効になります。"), defaultsBox));
    auto *form = new QFormLayout;
    auto combo = [&](const QString &caption, const QString &table) {
        auto *box = new QComboBox(defaultsBox);
        box->setAccessibleName(caption);
        box->setMinimumContentsLength(16);
        fillCodes(box, table);
        form->addRow(caption, box);
        return box;
    };
    hkn_ = combo(QStringLiteral("保管場所"), QStringLiteral("HKN"));
    zaigen_ = combo(QStringLiteral("財源"), QStringLiteral("ZAIGEN"));
    ukeire_ = combo(QStringLiteral("購入先"), QStringLiteral("UKEIRE"));
    defaultsLayout->addLayout(form);
    layout->addWidget(defaultsBox);

    layout->addWidget(progress());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    run_ = new QPushButton(QStringLiteral("実　　行"), this);
    run_->setAccessibleName(QStringLiteral("実行"));
    close_ = new QPushButton(QStringLiteral("閉じる"), this);
    close_->setAccessibleName(QStringLiteral("閉じる"));
    close_->setAutoDefault(false);
    for (QPushButton *b : {run_, close_}) {
        b->setMinimumSize(120, 36);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // The list follows the window from top to bottom, with the start number between the two
    // numbering choices; a field added to the layout needs its place here too.
    auto *order = EnterOrder::install(this, {nissyoren_, opl_, fromStart_, start_, fromFile_, hkn_, zaigen_, ukeire_});
    order->setAfterLast(run_);

    // If suggestedStart() throws, setText is not reached and the field stays empty, which the
    // import counts as 0.
    guarded(prompter_, [this] { start_->setText(QString::number(import_.suggestedStart())); });
    auto showStart = [this] { startRow_->setVisible(fromStart_->isChecked()); };
    connect(fromStart_, &QRadioButton::toggled, this, showStart);
    // toggled fires on a change only, and fromStart_ begins unchecked, so the row is hidden by
    // this first direct call. A hidden row keeps its text.
    showStart();

    chooseFile_ = [this] { return askFile(); };
    connect(run_, &QPushButton::clicked, this, guard(prompter_, [this] { Button1Click(); }));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(420);
    nissyoren_->setFocus();
}

// Shows the caption and stores the id as item data, which options() reads back: id 3 with name A
// appears as "3 A" and yields 3. The whole table is read before the first item is added, so a
// failed read leaves the box empty.
void TBookMarcLoad::fillCodes(QComboBox *box, const QString &table)
{
    guarded(prompter_, [&] {
        for (const CodeChoice &c : codeChoices(dm_.data(), table))
            box->addItem(c.caption(), c.id);
    });
    // An empty box gets index -1, where currentData() is an invalid QVariant; the import takes
    // that as no default code.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// The start number is passed on even when the numbers come from the file. today is not set here,
// so it takes the date of this call, not the date the window was opened.
MarcImportOptions TBookMarcLoad::options() const
{
    MarcImportOptions o;
    o.kind = opl_->isChecked() ? MarcKind::Opl : MarcKind::Nissyoren;
    o.numbering = fromStart_->isChecked() ? MarcNumbering::FromStart : MarcNumbering::FromFile;
    o.startNumber = start_->text();
    o.defaultHkn = hkn_->currentData();
    o.defaultZaigen = zaigen_->currentData();
    o.defaultUkeire = ukeire_->currentData();
    return o;
}

QString TBookMarcLoad::askFile()
{
    return QFileDialog::getOpenFileName(this, QString(), dm_.values.workingFolder,
                                        QStringLiteral("TXTファイル (*.TXT *.txt *.CSV *.csv);;すべてのファイル (*)"));
}

void TBookMarcLoad::Button1Click()
{
    const QString file = chooseFile_();
    if (file.isEmpty()) {
        QDialog::reject();  // no file: the window closes without importing
        return;
    }
    // The file is read and checked first; nothing is written until the review is accepted.
    last_ = {};
    // Set before the run so that last_ does not read as a finished import if review() ends without
    // delivering a result.
    last_.stopped = true;
    // No message follows a failed apply() here, because apply() tells its outcome through the
    // prompter itself; a warning added here would be a second one.
    if (runImport({run_, close_}, [&] { last_ = import_.review(file, options(), progress()); })) {
        if (!last_.error.isEmpty()) {
            prompter_.warn(last_.error);
        } else if (last_.cancelled) {
            prompter_.inform(QStringLiteral("読込みを中止しました。このファイルの図書は登録していません。"));
        } else if (reviewer_(last_.review, file) && runImport({run_, close_}, [&] { last_ = import_.apply(progress()); })
                   && !last_.stopped) {
            accept();
            return;
        }
    }
    run_->setFocus();
}

}  // namespace soramiru::imports
