/*
 * Lets the user name the folder of the PostgreSQL tools and shows at once which pg_dump that
 * choice leads to. Typing only refreshes the display; the setting changes when the owner of the
 * panel calls store. registerPgToolsPanel must run before the settings window is built, because
 * that window reads the list of panels in its constructor.
 */
#include "core/widgets/PgToolsPanel.h"

#include "core/backup/PgTools.h"
#include "core/platform/PostgresTools.h"
#include "core/schema/AppConfig.h"

#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace soramiru {

PgToolsPanel::PgToolsPanel(TDM &dm, QWidget *parent) : SettingsPanel(parent), dm_(dm)
{
    auto *form = new QFormLayout(this);
    folder_ = new QLineEdit(
        QDir::toNativeSeparators(appconfig::get(dm_.settings(), QString::fromLatin1(backup::pgtools::kFolderSetting))),
        this);
    folder_->setAccessibleName(QStringLiteral("pg_dump のフォルダ"));
    folder_->setAttribute(Qt::WA_InputMethodEnabled, false);
    folder_->setMinimumWidth(320);
    form->addRow(QStringLiteral("pg_dump のフォルダ"), folder_);
    auto *hint = new QLabel(QStringLiteral("空欄のときは、このプログラムのフォルダ、PATH、PostgreSQL のインストール先から探します。"), this);
    hint->setWordWrap(true);
    form->addRow(hint);
    found_ = new QLabel(this);
    found_->setAccessibleName(QStringLiteral("使う pg_dump"));
    found_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("使う pg_dump"), found_);
    connect(folder_, &QLineEdit::textChanged, this, &PgToolsPanel::showFound);
    // The folder was filled in before the signal was connected, so the first search has to be
    // started by hand.
    showFound();
}

void PgToolsPanel::showFound()
{
    const QString path = platform::findPostgresTool(QStringLiteral("pg_dump"), folder_->text());
    found_->setText(path.isEmpty() ? QStringLiteral("見つかりません") : QDir::toNativeSeparators(path));
}

QString PgToolsPanel::store()
{
    // The field shows native separators, the setting keeps forward slashes: on Windows C:\pg\bin
    // is stored as C:/pg/bin.
    return backup::pgtools::store(dm_.settings(), QDir::fromNativeSeparators(folder_->text().trimmed()));
}

void registerPgToolsPanel()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    addSettingsPanel({PgToolsPanel::caption(), [](TDM &dm, QWidget *parent) { return new PgToolsPanel(dm, parent); }});
}

}  // namespace soramiru
