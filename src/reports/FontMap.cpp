#include "reports/FontMap.h"

#include "reports/Report.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMutex>

namespace soramiru::report {

namespace {

// Full-width letters and spaces vary between spellings of the same name.
QString key(const QString &family)
{
    // NFKC turns full-width letters and the ideographic space into their plain forms, so "ＭＳ Ｐ明朝"
    // and "MS P明朝" both become "msp明朝". Table entries and look-ups must both pass through here to
    // meet.
    QString k = family.normalized(QString::NormalizationForm_KC).toLower();
    k.remove(u' ');
    return k;
}

// Gothic with proportional Latin, fixed-pitch gothic, proportional and fixed mincho.
const QStringList kGothic{QStringLiteral("IPAexGothic"), QStringLiteral("IPAPGothic"),
                          QStringLiteral("Noto Sans CJK JP")};
const QStringList kFixedGothic{QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                               QStringLiteral("Noto Sans Mono CJK JP")};
const QStringList kMincho{QStringLiteral("IPAexMincho"), QStringLiteral("IPAPMincho"),
                          QStringLiteral("Noto Serif CJK JP")};
const QStringList kFixedMincho{QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho"),
                               QStringLiteral("Noto Serif CJK JP")};

const QStringList &standIns(const QString &k)
{
    static const QHash<QString, const QStringList *> table{
        {key(QStringLiteral(u"メイリオ")), &kGothic},
        {key(QStringLiteral("Meiryo")), &kGothic},
        {key(QStringLiteral("Meiryo UI")), &kGothic},
        {key(QStringLiteral(u"ＭＳ Ｐゴシック")), &kGothic},
        {key(QStringLiteral("MS PGothic")), &kGothic},
        {key(QStringLiteral(u"ＭＳ ＵＩ Gothic")), &kGothic},
        {key(QStringLiteral(u"ＭＳ ゴシック")), &kFixedGothic},
        {key(QStringLiteral("MS Gothic")), &kFixedGothic},
        {key(QStringLiteral(u"ＭＳ Ｐ明朝")), &kMincho},
        {key(QStringLiteral("MS PMincho")), &kMincho},
        {key(QStringLiteral(u"ＭＳ 明朝")), &kFixedMincho},
        {key(QStringLiteral("MS Mincho")), &kFixedMincho},
    };
    const auto it = table.constFind(k);
    // A family that is not in the table is drawn in proportional gothic.
    return it != table.constEnd() ? **it : kGothic;
}

}  // namespace

namespace {

QMutex mutex;
QHash<QString, QString> cache;
QStringList onlyFamilies;  // set by useOnlyFontFiles

bool available(const QString &family)
{
    // Reads onlyFamilies without taking the mutex, so the caller must hold it. The mutex is not
    // recursive: locking it again here would hang resolveFontFamily().
    return onlyFamilies.isEmpty() ? QFontDatabase::hasFamily(family) : onlyFamilies.contains(family);
}

}  // namespace

QString resolveFontFamily(const QString &family)
{
    QMutexLocker lock(&mutex);
    const auto hit = cache.constFind(family);
    if (hit != cache.constEnd())
        return *hit;

    QString chosen = family;
    if (family.isEmpty() || !available(family)) {
        chosen = onlyFamilies.isEmpty() ? QStringLiteral("IPAexGothic") : onlyFamilies.constFirst();
        for (const QString &candidate : standIns(key(family))) {
            if (available(candidate)) {
                chosen = candidate;
                break;
            }
        }
    }
    // Stored under the name as spelled, not under key(), so two spellings of one family are
    // resolved separately.
    cache.insert(family, chosen);
    return chosen;
}

bool useOnlyFontFiles(const QStringList &files)
{
    QStringList families;
    bool loaded = true;
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0)
            loaded = false;
        else
            families += QFontDatabase::applicationFontFamilies(id);
    }
    QMutexLocker lock(&mutex);
    // Families from the files that did load are used even when another file failed and the answer
    // is false. An empty list puts the choice back to the system's fonts.
    onlyFamilies = families;
    cache.clear();
    return loaded && !families.isEmpty();
}

QStringList addFontFolder(const QString &folder)
{
    QStringList families;
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
            // Qt's FreeType engine opens files by their 8-bit name, which on
            // Windows cannot name a folder outside the code page: read here.
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                id = QFontDatabase::addApplicationFontFromData(f.readAll());
        }
        if (id >= 0)
            families += QFontDatabase::applicationFontFamilies(id);
    }
    if (!families.isEmpty()) {
        // Choices made before the folder's fonts were there may now differ.
        QMutexLocker lock(&mutex);
        cache.clear();
    }
    return families;
}

QStringList addShippedFonts()
{
    return addFontFolder(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts")));
}

bool haveAnyFont()
{
    // Not the list of families: some platforms list generic names with no
    // file behind them. A font that cannot be loaded is drawn by a stand-in
    // of Qt's that has no family.
    return !QFontInfo(QFont(resolveFontFamily(QString()))).family().isEmpty();
}

QString noFontMessage()
{
    return QStringLiteral(u"帳票の文字を描くフォントがこのコンピュータにありません。\n"
                          u"ソラミルをインストールし直すか、日本語のフォントを入れてください。");
}

QFont makeFont(const FontSpec &font)
{
    QFont f(resolveFontFamily(font.family));
    // Qt rejects a point size of zero or less, so such a size becomes 1 point.
    f.setPointSizeF(font.sizePt > 0 ? font.sizePt : 1);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

}  // namespace soramiru::report
