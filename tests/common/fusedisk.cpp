/*
 * Formats an image file beside the folder and serves it with a FUSE daemon kept as a child
 * process. The constructor, remountPlain() and copyIn() go through the same pair, mount() and
 * unmount(), which keep FDaemon and FMounted in step. The image is worked on by one program at a
 * time: the formatter, the daemon or mcopy. That is why a copy or a remount first takes the mount
 * down.
 */
#include "common/fusedisk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

FuseDisk::FuseDisk(const QString &folder, Kind kind)
    : FFolder(folder), FImage(folder + QStringLiteral(".img")), FKind(kind)
{
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
        FWhy = QStringLiteral("a FUSE mount needs root and /dev/fuse");
        return;
    }
    QDir().mkpath(folder);
    QFile image(FImage);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(16 * 1024 * 1024)) {
        FWhy = QStringLiteral("no room for a disk image at %1").arg(FImage);
        return;
    }
    image.close();
    // The image is a regular file, not a block device, which mkntfs accepts only with -F; -f makes
    // it a quick format that does not zero the whole volume.
    const bool made = kind == Fat ? run(QStringLiteral("mkfs.vfat"), {FImage})
                                  : run(QStringLiteral("mkntfs"), {QStringLiteral("-q"), QStringLiteral("-F"),
                                                                   QStringLiteral("-f"), FImage});
    if (made)
        FMounted = mount(false);
}

FuseDisk::~FuseDisk()
{
    // The daemon works on the image, so it has to end before the file is removed.
    unmount();
    QFile::remove(FImage);
}

bool FuseDisk::remountPlain()
{
    unmount();
    // For a FAT image this is the same mount as before: mount() looks at plain only for NTFS.
    FMounted = mount(true);
    return FMounted;
}

// A remount makes the kernel drop the mount's cached folders; the device stays.
bool FuseDisk::forgetNodes()
{
    return FMounted && ::mount(nullptr, QFile::encodeName(FFolder).constData(), nullptr, MS_REMOUNT, nullptr) == 0;
}

bool FuseDisk::copyIn(const QString &relative, const QByteArray &bytes)
{
    QTemporaryFile source;
    // The flush matters because mcopy opens the file by name from another process and would miss
    // bytes still in Qt's buffer. A failure here returns before unmount(), so a mounted disk stays
    // as it was.
    if (FKind != Fat || !source.open() || source.write(bytes) != bytes.size() || !source.flush()) {
        FWhy = QStringLiteral("no file to copy onto the FAT image");
        return false;
    }
    unmount();
    const bool copied = run(QStringLiteral("mcopy"), {QStringLiteral("-o"), QStringLiteral("-i"), FImage, source.fileName(),
                                                      QStringLiteral("::/") + relative},
                            true);
    FMounted = mount(false);
    return copied && FMounted;
}

bool FuseDisk::run(const QString &program, const QStringList &arguments, bool utf8Names)
{
    // Only these folders are searched, not PATH, since the formatting tools often live in an sbin
    // folder that a user's PATH leaves out.
    const QString found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                   QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (found.isEmpty()) {
        FWhy = QStringLiteral("%1 is not installed").arg(program);
        return false;
    }
    QProcess process;
    if (utf8Names) { // mtools reads names in the charset of the locale
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The FUSE driver marks the FAT's first entry as mounted, which mtools takes for damage.
        environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
    }
    process.start(found, arguments);
    // The wait also returns false when the program could not start or ran past 30 seconds; in the
    // latter case the QProcess destructor kills it.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        FWhy = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

bool FuseDisk::mount(bool plain)
{
    QString program = QStringLiteral("fusefat");
    // Here -f, and no_detach below, keep the daemon in the foreground. Without them it would fork
    // away, and FDaemon would no longer be the process serving the mount.
    QStringList arguments = {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"), FImage, FFolder};
    if (FKind == NtfsIgnoringCase) {
        program = plain ? QStringLiteral("ntfs-3g") : QStringLiteral("lowntfs-3g");
        arguments = {QStringLiteral("-o"), plain ? QStringLiteral("no_detach") : QStringLiteral("no_detach,ignore_case"),
                     FImage, FFolder};
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        FWhy = QStringLiteral("%1 is not installed").arg(program);
        return false;
    }
    // The folder has its parent's device number until something is mounted on it, so a differing
    // st_dev in the loop below shows that the mount is up.
    struct stat parent;
    if (::stat(QFile::encodeName(FFolder + QStringLiteral("/..")).constData(), &parent) != 0)
        return false;
    FDaemon = std::make_unique<QProcess>();
    FDaemon->setProcessChannelMode(QProcess::MergedChannels);
    FDaemon->start(found, arguments);
    // Generous: on a loaded machine the daemon may take seconds, and a mount given up is a skip.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && FDaemon->state() != QProcess::NotRunning) {
        struct stat status;
        if (::stat(QFile::encodeName(FFolder).constData(), &status) == 0 && status.st_dev != parent.st_dev)
            return true;
        // Serves as the pause between two looks and lets QProcess notice a daemon that has exited,
        // which ends the loop early.
        FDaemon->waitForFinished(50);
    }
    FWhy = QStringLiteral("%1 did not mount %2: %3").arg(program, FImage, QString::fromLocal8Bit(FDaemon->readAll()));
    FDaemon.reset();
    return false;
}

void FuseDisk::unmount()
{
    // An ordinary unmount fails while a file on the disk is still open; the lazy one then takes
    // the folder out of the tree at once.
    if (FMounted && ::umount2(QFile::encodeName(FFolder).constData(), 0) != 0)
        ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
    FMounted = false;
    // The daemon ends by itself after the unmount. Waiting gives it time to finish with the image
    // before mcopy or the next daemon opens it.
    if (FDaemon && !FDaemon->waitForFinished(20000))
        FDaemon->kill();
    FDaemon.reset();
}
