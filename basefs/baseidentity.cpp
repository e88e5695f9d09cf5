#include "basefs/baseidentity.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/errors.h"

#include <QDir>
#include <QList>

#include <mutex>

#include <sys/stat.h>

namespace {

QString Key(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

[[noreturn]] void ThrowUnavailable(const QString &folder, const QString &what)
{
    throw StorageError(QStringLiteral("Папка базы недоступна: %1 (диск извлечён, сетевая папка отключена "
                                      "или база удалена).")
                           .arg(what.arg(QDir::toNativeSeparators(folder))));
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

BaseIdentity::Part BaseIdentity::partAt(const QString &path)
{
    Part part;
    struct stat status;
    if (::stat(EncodePath(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        part.path = path;
        part.device = status.st_dev;
        part.inode = status.st_ino;
    }
    return part;
}

BaseIdentity BaseIdentity::capture(const QString &folder)
{
    BaseIdentity identity;
    identity.FFolder = Key(folder);
    BasePathResolver base(identity.FFolder);
    identity.FParts[0] = partAt(identity.FFolder);
    identity.FParts[1] = partAt(base.inBase(QStringLiteral("Category")));
    identity.FParts[2] = partAt(base.inBase(QStringLiteral("Articles")));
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
        const QString name = top ? QString() : part.path.mid(part.path.lastIndexOf(QLatin1Char('/')) + 1);
        const Part now = partAt(top ? FFolder : base.inBase(name));
        if (now.path.isEmpty())
            ThrowUnavailable(FFolder, top ? QStringLiteral("папки «%1» больше нет")
                                          : QStringLiteral("в папке «%1» больше нет папки ") + name);
        if (now.device != part.device || now.inode != part.inode)
            ThrowUnavailable(FFolder, top ? QStringLiteral("на месте «%1» теперь другая папка")
                                          : QStringLiteral("папка ") + name + QStringLiteral(" в «%1» теперь другая"));
    }
}

OpenedBase::OpenedBase(const QString &folder) : FIdentity(BaseIdentity::capture(folder))
{
    Registry &opened = Opened();
    const std::lock_guard<std::mutex> lock(opened.mutex);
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
    const std::lock_guard<std::mutex> lock(opened.mutex);
    for (const BaseIdentity *identity : std::as_const(opened.bases)) {
        if (identity->folder() == key)
            identity->verify();
    }
}
