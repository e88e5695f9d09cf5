#include "storage/basefile.h"
#include "storage/errors.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Text made of the given UTF-16 units, lone surrogates included.
QString Units(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t unit : units)
        text.append(QChar(unit));
    return text;
}

} // namespace

class TestBaseFile : public QObject
{
    Q_OBJECT

private slots:
    void namesSurviveTheRoundTrip_data();
    void namesSurviveTheRoundTrip();
    void fileWithNonUtf8Name_isReadAndWritten();
    void nonRegularFiles_areRefusedWithoutBlocking();
    void atomicWrite_leavesNoTemporaryFile();
};

void TestBaseFile::namesSurviveTheRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("UTF-8 reads as its letters")
        << QByteArray("Категории/a.html") << QString::fromUtf8("Категории/a.html");
    QTest::newRow("code page 1251 bytes are kept one by one")
        << QByteArray("\xCA\xE0\xF2") << Units({0xDCCA, 0xDCE0, 0xDCF2});
    QTest::newRow("a cut UTF-8 sequence keeps its bytes")
        << QByteArray("a\xD0") << Units({u'a', 0xDCD0});
    QTest::newRow("an overlong form is no UTF-8") << QByteArray("\xC0\xAF")
                                                  << Units({0xDCC0, 0xDCAF});
    QTest::newRow("an encoded surrogate is no UTF-8")
        << QByteArray("\xED\xB3\x8A") << Units({0xDCED, 0xDCB3, 0xDC8A});
}

void TestBaseFile::namesSurviveTheRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);
    QCOMPARE(DecodePath(bytes), decoded);
    QCOMPARE(EncodePath(decoded), bytes);
}

void TestBaseFile::fileWithNonUtf8Name_isReadAndWritten()
{
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.path()) + "/\xC0\xEA\xEA\xF3\xEC";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "old", 3), ssize_t(3));
    ::close(fd);

    const QString path = DecodePath(name);
    QCOMPARE(ReadRegularFile(path), QByteArray("old"));
    WriteFileAtomic(path, "new");
    QCOMPARE(ReadRegularFile(path), QByteArray("new"));
}

void TestBaseFile::nonRegularFiles_areRefusedWithoutBlocking()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("x.html"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QVERIFY_THROWS_EXCEPTION(StorageError, ReadRegularFile(fifo));
    QVERIFY_THROWS_EXCEPTION(StorageError, ReadRegularFile(dir.path()));
    QVERIFY_THROWS_EXCEPTION(StorageError, ReadRegularFile(QStringLiteral("/dev/zero")));
    QCOMPARE(ReadRegularFileStart(QStringLiteral("/proc/self/status"), 4).size(), 4);
}

void TestBaseFile::atomicWrite_leavesNoTemporaryFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    WriteFileAtomic(path, "[DB]\r\n");
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("conf.ini")});
    QVERIFY_THROWS_EXCEPTION(StorageError,
                             WriteFileAtomic(dir.filePath(QStringLiteral("no/such/file")), "x"));
}

QTEST_GUILESS_MAIN(TestBaseFile)
#include "tst_basefile.moc"
