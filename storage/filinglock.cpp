#include "storage/filinglock.h"

#include "storage/basefile.h"
#include "storage/basepath.h"
#include "storage/errors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockFileName = QStringLiteral(".~mobirum-filing.lock");
constexpr qint64 kMaxNoteSize = 4096;
constexpr int kPollMs = 5;

QString LockFilePath(const QString &programFolder)
{
    return WithTrailingSlash(programFolder) + kLockFileName;
}

QString ReasonOf(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("в эту папку нельзя писать");
    if (error == ELOOP)
        return QStringLiteral("на его месте стоит символическая ссылка");
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void ThrowLockError(const QString &path, const QString &reason)
{
    throw StorageError(QStringLiteral("Не удалось начать запись в базу: файл «%1»: %2.")
                           .arg(QDir::toNativeSeparators(path), reason));
}

// The lock file itself; never a link, a FIFO or a device.
int OpenLockFile(const QString &path, int flags)
{
    const int fd = ::open(EncodePath(path).constData(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool TryLock(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

QByteArray ReadNote(int fd)
{
    QByteArray note(kMaxNoteSize, '\0');
    const ssize_t n = ::pread(fd, note.data(), size_t(note.size()), 0);
    note.resize(n > 0 ? qsizetype(n) : 0);
    return note.trimmed();
}

void ClearNote(int fd)
{
    if (::ftruncate(fd, 0) != 0) {
        // The next holder then tidies once more, which does no harm.
    }
}

// Everything an interrupted filing can have left: temporary files in Category/ and in the
// article folder the note names.
void Tidy(const QString &programFolder, int fd)
{
    const QByteArray note = ReadNote(fd);
    const QString folder = WithTrailingSlash(programFolder);
    const QString categories = ExistingNameIgnoringCase(folder, QStringLiteral("Category"));
    if (!categories.isEmpty())
        RemoveWriterLeftovers(folder + categories + QLatin1Char('/'));
    if (note.isEmpty())
        return;
    try {
        RemoveWriterLeftovers(WithTrailingSlash(NativeBasePath(folder, note)));
    } catch (const StorageError &) {
        // A note that does not name a folder of the base is not acted on.
    }
    ClearNote(fd);
}

QString Folded(const QString &name)
{
    QString folded = name;
    for (QChar &c : folded)
        c = c.toUpper();
    return folded;
}

} // namespace

FilingLock::FilingLock(const QString &programFolder, int waitMs)
    : FProgramFolder(WithTrailingSlash(programFolder))
{
    const QString path = LockFilePath(FProgramFolder);
    FFd = OpenLockFile(path, O_CREAT);
    if (FFd < 0)
        ThrowLockError(path, ReasonOf(errno));
    const QDeadlineTimer deadline(waitMs);
    while (!TryLock(FFd)) {
        if (errno != EWOULDBLOCK || deadline.hasExpired()) {
            const int error = errno;
            ::close(FFd);
            FFd = -1;
            if (error != EWOULDBLOCK)
                ThrowLockError(path, ReasonOf(error));
            throw StorageError(QStringLiteral("Другая копия программы добавляет статью в эту базу и "
                                              "не закончила за %1 с. Попробуйте ещё раз.")
                                   .arg(waitMs / 1000));
        }
        QThread::msleep(kPollMs);
    }
    Tidy(FProgramFolder, FFd);
}

FilingLock::~FilingLock()
{
    if (FFd >= 0)
        ::close(FFd); // releases the lock
}

void FilingLock::writingInto(const QByteArray &storedFolder)
{
    const QByteArray note = storedFolder + '\n';
    if (::ftruncate(FFd, 0) != 0 || ::pwrite(FFd, note.constData(), size_t(note.size()), 0) != note.size()) {
        // Without the note a kill leaves temporary files in that folder until it is tidied by
        // hand; the filing itself is no less safe.
    }
}

void FilingLock::done()
{
    ClearNote(FFd);
}

void TidyAfterInterruptedFiling(const QString &programFolder)
{
    const int fd = OpenLockFile(LockFilePath(programFolder), 0);
    if (fd < 0)
        return;
    if (TryLock(fd))
        Tidy(programFolder, fd);
    ::close(fd);
}

void RemoveWriterLeftovers(const QString &folder)
{
    const QByteArray path = EncodePath(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (IsWriterTemporaryName(name))
            ::unlinkat(::dirfd(dir), name.constData(), 0);
    }
    ::closedir(dir);
}

QString ExistingNameIgnoringCase(const QString &folder, const QString &name)
{
    const QString dir = WithTrailingSlash(folder);
    if (PathExists(dir + name))
        return name;
    DIR *reader = ::opendir(EncodePath(dir).constData());
    if (!reader)
        return QString();
    const QString wanted = Folded(name);
    QByteArray best;
    while (const dirent *entry = ::readdir(reader)) {
        const QByteArray onDisk(entry->d_name);
        if (onDisk == "." || onDisk == "..")
            continue;
        if (Folded(DecodePath(onDisk)) == wanted && (best.isEmpty() || onDisk < best))
            best = onDisk;
    }
    ::closedir(reader);
    return best.isEmpty() ? QString() : DecodePath(best);
}
