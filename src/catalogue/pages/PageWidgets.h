#pragma once
// Small widgets the label, auxiliary, stock-check and deletion pages share.

#include "core/Progress.h"

#include <QFrame>
#include <QString>

#include <functional>

class QButtonGroup;
class QColor;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace soramiru::catalogue::pagewidgets {

// Fills the widget's background and its inputs' base with the colour.
void paintBackground(QWidget *w, const QColor &c);
// A button that Enter in an input never presses, named by its caption.
QPushButton *plainButton(const QString &caption, QWidget *parent, const QString &tip = {});
// The same, of the pages' height.
QPushButton *pageButton(const QString &caption, QWidget *parent, const QString &tip = {});
QLabel *note(const QString &text, QWidget *parent);
// "選択": the items numbered from 0, each button's id its number.
QGroupBox *choiceBox(const QStringList &items, QButtonGroup *group, QWidget *parent);
// A large step mark (①, ②, ③).
QLabel *step(const QString &mark, QWidget *parent);
// Checks one item, or none for -1.
void checkOnly(QButtonGroup *group, int item);
QString unavailable(const QString &name);

// A double-click on it calls back (the hidden commands' hot spots).
class HotSpot : public QFrame {
public:
    HotSpot(QWidget *parent, std::function<void()> onDouble);

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    std::function<void()> onDouble_;
};

// A page's progress bar as the progress of a long step.
class BarProgress final : public Progress {
public:
    explicit BarProgress(QProgressBar *bar) : bar_(bar) {}
    void step(qint64 done, qint64 total, const QString &) override;
    void end() override;
    bool cancelled() const override { return false; }

private:
    QProgressBar *bar_;
};

}  // namespace soramiru::catalogue::pagewidgets
