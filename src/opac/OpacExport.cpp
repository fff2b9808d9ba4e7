#include "opac/OpacExport.h"

#include "core/platform/Files.h"
#include "search/BookSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace soramiru::opac {

namespace {

const QString kDataFile = QStringLiteral("catalogue-data.js");

// The page's files as the server has them, and those only the export has.
struct Copied {
    const char *name, *resource;
};
constexpr Copied kCopied[] = {
    {"style.css", ":/opac/web/style.css"},
    {"app.js", ":/opac/web/app.js"},
    {"icon.svg", ":/opac/web/icon.svg"},
    {"export.js", ":/opac/web/export.js"},
    {"export.css", ":/opac/web/export.css"},
};

QByteArray resource(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The server's page, with its own files named relative to it (a file:// page
// has no "/" of its own) and the export's scripts before app.js. The policy
// is the server's, as far as a meta element can carry it.
QByteArray exportedIndex()
{
    QString html = QString::fromUtf8(resource(QStringLiteral(":/opac/web/index.html")));
    static const QRegularExpression rooted(QStringLiteral(R"(((?:href|src)=")/([A-Za-z0-9_.-]+"))"));
    html.replace(rooted, QStringLiteral("\\1\\2"));
    html.replace(QStringLiteral("<script src=\"app.js\""),
                 QStringLiteral("<script src=\"%1\" defer></script>\n<script src=\"export.js\" defer></script>\n"
                                "<script src=\"app.js\"")
                     .arg(kDataFile));
    html.replace(QStringLiteral("<link rel=\"stylesheet\" href=\"style.css\">"),
                 QStringLiteral("<link rel=\"stylesheet\" href=\"style.css\">\n<link rel=\"stylesheet\" href=\"export.css\">"));
    html.replace(QStringLiteral("<meta charset=\"utf-8\">"),
                 QStringLiteral("<meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" content=\""
                                "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                "base-uri 'none'; form-action 'none'\">"));
    return html.toUtf8();
}

// SQLite's UPPER, which the word search compares with: ASCII letters only.
QString asciiUpper(QString s)
{
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

// Each character the page takes as kana, as the reading search folds it.
QJsonObject kanaTable()
{
    QJsonObject table;
    const auto add = [&](char16_t from, char16_t to) {
        for (char16_t u = from; u <= to; ++u) {
            const QString c(QChar{u});
            const QString key = search::readingKey(c);
            if (key != c)
                table.insert(c, key);
        }
    };
    add(0x3041, 0x3096);
    add(0x30A1, 0x30FA);
    add(0x30FC, 0x30FC);
    add(0xFF66, 0xFF9F);
    return table;
}

QString asOfText(const QDateTime &t)
{
    return QStringLiteral("%1年%2月%3日 %4").arg(t.date().year()).arg(t.date().month()).arg(t.date().day())
        .arg(t.time().toString(QStringLiteral("HH:mm")));
}

QByteArray compact(const QJsonValue &v)
{
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    // A lone value: written as the one element of an array, unwrapped.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// The first pages of a list the server reads a page at a time: its books'
// numbers (with "times" for the most read) and its total.
QByteArray listOf(const std::function<QJsonObject(int)> &pageOf)
{
    QJsonArray ids, times;
    int total = 0;
    for (int page = 1;; ++page) {
        const QJsonObject answer = pageOf(page);
        total = answer.value(QStringLiteral("total")).toInt();
        for (const QJsonValue &b : answer.value(QStringLiteral("books")).toArray()) {
            ids << b.toObject().value(QStringLiteral("id"));
            if (b.toObject().contains(QStringLiteral("times")))
                times << b.toObject().value(QStringLiteral("times"));
        }
        if (page >= answer.value(QStringLiteral("pages")).toInt() || page >= Limits::kMaxPage)
            break;
    }
    QJsonObject list{{QStringLiteral("total"), total}, {QStringLiteral("ids"), ids}};
    if (!times.isEmpty())
        list.insert(QStringLiteral("times"), times);
    return compact(list);
}

// The whole catalogue as one script setting a global. Books are rows of
// values under one list of field names: 100,000 books repeat no key.
QByteArray catalogueData(CatalogueQuery &query, const QDateTime &asOf, int *count)
{
    QStringList fields;
    QByteArray rows, searched;
    rows.reserve(1 << 20);
    std::map<QString, std::vector<std::pair<double, qint64>>> classes;
    int n = 0;
    query.everyBook([&](const ShownBook &b) {
        QJsonArray row;
        for (const QString &f : fields)
            row << b.page.value(f);
        for (auto it = b.page.begin(); it != b.page.end(); ++it)
            if (!fields.contains(it.key())) {
                fields << it.key();
                row << it.value();
            }
        const qint64 id = qint64(b.page.value(QStringLiteral("id")).toDouble());
        rows += (n ? "," : "") + compact(row) + '\n';
        searched += (n ? "," : "")
                    + compact(QJsonArray{asciiUpper(b.words), b.titleReading, b.authorReading}) + '\n';
        if (b.ndc && *b.ndc >= 0 && *b.ndc < 1000)
            classes[QString::number(int(*b.ndc / 100))].push_back({*b.ndc, id});
        if (b.picture)
            classes[kPictureBooks].push_back({0, id});
        ++n;
    });
    *count = n;
    QJsonObject lists;
    for (auto &[cls, books] : classes) {
        // As classList orders them: by NDC, then by number.
        std::stable_sort(books.begin(), books.end());
        QJsonArray ids;
        for (const auto &b : books)
            ids << b.second;
        lists.insert(cls, ids);
    }
    QByteArray out = "// The pupils' catalogue as of the export: book fields and counts only.\n"
                     "window.SORAMIRU_CATALOGUE = {\n";
    out += "\"asOf\":" + compact(asOf.toString(Qt::ISODate)) + ",\n";
    out += "\"asOfText\":" + compact(asOfText(asOf)) + ",\n";
    out += "\"limits\":" + compact(QJsonObject{{QStringLiteral("pageSize"), Limits::kPageSize},
                                              {QStringLiteral("maxPage"), Limits::kMaxPage},
                                              {QStringLiteral("maxQuery"), Limits::kMaxQuery}})
           + ",\n";
    out += "\"kana\":" + compact(kanaTable()) + ",\n";
    out += "\"fields\":" + compact(QJsonArray::fromStringList(fields)) + ",\n";
    out += "\"books\":[\n" + rows + "],\n";
    out += "\"searched\":[\n" + searched + "],\n";
    out += "\"classes\":" + compact(lists) + ",\n";
    out += "\"new\":" + listOf([&](int page) { return query.newBooks(page); }) + ",\n";
    out += "\"popular\":" + listOf([&](int page) { return query.popular(page); }) + "\n";
    out += "};\n";
    return out;
}

// A folder an export may take the place of: none yet, an empty one, or an
// earlier export. Anything else is somebody's folder.
bool replaceable(const QString &folder, QString *why)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return true;
    if (!info.isDir()) {
        *why = QStringLiteral("%1 はフォルダではありません。").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const QDir dir(folder);
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return true;
    if (dir.exists(kDataFile) && dir.exists(QStringLiteral("index.html")))
        return true;
    *why = QStringLiteral("%1 にはほかのファイルがあります。空のフォルダか、前に書き出したフォルダを指定してください。")
               .arg(QDir::toNativeSeparators(folder));
    return false;
}

}  // namespace

QStringList exportedFiles()
{
    QStringList names{QStringLiteral("index.html"), kDataFile};
    for (const Copied &c : kCopied)
        names << QString::fromLatin1(c.name);
    return names;
}

ExportResult exportCatalogue(CatalogueQuery &query, const QString &folder, const ExportOptions &options)
{
    ExportResult result;
    const QFileInfo target(QFileInfo(folder).absoluteFilePath());
    const QString parent = target.absolutePath();
    const QString name = target.fileName();
    const QString part = QDir(parent).filePath(name + QStringLiteral(".part"));
    const QString old = QDir(parent).filePath(name + QStringLiteral(".old"));
    auto fail = [&](const QString &why) {
        platform::removeFolder(part);
        result.error = why;
        return result;
    };
    if (name.isEmpty())
        return fail(QStringLiteral("書き出すフォルダを指定してください。"));
    if (!replaceable(target.filePath(), &result.error))
        return result;
    // What an export cut short by a power cut left behind.
    QString why;
    if (!platform::removeFolder(part, &why) || !platform::removeFolder(old, &why))
        return fail(why);
    if (!QDir().mkpath(parent) || !QDir().mkdir(part))
        return fail(QStringLiteral("%1 を作れませんでした。").arg(QDir::toNativeSeparators(part)));

    QList<std::pair<QString, QByteArray>> files;
    files << std::pair{QStringLiteral("index.html"), exportedIndex()};
    for (const Copied &c : kCopied) {
        const QByteArray bytes = resource(QString::fromLatin1(c.resource));
        if (bytes.isEmpty())
            return fail(QStringLiteral("%1 がプログラムにありません。").arg(QLatin1String(c.name)));
        files << std::pair{QString::fromLatin1(c.name), bytes};
    }
    files << std::pair{kDataFile, catalogueData(query, options.asOf, &result.books)};
    for (const auto &[file, bytes] : files) {
        QFile out(QDir(part).filePath(file));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
            return fail(QStringLiteral("%1 に書けませんでした。（%2）").arg(QDir::toNativeSeparators(out.fileName()), out.errorString()));
        out.close();
        result.bytes += bytes.size();
        if (options.wrote && !options.wrote(file))
            return fail(QStringLiteral("書き出しを途中でやめました。"));
    }

    // The swap: the earlier export steps aside, the new one takes its name.
    const bool hadOld = target.exists();
    if (hadOld && !platform::replaceFile(target.filePath(), old, &why))
        return fail(why);
    if (!platform::replaceFile(part, target.filePath(), &why)) {
        if (hadOld)
            platform::replaceFile(old, target.filePath());
        return fail(why);
    }
    // The earlier export held open by another program stays as name.old; the
    // next export clears it.
    platform::removeFolder(old);
    result.ok = true;
    return result;
}

}  // namespace soramiru::opac
