#include "filing/unfiledarticle.h"

#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "basefs/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

const QString kFormat = QStringLiteral("mobirum-unfiled-1");
const QString kManifest = QStringLiteral("article.json");
const QString kPictures = QStringLiteral("pictures");

// Code page 1251 bytes kept one character each, so that they come back as they were.
QString BytesToJson(const QByteArray &bytes) { return QString::fromLatin1(bytes); }
QByteArray BytesFromJson(const QJsonValue &value) { return value.toString().toLatin1(); }

} // namespace

UnfiledArticleStore::UnfiledArticleStore(const QString &folder, const QString &baseKey)
    : FFolder(folder + QLatin1Char('/')
              + QString::fromLatin1(QCryptographicHash::hash(baseKey.toUtf8(), QCryptographicHash::Sha1).toHex()))
{
}

UnfiledArticleStore UnfiledArticleStore::forBase(const QString &folder, const QString &baseFolder)
{
    const QString canonical = CanonicalPath(baseFolder);
    return UnfiledArticleStore(folder, canonical.isEmpty() ? QDir(baseFolder).absolutePath() : canonical);
}

void UnfiledArticleStore::keep(const UnfiledArticle &article) const
{
    forget();
    const QString pictures = FFolder + QLatin1Char('/') + kPictures;
    if (!QDir().mkpath(pictures))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(pictures)));
    QJsonArray names;
    for (const QString &picture : article.pictures) {
        const QString name = QFileInfo(picture).fileName();
        if (names.contains(name) || !IsRegularFile(picture))
            continue;
        CopyFileAtomic(picture, pictures + QLatin1Char('/') + name);
        names.append(name);
    }
    const QJsonObject manifest{{QStringLiteral("format"), kFormat},
                               {QStringLiteral("title"), article.title},
                               {QStringLiteral("text"), article.text},
                               {QStringLiteral("category"), BytesToJson(article.category)},
                               {QStringLiteral("articleFile"), BytesToJson(article.articleFile)},
                               {QStringLiteral("editedTitle"), BytesToJson(article.editedTitle)},
                               {QStringLiteral("editedPage"), BytesToJson(article.editedPage)},
                               {QStringLiteral("pictures"), names}};
    WriteFileAtomic(FFolder + QLatin1Char('/') + kManifest, QJsonDocument(manifest).toJson());
}

UnfiledArticle UnfiledArticleStore::read() const
{
    UnfiledArticle article;
    const QString file = FFolder + QLatin1Char('/') + kManifest;
    if (!IsRegularFile(file))
        return article;
    QJsonObject manifest;
    try {
        manifest = QJsonDocument::fromJson(ReadRegularFile(file, 64 * 1024 * 1024)).object();
    } catch (const StorageError &error) {
        LogFallback(lcFiling(), "an unfiled article not offered", error);
        return article; // an article that cannot be read is not offered
    }
    if (manifest.value(QStringLiteral("format")).toString() != kFormat)
        return article;
    article.title = manifest.value(QStringLiteral("title")).toString();
    article.text = manifest.value(QStringLiteral("text")).toString();
    article.category = BytesFromJson(manifest.value(QStringLiteral("category")));
    article.articleFile = BytesFromJson(manifest.value(QStringLiteral("articleFile")));
    article.editedTitle = BytesFromJson(manifest.value(QStringLiteral("editedTitle")));
    article.editedPage = BytesFromJson(manifest.value(QStringLiteral("editedPage")));
    for (const QJsonValue &name : manifest.value(QStringLiteral("pictures")).toArray()) {
        const QString picture = FFolder + QLatin1Char('/') + kPictures + QLatin1Char('/') + name.toString();
        if (!name.toString().contains(QLatin1Char('/')) && IsRegularFile(picture))
            article.pictures << picture;
    }
    return article;
}

bool UnfiledArticleStore::holds() const
{
    return !read().isEmpty();
}

void UnfiledArticleStore::forget() const
{
    QFile::remove(FFolder + QLatin1Char('/') + kManifest);
    QDir(FFolder + QLatin1Char('/') + kPictures).removeRecursively();
    QDir().rmdir(FFolder);
}
