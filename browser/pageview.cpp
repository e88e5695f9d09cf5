#include "browser/pageview.h"

#include "storage/basefile.h"
#include "storage/basepath.h"
#include "storage/errors.h"
#include "storage/pageprep.h"
#include "storage/workdir.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// "mobirum:/opt/mobirum/Articles/Uhod/a.html" stands for the file /opt/mobirum/Articles/Uhod/a.html.
const QByteArray kPageScheme = QByteArrayLiteral("mobirum");

// A click on a link is a request a moment later; a click long ago lets nothing out.
constexpr qint64 kReaderChoiceMs = 3000;

constexpr std::array<int, 17> kZoomSteps = {25, 33, 50, 67, 75, 80, 90, 100, 110,
                                            125, 150, 175, 200, 250, 300, 400, 500};

bool IsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
           || scheme == QLatin1String("mailto");
}

// Frames inside a page that hold nothing from outside it.
bool IsInertFrame(const QUrl &url)
{
    return url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank")
           || url.toString() == QLatin1String("about:srcdoc");
}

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
        } catch (const StorageError &) {
            refuse(job, path, QWebEngineUrlRequestJob::RequestFailed, QStringLiteral("Страница не открывается"),
                   QStringLiteral("Файл этой страницы не удаётся прочитать."));
            return;
        }
        buffer->open(QIODevice::ReadOnly);
        job->reply(ContentType(path), buffer);
    }

private:
    // A page the reader asked for gets a page that says why it is not there; a picture or a
    // stylesheet simply fails.
    static void refuse(QWebEngineUrlRequestJob *job, const QString &path, QWebEngineUrlRequestJob::Error error,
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
// load and always load; a web or mail address leaves the view only as the reader's own choice
// of a link, for the system's programs, and the view stays on the article; anything else a
// page asks for (other schemes, windows of its own) is refused.
class PagePolicy : public QWebEnginePage
{
public:
    PagePolicy(QWebEngineProfile *profile, PageView *view) : QWebEnginePage(profile, view), FView(view)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this, &PagePolicy::openNewWindow);
        connect(this, &QWebEnginePage::linkHovered, this,
                [view](const QString &url) { view->FHoveredLink = QUrl(url); });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        const QString localPath = PageView::localPathOf(url);
        if (!localPath.isEmpty()) {
            if (isMainFrame) {
                FView->rememberScrollOfShownPage();
                if (FView->beforeNavigate)
                    FView->beforeNavigate(localPath);
            }
            return true;
        }
        if (!isMainFrame)
            return IsInertFrame(url);
        if (IsWebAddress(url) && type == NavigationTypeLinkClicked && FView->takeReaderChoice(url))
            handOut(url);
        return false;
    }

private:
    // The credit line's links open in a new window: there is only the one view, so a web
    // address goes to the system browser and a page of the base opens here.
    void openNewWindow(QWebEngineNewWindowRequest &request)
    {
        const QUrl url = request.requestedUrl();
        if (!request.isUserInitiated() || !FView->takeReaderChoice(url))
            return;
        if (IsWebAddress(url))
            handOut(url);
        else if (const QString localPath = PageView::localPathOf(url); !localPath.isEmpty())
            FView->navigate(localPath);
    }

    // After the engine's call has returned: the system's program may take a while to start.
    void handOut(const QUrl &url)
    {
        QMetaObject::invokeMethod(FView, [view = FView, url] {
            if (view->openWebAddress)
                view->openWebAddress(url);
            else
                QDesktopServices::openUrl(url);
        }, Qt::QueuedConnection);
    }

    PageView *FView;
};

// Pages reach nothing but the files of the page scheme: no web, no local files by other means.
class RequestFilter : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(kPageScheme) && scheme != QLatin1String("data")
            && scheme != QLatin1String("blob"))
            info.block(true);
    }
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
      FFiles(new PageFiles(this)),
      FRequests(new RequestFilter(this))
{
    FProfile->installUrlSchemeHandler(kPageScheme, FFiles);
    FProfile->setUrlRequestInterceptor(FRequests);
    QWebEngineSettings *settings = FProfile->settings();
    // The page scheme is a local one, like file: is, and its pages need this to take their own
    // stylesheet and pictures; file: itself they cannot reach, as the request filter stops it.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    FPolicy = new PagePolicy(FProfile, this);
    setPage(FPolicy);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWebEngineView::loadFinished, this, &PageView::pageLoaded);
}

// The page must go before its profile.
PageView::~PageView()
{
    delete FPolicy;
}

void PageView::navigate(const QString &localPath)
{
    FScrollBackPage.clear();
    askFor(localPath);
}

void PageView::navigateBack(const QString &localPath)
{
    askFor(localPath);
    FScrollBackPage = localPath;
}

void PageView::openAt(const QString &localPath, const QPointF &at)
{
    askFor(localPath);
    FScrollBackPage = FAskedFor;
    FLeftAt.insert(FAskedFor, at);
}

void PageView::askFor(const QString &localPath)
{
    const QUrl url = pageUrl(localPath);
    FAskedFor = localPathOf(url); // as the navigation will name it
    setUrl(url);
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

int PageView::zoomPercent() const
{
    return qRound(zoomFactor() * 100);
}

void PageView::setZoomPercent(int percent)
{
    percent = qBound(kZoomSteps.front(), percent, kZoomSteps.back());
    if (percent == zoomPercent())
        return;
    setZoomFactor(percent / 100.0);
    emit zoomChanged(percent);
}

void PageView::zoomIn()
{
    const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), zoomPercent());
    if (next != kZoomSteps.end())
        setZoomPercent(*next);
}

void PageView::zoomOut()
{
    const auto below = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), zoomPercent());
    if (below != kZoomSteps.begin())
        setZoomPercent(*(below - 1));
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

// The engine draws into a child widget of its own, made when it needs one; the reader's
// clicks, keys and wheel turns arrive there.
bool PageView::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool PageView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton || button == Qt::MiddleButton)
            FSinceReaderInput.start();
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            FSinceReaderInput.start();
        break;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0)
                zoomIn();
            else if (wheel->angleDelta().y() < 0)
                zoomOut();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

bool PageView::takeReaderChoice(const QUrl &url)
{
    const bool chosen = FSinceReaderInput.isValid() && FSinceReaderInput.elapsed() < kReaderChoiceMs
                        && !FHoveredLink.isEmpty() && url == FHoveredLink;
    if (chosen)
        FSinceReaderInput.invalidate();
    return chosen;
}

// By the time a navigation the program started asks to go ahead, url() already names the page
// asked for; the page still on screen is the history's current entry.
void PageView::rememberScrollOfShownPage()
{
    const QString shown = localPathOf(page()->history()->currentItem().url());
    if (!shown.isEmpty())
        FLeftAt.insert(shown, page()->scrollPosition());
}

// Asked for while another page is still coming in, a page can be lost by the engine without a
// word, before or after its navigation has started, when that other page is shown first: it is
// asked for again, once, when that page has loaded (after the engine's call, so that whoever
// else hears of the load sees the page that loaded).
void PageView::pageLoaded(bool loaded)
{
    if (FAskedFor.isEmpty() || FAskedFor == currentLocalPath()) {
        FAskedFor.clear();
        restoreScroll(loaded);
        return;
    }
    QMetaObject::invokeMethod(this, [this] {
        const QString again = std::exchange(FAskedFor, QString());
        if (!again.isEmpty() && again != currentLocalPath())
            setUrl(pageUrl(again));
    }, Qt::QueuedConnection);
}

void PageView::restoreScroll(bool loaded)
{
    const QString page = FScrollBackPage;
    FScrollBackPage.clear();
    if (!loaded || page.isEmpty() || page != currentLocalPath() || !FLeftAt.contains(page))
        return;
    const QPointF at = FLeftAt.value(page);
    this->page()->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)").arg(at.x()).arg(at.y()),
                                QWebEngineScript::ApplicationWorld);
}
