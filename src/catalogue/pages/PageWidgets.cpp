/*
 * Builds the small widgets the pages have in common and keeps their look and button behaviour in
 * one place. The functions create or recolour a widget and keep no state; HotSpot and BarProgress
 * hold only the callback or the bar they were given.
 */
#include "catalogue/pages/PageWidgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru::catalogue::pagewidgets {

// Window colours a plain widget and Base the input fields. Without autoFillBackground a child
// widget would leave its background to its parent and the colour would not show.
void paintBackground(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QPushButton *plainButton(const QString &caption, QWidget *parent, const QString &tip)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setAccessibleName(caption);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QPushButton *pageButton(const QString &caption, QWidget *parent, const QString &tip)
{
    QPushButton *b = plainButton(caption, parent, tip);
    b->setMinimumHeight(32);
    return b;
}

QLabel *note(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(false);
    return l;
}

QGroupBox *choiceBox(const QStringList &items, QButtonGroup *group, QWidget *parent)
{
    auto *choice = new QGroupBox(QStringLiteral(u"選択"), parent);
    auto *rows = new QVBoxLayout(choice);
    rows->setSpacing(0);
    rows->setContentsMargins(6, 2, 6, 2);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(QStringLiteral("%1 %2").arg(i).arg(items[i]), choice);
        radio->setAccessibleName(items[i]);
        group->addButton(radio, i);
        rows->addWidget(radio);
    }
    return choice;
}

QLabel *step(const QString &mark, QWidget *parent)
{
    auto *l = new QLabel(mark, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    l->setFont(f);
    return l;
}

void checkOnly(QButtonGroup *group, int item)
{
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
    // they are all cleared and then put back.
    if (item < 0) {
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
    } else if (QAbstractButton *b = group->button(item)) {
        b->setChecked(true);
    }
}

QString unavailable(const QString &name)
{
    return QStringLiteral(u"この画面（%1）は、このプログラムではまだ使えません。").arg(name);
}

HotSpot::HotSpot(QWidget *parent, std::function<void()> onDouble) : QFrame(parent), onDouble_(std::move(onDouble))
{
    setMinimumSize(40, 24);
}

void HotSpot::mouseDoubleClickEvent(QMouseEvent *)
{
    onDouble_();
}

void BarProgress::step(qint64 done, qint64 total, const QString &)
{
    // A maximum of 0 would turn the bar into a busy indicator, so a total of 0 is shown as a range
    // of 0 to 1.
    bar_->setMaximum(int(std::max<qint64>(total, 1)));
    bar_->setValue(int(done));
    // Lets the bar repaint during the long step while holding back clicks and keys, which could
    // otherwise start other work in the middle of it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BarProgress::end()
{
    bar_->setValue(0);
}

}  // namespace soramiru::catalogue::pagewidgets
