#include "browser/pageview.h"

#include "storage/basefile.h"
#include "storage/basepath.h"
#include "storage/errors.h"
#include "storage/pageprep.h"
#include "storage/workdir.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// "mobirum:/opt/mobirum/Articles/Uhod/a.html" stands for the file /opt/mobirum/Articles/Uhod/a.html.
const QByteArray kPageScheme = QByteArrayLiteral("mobirum");

bool IsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
           || scheme == QLatin1String("mailto");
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

} // namespace

// Serves the files of the page scheme; only regular files inside the program folder and the
// working folder, so a page cannot read any other file of the user's or hang on a FIFO.
class PageFiles : public QWebEngineUrlSchemeHandler
{
public:
    explicit PageFiles(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

    QString programFolder;
    QString workDir;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // Links and pictures name the base's files the way Windows finds them.
        const QString path = ResolveBasePath(programFolder, PageView::localPathOf(job->requestUrl()));
        if (!path.isEmpty() && !IsRegularFile(path))
            restoreIfPageResource(path);
        if (path.isEmpty() || !IsRegularFile(path)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QString canonical = CanonicalPath(path);
        if (!IsInside(canonical, programFolder) && !IsInside(canonical, workDir)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // A page comes prepared from memory: also one that could not be rewritten on disk (a
        // read-only base, a full disk) shows with its stylesheet and pictures.
        auto *buffer = new QBuffer(job);
        try {
            buffer->setData(PreparedPageBytes(path, workDir, programFolder));
        } catch (const StorageError &) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        buffer->open(QIODevice::ReadOnly);
        job->reply(ContentType(path), buffer);
    }

private:
    // Another copy of the program closing may have taken the working folder away between the
    // page's preparation and this request.
    void restoreIfPageResource(const QString &path) const
    {
        const QFileInfo info(path);
        if (workDir.isEmpty() || info.absolutePath() + QLatin1Char('/') != workDir
            || !PageResourceFileNames().contains(info.fileName()))
            return;
        try {
            WorkDirWithResources();
        } catch (const StorageError &) {
            // The request fails as for any missing file; the next page's preparation reports it.
        }
    }
};

// What stays in the view and what does not: pages of the page scheme are reported before they
// load and always load; links to web sites and mail addresses go to the system's own programs
// and the view stays on the article.
class PagePolicy : public QWebEnginePage
{
public:
    PagePolicy(QWebEngineProfile *profile, PageView *view) : QWebEnginePage(profile, view), FView(view)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this, &PagePolicy::openNewWindow);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        const QString localPath = PageView::localPathOf(url);
        if (!localPath.isEmpty()) {
            if (FView->beforeNavigate)
                FView->beforeNavigate(localPath);
            return true;
        }
        if (IsWebAddress(url)) {
            if (type == NavigationTypeLinkClicked)
                QDesktopServices::openUrl(url);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    // The credit line's links open in a new window: there is only the one view, so a web
    // address goes to the system browser and a page of the base opens here.
    void openNewWindow(QWebEngineNewWindowRequest &request)
    {
        const QUrl url = request.requestedUrl();
        if (IsWebAddress(url))
            QDesktopServices::openUrl(url);
        else if (const QString localPath = PageView::localPathOf(url); !localPath.isEmpty())
            FView->navigate(localPath);
    }

    PageView *FView;
};

void RegisterPageScheme()
{
    if (QWebEngineUrlScheme::schemeByName(kPageScheme).name() == kPageScheme)
        return;
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local like files are: web pages may not load it, and it may not load web pages' data.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// A profile of the view's own, kept in memory only: no cache or history of the pages on disk,
// and the scheme handler answers for this view alone.
PageView::PageView(QWidget *parent)
    : QWebEngineView(parent),
      FProfile(new QWebEngineProfile(this)),
      FFiles(new PageFiles(this))
{
    FProfile->installUrlSchemeHandler(kPageScheme, FFiles);
    FPolicy = new PagePolicy(FProfile, this);
    setPage(FPolicy);
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The page must go before its profile.
PageView::~PageView()
{
    delete FPolicy;
}

void PageView::navigate(const QString &localPath)
{
    setUrl(pageUrl(localPath));
}

QString PageView::currentLocalPath() const
{
    return localPathOf(url());
}

void PageView::setServedFolders(const QString &programFolder, const QString &workDir)
{
    FFiles->programFolder = programFolder;
    FFiles->workDir = workDir;
}

// The path travels as the percent-encoded bytes of its name on disk, so that names that are
// not UTF-8 come back exactly.
QUrl PageView::pageUrl(const QString &localPath)
{
    const QByteArray path = EncodePath(QDir::fromNativeSeparators(QFileInfo(localPath).absoluteFilePath()));
    QUrl url;
    url.setScheme(QString::fromLatin1(kPageScheme));
    url.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

QString PageView::localPathOf(const QUrl &url)
{
    if (url.scheme() != QLatin1String(kPageScheme))
        return QString();
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return QDir::toNativeSeparators(DecodePath(path));
}

void PageView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}
