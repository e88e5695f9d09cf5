/*
 * Keeps old versions of replaced articles outside the base and brings them back. A version is one
 * folder named by its id, holding numbered copies of the files and a manifest that ties the
 * numbers to their paths in the base. Filing goes through keep, which copies, writes the manifest
 * and then prunes. restore reads a manifest, keeps what stands in the base now as a further
 * version, and then copies the old files back and puts the category entry right. The folder is
 * shared between bases, so reading checks the base key in the manifest before a version counts as
 * found.
 */
#include "filing/replacedarticles.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/basewrite.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "format/jsontext.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStorageInfo>

namespace {

// Files of the first kind kept each byte of a name as one Latin-1 character; they are still read.
const QString kOldFormat = QStringLiteral("mobirum-replaced-1");
// Written into new manifests. read compares it exactly and takes a folder with any other value but
// the two known ones as not there, so a change of the manifest's layout needs another value here
// and a branch in read.
const QString kFormat = QStringLiteral("mobirum-replaced-2");
const QString kManifest = QStringLiteral("manifest.json");

// The number is the file's place in the manifest's "files": the third path there belongs to
// "file-2". keepUnpruned and restore both count on this, so the order of that list must not change
// once the copies are made.
QString KeptCopyName(int i) { return QStringLiteral("file-%1").arg(i); }

void MakeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder)));
}

// Writes the current format whatever the version was read from: read has turned the older spelling
// of names into bytes by then, so a version of the first kind becomes one of the second when
// markRestored saves it.
QJsonObject ManifestOf(const QString &baseKey, const ReplacedArticle &article)
{
    QJsonArray files;
    for (const QByteArray &file : article.files)
        files.append(JsonOfFileName(file));
    QJsonObject manifest{{QStringLiteral("format"), kFormat},
                         {QStringLiteral("base"), baseKey},
                         {QStringLiteral("when"), article.when.toUTC().toString(Qt::ISODateWithMs)},
                         {QStringLiteral("category"), JsonOfCp1251(article.category)},
                         {QStringLiteral("title"), JsonOfCp1251(article.title)},
                         {QStringLiteral("entryPath"), JsonOfCp1251(article.entryPath)},
                         {QStringLiteral("filedTitle"), JsonOfCp1251(article.filedTitle)},
                         {QStringLiteral("files"), files},
                         {QStringLiteral("size"), article.size}};
    // The two fields about restoring are left out while they hold nothing; read then gets an
    // invalid time and an empty id back, which is what an article starts with.
    if (article.restoredAt.isValid())
        manifest.insert(QStringLiteral("restoredAt"), article.restoredAt.toUTC().toString(Qt::ISODateWithMs));
    if (!article.replacedByRestoreOf.isEmpty())
        manifest.insert(QStringLiteral("replacedByRestoreOf"), article.replacedByRestoreOf);
    return manifest;
}

// The folder's files, by their sizes: a store of the first kind did not note them.
qint64 SizeOfFiles(const QString &folder)
{
    qint64 size = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (file.fileName() != kManifest)
            size += file.size();
    }
    return size;
}

} // namespace

ReplacedArticles::ReplacedArticles(const QString &folder, const QString &baseKey, const ReplacedHistoryLimits &limits)
    : FFolder(folder), FBaseKey(baseKey), FLimits(limits)
{
}

QString ReplacedArticles::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mobirum/replaced");
}

ReplacedArticles ReplacedArticles::forBase(const QString &baseFolder)
{
    // The canonical path is the key, so that a base opened through a link finds the history it has
    // under its real path. Where there is none, the absolute path stands in, since an empty key
    // would be shared by unrelated bases.
    const QString canonical = CanonicalPath(baseFolder);
    return ReplacedArticles(defaultFolder(), canonical.isEmpty() ? QDir(baseFolder).absolutePath() : canonical);
}

QString ReplacedArticles::entryFolder(const QString &id) const
{
    return FFolder + QLatin1Char('/') + id;
}

// Pruning waits until the new version has its manifest, so that it is counted among the newest.
// When the copying throws, nothing old has been removed.
QString ReplacedArticles::keep(const QString &programFolder, const QByteArray &category, const QByteArray &title,
                               const QByteArray &entryPath, const QStringList &files,
                               const QByteArray &filedTitle)
{
    ReplacedArticle article;
    article.category = category;
    article.title = title;
    article.entryPath = entryPath;
    article.filedTitle = filedTitle;
    const QString id = keepUnpruned(programFolder, article, files);
    prune();
    return id;
}

// Does not prune, because restore calls it while it still needs the version being brought back,
// which might be old enough to go.
QString ReplacedArticles::keepUnpruned(const QString &programFolder, const ReplacedArticle &kept, const QStringList &files)
{
    // Ids sort as they were made: the time, and a number for keeps within one millisecond.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-"));
    MakeFolder(FFolder);
    QString id;
    // mkdir fails for a name already taken, so a success means that the id belongs to this call
    // even when another copy of the program keeps something in the same millisecond. It fails for
    // other reasons too, such as a folder without write permission, hence the stop after 10000
    // tries. The number is padded to four digits (7 gives "0007") to keep the order by name the
    // order of making.
    for (int n = 0; id.isEmpty() || !QDir(FFolder).mkdir(id); ++n) {
        if (n == 10000)
            throw StorageError(QStringLiteral("Не удалось создать папку в «%1».").arg(QDir::toNativeSeparators(FFolder)));
        id = stamp + QString::number(n).rightJustified(4, QLatin1Char('0'));
    }
    const QString folder = entryFolder(id);
    // The slash at the end matters to the test below: with the base "/b/", "/b/Articles/x.html" is
    // inside and is noted as "Articles/x.html", while "/b2/x.html" is refused.
    const QString base = QDir::cleanPath(programFolder) + QLatin1Char('/');
    ReplacedArticle article = kept;
    article.when = now;
    for (int i = 0; i < files.size(); ++i) {
        const QString file = QDir::cleanPath(files.at(i));
        if (!file.startsWith(base))
            throw StorageError(QStringLiteral("Файл «%1» лежит вне базы.").arg(QDir::toNativeSeparators(file)));
        const QString copy = folder + QLatin1Char('/') + KeptCopyName(i);
        CopyFileAtomic(file, copy);
        article.size += QFileInfo(copy).size();
        article.files.append(EncodePath(file.mid(base.size())));
    }
    // Last, after the copies: a folder without a manifest is not found by read, so a keep that
    // stopped halfway is not offered as a version.
    WriteFileAtomic(folder + QLatin1Char('/') + kManifest, QJsonDocument(ManifestOf(FBaseKey, article)).toJson());
    return id;
}

// An article with an empty id means not found: no manifest, an unknown format or another base's
// version. Callers test the id. A manifest that cannot be read throws instead.
ReplacedArticle ReplacedArticles::read(const QString &id) const
{
    ReplacedArticle article;
    const QString manifestFile = entryFolder(id) + QLatin1Char('/') + kManifest;
    if (!IsRegularFile(manifestFile))
        return article;
    const QJsonObject manifest = QJsonDocument::fromJson(ReadRegularFile(manifestFile, 1024 * 1024)).object();
    const QString format = manifest.value(QStringLiteral("format")).toString();
    if ((format != kFormat && format != kOldFormat) || manifest.value(QStringLiteral("base")).toString() != FBaseKey)
        return article;
    const bool latin1 = format == kOldFormat;
    article.id = id;
    article.when = QDateTime::fromString(manifest.value(QStringLiteral("when")).toString(), Qt::ISODateWithMs);
    article.category = Cp1251OfJson(manifest.value(QStringLiteral("category")), latin1);
    article.title = Cp1251OfJson(manifest.value(QStringLiteral("title")), latin1);
    article.entryPath = Cp1251OfJson(manifest.value(QStringLiteral("entryPath")), latin1);
    article.filedTitle = Cp1251OfJson(manifest.value(QStringLiteral("filedTitle")), latin1);
    for (const QJsonValue &file : manifest.value(QStringLiteral("files")).toArray())
        article.files.append(FileNameOfJson(file, latin1));
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above the size of
    // a version.
    article.size = manifest.contains(QStringLiteral("size")) ? qint64(manifest.value(QStringLiteral("size")).toDouble())
                                                             : SizeOfFiles(entryFolder(id));
    article.restoredAt = QDateTime::fromString(manifest.value(QStringLiteral("restoredAt")).toString(), Qt::ISODateWithMs);
    article.replacedByRestoreOf = manifest.value(QStringLiteral("replacedByRestoreOf")).toString();
    return article;
}

QVector<ReplacedArticle> ReplacedArticles::list() const
{
    // Ids begin with the UTC time, so names in reverse order give the newest first. prune relies
    // on this order.
    QStringList ids = QDir(FFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    QVector<ReplacedArticle> articles;
    for (const QString &id : std::as_const(ids)) {
        try {
            ReplacedArticle article = read(id);
            if (!article.id.isEmpty())
                articles.append(std::move(article));
        } catch (const StorageError &) {
            // A kept article that cannot be read is not offered.
        }
    }
    return articles;
}

// The oldest versions go first, by age, by the room they take together and by the room left on
// the disk; the newest ones stay whatever they take.
void ReplacedArticles::prune() const
{
    const QVector<ReplacedArticle> articles = list();
    const QDateTime oldestKept = QDateTime::currentDateTimeUtc().addDays(-FLimits.keptDays);
    const QStorageInfo disk(FFolder);
    // Measured once, before anything is removed: on a low disk all versions past the newest
    // keptAtLeast go in one pass, not just enough of them to reach the limit.
    const bool diskLow = disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < FLimits.leastFreeBytes;
    qint64 total = 0;
    for (qsizetype i = 0; i < articles.size(); ++i) {
        const ReplacedArticle &article = articles.at(i);
        // The protected versions count towards the total too. If the newest 20 take 250 MiB, a
        // 21st of 10 MiB makes 260 and goes under the 256 MiB limit, and so do those after it,
        // since the total does not shrink when a folder is removed.
        total += article.size;
        if (i < FLimits.keptAtLeast)
            continue;
        if (diskLow || total > FLimits.mostBytes || (article.when.isValid() && article.when < oldestKept))
            QDir(entryFolder(article.id)).removeRecursively();
    }
}

void ReplacedArticles::markRestored(const QString &id) const
{
    ReplacedArticle article = read(id);
    article.restoredAt = QDateTime::currentDateTimeUtc();
    WriteFileAtomic(entryFolder(id) + QLatin1Char('/') + kManifest, QJsonDocument(ManifestOf(FBaseKey, article)).toJson());
}

// Everything is looked up and the present state kept before the first write to the base, so a
// failure up to then leaves the base as it was.
QString ReplacedArticles::restore(const QString &programFolder, const QString &id)
{
    const ReplacedArticle article = read(id);
    if (article.id.isEmpty())
        throw StorageError(QStringLiteral("Заменённая статья «%1» не найдена.").arg(id));
    const QString base = QDir::cleanPath(programFolder) + QLatin1Char('/');
    IniFile category(ResolveCategoryFile(programFolder, article.category));
    // The title the replacing article brought goes back to the old one, in the same place, unless
    // the old title means another entry by now.
    QByteArray renamed;
    // Say "B" was filed over "A". With "B" in the category and no "A", the entry "B" is to be
    // renamed back. If "A" is an entry of its own by now, renamed stays empty and "B" keeps its
    // title. Equal results for both titles mean that they lead to one entry, which may be renamed.
    if (!article.filedTitle.isEmpty()) {
        const QByteArray filed = category.sectionName(article.filedTitle);
        const QByteArray old = category.sectionName(article.title);
        if (!filed.isEmpty() && (old.isEmpty() || old == filed))
            renamed = filed;
    }

    // What stands there now is kept first, as a version that brings it back in its turn.
    const QByteArray key = QByteArrayLiteral("path");
    ReplacedArticle current;
    current.category = article.category;
    current.title = renamed.isEmpty() ? category.sectionName(article.title) : renamed;
    if (current.title.isEmpty())
        current.title = article.title;
    current.entryPath = category.readString(current.title, key, QByteArray());
    // Makes the restore reversible: for "B" going back to "A", the version kept now has the title
    // "B" and the filed title "A", so bringing it back renames "A" to "B".
    if (category.sectionName(article.title) != current.title)
        current.filedTitle = article.title;
    current.replacedByRestoreOf = id;
    // targets keeps one place for each kept file, matching the copies' numbers; present leaves out
    // files that are gone from the base, as there is nothing of them to keep.
    QStringList targets;
    QStringList present;
    for (const QByteArray &file : article.files) {
        targets << ResolveBasePath(programFolder, base + DecodePath(file));
        if (IsRegularFile(targets.last()))
            present << targets.last();
    }
    const QString kept = keepUnpruned(programFolder, current, present);

    for (int i = 0; i < article.files.size(); ++i)
        CopyBaseFileAtomic(programFolder, entryFolder(id) + QLatin1Char('/') + KeptCopyName(i), targets.at(i));
    if (!renamed.isEmpty())
        category.renameSection(renamed, article.title);
    // After the renaming, so that the path is compared and written under the old title. An empty
    // kept path leaves the entry's own alone.
    if (!article.entryPath.isEmpty() && category.readString(article.title, key, QByteArray()) != article.entryPath)
        category.writeString(article.title, key, article.entryPath);
    // Before pruning, which may remove this very version's folder; the manifest could not be
    // written there afterwards.
    markRestored(id);
    prune();
    return kept;
}
