// Addresses handed to the system's opener: what it prints never reaches the terminal, and an
// opener that finds no program for the address ends in the short message.

#include "common/guitestmain.h"
#include "widgets/messagebox.h"
#include "widgets/weblinks.h"

#include <QProcess>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Points fd 1 and 2 at a file while it lives.
class CapturedOutput
{
public:
    explicit CapturedOutput(const QString &path)
    {
        // Text already buffered by stdio must go out first, or a later flush would write it to the
        // file instead of the terminal.
        std::fflush(stdout);
        std::fflush(stderr);
        // Both descriptors get duplicates of this one open file, so they share a write offset and
        // do not overwrite each other. O_TRUNC empties what the previous row left.
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int fd : {1, 2}) {
            // The duplicate keeps the original target open while dup2 replaces it; fd 1 is kept in
            // saved[0], fd 2 in saved[1].
            saved[fd - 1] = ::dup(fd);
            ::dup2(file, fd);
        }
        ::close(file);
    }
    ~CapturedOutput()
    {
        for (int fd : {1, 2}) {
            ::dup2(saved[fd - 1], fd);
            ::close(saved[fd - 1]);
        }
    }

private:
    int saved[2];
};

} // namespace

class TestWebLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(bin.isValid());
        // The temporary directory goes first, so a lookup of xdg-open finds the test's script
        // before an installed one.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
    }
    void init()
    {
        failures.clear();
        // The sink captures this, so cleanup() replaces it with an empty one after each row.
        SetMessageSink([this](const ShownMessage &shown) { failures << shown.text; });
    }
    void cleanup() { SetMessageSink({}); }

    void opener_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // the part of the message expected; empty: none

        QTest::newRow("browser found") << "https://mobirum.example/news?a=1&b=2" << 0 << QString();
        QTest::newRow("no browser") << "https://mobirum.example/" << 3 << "программа для просмотра веб-страниц";
        QTest::newRow("no mail program") << "mailto:dev@mobirum.example" << 4 << "программа для почты";
    }

    void opener()
    {
        QFETCH(QString, address);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString handed = bin.filePath(QStringLiteral("handed"));
        // Without this, a row whose script never ran could pass on the address left by the row
        // before.
        QFile::remove(handed);
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script saves its first argument without a newline, for an exact comparison, then
        // writes nine noise lines to each stream and exits with the row's code.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n"
                                    "for i in 1 2 3 4 5 6 7 8 9; do echo \"xdg-open noise $i\"; echo \"xdg-open noise $i\" >&2; done\n"
                                    "exit %2\n")
                         .arg(handed)
                         .arg(exitCode)
                         .toUtf8());
        // Closing flushes the script to disk; Linux also refuses to execute a file still open for
        // writing.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QWidget window;
        const QString output = bin.filePath(QStringLiteral("output"));
        {
            // A child inherits fds 1 and 2, so unsuppressed noise lands in this file. The block
            // ends before the checks, whose failures then reach the real output.
            const CapturedOutput captured(output);
            QProcess *opener = OpenWebAddress(&window, QUrl(address));
            QVERIFY(opener);
            // The wait ends when the process object is deleted, not merely when the script exits;
            // ten seconds without that fails the row.
            QSignalSpy ended(opener, &QObject::destroyed);
            QVERIFY(ended.wait(10000));
        }

        QFile handedFile(handed);
        QVERIFY(handedFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(handedFile.readAll()), QUrl(address).toString(QUrl::FullyEncoded));
        QFile outputFile(output);
        QVERIFY(outputFile.open(QIODevice::ReadOnly));
        QVERIFY2(!outputFile.readAll().contains("xdg-open noise"), "the opener's output reached the terminal");
        if (message.isEmpty()) {
            QCOMPARE(failures, QStringList());
        } else {
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures.at(0).contains(message) && failures.at(0).contains(QUrl(address).toDisplayString()),
                     qPrintable(failures.at(0)));
        }
    }

private:
    QTemporaryDir bin;
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestWebLinks)
#include "tst_weblinks.moc"
