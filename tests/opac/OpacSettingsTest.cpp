// 「校内OPACの設定」: the settings as stored and checked, the catalogue the
// program serves with them (a real socket on 127.0.0.1), and the QR code
// sheet read back by a reader.

#include "opac/OpacFixture.h"

#include "reports/ExternalTools.h"
#include "support/RecordingPrompter.h"

#include "core/schema/AppConfig.h"
#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"
#include "opac/OpacQrSheet.h"
#include "opac/OpacService.h"
#include "opac/OpacSettings.h"
#include "opac/OpacSettingsPanel.h"
#include "reports/Document.h"
#include "reports/QrCode.h"
#include "reports/Renderer.h"
#include "search/WordIndex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "core/db/DataHolders.h"
#include "core/db/Query.h"

#include <gtest/gtest.h>

using namespace soramiru;
using namespace soramiru::opac;
namespace fx = soramiru::test::opacfixture;

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// A port nothing listens on now, found by the system.
int freePort()
{
    // Port 0 asks the system for a free port. It is released again when probe goes out of scope,
    // so that the service can take it; 0 as the result means failure, which callers assert
    // against.
    QTcpServer probe;
    if (!probe.listen(kLoopback, 0))
        return 0;
    return probe.serverPort();
}

// A status of 0 means that no HTTP answer came at all.
struct Served {
    int status = 0;
    QByteArray body;
};

Served fetch(const QString &url)
{
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    // The event loop runs inside wait(). A reply that is already finished sends no further signal,
    // and waiting would then cost the full 30 seconds.
    if (!reply->isFinished())
        done.wait(30000);
    Served s{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return s;
}

// Whether anything accepts a connection on the port.
bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(kLoopback, quint16(port));
    // The system completes the connection for a listening port, so this holds even before the
    // program has accepted it.
    return socket.waitForConnected(10000);
}

// Gives each test its own folder with a settings database and a filled data database, both as
// SQLite files under the names TDM uses. Files rather than memory matter here: the service reads
// the data on a connection of its own.
class OpacSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.values.workingFolder = dir.path();
        dm.setSettings(Database::openSqlite(dir.filePath(TDM::settingsFileName()), QStringLiteral("WWW")));
        dm.setData(Database::openSqlite(dir.filePath(TDM::dataFileName()), QStringLiteral("AAA")));
        MakeTable(prompter).createAndConvertDataTables(dm.data());
        fx::fill(dm.data());
        search::WordIndex::installChangeLog(dm.data());
    }

    // Declared first so that it is destroyed last: dm goes before it, and the databases are let go
    // before their folder is deleted.
    QTemporaryDir dir;
    TDM dm;
    test::RecordingPrompter prompter;
};

TEST_F(OpacSettingsTest, StoredInTheSettingsDatabaseOffByDefault)
{
    EXPECT_EQ(loadSettings(dm.settings()), Settings{});
    EXPECT_FALSE(Settings{}.enabled);
    const Settings chosen{true, 8123, QStringLiteral("127.0.0.1")};
    storeSettings(dm.settings(), chosen);
    EXPECT_EQ(loadSettings(dm.settings()), chosen);

    // A value edited by hand into something unusable falls back to the default.
    for (const char *port : {"0", "65536", "http", ""}) {
        // Written past storeSettings(), straight into the stored text. One below and one above the
        // range 1 to 65535, and a word in place of a number, all lead to 8080 on loading.
        appconfig::set(dm.settings(), QStringLiteral("OpacPort"), QString::fromLatin1(port));
        EXPECT_EQ(loadSettings(dm.settings()).port, 8080) << port;
    }
}

TEST(OpacSettingsCheck, PortAndAddressOfThisComputer)
{
    // The computer's addresses are passed in, so the outcome does not depend on where the test
    // runs.
    const QList<QHostAddress> own{QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("192.168.10.23"))};
    const struct {
        int port;
        const char *address;
        const char16_t *problem;  // a part of the message; null: usable
    } cases[] = {
        {8080, "0.0.0.0", nullptr},
        {1, "192.168.10.23", nullptr},
        {65535, " 127.0.0.1 ", nullptr},
        {0, "0.0.0.0", u"1 から 65535"},
        {65536, "0.0.0.0", u"1 から 65535"},
        {8080, "192.168.10.99", u"このパソコンのアドレスではありません"},
        {8080, "school-pc", u"IPアドレスではありません"},
        {8080, "", u"IPアドレスではありません"},
    };
    for (const auto &c : cases) {
        const QString problem = settingsProblem({true, c.port, QString::fromLatin1(c.address)}, own);
        if (!c.problem)
            EXPECT_TRUE(problem.isEmpty()) << c.port << ' ' << c.address << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf16(c.problem))) << c.port << ' ' << c.address << ": "
                                                                          << problem.toStdString();
    }
}

TEST_F(OpacSettingsTest, OnTheCatalogueStartsWithTheProgramAndSharesTheDesksData)
{
    const int port = freePort();
    ASSERT_GT(port, 0);
    storeSettings(dm.settings(), {true, port, QStringLiteral("127.0.0.1")});
    OpacService service;
    // The spy has to be there before the start, or a ready signal could pass unseen.
    QSignalSpy ready(&service, &OpacService::ready);
    startWithProgram(service, dm, prompter);
    ASSERT_TRUE(ready.wait(30000));
    const Started started = ready.first().first().value<Started>();
    ASSERT_TRUE(started.ok) << started.problem.toStdString();
    // The address ends in a slash, so the paths below are added without one.
    EXPECT_EQ(started.addresses, QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(port)});
    EXPECT_TRUE(service.isRunning());

    const QString base = started.addresses.first();
    const Served page = fetch(base);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<html")) << page.body.left(200).toStdString();
    const Served found = fetch(base + QStringLiteral("api/search?q=%E3%81%90%E3%82%8A"));
    EXPECT_TRUE(found.body.contains(QStringLiteral("ぐりとぐら").toUtf8())) << found.body.toStdString();
    // The desk lends on its own connection; the catalogue sees it.
    EXPECT_EQ(LoanStore(dm.data()).lend(fx::patronTexts()[5], {fx::Guri}, fx::today(), QDate(2027, 1, 26)).kind,
              LendResult::Lent);
    // The same running service must show the new loan, with no restart between. The due date of
    // 2027-01-26 becomes 1月26日 in the sentence for the pupil.
    const Served after = fetch(base + QStringLiteral("api/book?id=1"));
    EXPECT_EQ(QJsonDocument::fromJson(after.body).object().value(QStringLiteral("availability")).toString(),
              QStringLiteral("かしだし中（1月26日までに かえってきます）"));
    EXPECT_TRUE(prompter.entries.empty());

    // At the close nothing listens any more.
    service.stop();
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(listening(port));
}

// The catalogue the program serves takes a pupil's request as the console
// one does, and lets go of the data while a restore swaps its files.
TEST_F(OpacSettingsTest, TheProgramsCatalogueTakesRequestsAndLetsARestoreSwapTheData)
{
    const int port = freePort();
    ASSERT_GT(port, 0);
    storeSettings(dm.settings(), {true, port, QStringLiteral("127.0.0.1")});
    OpacService service;
    QSignalSpy ready(&service, &OpacService::ready);
    startWithProgram(service, dm, prompter);
    ASSERT_TRUE(ready.wait(30000));
    // Taken out of the spy, so that the next entry can only be the start after the swap.
    ASSERT_TRUE(ready.takeFirst().first().value<Started>().ok);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    QNetworkAccessManager net;
    QNetworkRequest post(QUrl(base + QStringLiteral("api/request")));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Book 1 is Guri. The card number is none of the fixture's pupils', and the request is
    // accepted all the same.
    QNetworkReply *reply = net.post(post, QByteArray(R"({"book": 1, "card": "10105"})"));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) {
        ASSERT_TRUE(done.wait(30000));
    }
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
    delete reply;
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM yoyakuReq WHERE Book_ID = 1 AND cardNo = '10105'"))
                  .scalar()
                  .toInt(),
              1);

    {
        // The connections must be closed by the time the constructor returns, because a real
        // restore would swap the files next. No event loop runs between it and the check.
        dataholders::Replacement swap;
        EXPECT_FALSE(listening(port));  // every connection to the data closed
    }
    // At the end of the scope the service starts again by itself and reports through ready, as at
    // the first start.
    ASSERT_TRUE(ready.wait(30000));
    EXPECT_TRUE(ready.takeFirst().first().value<Started>().ok);
    EXPECT_EQ(fetch(base).status, 200);
    service.stop();
    {
        // One stopped by the user stays stopped after a restore.
        dataholders::Replacement swap;
    }
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(listening(port));
}

TEST_F(OpacSettingsTest, OffNothingListens)
{
    const int port = freePort();
    ASSERT_GT(port, 0);
    // The port is free and the address usable, so only the switch keeps the catalogue off.
    storeSettings(dm.settings(), {false, port, QStringLiteral("127.0.0.1")});
    OpacService service;
    QSignalSpy ready(&service, &OpacService::ready);
    startWithProgram(service, dm, prompter);
    // Gives anything queued by startWithProgram() its chance to run, or the checks could pass too
    // early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_FALSE(listening(port));
    EXPECT_TRUE(prompter.entries.empty());
}

// Another program holds the port: told once, naming the port, and the
// program goes on (the start returned at once; nothing else waits on it).
TEST_F(OpacSettingsTest, ATakenPortIsToldOnceAndTheProgramGoesOn)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(kLoopback, 0));
    const int port = other.serverPort();
    storeSettings(dm.settings(), {true, port, QStringLiteral("127.0.0.1")});
    OpacService service;
    QSignalSpy ready(&service, &OpacService::ready);
    startWithProgram(service, dm, prompter);
    ASSERT_TRUE(ready.wait(30000));
    // ready comes after a failed start too; ok tells the two apart.
    EXPECT_FALSE(ready.first().first().value<Started>().ok);
    EXPECT_FALSE(service.isRunning());
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_EQ(prompter.entries[0].kind, test::RecordingPrompter::Entry::Warn);
    EXPECT_TRUE(prompter.entries[0].text.contains(QStringLiteral("ポート %1 は、ほかのプログラムが使っています").arg(port)))
        << prompter.entries[0].text.toStdString();
    // A later start that works tells nothing: the failure was told once.
    other.close();
    startWithProgram(service, dm, prompter);
    ASSERT_TRUE(ready.wait(30000));
    EXPECT_TRUE(ready.last().first().value<Started>().ok);
    EXPECT_EQ(prompter.entries.size(), 1u);
}

TEST(OpacQrSheet, LaidOutWithTheAddressAndTheWords)
{
    const QStringList addresses{QStringLiteral("http://192.168.10.23:8080/"), QStringLiteral("http://10.1.2.3:8080/")};
    // The first address goes into the code and the large type, further ones are only written out;
    // with no address there is no sheet.
    const auto sheet = qrSheet(addresses);
    ASSERT_TRUE(sheet);
    const report::Document doc = sheet->layout();
    ASSERT_EQ(doc.pageCount(), 1);
    const report::Page &page = doc.pages[0];
    ASSERT_EQ(page.withText(addresses[0]).size(), 1u);
    EXPECT_GE(static_cast<const report::TextObject *>(page.withText(addresses[0])[0]->object)->font().sizePt, 24);
    EXPECT_EQ(page.withText(QStringLiteral("タブレットで このコードを よみとってください")).size(), 1u);
    EXPECT_TRUE(doc.find(addresses[1]).has_value());
    EXPECT_FALSE(qrSheet({}).has_value());

    // Drawn by our renderer, each module of the code is where zint put it.
    const auto code = report::qrcode::encode(addresses[0]);
    ASSERT_TRUE(code);
    const auto modules = page.named(QStringLiteral("qr"));
    ASSERT_FALSE(modules.empty());
    // The finder patterns in three corners of a QR code have dark outer edges, so the union of the
    // drawn modules spans the whole code, and its width divided by code->size is one module.
    QRectF box;
    for (const report::Item *m : modules)
        box = box.united(m->rect);
    EXPECT_NEAR(box.width(), box.height(), 0.01);
    const int dpi = 150;
    const QImage image = report::renderPage(doc, 0, dpi);
    // Positions on the page are in millimetres: 150 dpi is about 5.9 dots for each.
    const double dotsPerMm = dpi / 25.4, module = box.width() / code->size;
    int wrong = 0;
    for (int y = 0; y < code->size; ++y)
        for (int x = 0; x < code->size; ++x) {
            // Samples the middle of a module, away from its edges. With modules of 2 mm, x = 3
            // lies 7 mm from the left edge of the box, about 41 dots.
            const QPointF at = (box.topLeft() + QPointF((x + 0.5) * module, (y + 0.5) * module)) * dotsPerMm;
            const bool dark = qGray(image.pixel(at.toPoint())) < 128;
            wrong += dark != code->dark(x, y);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(OpacQrSheet, TheCodeInThePdfReadsBackAsTheAddress)
{
    SORAMIRU_REQUIRE_TOOL("pdftoppm");
    SORAMIRU_REQUIRE_TOOL("zbarimg");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("qr.pdf"));
    const QString address = QStringLiteral("http://192.168.10.23:8080/");
    QString error;
    ASSERT_TRUE(writeQrSheet({address, QStringLiteral("http://10.1.2.3:8080/")}, pdf, &error)) << error.toStdString();
    // Printed on a plain office printer.
    ASSERT_FALSE(test::pdfPage(pdf, dir.filePath(QStringLiteral("page")), 100).isNull());
    // zbarimg puts the kind of code before the text. The list has a single entry, so the second
    // address has no code of its own on the sheet.
    EXPECT_EQ(test::zbarRead(dir.filePath(QStringLiteral("page.png"))), QStringList{QStringLiteral("QR-Code:") + address});
    // For a look at the page (the screenshots folder beside the binary).
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    // QFile::copy() does not overwrite, so the last run's file has to go first.
    QFile::remove(shots + QStringLiteral("/opac-qr.pdf"));
    QFile::copy(pdf, shots + QStringLiteral("/opac-qr.pdf"));
}

TEST_F(OpacSettingsTest, ThePanelShowsTheAddressAndAppliesAtOnce)
{
    const int port = freePort();
    ASSERT_GT(port, 0);
    // Declared before the dialog, so it is still there when the dialog deletes the panel that was
    // given its pointer.
    OpacService service;
    QDialog dialog;
    dialog.setWindowTitle(OpacSettingsPanel::caption());
    auto *layout = new QVBoxLayout(&dialog);
    auto *panel = new OpacSettingsPanel(dm, &service, prompter, &dialog);
    layout->addWidget(panel);
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &dialog), 0, Qt::AlignRight);
    auto *on = panel->findChild<QCheckBox *>();
    auto *portBox = panel->findChild<QSpinBox *>();
    auto *address = panel->findChild<QComboBox *>();
    // Found by its accessible name; changing that name in the panel breaks this test.
    QLabel *shown = nullptr;
    for (QLabel *l : panel->findChildren<QLabel *>())
        if (l->accessibleName() == u"タブレットで開くアドレス")
            shown = l;
    ASSERT_TRUE(on && portBox && address && shown);
    EXPECT_FALSE(on->isChecked());
    EXPECT_EQ(portBox->value(), 8080);

    address->setCurrentText(QStringLiteral("192.0.2.1"));  // a documentation address, never this PC's
    // store() returns the problem as text and leaves the stored settings as they were; an empty
    // result means they were taken.
    EXPECT_TRUE(panel->store().contains(QStringLiteral("このパソコンのアドレスではありません")));
    EXPECT_EQ(loadSettings(dm.settings()), Settings{});

    on->setChecked(true);
    portBox->setValue(port);
    address->setCurrentText(QStringLiteral("127.0.0.1"));
    // The address shown follows the boxes while they are edited, before anything is stored.
    EXPECT_EQ(shown->text(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QSignalSpy ready(&service, &OpacService::ready);
    EXPECT_EQ(panel->store(), QString());
    // The extra parentheses keep the macro from taking the commas in the braces for its own.
    EXPECT_EQ(loadSettings(dm.settings()), (Settings{true, port, QStringLiteral("127.0.0.1")}));
    ASSERT_TRUE(ready.wait(30000));
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(fetch(shown->text()).status, 200);

    // For a look: the panel as the settings window opens it, on a 1366×768 screen.
    dialog.show();
    dialog.adjustSize();
    QImage screen(1366, 768, QImage::Format_RGB32);
    screen.fill(QColor(0x3a, 0x6e, 0xa5));
    {
        QPainter p(&screen);
        const QPixmap shot = dialog.grab();
        p.drawPixmap((screen.width() - shot.width()) / 2, (screen.height() - shot.height()) / 2, shot);
    }
    EXPECT_LE(dialog.width(), 1366);
    EXPECT_LE(dialog.height(), 768);
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(screen.save(shots + QStringLiteral("/opac-settings.png")));

    on->setChecked(false);
    EXPECT_EQ(panel->store(), QString());
    // Storing with the switch off stops the service before store() returns; nothing is waited for
    // here.
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(listening(port));
}

}  // namespace
