/*
 * Carries out a backup or a restore that the user asked for and reports the outcome through the
 * prompter. Both refuse what cannot work first: a backup then settles its destination folder
 * before the copy or dump, while a restore inspects the backup and gets a yes before the data is
 * replaced. onServer() picks between the server and local routines, and the connection settings
 * are read again from the head row at each use. The chosen target and method are kept in that same
 * row.
 */
#include "core/backup/BackupAction.h"

#include "core/startup/HeadRow.h"

#include <QDir>

namespace soramiru::backup {

QString countsText(const Counts &c)
{
    // A negative count stands for unknown and shows as a dash, while zero is a real count: books
    // 1200 and patrons -1 give "図書 1200 冊、利用者 ― 人".
    auto n = [](qint64 v) { return v < 0 ? QStringLiteral("―") : QString::number(v); };
    return QStringLiteral("図書 %1 冊、利用者 %2 人、貸出記録 %3 件、予約 %4 件")
        .arg(n(c.books), n(c.patrons), n(c.loans), n(c.reservations));
}

QString BackupAction::dataFolder() const
{
    QString folder = QDir::fromNativeSeparators(dm_.values.dataFolder);
    // execute() takes the last part of this path as a folder name, which a trailing slash would
    // make empty. The size check keeps a bare "/" whole.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return QDir::toNativeSeparators(folder);
}

QString BackupAction::sourceText() const
{
    if (onServer()) {
        const ServerSettings s = server();
        return QStringLiteral("サーバ %1:%2 のデータベース %3").arg(s.host).arg(s.port).arg(s.database);
    }
    return dataFolder();
}

ServerSettings BackupAction::server() const
{
    return headrow::server(headrow::read(dm_.settings()));
}

bool BackupAction::execute(const QString &destination, const QString &target, Method method, const Progress &progress)
{
    if (const auto problem = destinationProblem(destination, target)) {
        prompter_.warn(*problem);
        return false;
    }
    if (!dm_.hasData()) {
        prompter_.warn(QStringLiteral("データベースが開かれていません。"));
        return false;
    }
    // Only a local backup copies out of the data folder, so only there can source and destination
    // overlap.
    if (!onServer()) {
        if (const auto problem = overlapProblem(destination, dataFolder())) {
            prompter_.warn(*problem);
            return false;
        }
    }
    // The subfolder an earlier overwriting backup would have left: with data in D:/lib/data and
    // destination E:/bk, the question below comes only if E:/bk/data exists.
    const QString folder = onServer() ? server().database : QFileInfo(dataFolder()).fileName();
    QString dest = destination;
    if (method == Method::Overwrite) {
        if (QDir(QDir(destination).filePath(folder)).exists()
            && prompter_.ask(QStringLiteral("保存先には前回のバックアップがあります。\n上書きしてよろしいですか？"))
                   != Answer::Yes)
            return false;
    } else {
        // A time-stamped backup never goes over another one (a second in the
        // same minute, or the copy a restore kept).
        const QFileInfo wanted(destination);
        // The claimed folder may be named differently from the wanted one, so the backup and the
        // closing message must both use dest.
        dest = claimNewFolder(wanted.absolutePath(), wanted.fileName());
        if (dest.isEmpty()) {
            prompter_.warn(QStringLiteral("保存先のフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(destination)));
            return false;
        }
    }

    const Outcome o = onServer() ? backupServer(dm_.data(), server(), dest)
                                 : backupLocal(dm_.data(), dm_.values.dataFolder, dest, progress);
    if (!o.ok) {
        prompter_.warn(o.cancelled ? o.error
                                   : QStringLiteral("データのバックアップができませんでした。\n%1").arg(o.error));
        return false;
    }
    prompter_.inform(QStringLiteral("データのバックアップは終わりました。\n保存先は　%1　のフォルダの中です。")
                         .arg(QDir::toNativeSeparators(dest)));
    return true;
}

BackupAction::Restored BackupAction::restore(const QString &backupFolder, const QString &keepTarget)
{
    const BackupInfo info = inspect(backupFolder);
    if (!info.ok) {
        prompter_.warn(info.error);
        return Restored::No;
    }
    // A dump goes back only to a server and a folder copy only to local data; a mismatch either
    // way stops here, before any question.
    if (info.isDump != onServer()) {
        prompter_.warn(onServer() ? QStringLiteral("このバックアップはローカルのデータです。サーバには戻せません。")
                                  : QStringLiteral("このバックアップはサーバのデータです。ローカルのデータには戻せません。"));
        return Restored::No;
    }
    auto confirm = [&](const Counts &counts) {
        const QString question =
            QStringLiteral("%1 に取ったバックアップ（%2）にデータを戻します。\n\n今のデータは %3 の中に保存してから戻します。\nよろしいですか？")
                .arg(info.taken.toString(QStringLiteral("yyyy/MM/dd hh:mm")), countsText(counts),
                     QDir::toNativeSeparators(keepTarget));
        return prompter_.ask(question, AskButtons::YesNo, Tone::Warning) == Answer::Yes;
    };

    Outcome o;
    if (onServer()) {
        if (!confirm(info.counts))
            return Restored::No;
        o = restoreServer(dm_.data(), server(), backupFolder, keepTarget, prompter_);
    } else {
        // Asked with the counts of the very copy that goes in, once it is ready.
        std::unique_ptr<Database> data = dm_.takeData();
        o = restoreLocal(data, dm_.values.dataFolder, backupFolder, keepTarget, prompter_, dm_.dataUse(),
                         QDateTime::currentDateTime(), confirm);
        // Handed back before the outcome is looked at, so a cancelled or failed restore also
        // returns the database to dm_.
        dm_.setData(std::move(data));
    }
    // Tested ahead of ok, or the user's own "no" would be reported as a failed restore.
    if (o.cancelled)
        return Restored::No;
    if (o.restoredButNotUpgraded) {
        // Not a failure that changed nothing: the old data is now only in the kept copy.
        prompter_.warn(QStringLiteral("データを復元しました。\n%1\n\n復元の前のデータは　%2　に保存してあります。\n"
                                      "このプログラムを終わらせて、起動し直してください。")
                           .arg(o.error, QDir::toNativeSeparators(o.folder)));
        return Restored::ButNotUpgraded;
    }
    if (!o.ok) {
        QString text = QStringLiteral("データを復元できませんでした。\n%1").arg(o.error);
        if (!o.folder.isEmpty())
            text += QStringLiteral("\n\n復元の前のデータは　%1　に保存してあります。").arg(QDir::toNativeSeparators(o.folder));
        prompter_.warn(text);
        return Restored::No;
    }
    prompter_.inform(QStringLiteral("データを復元しました。（%1）\n復元前のデータは　%2　に保存しました。")
                         .arg(countsText(o.counts), QDir::toNativeSeparators(o.folder)));
    return Restored::Yes;
}

void BackupAction::load(Database &settings, QString &target, Method &method)
{
    const QVariantMap head = headrow::read(settings);
    target = head.value(QStringLiteral("pathname2")).toString();
    // A missing or unreadable value converts to 0 and so means TimeStamped, the method that
    // overwrites nothing.
    method = head.value(QStringLiteral("pm10")).toInt() == 1 ? Method::Overwrite : Method::TimeStamped;
}

void BackupAction::store(Database &settings, const QString &target, Method method)
{
    // The method is saved as its enum number and load() looks for 1, so renumbering Method would
    // change what saved rows mean.
    headrow::write(settings, {{QStringLiteral("PathName2"), target}, {QStringLiteral("PM10"), static_cast<int>(method)}});
}

}  // namespace soramiru::backup
