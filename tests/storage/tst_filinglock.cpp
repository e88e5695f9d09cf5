// The base's filing lock: one holder at a time on one computer and across computers (two FUSE
// mounts of one folder stand for two computers), a stale lock taken over and tidied after, a
// failed filing undone at once, and lock files that are not what they should be.

#include "common/twomounts.h"
#include "basefs/errors.h"
#include "filing/filinglock.h"
#include "storage/fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLock = QStringLiteral(".~mobirum-filing.lock");
const QString kOwner = QStringLiteral(".~mobirum-filing.owner");
constexpr int kTimeoutMs = 60000;

bool Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WriteBytes(path, "x");
}

// A file's or a folder's time, seconds ago.
bool SetAge(const QString &path, int seconds)
{
    const time_t then = time(nullptr) - seconds;
    const timespec times[2] = {{then, 0}, {then, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A second copy of the program taking the lock (lock_child), perhaps as another user.
class Holder
{
public:
    explicit Holder(const QStringList &args, const QStringList &asUser = {})
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (asUser.isEmpty()) {
            FProcess.start(QStringLiteral(LOCK_CHILD), args);
        } else {
            FProcess.start(QStringLiteral("setpriv"), asUser + QStringList{QStringLiteral(LOCK_CHILD)} + args);
        }
    }
    ~Holder()
    {
        if (FProcess.state() != QProcess::NotRunning)
            kill();
    }

    // The first line it printed: "HELD …", "TAKEN", "BUSY …", "ERROR …".
    QString answer()
    {
        while (!FProcess.canReadLine() && FProcess.state() != QProcess::NotRunning)
            FProcess.waitForReadyRead(kTimeoutMs);
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    qint64 processId() const { return FProcess.processId(); }
    void send(const QByteArray &line)
    {
        FProcess.write(line);
        FProcess.waitForBytesWritten(kTimeoutMs);
    }
    void closeInput() { FProcess.closeWriteChannel(); }
    bool finish() { return FProcess.waitForFinished(kTimeoutMs); }
    void kill()
    {
        FProcess.kill();
        FProcess.waitForFinished(kTimeoutMs);
    }

private:
    QProcess FProcess;
};

} // namespace

class TestFilingLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void liveHolder_makesTheNextWait_data();
    void liveHolder_makesTheNextWait();
    void interruptedFiling_isUndone_data();
    void interruptedFiling_isUndone();
    void lockOfAnotherComputer_takenOverOnlyWhenStale_data();
    void lockOfAnotherComputer_takenOverOnlyWhenStale();
    void noteDatedAhead_countsFromWhenThisComputerSawIt();
    void noteOfAnotherComputer_takenOverWhenTheUserAgrees();
    void takeoverLeftBehind_holdsUpOnlyWhileItsMakerMayRun_data();
    void takeoverLeftBehind_holdsUpOnlyWhileItsMakerMayRun();
    void lockFileNotAPlainFile_refused_data();
    void lockFileNotAPlainFile_refused();
    void anotherUser_filesToo_orReadsTheRealCause_data();
    void anotherUser_filesToo_orReadsTheRealCause();
    void tidyAtStart_andDisplay_createNothing_waitForNoOne();

private:
    // The base as the holder and as this copy reach it: one folder, or two mounts of it.
    bool reach(bool twoMounts, QString &holderSide, QString &thisSide);

    QTemporaryDir FArea;
    std::unique_ptr<TwoMounts> FMounts;
    int FBases = 0;
};

void TestFilingLock::initTestCase()
{
    QVERIFY(FArea.isValid());
    FMounts = std::make_unique<TwoMounts>(FArea.path() + QStringLiteral("/mounts"));
}

bool TestFilingLock::reach(bool twoMounts, QString &holderSide, QString &thisSide)
{
    if (twoMounts && !FMounts->isMounted())
        return false;
    // A base of its own for each test, inside the mounted folder (which stays).
    const QString name = QStringLiteral("base%1/").arg(++FBases);
    const QString base = (twoMounts ? FMounts->shared() : FArea.path() + QStringLiteral("/plain/")) + name;
    QDir().mkpath(base + QStringLiteral("Category"));
    holderSide = twoMounts ? FMounts->one() + name : base;
    thisSide = twoMounts ? FMounts->two() + name : base;
    return true;
}

void TestFilingLock::liveHolder_makesTheNextWait_data()
{
    QTest::addColumn<bool>("twoMounts");
    QTest::newRow("one computer") << false;
    QTest::newRow("two computers") << true;
}

// While another copy holds the lock, a try says who holds it and a display leaves pages alone;
// a wait takes the lock the moment the holder lets it go.
void TestFilingLock::liveHolder_makesTheNextWait()
{
    QFETCH(bool, twoMounts);
    QString there;
    QString here;
    if (!reach(twoMounts, there, here))
        QSKIP(qPrintable(FMounts->why()));

    Holder holder({there, QStringLiteral("hold")});
    QCOMPARE(holder.answer(), QStringLiteral("HELD"));
    try {
        FilingLock second(here);
        QFAIL("a second holder got the lock");
    } catch (const FilingLockBusy &busy) {
        QVERIFY2(busy.message().startsWith(QStringLiteral("Другая копия программы сейчас добавляет статью")),
                 qPrintable(busy.message()));
        QCOMPARE(busy.holder().process, holder.processId());
        QVERIFY(busy.holder().thisComputer);
    }
    QVERIFY(!PageWriteLock(here).held());

    // The holder lives on after it let the lock go: the wait ends by its release, never by
    // finding it gone (on two mounts the release may show late, and a holder gone by then would
    // make its lock look stale).
    holder.send("done\n");
    {
        FilingLock waited(here, kTimeoutMs); // while the holder ends its filing
        QCOMPARE(waited.takenOver(), QString());
    }
    QCOMPARE(holder.answer(), QStringLiteral("RELEASED"));
    holder.closeInput();
    QVERIFY(holder.finish());
    QVERIFY(PageWriteLock(here).held());
    QVERIFY(!QFileInfo::exists(here + kOwner));
}

void TestFilingLock::interruptedFiling_isUndone_data()
{
    QTest::addColumn<QString>("how");   // "failed": here, without done(); "killed": the holder
    QTest::addColumn<QString>("next");  // who tidies after a kill: "filing" or "start"
    QTest::addColumn<bool>("twoMounts");
    QTest::addColumn<bool>("entryWritten"); // the category file got the entry before the end
    QTest::addColumn<bool>("update");       // the filing replaced the title's own page
    QTest::addColumn<bool>("removed");

    QTest::newRow("failed: undone at once") << "failed" << "" << false << false << false << true;
    QTest::newRow("failed after the entry: kept") << "failed" << "" << false << true << false << false;
    QTest::newRow("failed update: kept") << "failed" << "" << false << false << true << false;
    QTest::newRow("killed: next filing tidies") << "killed" << "filing" << false << false << false << true;
    QTest::newRow("killed: next start tidies") << "killed" << "start" << false << false << false << true;
    QTest::newRow("killed on another computer: next filing tidies")
        << "killed" << "filing" << true << false << false << true;
    QTest::newRow("killed after the entry: kept") << "killed" << "filing" << false << true << false << false;
}

// A page and pictures that a filing added but no entry names go, the writer's temporary files
// of Category/ and of the folder written into too; what an entry names is never touched, nor the
// temporary files of another article folder (page display writes there).
void TestFilingLock::interruptedFiling_isUndone()
{
    QFETCH(QString, how);
    QFETCH(QString, next);
    QFETCH(bool, twoMounts);
    QFETCH(bool, entryWritten);
    QFETCH(bool, update);
    QFETCH(bool, removed);
    QString there;
    QString here;
    if (!reach(twoMounts, there, here))
        QSKIP(qPrintable(FMounts->why()));

    const QStringList added = {QStringLiteral("Articles/Uhod/Novaya.html"), QStringLiteral("Articles/Uhod/1.jpg")};
    const QStringList temporary = {QStringLiteral("Category/.~mobirum-AbC123.tmp"),
                                   QStringLiteral("Articles/Uhod/.~mobirum-XyZ789.tmp")};
    const QStringList kept = {QStringLiteral("Articles/Ekrany/.~mobirum-QqQ111.tmp"),
                              QStringLiteral("Articles/Uhod/Staraya.html")};
    for (const QString &path : added + kept)
        QVERIFY(Touch(here + path));
    QByteArray category = Cp1251("[Старая]\r\npath=Articles\\Uhod\\Staraya.html\r\n");
    if (entryWritten)
        category += Cp1251("[Новая]\r\npath=Articles\\Uhod\\Novaya.html\r\n");
    QVERIFY(WriteBytes(here + QStringLiteral("Category/Уход"), category));
    const QString page = update ? QString() : QStringLiteral("Articles\\Uhod\\Novaya.html");
    const QString picture = QStringLiteral("Articles\\Uhod\\1.jpg");

    QString takenOver;
    if (how == QLatin1String("failed")) {
        FilingLock lock(here);
        lock.writing({QByteArrayLiteral("Articles\\Uhod"), Cp1251("Category\\Уход"), Cp1251("Новая"),
                      page.toUtf8(), {picture.toUtf8()}});
    } else {
        Holder holder({there, QStringLiteral("hold"), page.isEmpty() ? QStringLiteral("-") : page, picture});
        QCOMPARE(holder.answer(), QStringLiteral("HELD"));
        for (const QString &path : temporary)
            QVERIFY(Touch(here + path));
        holder.kill();
        if (next == QLatin1String("start")) {
            TidyAfterInterruptedFiling(here);
        } else {
            FilingLock lock(here);
            takenOver = lock.takenOver();
        }
        QVERIFY2(next == QLatin1String("start")
                     || takenOver.startsWith(QStringLiteral("Блокировку базы оставила копия программы, которой больше нет")),
                 qPrintable(takenOver));
        for (const QString &path : temporary)
            QVERIFY2(!QFileInfo::exists(here + path), qPrintable(path));
    }

    for (const QString &path : added)
        QCOMPARE(QFileInfo::exists(here + path), !removed);
    for (const QString &path : kept)
        QVERIFY2(QFileInfo::exists(here + path), qPrintable(path));
    QCOMPARE(ReadBytes(here + QStringLiteral("Category/Уход")), category);
    QVERIFY(!QFileInfo::exists(here + kOwner));
}

void TestFilingLock::lockOfAnotherComputer_takenOverOnlyWhenStale_data()
{
    QTest::addColumn<QByteArray>("holder"); // the lock file's text; "@" stands for its time
    QTest::addColumn<int>("since");         // seconds ago, by the holder's clock
    QTest::addColumn<int>("fileAge");       // seconds ago, by the file's time
    QTest::addColumn<bool>("takenOver");

    const QByteArray other = "host far-away\nmachine 5d1c/pid:[1]\nprocess 4711 99\nsince @\ntoken 77aa\n";
    QTest::newRow("another computer, a minute ago: waited for") << other << 60 << 60 << false;
    QTest::newRow("another computer, 11 minutes ago: taken over") << other << 660 << 660 << true;
    QTest::newRow("a clock 11 minutes behind, a new file: waited for") << other << 660 << 0 << false;
    QTest::newRow("a holder killed before it wrote its name, just now: waited for") << QByteArray() << 0 << 0 << false;
    QTest::newRow("a holder killed before it wrote its name, long ago: taken over") << QByteArray() << 0 << 60 << true;
    QTest::newRow("a note naming no computer, a minute old: taken over") << QByteArray("since @\ntoken 77aa\n") << 60 << 60 << true;
    QTest::newRow("another program's text, a minute old: taken over") << QByteArray("locked\n") << 0 << 60 << true;
    QTest::newRow("a note naming no computer, just now: waited for") << QByteArray("since @\ntoken 77aa\n") << 0 << 0 << false;
}

// A computer whose clock ran a year ahead left its note: it does not block filing for a year, but
// for StaleLockAge from the moment this copy first saw it, as any other computer's note would.
void TestFilingLock::noteDatedAhead_countsFromWhenThisComputerSawIt()
{
    constexpr int kYear = 365 * 24 * 3600;
    QTemporaryDir base;
    const QString owner = base.filePath(kOwner);
    const QByteArray ahead = QByteArray::number(QDateTime::currentSecsSinceEpoch() + kYear);
    QVERIFY(WriteBytes(owner, "host far-away\nmachine 5d1c/pid:[1]\nprocess 4711 99\nsince " + ahead + "\ntoken 77aa\n"));
    const time_t then = time(nullptr) + kYear; // the share keeps the other computer's time too
    const timespec times[2] = {{then, 0}, {then, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(owner).constData(), times, 0), 0);
    const auto restore = qScopeGuard([] { ShiftFilingLockClock(0); });

    QVERIFY_THROWS_EXCEPTION(FilingLockBusy, FilingLock(base.path()));
    ShiftFilingLockClock(StaleLockAge - 60);
    QVERIFY_THROWS_EXCEPTION(FilingLockBusy, FilingLock(base.path()));
    ShiftFilingLockClock(StaleLockAge + 60);
    const FilingLock lock(base.path());
    QVERIFY2(lock.takenOver().startsWith(QStringLiteral("Блокировку базы не снимали дольше 10 мин.")),
             qPrintable(lock.takenOver()));
}

// A note of another computer, a minute old: the user who knows that computer is off may take it
// over, that very note only; a note of this computer is never offered.
void TestFilingLock::noteOfAnotherComputer_takenOverWhenTheUserAgrees()
{
    QTemporaryDir base;
    const QString owner = base.filePath(kOwner);
    const QByteArray note = "host far-away\nmachine 5d1c/pid:[1]\nprocess 4711 99\nsince "
                            + QByteArray::number(QDateTime::currentSecsSinceEpoch() - 60) + "\ntoken 77aa\n"
                            + "folder Articles\\Uhod\ncategory Category\\Uhod\ntitle T\npage Articles\\Uhod\\T.html\n";
    QVERIFY(WriteBytes(owner, note));
    QVERIFY(Touch(base.filePath(QStringLiteral("Articles/Uhod/T.html"))));
    QByteArray offered;
    try {
        FilingLock lock(base.path());
        QFAIL("a live note of another computer taken over unasked");
    } catch (const FilingLockBusy &busy) {
        QVERIFY(!busy.holder().thisComputer);
        offered = busy.ownerNote();
    }
    QCOMPARE(offered, note);
    QVERIFY(TakeOverQuestion(LockHolder()).endsWith(QStringLiteral("Снять блокировку и добавить статью?")));
    QVERIFY_THROWS_EXCEPTION(FilingLockBusy, FilingLock(base.path(), 0, "host far-away\ntoken 1\n"));
    {
        const FilingLock lock(base.path(), 0, offered);
        QVERIFY2(lock.takenOver().startsWith(QStringLiteral("Блокировка базы снята по вашему решению")),
                 qPrintable(lock.takenOver()));
        QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("Articles/Uhod/T.html")))); // no entry names it
    }
    QVERIFY(!QFileInfo::exists(owner));
}

// The holder of a lock on another computer cannot be asked whether it is still there: only a lock
// older than any filing can be, by the holder's clock and by the file's time alike.
void TestFilingLock::lockOfAnotherComputer_takenOverOnlyWhenStale()
{
    QFETCH(QByteArray, holder);
    QFETCH(int, since);
    QFETCH(int, fileAge);
    QFETCH(bool, takenOver);

    QTemporaryDir base;
    const QString owner = base.filePath(kOwner);
    QVERIFY(WriteBytes(owner, holder.replace('@', QByteArray::number(QDateTime::currentSecsSinceEpoch() - since))));
    QVERIFY(SetAge(owner, fileAge));
    try {
        FilingLock lock(base.path());
        QVERIFY(takenOver);
        QVERIFY2(lock.takenOver().startsWith(QStringLiteral("Блокировку базы не снимали дольше 10 мин.")),
                 qPrintable(lock.takenOver()));
    } catch (const FilingLockBusy &busy) {
        QVERIFY2(!takenOver, qPrintable(busy.message()));
        if (holder.contains("far-away"))
            QVERIFY2(busy.message().contains(QStringLiteral("компьютер «far-away», процесс 4711")),
                     qPrintable(busy.message()));
    }
    QCOMPARE(QFileInfo::exists(owner), !takenOver);
}

void TestFilingLock::takeoverLeftBehind_holdsUpOnlyWhileItsMakerMayRun_data()
{
    QTest::addColumn<QString>("maker"); // "gone", "running" (on this computer), "far-away", "": none
    QTest::addColumn<int>("age");       // of the takeover folder, seconds
    QTest::addColumn<bool>("taken");

    QTest::newRow("a copy killed as it took over: taken at once") << "gone" << 0 << true;
    QTest::newRow("a copy taking over now: waited for") << "running" << 0 << false;
    QTest::newRow("another computer taking over now: waited for") << "far-away" << 0 << false;
    QTest::newRow("another computer, two minutes ago: taken") << "far-away" << 120 << true;
    QTest::newRow("emptied by a copy killed as it took it away: taken at once") << "" << 0 << true;
}

// A copy killed while it took over a stale lock leaves its takeover folder: the next filing takes
// the lock at once when that copy is known to be gone, and waits only while it may still run.
void TestFilingLock::takeoverLeftBehind_holdsUpOnlyWhileItsMakerMayRun()
{
    QFETCH(QString, maker);
    QFETCH(int, age);
    QFETCH(bool, taken);
    QString here;
    QString unused;
    reach(false, unused, here);
    Holder killed({here, QStringLiteral("hold")});
    QCOMPARE(killed.answer(), QStringLiteral("HELD"));
    const QByteArray gone = ReadBytes(here + kOwner);
    killed.kill(); // its lock is stale now: the next filing takes it over

    QByteArray makerText;
    std::unique_ptr<Holder> running;
    if (maker == QLatin1String("gone")) {
        makerText = gone;
    } else if (maker == QLatin1String("running")) {
        QString elsewhere;
        reach(false, unused, elsewhere);
        running = std::make_unique<Holder>(QStringList{elsewhere, QStringLiteral("hold")});
        QCOMPARE(running->answer(), QStringLiteral("HELD"));
        makerText = ReadBytes(elsewhere + kOwner);
    } else if (!maker.isEmpty()) {
        makerText = "host " + maker.toUtf8() + "\nmachine 5d1c/pid:[1]\nprocess 4711 99\nsince 0\ntoken 77aa\n";
    }
    const QString takeover = here + QStringLiteral(".~mobirum-filing.takeover");
    QVERIFY(QDir().mkdir(takeover));
    if (!makerText.isEmpty())
        QVERIFY(WriteBytes(takeover + QStringLiteral("/holder"), makerText) && SetAge(takeover + QStringLiteral("/holder"), age));
    QVERIFY(SetAge(takeover, age));

    try {
        FilingLock lock(here);
        QVERIFY(taken);
        QVERIFY2(lock.takenOver().startsWith(QStringLiteral("Блокировку базы оставила копия программы, которой больше нет")),
                 qPrintable(lock.takenOver()));
    } catch (const FilingLockBusy &busy) {
        QVERIFY2(!taken, qPrintable(busy.message()));
    }
    QCOMPARE(QFileInfo::exists(takeover), !taken);
    QCOMPARE(QDir(here).entryList({QStringLiteral(".~mobirum-takeover-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestFilingLock::lockFileNotAPlainFile_refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause"); // empty: the lock is taken over, never written through

    QTest::newRow("a symbolic link") << kLock << "symlink" << "символическая ссылка";
    QTest::newRow("a hard link to a category file") << kLock << "hardlink" << "жёсткие ссылки";
    QTest::newRow("a FIFO") << kLock << "fifo" << "не обычный файл";
    QTest::newRow("a folder") << kLock << "folder" << "папка";
    QTest::newRow("owner file: a FIFO") << kOwner << "fifo" << "не обычный файл";
    QTest::newRow("owner file: an old hard link to a category file") << kOwner << "hardlink" << "";
}

// A base from an archive can hold anything in the lock files' places: the filing neither waits
// for ever nor writes through them, and says what is wrong with which file.
void TestFilingLock::lockFileNotAPlainFile_refused()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, cause);

    QTemporaryDir base;
    const QString path = base.filePath(file);
    const QString category = base.filePath(QStringLiteral("Category/Аккумуляторы"));
    const QByteArray entries = Cp1251("[Зарядка]\r\npath=Articles\\Akkumulyatory\\Zaryadka.html\r\n");
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("Category"))));
    QVERIFY(WriteBytes(category, entries));
    QVERIFY(SetAge(category, 60));
    if (kind == QLatin1String("symlink"))
        QVERIFY(QFile::link(category, path));
    else if (kind == QLatin1String("hardlink"))
        QCOMPARE(::link(QFile::encodeName(category).constData(), QFile::encodeName(path).constData()), 0);
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else
        QVERIFY(QDir().mkdir(path));

    try {
        FilingLock lock(base.path());
        lock.writing({QByteArrayLiteral("Articles\\Uhod"), Cp1251("Category\\Уход"), "x", "", {}});
        QVERIFY2(cause.isEmpty(), "the lock was taken through a file that is not one");
        QVERIFY(!lock.takenOver().isEmpty());
    } catch (const StorageError &error) {
        QVERIFY2(!cause.isEmpty() && error.message().contains(file) && error.message().contains(cause),
                 qPrintable(error.message()));
        QVERIFY(!PageWriteLock(base.path()).held());
    }
    QCOMPARE(ReadBytes(category), entries);
}

void TestFilingLock::anotherUser_filesToo_orReadsTheRealCause_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("lockMode"); // of root's lock file; 0: none, -1: made by root's filing
    QTest::addColumn<QString>("answer");

    QTest::newRow("root's lock file 0644 in a folder all may write") << 0777 << 0644 << "TAKEN";
    QTest::newRow("after root's filing in a folder all may write") << 0777 << -1 << "TAKEN";
    QTest::newRow("a folder the user may not write")
        << 0755 << 0 << "ERROR Не удалось начать запись в базу: в папку «%1» нельзя писать (нет прав доступа).";
    QTest::newRow("root's lock file 0600")
        << 0777 << 0600 << "ERROR Не удалось начать запись в базу: нет прав доступа к файлу «%1.~mobirum-filing.lock».";
}

// Several users of one computer file into one base: the first one's lock file does not shut the
// others out, and what does shut a user out is named as it is.
void TestFilingLock::anotherUser_filesToo_orReadsTheRealCause()
{
    QFETCH(int, folderMode);
    QFETCH(int, lockMode);
    QFETCH(QString, answer);
    if (::geteuid() != 0)
        QSKIP("running a copy as another user needs root");

    QTemporaryDir area;
    QVERIFY(QFile::setPermissions(area.path(), QFileDevice::Permissions(0x7777)));
    const QString base = area.path() + QStringLiteral("/base/");
    QVERIFY(QDir().mkpath(base));
    QCOMPARE(::chmod(QFile::encodeName(base).constData(), mode_t(folderMode)), 0);
    if (lockMode > 0) {
        QVERIFY(WriteBytes(base + kLock, QByteArray()));
        QCOMPARE(::chmod(QFile::encodeName(base + kLock).constData(), mode_t(lockMode)), 0);
    } else if (lockMode < 0) {
        FilingLock(base).done();
    }

    const QStringList asNobody = {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                  QStringLiteral("--clear-groups")};
    const QStringList probe = {QStringLiteral("test"), QStringLiteral("-x"), QStringLiteral(LOCK_CHILD),
                               QStringLiteral("-a"), QStringLiteral("-x"), base};
    if (QProcess::execute(QStringLiteral("setpriv"), asNobody + probe) != 0)
        QSKIP("user nobody cannot run the test's copy from this build folder");
    Holder other({base, QStringLiteral("try")}, asNobody);
    QCOMPARE(other.answer(), answer.contains(QLatin1String("%1")) ? answer.arg(base) : answer);
}

void TestFilingLock::tidyAtStart_andDisplay_createNothing_waitForNoOne()
{
    QTemporaryDir base;
    const QString folder = base.path() + QLatin1Char('/');
    TidyAfterInterruptedFiling(folder);
    QVERIFY(PageWriteLock(folder).held());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    FilingLock holder(folder);
    holder.writing({QByteArrayLiteral("Articles\\Uhod"), Cp1251("Category\\Уход"), "x", "", {}});
    QVERIFY(Touch(folder + QStringLiteral("Articles/Uhod/.~mobirum-AbC123.tmp")));
    TidyAfterInterruptedFiling(folder); // another copy is filing: its files are left alone
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("Articles/Uhod/.~mobirum-AbC123.tmp")));
}

QTEST_GUILESS_MAIN(TestFilingLock)
#include "tst_filinglock.moc"
