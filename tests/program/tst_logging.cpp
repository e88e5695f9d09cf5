// The program's logging categories: quiet by default, turned on with QT_LOGGING_RULES though the
// program's start silences every other category's debug and info lines.

#include "app/program.h"
#include "basefs/errors.h"
#include "basefs/logging.h"
#include "format/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QStringList gLines;

void Capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    gLines << QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ") + message;
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        gLines.clear();
        FTestHandler = qInstallMessageHandler(&Capture);
    }
    void cleanup() { qInstallMessageHandler(FTestHandler); }

    // QT_LOGGING_RULES of this run: "mobirum.format.info=true" (see main()).
    void fallback_loggedOnlyWhereARuleTurnsItOn()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString notAFile = dir.path() + QStringLiteral("/conf.ini");
        QVERIFY(QDir().mkpath(notAFile));
        const IniFile settings(notAFile); // a folder where the file should be: read as empty
        QCOMPARE(settings.readString("DB", "last", "none"), QByteArray("none"));
        QCOMPARE(gLines.size(), 1);
        QVERIFY2(gLines.at(0).startsWith(QStringLiteral("mobirum.format: a settings file read as empty — ")),
                 qPrintable(gLines.at(0)));
        QVERIFY2(gLines.at(0).contains(notAFile), qPrintable(gLines.at(0)));

        LogFallback(lcStore(), "the store made anew", StorageError(QStringLiteral("quiet")));
        qCInfo(lcFiling) << "quiet as well";
        QCOMPARE(gLines.size(), 1);
    }

    void otherCategories_stayQuiet()
    {
        QLoggingCategory qtOwn("qt.somewhere");
        qCDebug(qtOwn) << "not shown";
        qCInfo(qtOwn) << "not shown";
        QCOMPARE(gLines, QStringList());
    }

private:
    QtMessageHandler FTestHandler = nullptr;
};

int main(int argc, char *argv[])
{
    // The rules are read from the environment before main() runs: this run starts again with them.
    if (qgetenv("QT_LOGGING_RULES") != "mobirum.format.info=true") {
        qputenv("QT_LOGGING_RULES", "mobirum.format.info=true");
        ::execv("/proc/self/exe", argv);
        return 1;
    }
    QuietTerminal(); // as the program's main() does: every debug and info line off
    QCoreApplication app(argc, argv);
    TestLogging test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logging.moc"
