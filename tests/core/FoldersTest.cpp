/*
 * Exercises folder creation and recursive copying on real files inside temporary directories. The
 * copy tests share a fixture that builds a small source tree, and an observer that answers the
 * overwrite questions and logs progress. Each test runs the copy first, then compares what is on
 * disk with what the observer recorded. In these cases copyFolder answers true even when cancelled
 * or when nothing was copied, and false when the target cannot be created.
 */
#include "core/platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace soramiru;

namespace {

// Creates the parent folders first, since opening a file for writing does not. A failed ASSERT
// leaves just this helper, and needs it to return void.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The marker text keeps a file that cannot be opened from looking like an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sorted by name, so that lists compare the same whatever order the file system gives.
QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Answers overwrite questions by file name (No when not listed) and records
// every call; cancelAfter stops the copy once that many files are done.
class RecordingObserver final : public CopyObserver {
public:
    void step(qint64 done, qint64 total, const QString &) override { progressCalls.emplace_back(int(done), int(total)); }
    // The answer is looked up by bare file name, so two files of one name in different folders
    // would share it.
    OverwriteAnswer askOverwrite(const QString &file) override
    {
        const QString name = QFileInfo(file).fileName();
        asked.append(name);
        return answers.value(name, OverwriteAnswer::No);
    }
    // The count comes from the last step call, so nothing is cancelled before the first one. A
    // negative cancelAfter means never.
    bool cancelled() const override
    {
        return cancelAfter >= 0 && !progressCalls.empty() && progressCalls.back().first >= cancelAfter;
    }

    QMap<QString, OverwriteAnswer> answers;
    int cancelAfter = -1;
    std::vector<std::pair<int, int>> progressCalls;
    QStringList asked;
};

// The source holds two files and an empty folder, so progress totals are 2: folders are not
// counted.
class CopyFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // In CP932 the second byte of both ソ and 表 is 0x5C, the backslash, so a path handled as
        // bytes would break at these names.
        source = tmp.filePath(QStringLiteral(u"元/蔵書ソ"));
        target = tmp.filePath(QStringLiteral(u"保存/表/深い"));
        writeFile(source + QStringLiteral(u"/a.txt"), "a-new");
        writeFile(source + QStringLiteral(u"/下/b.txt"), "b-new");
        QDir().mkpath(source + QStringLiteral(u"/下/空"));
    }
    // The copy lands in a folder named like the source, below the target.
    QString copied(const QString &relative) const { return target + QStringLiteral(u"/蔵書ソ/") + relative; }

    QTemporaryDir tmp;
    QString source;
    QString target;
};

}  // namespace

TEST(MakeFolders, CreatesEachLevelUpToTheLastSeparator)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = tmp.path();

    EXPECT_TRUE(makeFolders(base + QStringLiteral(u"/A/ソ/")));
    EXPECT_EQ(entries(base), QStringList{QStringLiteral("A")});
    EXPECT_EQ(entries(base + QStringLiteral("/A")), QStringList{QStringLiteral(u"ソ")});

    // Nothing new to create.
    EXPECT_FALSE(makeFolders(base + QStringLiteral(u"/A/ソ/")));

    // The last level needs its final separator.
    EXPECT_TRUE(makeFolders(base + QStringLiteral(u"/B/表")));
    // B alone was created, which is enough for the answer true.
    EXPECT_TRUE(QDir(base + QStringLiteral("/B")).exists());
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(u"/B/表")));
}

TEST(MakeFolders, SkipsWhatCannotBeCreated)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    writeFile(tmp.filePath(QStringLiteral("file")), "x");
    // A plain file stands where a folder is needed, so no level can be made below it.
    EXPECT_FALSE(makeFolders(tmp.filePath(QStringLiteral("file/sub/"))));
    EXPECT_TRUE(makeFolders(tmp.filePath(QStringLiteral("ok/"))));
}

TEST_F(CopyFolderTest, CopiesTheSourceFolderItselfIntoANewTarget)
{
    RecordingObserver observer;
    EXPECT_TRUE(copyFolder(source, target, observer));

    EXPECT_EQ(entries(target), QStringList{QStringLiteral(u"蔵書ソ")});
    EXPECT_EQ(readFile(copied(QStringLiteral("a.txt"))), "a-new");
    EXPECT_EQ(readFile(copied(QStringLiteral(u"下/b.txt"))), "b-new");
    EXPECT_TRUE(QDir(copied(QStringLiteral(u"下/空"))).exists());
    EXPECT_TRUE(observer.asked.isEmpty());
    ASSERT_FALSE(observer.progressCalls.empty());
    EXPECT_EQ(observer.progressCalls.front(), std::make_pair(0, 2));
    EXPECT_EQ(observer.progressCalls.back(), std::make_pair(2, 2));
}

TEST_F(CopyFolderTest, AsksBeforeOverwritingAndFollowsTheAnswers)
{
    writeFile(copied(QStringLiteral("a.txt")), "a-old");
    writeFile(copied(QStringLiteral(u"下/b.txt")), "b-old");
    RecordingObserver observer;
    observer.answers = {{QStringLiteral("a.txt"), OverwriteAnswer::No}, {QStringLiteral("b.txt"), OverwriteAnswer::Yes}};

    EXPECT_TRUE(copyFolder(source, target + QLatin1Char('/'), observer));
    // The order of the questions depends on how the folder is walked, so it is sorted away.
    observer.asked.sort();
    EXPECT_EQ(observer.asked, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(readFile(copied(QStringLiteral("a.txt"))), "a-old");
    EXPECT_EQ(readFile(copied(QStringLiteral(u"下/b.txt"))), "b-new");
}

TEST_F(CopyFolderTest, CancelStopsTheCopy)
{
    writeFile(copied(QStringLiteral("a.txt")), "a-old");
    writeFile(copied(QStringLiteral(u"下/b.txt")), "b-old");
    RecordingObserver asking;
    asking.answers = {{QStringLiteral("a.txt"), OverwriteAnswer::Cancel}, {QStringLiteral("b.txt"), OverwriteAnswer::Cancel}};
    EXPECT_TRUE(copyFolder(source, target, asking));
    // One question, not two: the first Cancel ends the whole copy, whichever file came up first.
    EXPECT_EQ(asking.asked.size(), 1);
    EXPECT_EQ(readFile(copied(QStringLiteral("a.txt"))), "a-old");
    EXPECT_EQ(readFile(copied(QStringLiteral(u"下/b.txt"))), "b-old");

    // With the old copies gone no question is asked, so the stop can come from cancelled() alone.
    QDir(target).removeRecursively();
    RecordingObserver cancelling;
    cancelling.cancelAfter = 1;
    EXPECT_TRUE(copyFolder(source, target, cancelling));
    // Either file may be copied first, so the test counts them instead of naming one.
    const int present = QFileInfo::exists(copied(QStringLiteral("a.txt")))
        + QFileInfo::exists(copied(QStringLiteral(u"下/b.txt")));
    EXPECT_EQ(present, 1);
    EXPECT_EQ(cancelling.progressCalls.back(), std::make_pair(1, 2));
}

TEST_F(CopyFolderTest, MissingSourceOrCopyIntoItselfCopiesNothing)
{
    RecordingObserver observer;
    EXPECT_TRUE(copyFolder(tmp.filePath(QStringLiteral("none")), target, observer));
    EXPECT_TRUE(entries(target).isEmpty());

    // The target lies inside the source, where a copy would keep meeting its own output.
    const QString inside = source + QStringLiteral(u"/下/中");
    EXPECT_TRUE(copyFolder(source, inside, observer));
    EXPECT_TRUE(entries(inside).isEmpty());
    EXPECT_TRUE(observer.progressCalls.empty());
}

TEST_F(CopyFolderTest, AnswersFalseWhenTheTargetCannotExist)
{
    writeFile(tmp.filePath(QStringLiteral("file")), "x");
    RecordingObserver observer;
    EXPECT_FALSE(copyFolder(source, tmp.filePath(QStringLiteral("file/sub")), observer));
}
