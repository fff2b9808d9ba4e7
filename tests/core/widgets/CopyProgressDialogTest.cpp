/*
 * Checks the dialog that accompanies a copy: its overwrite question must turn each button into the
 * matching answer and name the file, and its progress box must take over the step counts and
 * report a cancel.
 */
#include "core/widgets/CopyProgressDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace soramiru;

TEST(CopyProgressDialog, OverwriteQuestionMapsTheButtons)
{
    QWidget window;
    CopyProgressDialog observer(&window);
    const struct {
        QMessageBox::StandardButton button;
        OverwriteAnswer expected;
    } cases[] = {
        {QMessageBox::Yes, OverwriteAnswer::Yes},
        {QMessageBox::No, OverwriteAnswer::No},
        {QMessageBox::Cancel, OverwriteAnswer::Cancel},
    };
    for (const auto &c : cases) {
        QString shown;
        // askOverwrite() blocks until the box is closed, so the click is queued first and runs
        // inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            box->button(c.button)->click();
        });
        EXPECT_EQ(observer.askOverwrite(QStringLiteral(u"/tmp/蔵書.db")), c.expected);
        EXPECT_TRUE(shown.contains(QStringLiteral(u"蔵書.db"))) << shown.toStdString();
    }
}

TEST(CopyProgressDialog, ReportsProgressAndCancel)
{
    QWidget window;
    CopyProgressDialog observer(&window);
    observer.step(1, 4);
    EXPECT_EQ(observer.dialog().maximum(), 4);
    EXPECT_EQ(observer.dialog().value(), 1);
    EXPECT_FALSE(observer.cancelled());
    // Cancelled on the progress box itself; the observer has to pick it up from there.
    observer.dialog().cancel();
    EXPECT_TRUE(observer.cancelled());
}
