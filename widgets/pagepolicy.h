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
    // A page's boxes are never shown: an article has nothing to ask the reader, and a box of the
    // page's own could pose as the program's or, one after another, hold the reader in the window.
    // Each is answered at once as if the reader had closed it.
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    // The engine asks this also whether to leave a page that wants to be stayed on: it is left.
    bool javaScriptConfirm(const QUrl &, const QString &question) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void openNewWindow(QWebEngineNewWindowRequest &request);
    void handOut(const QUrl &url);

    PageView *FView;
};
