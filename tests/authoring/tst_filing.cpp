// Filing from several running copies of the program at once, and filing killed at random
// moments: every article reported as filed is in its category with its own page and picture,
// nothing is torn, and what a killed run leaves is removed by the next start or filing.
// The copies are filing_child processes sharing one base and one per-user working area.

#include "common/fixturebase.h"
#include "common/killmoments.h"
#include "common/twomounts.h"
#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "basefs/listing.h"
#include "format/workdir.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Fixture;

namespace {

constexpr int kFilingsPerCopy = 40;
constexpr int kKillRounds = 12;
constexpr int kTimeoutMs = 120000;

// One running copy of the filing.
class Copy
{
public:
    Copy(const QString &base, const QString &category, const QString &prefix, const QString &suffix, int count)
    {
        FProcess.setProgram(QStringLiteral(FILING_CHILD));
        FProcess.setArguments({base, category, prefix, suffix, QString::number(count)});
        FProcess.start();
    }

    bool waitForStarted() { return FProcess.waitForStarted(); }
    bool finish()
    {
        const bool finished = FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(kTimeoutMs);
        return finished && FProcess.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return FProcess.exitCode(); }
    void kill()
    {
        FProcess.kill(); // SIGKILL: nothing of the program runs after it
        FProcess.waitForFinished(kTimeoutMs);
    }
    qint64 processId() const { return FProcess.processId(); }

    // The titles reported as filed, and what went to the error output.
    QStringList filed()
    {
        FOut += FProcess.readAllStandardOutput();
        QStringList titles;
        for (const QByteArray &line : FOut.split('\n')) {
            if (line.startsWith("FILED "))
                titles << QString::fromUtf8(line.mid(6));
        }
        return titles;
    }
    QString errors()
    {
        FErr += FProcess.readAllStandardError();
        return QString::fromUtf8(FErr);
    }
    int filedCount()
    {
        FOut += FProcess.readAllStandardOutput();
        return int(FOut.count("FILED "));
    }
    // Writes done again because another computer replaced a file or took entries away.
    int writtenAgain()
    {
        FOut += FProcess.readAllStandardOutput();
        int again = 0;
        for (const QByteArray &line : FOut.split('\n')) {
            if (line.startsWith("AGAIN "))
                again += line.mid(6).toInt();
        }
        return again;
    }

private:
    QProcess FProcess;
    QByteArray FOut;
    QByteArray FErr;
};

// The base as a reader sees it: every entry of every category points at a page of the template's
// layout holding that entry's title, text and picture. Right after a kill the writer's temporary
// files and a page whose entry was never written may still be there; once tidied, the pages are
// exactly those the entries name.
struct BaseCheck
{
    int entries = 0;
    QStringList faults;
    QSet<QString> titles;
};

enum class Tidied { No, Yes };

BaseCheck CheckBase(const QString &base, Tidied tidied = Tidied::Yes)
{
    BaseCheck check;
    QByteArrayList categories;
    ListFiles(base + QStringLiteral("Category/"), QStringLiteral("*.*"), categories);
    for (const QByteArray &category : std::as_const(categories)) {
        const QString file = base + QStringLiteral("Category/") + unicode(category);
        if (unicode(category).startsWith(QLatin1Char('.'))) {
            if (tidied == Tidied::Yes || !IsWriterTemporaryName(category))
                check.faults << QStringLiteral("left in Category/: ") + unicode(category);
            continue;
        }
        LineList lines;
        lines.loadFromFile(file);
        const IniReader ini(file);
        for (const QByteArray &line : lines.lines()) {
            if (!line.startsWith('['))
                continue;
            const QByteArray title = line.mid(1, line.indexOf(']') - 1);
            ++check.entries;
            check.titles.insert(unicode(title));
            const QByteArray stored = ini.readString(title, "path", "");
            const QString page = NativeBasePath(base, stored);
            if (!QFileInfo(page).isFile()) {
                check.faults << QStringLiteral("no page for ") + unicode(title);
                continue;
            }
            LineList pageLines;
            pageLines.loadFromFile(page);
            if (pageLines.count() != 55 || pageLines.at(54) != "</html>" || pageLines.at(24) != title) {
                check.faults << QStringLiteral("torn or foreign page for ") + unicode(title);
                continue;
            }
            const QByteArray text = pageLines.at(30);
            const qsizetype src = text.indexOf("src=\"");
            const QByteArray picture = text.mid(src + 5, text.indexOf('"', src + 5) - src - 5);
            const QString picturePath = QFileInfo(page).absolutePath() + QLatin1Char('/') + unicode(picture);
            if (src < 0 || readBytes(picturePath) != unicode(title).toUtf8())
                check.faults << QStringLiteral("wrong picture for ") + unicode(title);
        }
    }
    QStringList pages;
    FindFiles(base + QStringLiteral("Articles/"), QStringLiteral("*.html"), true, pages);
    if (tidied == Tidied::Yes && pages.size() != check.entries)
        check.faults << QStringLiteral("%1 pages for %2 entries").arg(pages.size()).arg(check.entries);
    return check;
}

QStringList Missing(const QStringList &filed, const BaseCheck &check)
{
    QStringList missing;
    for (const QString &title : filed) {
        if (!check.titles.contains(title))
            missing << title;
    }
    return missing;
}

// What killed runs can leave: staging folders, the writer's temporary files in the base.
struct Debris
{
    int stagingFolders = 0;
    int temporaryFiles = 0;
    int pagesWithoutEntry = 0;
};

Debris FindDebris(const QString &base, const QString &userArea)
{
    Debris debris;
    debris.stagingFolders = int(QDir(userArea).entryList({QStringLiteral("~mobirum-article-*")},
                                                         QDir::Dirs | QDir::Hidden).size());
    QDirIterator it(base, {QStringLiteral(".~mobirum-*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++debris.temporaryFiles;
    }
    QStringList pages;
    FindFiles(base + QStringLiteral("Articles/"), QStringLiteral("*.html"), true, pages);
    debris.pagesWithoutEntry = int(pages.size()) - CheckBase(base, Tidied::No).entries;
    return debris;
}

} // namespace

class TestFiling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void twoCopies_oneCategory_loseNothing_data();
    void twoCopies_oneCategory_loseNothing();
    void twoCopies_twoCategories_whileTheWorkingFolderGoes_data();
    void twoCopies_twoCategories_whileTheWorkingFolderGoes();
    void killedAtRandomMoments_leaveAWholeBase_andTheNextRunTidies();

private:
    // The base as each copy reaches it: the same folder, or one mount each of it, as two
    // computers reach a network folder. False when the mounts cannot be made.
    bool reach(bool twoMounts, QString &first, QString &second);

    QTemporaryDir FArea; // the user's working area all copies share
    std::unique_ptr<QTemporaryDir> FBase;
    QString base() const { return FBase->path() + QLatin1Char('/'); }
    QTemporaryDir FMountArea;
    std::unique_ptr<TwoMounts> FMounts;
    QString FBasePath; // the base as the test reads it
    int FMountedBases = 0;
};

void TestFiling::initTestCase()
{
    QVERIFY(FArea.isValid());
    QFile::setPermissions(FArea.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FArea.path()));
    qputenv("TMPDIR", QFile::encodeName(FArea.path()));
}

void TestFiling::init()
{
    FBase = std::make_unique<QTemporaryDir>();
    QVERIFY(FBase->isValid());
    QVERIFY(QDir().mkpath(base() + QStringLiteral("Category")));
    QVERIFY(QDir().mkpath(base() + QStringLiteral("Articles")));
    FBasePath = base();
}

bool TestFiling::reach(bool twoMounts, QString &first, QString &second)
{
    first = second = base();
    if (!twoMounts)
        return true;
    if (!FMounts)
        FMounts = std::make_unique<TwoMounts>(FMountArea.path());
    if (!FMounts->isMounted())
        return false;
    // A base of its own for each test, inside the mounted folder (which stays).
    const QString name = QStringLiteral("base%1/").arg(++FMountedBases);
    FBasePath = FMounts->shared() + name;
    QDir().mkpath(FBasePath + QStringLiteral("Category"));
    QDir().mkpath(FBasePath + QStringLiteral("Articles"));
    first = FMounts->one() + name;
    second = FMounts->two() + name;
    return true;
}

void TestFiling::twoCopies_oneCategory_loseNothing_data()
{
    QTest::addColumn<bool>("twoMounts");
    QTest::newRow("one computer") << false;
    QTest::newRow("two computers") << true;
}

// The titles of one copy end in "?": both copies' page names come out the same, so each filing
// must see the other's page, taken a moment ago, and pick a free name.
void TestFiling::twoCopies_oneCategory_loseNothing()
{
    QFETCH(bool, twoMounts);
    QString one;
    QString two;
    if (!reach(twoMounts, one, two))
        QSKIP(qPrintable(FMounts->why()));
    Copy first(one, QStringLiteral("Общая"), QStringLiteral("Статья"), QString(), kFilingsPerCopy);
    Copy second(two, QStringLiteral("Общая"), QStringLiteral("Статья"), QStringLiteral("?"), kFilingsPerCopy);
    QVERIFY(first.finish() && second.finish());
    QCOMPARE(first.errors() + second.errors(), QString());
    QCOMPARE(first.exitCode() + second.exitCode(), 0);

    const QStringList filed = first.filed() + second.filed();
    const BaseCheck check = CheckBase(FBasePath);
    QVERIFY2(check.faults.isEmpty(), qPrintable(check.faults.join(QStringLiteral("; "))));
    QCOMPARE(Missing(filed, check), QStringList());
    QCOMPARE(filed.size(), 2 * kFilingsPerCopy);
    QCOMPARE(check.entries, 2 * kFilingsPerCopy);
    qInfo("one category, %s: %lld filings reported, %d entries checked, %lld lost, %d writes done again",
          QTest::currentDataTag(), qlonglong(filed.size()), check.entries, qlonglong(Missing(filed, check).size()),
          first.writtenAgain() + second.writtenAgain());
}

void TestFiling::twoCopies_twoCategories_whileTheWorkingFolderGoes_data()
{
    twoCopies_oneCategory_loseNothing_data();
}

// A third copy closing takes the shared working folder away again and again: filing writes the
// template again and goes on.
void TestFiling::twoCopies_twoCategories_whileTheWorkingFolderGoes()
{
    QFETCH(bool, twoMounts);
    QString one;
    QString two;
    if (!reach(twoMounts, one, two))
        QSKIP(qPrintable(FMounts->why()));
    Copy first(one, QStringLiteral("Первая"), QStringLiteral("Одна"), QString(), kFilingsPerCopy);
    Copy second(two, QStringLiteral("Вторая"), QStringLiteral("Другая"), QString(), kFilingsPerCopy);
    QVERIFY(first.waitForStarted() && second.waitForStarted());
    int removals = 0;
    QElapsedTimer running;
    running.start();
    while ((first.filedCount() < kFilingsPerCopy || second.filedCount() < kFilingsPerCopy)
           && running.elapsed() < kTimeoutMs) {
        DeletePageResourceFiles(ExistingWorkDir());
        ++removals;
        QTest::qWait(10);
    }
    const bool finished = first.finish() && second.finish();
    QCOMPARE(first.errors() + second.errors(), QString());
    QVERIFY(finished);

    const QStringList filed = first.filed() + second.filed();
    const BaseCheck check = CheckBase(FBasePath);
    QVERIFY2(check.faults.isEmpty(), qPrintable(check.faults.join(QStringLiteral("; "))));
    QCOMPARE(Missing(filed, check), QStringList());
    QCOMPARE(filed.size(), 2 * kFilingsPerCopy);
    QCOMPARE(check.entries, 2 * kFilingsPerCopy);
    qInfo("two categories, %s: %lld filings reported, %d entries checked, %lld lost, %d writes done again, "
          "working folder removed %d times",
          QTest::currentDataTag(), qlonglong(filed.size()), check.entries, qlonglong(Missing(filed, check).size()),
          first.writtenAgain() + second.writtenAgain(), removals);
}

// kill -9 at a random moment, round after round: the base stays whole, no entry reported as
// filed is lost, none points at a missing page, and no leftover is taken for a category or a
// page. A last run removes what the killed ones left.
void TestFiling::killedAtRandomMoments_leaveAWholeBase_andTheNextRunTidies()
{
    QStringList filed;
    Debris left; // summed over the rounds: each next run tidies what the kill before it left
    KillMoments moments;
    for (int round = 0; round < kKillRounds; ++round) {
        Copy copy(base(), QStringLiteral("Общая"), QStringLiteral("Раунд %1,").arg(round), QString(), 0);
        QVERIFY(copy.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(copy.filedCount() > 0, kTimeoutMs);
        QTest::qWait(moments.next(5, 120));
        copy.kill();
        filed << copy.filed();

        const BaseCheck check = CheckBase(base(), Tidied::No);
        QVERIFY2(check.faults.isEmpty(), qPrintable(check.faults.join(QStringLiteral("; "))));
        QCOMPARE(Missing(filed, check), QStringList());
        const Debris debris = FindDebris(base(), FArea.path());
        QCOMPARE(debris.stagingFolders, 1); // this kill's; the ones before were removed
        left.stagingFolders += debris.stagingFolders;
        left.temporaryFiles += debris.temporaryFiles;
        left.pagesWithoutEntry += debris.pagesWithoutEntry;
    }

    Copy last(base(), QStringLiteral("Общая"), QStringLiteral("Последняя"), QString(), 1);
    QVERIFY(last.finish());
    QCOMPARE(last.errors(), QString());
    filed << last.filed();
    const BaseCheck check = CheckBase(base());
    QVERIFY2(check.faults.isEmpty(), qPrintable(check.faults.join(QStringLiteral("; "))));
    QCOMPARE(Missing(filed, check), QStringList());
    const Debris after = FindDebris(base(), FArea.path());
    QCOMPARE(after.stagingFolders, 0);
    QCOMPARE(after.temporaryFiles, 0);
    QCOMPARE(after.pagesWithoutEntry, 0);
    qInfo("kill rounds: %d, filings reported %lld, entries checked %d, lost %lld; left by the kills: "
          "%d staging folders, %d temporary files, %d pages without entry; after the next run: none",
          kKillRounds, qlonglong(filed.size()), check.entries, qlonglong(Missing(filed, check).size()),
          left.stagingFolders, left.temporaryFiles, left.pagesWithoutEntry);
}

QTEST_GUILESS_MAIN(TestFiling)
#include "tst_filing.moc"
