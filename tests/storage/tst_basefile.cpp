/*
 * Checks the file layer under a base on real temporary folders: how path bytes become text and
 * back, which files may be read, and how a file is replaced whole. Paths made by DecodePath go
 * straight into the read and write calls, so one escape scheme has to hold through all of them.
 * The atomic writer is tested by swapping one of its system calls for a failing one, then reading
 * the folder and the file back. FUSE disks show which spelling of a name survives a replacement,
 * and symbolic links show where a write inside a base may end up. The swapped calls are shared by
 * the whole process, so they are put back before the results are checked.
 */
#include "common/fusedisk.h"
#include "basefs/basefile.h"
#include "basefs/basefilecalls.h"
#include "basefs/basewrite.h"
#include "basefs/errors.h"

#include <QRegularExpression>
#include <QScopeGuard>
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
    // QString takes code units without checking that surrogates are paired, so a lone 0xDCCA stays
    // in the text as it is, where a UTF-8 literal could not hold it.
    for (const char16_t unit : units)
        text.append(QChar(unit));
    return text;
}

// Hidden and System are asked for so that a leftover with a leading dot or a dangling link shows
// up too. Comparing the list with a single name therefore also proves that no temporary file was
// left beside it.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Holds no fields: each test builds its own files, so tests do not depend on each other. Qt Test
// runs the slots in the order they are declared and pairs a slot with its "_data" partner by name,
// so the two must be renamed together.
class TestBaseFile : public QObject
{
    Q_OBJECT

private slots:
    void namesSurviveTheRoundTrip_data();
    void namesSurviveTheRoundTrip();
    void everyEscapeBesideSupplementaryCharacters();
    void fileWithNonUtf8Name_isReadAndWritten();
    void nonRegularFiles_areRefusedWithoutBlocking();
    void systemReasons_areRussian();
    void atomicWrite_leavesNoTemporaryFile();
    void atomicWrite_failedStep_keepsOldFile_data();
    void atomicWrite_failedStep_keepsOldFile();
    void atomicWrite_onFuseDisk_keepsTheNameOnDisk_data();
    void atomicWrite_onFuseDisk_keepsTheNameOnDisk();
    void baseWrites_refuseLinksLeadingOutside_data();
    void baseWrites_refuseLinksLeadingOutside();
    void baseWrite_throughLinkInsideBase_keepsTheLink();
};

// A byte that is not part of valid UTF-8 is kept as the lone low surrogate 0xDC00 plus its value:
// CA becomes U+DCCA. Valid sequences become their ordinary characters. Each row gives the bytes
// and the exact text expected for them.
void TestBaseFile::namesSurviveTheRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("UTF-8 reads as its letters")
        << QByteArray("Категории/a.html") << QString::fromUtf8("Категории/a.html");
    QTest::newRow("code page 1251 bytes are kept one by one")
        << QByteArray("\xCA\xE0\xF2") << Units({0xDCCA, 0xDCE0, 0xDCF2});
    // D0 opens a two-byte sequence, but the name ends there, so it is escaped alone and the "a"
    // before it stays a letter.
    QTest::newRow("a cut UTF-8 sequence keeps its bytes")
        << QByteArray("a\xD0") << Units({u'a', 0xDCD0});
    // Decoded loosely, C0 AF would give "/", and a file name would turn into a path with one more
    // folder in it. Both bytes are escaped instead.
    QTest::newRow("an overlong form is no UTF-8") << QByteArray("\xC0\xAF")
                                                  << Units({0xDCC0, 0xDCAF});
    // Taken literally, ED B3 8A spells U+DCCA, which is also the escape of the byte CA. If it were
    // decoded so, encoding would give back one byte instead of three; escaping each byte keeps the
    // two names apart.
    QTest::newRow("an encoded surrogate is no UTF-8")
        << QByteArray("\xED\xB3\x8A") << Units({0xDCED, 0xDCB3, 0xDC8A});
    // Their low surrogates U+DCF1 and U+DCA9 are also the escapes of the bytes F1 and A9.
    QTest::newRow("a character outside the BMP is one character")
        << QByteArray("\xF0\x9F\x93\xB1 \xD0\xA1.html") << QString::fromUtf8("📱 С.html");
    // U+DCA9 stands here twice with different meanings: the first completes the pair begun by
    // U+D83D and encodes to four bytes, the second stands alone and encodes to the byte A9. The
    // encoder has to look for a pair before it looks for an escape.
    QTest::newRow("a raw byte right after such a character")
        << QByteArray("\xF0\x9F\x92\xA9\xA9\xF1") << Units({0xD83D, 0xDCA9, 0xDCA9, 0xDCF1});
    // E0 would open a three-byte sequence, but F0 cannot continue it. Only E0 is escaped, and
    // decoding resumes at F0, so the character after it stays whole.
    QTest::newRow("raw bytes before and between")
        << QByteArray("\xCA\xF0\x9F\x98\x80\xE0\xF0\x9F\x93\xB1")
        << Units({0xDCCA, 0xD83D, 0xDE00, 0xDCE0, 0xD83D, 0xDCF1});
}

// Every byte that is no UTF-8, escaped beside characters whose low surrogate is an escape too.
void TestBaseFile::everyEscapeBesideSupplementaryCharacters()
{
    const QByteArray phone = "\xF0\x9F\x93\xB1"; // U+1F4F1, low surrogate U+DCF1
    // Bytes below 0x80 are ASCII and valid alone, so the escapes cover just these 128 values.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray raw(1, char(b));
        QCOMPARE(DecodePath(phone + raw), QString::fromUtf8(phone) + QChar(char16_t(0xDC00 + b)));
        // In none of these orders does the raw byte complete a valid sequence with its neighbours,
        // so it must be escaped in each. For F1 the first order decodes to D83D DCF1 DCF1, the
        // hardest case, since the pair's second half and the escape are equal.
        for (const QByteArray &bytes : {phone + raw, raw + phone, phone + raw + phone + raw + raw})
            QCOMPARE(EncodePath(DecodePath(bytes)), bytes);
    }
}

// Encoding starts from the expected text and not from what DecodePath returned, so two errors that
// cancel each other out cannot pass.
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
    // The bytes after the slash are not valid UTF-8. The file is made with the plain system call
    // because its name has to reach the disk byte for byte.
    const QByteArray name = QFile::encodeName(dir.path()) + "/\xC0\xEA\xEA\xF3\xEC";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    // Qt cannot name the file, so the temporary folder could not remove it.
    const auto removeFile = qScopeGuard([&] { ::unlink(name.constData()); });
    QCOMPARE(::write(fd, "old", 3), ssize_t(3));
    ::close(fd);

    // The path now carries escapes such as U+DCC0 for the byte C0. Both calls must turn them back
    // into the same bytes: had the write gone to another name, the last read would still give
    // "old".
    const QString path = DecodePath(name);
    QCOMPARE(ReadRegularFile(path), QByteArray("old"));
    WriteFileAtomic(path, "new");
    QCOMPARE(ReadRegularFile(path), QByteArray("new"));
}

void TestBaseFile::nonRegularFiles_areRefusedWithoutBlocking()
{
    QTemporaryDir dir;
    // Opening a FIFO for reading normally waits until a writer appears, and there is none here. A
    // reader that opened it the ordinary way would hang the test instead of failing it.
    const QString fifo = dir.filePath(QStringLiteral("x.html"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QVERIFY_THROWS_EXCEPTION(StorageError, ReadRegularFile(fifo));
    QVERIFY_THROWS_EXCEPTION(StorageError, ReadRegularFile(dir.path()));
    // This device has no end, so a reader that did not look at the file's type first would go on
    // reading it.
    QVERIFY_THROWS_EXCEPTION(StorageError, ReadRegularFile(QStringLiteral("/dev/zero")));
    // Files under /proc count as regular but report a size of 0. The four bytes must come from
    // actually reading, not from the reported size.
    QCOMPARE(ReadRegularFileStart(QStringLiteral("/proc/self/status"), 4).size(), 4);
}

// Every reason the user can read is in Russian, also the rare ones.
void TestBaseFile::systemReasons_areRussian()
{
    // The last number is no error code of the system, so it checks the text given for an unknown
    // code. A fallback to the system's own English wording would fail on its Latin letters.
    for (const int error : {ENOSPC, EACCES, EPERM, EROFS, ENOENT, ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG, EIO,
                            ENOSYS, EOPNOTSUPP, EINVAL, ESTALE, ENODEV, ENOTCONN, ETIMEDOUT, EEXIST, EBUSY,
                            EMLINK, EFBIG, EMFILE, ENOMEM, EXDEV, EAGAIN, EBADF, EILSEQ, 12345}) {
        const QString reason = SystemErrorText(error);
        QVERIFY2(!reason.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(reason));
    }
}

void TestBaseFile::atomicWrite_leavesNoTemporaryFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    WriteFileAtomic(path, "[DB]\r\n");
    QCOMPARE(EntriesOf(dir.path()), QStringList{QStringLiteral("conf.ini")});
    // The writer does not make missing folders: the parent "no/such" does not exist, so the call
    // has to throw.
    QVERIFY_THROWS_EXCEPTION(StorageError,
                             WriteFileAtomic(dir.filePath(QStringLiteral("no/such/file")), "x"));
}

// Each row makes one step of the writer behave as the system does when things go wrong.
// "step": "write" fails at once; "short write" takes half, then fails; "idle write" takes
// nothing and gives no reason; "fchmod", "fsync", "close", "rename" fail; "trickle" takes three bytes a
// call and "interrupted" is interrupted once, both of which must still write everything.
void TestBaseFile::atomicWrite_failedStep_keepsOldFile_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // empty: the write succeeds

    QTest::newRow("a write fails") << QStringLiteral("write") << EIO << QStringLiteral("ошибка ввода-вывода");
    QTest::newRow("a short write, then a full disk")
        << QStringLiteral("short write") << ENOSPC << QStringLiteral("на диске нет места");
    // The call returns 0 and sets no errno, so the writer has to supply a reason itself. Treating
    // 0 as progress would make it loop without end.
    QTest::newRow("a write that takes nothing") << QStringLiteral("idle write") << 0 << QStringLiteral("ошибка ввода-вывода");
    QTest::newRow("a full disk found at the sync") << QStringLiteral("fsync") << ENOSPC << QStringLiteral("на диске нет места");
    QTest::newRow("a quota exceeded found at the close")
        << QStringLiteral("close") << EDQUOT << QStringLiteral("на диске нет места");
    // EACCES and EPERM from the rename lead to different messages: the first speaks of access
    // rights, the second of a file system that did not accept the name.
    QTest::newRow("the rename is refused") << QStringLiteral("rename") << EACCES << QStringLiteral("нет прав доступа");
    QTest::newRow("the rename is not permitted")
        << QStringLiteral("rename") << EPERM << QStringLiteral("файловая система не дала записать файл под этим именем");
    QTest::newRow("the system takes a few bytes at a time") << QStringLiteral("trickle") << 0 << QString();
    QTest::newRow("a write interrupted by a signal") << QStringLiteral("interrupted") << EINTR << QString();
    // FAT keeps no modes: through FUSE, on the kernel's vfat, or elsewhere.
    QTest::newRow("fchmod not implemented") << QStringLiteral("fchmod") << ENOSYS << QString();
    // Only ENOSYS, EPERM and EOPNOTSUPP from fchmod are passed over. The EIO row below shows that
    // another error at the same step still stops the write.
    QTest::newRow("fchmod not permitted") << QStringLiteral("fchmod") << EPERM << QString();
    QTest::newRow("fchmod not supported") << QStringLiteral("fchmod") << EOPNOTSUPP << QString();
    QTest::newRow("fchmod fails otherwise") << QStringLiteral("fchmod") << EIO << QStringLiteral("ошибка ввода-вывода");
}

// Writes the old contents with the real calls, swaps in the one the row names, and writes again.
// Afterwards the file must hold either all the new bytes or all the old ones, with no other file
// beside it in both cases.
void TestBaseFile::atomicWrite_failedStep_keepsOldFile()
{
    QFETCH(QString, step);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Телефоны"));
    const QByteArray oldBytes = "[Старая]\r\npath=Articles\\a.html\r\n";
    const QByteArray newBytes = oldBytes + "[Новая]\r\npath=Articles\\b.html\r\n";
    WriteFileAtomic(path, oldBytes);

    AtomicWriteCalls calls = SystemAtomicWriteCalls();
    // An untouched copy of the real calls, for the replacements that do part of the work before
    // failing or that pass the data on in smaller pieces.
    const AtomicWriteCalls system = SystemAtomicWriteCalls();
    int writes = 0;
    // Imitates a failed system call: errno is set first, then the failure value is returned, as
    // the writer expects to find them.
    const auto failWith = [error](int result) {
        errno = error;
        return result;
    };
    if (step == QLatin1String("write")) {
        calls.write = [&](int, const char *, qint64) { return qint64(failWith(-1)); };
    } else if (step == QLatin1String("short write")) {
        // The first call really writes half and reports that count, so the writer must come back
        // for the rest. The second call then fails, when a partly written new file already exists
        // and has to be removed.
        calls.write = [&](int fd, const char *data, qint64 size) {
            return ++writes == 1 ? system.write(fd, data, size / 2) : qint64(failWith(-1));
        };
    } else if (step == QLatin1String("idle write")) {
        calls.write = [](int, const char *, qint64) { return qint64(0); };
    } else if (step == QLatin1String("trickle")) {
        calls.write = [&](int fd, const char *data, qint64 size) { return system.write(fd, data, qMin<qint64>(size, 3)); };
    } else if (step == QLatin1String("interrupted")) {
        // EINTR means that nothing was written and the call may be repeated. The second call goes
        // to the system, so a writer that gave up after the first would fail this row.
        calls.write = [&](int fd, const char *data, qint64 size) {
            return ++writes == 1 ? qint64(failWith(-1)) : system.write(fd, data, size);
        };
    } else if (step == QLatin1String("fchmod")) {
        calls.fchmod = [&](int, mode_t) { return failWith(-1); };
    } else if (step == QLatin1String("fsync")) {
        calls.fsync = [&](int) { return failWith(-1); };
    } else if (step == QLatin1String("close")) {
        // The descriptor is really closed first, so that the test leaks none. errno is set after
        // that, so the real close cannot overwrite it.
        calls.close = [&](int fd) {
            system.close(fd);
            return failWith(-1);
        };
    } else if (step == QLatin1String("rename")) {
        calls.rename = [&](const char *, const char *) { return failWith(-1); };
    }
    const AtomicWriteCalls saved = SetAtomicWriteCalls(calls);
    // Some replacements refer to local variables of this test. If another exception than
    // StorageError left the function with them installed, a later write would call into variables
    // that are gone.
    auto restore = qScopeGuard([&saved] { SetAtomicWriteCalls(saved); });

    QString message;
    try {
        WriteFileAtomic(path, newBytes);
    } catch (const StorageError &failure) {
        message = failure.message();
    }
    // The real calls are put back here and not at the end of the function, so the checks below run
    // without the replacements. Dismissing the guard keeps it from doing the same a second time.
    restore.dismiss();
    SetAtomicWriteCalls(saved);

    // This holds for failures as well: a write that stops halfway has to remove its temporary
    // file.
    QCOMPARE(EntriesOf(dir.path()), QStringList{QStringLiteral("Телефоны")});
    if (reason.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(ReadRegularFile(path), newBytes);
    } else {
        QCOMPARE(message, QStringLiteral("Не удалось записать файл «%1»: %2.").arg(path, reason));
        QCOMPARE(ReadRegularFile(path), oldBytes);
    }
}

// Sticks from Windows: FAT keeps no modes and ignores letter case, so the rename of the new file
// over the old one must use the spelling on disk; NTFS with ignore_case lists every name in
// small letters, and the spelling on disk shows only when mounted the plain way.
void TestBaseFile::atomicWrite_onFuseDisk_keepsTheNameOnDisk_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("onDisk");  // the file there before, empty for none
    QTest::addColumn<QString>("written"); // the name the write is given
    QTest::addColumn<QString>("after");   // the name on disk afterwards

    const QString antenna = QStringLiteral("Antenna.HTML");
    const QString phones = QStringLiteral("Телефоны");
    // The FUSE FAT driver makes no names outside ASCII; a rename onto one made on Windows would
    // take both files away.
    QTest::newRow("FAT, a Russian name made on Windows") << int(FuseDisk::Fat) << phones << phones << phones;
    QTest::newRow("FAT, a new file") << int(FuseDisk::Fat) << QString() << antenna << antenna;
    QTest::newRow("FAT, the same spelling") << int(FuseDisk::Fat) << antenna << antenna << antenna;
    // The write is given "antenna.html" while the disk has "Antenna.HTML". The old spelling must
    // stay, with the new contents under it.
    QTest::newRow("FAT, another spelling") << int(FuseDisk::Fat) << antenna << QStringLiteral("antenna.html") << antenna;
    QTest::newRow("NTFS ignoring case, a new file")
        << int(FuseDisk::NtfsIgnoringCase) << QString() << phones << phones;
    QTest::newRow("NTFS ignoring case, the listed spelling")
        << int(FuseDisk::NtfsIgnoringCase) << antenna << QStringLiteral("antenna.html") << antenna;
    QTest::newRow("NTFS ignoring case, a Russian name")
        << int(FuseDisk::NtfsIgnoringCase) << phones << QStringLiteral("телефоны") << phones;
}

void TestBaseFile::atomicWrite_onFuseDisk_keepsTheNameOnDisk()
{
    QFETCH(int, kind);
    QFETCH(QString, onDisk);
    QFETCH(QString, written);
    QFETCH(QString, after);
    QTemporaryDir dir;
    FuseDisk disk(dir.filePath(QStringLiteral("stick")), FuseDisk::Kind(kind));
    // Without a working mount there is nothing to test, so the row is skipped and the reason
    // shown.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.why()));
    const QString folder = disk.folder() + QStringLiteral("/Category");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray oldBytes = "[Старая]\r\npath=Articles\\a.html\r\n";
    const QByteArray newBytes = oldBytes + "[Новая]\r\npath=Articles\\b.html\r\n";
    // For an empty name all_of gives true, so the "new file" rows pass both branches below and
    // start with an empty folder.
    const bool ascii = std::all_of(onDisk.cbegin(), onDisk.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // The mounted FAT driver cannot make such a name, so the file is put onto the disk by copyIn
    // instead of the writer.
    if (!ascii && kind == FuseDisk::Fat)
        QVERIFY2(disk.copyIn(QStringLiteral("Category/") + onDisk, oldBytes), qPrintable(disk.why()));
    else if (!onDisk.isEmpty())
        WriteFileAtomic(folder + QLatin1Char('/') + onDisk, oldBytes);

    WriteFileAtomic(folder + QLatin1Char('/') + written, newBytes);

    // Read back as the disk has it (a FUSE mount may cache the old size under another spelling).
    QVERIFY(disk.remountPlain());
    // Exactly one entry is expected: a second spelling left beside the first would appear as
    // another name, and a lost file as an empty list.
    QCOMPARE(EntriesOf(folder), QStringList{after});
    QCOMPARE(ReadRegularFile(folder + QLatin1Char('/') + after), newBytes);
}

// Each row: links to make (name in the base -> target; a target starting with "@" is outside
// the base, in a folder holding "secret.txt"), the file written, and whether it is refused.
void TestBaseFile::baseWrites_refuseLinksLeadingOutside_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("refused");

    const QStringList none;
    QTest::newRow("a file of the base") << none << QStringLiteral("Category/Телефоны") << false;
    QTest::newRow("a file in folders not made yet") << none << QStringLiteral("Articles/New/a.html") << false;
    QTest::newRow("a category file linked outside")
        << QStringList{QStringLiteral("Category/Телефоны=@secret.txt")} << QStringLiteral("Category/Телефоны") << true;
    QTest::newRow("conf.ini linked outside")
        << QStringList{QStringLiteral("conf.ini=@secret.txt")} << QStringLiteral("conf.ini") << true;
    QTest::newRow("an article folder linked outside")
        << QStringList{QStringLiteral("Articles/Tel=@")} << QStringLiteral("Articles/Tel/a.html") << true;
    QTest::newRow("the category folder linked outside")
        << QStringList{QStringLiteral("Category=@")} << QStringLiteral("Category/Телефоны") << true;
    // The target does not exist yet, so a check that looked only at existing files would let the
    // write create it. The listing of the outside folder at the end of the test shows that no
    // "new.ini" appeared.
    QTest::newRow("a dangling link to a new file outside")
        << QStringList{QStringLiteral("conf.ini=@new.ini")} << QStringLiteral("conf.ini") << true;
    QTest::newRow("a link looping on itself")
        << QStringList{QStringLiteral("conf.ini=conf.ini")} << QStringLiteral("conf.ini") << true;
    // Read as text, this path is "Articles/secret.txt", inside the base. The system follows the
    // link first, so ".." goes up from the outside folder and the file lands beside the base.
    // Links must be resolved before ".." is.
    QTest::newRow("\"..\" after a folder linked outside")
        << QStringList{QStringLiteral("Articles/Tel=@")} << QStringLiteral("Articles/Tel/../secret.txt") << true;
    QTest::newRow("a path outside the program folder") << none << QStringLiteral("../outside.txt") << true;
    // The target has no folder in it, so it counts from the folder of the link itself:
    // "Category/Телефоны".
    QTest::newRow("a link to another file of the base")
        << QStringList{QStringLiteral("Category/Алиас=Телефоны")} << QStringLiteral("Category/Алиас") << false;
    QTest::newRow("a dangling link to a new file of the base")
        << QStringList{QStringLiteral("Category/Алиас=Новая")} << QStringLiteral("Category/Алиас") << false;
}

void TestBaseFile::baseWrites_refuseLinksLeadingOutside()
{
    QFETCH(QStringList, links);
    QFETCH(QString, written);
    QFETCH(bool, refused);
    QTemporaryDir root;
    // The base and the outside folder are neighbours under one temporary root, so "../" from the
    // base leads out of it but stays within what is removed at the end.
    const QString base = root.filePath(QStringLiteral("base"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/Category")) && QDir().mkpath(base + QStringLiteral("/Articles")));
    QVERIFY(QDir().mkpath(outside));
    WriteFileAtomic(outside + QStringLiteral("/secret.txt"), "secret");
    WriteFileAtomic(base + QStringLiteral("/Category/Телефоны"), "[a]\r\n");
    for (const QString &link : links) {
        const QString name = link.section(QLatin1Char('='), 0, 0);
        QString target = link.section(QLatin1Char('='), 1);
        if (target.startsWith(QLatin1Char('@')))
            target = outside + QLatin1Char('/') + target.mid(1);
        // symlink() fails when the name is taken. The first call removes a file, the second a
        // whole folder, as "Category=@" needs, where the folder already holds a file.
        QFile::remove(base + QLatin1Char('/') + name);
        QDir(base + QLatin1Char('/') + name).removeRecursively();
        QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                           QFile::encodeName(base + QLatin1Char('/') + name).constData()), 0);
    }

    const QString path = base + QLatin1Char('/') + written;
    // The folders on the way are made by the test itself, so for "Articles/New/a.html" the write
    // finds its folder ready.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString message;
    try {
        WriteBaseFileAtomic(base, path, "new");
    } catch (const StorageError &error) {
        message = error.message();
    }
    QCOMPARE(!message.isEmpty(), refused);
    if (refused) {
        // The message must name the path the caller gave, not the link's target, so the user can
        // recognise the file.
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    } else {
        QCOMPARE(ReadRegularFile(path), QByteArray("new"));
    }
    // Checked for each row, refused or not: the outside file keeps its contents, and no temporary
    // or new file appears next to it.
    QCOMPARE(ReadRegularFile(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("secret.txt")});
}

void TestBaseFile::baseWrite_throughLinkInsideBase_keepsTheLink()
{
    QTemporaryDir base;
    const QString real = base.filePath(QStringLiteral("Category/Телефоны"));
    const QString alias = base.filePath(QStringLiteral("Category/Алиас"));
    QDir().mkpath(base.filePath(QStringLiteral("Category")));
    WriteFileAtomic(real, "old");
    // A rename onto the alias itself would replace the link with an ordinary file and leave the
    // real one at "old". The write has to follow the link and replace its target, which the two
    // checks below tell apart.
    QVERIFY(QFile::link(real, alias));
    WriteBaseFileAtomic(base.path(), alias, "new");
    QVERIFY(QFileInfo(alias).isSymLink());
    QCOMPARE(ReadRegularFile(real), QByteArray("new"));
}

// The tests need no window, so this main makes a QCoreApplication and runs without a display. The
// moc output is included below it because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestBaseFile)
#include "tst_basefile.moc"
