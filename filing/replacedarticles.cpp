#include "filing/replacedarticles.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/basewrite.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "basefs/logging.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

const QString kFormat = QStringLiteral("mobirum-replaced-1");
const QString kManifest = QStringLiteral("manifest.json");

// Bytes kept in JSON one character each, so that no name or title changes on the way back.
QString BytesToJson(const QByteArray &bytes) { return QString::fromLatin1(bytes); }
QByteArray BytesFromJson(const QJsonValue &value) { return value.toString().toLatin1(); }

QString KeptCopyName(int i) { return QStringLiteral("file-%1").arg(i); }

void MakeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder)));
}


} // namespace

ReplacedArticles::ReplacedArticles(const QString &folder, const QString &baseKey)
    : FFolder(folder), FBaseKey(baseKey)
{
}

QString ReplacedArticles::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mobirum/replaced");
}

ReplacedArticles ReplacedArticles::forBase(const QString &baseFolder)
{
    const QString canonical = CanonicalPath(baseFolder);
    return ReplacedArticles(defaultFolder(), canonical.isEmpty() ? QDir(baseFolder).absolutePath() : canonical);
}

QString ReplacedArticles::entryFolder(const QString &id) const
{
    return FFolder + QLatin1Char('/') + id;
}

QString ReplacedArticles::keep(const QString &programFolder, const QByteArray &category, const QByteArray &title,
                               const QByteArray &entryPath, const QStringList &files,
                               const QByteArray &filedTitle)
{
    // Ids sort as they were made: the time, and a number for keeps within one millisecond.
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-"));
    MakeFolder(FFolder);
    QString id;
    for (int n = 0; id.isEmpty() || !QDir(FFolder).mkdir(id); ++n) {
        if (n == 10000)
            throw StorageError(QStringLiteral("Не удалось создать папку в «%1».").arg(QDir::toNativeSeparators(FFolder)));
        id = now + QString::number(n).rightJustified(4, QLatin1Char('0'));
    }
    const QString folder = entryFolder(id);
    const QString base = QDir::cleanPath(programFolder) + QLatin1Char('/');
    QJsonArray kept;
    for (int i = 0; i < files.size(); ++i) {
        const QString file = QDir::cleanPath(files.at(i));
        if (!file.startsWith(base))
            throw StorageError(QStringLiteral("Файл «%1» лежит вне базы.").arg(QDir::toNativeSeparators(file)));
        CopyFileAtomic(file, folder + QLatin1Char('/') + KeptCopyName(i));
        kept.append(BytesToJson(EncodePath(file.mid(base.size()))));
    }
    const QJsonObject manifest{{QStringLiteral("format"), kFormat},
                               {QStringLiteral("base"), FBaseKey},
                               {QStringLiteral("when"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                               {QStringLiteral("category"), BytesToJson(category)},
                               {QStringLiteral("title"), BytesToJson(title)},
                               {QStringLiteral("entryPath"), BytesToJson(entryPath)},
                               {QStringLiteral("filedTitle"), BytesToJson(filedTitle)},
                               {QStringLiteral("files"), kept}};
    WriteFileAtomic(folder + QLatin1Char('/') + kManifest, QJsonDocument(manifest).toJson());
    prune();
    return id;
}

ReplacedArticle ReplacedArticles::read(const QString &id) const
{
    ReplacedArticle article;
    const QString manifestFile = entryFolder(id) + QLatin1Char('/') + kManifest;
    if (!IsRegularFile(manifestFile))
        return article;
    const QJsonObject manifest = QJsonDocument::fromJson(ReadRegularFile(manifestFile, 1024 * 1024)).object();
    if (manifest.value(QStringLiteral("format")).toString() != kFormat
        || manifest.value(QStringLiteral("base")).toString() != FBaseKey)
        return article;
    article.id = id;
    article.when = QDateTime::fromString(manifest.value(QStringLiteral("when")).toString(), Qt::ISODateWithMs);
    article.category = BytesFromJson(manifest.value(QStringLiteral("category")));
    article.title = BytesFromJson(manifest.value(QStringLiteral("title")));
    article.entryPath = BytesFromJson(manifest.value(QStringLiteral("entryPath")));
    article.filedTitle = BytesFromJson(manifest.value(QStringLiteral("filedTitle")));
    for (const QJsonValue &file : manifest.value(QStringLiteral("files")).toArray())
        article.files.append(BytesFromJson(file));
    return article;
}

QVector<ReplacedArticle> ReplacedArticles::list() const
{
    QStringList ids = QDir(FFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    QVector<ReplacedArticle> articles;
    for (const QString &id : std::as_const(ids)) {
        try {
            ReplacedArticle article = read(id);
            if (!article.id.isEmpty())
                articles.append(std::move(article));
        } catch (const StorageError &error) {
            // A kept article that cannot be read is not offered.
            LogFallback(lcFiling(), "a kept article not offered", error);
        }
    }
    return articles;
}

void ReplacedArticles::prune() const
{
    const QVector<ReplacedArticle> articles = list();
    for (qsizetype i = Limit; i < articles.size(); ++i)
        QDir(entryFolder(articles.at(i).id)).removeRecursively();
}

void ReplacedArticles::restore(const QString &programFolder, const QString &id) const
{
    const ReplacedArticle article = read(id);
    if (article.id.isEmpty())
        throw StorageError(QStringLiteral("Заменённая статья «%1» не найдена.").arg(id));
    const QString base = QDir::cleanPath(programFolder) + QLatin1Char('/');
    for (int i = 0; i < article.files.size(); ++i) {
        const QString target = ResolveBasePath(programFolder, base + DecodePath(article.files.at(i)));
        CopyBaseFileAtomic(programFolder, entryFolder(id) + QLatin1Char('/') + KeptCopyName(i), target);
    }
    IniFile category(ResolveCategoryFile(programFolder, article.category));
    // The title the replacing article brought goes back to the old one, in the same place, unless
    // the old title means another entry by now.
    if (!article.filedTitle.isEmpty()) {
        const QByteArray filed = category.sectionName(article.filedTitle);
        const QByteArray old = category.sectionName(article.title);
        if (!filed.isEmpty() && (old.isEmpty() || old == filed))
            category.renameSection(filed, article.title);
    }
    const QByteArray key = QByteArrayLiteral("path");
    if (category.readString(article.title, key, QByteArray()) != article.entryPath)
        category.writeString(article.title, key, article.entryPath);
}
