// A category file larger than any file read whole: its titles and their pages are read a piece
// at a time; what must be read whole refuses it and says how large a file may be.

#include "format/categoryfile.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "format/linelist.h"

#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

class TestCategoryFile : public QObject
{
    Q_OBJECT

private slots:
    void categoryOf100MB_readWhole();
};

// 808,000 titles, as many as a 100 MB category of a very large base holds.
void TestCategoryFile::categoryOf100MB_readWhole()
{
    QTemporaryDir dir;
    if (QStorageInfo(dir.path()).bytesAvailable() < 400LL * 1024 * 1024)
        QSKIP("less than 400 MB free in the temporary folder for a 100 MB category file");
    const QString path = dir.filePath(QStringLiteral("Большая"));
    constexpr int kTitles = 808000;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray chunk;
        for (int i = 0; i < kTitles; ++i) {
            const QByteArray number = QByteArray::number(i);
            chunk += "[Title of a rather long article about a phone, its battery and its charger, number " + number + "]\r\npath=Articles\\Bolshaya\\Title_"
                     + number + ".html\r\n";
            if (chunk.size() > (1 << 20) || i + 1 == kTitles) {
                QCOMPARE(file.write(chunk), chunk.size());
                chunk.clear();
            }
        }
    }
    QVERIFY(QFileInfo(path).size() > 100LL * 1000 * 1000);

    const QByteArrayList titles = ReadCategoryTitles(path);
    QCOMPARE(titles.size(), kTitles);
    QCOMPARE(titles.first(), QByteArray("Title of a rather long article about a phone, its battery and its charger, number 0"));
    QCOMPARE(titles.last(), QByteArray("Title of a rather long article about a phone, its battery and its charger, number 807999"));
    const IniReader entries(path);
    QCOMPARE(entries.readString(titles.last(), "path", ""), QByteArray("Articles\\Bolshaya\\Title_807999.html"));
    QCOMPARE(entries.readString(titles.at(400000), "PATH", ""), QByteArray("Articles\\Bolshaya\\Title_400000.html"));

    LineList whole;
    try {
        whole.loadFromFile(path);
        QFAIL("a file larger than the limit was read whole");
    } catch (const StorageError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("64 МБ")), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestCategoryFile)
#include "tst_categoryfile.moc"
