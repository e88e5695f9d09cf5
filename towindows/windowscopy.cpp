/*
 * Packs a base's category folder, article folder and settings file into one ZIP for Windows.
 * WriteWindowsCopy first refuses a base with names Windows cannot keep, then lets ArchiveWriter
 * walk the folders and queue entries in a temporary file beside the destination. libzip reads the
 * queued sources when the archive is closed, so files and converted buffers must stay available
 * until then. After the close the temporary file is synced and renamed over the destination, so a
 * failure before the rename leaves an earlier archive there untouched. Failures of the archive
 * work are thrown as StorageError, and the temporary file is removed on the way out.
 */
#include "towindows/windowscopy.h"
#include "basefs/baselayout.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void ThrowArchiveError(const QString &zipPath, const QString &reason)
{
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    throw StorageError(QStringLiteral("Не удалось записать копию базы «%1»: %2.").arg(Shown(zipPath), reason));
}

QString ReasonOf(zip_error_t *error)
{
    // A system error carries an errno value, which gets the system's own wording; other kinds have
    // libzip's text alone.
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        return SystemErrorText(zip_error_code_system(error));
    return QStringLiteral("ошибка библиотеки ZIP (%1)").arg(QString::fromLocal8Bit(zip_error_strerror(error)));
}

// ".~mobirum-XXXXXX.tmp" beside the archive: the atomic writer's form, which listings leave out.
QString TemporaryBeside(const QString &zipPath)
{
    // sizeof also counts the terminating zero, hence the minus 1 below: bounded(62) yields 0 to
    // 61, all of them letters or digits.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral(".~mobirum-");
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    name += QStringLiteral(".tmp");
    // Keeping the folder part, "/a/" of "/a/b.zip", puts both names in one directory, which lets
    // the final rename replace the archive in a single step. Without a slash lastIndexOf gives -1
    // and the folder part is empty.
    return zipPath.left(zipPath.lastIndexOf(QLatin1Char('/')) + 1) + name;
}

// Unlike the folder sync below, a failure here is fatal: the data must be on disk before the
// rename makes it the user's copy.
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

// Modes an unpacker gives what it unpacks: the files' and folders' own, but never writable by
// others (unpacked by an ordinary user, a base of 0777 folders is anyone's to change), and
// always the owner's to read, write and enter.
zip_uint32_t UnixAttributes(const QString &path, bool folder)
{
    struct stat status;
    // When stat fails the mode counts as 0, and the owner bits added below still leave 0700 for a
    // folder and 0600 for a file.
    const mode_t own = ::stat(EncodePath(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
    // A 0777 folder becomes 0755 and a 0777 file 0644, losing its execute bits; a read-only 0400
    // file becomes 0600.
    const mode_t mode = folder ? S_IFDIR | (own & 0755) | 0700 : S_IFREG | (own & 0644) | 0600;
    constexpr zip_uint32_t kDosFolder = 0x10;
    // The Unix mode sits in the upper 16 bits, the DOS attributes in the low ones.
    return zip_uint32_t(mode) << 16 | (folder ? kDosFolder : 0);
}

// The names Windows could not take, as the check lists them: a copy holding them would lose
// files or fail half-way on Windows. "" when there are none.
QString NamesWindowsRefuses(const QString &programFolder)
{
    QStringList found;
    for (const BaseFinding &finding : CheckBaseNames(programFolder)) {
        // Other faults do not stop the copy. A name that is not UTF-8, for instance, is stored in
        // the archive under the text it reads as.
        if (finding.fault == BaseFault::NameWindowsRefuses || finding.fault == BaseFault::PathTooLong
            || finding.fault == BaseFault::NamesEqualIgnoringCase)
            found << finding.message;
    }
    constexpr int kShown = 3;
    if (found.isEmpty())
        return QString();
    // With five findings the message shows three and ends in "и ещё 2".
    QString listed = found.mid(0, kShown).join(QStringLiteral("; "));
    if (found.size() > kShown)
        listed += QStringLiteral("; и ещё %1").arg(found.size() - kShown);
    return QStringLiteral("в базе есть имена, которых Windows не сохранит такими, как они есть (%1). Сначала исправьте их: "
                          "«Проверка базы…» покажет все")
        .arg(listed);
}

class ArchiveWriter
{
public:
    // The archive's folder is resolved apart from its file name, because the archive itself may
    // not exist yet.
    ArchiveWriter(const QString &programFolder, const QString &zipPath, const QString &temporary)
        : FBase(CanonicalPath(programFolder)), FZipPath(zipPath),
          FZipPlace(WithTrailingSlash(CanonicalPath(zipPath.left(zipPath.lastIndexOf(QLatin1Char('/')) + 1)))
                    + zipPath.mid(zipPath.lastIndexOf(QLatin1Char('/')) + 1))
    {
        int error = 0;
        FArchive = zip_open(EncodePath(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!FArchive) {
            // zip_open reports a bare code, so an error object is built for ReasonOf. The text is
            // copied out before zip_error_fini releases what the object holds.
            zip_error_t reason;
            zip_error_init_with_code(&reason, error);
            const QString text = ReasonOf(&reason);
            zip_error_fini(&reason);
            ThrowArchiveError(zipPath, text);
        }
    }

    ~ArchiveWriter()
    {
        // Reached with an open archive when something threw before or during close; zip_discard
        // drops the queued entries without writing them.
        if (FArchive)
            zip_discard(FArchive);
    }

    ArchiveWriter(const ArchiveWriter &) = delete;
    ArchiveWriter &operator=(const ArchiveWriter &) = delete;

    // Category files (isCategories: the folder's files are) go in code page 1251.
    void addFolder(const QString &folder, const QString &name, bool isCategories = false)
    {
        // The folder gets an entry of its own, so an empty one is in the copy too.
        const zip_int64_t index = zip_dir_add(FArchive, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        if (index < 0)
            fail(name);
        setAttributes(index, folder, true, name);
        ++FCount.folders;
        addContents(folder, name, isCategories);
    }

    void addFile(const QString &file, const QString &name, bool isCategory = false)
    {
        // A link is copied only when it ends inside the base, and never the archive itself.
        const QString target = CanonicalPath(file);
        // The trailing slash keeps "/base2/x" from passing as a path inside "/base". A file left
        // out here is not counted either.
        if (target.isEmpty() || !target.startsWith(WithTrailingSlash(FBase)) || target == FZipPlace)
            return;
        // A null result means no conversion is needed, and the file is then queued straight from
        // disk.
        zip_source_t *source = isCategory ? categorySource(file, name) : nullptr;
        if (!source)
            source = zip_source_file(FArchive, EncodePath(file).constData(), 0, -1);
        if (!source)
            fail(name);
        const zip_int64_t index = zip_file_add(FArchive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // libzip takes over the source only when the add succeeds; after a failure it is still
            // ours to free.
            zip_source_free(source);
            fail(name);
        }
        setAttributes(index, file, false, name);
        ++FCount.files;
    }

    WindowsCopyCount close()
    {
        if (zip_close(FArchive) < 0)
            ThrowArchiveError(FZipPath, ReasonOf(zip_get_error(FArchive)));
        // Cleared only after a successful close, which has freed the handle; otherwise the
        // destructor would discard it a second time.
        FArchive = nullptr;
        return FCount;
    }

private:
    void addContents(const QString &folder, const QString &name, bool isCategories)
    {
        // Links to folders are neither folder nor file here and are passed over, so a link
        // pointing back up cannot make the recursion endless. The path on disk is built from the
        // raw bytes, the archive name from the text.
        for (const BaseName &entry : BaseNamesIn(folder)) {
            const QString path = WithTrailingSlash(folder) + DecodePath(entry.bytes);
            const QString inArchive = name + QLatin1Char('/') + entry.text;
            if (entry.folder)
                addFolder(path, inArchive);
            else if (entry.file)
                addFile(path, inArchive, isCategories);
        }
    }

    void setAttributes(zip_int64_t index, const QString &path, bool folder, const QString &name)
    {
        if (zip_file_set_external_attributes(FArchive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             UnixAttributes(path, folder))
            < 0)
            fail(name);
    }

    // A category file saved in UTF-8 or UTF-16 as the code page 1251 text Windows reads, as the
    // repair writes it; nullptr for one in 1251 already, which goes as it is. One holding a
    // character 1251 lacks is refused: only the user can say what it is to become.
    zip_source_t *categorySource(const QString &file, const QString &name)
    {
        const QByteArray bytes = ReadRegularFile(file);
        if (EncodingOfText(bytes) == TextEncoding::Cp1251)
            return nullptr;
        bool fits = false;
        FConverted.append(Cp1251OfText(bytes, &fits));
        if (!fits)
            ThrowArchiveError(FZipPath, QStringLiteral("файл категории «%1» сохранён в %2, и в нём есть знаки, "
                                                       "которых нет в кодировке Windows-1251; сначала замените их")
                                            .arg(name, NameOfEncoding(EncodingOfText(bytes))));
        // The source points into this array without copying it, and the final 0 tells libzip not
        // to free it. Later appends may move the QByteArray objects but not their data.
        const QByteArray &text = FConverted.last();
        return zip_source_buffer(FArchive, text.constData(), zip_uint64_t(text.size()), 0);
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
    QList<QByteArray> FConverted; // the category files written in 1251, until the archive is closed
};

} // namespace

WindowsCopyCount WriteWindowsCopy(const QString &programFolder, const QString &zipPath)
{
    // An absolute path always has a slash, which the folder splits here and in ArchiveWriter rely
    // on.
    const QString absolute = QDir::cleanPath(QDir(zipPath).absolutePath());
    const QString temporary = TemporaryBeside(absolute);
    WindowsCopyCount count;
    // Stands before the try block because no temporary file exists yet.
    if (const QString refused = NamesWindowsRefuses(programFolder); !refused.isEmpty())
        ThrowArchiveError(absolute, refused);
    // The writer lives inside this block, so unwinding destroys it, and discards an unfinished
    // archive, before the handler unlinks the temporary file.
    try {
        BasePathResolver base(programFolder);
        ArchiveWriter archive(programFolder, absolute, temporary);
        for (const QString &top : {QString(BaseLayout::CategoriesFolder), QString(BaseLayout::ArticlesFolder)}) {
            const QString folder = base.inBase(top);
            // The entry is named after the folder inBase found, not after the constant asked for.
            if (IsFolder(folder))
                archive.addFolder(folder, TextOfFileName(EncodePath(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1))),
                                  top == BaseLayout::CategoriesFolder);
        }
        const QString conf = base.inBase(QString(BaseLayout::Settings));
        if (IsRegularFile(conf))
            archive.addFile(conf, QString(BaseLayout::Settings));
        count = archive.close();
        // libzip writes no file for an archive without entries, so this has to come before the
        // sync, which would report a missing file instead of the real reason.
        if (count.files + count.folders == 0)
            ThrowArchiveError(absolute, QStringLiteral("в папке нет базы: ни %1, ни %2, ни %3")
                                             .arg(BaseLayout::CategoriesFolder, BaseLayout::ArticlesFolder, BaseLayout::Settings));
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
