/*
 * Mounts a size-limited tmpfs and brings it into the states a test needs: full, read-only or gone.
 * FMounted tells the destructor whether there is still something to unmount. The filler file is
 * the only thing fill() and unfill() share.
 */
#include "common/smallfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr qint64 kPage = 4096;

QByteArray Name(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString &folder, int kilobytes) : FFolder(folder)
{
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", Name(folder).constData(), "tmpfs", 0, options.constData()) == 0)
        FMounted = true;
    else
        FWhy = QStringLiteral("a tiny tmpfs cannot be mounted on %1 (%2); the test needs root")
                   .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

SmallFileSystem::~SmallFileSystem()
{
    if (FMounted)
        ::umount2(Name(FFolder).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill(qint64 room)
{
    const int fd = ::open(Name(filler()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray chunk(int(kPage), 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
        if (n <= 0)
            break;
        size += n;
    }
    // Taken before ftruncate() and close(), which may overwrite errno.
    const bool full = errno == ENOSPC;
    // Room is rounded up to pages and the filler down. With size 1048576 (256 pages) and room
    // 5000, 2 pages are freed and 254 kept, 1040384 bytes; a room larger than the filler keeps 0.
    const qint64 kept = qMax<qint64>(0, (size / kPage - (room + kPage - 1) / kPage) * kPage);
    const bool truncated = ::ftruncate(fd, kept) == 0;
    ::close(fd);
    return full && truncated;
}

void SmallFileSystem::unfill()
{
    ::unlink(Name(filler()).constData());
}

bool SmallFileSystem::makeReadOnly()
{
    return ::mount(nullptr, Name(FFolder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool SmallFileSystem::pull()
{
    // Without a mount nothing is called and the result is true. If the unmount fails, FMounted
    // stays true and the destructor tries again.
    FMounted = FMounted && ::umount2(Name(FFolder).constData(), MNT_DETACH) != 0;
    return !FMounted;
}
