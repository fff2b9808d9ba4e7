// 「校内OPACの設定」: the settings as stored and checked, and the QR code
// sheet read back by a reader.

#include "opac/OpacFixture.h"

#include "reports/ExternalTools.h"
#include "support/RecordingPrompter.h"

#include "core/schema/AppConfig.h"
#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"
#include "opac/OpacQrSheet.h"
#include "opac/OpacSettings.h"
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
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace soramiru;
using namespace soramiru::opac;
namespace fx = soramiru::test::opacfixture;

namespace {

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
        appconfig::set(dm.settings(), QStringLiteral("OpacPort"), QString::fromLatin1(port));
        EXPECT_EQ(loadSettings(dm.settings()).port, 8080) << port;
    }
}

TEST(OpacSettingsCheck, PortAndAddressOfThisComputer)
{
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

TEST(OpacQrSheet, LaidOutWithTheAddressAndTheWords)
{
    const QStringList addresses{QStringLiteral("http://192.168.10.23:8080/"), QStringLiteral("http://10.1.2.3:8080/")};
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
    QRectF box;
    for (const report::Item *m : modules)
        box = box.united(m->rect);
    EXPECT_NEAR(box.width(), box.height(), 0.01);
    const int dpi = 150;
    const QImage image = report::renderPage(doc, 0, dpi);
    const double dotsPerMm = dpi / 25.4, module = box.width() / code->size;
    int wrong = 0;
    for (int y = 0; y < code->size; ++y)
        for (int x = 0; x < code->size; ++x) {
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
    EXPECT_EQ(test::zbarRead(dir.filePath(QStringLiteral("page.png"))), QStringList{QStringLiteral("QR-Code:") + address});
    // For a look at the page (the screenshots folder beside the binary).
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    QFile::remove(shots + QStringLiteral("/opac-qr.pdf"));
    QFile::copy(pdf, shots + QStringLiteral("/opac-qr.pdf"));
}

}  // namespace
