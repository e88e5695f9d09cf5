#include "core/windownotes.h"

#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "basefs/logging.h"
#include "core/userplaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <signal.h>

namespace {

// A note is a line of two numbers; anything longer is no note of ours.
constexpr qint64 kNoteSize = 64;

bool IsRunning(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

WindowNotes::WindowNotes(const QString &folder, qint64 pid) : FFolder(folder), FPid(pid) {}

QString WindowNotes::DefaultFolder()
{
    return UserPlaces::WindowNotes();
}

qint64 WindowNotes::OwnProcess()
{
    return QCoreApplication::applicationPid();
}

QString WindowNotes::noteOf(qint64 pid) const
{
    return FFolder + QLatin1Char('/') + QString::number(pid);
}

QList<QPoint> WindowNotes::otherWindows() const
{
    QList<QPoint> places;
    const QStringList names = QDir(FFolder).entryList(QDir::Files);
    for (const QString &name : names) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        if (!isNumber || pid == FPid)
            continue;
        if (!IsRunning(pid)) {
            QFile::remove(noteOf(pid));
            continue;
        }
        try {
            const QList<QByteArray> numbers = ReadRegularFile(noteOf(pid), kNoteSize).simplified().split(' ');
            bool leftOk = false, topOk = false;
            const QPoint place(numbers.value(0).toInt(&leftOk), numbers.value(1).toInt(&topOk));
            if (numbers.size() == 2 && leftOk && topOk)
                places << place;
        } catch (const StorageError &error) {
            // a note the other copy is just writing, or one that went with it: no window there
            LogFallback(lcBase(), "another copy's window note passed over", error);
        }
    }
    return places;
}

void WindowNotes::noteWindow(const QPoint &place) const
{
    if (!QDir().mkpath(FFolder))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(FFolder)));
    WriteRemakeableFileAtomic(noteOf(FPid), QByteArray::number(place.x()) + ' ' + QByteArray::number(place.y()) + '\n');
}

// The last copy to go leaves no folder behind (a copy just starting may find it gone, and then
// notes nothing: its window is only not cascaded).
void WindowNotes::removeNote() const
{
    QFile::remove(noteOf(FPid));
    QDir folder(FFolder);
    if (folder.rmdir(FFolder) && folder.cdUp())
        folder.rmdir(folder.path()); // the program's own folder in the runtime folder, when empty
}
