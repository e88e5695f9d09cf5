#include "basefs/leftoversweep.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/descriptor.h"

#include <QDateTime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray WithSlash(const QString &dir)
{
    const QByteArray bytes = EncodePath(dir);
    return bytes.endsWith('/') ? bytes : bytes + '/';
}

class LeftoverSweep
{
public:
    explicit LeftoverSweep(int minimumAge)
        : FLatest(QDateTime::currentSecsSinceEpoch() - minimumAge),
          FLatestUnheld(QDateTime::currentSecsSinceEpoch() - kUnheldAge)
    {
    }

    void sweep(const QByteArray &dir, bool recurse)
    {
        FolderListing folder(dir.constData());
        if (!folder.valid())
            return;
        QByteArrayList subfolders;
        QByteArrayList leftovers;
        while (const dirent *entry = folder.next()) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            if (recurse && IsFolder(dir + name, *entry)) {
                subfolders.append(dir + name + '/');
                continue;
            }
            if (IsRemovableWriterLeftover(dir, name))
                leftovers.append(dir + name);
        }
        folder.close();
        const bool locksSeen = AllLocksSeenIn(dir);
        for (const QByteArray &leftover : std::as_const(leftovers))
            removeIfOld(leftover, locksSeen && IsWriterTemporaryName(leftover.mid(dir.size())));
        for (const QByteArray &subfolder : std::as_const(subfolders))
            sweep(subfolder, recurse);
    }

    int removed() const { return FRemoved; }

private:
    // Links to folders are not followed: one pointing upwards would make the walk endless.
    static bool IsFolder(const QByteArray &path, const dirent &entry)
    {
        if (entry.d_type != DT_UNKNOWN)
            return entry.d_type == DT_DIR;
        struct stat status;
        return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    // The writer's own temporary is locked while it is written: one no process holds, on a file
    // system where the locks of every process writing it are seen here, was left by a killed one.
    void removeIfOld(const QByteArray &path, bool lockTells)
    {
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return;
        const bool old = status.st_mtime <= FLatest;
        if ((old || (lockTells && status.st_mtime <= FLatestUnheld && Unheld(path))) && ::unlink(path.constData()) == 0)
            ++FRemoved;
    }

    static bool Unheld(const QByteArray &path)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    // A temporary a moment old may not be locked yet.
    static constexpr int kUnheldAge = 2;

    qint64 FLatest;
    qint64 FLatestUnheld;
    int FRemoved = 0;
};

} // namespace

int RemoveWriterLeftovers(const QString &programFolder, int minimumAge)
{
    const QByteArray base = WithSlash(programFolder);
    LeftoverSweep sweep(minimumAge);
    sweep.sweep(base, false);
    BasePathResolver folders(programFolder); // CATEGORY/ and ARTICLES/ of old copies too
    sweep.sweep(WithSlash(folders.inBase(BaseLayout::Categories)), false);
    sweep.sweep(WithSlash(folders.inBase(BaseLayout::Articles)), true);
    return sweep.removed();
}
