#include "widgets/pagefiles.h"

#include "basefs/baseidentity.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/errors.h"
#include "filing/pageprep.h"
#include "format/workdir.h"
#include "widgets/pageview.h"
#include "basefs/logging.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlScheme>

namespace {

bool IsPageFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

// The program's own page in place of one that cannot be shown, naming the file.
QByteArray NoticePage(const QString &heading, const QString &text, const QString &path)
{
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
        "<body style=\"font: 13px sans-serif; margin: 24px\"><h3>%1</h3><p>%2</p>"
        "<p style=\"color: #555\">%3</p></body></html>")
                             .arg(heading.toHtmlEscaped(), text.toHtmlEscaped(),
                                  QDir::toNativeSeparators(path).toHtmlEscaped());
    return html.toUtf8();
}

// The base's text files are code page 1251; the engine must not guess.
QByteArray ContentType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return QByteArrayLiteral("text/html;charset=windows-1251");
    if (suffix == QLatin1String("css"))
        return QByteArrayLiteral("text/css");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QByteArrayLiteral("image/jpeg");
    if (suffix == QLatin1String("png"))
        return QByteArrayLiteral("image/png");
    if (suffix == QLatin1String("gif"))
        return QByteArrayLiteral("image/gif");
    if (suffix == QLatin1String("bmp"))
        return QByteArrayLiteral("image/bmp");
    const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    if (type.startsWith(QLatin1String("text/")))
        return type.toLatin1() + QByteArrayLiteral(";charset=windows-1251");
    return type.toLatin1();
}

bool IsInside(const QString &canonicalFile, const QString &folder)
{
    const QString canonicalFolder = CanonicalPath(folder);
    return !canonicalFolder.isEmpty() && canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Why the base's folder cannot be reached, empty while it can.
QString WhyBaseGone(const QString &folder)
{
    try {
        VerifyOpenedBase(folder);
    } catch (const StorageError &error) {
        return error.message();
    }
    if (!IsFolder(folder))
        return QStringLiteral("Папка базы недоступна: папки «%1» больше нет.").arg(QDir::toNativeSeparators(QDir::cleanPath(folder)));
    return QString();
}

} // namespace

QByteArray PageSchemeName()
{
    return QByteArrayLiteral("mobirum");
}

void PageFiles::requestStarted(QWebEngineUrlRequestJob *job)
{
    // Links and pictures name the base's files the way Windows finds them.
    BasePathResolver base(programFolder);
    const QString path = base.resolve(PageView::localPathOf(job->requestUrl()));
    if (!path.isEmpty() && !IsRegularFile(path))
        restoreIfPageResource(path);
    if (path.isEmpty() || !IsRegularFile(path)) {
        // A stick pulled or a share gone takes every page with it: that is no page deleted.
        if (const QString gone = WhyBaseGone(programFolder); !gone.isEmpty()) {
            refuse(job, path.isEmpty() ? PageView::localPathOf(job->requestUrl()) : path,
                   QWebEngineUrlRequestJob::UrlNotFound, QStringLiteral("База недоступна"),
                   gone + QStringLiteral(" Подключите диск или сетевую папку снова и откройте базу ещё раз."));
            return;
        }
        if (const QString why = base.whyNotFound(); !why.isEmpty())
            refuse(job, path, QWebEngineUrlRequestJob::UrlNotFound, QStringLiteral("Короткое имя неоднозначно"), why);
        else
            refuse(job, path, QWebEngineUrlRequestJob::UrlNotFound, QStringLiteral("Страница не найдена"),
                   QStringLiteral("Файла этой страницы нет в базе: возможно, его удалили или переименовали."));
        return;
    }
    const QString canonical = CanonicalPath(path);
    if (!IsInside(canonical, programFolder) && !IsInside(canonical, workDir)) {
        refuse(job, path, QWebEngineUrlRequestJob::RequestDenied, QStringLiteral("Страница вне базы"),
               QStringLiteral("Этот файл лежит вне папки базы, и программа его не показывает."));
        return;
    }
    // A page comes prepared from memory: also one that could not be rewritten on disk (a
    // read-only base, a full disk) shows with its stylesheet and pictures.
    auto *buffer = new QBuffer(job);
    try {
        buffer->setData(PreparedPageBytes(path, workDir, programFolder));
    } catch (const StorageError &error) {
        LogFallback(lcReader(), "the page refused with a notice", error);
        refuse(job, path, QWebEngineUrlRequestJob::RequestFailed, QStringLiteral("Страница не открывается"),
               QStringLiteral("Файл этой страницы не удаётся прочитать."));
        return;
    }
    buffer->open(QIODevice::ReadOnly);
    job->reply(ContentType(path), buffer);
}

// A page the reader asked for gets a page that says why it is not there; a picture or a
// stylesheet simply fails.
void PageFiles::refuse(QWebEngineUrlRequestJob *job, const QString &path, QWebEngineUrlRequestJob::Error error,
                       const QString &heading, const QString &text)
{
    if (!IsPageFile(path)) {
        job->fail(error);
        return;
    }
    auto *notice = new QBuffer(job);
    notice->setData(NoticePage(heading, text, path));
    notice->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), notice);
}

// Another copy of the program closing may have taken the working folder away between the
// page's preparation and this request.
void PageFiles::restoreIfPageResource(const QString &path) const
{
    const QFileInfo info(path);
    if (workDir.isEmpty() || info.absolutePath() + QLatin1Char('/') != workDir
        || !PageResourceFileNames().contains(info.fileName()))
        return;
    try {
        WorkDirWithResources();
    } catch (const StorageError &error) {
        // The request fails as for any missing file; the next page's preparation reports it.
        LogFallback(lcReader(), "the working folder's file not made again", error);
    }
}

void RegisterPageScheme()
{
    if (QWebEngineUrlScheme::schemeByName(PageSchemeName()).name() == PageSchemeName())
        return;
    QWebEngineUrlScheme scheme(PageSchemeName());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local like files are: web pages may not load it, and it may not load web pages' data.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}
