#include "widgets/pagepolicy.h"

#include "widgets/pageview.h"
#include "widgets/weblinks.h"

#include <QCoreApplication>
#include <QWebEngineNewWindowRequest>

namespace {

bool IsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
           || scheme == QLatin1String("mailto");
}

// A link a page made on Windows holds to a file there: "file:///C:/…" or "C:\…" (which the
// engine takes for a URL of the scheme "c").
bool IsWindowsPath(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("file") || (scheme.size() == 1 && scheme.at(0).isLetter());
}

// Frames inside a page that hold nothing from outside it.
bool IsInertFrame(const QUrl &url)
{
    return url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank")
           || url.toString() == QLatin1String("about:srcdoc");
}

// The engine's own question before a page with a beforeunload handler is left.
QString LeavePageQuestion()
{
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

} // namespace

PagePolicy::PagePolicy(QWebEngineProfile *profile, PageView *view) : QWebEnginePage(profile, view), FView(view)
{
    connect(this, &QWebEnginePage::newWindowRequested, this, &PagePolicy::openNewWindow);
    connect(this, &QWebEnginePage::linkHovered, this,
            [view](const QString &url) { view->FHoveredLink = QUrl(url); });
}

bool PagePolicy::javaScriptConfirm(const QUrl &, const QString &question)
{
    return question == LeavePageQuestion();
}

bool PagePolicy::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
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
    if (IsWindowsPath(url) && type == NavigationTypeLinkClicked && FView->openWindowsPath) {
        // After the engine's call has returned: the window may navigate or show a box.
        QMetaObject::invokeMethod(FView, [view = FView, link = url.toString(QUrl::FullyEncoded)] {
            if (view->openWindowsPath)
                view->openWindowsPath(link);
        }, Qt::QueuedConnection);
    }
    return false;
}

// The credit line's links open in a new window: there is only the one view, so a web
// address goes to the system browser and a page of the base opens here.
void PagePolicy::openNewWindow(QWebEngineNewWindowRequest &request)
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
void PagePolicy::handOut(const QUrl &url)
{
    QMetaObject::invokeMethod(FView, [view = FView, url] {
        if (view->openWebAddress)
            view->openWebAddress(url);
        else
            OpenWebAddress(view, url);
    }, Qt::QueuedConnection);
}
