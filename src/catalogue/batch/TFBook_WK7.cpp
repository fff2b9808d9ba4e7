/*
 * Builds a dialog that gives one storage location to a run of scanned books. The location can be
 * picked from a list or typed as a code, and two signal handlers keep these inputs in step. The
 * code field is the one that counts: scan() and location() read it and never the list. Enter in
 * the number field runs scan(), and the location stays as it is for the next book.
 */
#include "catalogue/batch/TFBook_WK7.h"

#include "catalogue/batch/BatchWindows.h"
#include "core/startup/TDM.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/RunContext.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace soramiru {

TFBook_WK7::TFBook_WK7(RunContext &run, const QString &location, QWidget *parent)
    : QDialog(parent), run_(run), scanner_(run.dm.data(), run.prompter)
{
    setWindowTitle(QStringLiteral(u"保管場所の連続設定"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;

    places_ = new QComboBox(this);
    places_->setAccessibleName(QStringLiteral(u"保管場所"));
    places_->setMaxVisibleItems(10);
    places_->setMinimumWidth(220);
    guarded(run_.prompter, [this] {
        // The code is kept as item data; showPlaceOf() searches by it and a choice in the list
        // copies it into the code field.
        for (const batch::Location &l : batch::storageLocations(run_.dm.data()))
            places_->addItem(QStringLiteral("%1  %2").arg(l.code).arg(l.name), l.code);
    });
    location_ = new QLineEdit(this);
    location_->setAccessibleName(QStringLiteral(u"保管場所コード"));
    location_->setMaxLength(9);
    location_->setFixedWidth(70);
    location_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), location_));
    location_->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto *placeRow = new QHBoxLayout;
    placeRow->addWidget(places_, 1);
    placeRow->addWidget(location_);
    form->addRow(places_->accessibleName(), placeRow);
    number_ = batch::scanEdit(QStringLiteral(u"図書の登録番号"), this);
    form->addRow(number_->accessibleName(), number_);
    layout->addLayout(form);
    const batch::ScanFooter footer = batch::addScanFooter(this, layout);
    status_ = footer.status;
    close_ = footer.close;

    // Both signals fire on user action only, so setText() and setCurrentIndex() in the handlers
    // cannot set each other off in a loop.
    connect(places_, &QComboBox::activated, this, [this](int i) {
        location_->setText(places_->itemData(i).toString());
    });
    connect(location_, &QLineEdit::textEdited, this, &TFBook_WK7::showPlaceOf);

    auto *enter = EnterOrder::install(this, {places_, location_, number_});
    enter->setBeforeLeave(number_, [this] {
        guarded(run_.prompter, [this] { scan(); });
        return false;
    });
    location_->setText(location);
    // setText() does not emit textEdited, so the list has to be brought into line by hand here.
    showPlaceOf(location);
    (location.isEmpty() ? static_cast<QWidget *>(places_) : number_)->setFocus();
}

TFBook_WK7::~TFBook_WK7() = default;

QLabel *TFBook_WK7::statusLabel() const
{
    return status_;
}

QString TFBook_WK7::location() const
{
    return location_->text();
}

void TFBook_WK7::showPlaceOf(const QString &code)
{
    // A typed code shows its place in the list; an unknown one shows none.
    bool ok = false;
    // The search is by number, so 007 looks for 7, while an empty text fails to convert and leaves
    // no entry selected.
    const qint64 n = code.toLongLong(&ok);
    places_->setCurrentIndex(ok ? places_->findData(n) : -1);
}

void TFBook_WK7::scan()
{
    const batch::ScanAnswer a = scanner_.setLocation(number_->text(), location_->text());
    number_->setText(a.input);
    if (a.done)
        status_->flash(a.status);
    else
        status_->clear();
    number_->selectAll();
}

}  // namespace soramiru
