#include "towindows/windowscopy.h"

#include "towindows/basecheck.h"
#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "basefs/descriptor.h"
#include "basefs/errors.h"

#include <QDir>
#include <QRandomGenerator>

#include <zip.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void ThrowArchiveError(const QString &zipPath, const QString &reason)
{
    throw StorageError(QStringLiteral("Не удалось записать копию базы «%1»: %2.").arg(Shown(zipPath), reason));
}

QString ReasonOf(zip_error_t *error)
{
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        return SystemErrorText(zip_error_code_system(error));
    return QStringLiteral("ошибка библиотеки ZIP (%1)").arg(QString::fromLocal8Bit(zip_error_strerror(error)));
}

// ".~mobirum-XXXXXX.tmp" beside the archive: the atomic writer's form, which listings leave out.
QString TemporaryBeside(const QString &zipPath)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral(".~mobirum-");
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    name += QStringLiteral(".tmp");
    return zipPath.left(zipPath.lastIndexOf(QLatin1Char('/')) + 1) + name;
}

void SyncFile(const QString &path, const QString &zipPath)
{
    const Descriptor file(::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || ::fsync(file.get()) != 0)
        ThrowArchiveError(zipPath, SystemErrorText(errno));
}

void SyncFolderOf(const QString &path)
{
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    const Descriptor dir(::open(EncodePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get()); // a folder that cannot be synced (some network shares) is no failure
}

class ArchiveWriter
{
public:
    ArchiveWriter(const QString &programFolder, const QString &zipPath, const QString &temporary)
        : FBase(CanonicalPath(programFolder)), FZipPath(zipPath),
          FZipPlace(WithTrailingSlash(CanonicalPath(zipPath.left(zipPath.lastIndexOf(QLatin1Char('/')) + 1)))
                    + zipPath.mid(zipPath.lastIndexOf(QLatin1Char('/')) + 1))
    {
        int error = 0;
        FArchive = zip_open(EncodePath(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!FArchive) {
            zip_error_t reason;
            zip_error_init_with_code(&reason, error);
            const QString text = ReasonOf(&reason);
            zip_error_fini(&reason);
            ThrowArchiveError(zipPath, text);
        }
    }

    ~ArchiveWriter()
    {
        if (FArchive)
            zip_discard(FArchive);
    }

    ArchiveWriter(const ArchiveWriter &) = delete;
    ArchiveWriter &operator=(const ArchiveWriter &) = delete;

    void addFolder(const QString &folder, const QString &name)
    {
        if (zip_dir_add(FArchive, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
            fail(name);
        ++FCount.folders;
        addContents(folder, name);
    }

    void addFile(const QString &file, const QString &name)
    {
        // A link is copied only when it ends inside the base, and never the archive itself.
        const QString target = CanonicalPath(file);
        if (target.isEmpty() || !target.startsWith(WithTrailingSlash(FBase)) || target == FZipPlace)
            return;
        zip_source_t *source = zip_source_file(FArchive, EncodePath(file).constData(), 0, -1);
        if (!source)
            fail(name);
        if (zip_file_add(FArchive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail(name);
        }
        ++FCount.files;
    }

    WindowsCopyCount close()
    {
        if (zip_close(FArchive) < 0)
            ThrowArchiveError(FZipPath, ReasonOf(zip_get_error(FArchive)));
        FArchive = nullptr;
        return FCount;
    }

private:
    void addContents(const QString &folder, const QString &name)
    {
        const QList<BaseName> names = BaseNamesIn(folder);
        const QList<QList<BaseName>> same = NamesSameForWindows(names);
        if (!same.isEmpty())
            ThrowArchiveError(FZipPath, QStringLiteral("в папке «%1» есть имена %2 и %3, которые для Windows "
                                                       "одинаковы; сначала исправьте их проверкой базы")
                                            .arg(name, QStringLiteral("«%1»").arg(same.first().at(0).text),
                                                 QStringLiteral("«%1»").arg(same.first().at(1).text)));
        for (const BaseName &entry : names) {
            const QString path = WithTrailingSlash(folder) + DecodePath(entry.bytes);
            const QString inArchive = name + QLatin1Char('/') + entry.text;
            if (entry.folder)
                addFolder(path, inArchive);
            else if (entry.file)
                addFile(path, inArchive);
        }
    }

    [[noreturn]] void fail(const QString &name)
    {
        ThrowArchiveError(FZipPath, QStringLiteral("«%1»: %2").arg(name, ReasonOf(zip_get_error(FArchive))));
    }

    QString FBase;
    QString FZipPath;
    QString FZipPlace; // the archive's path with its folder's links followed
    zip_t *FArchive = nullptr;
    WindowsCopyCount FCount;
};

} // namespace

WindowsCopyCount WriteWindowsCopy(const QString &programFolder, const QString &zipPath)
{
    const QString absolute = QDir::cleanPath(QDir(zipPath).absolutePath());
    const QString temporary = TemporaryBeside(absolute);
    WindowsCopyCount count;
    try {
        BasePathResolver base(programFolder);
        ArchiveWriter archive(programFolder, absolute, temporary);
        for (const QString &top : {QStringLiteral("Category"), QStringLiteral("Articles")}) {
            const QString folder = base.inBase(top);
            if (IsFolder(folder))
                archive.addFolder(folder, TextOfFileName(EncodePath(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1))));
        }
        const QString conf = base.inBase(QStringLiteral("conf.ini"));
        if (IsRegularFile(conf))
            archive.addFile(conf, QStringLiteral("conf.ini"));
        count = archive.close();
        if (count.files + count.folders == 0)
            ThrowArchiveError(absolute, QStringLiteral("в папке нет базы: ни Category, ни Articles, ни conf.ini"));
        SyncFile(temporary, absolute);
        if (::rename(EncodePath(temporary).constData(), EncodePath(absolute).constData()) != 0)
            ThrowArchiveError(absolute, SystemErrorText(errno));
        SyncFolderOf(absolute);
    } catch (...) {
        ::unlink(EncodePath(temporary).constData());
        throw;
    }
    return count;
}
