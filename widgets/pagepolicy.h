#pragma once

#include <QUrl>
#include <QWebEnginePage>

class PageView;
class QWebEngineNewWindowRequest;

// What stays in the view and what does not: pages of the page scheme are reported before they
// load and always load; a web or mail address leaves the view only as the reader's own choice
// of a link, for the system's programs, and the view stays on the article; a link to a Windows
// path goes to the window (PageView::openWindowsPath); anything else a page asks for (other
// schemes, windows of its own) is refused.
class PagePolicy : public QWebEnginePage
{
public:
    PagePolicy(QWebEngineProfile *profile, PageView *view);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void openNewWindow(QWebEngineNewWindowRequest &request);
    void handOut(const QUrl &url);

    PageView *FView;
};
