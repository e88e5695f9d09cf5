// One window per base: a later start on a base that a copy shows reaches that copy, whatever
// the folder's spelling; another base, or a socket left by a copy that crashed, reaches none.

#include "app/runningcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Asks off the test's thread, so that a listener on this thread can answer meanwhile.
bool AskWhileListening(const QString &baseFolder)
{
    std::future<bool> answer = std::async(std::launch::async, [baseFolder] { return AskRunningCopyToShow(baseFolder); });
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QTest::qWait(10);
    return answer.get();
}

// A socket file that nobody listens on any more, as a copy killed with SIGKILL leaves it.
void LeaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    QVERIFY(size_t(bytes.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFile::exists(path));
}

} // namespace

class TestRunningCopy : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(FRuntime.isValid() && FBases.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
        QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QDir(FBases.path()).mkpath(QStringLiteral("Мобирум/base")));
        QVERIFY(QDir(FBases.path()).mkpath(QStringLiteral("other")));
        FBase = FBases.path() + QStringLiteral("/Мобирум/base");
    }

    void sameBase_reachesTheCopy_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("as it was opened") << QString();
        QTest::newRow("with a trailing slash") << QStringLiteral("/");
        QTest::newRow("through a link") << QStringLiteral("link");
        QTest::newRow("with a dot step") << QStringLiteral("/../base");
    }
    void sameBase_reachesTheCopy()
    {
        QFETCH(QString, spelling);
        QString asked = FBase + spelling;
        if (spelling == QLatin1String("link")) {
            asked = FBases.path() + QStringLiteral("/link");
            QFile::remove(asked);
            QVERIFY(QFile::link(FBase, asked));
        }
        RunningCopyListener listener;
        QSignalSpy shown(&listener, &RunningCopyListener::showRequested);
        QVERIFY(listener.listenFor(FBase));
        QVERIFY(AskWhileListening(asked));
        QTRY_COMPARE(shown.count(), 1);
    }

    void otherBaseOrNoCopy_reachesNone()
    {
        QVERIFY(!AskRunningCopyToShow(FBase));
        RunningCopyListener listener;
        QSignalSpy shown(&listener, &RunningCopyListener::showRequested);
        QVERIFY(listener.listenFor(FBase));
        QVERIFY(!AskWhileListening(FBases.path() + QStringLiteral("/other")));
        QCOMPARE(shown.count(), 0);
    }

    void socketOfACrashedCopy_isTakenOver()
    {
        LeaveDeadSocket(RunningCopyAddress(FBase));
        QVERIFY(!AskRunningCopyToShow(FBase));
        RunningCopyListener listener;
        QSignalSpy shown(&listener, &RunningCopyListener::showRequested);
        QVERIFY(listener.listenFor(FBase));
        QVERIFY(AskWhileListening(FBase));
        QTRY_COMPARE(shown.count(), 1);
    }

    // The copy that listens first keeps the base; one that comes later does not take it over.
    void liveCopy_keepsItsSocket()
    {
        // It listens before its thread starts, which hands it over as the thread sanitizer sees
        // (a blocking queued call hands over through Qt's own locks, which it cannot see).
        QThread thread;
        auto *first = new RunningCopyListener;
        QVERIFY(first->listenFor(FBase));
        first->moveToThread(&thread);
        thread.start();
        QSignalSpy firstShown(first, &RunningCopyListener::showRequested);

        RunningCopyListener second;
        QVERIFY(!second.listenFor(FBase));
        QTRY_COMPARE(firstShown.count(), 1);
        QVERIFY(AskRunningCopyToShow(FBase));
        QTRY_COMPARE(firstShown.count(), 2);

        QMetaObject::invokeMethod(first, [first] { delete first; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    // The user's runtime folder, which only the user may enter, holds the socket.
    void socket_isInTheUsersRuntimeFolder()
    {
        RunningCopyListener listener;
        QVERIFY(listener.listenFor(FBase));
        const QString address = RunningCopyAddress(FBase);
        QCOMPARE(QFileInfo(address).absolutePath(), FRuntime.path());
        QCOMPARE(QFile::permissions(FRuntime.path()) & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup),
                 QFile::Permissions());
    }

private:
    QTemporaryDir FRuntime;
    QTemporaryDir FBases;
    QString FBase;
};

QTEST_GUILESS_MAIN(TestRunningCopy)
#include "tst_runningcopy.moc"
