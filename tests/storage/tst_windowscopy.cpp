// The copy of a base for Windows: a ZIP archive read back with the ZIP library and with bsdtar.

#include "common/rawfiles.h"
#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "towindows/windowscopy.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

#include <zip.h>

namespace {

// File names on Linux are plain bytes, so a name in an old code page is made by encoding the UTF-8
// literal and using the result as it is.
QByteArray In(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(QString::fromUtf8(utf8));
}

// A base as Linux left it: a category from an archive in 866, one saved in UTF-8, a picture
// named in 1251, a KOI8-R folder, an empty folder, and what is not the base's: the filing lock, a writer's
// temporary file, a link out of the base.
void WriteBase(const QByteArray &base)
{
    Raw::writeFile(base + "Category/" + In("IBM866", "Новости № 1"), In("windows-1251", "[Зарядка]\r\npath=x\r\n"));
    Raw::writeFile(base + "Category/Plain", "[a]\r\n");
    // The one file whose contents the copy changes: kExpected has it in windows-1251 and without
    // the three bytes of the BOM.
    Raw::writeFile(base + "Category/Utf8", "\xEF\xBB\xBF" + QStringLiteral("[Зарядка — быстро]\r\npath=x\r\n").toUtf8());
    Raw::writeFile(base + "Articles/Novosti/" + In("windows-1251", "фото.jpg"), QByteArray(5000, 'j'));
    Raw::writeFile(base + "Articles/" + In("KOI8-R", "Ремонт") + "/a.html", "<html>\r\n");
    Raw::makeFolders(base + "Articles/Empty");
    Raw::writeFile(base + "Articles/version.txt", "1.0\r\n");
    Raw::writeFile(base + "conf.ini", "[DB]\r\n");
    Raw::writeFile(base + ".~mobirum-filing.lock", "");
    Raw::writeFile(base + "Articles/Novosti/.~mobirum-AbCdEf.tmp", "half");
    if (::symlink("/etc/passwd", (base + "Articles/Novosti/passwd.html").constData()) != 0)
        qFatal("cannot make the link out of the base");
}

// Name -> contents ("/" at the end of a folder's name, no contents), as the archive should hold.
const QMap<QByteArray, QByteArray> kExpected = {
    {"Category/", {}},
    {"Category/Новости № 1", In("windows-1251", "[Зарядка]\r\npath=x\r\n")},
    {"Category/Plain", "[a]\r\n"},
    {"Category/Utf8", In("windows-1251", "[Зарядка — быстро]\r\npath=x\r\n")},
    {"Articles/", {}},
    {"Articles/Novosti/", {}},
    {"Articles/Novosti/фото.jpg", QByteArray(5000, 'j')},
    {"Articles/Ремонт/", {}},
    {"Articles/Ремонт/a.html", "<html>\r\n"},
    {"Articles/Empty/", {}},
    {"Articles/version.txt", "1.0\r\n"},
    {"conf.ini", "[DB]\r\n"},
};

// The general purpose flags of each name in the archive's central directory.
QMap<QByteArray, int> FlagsOfNames(const QByteArray &archive)
{
    QMap<QByteArray, int> flags;
    // Each central directory record starts with this signature and has 46 fixed bytes before the
    // name. Local headers have another signature, so a name is taken from the directory only. The
    // bound keeps the fixed fields inside the archive.
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= archive.size();
         at = archive.indexOf("PK\x01\x02", at + 46)) {
        // ZIP numbers are little-endian: bytes 00 08 give 0x0800. The flags are at offset 8, the
        // length of the name at 28.
        const auto word = [&](qsizetype offset) { return int(uchar(archive[at + offset])) | int(uchar(archive[at + offset + 1])) << 8; };
        flags.insert(archive.mid(at + 46, word(28)), word(8));
    }
    return flags;
}

// An archive that cannot be opened, or that fails the stricter checks of ZIP_CHECKCONS, gives an
// empty map, which cannot equal kExpected.
QMap<QByteArray, QByteArray> ReadWithLibzip(const QString &path)
{
    QMap<QByteArray, QByteArray> contents;
    int error = 0;
    zip_t *archive = zip_open(EncodePath(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return contents;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        // Strict reading takes a name without the UTF-8 flag as code page 437, so a Cyrillic name
        // stored without its flag comes out different and fails the comparison.
        const QByteArray name(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_STRICT));
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // Filled with zeros to the unpacked size, so an entry that does not open or is read short
        // differs from the expected contents. A folder has size 0 and gives empty bytes.
        QByteArray bytes(qsizetype(stat.size), '\0');
        if (zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        contents.insert(name, bytes);
    }
    zip_close(archive);
    return contents;
}

// Name -> the permission bits the archive gives it.
QMap<QByteArray, int> ModesInArchive(const QString &path)
{
    QMap<QByteArray, int> modes;
    int error = 0;
    zip_t *archive = zip_open(EncodePath(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return modes;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes);
        // On Unix the upper 16 bits hold the file mode: 0x81A40000 shifted by 16 is octal 100644,
        // and the mask leaves 0644. An entry from another system gets -1, which the test rejects.
        modes.insert(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_STRICT),
                     system == ZIP_OPSYS_UNIX ? int(attributes >> 16) & 0777 : -1);
    }
    zip_close(archive);
    return modes;
}

// Every folder and file below folder with its permission bits, as an unpacker left them.
void ModesOnDisk(const QByteArray &folder, const QByteArray &relative, QMap<QByteArray, int> &modes)
{
    // Both folder and relative are joined without adding a slash, so each must end in one;
    // relative may also be empty, for the top.
    for (const QByteArray &name : Raw::names(folder + relative)) {
        struct stat status;
        ::lstat((folder + relative + name).constData(), &status);
        // lstat() does not follow links, so a link to a folder would be listed as an entry and not
        // entered. The slash added to a folder's name matches the archive's own naming.
        const bool isFolder = S_ISDIR(status.st_mode);
        modes.insert(relative + name + (isFolder ? "/" : ""), int(status.st_mode & 0777));
        if (isFolder)
            ModesOnDisk(folder, relative + name + '/', modes);
    }
}

// Reads an unpacked folder into the form of kExpected: folders end in a slash and have no
// contents, names are the raw bytes on disk. A name the unpacker translated wrongly therefore
// shows as a difference.
void Tree(const QByteArray &folder, const QByteArray &relative, QMap<QByteArray, QByteArray> &files)
{
    for (const QByteArray &name : Raw::names(folder + relative)) {
        struct stat status;
        ::lstat((folder + relative + name).constData(), &status);
        if (S_ISDIR(status.st_mode)) {
            files.insert(relative + name + '/', {});
            Tree(folder, relative + name + '/', files);
        } else {
            files.insert(relative + name, Raw::readFile(folder + relative + name));
        }
    }
}

} // namespace

class TestWindowsCopy : public QObject
{
    Q_OBJECT

private slots:
    void copy_holdsTheBaseInUtf8_readBackByLibzipAndUnpackers_data();
    void copy_holdsTheBaseInUtf8_readBackByLibzipAndUnpackers();
    void namesWindowsRefuses_refused_nothingWritten_data();
    void namesWindowsRefuses_refused_nothingWritten();
};

void TestWindowsCopy::copy_holdsTheBaseInUtf8_readBackByLibzipAndUnpackers_data()
{
    QTest::addColumn<QString>("unpacker");
    QTest::addColumn<QStringList>("arguments"); // the archive follows
    QTest::newRow("bsdtar") << "bsdtar" << QStringList{QStringLiteral("-xf")};
    QTest::newRow("unzip") << "unzip" << QStringList{QStringLiteral("-q")};
}

// Every folder of the copy was 0777: unpacked by an ordinary user, anyone could change the base.
void TestWindowsCopy::copy_holdsTheBaseInUtf8_readBackByLibzipAndUnpackers()
{
    QFETCH(QString, unpacker);
    QFETCH(QStringList, arguments);

    Raw::TemporaryFolder dir;
    const QString base = dir.path() + QStringLiteral("base/");
    WriteBase(EncodePath(base));
    // Set by chmod, which the umask does not affect. The copy should clear the write bits of group
    // and others and keep the rest: 0777 becomes 0755, 0666 becomes 0644, 0700 stays.
    QCOMPARE(::chmod((EncodePath(base) + "Articles/Empty").constData(), 0777), 0);
    QCOMPARE(::chmod((EncodePath(base) + "Articles/version.txt").constData(), 0666), 0);
    QCOMPARE(::chmod((EncodePath(base) + "Articles/Novosti").constData(), 0700), 0);
    const QString zip = dir.path() + QStringLiteral("Мобирум для Windows.zip");
    // A file already at the target must be replaced by the new archive.
    Raw::writeFile(EncodePath(zip), "an older copy");

    const WindowsCopyCount count = WriteWindowsCopy(base, zip);
    // Together the 12 entries of kExpected; the lock, the temporary file and the link are not
    // counted.
    QCOMPARE(count.files, 7);
    QCOMPARE(count.folders, 5);
    // Nothing but the base and the archive may remain, so a temporary file left beside the copy
    // fails here.
    QCOMPARE(Raw::names(dir.bytes()), QByteArrayList({"base", zip.mid(dir.path().size()).toUtf8()}));

    QCOMPARE(ReadWithLibzip(zip), kExpected);
    const QMap<QByteArray, int> flags = FlagsOfNames(Raw::readFile(EncodePath(zip)));
    // These are the names as stored, before any library converts them, so they must already be
    // UTF-8.
    QCOMPARE(flags.keys(), kExpected.keys());
    for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
        const bool ascii = std::all_of(it.key().cbegin(), it.key().cend(), [](char c) { return uchar(c) < 0x80; });
        // Bit 11, 0x800, marks a name as UTF-8. An ASCII name reads the same either way and may go
        // without it.
        QVERIFY2(ascii || (it.value() & 0x800), it.key().constData());
    }
    const QMap<QByteArray, int> modes = ModesInArchive(zip);
    QCOMPARE(modes.value("Articles/Empty/"), 0755);
    QCOMPARE(modes.value("Articles/Novosti/"), 0700);
    QCOMPARE(modes.value("Articles/version.txt"), 0644);
    for (auto it = modes.cbegin(); it != modes.cend(); ++it)
        QVERIFY2(it.value() >= 0 && (it.value() & 0022) == 0, it.key().constData());

    // Looked up only now, so that the checks by the ZIP library have already run when the unpacker
    // is missing and the row is skipped.
    const QString found = QStandardPaths::findExecutable(unpacker);
    if (found.isEmpty())
        QSKIP(qPrintable(unpacker + QStringLiteral(" is not installed: the copy was read back by the ZIP library only")));
    const QString unpacked = dir.path() + QStringLiteral("unpacked/");
    QVERIFY(QDir().mkpath(unpacked));
    QProcess process;
    process.setWorkingDirectory(unpacked);
    // The archive goes last, after the row's options, and is unpacked into the working directory,
    // which is new and empty.
    process.start(found, arguments << zip);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QMap<QByteArray, QByteArray> files;
    Tree(EncodePath(unpacked), {}, files);
    QCOMPARE(files, kExpected);
    QMap<QByteArray, int> unpackedModes;
    ModesOnDisk(EncodePath(unpacked), {}, unpackedModes);
    // Holds where the umask takes away nothing more, as with 022: the archive's modes already lack
    // those bits.
    QCOMPARE(unpackedModes, modes);
}

void TestWindowsCopy::namesWindowsRefuses_refused_nothingWritten_data()
{
    QTest::addColumn<QByteArrayList>("names"); // below the base
    QTest::addColumn<QString>("named");        // what the refusal names

    // Two different files on Linux, both by case and by encoding. Decoded, they differ only in the
    // case of the first letter, which Windows does not tell apart.
    QTest::newRow("names one for Windows")
        << QByteArrayList{"Category/" + In("windows-1251", "Аккумуляторы"), "Category/" + In("UTF-8", "аккумуляторы")}
        << "«Category/Аккумуляторы» и «Category/аккумуляторы»";
    QTest::newRow("a device name") << QByteArrayList{"Articles/Uhod/con"} << "«Articles/Uhod/con»";
    QTest::newRow("a question mark")
        << QByteArrayList{"Category/" + In("UTF-8", "Что нового?")} << "«Category/Что нового?»";
    // Windows drops a dot at the end of a name, so this one would be changed on unpacking.
    QTest::newRow("a name ending in a dot")
        << QByteArrayList{"Category/" + In("UTF-8", "Итоги.")} << "«Category/Итоги.»";
    QTest::newRow("angle brackets") << QByteArrayList{"Articles/Uhod/a<b>.html"} << "«Articles/Uhod/a<b>.html»";
    const QByteArray folder = QByteArray(120, 'p');
    // The sum is 11 for the drive and folder, 9 for "Articles/", 120, a slash, and 135 for the
    // name. That is over the 260 of the classic Windows path limit, while each part is short
    // enough for Linux to create.
    const QByteArray name = QByteArray(130, 'n') + ".html"; // C:\Mobirum\ and this: 276 characters
    QTest::newRow("a path of 276 characters")
        << QByteArrayList{"Articles/" + folder + "/" + name}
        << QStringLiteral("«Articles/%1/%2»").arg(QString::fromLatin1(folder), QString::fromLatin1(name));
}

// Unpacked on Windows, such names lose a file or stop the unpacking half-way: the check lists
// them, and the copy is refused until they are mended.
void TestWindowsCopy::namesWindowsRefuses_refused_nothingWritten()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QString, named);

    Raw::TemporaryFolder dir;
    const QByteArray base = dir.bytes() + "base/";
    // An ordinary category and its page, so that the names of the row are what the refusal is
    // about.
    Raw::writeFile(base + "Category/Uhod", "[a]\r\npath=Articles\\Uhod\\a.html\r\n");
    Raw::writeFile(base + "Articles/Uhod/a.html", "<html>\r\n");
    for (const QByteArray &name : names)
        Raw::writeFile(base + name, "[b]\r\n");
    try {
        WriteWindowsCopy(DecodePath(base), dir.path() + QStringLiteral("copy.zip"));
        QFAIL("no error");
    } catch (const StorageError &error) {
        // The message must name the offending path and also point to the base check, where the
        // user finds the full list.
        QVERIFY2(error.message().contains(named) && error.message().contains(QStringLiteral("«Проверка базы…»")),
                 qPrintable(error.message()));
    }
    // The refusal must leave neither the archive nor a partly written file beside the base.
    QCOMPARE(Raw::names(dir.bytes()), QByteArrayList{"base"});
}

QTEST_GUILESS_MAIN(TestWindowsCopy)
#include "tst_windowscopy.moc"
