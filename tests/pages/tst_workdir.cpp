// The working folder: where it lives, what it refuses, its five files and its removal; the
// editor's staging folders of running and of killed copies.

#include "common/fixturebase.h"
#include "resources/resources.h"
#include "basefs/errors.h"
#include "format/workdir.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Fixture;

namespace {

// Mode 0700 in Qt's terms: all rights for the owner, none for group or others. Tests that need a
// folder others can enter add the group and other flags to this.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
// Serves as both user and group id in the chown calls below. Those need root, so the tests using
// it skip for an ordinary user.
constexpr uid_t kSomeoneElse = 65534;

// A resource that cannot be opened ends the whole test program through qFatal, since every byte
// comparison resting on it would be meaningless.
QByteArray resourceBytes(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("resource %s missing", qPrintable(name));
    return file.readAll();
}

// The effective user id in decimal, as it stands in the per-user folder's name: for id 1000 the
// tests expect "mobirum-1000".
QString uidText()
{
    return QString::number(::geteuid());
}

// The id of a process that has ended (and been reaped).
qint64 EndedProcessId()
{
    const pid_t pid = ::fork();
    // The child leaves by _exit, so it runs no exit handlers and does not flush output buffers
    // copied from the test process.
    if (pid == 0)
        ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as
    // existing, so a check for a live process would find it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// An flock lock belongs to the open file description, not to the process. Opening the folder a
// second time therefore conflicts even with a lock this same process holds, which lets a test see
// its own staging lock.
bool IsLockedByAnother(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    // LOCK_NB makes a held lock show as an error at once instead of blocking the test. A folder
    // that cannot be opened counts as not locked.
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    // Closing also gives up the lock if the attempt got it, so the probe leaves nothing locked
    // behind.
    if (fd >= 0)
        ::close(fd);
    return locked;
}

} // namespace

class TestWorkDir : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workDir_liesInRuntimeFolder_ownerOnly();
    void workDir_fallsBackToPrivateTempFolder_data();
    void workDir_fallsBackToPrivateTempFolder();
    void workDir_removedBehindTheBack_comesBack();
    void workDir_symlinkRefused_data();
    void workDir_symlinkRefused();
    void workDir_nameTakenInTempFolder_privateFolderMade_data();
    void workDir_nameTakenInTempFolder_privateFolderMade();
    void workDir_strangersFolderRefused();

    void extract_writesTheFiveResourcesByteForByte();
    void extract_replacesStaleFiles();
    void present_falseWhenAFileIsMissingOrCut();
    void withResources_writesWhatIsMissingOrAll();
    void delete_removesFilesAndFolder();
    void delete_folderHoldingOtherFiles_stays();
    void closing_leavesNoPrivateTempFolder_data();
    void closing_leavesNoPrivateTempFolder();

    void staging_isThisCopysOwn_andLocked();
    void staleStaging_removed_data();
    void staleStaging_removed();

private:
    // Fresh folders for each run of a test: FRuntime is what XDG_RUNTIME_DIR points to, FTemp what
    // TMPDIR points to. They are pointers so that init() can make them and cleanup() can delete
    // them.
    std::unique_ptr<QTemporaryDir> FRuntime;
    std::unique_ptr<QTemporaryDir> FTemp;
    // The two variables as they were before init() changed them, put back by cleanup().
    QByteArray FSavedRuntime;
    QByteArray FSavedTemp;
};

// Qt Test calls this before each test function and again before each data row, so no row sees
// folders another one left on disk.
void TestWorkDir::init()
{
    FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
    FSavedTemp = qgetenv("TMPDIR");
    FRuntime = std::make_unique<QTemporaryDir>();
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FRuntime->isValid() && FTemp->isValid());
    // The runtime folder must be closed to others to be accepted. The fallback test opens it to
    // 0755 and expects it to be passed over.
    QFile::setPermissions(FRuntime->path(), kOwnerOnly);
    qputenv("XDG_RUNTIME_DIR", FRuntime->path().toLocal8Bit());
    qputenv("TMPDIR", FTemp->path().toLocal8Bit());
}

void TestWorkDir::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
    qputenv("TMPDIR", FSavedTemp);
    // Resetting deletes the folders with what is in them. The variables are restored first, so
    // they never name a deleted folder.
    FRuntime.reset();
    FTemp.reset();
}

void TestWorkDir::workDir_liesInRuntimeFolder_ownerOnly()
{
    const QString expected = FRuntime->path() + QStringLiteral("/~mobirm.tmp00.dir/");
    QCOMPARE(WorkDir(), expected);
    const QFileInfo folder(expected);
    QVERIFY(folder.isDir());
    // Qt reports the current user's rights next to the owner's, so the User flags are masked out.
    // What remains must be exactly the owner's three rights, and any group or other bit fails the
    // comparison.
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(ExistingWorkDir(), expected);
}

// A runtime folder that is not the user's private one is passed over, never used.
void TestWorkDir::workDir_fallsBackToPrivateTempFolder_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("openToOthers"); // the runtime folder's mode becomes 0755

    QTest::newRow("no runtime folder set") << QString() << false;
    QTest::newRow("runtime folder missing") << QStringLiteral("/nonexistent-runtime") << false;
    QTest::newRow("runtime folder relative") << QStringLiteral("relative/run") << false;
    // The marker stands for FRuntime's path, which is not known yet: Qt Test runs the data
    // function before init() makes the folder.
    QTest::newRow("runtime folder others can enter") << QStringLiteral("<runtime>") << true;
}

void TestWorkDir::workDir_fallsBackToPrivateTempFolder()
{
    QFETCH(QString, runtime);
    QFETCH(bool, openToOthers);
    if (runtime == QLatin1String("<runtime>"))
        runtime = FRuntime->path();
    if (openToOthers)
        QFile::setPermissions(runtime, kOwnerOnly | QFile::ReadGroup | QFile::ExeGroup
                                           | QFile::ReadOther | QFile::ExeOther);
    // Replaces the value init() set. The first row gives an empty value here; the tests that want
    // the variable gone altogether call qunsetenv.
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    const QString userFolder = FTemp->path() + QStringLiteral("/mobirum-") + uidText();
    QCOMPARE(WorkDir(), userFolder + QStringLiteral("/~mobirm.tmp00.dir/"));
    // The per-user folder must be closed to others as well, because it lies in a temporary folder
    // that may be shared.
    QCOMPARE(QFileInfo(userFolder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Matters most in the last row, where the runtime folder exists and could have been written to
    // before being turned down.
    QVERIFY(!QFileInfo::exists(FRuntime->path() + QStringLiteral("/~mobirm.tmp00.dir")));
}

// Another copy of the program closing removes the folder; the next use makes it again.
void TestWorkDir::workDir_removedBehindTheBack_comesBack()
{
    const QString dir = WorkDir();
    ExtractPageResourceFiles(dir);
    QVERIFY(QDir(dir).removeRecursively());
    // The path alone would also match if it were merely remembered, so the next line checks that
    // the folder is really there again.
    QCOMPARE(WorkDir(), dir);
    QVERIFY(QFileInfo(dir).isDir());
}

// A link planted where the working folder or the per-user folder goes would send the
// program's files, and the pages' addresses, somewhere else.
void TestWorkDir::workDir_symlinkRefused_data()
{
    QTest::addColumn<QString>("linkName"); // relative to the per-user place

    QTest::newRow("working folder is a link") << QStringLiteral("~mobirm.tmp00.dir");
}

void TestWorkDir::workDir_symlinkRefused()
{
    QFETCH(QString, linkName);
    QTemporaryDir elsewhere;
    const QString link = FRuntime->path() + QLatin1Char('/') + linkName;
    QVERIFY(QFile::link(elsewhere.path(), link));

    // The runtime folder itself is acceptable here, so a bad entry inside it is an error and does
    // not lead to the temporary folder. The lookup that creates nothing refuses the link too.
    QVERIFY_THROWS_EXCEPTION(StorageError, WorkDir());
    QVERIFY_THROWS_EXCEPTION(StorageError, ExistingWorkDir());
    // Nothing may have been written through the link. Hidden entries are listed too, so a dot file
    // would not go unnoticed.
    QVERIFY(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Without $XDG_RUNTIME_DIR anyone can take "mobirum-<uid>" in the shared temporary folder first:
// the run then makes a private folder of its own, and leaves what it found as it was.
void TestWorkDir::workDir_nameTakenInTempFolder_privateFolderMade_data()
{
    QTest::addColumn<QString>("taken"); // "link", "file", "stranger's folder"

    QTest::newRow("a link to another folder") << QStringLiteral("link");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("another user's folder") << QStringLiteral("stranger's folder");
}

void TestWorkDir::workDir_nameTakenInTempFolder_privateFolderMade()
{
    QFETCH(QString, taken);
    // With the variable unset, the per-user name in the temporary folder is the first choice, and
    // each row occupies that name in a different way.
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir elsewhere;
    const QString name = FTemp->path() + QStringLiteral("/mobirum-") + uidText();
    if (taken == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), name));
    } else if (taken == QLatin1String("file")) {
        writeBytes(name, "not a folder");
    } else {
        if (::geteuid() != 0)
            QSKIP("handing a folder to another user needs root");
        QVERIFY(QDir().mkdir(name));
        QCOMPARE(::chown(QFile::encodeName(name).constData(), kSomeoneElse, kSomeoneElse), 0);
    }
    QCOMPARE(ExistingWorkDir(), QString()); // nothing of this run's to remove yet

    const QString dir = WorkDirWithFreshResources();
    // cleanPath drops the closing slash, so path() gives the parent folder. With the slash left
    // on, it would give the working folder itself.
    const QString folder = QFileInfo(QDir::cleanPath(dir)).path();
    // The private folder's name is the taken one plus a dash and a further part: for user id 0 it
    // begins with "mobirum-0-".
    QVERIFY2(folder.startsWith(name + QLatin1Char('-')), qPrintable(dir));
    QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Later calls must come back to this same folder. A new one for each call would leave the
    // pages, the staging folder and the removal at close in different places.
    QCOMPARE(WorkDir(), dir);
    QCOMPARE(ExistingWorkDir(), dir);
    QVERIFY(StagingDir().startsWith(folder + QLatin1Char('/')));

    // Once both the staging and the working folder are gone, the private folder that held them
    // must be gone too.
    RemoveOwnStagingDir();
    DeletePageResourceFiles(ExistingWorkDir());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // exists() follows links, so isSymLink() is asked as well: the link itself counts as still
    // there whatever its target.
    QVERIFY(QFileInfo::exists(name) || QFileInfo(name).isSymLink());
}

void TestWorkDir::workDir_strangersFolderRefused()
{
    if (::geteuid() != 0)
        QSKIP("handing a folder to another user needs root");
    // The stranger's folder sits inside a runtime folder that is itself acceptable, so an error is
    // expected, not a fallback.
    const QString dir = FRuntime->path() + QStringLiteral("/~mobirm.tmp00.dir");
    QVERIFY(QDir().mkdir(dir));
    QCOMPARE(::chown(QFile::encodeName(dir).constData(), kSomeoneElse, kSomeoneElse), 0);
    // Caught by hand instead of with the macro used for links, because the message must name the
    // refused folder.
    try {
        WorkDir();
        QFAIL("a working folder of another user was accepted");
    } catch (const StorageError &error) {
        QVERIFY2(error.message().contains(dir), qPrintable(error.message()));
    }

    // A runtime folder of someone else's is not the user's private place: passed over.
    QVERIFY(QDir().rmdir(dir));
    // Root can still enter the folder after this, so passing it over has to rest on who owns it,
    // not on whether it can be used.
    QCOMPARE(::chown(QFile::encodeName(FRuntime->path()).constData(), kSomeoneElse, kSomeoneElse), 0);
    QVERIFY(WorkDir().startsWith(FTemp->path() + QStringLiteral("/mobirum-")));
}

void TestWorkDir::extract_writesTheFiveResourcesByteForByte()
{
    const QString dir = WorkDir();
    ExtractPageResourceFiles(dir);

    // The comparison covers the order of the names as well as the set.
    QCOMPARE(PageResourceFileNames(),
             QStringList({QStringLiteral("template.html"), QStringLiteral("css.css"),
                          QStringLiteral("bg_title.jpg"), QStringLiteral("bottom_line.jpg"),
                          QStringLiteral("title.jpg")}));
    const QByteArray page = readBytes(dir + QStringLiteral("template.html"));
    QCOMPARE(page.size(), 1250);
    // The template ends with a zero byte after its last line break. It is part of the resource and
    // must reach the disk, so treating the bytes as a C string would lose it.
    QVERIFY(page.endsWith(QByteArrayLiteral("</html>\r\n") + '\0'));
    QCOMPARE(page.count("\r\n"), 55);
    QCOMPARE(page, resourceBytes(Res::Page));

    const QByteArray css = readBytes(dir + QStringLiteral("css.css"));
    QCOMPARE(css.size(), 940);
    QCOMPARE(css, resourceBytes(Res::Css));

    const QList<std::pair<QString, QString>> pictures = {
        {QStringLiteral("bg_title.jpg"), Res::BgTitle},
        {QStringLiteral("bottom_line.jpg"), Res::BottomLine},
        {QStringLiteral("title.jpg"), Res::Title},
    };
    for (const auto &[name, resource] : pictures) {
        const QByteArray bytes = readBytes(dir + name);
        // FF D8 are the bytes every JPEG starts with. This check catches a resource that is not a
        // picture, which comparing the file with that same resource could not.
        QVERIFY2(bytes.startsWith("\xFF\xD8"), qPrintable(name));
        QCOMPARE(bytes, resourceBytes(resource));
    }
    QVERIFY(PageResourcesPresent(dir));
}

void TestWorkDir::extract_replacesStaleFiles()
{
    const QString dir = WorkDir();
    writeBytes(dir + QStringLiteral("css.css"), QByteArrayLiteral("BODY { color: red }"));
    ExtractPageResourceFiles(dir);
    QCOMPARE(readBytes(dir + QStringLiteral("css.css")), resourceBytes(Res::Css));
}

void TestWorkDir::present_falseWhenAFileIsMissingOrCut()
{
    const QString dir = WorkDir();
    // WorkDir() only makes the folder; the files come with the extraction.
    QVERIFY(!PageResourcesPresent(dir));
    ExtractPageResourceFiles(dir);
    QVERIFY(QFile::remove(dir + QStringLiteral("bottom_line.jpg")));
    QVERIFY(!PageResourcesPresent(dir));
    ExtractPageResourceFiles(dir);
    // Keeps 100 of the 940 bytes. All five names exist, so looking for the names alone would
    // wrongly pass.
    writeBytes(dir + QStringLiteral("css.css"), resourceBytes(Res::Css).left(100));
    QVERIFY(!PageResourcesPresent(dir));
}

void TestWorkDir::withResources_writesWhatIsMissingOrAll()
{
    const QString dir = WorkDir();
    QCOMPARE(WorkDirWithResources(), dir);
    QVERIFY(PageResourcesPresent(dir));

    QVERIFY(QFile::remove(dir + QStringLiteral("title.jpg")));
    QCOMPARE(WorkDirWithResources(), dir);
    QVERIFY(PageResourcesPresent(dir));

    // All five there: left alone before a page; written anew at start.
    writeBytes(dir + QStringLiteral("css.css"), QByteArray(940, ' '));
    // 940 spaces are as long as the real css.css, so the presence check accepts them. That they
    // survive shows this call does not compare contents; only WorkDirWithFreshResources() puts the
    // file right.
    QCOMPARE(WorkDirWithResources(), dir);
    QCOMPARE(readBytes(dir + QStringLiteral("css.css")), QByteArray(940, ' '));
    QCOMPARE(WorkDirWithFreshResources(), dir);
    QCOMPARE(readBytes(dir + QStringLiteral("css.css")), resourceBytes(Res::Css));

    // With the folder gone as well, a single call has to make it again and fill it.
    QVERIFY(QDir(dir).removeRecursively());
    QCOMPARE(WorkDirWithResources(), dir);
    QVERIFY(PageResourcesPresent(dir));
}

void TestWorkDir::delete_removesFilesAndFolder()
{
    const QString dir = WorkDir();
    ExtractPageResourceFiles(dir);
    QFile::remove(dir + QStringLiteral("title.jpg")); // a missing file is no error
    DeletePageResourceFiles(ExistingWorkDir());
    QVERIFY(!QFileInfo::exists(dir));
    DeletePageResourceFiles(ExistingWorkDir()); // nor is a missing folder
}

// Another copy of the program still running wrote its files again: its folder stays.
void TestWorkDir::delete_folderHoldingOtherFiles_stays()
{
    const QString dir = WorkDir();
    ExtractPageResourceFiles(dir);
    writeBytes(dir + QStringLiteral("notes.txt"), QByteArrayLiteral("not ours"));
    // The program's own five files go, but a folder with anything else in it is not emptied by
    // force.
    DeletePageResourceFiles(dir);
    for (const QString &name : PageResourceFileNames())
        QVERIFY2(!QFileInfo::exists(dir + name), qPrintable(name));
    QCOMPARE(readBytes(dir + QStringLiteral("notes.txt")), QByteArrayLiteral("not ours"));
}

void TestWorkDir::closing_leavesNoPrivateTempFolder_data()
{
    QTest::addColumn<bool>("runtimeSet");
    QTest::newRow("no runtime folder: mobirum-<uid> in the temporary folder") << false;
    QTest::newRow("runtime folder: stays, it is the session's") << true;
}

// The working and the staging folder go at close in either order; the last takes the folder
// that holds them, never the session's runtime folder.
void TestWorkDir::closing_leavesNoPrivateTempFolder()
{
    QFETCH(bool, runtimeSet);
    if (!runtimeSet)
        qunsetenv("XDG_RUNTIME_DIR");
    // The folder both others are made in. Only the one in the temporary folder is the program's
    // own to remove.
    const QString holder = runtimeSet ? FRuntime->path() : FTemp->path() + QStringLiteral("/mobirum-") + uidText();
    ExtractPageResourceFiles(WorkDir());
    QVERIFY(StagingDir().startsWith(holder + QLatin1Char('/')));

    DeletePageResourceFiles(ExistingWorkDir());
    QVERIFY(QFileInfo::exists(holder)); // the staging folder is still in it
    RemoveOwnStagingDir();

    // Doubles as the expected result: the holder still exists exactly when it is the session's
    // runtime folder.
    QCOMPARE(QFileInfo::exists(holder), runtimeSet);
    // Holds in both rows: either the per-user folder was removed, or nothing was ever made in the
    // temporary folder.
    QCOMPARE(QDir(FTemp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Each running copy stages in a folder of its own, named by its process and locked while it runs.
void TestWorkDir::staging_isThisCopysOwn_andLocked()
{
    // The process id keeps copies apart and lets a later run tell whose folder it is: process 4321
    // stages in "~mobirum-article-4321".
    const QString expected = FRuntime->path() + QStringLiteral("/~mobirum-article-%1/").arg(::getpid());
    QCOMPARE(StagingDir(), expected);
    QCOMPARE(QFileInfo(expected).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(IsLockedByAnother(expected));
    writeBytes(expected + QStringLiteral("Articles/a.jpg"), "picture");
    RemoveStaleStagingDirs(); // never this copy's own
    QVERIFY(QFileInfo::exists(expected + QStringLiteral("Articles/a.jpg")));
    RemoveOwnStagingDir();
    QVERIFY(!QFileInfo::exists(expected));
    QCOMPARE(StagingDir(), expected); // made again when needed
}

void TestWorkDir::staleStaging_removed_data()
{
    QTest::addColumn<QString>("owner"); // "ended", "running", "ended but locked", "not staging"
    QTest::addColumn<bool>("removed");

    QTest::newRow("process ended (killed)") << "ended" << true;
    QTest::newRow("process still running") << "running" << false;
    QTest::newRow("id unknown here but locked (another namespace)") << "ended but locked" << false;
    QTest::newRow("not a staging folder") << "not staging" << false;
}

// A killed run leaves its staging folder; the next start or filing removes it, links inside
// removed and never followed.
void TestWorkDir::staleStaging_removed()
{
    QFETCH(QString, owner);
    QFETCH(bool, removed);

    // The parent process is surely running and is not this one, so its folder is kept for being in
    // use, not for being this copy's own. The other rows use an ended process, so only the lock or
    // the name can save their folder.
    const qint64 pid = owner == QLatin1String("running") ? qint64(::getppid()) : EndedProcessId();
    QVERIFY(pid > 0);
    const QString name = owner == QLatin1String("not staging") ? QStringLiteral("~mobirum-other-%1").arg(pid)
                                                               : QStringLiteral("~mobirum-article-%1").arg(pid);
    const QString folder = FRuntime->path() + QLatin1Char('/') + name + QLatin1Char('/');
    // Files in subfolders, with Cyrillic names, so the removal has to go down the tree and handle
    // names beyond ASCII.
    writeBytes(folder + QStringLiteral("Articles/фото.jpg"), "picture");
    writeBytes(folder + QStringLiteral("Category/Уход"), "[a]\r\npath=x\r\n");
    writeBytes(FTemp->path() + QStringLiteral("/outside.txt"), "outside");
    QVERIFY(QFile::link(FTemp->path() + QStringLiteral("/outside.txt"), folder + QStringLiteral("Articles/link")));
    int lock = -1;
    if (owner == QLatin1String("ended but locked")) {
        // Held through a descriptor of its own, this lock conflicts with any other attempt, even
        // one from this process. It stands for a copy whose process id cannot be seen from here.
        lock = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
    }

    RemoveStaleStagingDirs();
    // Closed only after the sweep, since closing releases the lock and the folder would then look
    // abandoned.
    if (lock >= 0)
        ::close(lock);

    QCOMPARE(!QFileInfo::exists(folder), removed);
    // If the removal had followed the link, this file outside the staging folder would be gone or
    // changed.
    QCOMPARE(readBytes(FTemp->path() + QStringLiteral("/outside.txt")), QByteArray("outside"));
}

// Runs with a core application only, so these tests need no display, unlike those of the page
// view.
QTEST_GUILESS_MAIN(TestWorkDir)
#include "tst_workdir.moc"
