#include "basefs/basefile.h"

#include "basefs/baselayout.h"
#include "basefs/basefilecalls.h"
#include "basefs/descriptor.h"
#include "basefs/errors.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// ---- messages -------------------------------------------------------------------------------

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The system's reason in the program's language, for every error a file operation can meet.
QString Reason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EACCES:
        return QStringLiteral("нет прав доступа");
    case EPERM:
        return QStringLiteral("система не разрешает это действие");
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
    case ENOSYS:
    case EOPNOTSUPP:
        return QStringLiteral("файловая система этого не умеет");
    case EINVAL:
        return QStringLiteral("файловая система не принимает такое имя или действие");
    case ESTALE:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("диск или сетевая папка больше недоступны");
    case ENOTCONN:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return QStringLiteral("связь с сетевой папкой потеряна");
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("на этом месте уже что-то есть");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EMLINK:
        return QStringLiteral("в папке слишком много файлов");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case EXDEV:
        return QStringLiteral("файл лежит на другом диске");
    case EAGAIN:
    case EINTR:
        return QStringLiteral("система занята, попробуйте ещё раз");
    case EBADF:
        return QStringLiteral("файл закрыт");
    case EILSEQ:
        return QStringLiteral("в имени есть знаки, которых файловая система не принимает");
    default:
        return QStringLiteral("ошибка системы номер %1").arg(error);
    }
}

[[noreturn]] void ThrowReadError(const QString &path, const QString &reason, int error = 0)
{
    throw StorageError(QStringLiteral("Не удалось прочитать файл «%1»: %2.")
                           .arg(Native(path), reason), error);
}

[[noreturn]] void ThrowReadError(const QString &path, int error)
{
    ThrowReadError(path, Reason(error), error);
}

[[noreturn]] void ThrowWriteError(const QString &path, const QString &reason, int error = 0)
{
    throw StorageError(QStringLiteral("Не удалось записать файл «%1»: %2.").arg(Native(path), reason), error);
}

// A rename the file system refuses although the folder may be written (EPERM: an immutable or
// protected file, a sticky folder, a name the file system cannot make) is no matter of rights.
constexpr int ERenameRefused = -1;

[[noreturn]] void ThrowWriteError(const QString &path, int error)
{
    ThrowWriteError(path,
                    error == ERenameRefused ? QStringLiteral("файловая система не дала записать файл под этим именем")
                                            : Reason(error),
                    error == ERenameRefused ? EPERM : error);
}

// Opens a regular file for reading, never blocking on a FIFO or a device, which are refused.
void OpenRegularFile(const QString &path, Descriptor &fd, struct stat &status)
{
    const QByteArray name = EncodePath(path);
    // A device or a FIFO is not even opened: opening one may block, or do something.
    if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        ThrowReadError(path, S_ISDIR(status.st_mode) ? Reason(EISDIR) : QStringLiteral("это не обычный файл"));
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open must not wait for a
    // writer for ever.
    fd.reset(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        ThrowReadError(path, errno);
    if (::fstat(fd.get(), &status) != 0)
        ThrowReadError(path, errno);
    if (S_ISDIR(status.st_mode))
        ThrowReadError(path, Reason(EISDIR));
    if (!S_ISREG(status.st_mode))
        ThrowReadError(path, QStringLiteral("это не обычный файл"));
}

// "64 МБ", "256 КБ", "4096 байт".
QString SizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 МБ").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 КБ").arg(bytes / 1024);
    return QStringLiteral("%1 байт").arg(bytes);
}

// Reads up to limit bytes of a regular file; sets tooLong when there is more than limit.
QByteArray ReadUpTo(const QString &path, qint64 limit, bool &tooLong)
{
    Descriptor fd;
    struct stat status;
    OpenRegularFile(path, fd, status);
    QByteArray bytes;
    bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(status.st_size, 0), limit) + 1));
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit)
                break;
            bytes.resize(qsizetype(qMin<qint64>(limit + 1, got * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowReadError(path, errno);
        if (n == 0)
            break;
        got += n;
    }
    tooLong = got > limit;
    bytes.resize(qsizetype(qMin(got, limit)));
    return bytes;
}

// ---- writing --------------------------------------------------------------------------------

using BaseLayout::WriterTemporaryPrefix;
using BaseLayout::WriterTemporarySuffix;

mode_t NewFileMode(const QByteArray &target)
{
    struct stat status;
    if (::stat(target.constData(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    static const mode_t mask = [] {
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return 0666 & ~mask;
}

// FAT keeps no modes: through FUSE fchmod is not implemented at all (ENOSYS), the kernel's vfat
// refuses most modes (EPERM), others say EOPNOTSUPP. The file is then written without one.
bool ModesUnsupported(int error)
{
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP;
}

AtomicWriteCalls &Calls()
{
    static AtomicWriteCalls calls = SystemAtomicWriteCalls();
    return calls;
}

// FAT through FUSE refuses every ftruncate that does not shrink the file (EPERM), also one to the
// length it has; others may not know the call.
bool LengthUnsettable(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

// Writes everything, a part at a time when the system takes less; returns 0 or the error.
// A full disk often shows as a short write first and the error only at the next call.
int WriteAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const qint64 n = Calls().write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO; // no progress and no reason: never taken as done
        data += n;
        size -= qsizetype(n);
    }
    return 0;
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray RealPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    const QByteArray result(resolved);
    std::free(resolved);
    return result;
}

bool IsLink(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Where a write to path lands: path itself, or for a symbolic link the file it leads to, also
// when that file is not there yet. Empty (error set) when the link leads nowhere: a loop, a
// missing folder, a chain of dangling links.
QByteArray WriteLocation(const QByteArray &path, int &error)
{
    if (!IsLink(path))
        return path;
    if (QByteArray real = RealPath(path); !real.isEmpty())
        return real;
    error = errno;
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length == target.size())
        return QByteArray();
    target.resize(length);
    if (!target.startsWith('/'))
        target = FolderOf(path) + '/' + target;
    const QByteArray folder = RealPath(FolderOf(target));
    const QByteArray name = NameOf(target);
    if (folder.isEmpty() || name.isEmpty() || name == "." || name == ".."
        || IsLink(folder + '/' + name))
        return QByteArray();
    return (folder == "/" ? QByteArray() : folder) + '/' + name;
}

// The path as the system resolves it, links and ".." included, for a file that may not exist
// yet: the longest part that exists is resolved and the rest appended. Empty when that is not
// possible: a link that leads nowhere, ".." after a missing folder, or a folder that cannot be
// looked into (then error is set).
QByteArray PhysicalPath(QByteArray path, int &error)
{
    QByteArrayList rest;
    for (;;) {
        if (QByteArray real = RealPath(path); !real.isEmpty()) {
            for (const QByteArray &name : std::as_const(rest))
                real += (real.endsWith('/') ? "" : "/") + name;
            return real;
        }
        if (errno != ENOENT) {
            error = errno;
            return QByteArray();
        }
        struct stat status;
        if (::lstat(path.constData(), &status) == 0)
            return QByteArray();
        const QByteArray name = NameOf(path);
        if (name == "..")
            return QByteArray();
        if (!name.isEmpty() && name != ".")
            rest.prepend(name);
        path = FolderOf(path);
    }
}

bool IsInsideFolder(const QByteArray &path, const QByteArray &folder)
{
    return path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

QString Absolute(const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

QString AbsoluteClean(const QString &path)
{
    return QDir::cleanPath(Absolute(path));
}

// ---- replacing a file without renaming it -----------------------------------------------------
//
// On a file system that ignores letter case (FAT, exFAT, NTFS through FUSE, a share), a rename
// onto an existing file under another spelling also renames it: "antenna.html" over
// "Antenna.HTML" leaves "antenna.html". So the rename goes to the spelling the folder shows. And
// one mount shows no spellings at all: NTFS mounted with ignore_case lists every name in small
// letters. Where the folder's listing does not show the writer's own temporary name as it made
// it, the real spelling cannot be known, and the file is written over in place instead.

// "Antenna.HTML" -> "aNTENNA.html".
QByteArray WithCaseTurned(const QByteArray &name)
{
    QString text = DecodePath(name);
    for (QChar &c : text)
        c = c.isUpper() ? c.toLower() : c.isLower() ? c.toUpper() : c;
    return EncodePath(text);
}

QByteArrayList EntryNames(const QByteArray &folder)
{
    QByteArrayList names;
    FolderListing dir(folder.constData());
    while (const dirent *entry = dir.next())
        names.append(QByteArray(entry->d_name));
    return names;
}

// A temporary file beside the target whose random letters hold a capital, so that a listing in
// small letters shows itself by not listing it as made (see ReplacementFor). The capital cannot
// be given afterwards by a rename: where letter case is ignored, the name with the capital is
// the file itself already. The fd, or -1 with errno set.
int MakeTemporaryFile(QByteArray &temporary)
{
    const QByteArray pattern = temporary;
    const qsizetype start = pattern.size() - qsizetype(sizeof(WriterTemporarySuffix) - 1) - 6;
    for (int attempt = 0;; ++attempt) {
        temporary = pattern;
        const int fd = ::mkstemps(temporary.data(), int(sizeof(WriterTemporarySuffix) - 1));
        if (fd < 0 || attempt == 100)
            return fd;
        for (qsizetype i = start; i < start + 6; ++i) {
            if (std::isupper(uchar(temporary.at(i))))
                return fd;
        }
        ::close(fd);
        ::unlink(temporary.constData());
    }
}

struct Replacement
{
    QByteArray target;    // the name the new file is renamed to
    bool inPlace = false; // the spelling on disk is unknown: the old file is written over instead
};

bool HoldsNonAscii(const QByteArray &name)
{
    return std::any_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) >= 0x80; });
}

Replacement ReplacementFor(const QByteArray &target, const QByteArray &temporary)
{
    struct stat status;
    if (::stat(target.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {target};
    // A FAT driver through FUSE makes no names outside ASCII, and a rename onto such a name
    // takes away both files before it fails: "Category/Аккумуляторы" would be gone. It writes
    // over a file in place well.
    if (HoldsNonAscii(NameOf(target)) && IsOnFuseFat(FolderOf(target)))
        return {target, true};
    const QByteArray folder = FolderOf(target);
    const QByteArray name = NameOf(target);
    const QByteArray turned = WithCaseTurned(name);
    if (turned == name || ::lstat((folder + '/' + turned).constData(), &status) != 0)
        return {target}; // letter case counts in this folder
    const QByteArrayList entries = EntryNames(folder);
    if (entries.contains(turned))
        return {target}; // both spellings are there: two files, told apart by their case
    if (!entries.contains(NameOf(temporary)))
        return {target, true};
    if (entries.contains(name))
        return {target};
    const QString text = DecodePath(name);
    QByteArrayList spellings;
    for (const QByteArray &entry : entries) {
        if (DecodePath(entry).compare(text, Qt::CaseInsensitive) == 0)
            spellings.append(entry);
    }
    if (spellings.size() == 1)
        return {folder + '/' + spellings.first()};
    return {target, true};
}

// Puts bytes in the place of the open file's contents; 0 or the error.
int PutBytes(int fd, const QByteArray &bytes)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return errno;
    // A disk too full for the new size says so before anything is overwritten (where the file
    // system lets a file grow so; FAT through FUSE does not).
    if (bytes.size() > status.st_size && Calls().ftruncate(fd, bytes.size()) != 0 && !LengthUnsettable(errno))
        return errno;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    if (const int error = WriteAll(fd, bytes.constData(), bytes.size()))
        return error;
    if (const int error = SetFileLength(fd, bytes.size()))
        return error;
    return Calls().fsync(fd) != 0 ? errno : 0;
}

// Writes bytes over the file at target, keeping its name and its inode; should that fail half-way,
// the old contents are put back. 0 or the error.
int OverwriteInPlace(const QByteArray &target, const QByteArray &bytes)
{
    Descriptor fd(::open(target.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode) || status.st_size > MaxReadSize)
        return EINVAL;
    // The old contents come through a descriptor of their own: the FAT driver through FUSE,
    // once a descriptor has read, writes what goes past the old end wrong through it.
    Descriptor reader(::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat readerStatus;
    if (!reader.valid() || ::fstat(reader.get(), &readerStatus) != 0)
        return errno;
    if (readerStatus.st_ino != status.st_ino || readerStatus.st_dev != status.st_dev)
        return EAGAIN; // another file took the name meanwhile
    QByteArray old(qsizetype(status.st_size), Qt::Uninitialized);
    if (::pread(reader.get(), old.data(), size_t(old.size()), 0) != ssize_t(old.size()))
        return errno ? errno : EIO;
    reader.reset();
    const int error = PutBytes(fd.get(), bytes);
    if (error != 0)
        PutBytes(fd.get(), old);
    return error;
}

// The rename is only lasting once the folder's entry is on disk too.
void SyncFolder(const QByteArray &folder)
{
    Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

} // namespace

QString SystemErrorText(int error)
{
    return Reason(error);
}

QByteArray ReadRegularFile(const QString &path, qint64 maxSize)
{
    bool tooLong = false;
    QByteArray bytes = ReadUpTo(path, maxSize, tooLong);
    if (tooLong)
        ThrowReadError(path, QStringLiteral("файл больше %1, а такой файл целиком не читается").arg(SizeText(maxSize)));
    return bytes;
}

void ReadRegularFileInPieces(const QString &path, const std::function<bool(const char *data, qsizetype size)> &piece)
{
    constexpr qsizetype kPieceBytes = 1024 * 1024;
    Descriptor fd;
    struct stat status;
    OpenRegularFile(path, fd, status);
    QByteArray buffer(kPieceBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowReadError(path, Reason(errno));
        if (n == 0 || !piece(buffer.constData(), qsizetype(n)))
            return;
    }
}

QByteArray ReadRegularFileStart(const QString &path, qint64 maxSize)
{
    bool tooLong = false;
    return ReadUpTo(path, maxSize, tooLong);
}

QByteArray ReadFirstLine(const QString &path, qint64 maxSize)
{
    const QByteArray start = ReadRegularFileStart(path, maxSize);
    qsizetype end = 0;
    while (end < start.size() && start.at(end) != '\r' && start.at(end) != '\n' && start.at(end) != '\0')
        ++end;
    return start.left(end);
}

bool IsRegularFile(const QString &path)
{
    struct stat status;
    return ::stat(EncodePath(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(const QString &path)
{
    struct stat status;
    return ::stat(EncodePath(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PathExists(const QString &path)
{
    struct stat status;
    return ::lstat(EncodePath(path).constData(), &status) == 0;
}

QString CanonicalPath(const QString &path)
{
    char *resolved = ::realpath(EncodePath(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString canonical = DecodePath(QByteArray(resolved));
    std::free(resolved);
    return canonical;
}

namespace {

enum class Lasting { Synced, Unsynced };

void ReplaceFile(const QString &path, const QByteArray &bytes, Lasting lasting)
{
    int linkError = ENOENT;
    const QByteArray target = WriteLocation(EncodePath(path), linkError);
    if (target.isEmpty())
        ThrowWriteError(path, linkError);
    QByteArray temporary = FolderOf(target) + '/' + WriterTemporaryPrefix + "XXXXXX" + WriterTemporarySuffix;
    Descriptor fd(MakeTemporaryFile(temporary));
    if (!fd.valid())
        ThrowWriteError(path, errno);
    // Locked until it is renamed (a copy of the descriptor outlives the close): the sweep at the
    // next start takes at once a temporary that no process holds (basefs/leftoversweep.h). Not
    // where the sweep cannot tell by the lock, nor through FUSE, which would keep the file
    // renamed or removed while open under a hidden name.
    const Descriptor held(AllLocksSeenIn(FolderOf(target)) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0
                              ? ::dup(fd.get())
                              : -1);

    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        ThrowWriteError(path, error);
    };
    const Replacement replacement = ReplacementFor(target, temporary);
    if (Calls().fchmod(fd.get(), NewFileMode(target)) != 0 && !ModesUnsupported(errno))
        fail(errno);
    if (const int error = WriteAll(fd.get(), bytes.constData(), bytes.size()))
        fail(error);
    // A full disk may only show when the data reaches it: at the sync, or even at the close.
    if (lasting == Lasting::Synced && Calls().fsync(fd.get()) != 0)
        fail(errno);
    if (Calls().close(fd.release()) != 0)
        fail(errno);
    if (replacement.inPlace) {
        if (const int error = OverwriteInPlace(target, bytes))
            fail(error);
        ::unlink(temporary.constData());
        return;
    }
    if (Calls().rename(temporary.constData(), replacement.target.constData()) != 0)
        fail(errno == EPERM ? ERenameRefused : errno);
    if (lasting == Lasting::Synced)
        SyncFolder(FolderOf(target));
}

} // namespace

void GiveUsualFileMode(const QString &path)
{
    const QByteArray file = EncodePath(path);
    struct stat status;
    if (::lstat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    static const mode_t mask = [] {
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    ::chmod(file.constData(), 0666 & ~mask); // refused on FAT: the file stays as it is
}

void WriteFileAtomic(const QString &path, const QByteArray &bytes)
{
    ReplaceFile(path, bytes, Lasting::Synced);
}

void WriteRemakeableFileAtomic(const QString &path, const QByteArray &bytes)
{
    ReplaceFile(path, bytes, Lasting::Unsynced);
}

void CopyFileAtomic(const QString &source, const QString &target)
{
    WriteFileAtomic(target, ReadRegularFile(source));
}

FileSystemKind FileSystemKindOf(const QByteArray &path)
{
    struct statfs info;
    if (::statfs(path.constData(), &info) != 0)
        return FileSystemKind::Unknown;
    switch (quint32(info.f_type)) {
    case 0x4d44: // msdos, vfat
        return FileSystemKind::Fat;
    case 0x65735546:
        return FileSystemKind::Fuse;
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
        return FileSystemKind::Smb;
    case 0x6969:     // NFS
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        return FileSystemKind::Network;
    default:
        return FileSystemKind::Local;
    }
}

bool AllLocksSeenIn(const QByteArray &folder)
{
    const FileSystemKind kind = FileSystemKindOf(folder);
    return kind == FileSystemKind::Local || kind == FileSystemKind::Fat;
}

bool IsOnFuseFat(const QByteArray &path)
{
    if (FileSystemKindOf(path) != FileSystemKind::Fuse)
        return false;
    // The mount the path is on: the longest mount point above it.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    QByteArray mountPoint;
    QByteArray type;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QByteArray point = QByteArray(fields.at(4)).replace("\\040", " ");
        const bool above = path == point || path.startsWith(point.endsWith('/') ? point : point + '/');
        if (above && point.size() >= mountPoint.size()) {
            mountPoint = point;
            type = fields.at(dash + 1);
        }
    }
    return type.startsWith("fuse.") && type.contains("fat");
}

bool IsWriterTemporaryName(const QByteArray &name)
{
    constexpr qsizetype prefix = sizeof(WriterTemporaryPrefix) - 1;
    constexpr qsizetype suffix = sizeof(WriterTemporarySuffix) - 1;
    if (name.size() != prefix + 6 + suffix || !name.startsWith(WriterTemporaryPrefix)
        || !name.endsWith(WriterTemporarySuffix))
        return false;
    for (const char c : name.mid(prefix, 6)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

void CheckInsideFolder(const QString &programFolder, const QString &path)
{
    const QString folder = AbsoluteClean(programFolder);
    if (!AbsoluteClean(path).startsWith(folder + QLatin1Char('/')))
        ThrowWriteError(path, QStringLiteral("файл лежит вне папки программы"));
    const QByteArray realFolder = RealPath(EncodePath(folder));
    if (realFolder.isEmpty())
        ThrowWriteError(path, errno);

    int error = 0;
    const QByteArray location = WriteLocation(EncodePath(Absolute(path)), error);
    error = 0;
    const QByteArray physical = location.isEmpty() ? location : PhysicalPath(location, error);
    if (physical.isEmpty() && error != 0)
        ThrowWriteError(path, error);
    if (physical.isEmpty() || !IsInsideFolder(physical, realFolder))
        ThrowWriteError(path, QStringLiteral("символическая ссылка ведёт за пределы папки программы"));
}

int SetFileLength(int fd, qint64 length)
{
    struct stat status;
    if (::fstat(fd, &status) == 0 && status.st_size == length)
        return 0;
    if (Calls().ftruncate(fd, off_t(length)) == 0)
        return 0;
    const int error = errno;
    return ::fstat(fd, &status) == 0 && status.st_size == length && LengthUnsettable(error) ? 0 : error;
}

AtomicWriteCalls SystemAtomicWriteCalls()
{
    AtomicWriteCalls calls;
    calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    calls.write = [](int fd, const char *data, qint64 size) {
        return qint64(::write(fd, data, size_t(size)));
    };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.rename = [](const char *from, const char *to) { return ::rename(from, to); };
    calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    return calls;
}

AtomicWriteCalls SetAtomicWriteCalls(AtomicWriteCalls calls)
{
    std::swap(Calls(), calls);
    return calls;
}
