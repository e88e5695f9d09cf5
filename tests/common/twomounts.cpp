/*
 * Mounts one shared folder twice with bindfs, each time by running the program and waiting for it
 * to return. FMounted counts the mounts that succeeded, in the order one, two, and the destructor
 * undoes just that many.
 */
#include "common/twomounts.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool Run(const QString &program, const QStringList &args, QString &output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // False as well when the program cannot be started, so a missing program counts as a failed
    // run.
    const bool done = process.waitForFinished(30000);
    output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

TwoMounts::TwoMounts(const QString &folder) : FFolder(QDir::cleanPath(folder))
{
    const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
    if (bindfs.isEmpty()) {
        FWhy = QStringLiteral("bindfs is not installed (scripts/setup.sh installs it)");
        return;
    }
    QDir().mkpath(shared());
    for (const QString &mount : {one(), two()}) {
        QDir().mkpath(mount);
        QString output;
        if (!Run(bindfs, {shared(), mount}, output)) {
            FWhy = QStringLiteral("bindfs cannot mount %1: %2").arg(mount, output);
            // If the second mount fails, FMounted stays 1 and the destructor unmounts only the
            // first.
            return;
        }
        ++FMounted;
    }
}

TwoMounts::~TwoMounts()
{
    const QStringList mounts = {one(), two()};
    for (int i = 0; i < FMounted; ++i) {
        QString output;
        // Both commands unmount lazily, so a file still open does not hold them up; umount is the
        // fallback where fusermount3 is missing or fails.
        if (!Run(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), mounts.at(i)}, output))
            Run(QStringLiteral("umount"), {QStringLiteral("-l"), mounts.at(i)}, output);
    }
}
