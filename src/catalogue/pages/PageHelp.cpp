/*
 * Holds two explanatory pages as HTML text and saves them as files that a browser can open. Both
 * page functions put a title into the shared head and append their own body; the two writers pass
 * the result to one local function, which picks the folder, writes the file and answers its path.
 */
#include "catalogue/pages/PageHelp.h"

#include "core/AppError.h"

#include <QDir>
#include <QFile>

namespace soramiru::help {

namespace {

// %1 stands in both the title element and the heading, and a single arg call fills both. The body
// is appended after that call, so a percent sign in it would not be taken for a placeholder.
const QString kHead = QStringLiteral(
    u"<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>%1</title>\n"
    u"<style>body{font-family:sans-serif;max-width:46em;margin:2em auto;line-height:1.7}h1{font-size:1.4em}"
    u"h2{font-size:1.1em;border-bottom:1px solid #999}code{background:#eee;padding:0 .2em}</style>\n"
    u"</head><body>\n<h1>%1</h1>\n");

// An existing file of the same name is replaced, so repeated calls leave one file per page. A file
// that cannot be opened throws AppError with the path in its text.
QString write(const QString &folder, const QString &name, const QString &html)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral(u"説明のページを書き込めませんでした：") + path);
    // UTF-8 has to match the charset declared in kHead, or the Japanese text would be garbled in
    // the browser.
    file.write(html.toUtf8());
    return path;
}

}  // namespace

QString dataExchangeHelpHtml()
{
    return kHead.arg(QStringLiteral(u"書誌データの入出力について")) + QStringLiteral(uR"(
<h2>分担して入力した図書データの併合</h2>
<p>別のパソコンで入力した図書データを、このパソコンの図書データに併せます。相手のデータフォルダにあるデータベースファイル（data.sqlite）を選んでください。</p>
<ul><li><b>追加のみ</b>：こちらに無い図書番号の図書だけを加えます。</li>
<li><b>更新及び追加</b>：同じ図書番号の図書は相手のデータで書き換え、無い図書は加えます。</li></ul>
<h2>CSV・TSVデータの出力と読込</h2>
<p>出力では図書番号の範囲を指定し、1行目に項目名、2行目から1冊ずつ書き出します。文字コードはShift-JIS（CP932）、改行はCR LFです。</p>
<p>読込では1行目を項目名として読み飛ばし、1列目の図書番号が登録済みならその図書を書き換え、無ければ追加します。項目は出力と同じ順に並べてください。</p>
<p>表計算ソフトで保存すると、ISBNが指数表示（9.78E+12 など）になることがあります。ISBN列は数値（または文字列）にして保存してください。</p>
<h2>MARCデータ・他社ソフトのCSV</h2>
<p>「MARCデータの読込み」はタブ区切りのMARCテキストを、隠しボタンの「CSVデータ読込２」は他社の図書館ソフトから出力したCSVを読み込みます。</p>
<p>読み込みの前には、必ずデータのバックアップを取ってください。</p>
</body></html>
)");
}

QString stockCheckHelpHtml()
{
    return kHead.arg(QStringLiteral(u"図書点検の説明")) + QStringLiteral(uR"(
<ol>
<li><b>① 点検初期化</b>：すべての図書の点検フラグを消します。点検を始める前に一度だけ行います。</li>
<li><b>② 点検データの読み込み</b>：棚の図書をバーコードリーダで読んだデータを読み込み、読んだ図書に「確認」の印を付けます。
 <ul><li>この画面の「点検読取」の欄でバーコードリーダを使えば、1冊ずつその場で確認できます（確認・点検済み・未登録・貸出中を表示し、音でも知らせます）。</li>
 <li>ハンディスキャナのデータは、CSVまたはタブ区切り（項目 <code>BOOK_ID</code> と <code>SNo</code>、見出し行は有っても無くても可）、または1行に1つの図書番号を書いたテキストファイルを読み込めます。</li></ul></li>
<li><b>③ 選択</b>：貸出中・未確認・確認済み・廃棄などの一覧を表示し、印刷やエクセル出力ができます。</li>
</ol>
<p>見つからなかった図書（未確認図書）は、「一括図書削除」のページでまとめて削除できます。削除の前には必ずバックアップを取ってください。</p>
</body></html>
)");
}

QString writeDataExchangeHelp(const QString &folder)
{
    return write(folder, QStringLiteral("data-exchange-help.html"), dataExchangeHelpHtml());
}

QString writeStockCheckHelp(const QString &folder)
{
    return write(folder, QStringLiteral("stock-check-help.html"), stockCheckHelpHtml());
}

}  // namespace soramiru::help
