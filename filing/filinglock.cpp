#include "filing/filinglock.h"

#include "basefs/basefile.h"
#include "basefs/baseidentity.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/descriptor.h"
#include "format/inifile.h"
#include "basefs/logging.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QDir>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLocalLockName = BaseLayout::FilingLock;
const QString kSharedLockName = BaseLayout::FilingOwner;
// Taking over a stale lock is itself done by one copy at a time: under this folder, which holds
// a file naming that copy.
const QString kTakeoverName = BaseLayout::FilingTakeover;
const QByteArray kTakeoverHolderName = QByteArray(BaseLayout::FilingTakeoverHolder.data(),
                                                  BaseLayout::FilingTakeoverHolder.size());
const QString kReplacementName = BaseLayout::FilingOwnerReplacement;
// The shared lock file is written under such a name first, then linked under its own.
const QByteArray kMakingPrefix = BaseLayout::FilingOwnerMakingPrefix;
// The takeover folder is made under such a name first, then renamed to its own.
const QByteArray kTakeoverMakingPrefix = BaseLayout::FilingTakeoverMakingPrefix;

constexpr qint64 kMaxLockFileSize = 256 * 1024;
constexpr int kPollMs = 10;
// A takeover takes milliseconds; one older than this was cut short.
constexpr int kTakeoverAge = 60;

QString InFolder(const QString &folder, const QString &name)
{
    return WithTrailingSlash(folder) + name;
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

std::atomic<qint64> &ClockShift()
{
    static std::atomic<qint64> shift{0};
    return shift;
}

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch() + ClockShift().load();
}

// ---- messages -------------------------------------------------------------------------------

[[noreturn]] void ThrowLockError(const QString &cause)
{
    throw StorageError(QStringLiteral("Не удалось начать запись в базу: %1.").arg(cause));
}

// Only EACCES is a matter of rights: EPERM is what FAT and FUSE say of calls they refuse.
QString FolderFault(const QString &folder, int error)
{
    if (error == EACCES)
        return QStringLiteral("в папку «%1» нельзя писать (нет прав доступа)").arg(Native(folder));
    return QStringLiteral("в папку «%1» нельзя писать (%2)").arg(Native(folder), SystemErrorText(error));
}

QString FileFault(const QString &path, int error)
{
    if (error == ELOOP)
        return QStringLiteral("на месте файла «%1» стоит символическая ссылка").arg(Native(path));
    if (error == EISDIR)
        return QStringLiteral("на месте файла «%1» стоит папка").arg(Native(path));
    if (error == EACCES)
        return QStringLiteral("нет прав доступа к файлу «%1»").arg(Native(path));
    return QStringLiteral("файл «%1»: %2").arg(Native(path), SystemErrorText(error));
}

// The lock files are only ever regular files: a link, a FIFO or a device in their place could
// make the program wait for ever or write into another file. The local one also has one name
// only, as a base from an archive may hard-link it to a category file. The shared one is never
// written through once made (a takeover replaces it), and has two names for a moment while made.
enum class Names { One, Any };

void CheckLockFile(int fd, const QString &path, Names names)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        ThrowLockError(FileFault(path, errno));
    if (S_ISDIR(status.st_mode))
        ThrowLockError(FileFault(path, EISDIR));
    if (!S_ISREG(status.st_mode))
        ThrowLockError(QStringLiteral("на месте файла «%1» стоит не обычный файл (канал или устройство)")
                           .arg(Native(path)));
    if (names == Names::One && status.st_nlink > 1)
        ThrowLockError(QStringLiteral("у файла «%1» есть другие имена (жёсткие ссылки): через него "
                                      "можно было бы испортить другой файл. Удалите его, он будет "
                                      "создан заново")
                           .arg(Native(path)));
}

// Several users of one computer file into a base whose folder they may all write: the lock files
// get the folder's write permissions for the group and the others.
void ShareLikeFolder(int fd, const QString &folder)
{
    struct stat status;
    if (::stat(EncodePath(folder).constData(), &status) != 0)
        return;
    if (::fchmod(fd, 0600 | (status.st_mode & 0066)) != 0) {
        // A file system that keeps no modes (FAT, a share): nothing to share.
    }
}

// The takeover folder likewise, so that another user can take away one its maker left.
void ShareFolderLikeFolder(const QByteArray &path, const QString &folder)
{
    struct stat status;
    if (::stat(EncodePath(folder).constData(), &status) != 0)
        return;
    if (::chmod(path.constData(), 0700 | (status.st_mode & 0077)) != 0) {
        // A file system that keeps no modes (FAT, a share): nothing to share.
    }
}

int WriteWhole(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return SetFileLength(fd, bytes.size());
}

bool TryFlock(int fd, int operation)
{
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// ---- who holds the lock ---------------------------------------------------------------------

QByteArray ReadSmallFile(const QByteArray &path)
{
    Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return QByteArray();
    QByteArray bytes(4096, '\0');
    const ssize_t n = ::read(fd.get(), bytes.data(), size_t(bytes.size()));
    bytes.resize(n > 0 ? qsizetype(n) : 0);
    return bytes;
}

// The fields of /proc/<pid>/stat after the command name, which may hold spaces and ')':
// "S 1 4711 ..." -- the state first, the start time twentieth.
QByteArrayList ProcessFields(qint64 pid)
{
    const QByteArray stat = ReadSmallFile("/proc/" + QByteArray::number(pid) + "/stat");
    const qsizetype end = stat.lastIndexOf(')');
    return end < 0 ? QByteArrayList() : stat.mid(end + 2).split(' ');
}

qint64 StartTimeOf(const QByteArrayList &fields)
{
    return fields.size() > 19 ? fields.at(19).toLongLong() : -1;
}

// Which processes a process id names: the same boot of the same computer, the same process id
// namespace. Empty when unknown; then only the age of a lock tells.
QByteArray ThisMachine()
{
    const QByteArray boot = ReadSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
    char link[256];
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link);
    if (boot.isEmpty() || n <= 0)
        return QByteArray();
    return boot + '/' + QByteArray(link, int(n));
}

QByteArray OneLine(QByteArray text)
{
    return text.replace('\n', ' ').replace('\r', ' ');
}

struct ThisProcess
{
    QByteArray host = OneLine(QSysInfo::machineHostName().toUtf8());
    QByteArray machine = ThisMachine();
    qint64 pid = ::getpid();
    qint64 started = StartTimeOf(ProcessFields(::getpid()));
};

const ThisProcess &Me()
{
    static const ThisProcess me;
    return me;
}

// The tokens of the locks this process holds now. A lock file naming this process with another
// token was left by a lock of its own that could not remove it (the base's folder was away).
struct HeldTokens
{
    std::mutex mutex;
    QSet<QByteArray> tokens;
};

HeldTokens &Held()
{
    static HeldTokens held;
    return held;
}

QByteArray TokenOf(const QByteArray &header);

void NoteHeld(const QByteArray &header, bool held)
{
    HeldTokens &all = Held();
    const std::lock_guard<std::mutex> lock(all.mutex);
    if (held)
        all.tokens.insert(TokenOf(header));
    else
        all.tokens.remove(TokenOf(header));
}

bool HeldHere(const QByteArray &token)
{
    HeldTokens &all = Held();
    const std::lock_guard<std::mutex> lock(all.mutex);
    return all.tokens.contains(token);
}

// What the holder writes first into the shared lock file, one "key value" line each:
// "host pc-7\nmachine <boot>/pid:[4026531836]\nprocess 4711 81234\nsince 1734567890\ntoken 9f3a...\n"
struct HolderRecord
{
    QByteArray host;
    QByteArray machine;
    qint64 pid = 0;
    qint64 started = -1;
    qint64 since = 0;
    QByteArray token;
};

QByteArray HolderText()
{
    const ThisProcess &me = Me();
    const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16)
                             + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return "host " + me.host + "\nmachine " + me.machine + "\nprocess " + QByteArray::number(me.pid) + ' '
           + QByteArray::number(me.started) + "\nsince " + QByteArray::number(Now()) + "\ntoken " + token + '\n';
}

HolderRecord ParseHolder(const QByteArray &text)
{
    HolderRecord record;
    QByteArrayList lines = text.split('\n');
    lines.removeLast(); // empty, or a line cut short
    for (const QByteArray &line : std::as_const(lines)) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "host") {
            record.host = value;
        } else if (key == "machine") {
            record.machine = value;
        } else if (key == "process") {
            const QByteArrayList parts = value.split(' ');
            record.pid = parts.value(0).toLongLong();
            record.started = parts.size() > 1 ? parts.at(1).toLongLong() : -1;
        } else if (key == "since") {
            record.since = value.toLongLong();
        } else if (key == "token") {
            record.token = value;
        }
    }
    return record;
}

QByteArray TokenOf(const QByteArray &header)
{
    return ParseHolder(header).token;
}

bool OnThisMachine(const HolderRecord &record)
{
    return !record.host.isEmpty() && record.host == Me().host && !record.machine.isEmpty()
           && record.machine == Me().machine && record.pid > 0;
}

LockHolder HolderOf(const HolderRecord &record)
{
    LockHolder holder;
    holder.host = QString::fromUtf8(record.host);
    holder.process = record.pid;
    if (record.since > 0)
        holder.since = QDateTime::fromSecsSinceEpoch(record.since);
    holder.thisComputer = OnThisMachine(record);
    return holder;
}

bool ProcessGone(qint64 pid, qint64 started)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    const QByteArrayList fields = ProcessFields(pid);
    if (fields.isEmpty())
        return false; // there, but not to be looked into: alive
    // Another process under a number used again, or one that ended and waits to be reaped.
    return (started >= 0 && StartTimeOf(fields) != started) || fields.at(0) == "Z";
}

enum class Staleness { Live, HolderGone, TooOld, TakenByUser };

// A clock a minute ahead is still taken at its word.
constexpr qint64 kClockSlack = 60;

// When this copy first saw each lock file it judged by its age, by the file's text.
qint64 FirstSeen(const QByteArray &text)
{
    static std::mutex mutex;
    static QHash<QByteArray, qint64> seen;
    const std::lock_guard<std::mutex> lock(mutex);
    if (seen.size() > 1000)
        seen.clear(); // notes come and go: an old one forgotten is only seen anew
    return seen.insert(text, seen.value(text, Now())).value();
}

// How long ago the time was, as this computer sees it: a time ahead of its clock (another
// computer's clock ahead, or the share's) counts from the moment this copy first saw the note.
qint64 AgeHere(qint64 stamp, const QByteArray &text)
{
    const qint64 now = Now();
    return now - (stamp > now + kClockSlack ? FirstSeen(text) : stamp);
}

// A note naming its holder as the program writes it; any other is a holder killed while it
// wrote it, or no note of the program at all.
bool NamesHolder(const HolderRecord &record)
{
    return !record.token.isEmpty() && !record.host.isEmpty() && record.pid > 0 && record.since > 0;
}

// Provably stale only: a holder on this computer that is gone, or a lock older than any filing
// by the holder's clock and by the file's time alike (the clocks of two computers may differ).
Staleness Judge(const HolderRecord &record, qint64 modified, const QByteArray &text)
{
    if (!NamesHolder(record))
        return AgeHere(modified, text) > UnwrittenLockAge ? Staleness::TooOld : Staleness::Live;
    if (OnThisMachine(record)) {
        if (record.pid == Me().pid)
            return HeldHere(record.token) ? Staleness::Live : Staleness::HolderGone;
        return ProcessGone(record.pid, record.started) ? Staleness::HolderGone : Staleness::Live;
    }
    return qMin(AgeHere(record.since, text), AgeHere(modified, text)) > StaleLockAge ? Staleness::TooOld
                                                                                    : Staleness::Live;
}

QString TakeoverMessage(Staleness staleness, const LockHolder &holder)
{
    if (staleness == Staleness::TakenByUser)
        return QStringLiteral("Блокировка базы снята по вашему решению (%1), незаконченная запись убрана.")
            .arg(holder.description());
    if (staleness == Staleness::HolderGone)
        return QStringLiteral("Блокировку базы оставила копия программы, которой больше нет (%1): "
                              "блокировка снята, незаконченная запись убрана.")
            .arg(holder.description());
    return QStringLiteral("Блокировку базы не снимали дольше %1 мин. (%2): она сочтена оставленной и "
                          "снята, незаконченная запись убрана.")
        .arg(StaleLockAge / 60)
        .arg(holder.description());
}

// ---- the lock files -------------------------------------------------------------------------

FilingNote ParseNote(const QByteArray &text);

// Who may take over a stale lock: a filing, which tidies after the interrupted one, or also page
// display, which only takes over one that was not in the middle of a filing (killed displays
// would otherwise keep every page from being written until the next filing).
enum class Takeover { Any, WithoutNote };

// The lock between copies on this computer, open for flock; made when missing if create is set,
// else -1 with errno ENOENT. Opened read-only when another user's file cannot be opened for
// writing: flock works all the same.
int OpenLocalLock(const QString &folder, bool create)
{
    const QString path = InFolder(folder, kLocalLockName);
    const QByteArray name = EncodePath(path);
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    if (create) {
        fd = ::open(name.constData(), flags | O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            ShareLikeFolder(fd, folder);
        else if (errno != EEXIST)
            ThrowLockError(FolderFault(folder, errno));
    }
    if (fd < 0)
        fd = ::open(name.constData(), flags | O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(name.constData(), flags | O_RDONLY);
    if (fd < 0) {
        if (!create && errno == ENOENT)
            return -1;
        ThrowLockError(FileFault(path, errno));
    }
    try {
        CheckLockFile(fd, path, Names::One);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

struct SharedLockFile
{
    bool exists = false;
    QByteArray text;
    qint64 modified = 0;
};

SharedLockFile ReadSharedLock(const QString &folder)
{
    const QString path = InFolder(folder, kSharedLockName);
    SharedLockFile file;
    Descriptor fd(::open(EncodePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ESTALE)
            return file; // released a moment ago
        struct stat status;
        if (errno == EACCES && ::lstat(EncodePath(path).constData(), &status) == 0 && S_ISREG(status.st_mode)) {
            // Another user's, not to be read: a note naming no holder, judged by its age.
            file.exists = true;
            file.modified = status.st_mtime;
            return file;
        }
        ThrowLockError(FileFault(path, errno));
    }
    CheckLockFile(fd.get(), path, Names::Any);
    struct stat status;
    ::fstat(fd.get(), &status);
    file.exists = true;
    file.modified = status.st_mtime;
    file.text.resize(kMaxLockFileSize);
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::pread(fd.get(), file.text.data() + got, size_t(file.text.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
        if (got == file.text.size())
            break;
    }
    file.text.resize(got);
    return file;
}

// The shared lock file made in one step with its text in it: the text goes into a temporary
// file, which is then linked under the lock's name (an exclusive step, like creating it). A
// holder killed at any moment thus leaves either no lock or one naming it. -1 when another copy
// has the lock; -2 when the folder's file system makes no hard links.
int LinkSharedLock(const QString &folder, const QByteArray &text)
{
    QByteArray temporary = EncodePath(WithTrailingSlash(folder)) + kMakingPrefix + "XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        ThrowLockError(FolderFault(folder, errno));
    ShareLikeFolder(fd, folder);
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        ::close(fd);
        ThrowLockError(FileFault(InFolder(folder, kSharedLockName), error));
    };
    if (const int error = WriteWhole(fd, text))
        fail(error);
    int error = 0;
    if (::link(temporary.constData(), EncodePath(InFolder(folder, kSharedLockName)).constData()) != 0) {
        error = errno;
        // A network folder may have made the link and lost the answer: the count tells.
        struct stat status;
        if (error != EEXIST && ::fstat(fd, &status) == 0 && status.st_nlink == 2)
            error = 0;
    }
    ::unlink(temporary.constData());
    if (error == 0)
        return fd;
    ::close(fd);
    if (error == EEXIST || error == ENOENT)
        return -1; // ENOENT: the holder removed it (see RemoveLockMaking)
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK)
        return -2;
    ThrowLockError(FileFault(InFolder(folder, kSharedLockName), error));
}

void RemoveEntries(const QString &folder, const std::function<bool(const QByteArray &)> &matches)
{
    FolderListing dir(EncodePath(folder).constData());
    while (const dirent *entry = dir.next()) {
        const QByteArray name(entry->d_name);
        if (matches(name))
            ::unlinkat(dir.fd(), name.constData(), 0);
    }
}

bool IsMakingName(const QByteArray &name, const QByteArray &prefix)
{
    return name.startsWith(prefix) && name.size() == prefix.size() + 6;
}

// What a holder killed while making the shared lock file or the takeover folder left. Whoever
// holds the lock removes them all: one of a copy making it at this moment only makes that copy
// try again.
void RemoveLockMaking(const QString &folder)
{
    RemoveEntries(folder, [](const QByteArray &name) { return IsMakingName(name, kMakingPrefix); });
    FolderListing dir(EncodePath(folder).constData());
    while (const dirent *entry = dir.next()) {
        const QByteArray name(entry->d_name);
        if (!IsMakingName(name, kTakeoverMakingPrefix))
            continue;
        ::unlinkat(dir.fd(), (name + '/' + kTakeoverHolderName).constData(), 0);
        if (::unlinkat(dir.fd(), name.constData(), AT_REMOVEDIR) != 0)
            ::unlinkat(dir.fd(), name.constData(), 0); // a holder's file taken aside
    }
}

// Makes the shared lock file holding text; -1 when another copy has it.
int CreateSharedLock(const QString &folder, const QByteArray &text)
{
    if (const int fd = LinkSharedLock(folder, text); fd != -2)
        return fd;
    // Without hard links: created exclusively, then written. A holder killed in between leaves
    // an empty lock, taken over after UnwrittenLockAge.
    const QString path = InFolder(folder, kSharedLockName);
    const QByteArray name = EncodePath(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return -1;
        ThrowLockError(FolderFault(folder, errno));
    }
    ShareLikeFolder(fd, folder);
    if (const int error = WriteWhole(fd, text)) {
        ::unlink(name.constData());
        ::close(fd);
        ThrowLockError(FileFault(path, error));
    }
    return fd;
}

// ---- the takeover folder ----------------------------------------------------------------------
// The copy whose folder stands under kTakeoverName is the one taking over. The folder is made
// under a name of its own with a file naming its maker in it, then renamed to kTakeoverName: a
// rename onto a folder that is not empty fails, and one onto an empty folder replaces it. A copy
// killed at any moment thus leaves no folder, an empty one, which is free, or one naming it,
// taken away at once when its maker was on this computer and is gone, and else once it is older
// than any takeover.

QByteArray TakeoverPath(const QString &folder)
{
    return EncodePath(InFolder(folder, kTakeoverName));
}

QByteArray TakeoverHolderPath(const QString &folder)
{
    return TakeoverPath(folder) + '/' + kTakeoverHolderName;
}

// A path of this copy's own in the program folder: mkdtemp's or mkstemp's pattern.
QByteArray OwnMakingPattern(const QString &folder)
{
    return EncodePath(WithTrailingSlash(folder)) + kTakeoverMakingPrefix + "XXXXXX";
}

int WriteNewFile(const QByteArray &path, const QByteArray &text)
{
    Descriptor fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid())
        return errno;
    return WriteWhole(fd.get(), text);
}

qint64 ModifiedAt(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 ? qint64(status.st_mtime) : -1;
}

bool TakeoverStale(const HolderRecord &record, qint64 modified)
{
    if (OnThisMachine(record))
        return record.pid != Me().pid && ProcessGone(record.pid, record.started);
    return Now() - modified > kTakeoverAge;
}

// Takes away the takeover folder of a copy that is gone; false when it stays. The file naming
// it is first taken out under a name of this copy's own and looked at there, so that the file of
// a copy that has made the folder its own meanwhile is put back at once.
bool RemoveStaleTakeover(const QString &folder)
{
    const QByteArray holder = TakeoverHolderPath(folder);
    const QByteArray text = ReadSmallFile(holder);
    if (text.isEmpty()) {
        // No file naming its maker (unreadable, or made by a file system that will not rename
        // onto an empty folder): by its age alone.
        const qint64 modified = ModifiedAt(TakeoverPath(folder));
        return modified >= 0 && Now() - modified > kTakeoverAge && ::rmdir(TakeoverPath(folder).constData()) == 0;
    }
    if (!TakeoverStale(ParseHolder(text), qMax(ModifiedAt(holder), ModifiedAt(TakeoverPath(folder)))))
        return false;
    QByteArray aside = OwnMakingPattern(folder);
    const int fd = ::mkstemp(aside.data());
    if (fd < 0)
        return false;
    ::close(fd);
    bool removed = false;
    if (::rename(holder.constData(), aside.constData()) == 0) {
        // Another copy's, made since it was judged, goes back in (link: over no third copy's).
        if (ReadSmallFile(aside) == text) {
            removed = ::rmdir(TakeoverPath(folder).constData()) == 0;
        } else if (::link(aside.constData(), holder.constData()) != 0) {
            // A third copy has the folder now.
        }
    }
    ::unlink(aside.constData());
    return removed;
}

// Makes the takeover folder naming this copy: 0, or the error of the rename.
int MakeTakeover(const QString &folder, const QByteArray &text)
{
    QByteArray making = OwnMakingPattern(folder);
    if (!::mkdtemp(making.data()))
        ThrowLockError(FolderFault(folder, errno));
    ShareFolderLikeFolder(making, folder);
    const QByteArray holder = making + '/' + kTakeoverHolderName;
    int error = WriteNewFile(holder, text);
    if (error == 0 && ::rename(making.constData(), TakeoverPath(folder).constData()) == 0)
        return 0;
    if (error == 0)
        error = errno;
    ::unlink(holder.constData());
    ::rmdir(making.constData());
    return error;
}

// Makes the takeover folder naming this copy, after taking away one a gone copy left; false
// when another copy has it.
bool EnterTakeover(const QString &folder, const QByteArray &text)
{
    int error = MakeTakeover(folder, text);
    if ((error == EEXIST || error == ENOTEMPTY) && RemoveStaleTakeover(folder))
        error = MakeTakeover(folder, text);
    if (error == 0)
        return true;
    // ENOENT: the folder being made was taken away by the lock's holder, who tidies what killed
    // copies left.
    if (error == EEXIST || error == ENOTEMPTY || error == ENOENT)
        return false;
    ThrowLockError(FileFault(InFolder(folder, kTakeoverName), error));
}

void LeaveTakeover(const QString &folder)
{
    ::unlink(TakeoverHolderPath(folder).constData());
    ::rmdir(TakeoverPath(folder).constData());
}

// Replaces a stale shared lock file by one holding text, provided it is still the one judged
// stale; -1 when another copy is taking it over or it changed meanwhile.
int TakeOver(const QString &folder, const SharedLockFile &stale, const QByteArray &text)
{
    if (!EnterTakeover(folder, text))
        return -1;
    struct Leave
    {
        const QString &folder;
        ~Leave() { LeaveTakeover(folder); }
    } leaveTakeover{folder};

    if (const SharedLockFile now = ReadSharedLock(folder); !now.exists || now.text != stale.text)
        return -1;
    const QString replacementPath = InFolder(folder, kReplacementName);
    const QByteArray replacement = EncodePath(replacementPath);
    ::unlink(replacement.constData()); // left by a takeover cut short
    const int fd = ::open(replacement.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowLockError(FolderFault(folder, errno));
    ShareLikeFolder(fd, folder);
    int error = WriteWhole(fd, text);
    if (error == 0 && ::rename(replacement.constData(), EncodePath(InFolder(folder, kSharedLockName)).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(replacement.constData());
        ::close(fd);
        ThrowLockError(FileFault(InFolder(folder, kSharedLockName), error));
    }
    return fd;
}

// One attempt at the shared lock: fd is the lock file's when taken, else holder says who has it.
struct SharedAttempt
{
    int fd = -1;
    LockHolder holder;
    Staleness staleness = Staleness::Live;
    QByteArray staleText; // what the lock taken over held: the note of the interrupted filing
    QByteArray heldText;  // what the lock held by another copy holds
};

SharedAttempt TakeShared(const QString &folder, const QByteArray &text, Takeover takeover,
                         const QByteArray &agreed = QByteArray())
{
    SharedAttempt attempt;
    for (int round = 0; round < 5; ++round) {
        attempt.fd = CreateSharedLock(folder, text);
        if (attempt.fd >= 0)
            return attempt;
        const SharedLockFile found = ReadSharedLock(folder);
        if (!found.exists)
            continue;
        const HolderRecord record = ParseHolder(found.text);
        attempt.holder = HolderOf(record);
        attempt.heldText = found.text;
        attempt.staleness = Judge(record, found.modified, found.text);
        if (attempt.staleness == Staleness::Live && !agreed.isEmpty() && found.text == agreed
            && !attempt.holder.thisComputer)
            attempt.staleness = Staleness::TakenByUser;
        if (attempt.staleness == Staleness::Live
            || (takeover == Takeover::WithoutNote && !ParseNote(found.text).category.isEmpty()))
            return attempt;
        attempt.fd = TakeOver(folder, found, text);
        if (attempt.fd >= 0) {
            attempt.staleText = found.text;
            return attempt;
        }
        // Taken over by another copy meanwhile, or a takeover cut short was cleared away: the
        // lock is looked at again.
    }
    return attempt;
}

// Removes the shared lock file when it is still this holder's (one holder too slow for
// StaleLockAge may have lost it to another).
void ReleaseShared(const QString &folder, int &fd, const QByteArray &header)
{
    if (fd < 0)
        return;
    try {
        if (const SharedLockFile file = ReadSharedLock(folder); file.exists && file.text.startsWith(header))
            ::unlink(EncodePath(InFolder(folder, kSharedLockName)).constData());
    } catch (const StorageError &error) {
        // Not a lock file any more: nothing of ours to remove.
        LogFallback(lcFiling(), "the shared lock file left in place", error);
    }
    ::close(fd);
    fd = -1;
}

// Who holds the lock, for the message when this computer's lock is taken already.
LockHolder CurrentHolder(const QString &folder)
{
    try {
        if (const SharedLockFile file = ReadSharedLock(folder); file.exists)
            return HolderOf(ParseHolder(file.text));
    } catch (const StorageError &error) {
        LogFallback(lcFiling(), "the holder taken as this computer", error);
    }
    LockHolder holder;
    holder.host = QString::fromUtf8(Me().host);
    holder.thisComputer = true;
    return holder;
}

// ---- the note of the filing under way ---------------------------------------------------------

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
    } catch (const StorageError &error) {
        LogFallback(lcFiling(), "a noted path taken as none", error);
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
void Tidy(const QString &programFolder, const QByteArray &note)
{
    const QString folder = WithTrailingSlash(programFolder);
    RemoveWriterTemporaryFiles(WithTrailingSlash(ResolveInBase(folder, BaseLayout::Categories)));
    const FilingNote parsed = ParseNote(note);
    if (const QString articleFolder = InBase(folder, parsed.folder); !articleFolder.isEmpty())
        RemoveWriterTemporaryFiles(WithTrailingSlash(articleFolder));
    RollBack(folder, parsed);
}

} // namespace

QString LockHolder::description() const
{
    QStringList parts;
    parts << (host.isEmpty() ? QStringLiteral("компьютер неизвестен") : QStringLiteral("компьютер «%1»").arg(host));
    if (process > 0)
        parts << QStringLiteral("процесс %1").arg(process);
    if (since.isValid()) {
        const QDateTime local = since.toLocalTime();
        const QString format = local.date() == QDate::currentDate() ? QStringLiteral("HH:mm:ss")
                                                                    : QStringLiteral("dd.MM.yyyy HH:mm:ss");
        parts << QStringLiteral("с ") + local.toString(format);
    }
    return parts.join(QStringLiteral(", "));
}

void ShiftFilingLockClock(qint64 seconds)
{
    ClockShift().store(seconds);
}

QString TakeOverQuestion(const LockHolder &holder)
{
    return QStringLiteral("Запись в базу заняла копия программы на другом компьютере (%1), и спросить её, "
                          "работает ли она ещё, нельзя. Если там программа не работает (компьютер выключен "
                          "или программа закрылась аварийно), блокировку можно снять. Если же там сейчас "
                          "добавляют статью, её запись может испортиться.\n\nСнять блокировку и добавить статью?")
        .arg(holder.description());
}

FilingLockBusy::FilingLockBusy(const LockHolder &holder, const QByteArray &ownerNote)
    : StorageError(QStringLiteral("Другая копия программы сейчас добавляет статью в эту базу (%1).")
                       .arg(holder.description())),
      FHolder(holder), FOwnerNote(ownerNote)
{
}

FilingLock::FilingLock(const QString &programFolder, int waitMs, const QByteArray &takeOver)
    : FProgramFolder(WithTrailingSlash(programFolder))
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        try {
            take(takeOver);
            return;
        } catch (const FilingLockBusy &) {
            if (deadline.hasExpired())
                throw;
        }
        QThread::msleep(kPollMs);
    }
}

void FilingLock::take(const QByteArray &takeOver)
{
    VerifyOpenedBase(FProgramFolder); // before any lock file is made: a base gone leaves no ghost
    try {
        FLocalFd = OpenLocalLock(FProgramFolder, true);
        if (!TryFlock(FLocalFd, LOCK_EX)) {
            if (errno != EWOULDBLOCK)
                ThrowLockError(FileFault(InFolder(FProgramFolder, kLocalLockName), errno));
            throw FilingLockBusy(CurrentHolder(FProgramFolder));
        }
        FHeader = HolderText();
        NoteHeld(FHeader, true); // before the file naming it is there
        const SharedAttempt attempt = TakeShared(FProgramFolder, FHeader, Takeover::Any, takeOver);
        if (attempt.fd < 0)
            throw FilingLockBusy(attempt.holder, attempt.heldText);
        FSharedFd = attempt.fd;
        RemoveLockMaking(FProgramFolder);
        if (attempt.staleness != Staleness::Live) {
            FTakenOver = TakeoverMessage(attempt.staleness, attempt.holder);
            Tidy(FProgramFolder, attempt.staleText);
        }
    } catch (...) {
        release();
        throw;
    }
}

void FilingLock::release()
{
    ReleaseShared(FProgramFolder, FSharedFd, FHeader);
    if (!FHeader.isEmpty())
        NoteHeld(FHeader, false);
    if (FLocalFd >= 0)
        ::close(FLocalFd); // releases the flock
    FLocalFd = -1;
}

FilingLock::~FilingLock()
{
    undo();
    release();
}

void FilingLock::undo()
{
    if (FNote.isEmpty())
        return;
    try {
        RollBack(FProgramFolder, ParseNote(FNote));
        done();
    } catch (...) {
        // Left for the next holder, who finds the note: the lock file stays.
        LogCurrentFallback(lcFiling(), "an interrupted filing left for the next holder");
        ::close(FSharedFd);
        FSharedFd = -1;
    }
}

void FilingLock::leaveNote()
{
    FNote.clear();
    if (FSharedFd >= 0)
        ::close(FSharedFd); // the lock file stays, naming a lock this process no longer holds
    FSharedFd = -1;
}

void FilingLock::writing(const FilingNote &note)
{
    FNote = NoteText(note);
    if (WriteWhole(FSharedFd, (FHeader + FNote).left(kMaxLockFileSize)) != 0) {
        // Without the note a kill leaves its files behind until tidied by hand; the filing
        // itself is no less safe, and a failure is still undone by this holder.
    }
}

void FilingLock::done()
{
    FNote.clear();
    if (SetFileLength(FSharedFd, FHeader.size()) != 0) {
        // The next holder then finds a done filing's note, whose entry keeps its page.
    }
}

PageWriteLock::PageWriteLock(const QString &programFolder)
    : FProgramFolder(WithTrailingSlash(programFolder))
{
    try {
        FLocalFd = OpenLocalLock(FProgramFolder, false);
        if (FLocalFd >= 0 && !TryFlock(FLocalFd, LOCK_SH))
            return;
        FHeader = HolderText();
        NoteHeld(FHeader, true);
        FSharedFd = TakeShared(FProgramFolder, FHeader, Takeover::WithoutNote).fd;
    } catch (const StorageError &error) {
        // Not to be written now: the page is shown as it is.
        LogFallback(lcFiling(), "the page shown without the write lock", error);
    }
    FHeld = FSharedFd >= 0;
}

PageWriteLock::~PageWriteLock()
{
    ReleaseShared(FProgramFolder, FSharedFd, FHeader);
    if (!FHeader.isEmpty())
        NoteHeld(FHeader, false);
    if (FLocalFd >= 0)
        ::close(FLocalFd);
}

void TidyAfterInterruptedFiling(const QString &programFolder)
{
    const QString folder = WithTrailingSlash(programFolder);
    try {
        Descriptor local(OpenLocalLock(folder, false));
        if (local.valid() && !TryFlock(local.get(), LOCK_EX))
            return;
        const SharedLockFile found = ReadSharedLock(folder);
        if (!found.exists || Judge(ParseHolder(found.text), found.modified, found.text) == Staleness::Live)
            return;
        const QByteArray header = HolderText();
        NoteHeld(header, true);
        struct Forget
        {
            const QByteArray &header;
            ~Forget() { NoteHeld(header, false); }
        } forget{header};
        int fd = TakeOver(folder, found, header);
        if (fd < 0)
            return;
        Tidy(folder, found.text);
        ReleaseShared(folder, fd, header);
    } catch (const StorageError &error) {
        // A base that cannot be written, or a lock file that is not one: left as it is.
        LogFallback(lcFiling(), "an interrupted filing not tidied", error);
    }
}

void RemoveWriterTemporaryFiles(const QString &folder)
{
    RemoveEntries(folder, IsWriterTemporaryName);
}
