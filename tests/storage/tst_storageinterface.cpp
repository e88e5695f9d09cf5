// What other tools build on: the storage interface, included by its old names and linked through
// the storage target alone.
#include "storage/inifile.h"
#include "storage/linelist.h"
#include "storage/listing.h"
#include "storage/translit.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestStorageInterface : public QObject
{
    Q_OBJECT

private slots:
    void oldHeaders_reachTheFormatsAndListings();
};

void TestStorageInterface::oldHeaders_reachTheFormatsAndListings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/Category");
    QVERIFY(QDir().mkpath(folder));

    LineList lines;
    lines.append("first");
    lines.append("second");
    // Saved from one list and loaded into another, so the comparison below covers both writing and
    // reading.
    lines.saveToFile(folder + QStringLiteral("/list.txt"));
    LineList read;
    read.loadFromFile(folder + QStringLiteral("/list.txt"));
    QCOMPARE(read.lines(), lines.lines());

    IniFile ini(dir.path() + QStringLiteral("/conf.ini"));
    ini.writeString("Main", "Name", "value");
    // The third argument is what comes back when the key is not found, so "none" here would mean
    // the write was lost.
    QCOMPARE(ini.readString("Main", "Name", "none"), QByteArray("value"));

    QByteArrayList names;
    ListFiles(folder, QStringLiteral("*.txt"), names);
    // Names come back bare, without the folder.
    QCOMPARE(names, QByteArrayList{"list.txt"});
    QStringList paths;
    // The one match is conf.ini, so writeString must have put it on disk while ini is still alive.
    FindFiles(dir.path(), QStringLiteral("*.ini"), true, paths);
    QCOMPARE(paths.size(), 1);

    // The argument is in code page 1251, one byte a letter, not UTF-8.
    QCOMPARE(Translit("\xCA\xE0\xEA"), QByteArray("Kak")); // «Как» in code page 1251
}

QTEST_GUILESS_MAIN(TestStorageInterface)
#include "tst_storageinterface.moc"
