// Writes of the base on a real full disk: a tiny file system of its own, filled up. Every write
// fails with the reason and leaves the old file and no temporary file behind; once there is
// room again, the same write goes through.

#include "common/fixturebase.h"
#include "common/smallfs.h"
#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "filing/pageprep.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Fixture;

namespace {

// Goes into the page only as text: the last test hands it to the page preparation and then looks
// for it in front of the names css.css and bottom_line.jpg. Nothing here creates that folder.
const QString kWorkDir = QStringLiteral("/run/user/1000/~mobirm.tmp00.dir/");

// Hidden and system entries count too, so a temporary file left behind under a dot name would
// still show up when the listings are compared.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A category file of that many titles.
QByteArray CategoryFile(int titles)
{
    // An entry takes 49 bytes plus two for each digit of its number, so 200 titles make 510 + 4770
    // + 5500 = 10780 bytes, well over the 4096 left free in the half-way row.
    QByteArray bytes;
    for (int i = 0; i < titles; ++i)
        bytes += cp1251(QStringLiteral("[Статья номер %1]\r\npath=Articles\\Tel\\Statya_%1.html\r\n").arg(i));
    return bytes;
}

} // namespace

// Each test gets its own small disk with a few base files on it. The tests fill it, try a write,
// compare file and folder with what was there before, then free the room and repeat the write.
class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullDisk_writeFails_oldFileKept_data();
    void fullDisk_writeFails_oldFileKept();
    void fullDisk_pageNotWritten_butPreparedInMemory();

private:
    // Usable only after init() has made the disk, as it goes through FDisk.
    QString base(const QString &relative) const { return FDisk->folder() + QLatin1Char('/') + relative; }

    std::unique_ptr<QTemporaryDir> FDir;
    // Lies inside FDir, so it has to go before that folder does: cleanup() resets it first, and
    // the declaration order gives the same order on destruction.
    std::unique_ptr<SmallFileSystem> FDisk;
};

void TestFullDisk::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FDisk = std::make_unique<SmallFileSystem>(FDir->filePath(QStringLiteral("disk")), 256);
    // Where the disk cannot be mounted the test is skipped with the reason, before any fixture is
    // written.
    if (!FDisk->isMounted())
        QSKIP(qPrintable(FDisk->why()));
    writeBytes(base(QStringLiteral("conf.ini")), "[DB]\r\nlast=Tel\r\n");
    writeBytes(base(QStringLiteral("Category/Tel")), CategoryFile(2));
    writeBytes(base(QStringLiteral("Category/Big")), CategoryFile(200));
    writeBytes(base(QStringLiteral("Articles/version.txt")), "0.01\r\n");
    writeLines(base(QStringLiteral("Articles/Tel/a.html")), templatePage(QStringLiteral("Статья"), {QStringLiteral("Текст")}));
}

void TestFullDisk::cleanup()
{
    FDisk.reset();
    FDir.reset();
}

// room: bytes left free on the disk, so that a write bigger than that fails half-way.
void TestFullDisk::fullDisk_writeFails_oldFileKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<std::function<void(const QString &)>>("write");

    // Shared by three rows: a small file, one larger than the free room, and one that does not
    // exist yet.
    const auto entry = [](const QString &path) {
        IniFile(path).writeString(cp1251(QStringLiteral("Новая статья")), "path", "Articles\\Tel\\Novaya.html");
    };
    QTest::newRow("conf.ini, the last category")
        << QStringLiteral("conf.ini") << qint64(0)
        << std::function<void(const QString &)>([](const QString &path) {
               IniFile(path).writeString("DB", "last", cp1251(QStringLiteral("Аккумуляторы")));
           });
    QTest::newRow("a category entry") << QStringLiteral("Category/Tel") << qint64(0)
                                      << std::function<void(const QString &)>(entry);
    QTest::newRow("a large category file, disk full half-way")
        << QStringLiteral("Category/Big") << qint64(4096) << std::function<void(const QString &)>(entry);
    QTest::newRow("a new category file") << QStringLiteral("Category/New") << qint64(0)
                                         << std::function<void(const QString &)>(entry);
    // This file is written through LineList, not IniFile, and must keep the same promise.
    QTest::newRow("the base version")
        << QStringLiteral("Articles/version.txt") << qint64(0)
        << std::function<void(const QString &)>([](const QString &path) {
               LineList version;
               version.append("0.02");
               version.saveToFile(path);
           });
}

void TestFullDisk::fullDisk_writeFails_oldFileKept()
{
    QFETCH(QString, file);
    QFETCH(qint64, room);
    QFETCH(std::function<void(const QString &)>, write);
    const QString path = base(file);
    // Taken before the disk is filled. For Category/New it is false, and the later comparison then
    // proves that the failed write left no empty file.
    const bool existed = QFileInfo::exists(path);
    const QByteArray before = readBytes(path);
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(FDisk->fill(room));
    // Listed after filling, so that only what the write itself leaves behind can make a
    // difference.
    const QStringList entries = EntriesOf(folder);

    try {
        write(path);
        QFAIL("a write on a full disk reported success");
    } catch (const StorageError &error) {
        QCOMPARE(error.message(), QStringLiteral("Не удалось записать файл «%1»: на диске нет места.").arg(path));
    }
    QCOMPARE(QFileInfo::exists(path), existed);
    QCOMPARE(readBytes(path), before);
    QCOMPARE(EntriesOf(folder), entries);

    // The same call must now succeed, which shows that the failure came from the lack of room
    // alone.
    FDisk->unfill();
    write(path);
    QVERIFY(readBytes(path) != before);
}

void TestFullDisk::fullDisk_pageNotWritten_butPreparedInMemory()
{
    const QString page = base(QStringLiteral("Articles/Tel/a.html"));
    const QByteArray before = readBytes(page);
    QVERIFY(FDisk->fill());

    // Here a full disk is an answer and not an exception, since the page can still be shown from
    // memory.
    QCOMPARE(PreparePageFile(page, kWorkDir, FDisk->folder()), PagePreparation::NotWritten);
    QCOMPARE(readBytes(page), before);
    QCOMPARE(EntriesOf(QFileInfo(page).absolutePath()), QStringList{QStringLiteral("a.html")});
    const QByteArray shown = PreparedPageBytes(page, kWorkDir, FDisk->folder());
    QVERIFY(shown.contains("\r\n" + kWorkDir.toLatin1() + "css.css\r\n"));
    QVERIFY(shown.contains("\r\n" + kWorkDir.toLatin1() + "bottom_line.jpg\r\n"));

    FDisk->unfill();
    // With room again, the file must become byte for byte what was shown from memory while the
    // disk was full.
    QCOMPARE(PreparePageFile(page, kWorkDir, FDisk->folder()), PagePreparation::Rewritten);
    QCOMPARE(readBytes(page), shown);
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
