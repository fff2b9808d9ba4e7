/*
 * Builds the number input and the footer for scan windows, and puts an opener for each batch
 * window into the WindowRegistry. An opener creates its window on the stack and runs it modally,
 * so the window is gone when the call returns. Only the location chosen in TFBook_WK7 is carried
 * over to the next opening. Answers appear in a FlashLabel, whose own timer empties it again.
 */
#include "catalogue/batch/BatchWindows.h"

#include "catalogue/batch/TFBOOK_DEL.h"
#include "catalogue/batch/TFBook_WK6.h"
#include "catalogue/batch/TFBook_WK7.h"
#include "catalogue/batch/TFBook_wk4.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/RunContext.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace soramiru {

namespace batch {

QLineEdit *scanEdit(const QString &caption, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setAccessibleName(caption);
    e->setMaxLength(20);
    e->setMinimumWidth(160);
    e->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    // QLineEdit turns the input method on in its constructor, so this has to follow it. With the
    // input method active, a reader's digits could be held as unconfirmed composition text.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

// Appends to the layout, so the caller adds its own rows first. The dialog owns the label and the
// button, and the returned pointers are good only while it lives.
ScanFooter addScanFooter(QDialog *dialog, QBoxLayout *layout)
{
    ScanFooter footer;
    footer.status = new FlashLabel(dialog);
    layout->addWidget(footer.status);
    footer.close = new QPushButton(QStringLiteral(u"閉じる"), dialog);
    footer.close->setAutoDefault(false);
    QObject::connect(footer.close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(footer.close);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return footer;
}

FlashLabel::FlashLabel(QWidget *parent) : QLabel(parent)
{
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    // Must come before the minimum height is set, which is measured from the widget's current
    // font.
    setFont(big);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QStringLiteral(u"処理結果"));
    // The line keeps its height while empty, so the window does not jump.
    setMinimumHeight(fontMetrics().height() + 8);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QLabel::clear);
}

void FlashLabel::flash(const QString &text, int ms)
{
    setText(text);
    // Starting a running timer begins its time again: an answer 600 ms after another stays until
    // 1600 ms and is not cut off at 1000.
    timer_.start(ms);
}

}  // namespace batch

void registerBatchWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto &registry = WindowRegistry::instance();
    // The panel is captured by value because the opener runs after this function has returned.
    const auto wk6 = [](TFBook_WK6::Panel panel) {
        return [panel](QWidget *parent, RunContext &run) {
            TFBook_WK6 window(run, panel, parent);
            window.exec();
        };
    };
    registry.add(QStringLiteral("TFBook_WK6"), wk6(TFBook_WK6::Panel::Discard));
    registry.add(kDiscardWindow, wk6(TFBook_WK6::Panel::Discard));
    registry.add(kNoLendingWindow, wk6(TFBook_WK6::Panel::NoLending));
    // The chosen location lasts for the run, as the window did once.
    auto location = std::make_shared<QString>();
    // The opener reads and writes one shared string, empty at first. It is stored after exec()
    // however the window was closed.
    registry.add(QStringLiteral("TFBook_WK7"), [location](QWidget *parent, RunContext &run) {
        TFBook_WK7 window(run, *location, parent);
        window.exec();
        *location = window.location();
    });
    registry.add(QStringLiteral("TFBook_wk4"), [](QWidget *parent, RunContext &run) {
        TFBook_wk4 window(run, parent);
        window.exec();
    });
    registry.add(QStringLiteral("TFBOOK_DEL"), [](QWidget *parent, RunContext &run) {
        TFBOOK_DEL window(run, parent);
        window.exec();
    });
}

}  // namespace soramiru
