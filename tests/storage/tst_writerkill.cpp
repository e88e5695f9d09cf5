// A writer killed with SIGKILL at random moments, a few rounds: every file is the old or the new
// version, never torn; every write reported done is there; no temporary file ever shows in a
// listing; and the start's cleanup removes what the kills left.

#include "common/fixturebase.h"
#include "common/killmoments.h"
#include "basefs/basefile.h"
#include "basefs/leftoversweep.h"
#include "basefs/listing.h"
#include "filing/pageprep.h"
#include "basefs/basepath.h"
#include "format/categoryfile.h"
#include "killwriter.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Fixture;

namespace {

constexpr int kRounds = 20;

// The writer's temporary files anywhere in the base.
QStringList TemporaryFiles(const QString &base)
{
    QStringList found;
    // Hidden and System are asked for because the iterator would otherwise pass over dot names and
    // broken links.
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (IsWriterTemporaryName(QFile::encodeName(it.fileName())))
            found << it.filePath();
    }
    return found;
}

// Makes a file look that many seconds old by its access and modification times, so that the sweep
// can be tried without waiting. A link is stamped itself, not what it points to; false when the
// system refuses.
bool Backdate(const QString &path, int seconds)
{
    const timespec when[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, AT_SYMLINK_NOFOLLOW) == 0;
}

// The number of the last write the writer reported done; first - 1 when none.
int LastReported(const QByteArray &output, int first)
{
    // Empty output still splits into one empty line, so last() is valid; toInt then fails and the
    // answer is first - 1. With first 5 and no output that is 4: nothing new was reported.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    bool ok = false;
    const int last = lines.last().toInt(&ok);
    return ok ? last : first - 1;
}

} // namespace

class TestWriterKill : public QObject
{
    Q_OBJECT

private slots:
    void killedWriter_leavesOldOrNewFile_andNoListedLeftover_data();
    void killedWriter_leavesOldOrNewFile_andNoListedLeftover();
    void killedRepair_mergingFolders_keepsEveryTitleReachable();
};

void TestWriterKill::killedWriter_leavesOldOrNewFile_andNoListedLeftover_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("filing entries into a category file") << QStringLiteral("category");
    QTest::newRow("preparing a page") << QStringLiteral("page");
}

void TestWriterKill::killedWriter_leavesOldOrNewFile_andNoListedLeftover()
{
    QFETCH(QString, mode);
    const bool category = mode == QLatin1String("category");
    QTemporaryDir dir;
    const QString base = dir.path();
    const QString categoryFile = base + QStringLiteral("/Category/Tel");
    const QString page = base + QStringLiteral("/Articles/Tel/a.html");
    // The template goes to disk first, since both versions below are prepared from it; in the page
    // mode write number 0 then replaces it.
    writeLines(page, templatePage(QStringLiteral("Статья"), {QStringLiteral("Текст")}));
    writeBytes(base + QStringLiteral("/Category/Samsung"), KillWriter::categoryFile(1));
    writeBytes(base + QStringLiteral("/Category/Samsung.Galaxy"), KillWriter::categoryFile(2));
    // In sorted order, as the listing is sorted before the comparison. The page mode makes no
    // category file named Tel, so it expects one name less.
    const QByteArrayList categories = category ? QByteArrayList{"Samsung", "Samsung.Galaxy", "Tel"}
                                               : QByteArrayList{"Samsung", "Samsung.Galaxy"};
    // Even write numbers leave the first version and odd ones the second, so the page on disk
    // tells whether the last reported write or the one after it is there.
    const QByteArrayList versions = {PreparedPageBytes(page, KillWriter::workDir(0), base),
                                     PreparedPageBytes(page, KillWriter::workDir(1), base)};
    if (category)
        writeBytes(categoryFile, QByteArray());
    else
        writeBytes(page, versions.at(0)); // write number 0

    KillMoments moments;
    int next = 1;
    int leftoversSeen = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(KILL_WRITER), {base, mode, QString::number(next)});
        QVERIFY(writer.waitForStarted());
        // Milliseconds, drawn anew each round, so that the kill lands at different points of a
        // write.
        QTest::qSleep(moments.next(10, 120));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        const QByteArray errors = writer.readAllStandardError();
        QVERIFY2(errors.isEmpty(), errors.constData());
        const int reported = LastReported(writer.readAllStandardOutput(), next);

        // The write under way when the kill came is there in full or not at all.
        int done = reported;
        if (category) {
            const QByteArray bytes = readBytes(categoryFile);
            // Counts section headers: those after a line end, and one more when the file begins
            // with a header. Two entries give one match plus 1; an empty file gives 0.
            done = int(bytes.count("\r\n[")) + (bytes.startsWith('[') ? 1 : 0);
            // One more than reported is right too: the file may already be in place when the kill
            // stops the writer before its report.
            QVERIFY2(done == reported || done == reported + 1,
                     qPrintable(QStringLiteral("round %1: %2 entries, %3 reported").arg(round).arg(done).arg(reported)));
            // The count alone would miss a damaged entry, so the whole file is compared with what
            // that many writes make.
            QCOMPARE(bytes, KillWriter::categoryFile(done));
        } else {
            const qsizetype version = versions.indexOf(readBytes(page));
            QVERIFY2(version >= 0, qPrintable(QStringLiteral("round %1: torn page").arg(round)));
            // If 4 was reported, 4 % 2 is 0: version 0 on disk means write 4 is the last, version
            // 1 means write 5 landed too.
            done = version == reported % 2 ? reported : reported + 1;
        }
        // Goes on from what is on disk, not from the report, so the numbers stay in step with the
        // file.
        next = done + 1;

        QByteArrayList listed;
        ListFiles(base + QStringLiteral("/Category/"), QStringLiteral("*.*"), listed);
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, categories);
        QStringList pages;
        FindFiles(base + QStringLiteral("/Articles/"), QStringLiteral("*.*"), true, pages);
        // The page and its folder are all that the listing may show; a temporary file beside the
        // page would make a third item.
        QCOMPARE(pages, (QStringList{page, QFileInfo(page).absolutePath()}));
        leftoversSeen = int(TemporaryFiles(base).size()); // each round's kill may add one
    }
    qInfo("seed %u: %d rounds, %d writes reported done and checked, %d temporary files left by the kills",
          moments.seed(), kRounds, next - 1, leftoversSeen);

    // The next start removes them once they are old enough to belong to no running write.
    const QStringList leftovers = TemporaryFiles(base);
    // A minute past the age limit, so that the sweep takes each file as left behind.
    for (const QString &leftover : leftovers)
        QVERIFY(Backdate(leftover, WriterLeftoverAge + 60));
    QCOMPARE(RemoveWriterLeftovers(base), int(leftovers.size()));
    QCOMPARE(TemporaryFiles(base), QStringList());
    QVERIFY(QFileInfo::exists(base + QStringLiteral("/Category/Samsung.Galaxy")));
}

// A repair merging two article folders of one name in two letter cases ("Tel" and "tel", one for
// Windows), killed at random moments: after every kill each title still opens its own page,
// whichever folder holds it by then, and the repair run to its end leaves one folder.
void TestWriterKill::killedRepair_mergingFolders_keepsEveryTitleReachable()
{
    constexpr int kPages = 4000;
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QByteArray category;
    // Even numbers go to Tel and odd ones to tel, 2000 each. The title is the number and the page
    // holds the same number, so a title that opens another title's page is noticed.
    for (int n = 0; n < kPages; ++n) {
        const QByteArray folder = n % 2 ? "tel" : "Tel";
        const QByteArray name = "Statya_" + QByteArray::number(n) + ".html";
        writeBytes(base + QStringLiteral("Articles/") + QString::fromLatin1(folder + '/' + name), "page " + QByteArray::number(n));
        category += "[" + QByteArray::number(n) + "]\r\npath=Articles\\" + folder + "\\" + name + "\r\n";
    }
    writeBytes(base + QStringLiteral("Category/Tel"), category);
    const auto everyTitleOpensItsPage = [&base](const QString &when) {
        // A new resolver each time: it keeps the listings it has read, and the repair has moved
        // files since.
        BasePathResolver resolver(base);
        for (const CategoryEntry &entry : CategoryEntries(base + QStringLiteral("Category/Tel"))) {
            const QByteArray page = readBytes(resolver.stored(entry.storedPage));
            if (page != "page " + entry.title)
                return QStringLiteral("%1: title %2 opens «%3»").arg(when, QString::fromLatin1(entry.title), QString::fromLatin1(page));
        }
        return QString();
    };

    KillMoments moments;
    int finished = 0;
    int halfMerged = 0;
    for (int round = 0; round < kRounds && finished == 0; ++round) {
        QProcess repair;
        repair.start(QStringLiteral(KILL_WRITER), {base, QStringLiteral("repair"), QStringLiteral("0")});
        QVERIFY(repair.waitForStarted());
        QTest::qSleep(moments.next(5, 80));
        ::kill(pid_t(repair.processId()), SIGKILL);
        QVERIFY(repair.waitForFinished());
        QVERIFY2(repair.readAllStandardError().isEmpty(), qPrintable(QStringLiteral("round %1").arg(round)));
        // Output "0" means that the repair got to its end before the kill. The round is kept plus
        // 1, so that an end in round 0 is not taken for none; a value other than 0 also ends the
        // loop.
        finished = repair.readAllStandardOutput().trimmed() == "0" ? round + 1 : 0;
        const QString fault = everyTitleOpensItsPage(QStringLiteral("round %1").arg(round));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QByteArrayList left;
        ListFiles(base + QStringLiteral("Articles/tel/"), QStringLiteral("*.*"), left);
        // The folder tel starts with 2000 pages: 1 to 1999 left mean that the kill came in the
        // middle of the moves.
        if (!left.isEmpty() && left.size() < kPages / 2)
            ++halfMerged;
    }
    qInfo("seed %u: %d rounds killed with the folders half merged; %s", moments.seed(), halfMerged,
          finished ? qPrintable(QStringLiteral("the repair ran to its end in round %1").arg(finished))
                   : qPrintable(QStringLiteral("killed in each of %1 rounds").arg(kRounds)));

    // Not killed this time: it has to finish what the last kill left half done, within 60 seconds.
    QProcess repair;
    repair.start(QStringLiteral(KILL_WRITER), {base, QStringLiteral("repair"), QStringLiteral("0")});
    QVERIFY(repair.waitForFinished(60000));
    QCOMPARE(repair.exitCode(), 0);
    const QString fault = everyTitleOpensItsPage(QStringLiteral("at the end"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QByteArrayList folders;
    ListFiles(base + QStringLiteral("Articles/"), QStringLiteral("*.*"), folders);
    // "T" sorts before "t", so Tel is the folder that stays, and tel has to be gone.
    QCOMPARE(folders, QByteArrayList{"Tel"});
}

QTEST_GUILESS_MAIN(TestWriterKill)
#include "tst_writerkill.moc"
