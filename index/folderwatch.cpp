#include "index/folderwatch.h"

#include "basefs/basefile.h"
#include "basefs/descriptor.h"

#include <QList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
                                    | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR
                                    | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// File systems where another machine can change files without this one hearing of it.
bool IsSharedFromElsewhere(const QByteArray &folder)
{
    switch (FileSystemKindOf(folder)) {
    case FileSystemKind::Local:
    case FileSystemKind::Fat:
        return false;
    default:
        return true; // FUSE (sshfs and the like), a share, NFS, …, or a folder that cannot be asked
    }
}

QByteArray Joined(const QByteArray &folder, const char *name)
{
    return folder.isEmpty() ? QByteArray(name) : folder + '/' + name;
}

bool IsUnder(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || (path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == '/');
}

} // namespace

FolderWatch::~FolderWatch()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool FolderWatch::start(const QString &folder)
{
    FRoot = EncodePath(folder);
    if (!FRoot.endsWith('/'))
        FRoot += '/';
    if (IsSharedFromElsewhere(FRoot))
        return false;
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0)
        return false;
    watchTree(QByteArray(), nullptr);
    return active();
}

// The folder and every real folder below it. Folders that come while this runs are heard of
// either way: by their own notice or by this walk.
void FolderWatch::watchTree(const QByteArray &relative, Changes *changes)
{
    const QByteArray path = FRoot + relative;
    const int watch = inotify_add_watch(FFd, path.constData(), kWatchedEvents);
    if (watch < 0) {
        // Gone already (its parent's notice tells), or the system's limit is reached.
        if (errno != ENOENT && errno != ENOTDIR)
            FLost = true;
        return;
    }
    FFolders.insert(watch, relative);
    // Most file systems count a folder's subfolders in its links (two for one without any), so a
    // category folder of thousands of pages need not be read.
    struct stat status;
    if (::stat(path.constData(), &status) == 0 && status.st_nlink == 2)
        return;
    FolderListing dir(path.constData());
    if (!dir.valid())
        return;
    QList<QByteArray> subfolders;
    while (const dirent *entry = dir.next()) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            isFolder = ::fstatat(dir.fd(), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        }
        if (isFolder)
            subfolders.append(Joined(relative, name));
    }
    dir.close();
    for (const QByteArray &subfolder : std::as_const(subfolders)) {
        if (changes)
            changes->folders.insert(subfolder);
        watchTree(subfolder, changes);
    }
}

void FolderWatch::forgetTree(const QByteArray &relative)
{
    for (auto it = FFolders.begin(); it != FFolders.end();) {
        if (IsUnder(it.value(), relative)) {
            inotify_rm_watch(FFd, it.key());
            it = FFolders.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatch::takeChanges(Changes &changes)
{
    if (FFd < 0)
        return;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(FFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & (IN_Q_OVERFLOW | IN_UNMOUNT)) {
                changes.everything = true;
                continue;
            }
            const auto folder = FFolders.constFind(event->wd);
            if (folder == FFolders.cend())
                continue;
            if (event->mask & IN_IGNORED) {
                FFolders.remove(event->wd);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // Told by the parent's notice, except for the folder watched itself.
                if (folder->isEmpty())
                    changes.everything = true;
                continue;
            }
            if (event->len == 0)
                continue;
            const QByteArray path = Joined(*folder, event->name);
            changes.entries.insert(path);
            if (!(event->mask & IN_ISDIR))
                continue;
            // A folder came, went or may have become unreadable: everything below it may differ.
            changes.folders.insert(path);
            if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                forgetTree(path);
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                watchTree(path, &changes);
        }
    }
    if (FLost)
        changes.everything = true;
}
