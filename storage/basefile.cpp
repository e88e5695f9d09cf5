/*
 * Converts file names between bytes and text, and reads and replaces files through POSIX calls. A
 * path becomes bytes in EncodePath before the system sees it, and a failed read or write comes
 * back as a StorageError with a Russian reason. Reads share one bounded loop, which first checks
 * what kind of file was opened. Writes must keep their order: temporary file, mode, data, sync,
 * close, rename, then a sync of the folder.
 */
#include "storage/basefile.h"

#include "storage/errors.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- lossless names -------------------------------------------------------------------------

constexpr char16_t EscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at data[i], or 0 when none starts there.
// Overlong forms, surrogates and values above U+10FFFF are not valid.
int Utf8SequenceLength(const unsigned char *data, qsizetype size, qsizetype i)
{
    const unsigned char lead = data[i];
    int length = 0;
    char32_t min = 0;
    char32_t value = 0;
    if (lead < 0x80)
        return 1;
    // The lead byte's top bits give the length. min is the smallest value that needs so many
    // bytes, which exposes overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the data is invalid; this also keeps the loop below
    // inside the buffer.
    if (i + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((data[i + k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: D0 9A gives 0x10, then 0x10 << 6 | 0x1A = 0x41A,
        // "К".
        value = (value << 6) | (data[i + k] & 0x3F);
    }
    // Surrogates must fail here: ED B3 8A would decode to U+DCCA, which is also the escape for the
    // single byte CA.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

// ---- messages -------------------------------------------------------------------------------

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The system's reason in the program's language; the rare ones keep the system's own words.
QString Reason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The two-argument arg() fills both places in one pass, so a "%2" inside a file name is left as it
// is.
[[noreturn]] void ThrowReadError(const QString &path, const QString &reason)
{
    throw StorageError(QStringLiteral("Не удалось прочитать файл «%1»: %2.")
                           .arg(Native(path), reason));
}

[[noreturn]] void ThrowWriteError(const QString &path, int error)
{
    throw StorageError(QStringLiteral("Не удалось записать файл «%1»: %2.")
                           .arg(Native(path), Reason(error)));
}

// ---- descriptors ----------------------------------------------------------------------------

class Descriptor
{
public:
    // Takes ownership of fd; the -1 of a failed open is kept as "not valid" and is not closed.
    explicit Descriptor(int fd = -1) : FFd(fd) {}
    ~Descriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    // Closes now and tells whether the close went well: a delayed write error shows here.
    bool close()
    {
        const int fd = FFd;
        // Cleared before the close, so that the destructor does not close the same number again,
        // even when this close reports an error.
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

// Reads up to limit bytes of a regular file; sets tooLong when there is more than limit.
QByteArray ReadUpTo(const QString &path, qint64 limit, bool &tooLong)
{
    const QByteArray name = EncodePath(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        ThrowReadError(path, Reason(errno));
    struct stat status;
    // Asks about the open descriptor and not the path, so the file checked is the file read even
    // if the name is replaced meanwhile.
    if (::fstat(fd.get(), &status) != 0)
        ThrowReadError(path, Reason(errno));
    // A folder opens for reading without an error, so it has to be refused here.
    if (S_ISDIR(status.st_mode))
        ThrowReadError(path, Reason(EISDIR));
    if (!S_ISREG(status.st_mode))
        ThrowReadError(path, QStringLiteral("это не обычный файл"));

    QByteArray bytes;
    // One byte more than needed lets the loop tell a full file from a longer one. st_size is only
    // a first guess: some files report 0 and still have content.
    bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(status.st_size, 0), limit) + 1));
    qint64 got = 0;
    for (;;) {
        // A full buffer means either that limit + 1 bytes came, which proves the file too long, or
        // that it outgrew st_size. Growth then always adds room, since got is at most limit; a
        // read of zero bytes would look like the end of the file. From 1 byte the buffer grows to
        // 4098, if limit allows.
        if (got == bytes.size()) {
            if (got > limit)
                break;
            bytes.resize(qsizetype(qMin<qint64>(limit + 1, got * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowReadError(path, Reason(errno));
        if (n == 0)
            break;
        got += n;
    }
    // With limit 10 and a file of 100 bytes, got stops at 11, tooLong is set and 10 bytes are
    // returned.
    tooLong = got > limit;
    bytes.resize(qsizetype(qMin(got, limit)));
    return bytes;
}

// ---- writing --------------------------------------------------------------------------------

constexpr char TemporaryPrefix[] = ".~mobirum-";
// IsWriterTemporaryName looks for the same prefix and suffix; after a change to either, leftovers
// with the former name would no longer be recognised.
constexpr char TemporarySuffix[] = ".tmp";

// mkstemps makes its file readable by the owner only, and the rename would pass that on. An
// existing target therefore lends its permissions, and a new file gets the usual ones: 0666 under
// mask 022 is 0644.
mode_t NewFileMode(const QByteArray &target)
{
    struct stat status;
    if (::stat(target.constData(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    // The mask can only be read by setting another, which affects the whole process for a moment;
    // it is done once and the result kept.
    static const mode_t mask = [] {
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return 0666 & ~mask;
}

// write may take fewer bytes than offered, so the rest is offered again until nothing is left.
bool WriteAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    // "/x/a" gives "/x", while "/a" gives "/", since cutting at the first character would leave an
    // empty name.
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The rename is only lasting once the folder's entry is on disk too.
void SyncFolder(const QByteArray &folder)
{
    // Failure here is not reported: the new file is already in place, and an exception would mean
    // that the old one stayed.
    Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

} // namespace

QString DecodePath(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    QString path;
    path.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const int length = Utf8SequenceLength(data, size, i);
        if (length == 0) {
            // Bytes below 0x80 are valid by themselves, so escapes run from U+DC80 to U+DCFF. D0
            // 9A CA becomes U+041A U+DCCA. Only one byte is passed over, as the next may start a
            // valid sequence.
            path.append(QChar(char16_t(EscapeBase + data[i])));
            ++i;
        } else {
            path.append(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        }
    }
    return path;
}

QByteArray EncodePath(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    // Converts the ordinary characters gathered since the last escape. It has to run before an
    // escaped byte is added, or the bytes would change places.
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(path).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            flushRun(i);
            bytes.append(char(c - EscapeBase));
            runStart = i + 1;
        }
    }
    flushRun(path.size());
    return bytes;
}

// A file of exactly maxSize bytes is still accepted.
QByteArray ReadRegularFile(const QString &path, qint64 maxSize)
{
    bool tooLong = false;
    QByteArray bytes = ReadUpTo(path, maxSize, tooLong);
    if (tooLong)
        ThrowReadError(path, QStringLiteral("файл слишком велик"));
    return bytes;
}

// Here a cut is an expected result, so tooLong is dropped.
QByteArray ReadRegularFileStart(const QString &path, qint64 maxSize)
{
    bool tooLong = false;
    return ReadUpTo(path, maxSize, tooLong);
}

// Any failure of stat, such as a folder that may not be searched, also reads as false.
bool IsRegularFile(const QString &path)
{
    struct stat status;
    return ::stat(EncodePath(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool PathExists(const QString &path)
{
    struct stat status;
    return ::lstat(EncodePath(path).constData(), &status) == 0;
}

void WriteFileAtomic(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = EncodePath(path);
    // The temporary file lies in the target's folder because a rename cannot cross file systems.
    // mkstemps writes the real name over the X's in this buffer, which unlink and rename then use.
    QByteArray temporary = FolderOf(target) + '/' + TemporaryPrefix + "XXXXXX" + TemporarySuffix;
    Descriptor fd(::mkstemps(temporary.data(), int(sizeof(TemporarySuffix) - 1)));
    if (!fd.valid())
        ThrowWriteError(path, errno);

    // error is taken by value at the call, before unlink can change errno. The exception then lets
    // the Descriptor close the file, if it is still open.
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        ThrowWriteError(path, error);
    };
    if (::fchmod(fd.get(), NewFileMode(target)) != 0)
        fail(errno);
    if (!WriteAll(fd.get(), bytes.constData(), bytes.size()))
        fail(errno ? errno : EIO);
    // A full disk may only show when the data reaches it: at the sync, or even at the close.
    if (::fsync(fd.get()) != 0)
        fail(errno);
    if (!fd.close())
        fail(errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        fail(errno);
    SyncFolder(FolderOf(target));
}

// The source is read whole before the target is touched, so an unreadable or too large source
// leaves the target as it was.
void CopyFileAtomic(const QString &source, const QString &target)
{
    WriteFileAtomic(target, ReadRegularFile(source));
}

bool IsWriterTemporaryName(const QByteArray &name)
{
    return name.startsWith(TemporaryPrefix) && name.endsWith(TemporarySuffix);
}
