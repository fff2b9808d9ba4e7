// The start-up windows and the main menu, driven by keys on the real widgets.

#include "support/NoDialogs.h"
#include "support/RecordingPrompter.h"
#include "support/KeyInput.h"
#include "support/Screenshot.h"

#include "core/support/OwnerOnly.h"

#include "core/platform/NarrowPath.h"
#include "core/startup/HeadRow.h"
#include "core/startup/Installer.h"
#include "core/startup/SettingsForm.h"
#include "core/startup/SignIn.h"
#include "core/widgets/CoreWindows.h"
#include "core/widgets/MainMenu.h"
#include "core/widgets/THead1.h"
#include "core/widgets/TMain.h"
#include "core/widgets/TPW.h"
#include "core/widgets/TLibEdit.h"
#include "core/widgets/TSetUphoujinmei.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::NoDialogs;
using soramiru::test::RecordingPrompter;
using soramiru::test::expectOwnerOnly;

namespace {

// A started program on a fresh working folder.
class WindowTest : public ::testing::Test {
protected:
    // Points PGPASSFILE into the temporary folder before anything else runs, so the user's own
    // password file is never touched. The working folder is then set up and named in dm, but no
    // start-up happens here: a test that needs the settings builds a TMain and calls runStartUp
    // itself.
    void SetUp() override
    {
        work = dir.filePath(QStringLiteral("work"));
        // libpq reads the variable and opens the file with the 8-bit calls:
        // the folder in a form the code page spells (on Windows).
        pgpassFile = QDir(QString::fromLocal8Bit(platform::narrowFolderPath(dir.path()))).filePath(QStringLiteral("pgpass"));
        savedPgpass = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", pgpassFile.toLocal8Bit());
        ASSERT_TRUE(installer::initWorkingFolder(work, dir.filePath(QStringLiteral("Book")), prompter).ok);
        dm.values.workingFolder = work;
    }
    void TearDown() override
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so both
        // end up unset.
        if (savedPgpass.isEmpty())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", savedPgpass);
    }

    // Declared first and so destroyed last: the folder is removed only after dm is gone.
    QTemporaryDir dir;
    QString work, pgpassFile;
    QByteArray savedPgpass;
    TDM dm;
    RecordingPrompter prompter;
    NoDialogs ui;
};

TEST_F(WindowTest, MainMenuHasItsPagesAndButtons)
{
    // Comes before the menu is built, as the buttons are compared below with what the registry
    // holds.
    registerCoreWindows();
    TMain main(dm, prompter, &ui);
    ASSERT_TRUE(main.runStartUp());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("ソラミル"));
    // Stops here on a wrong count, since the loop and setCurrentIndex(3) below rely on four pages.
    ASSERT_EQ(main.pages()->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main.pages()->tabText(i), mainMenuPages()[i]);
    EXPECT_EQ(main.pages()->currentIndex(), 1);
    for (const MenuButton &b : mainMenuButtons()) {
        QPushButton *button = main.button(b.caption);
        ASSERT_NE(button, nullptr) << b.caption.toStdString();
        // A button is enabled when its window is registered; THead1 is expected to be enabled
        // whether or not the registry knows it.
        EXPECT_EQ(button->isEnabled(), b.window == u"THead1" || WindowRegistry::instance().find(b.window) != nullptr)
            << b.caption.toStdString();
    }
    EXPECT_TRUE(main.button(QStringLiteral("データテーブルの修復"))->isEnabled());
    EXPECT_EQ(main.organisationShown(), QStringLiteral(u"ひかり小学校　図書室"));
    EXPECT_EQ(main.dataFolderLine()->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("Book/"))));
    EXPECT_FALSE(test::saveScreenshot(&main, QStringLiteral("TMain")).isEmpty());
    // Widgets on a page that is not current count as invisible, so the page must be in front
    // before its parts are collected.
    main.pages()->setCurrentIndex(3);
    test::saveScreenshot(&main, QStringLiteral("TMain-aux"));
    // Nothing on the page draws over anything else.
    QList<QWidget *> parts;
    // Direct children share one parent and so one coordinate system, which makes their geometries
    // comparable.
    for (QWidget *w : main.pages()->widget(3)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            parts << w;
    // Without a minimum, an empty page would pass the overlap check with nothing compared.
    ASSERT_GE(parts.size(), 10);
    for (int i = 0; i < parts.size(); ++i)
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->metaObject()->className() << " " << parts[j]->metaObject()->className();

    // Closing gives the working folder back as the current folder.
    QDir::setCurrent(QDir::tempPath());
    // The current folder was moved elsewhere just before, so the check below can pass only if
    // closing sets it.
    main.close();
    EXPECT_EQ(QDir::currentPath(), QDir(work).absolutePath());
}

TEST_F(WindowTest, OrganisationNameWindowRefusesBlanksAndCannotBeEscaped)
{
    TSetUphoujinmei window;
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus moves only in an active window, and the key presses below go to whichever widget has
    // the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TLibEdit *edit = window.nameEdit();
    EXPECT_TRUE(edit->testAttribute(Qt::WA_InputMethodEnabled));
    edit->setFocus();
    test::typeText(edit, QStringLiteral(u"　 "));
    QTest::keyClick(edit, Qt::Key_Return);  // on to OK, which refuses blanks
    // Sent to the focused widget rather than to a named button, so it also depends on Return
    // having left the edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // Neither Escape nor closing gets past the window while no name has been accepted.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_TRUE(window.isVisible());
    test::saveScreenshot(&window, QStringLiteral("TSetUphoujinmei"));
    EXPECT_TRUE(edit->text().isEmpty());  // the blanks are no name
    test::typeText(edit, QStringLiteral(u"　 ひかり小 　"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    // Blanks at the end are cut, full-width ones included, while those in front stay as typed.
    EXPECT_EQ(window.typedName(), QStringLiteral(u"　 ひかり小"));
}

TEST_F(WindowTest, OrganisationNameHoldsWhatTheFieldHolds)
{
    // head.meisyou holds 100 bytes: fifty full-width characters.
    TSetUphoujinmei window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.nameEdit()->setFocus();
    // Sixty characters would take 120 bytes at two bytes each; the edit stops at fifty, which fill
    // the 100.
    test::typeText(window.nameEdit(), QString(60, u'学'));
    EXPECT_EQ(window.nameEdit()->text(), QString(50, u'学'));
    // Typed inside a full name: taken, and cut when the field takes it.
    window.nameEdit()->setCursorPosition(1);
    test::typeText(window.nameEdit(), QStringLiteral("a"));
    // With the extra letter the text is 101 bytes long. Cutting inside a character is not
    // possible, so the last full-width one goes as a whole, leaving the letter and 49 others, 99
    // bytes.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.typedName(), QStringLiteral(u"学a") + QString(48, u'学'));
}

TEST_F(WindowTest, SignInDialogIsMaskedAndPreset)
{
    TPW dialog;
    EXPECT_EQ(dialog.code(), QStringLiteral("0581"));
    EXPECT_EQ(dialog.codeEdit()->echoMode(), QLineEdit::Password);
    dialog.show();
    // The preset is selected first so that typing replaces it; of the six digits typed, the first
    // four stay.
    dialog.codeEdit()->selectAll();
    QTest::keyClicks(dialog.codeEdit(), QStringLiteral("123456"));
    EXPECT_EQ(dialog.code(), QStringLiteral("1234"));
    test::saveScreenshot(&dialog, QStringLiteral("TPW"));
}

TEST_F(WindowTest, SettingsWindowStoresOnCloseAndMovesOnEnter)
{
    TMain main(dm, prompter, &ui);
    // The settings window works on dm's settings, which the start-up has to open first.
    ASSERT_TRUE(main.runStartUp());
    THead1 window(dm, prompter);
    window.show();
    QApplication::setActiveWindow(&window);

    EXPECT_TRUE(window.localPanel()->isVisible());
    EXPECT_FALSE(window.serverPanel()->isVisible());
    // Space picks the focused or addressed radio button, and the panel shown has to follow the
    // choice at once.
    QTest::keyClick(window.engineChoice(1), Qt::Key_Space);
    EXPECT_TRUE(window.serverPanel()->isVisible());
    test::saveScreenshot(&window, QStringLiteral("THead1-server"));
    QTest::keyClick(window.engineChoice(0), Qt::Key_Space);
    test::saveScreenshot(&window, QStringLiteral("THead1-local"));

    QLineEdit *days = window.edit(QStringLiteral("PM1"));
    days->setFocus();
    days->selectAll();
    QTest::keyClicks(days, QStringLiteral("14"));
    QTest::keyClick(days, Qt::Key_Return);
    // Return acts like Tab here and goes on to the next field.
    EXPECT_EQ(QApplication::focusWidget(), window.edit(QStringLiteral("kashisuu")));
    EXPECT_TRUE(window.isVisible());  // Enter did not press a button

    // Given without a separator at its end; the stored path checked below has gained one.
    window.edit(QStringLiteral("PathName1"))->setText(dir.filePath(QStringLiteral("NewBook")));
    window.edit(QStringLiteral("embargo"))->setText(QStringLiteral("30"));
    QTest::keyClick(window.isbnChoice(1), Qt::Key_Space);
    window.edit(QStringLiteral("code"))->setText(QStringLiteral("12"));
    // Closing is what stores the form, so a refused value has to stop the close itself.
    window.close();
    EXPECT_TRUE(window.isVisible());  // a code that is not four digits keeps it open
    EXPECT_EQ(prompter.texts().last(), SettingsForm::codeNote());

    window.edit(QStringLiteral("code"))->setText(QStringLiteral("2468"));
    window.close();
    EXPECT_FALSE(window.isVisible());
    // The row's keys are in lower case, so the field PM1 is looked up as pm1.
    const QVariantMap head = headrow::read(dm.settings());
    EXPECT_EQ(head.value(QStringLiteral("pm1")).toInt(), 14);
    // Stored as the window shows it, with the system's separators.
    EXPECT_EQ(head.value(QStringLiteral("pathname1")).toString(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("NewBook/"))));
    EXPECT_TRUE(SignIn(dm.settings()).accepts(QStringLiteral("2468")));
    // Loaded through a new form, so the values come from the store and not from the closed window.
    const SettingsValues stored = SettingsForm(dm).load();
    EXPECT_EQ(stored.embargoDays, 30);
    EXPECT_EQ(stored.isbnChoice, 1);
    // The running program must see the new choice as well, without another start.
    EXPECT_EQ(dm.values.isbnLendingSwitch, 1);
}

TEST_F(WindowTest, ServerPasswordGoesToThePasswordFileOnly)
{
    TMain main(dm, prompter, &ui);
    ASSERT_TRUE(main.runStartUp());
    SettingsForm form(dm);
    SettingsValues v = form.load();
    v.engine = 0;
    v.hostName = QStringLiteral("libserver");
    v.port = 5432;
    v.userName = QStringLiteral("desk");
    v.databaseName = QStringLiteral("Book");
    // The colon is deliberate: it separates the fields of a pgpass line and has to be escaped
    // inside a value.
    v.newServerPassword = QStringLiteral("s3cr:et");
    ASSERT_TRUE(form.store(v).isEmpty());
    QFile f(pgpassFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The order is host, port, database, user, password, with a backslash before the colon in the
    // password. Comparing the whole file also shows that nothing else was written to it.
    EXPECT_EQ(f.readAll(), QByteArray("libserver:5432:Book:desk:s3cr\\:et\n"));
    expectOwnerOnly(pgpassFile);
    // Looks for the part before the colon, so that an escaped copy in any column would be found
    // too.
    for (const QVariant &value : headrow::read(dm.settings()))
        EXPECT_FALSE(value.toString().contains(u"s3cr"));
}

}  // namespace
