/*
 * Picks a sentence for the user from the error's code and text, and puts the engine's own text
 * below it.
 */
#include "core/db/EngineMessage.h"

namespace soramiru {

namespace {

// SQLite's result codes and PostgreSQL's SQLSTATE classes, as the drivers
// give them in nativeErrorCode().
bool diskFull(const QSqlError &e, const QString &text)
{
    const QString code = e.nativeErrorCode();
    // The text is searched as well, so a full disk is recognised even when the code is a different
    // one.
    return code == u"13" || code == u"53100" || text.contains(u"disk is full", Qt::CaseInsensitive)
           || text.contains(u"No space left on device", Qt::CaseInsensitive);
}

bool heldByAnother(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    return code == u"5" || code == u"6" || code == u"55P03" || code == u"40P01";
}

QString sentence(const QSqlError &e, const QString &text)
{
    // Tested first, so an error that fits both cases is reported as a full disk.
    if (diskFull(e, text))
        return QStringLiteral("ディスクがいっぱいで、データを書き込めませんでした。ディスクの空きを作ってから、もう一度してください。");
    if (heldByAnother(e))
        return QStringLiteral("ほかのコンピュータか画面がデータを使っていたので、操作できませんでした。少し待ってから、もう一度してください。");
    return QStringLiteral("データベースの操作が出来ませんでした。");
}

}  // namespace

QString engineMessage(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    const QString first = sentence(error, text);
    // An error without text gives the sentence alone, with no line break after it.
    return text.isEmpty() ? first : first + u'\n' + text;
}

}  // namespace soramiru
