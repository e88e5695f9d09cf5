/*
 * Holds one article for each base that has not been filed yet, with its pictures, in the user's
 * data folder, so that it can be offered again. keep replaces the article held before: pictures go
 * in first, then the manifest that names them, and leftovers are deleted last. read takes the
 * manifest as the sole word on what is held and gives an empty article when it is missing or
 * unusable; holds relies on that, and forget removes the manifest before the rest.
 */
#include "filing/unfiledarticle.h"

#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "format/jsontext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// Files of the first kind kept each byte of a name as one Latin-1 character; they are still read.
const QString kOldFormat = QStringLiteral("mobirum-unfiled-1");
// read accepts this value and the older one and nothing else; the older one differs in how the
// code page 1251 fields are decoded.
const QString kFormat = QStringLiteral("mobirum-unfiled-2");
const QString kManifest = QStringLiteral("article.json");
const QString kPictures = QStringLiteral("pictures");


} // namespace

// A base's key is a path, whose slashes cannot stand in a folder name; its SHA-1 gives 40 hex
// digits whatever the length or letters, and the same key leads to the same folder in a later run.
UnfiledArticleStore::UnfiledArticleStore(const QString &folder, const QString &baseKey)
    : FFolder(folder + QLatin1Char('/')
              + QString::fromLatin1(QCryptographicHash::hash(baseKey.toUtf8(), QCryptographicHash::Sha1).toHex()))
{
}

UnfiledArticleStore UnfiledArticleStore::forBase(const QString &baseFolder)
{
    const QString canonical = CanonicalPath(baseFolder);
    return UnfiledArticleStore(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mobirum/unfiled"),
        canonical.isEmpty() ? QDir(baseFolder).absolutePath() : canonical);
}

void UnfiledArticleStore::keep(const UnfiledArticle &article) const
{
    const QString pictures = FFolder + QLatin1Char('/') + kPictures;
    // Makes the store's own folder on the way, which the manifest needs as well.
    if (!QDir().mkpath(pictures))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(pictures)));
    QJsonArray names;
    for (const QString &picture : article.pictures) {
        const QString name = QFileInfo(picture).fileName();
        const QString target = pictures + QLatin1Char('/') + name;
        // A picture listed twice is copied once, and one that is no longer on disk is passed over,
        // so that its loss does not stop the text from being kept.
        if (names.contains(name) || !IsRegularFile(picture))
            continue;
        // An article that came from read has its pictures in this folder already; they are named
        // in the new manifest without being copied onto themselves.
        if (QFileInfo(picture).absoluteFilePath() != QFileInfo(target).absoluteFilePath())
            CopyFileAtomic(picture, target);
        names.append(name);
    }
    QJsonArray body;
    // The lines are raw bytes, which a JSON string, being Unicode text, could not give back
    // unchanged. Base64 can: "abc" is stored as "YWJj".
    for (const QByteArray &line : article.editedBody)
        body.append(QString::fromLatin1(line.toBase64()));
    const QJsonObject manifest{{QStringLiteral("format"), kFormat},
                               {QStringLiteral("title"), article.title},
                               {QStringLiteral("text"), article.text},
                               {QStringLiteral("category"), JsonOfCp1251(article.category)},
                               {QStringLiteral("articleFile"), JsonOfCp1251(article.articleFile)},
                               {QStringLiteral("editedTitle"), JsonOfCp1251(article.editedTitle)},
                               {QStringLiteral("editedPage"), JsonOfCp1251(article.editedPage)},
                               {QStringLiteral("editedBody"), body},
                               {QStringLiteral("pictures"), names}};
    // Before the clearing below: if this write throws, the earlier manifest still finds the
    // pictures it names.
    WriteFileAtomic(FFolder + QLatin1Char('/') + kManifest, QJsonDocument(manifest).toJson());
    // The pictures of the article kept before that this one does not show.
    for (const QString &name : QDir(pictures).entryList(QDir::Files | QDir::Hidden)) {
        if (!names.contains(name))
            QFile::remove(pictures + QLatin1Char('/') + name);
    }
}

UnfiledArticle UnfiledArticleStore::read() const
{
    UnfiledArticle article;
    const QString file = FFolder + QLatin1Char('/') + kManifest;
    if (!IsRegularFile(file))
        return article;
    QJsonObject manifest;
    try {
        // Text that is not JSON gives an empty object here, not an exception; its format is then
        // empty and is refused below.
        manifest = QJsonDocument::fromJson(ReadRegularFile(file, 64 * 1024 * 1024)).object();
    } catch (const StorageError &) {
        return article; // an article that cannot be read is not offered
    }
    const QString format = manifest.value(QStringLiteral("format")).toString();
    if (format != kFormat && format != kOldFormat)
        return article;
    const bool latin1 = format == kOldFormat;
    article.title = manifest.value(QStringLiteral("title")).toString();
    article.text = manifest.value(QStringLiteral("text")).toString();
    article.category = Cp1251OfJson(manifest.value(QStringLiteral("category")), latin1);
    article.articleFile = Cp1251OfJson(manifest.value(QStringLiteral("articleFile")), latin1);
    article.editedTitle = Cp1251OfJson(manifest.value(QStringLiteral("editedTitle")), latin1);
    article.editedPage = Cp1251OfJson(manifest.value(QStringLiteral("editedPage")), latin1);
    // Base64 in both formats, so the older way of decoding names plays no part here.
    for (const QJsonValue &line : manifest.value(QStringLiteral("editedBody")).toArray())
        article.editedBody.append(QByteArray::fromBase64(line.toString().toLatin1()));
    for (const QJsonValue &name : manifest.value(QStringLiteral("pictures")).toArray()) {
        const QString picture = FFolder + QLatin1Char('/') + kPictures + QLatin1Char('/') + name.toString();
        // A name with a slash would lead out of the pictures folder and is skipped. So is a
        // picture that has gone; the rest of the article is still returned.
        if (!name.toString().contains(QLatin1Char('/')) && IsRegularFile(picture))
            article.pictures << picture;
    }
    return article;
}

bool UnfiledArticleStore::holds() const
{
    return !read().isEmpty();
}

// With the manifest gone first, read finds no article even if some pictures cannot be removed.
// rmdir takes away an empty folder and leaves one that still holds something.
void UnfiledArticleStore::forget() const
{
    QFile::remove(FFolder + QLatin1Char('/') + kManifest);
    QDir(FFolder + QLatin1Char('/') + kPictures).removeRecursively();
    QDir().rmdir(FFolder);
}
