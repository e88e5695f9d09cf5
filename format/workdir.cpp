#include "format/workdir.h"

#include "resources/resources.h"
#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "basefs/descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kWorkDirName = QStringLiteral("~mobirm.tmp00.dir");

constexpr QFile::Permissions kOthersAccess = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                             | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

struct PageResource
{
    QString fileName;
    QString source;
};

// In the order they are written and deleted.
QList<PageResource> PageResources()
{
    return {
        {QStringLiteral("template.html"), Res::Page},
        {QStringLiteral("css.css"), Res::Css},
        {QStringLiteral("bg_title.jpg"), Res::BgTitle},
        {QStringLiteral("bottom_line.jpg"), Res::BottomLine},
        {QStringLiteral("title.jpg"), Res::Title},
    };
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool OwnFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink() && info.ownerId() == uint(::geteuid());
}

// Refuses what another user could have put there: a link (it would send our files elsewhere),
// a file, or a folder of someone else's.
void CheckOwnFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        throw StorageError(QStringLiteral("Папка «%1» — символическая ссылка; рабочей папкой она не будет.")
                               .arg(Native(path)));
    if (!info.isDir())
        throw StorageError(QStringLiteral("«%1» — не папка.").arg(Native(path)));
    if (info.ownerId() != uint(::geteuid()))
        throw StorageError(QStringLiteral("Папка «%1» принадлежит другому пользователю; рабочей папкой она "
                                          "не будет.")
                               .arg(Native(path)));
}

// Creates path with owner-only access unless something is there already (perhaps made a moment
// ago by a second copy of the program), then checks that it is a folder of the user's own.
void MakeOwnFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()
        && ::mkdir(EncodePath(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        throw StorageError(QStringLiteral("Не удалось создать папку «%1»: %2.")
                               .arg(Native(path), SystemErrorText(errno)));
    CheckOwnFolder(path);
}

// $XDG_RUNTIME_DIR is made by the session for this user alone; anything else found there under
// that name is passed over for the folder in the temporary folder.
QString RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return QString();
    const QFileInfo info(runtime);
    if (!OwnFolder(info) || (info.permissions() & kOthersAccess))
        return QString();
    return QDir::cleanPath(runtime);
}

QString PrivateTempFolder()
{
    return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/mobirum-")
           + QString::number(::geteuid());
}

// The folder made for this run when the usual name in the temporary folder was taken.
QString &FallbackFolder()
{
    static QString folder;
    return folder;
}

// Anyone can make "mobirum-<uid>" in a shared temporary folder before the user does: a folder,
// a link or a file of someone else's there is passed over.
bool TakenByAnother(const QString &folder)
{
    const QFileInfo info(folder);
    return (info.exists() || info.isSymLink()) && !OwnFolder(info);
}

bool IsOwnPrivateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return OwnFolder(info) && !(info.permissions() & kOthersAccess);
}

// A folder of the user's own with a name no one can take first.
QString MakeFallbackFolder()
{
    QByteArray name = EncodePath(PrivateTempFolder() + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(name.data()))
        throw StorageError(QStringLiteral("Не удалось создать рабочую папку «%1»: %2.")
                               .arg(Native(DecodePath(name)), SystemErrorText(errno)));
    return DecodePath(name);
}

// The per-user folder that holds the working folder; created when create is set. Empty when
// there is none and create is not set.
QString UserFolder(bool create)
{
    const QString runtime = RuntimeFolder();
    if (!runtime.isEmpty())
        return runtime;
    const QString folder = PrivateTempFolder();
    QString &fallback = FallbackFolder();
    if (!fallback.startsWith(folder + QLatin1Char('-')))
        fallback.clear(); // made in another temporary folder ($TMPDIR changed)
    if (!fallback.isEmpty() && IsOwnPrivateFolder(fallback))
        return fallback;
    if (TakenByAnother(folder)) {
        if (!create)
            return QString();
        fallback = MakeFallbackFolder();
        return fallback;
    }
    if (create) {
        MakeOwnFolder(folder);
    } else {
        if (!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink())
            return folder;
        CheckOwnFolder(folder);
    }
    // Ours, so tightening it is safe; a folder others can enter is no private place.
    if (QFileInfo(folder).permissions() & kOthersAccess)
        QFile::setPermissions(folder, QFileInfo(folder).permissions() & ~kOthersAccess);
    return folder;
}

// The per-user folder in the temporary folder, "mobirum-<uid>" or this run's fallback, goes when
// the last of its contents (the working and the staging folder) has gone, so that a closed
// program leaves nothing there. A second copy still running keeps it (it is not empty), or
// makes it again when it next needs it. The session's runtime folder is never removed.
void RemoveTempFolderWhenEmpty()
{
    if (!FallbackFolder().isEmpty())
        ::rmdir(EncodePath(FallbackFolder()).constData());
    else if (RuntimeFolder().isEmpty() && IsOwnPrivateFolder(PrivateTempFolder()))
        ::rmdir(EncodePath(PrivateTempFolder()).constData());
}

QByteArray ReadResource(const QString &source)
{
    QFile resource(source);
    if (!resource.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("В программе нет ресурса «%1».").arg(source));
    return resource.readAll();
}

void WriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    WriteFileAtomic(path, bytes);
}

const QString kStagingPrefix = QStringLiteral("~mobirum-article-");

// Removes the folder at name inside the open folder parent with everything in it; links are
// removed, never followed.
void RemoveTreeAt(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    FolderListing dir = FolderListing::ofDescriptor(fd);
    if (!dir.valid())
        return;
    while (const dirent *entry = dir.next()) {
        const char *child = entry->d_name;
        if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0)
            continue;
        if (::unlinkat(fd, child, 0) != 0 && (errno == EISDIR || errno == EPERM))
            RemoveTreeAt(fd, child);
    }
    dir.close();
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveTree(const QString &path)
{
    RemoveTreeAt(AT_FDCWD, EncodePath(path).constData());
}

bool ProcessRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The staging folder of this process and the open descriptor that holds its lock.
struct OwnStaging
{
    QString path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool firstCall = true;
};

OwnStaging &Staging()
{
    static OwnStaging staging;
    return staging;
}

bool StillThere(const OwnStaging &staging)
{
    struct stat status;
    return staging.fd >= 0 && ::lstat(EncodePath(staging.path).constData(), &status) == 0
           && S_ISDIR(status.st_mode) && status.st_dev == staging.device && status.st_ino == staging.inode;
}

void LockOwnStaging(OwnStaging &staging)
{
    if (staging.fd >= 0)
        ::close(staging.fd);
    staging.fd = ::open(EncodePath(staging.path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (staging.fd < 0 || ::fstat(staging.fd, &status) != 0)
        throw StorageError(QStringLiteral("Не удалось открыть папку «%1».").arg(Native(staging.path)));
    staging.device = status.st_dev;
    staging.inode = status.st_ino;
    ::flock(staging.fd, LOCK_EX | LOCK_NB);
}

} // namespace

QString WorkDir()
{
    const QString dir = UserFolder(true) + QLatin1Char('/') + kWorkDirName;
    MakeOwnFolder(dir);
    return dir + QLatin1Char('/');
}

// Another copy of the program closing removes the folder, perhaps between its making and the
// writing of the files: then it is made again, a few times, before the failure counts.
template <typename Write>
static QString WriteIntoWorkDir(Write write)
{
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        const QString dir = WorkDir();
        try {
            write(dir);
            return dir;
        } catch (const StorageError &) {
            if (attempt == kAttempts)
                throw;
        }
    }
}

QString WorkDirWithFreshResources()
{
    return WriteIntoWorkDir([](const QString &dir) { ExtractPageResourceFiles(dir); });
}

QString WorkDirWithResources()
{
    return WriteIntoWorkDir([](const QString &dir) {
        if (!PageResourcesPresent(dir))
            ExtractPageResourceFiles(dir);
    });
}

QString ExistingWorkDir()
{
    const QString folder = UserFolder(false);
    if (folder.isEmpty())
        return QString();
    const QString dir = folder + QLatin1Char('/') + kWorkDirName;
    const QFileInfo info(dir);
    if (info.exists() || info.isSymLink())
        CheckOwnFolder(dir);
    return dir + QLatin1Char('/');
}

QStringList PageResourceFileNames()
{
    QStringList names;
    for (const PageResource &resource : PageResources())
        names.append(resource.fileName);
    return names;
}

void ExtractPageResourceFiles(const QString &workDir)
{
    for (const PageResource &resource : PageResources())
        WriteFileAtomically(workDir + resource.fileName, ReadResource(resource.source));
}

bool PageResourcesPresent(const QString &workDir)
{
    for (const PageResource &resource : PageResources()) {
        const QFileInfo file(workDir + resource.fileName);
        if (!file.isFile() || file.size() != QFileInfo(resource.source).size())
            return false;
    }
    return true;
}

void DeletePageResourceFiles(const QString &workDir)
{
    if (workDir.isEmpty())
        return;
    const auto removeTempFolder = qScopeGuard([] { RemoveTempFolderWhenEmpty(); });
    for (const PageResource &resource : PageResources())
        QFile::remove(workDir + resource.fileName);
    const QFileInfo folder(workDir);
    if (!folder.exists() || ::rmdir(EncodePath(workDir).constData()) == 0)
        return;
    const int error = errno;
    // Files are back in it: a second copy of the program still running has written them again,
    // or they are someone's own. Either way the folder is not ours to take away. (That copy may
    // have taken them away again by now: the answer of the rmdir counts, not a look after it.)
    // Nor is a folder another copy removed meanwhile.
    if (error == ENOTEMPTY || error == EEXIST || error == ENOENT
        || !QDir(workDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return;
    throw StorageError(QStringLiteral("Не удалось удалить папку «%1»: %2.")
                           .arg(Native(workDir), SystemErrorText(error)));
}

QString StagingDir()
{
    OwnStaging &staging = Staging();
    if (StillThere(staging))
        return staging.path;
    const QString path = UserFolder(true) + QLatin1Char('/') + kStagingPrefix
                         + QString::number(qint64(::getpid()));
    if (staging.firstCall && (QFileInfo(path).exists() || QFileInfo(path).isSymLink()))
        RemoveTree(path);
    staging.firstCall = false;
    MakeOwnFolder(path);
    staging.path = path + QLatin1Char('/');
    LockOwnStaging(staging);
    return staging.path;
}

void RemoveStaleStagingDirs()
{
    const QString folder = UserFolder(false);
    if (folder.isEmpty())
        return;
    FolderListing dir(EncodePath(folder).constData());
    const QByteArray prefix = kStagingPrefix.toUtf8();
    while (const dirent *entry = dir.next()) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        bool isNumber = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&isNumber);
        if (!isNumber || pid == qint64(::getpid()) || ProcessRuns(pid))
            continue;
        // A copy in another process namespace may show a process id that runs nowhere here:
        // its lock tells that it still runs.
        bool locked = false;
        {
            const Descriptor staging(::openat(dir.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            locked = staging.valid() && ::flock(staging.get(), LOCK_EX | LOCK_NB) != 0;
        }
        if (!locked)
            RemoveTreeAt(dir.fd(), name.constData());
    }
}

void RemoveOwnStagingDir()
{
    OwnStaging &staging = Staging();
    if (staging.fd < 0)
        return;
    if (StillThere(staging))
        RemoveTree(staging.path);
    ::close(staging.fd);
    staging.fd = -1;
    RemoveTempFolderWhenEmpty();
}
