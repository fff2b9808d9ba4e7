/*
 * Keeps the help page as one HTML string and writes it out under a fixed name, so a later call
 * replaces the earlier copy in the same folder.
 */
#include "catalogue/HelpDocument.h"

#include "core/AppError.h"

#include <QDir>
#include <QFile>

namespace soramiru::help {

QString lookupHelpHtml()
{
    // In a raw string the quotes and line breaks reach the page as typed. The charset named in the
    // head has to agree with the toUtf8 in writeLookupHelp, or the browser shows garbled Japanese.
    return QStringLiteral(uR"(<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8"><title>図書の引当説明</title>
<style>body{font-family:sans-serif;max-width:46em;margin:2em auto;line-height:1.7}h1{font-size:1.4em}h2{font-size:1.1em;border-bottom:1px solid #999}</style>
</head><body>
<h1>図書の引当説明</h1>
<p>「引当」とは、図書のISBNコードから書名・著作者・出版社などを調べて、図書登録の画面の空いている欄に自動で入れることです。</p>
<h2>使い方</h2>
<ol>
<li>「新規登録 F2」を押すと、次の図書番号の新しい図書ができます。</li>
<li>ISBNの欄で、本の裏表紙のISBNバーコード（978で始まる方）をバーコードリーダで読むか、数字を入力してEnterを押します。ハイフンは入れても入れなくてもかまいません。10桁のISBNは自動で13桁になります。</li>
<li>選んである「ISBNの検索先」から図書の情報を調べ、空いている欄だけに入れます。すでに入力した欄は書き換えません。</li>
<li>分類・保管場所・購入財源・価格などを確かめて、「書　込 F4」で保存します。</li>
</ol>
<h2>ISBNの検索先</h2>
<ul>
<li><b>国会図書</b>：国立国会図書館のNDLサーチで調べます。</li>
<li><b>楽天book</b>：楽天ブックスで調べます。価格や内容紹介が入ることがあります。</li>
<li><b>国会+楽天</b>／<b>楽天+国会</b>：先に書いた方で調べ、足りない欄をもう一方で補います。</li>
<li><b>日書連MARC</b>：インストールしたMARCデータベースで調べます。</li>
</ul>
<h2>見つからないとき</h2>
<p>ISBNコードが無い本や見つからない本は、「書名検索」のボタンで書名から探せます。それでも見つからないときは、手で入力してください。インターネットにつながっていないときも、手で入力すれば登録できます。</p>
</body></html>
)");
}

QString writeLookupHelp(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    const QString path = QDir(dir).filePath(QStringLiteral("lookup-help.html"));
    QFile file(path);
    // Opening does not create missing folders, so a folder that does not exist ends here too, with
    // the path in the message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral(u"説明のページを書き込めませんでした：") + path);
    file.write(lookupHelpHtml().toUtf8());
    return path;
}

}  // namespace soramiru::help
