#include "widgets/pageview.h"

#include "basefs/basefile.h"
#include "widgets/pagefiles.h"
#include "widgets/pageguard.h"
#include "widgets/pagepolicy.h"
#include "widgets/requestfilter.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A click on a link is a request a moment later; a click long ago lets nothing out.
constexpr qint64 kReaderChoiceMs = 3000;

constexpr std::array<int, 17> kZoomSteps = {25, 33, 50, 67, 75, 80, 90, 100, 110,
                                            125, 150, 175, 200, 250, 300, 400, 500};

// The page template is tables in tables, each as wide as the page: a cell holding a picture wider
// than the view (the header's logo at 125 % zoom in the window's first size, a wide photo) widens
// them all, and the text with them, so the reader scrolls sideways along every line. Laid out at
// the view's width, the text reflows; the header is cut at the edge, and a wide picture or table
// in the article scrolls in a box of its own inside the article (a cell cannot scroll: its height
// leaves no room for the scroll bar).
QWebEngineScript ReflowToViewWidth()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("mobirum-reflow"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral(
        "(() => {"
        " const style = document.createElement('style');"
        " style.textContent = 'table.whitetable, table.article { table-layout: fixed; }'"
        "   + ' table.whitetable > tbody > tr:first-child > td { overflow: hidden; }'"
        "   + ' div.mobirum-article { overflow-x: auto; overflow-wrap: break-word; }';"
        " (document.head || document.documentElement).appendChild(style);"
        " for (const cell of document.querySelectorAll('table.article > tbody > tr > td')) {"
        "   const box = document.createElement('div');"
        "   box.className = 'mobirum-article';"
        "   while (cell.firstChild) box.appendChild(cell.firstChild);"
        "   cell.appendChild(box);"
        " }"
        "})()"));
    return script;
}

} // namespace

// A profile of the view's own, kept in memory only: no cache or history of the pages on disk,
// and the scheme handler answers for this view alone.
PageView::PageView(QWidget *parent)
    : QWebEngineView(parent),
      FProfile(new QWebEngineProfile(this)),
      FFiles(new PageFiles(this)),
      FRequests(new RequestFilter(this))
{
    RestoreEnvironmentAfterEngineStart();
    FProfile->installUrlSchemeHandler(PageSchemeName(), FFiles);
    FProfile->setUrlRequestInterceptor(FRequests);
    FProfile->scripts()->insert(PeerConnectionRemoval());
    FProfile->scripts()->insert(ReflowToViewWidth());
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
    // The base's pages are drawn for a white page, whatever the desktop's theme: their own
    // stylesheet gives the colours, never the window's palette.
    FPolicy->setBackgroundColor(Qt::white);
    setPage(FPolicy);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWebEngineView::loadFinished, this, &PageView::pageLoaded);
    // The engine writes a PDF private to the user (0600); the user's other files have the mode
    // the umask gives. Connected first, so that whoever hears of the PDF finds it so.
    connect(FPolicy, &QWebEnginePage::pdfPrintingFinished, this, [](const QString &file, bool ok) {
        if (ok)
            GiveUsualFileMode(file);
    });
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
    FReturnedTo.reset();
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
    url.setScheme(QString::fromLatin1(PageSchemeName()));
    url.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

QString PageView::localPathOf(const QUrl &url)
{
    if (url.scheme() != QLatin1String(PageSchemeName()))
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
        if (child->isWidgetType()) {
            child->installEventFilter(this);
            QMetaObject::invokeMethod(this, &PageView::keepPlaceInTabOrder, Qt::QueuedConnection);
        }
    }
    return QWebEngineView::event(event);
}

// The engine draws the page on a surface of its own, made (and made again) once the view is up,
// which takes the keyboard for the view; it and the view come last in the window's tab order
// then. The surface takes the place of the view's container instead: after the last control
// that comes before the container.
void PageView::keepPlaceInTabOrder()
{
    QWidget *surface = focusProxy();
    QWidget *container = parentWidget();
    if (!surface || !container || container->isWindow())
        return;
    for (QWidget *before = container->previousInFocusChain(); !before->isWindow();
         before = before->previousInFocusChain()) {
        if ((before->focusPolicy() & Qt::TabFocus) && !before->focusProxy() && before->window() == window()) {
            QWidget::setTabOrder(before, surface);
            return;
        }
    }
}

bool PageView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            if (event->type() == QEvent::MouseButtonPress)
                emit sideButtonPressed(button == Qt::BackButton);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && (button == Qt::LeftButton || button == Qt::MiddleButton))
            FSinceReaderInput.start();
        break;
    }
    case QEvent::Leave:
        emit pointerLeft();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            FSinceReaderInput.start();
        if (key == Qt::Key_Escape)
            emit escapePressed();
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
    FReturnedTo = FLeftAt.value(page);
    scrollToPlace(*FReturnedTo);
}

// The engine may still scroll the page by itself a moment after it has loaded or found a text
// in it (to the occurrence found): for a second the page is put back, unless the reader moves it.
void PageView::scrollToPlace(const QPointF &at)
{
    static const QString keep = QStringLiteral(
        "(() => { const x = %1, y = %2; const go = () => window.scrollTo(x, y);"
        " const hold = () => { if (window.scrollX !== x || window.scrollY !== y) go(); };"
        " const release = () => { window.removeEventListener('scroll', hold); };"
        " for (const input of ['wheel', 'keydown', 'mousedown', 'touchstart'])"
        "   window.addEventListener(input, release, {once: true, capture: true});"
        " window.addEventListener('scroll', hold); setTimeout(release, 1000); go(); })()");
    page()->runJavaScript(keep.arg(at.x()).arg(at.y()), QWebEngineScript::ApplicationWorld);
}
