/*
 * Remembers the device and inode of an opened base folder and its two subfolders, and throws
 * StorageError once one of them is gone or replaced. Capturing stats each part, and verifying
 * stats them again and compares. An OpenedBase puts its captured identity in a mutex-guarded
 * registry for its lifetime. VerifyOpenedBase looks there by normalised folder path, so callers
 * need only the path.
 */
#include "basefs/baseidentity.h"
#include "basefs/baselayout.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/errors.h"

#include <QDir>
#include <QList>

#include <mutex>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// Makes the path absolute and tidies it as text, so "/mnt/base/" and "/mnt/x/../base" both give
// "/mnt/base". Links are not resolved: a base reached through a link has a key of its own.
QString Key(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// Why a part of the base is no longer what it was, as far as that can be told.
enum class Change { Gone, OtherDevice, OtherFolder };

[[noreturn]] void ThrowUnavailable(const QString &folder, const QString &what, Change change)
{
    const QString why = change == Change::Gone ? QStringLiteral("диск извлечён, сетевая папка отключена или база удалена")
                        : change == Change::OtherDevice
                            ? QStringLiteral("диск извлечён или на его место подключён другой")
                            : QStringLiteral("папку удалили и создали заново или заменили другой");
    // The two-argument arg() fills both places in one pass, so a "%2" in the folder's name stays
    // as it is.
    throw StorageError(QStringLiteral("Папка базы недоступна: %1 (%2).").arg(what.arg(QDir::toNativeSeparators(folder)), why));
}

// File systems whose inode numbers are no lasting name of a folder: FUSE's are handed out anew
// when the system forgets a folder; a share's may be the client's own (noserverino).
bool InodesLast(const QString &path)
{
    const FileSystemKind kind = FileSystemKindOf(EncodePath(path));
    return kind != FileSystemKind::Fuse && kind != FileSystemKind::Smb;
}

struct Registry
{
    std::mutex mutex;
    QList<const BaseIdentity *> bases;
};

Registry &Opened()
{
    static Registry registry;
    return registry;
}

} // namespace

// stat follows links, so a linked folder is known by its target. Any failure, or something that is
// no folder, leaves path empty, which callers read as missing.
BaseIdentity::Part BaseIdentity::partAt(const QString &path)
{
    Part part;
    struct stat status;
    if (::stat(EncodePath(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        part.path = path;
        part.device = status.st_dev;
        part.inode = status.st_ino;
        part.lastingInode = InodesLast(path);
    }
    return part;
}

BaseIdentity BaseIdentity::capture(const QString &folder)
{
    BaseIdentity identity;
    identity.FFolder = Key(folder);
    BasePathResolver base(identity.FFolder);
    identity.FParts[0] = partAt(identity.FFolder);
    identity.FParts[1] = partAt(base.inBase(QString(BaseLayout::CategoriesFolder)));
    identity.FParts[2] = partAt(base.inBase(QString(BaseLayout::ArticlesFolder)));
    return identity;
}

void BaseIdentity::verify() const
{
    if (isEmpty() || FParts[0].path.isEmpty())
        return;
    BasePathResolver base(FFolder); // found anew: a folder renamed CATEGORY is still the one
    for (const Part &part : FParts) {
        if (part.path.isEmpty())
            continue;
        const bool top = part.path == FFolder;
        // The name as spelled at capture: "/mnt/base/CATEGORY" gives "CATEGORY".
        const QString name = top ? QString() : part.path.mid(part.path.lastIndexOf(QLatin1Char('/')) + 1);
        const Part now = partAt(top ? FFolder : base.inBase(name));
        if (now.path.isEmpty())
            ThrowUnavailable(FFolder,
                             top ? QStringLiteral("папки «%1» больше нет")
                                 : QStringLiteral("в папке «%1» больше нет папки ") + name,
                             Change::Gone);
        // An inode means something only within its device. On one device, 20 turning into 28 is
        // another folder where inodes last, and passes where they do not.
        const bool otherDevice = now.device != part.device;
        if (otherDevice || (part.lastingInode && now.inode != part.inode))
            ThrowUnavailable(FFolder,
                             top ? QStringLiteral("на месте «%1» теперь другая папка")
                                 : QStringLiteral("папка ") + name + QStringLiteral(" в «%1» теперь другая"),
                             otherDevice ? Change::OtherDevice : Change::OtherFolder);
    }
}

OpenedBase::OpenedBase(const QString &folder) : FIdentity(BaseIdentity::capture(folder))
{
    Registry &opened = Opened();
    const std::lock_guard<std::mutex> lock(opened.mutex);
    // The registry holds this member's address, so the object must stay put until its destructor
    // removes it.
    opened.bases.append(&FIdentity);
}

OpenedBase::~OpenedBase()
{
    Registry &opened = Opened();
    const std::lock_guard<std::mutex> lock(opened.mutex);
    opened.bases.removeOne(&FIdentity);
}

void VerifyOpenedBase(const QString &folder)
{
    const QString key = Key(folder);
    Registry &opened = Opened();
    // Held while verifying, so no identity is destroyed midway; a throw releases it.
    const std::lock_guard<std::mutex> lock(opened.mutex);
    for (const BaseIdentity *identity : std::as_const(opened.bases)) {
        if (identity->folder() == key)
            identity->verify();
    }
}
