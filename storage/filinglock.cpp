#include "storage/filinglock.h"

#include "storage/basefile.h"
#include "storage/baselayout.h"
#include "storage/basepath.h"
#include "storage/errors.h"
#include "storage/inifile.h"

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

constexpr qint64 kMaxNoteSize = 256 * 1024;
constexpr int kPollMs = 5;

QString LockFilePath(const QString &programFolder)
{
    return WithTrailingSlash(programFolder) + BaseLayout::FilingLock;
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
    return note;
}

void ClearNote(int fd)
{
    if (::ftruncate(fd, 0) != 0) {
        // The next holder then tidies once more, which does no harm.
    }
}

// One "key value" line each; names and titles never hold line breaks.
QByteArray NoteText(const FilingNote &note)
{
    QByteArray text = "folder " + note.folder + "\ncategory " + note.category + "\ntitle " + note.title
                      + "\npage " + note.page + '\n';
    for (const QByteArray &picture : note.pictures)
        text += "picture " + picture + '\n';
    return text;
}

FilingNote ParseNote(const QByteArray &text)
{
    FilingNote note;
    QByteArrayList lines = text.split('\n');
    lines.removeLast(); // empty, or a line cut short: only whole lines count
    for (const QByteArray &line : std::as_const(lines)) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "folder")
            note.folder = value;
        else if (key == "category")
            note.category = value;
        else if (key == "title")
            note.title = value;
        else if (key == "page")
            note.page = value;
        else if (key == "picture")
            note.pictures << value;
    }
    return note;
}

// A stored path of the note as the path on disk; empty for one that leads out of the base.
QString InBase(const QString &programFolder, const QByteArray &stored)
{
    if (stored.isEmpty())
        return QString();
    try {
        return ResolveStoredPath(programFolder, stored);
    } catch (const StorageError &) {
        return QString();
    }
}

void RemoveRegularFile(const QString &path)
{
    if (!path.isEmpty() && IsRegularFile(path))
        ::unlink(EncodePath(path).constData());
}

// The new page and pictures of a filing whose entry never reached the category file.
void RollBack(const QString &programFolder, const FilingNote &note)
{
    if (note.page.isEmpty())
        return; // an update: the entry named the page before, and its new text may show them
    const QString category = InBase(programFolder, note.category);
    const QByteArray entry = category.isEmpty() ? QByteArray()
                                                : IniFile(category).readString(note.title, "path", QByteArray());
    if (entry == note.page)
        return; // done but for clearing the note
    RemoveRegularFile(InBase(programFolder, note.page));
    for (const QByteArray &picture : note.pictures)
        RemoveRegularFile(InBase(programFolder, picture));
}

// Everything an interrupted filing can have left: temporary files in Category/ and in the
// article folder the note names, and a page and pictures no entry names.
void Tidy(const QString &programFolder, int fd)
{
    const QString folder = WithTrailingSlash(programFolder);
    RemoveWriterTemporaryFiles(WithTrailingSlash(ResolveInBase(folder, BaseLayout::Categories)));
    const QByteArray text = ReadNote(fd);
    if (text.trimmed().isEmpty())
        return;
    const FilingNote note = ParseNote(text);
    if (const QString articleFolder = InBase(folder, note.folder); !articleFolder.isEmpty())
        RemoveWriterTemporaryFiles(WithTrailingSlash(articleFolder));
    RollBack(folder, note);
    ClearNote(fd);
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

PageWriteLock::PageWriteLock(const QString &programFolder)
{
    // Reading leaves no file behind in a base: where no copy ever filed, there is no lock file
    // and nothing to wait for (the first filing makes it).
    FFd = OpenLockFile(LockFilePath(programFolder), 0);
    if (FFd < 0) {
        FHeld = errno == ENOENT;
        return;
    }
    int locked;
    do {
        locked = ::flock(FFd, LOCK_SH | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(FFd);
        FFd = -1;
    }
    FHeld = FFd >= 0;
}

PageWriteLock::~PageWriteLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

FilingLock::~FilingLock()
{
    if (FFd >= 0)
        ::close(FFd); // releases the lock
}

void FilingLock::writing(const FilingNote &note)
{
    const QByteArray text = NoteText(note).left(kMaxNoteSize);
    if (::ftruncate(FFd, 0) != 0 || ::pwrite(FFd, text.constData(), size_t(text.size()), 0) != text.size()) {
        // Without the note a kill leaves its files behind until tidied by hand; the filing
        // itself is no less safe.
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

void RemoveWriterTemporaryFiles(const QString &folder)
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
