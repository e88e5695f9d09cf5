#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QWebEngineProfile;
class PageFiles;
class PagePolicy;
class RequestFilter;

// The page view: shows article pages of the base, given as local file paths, and reports the
// target of every navigation, started by the program or by a link, before it starts.
//
// The base's pages are code page 1251 without a charset declaration, and the engine guesses
// their encoding wrongly for short or Ё-rich texts. So the view never opens them as plain
// files: it asks for them through a URL scheme of the program's own, whose handler serves
// pages with their code page named, and local paths are turned into that scheme and back.
//
// A base can come from anyone, so its pages are not trusted: their scripts cannot read local
// files, reach the network or open windows, and only a link the reader clicks (or takes with
// the keyboard) goes to the system's browser or mail program.
class PageView : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageView)

public:
    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    // Called synchronously before every navigation to a local page, with its local path; the
    // navigation goes ahead whatever it does.
    std::function<void(const QString &localPath)> beforeNavigate;
    // Takes a web or mail address the reader clicked; it must not be kept in the view. Without
    // it the address goes to the system's program, or a box says there is none.
    std::function<void(const QUrl &address)> openWebAddress;
    // Takes a link to a Windows path the reader clicked ("file:///C:/…/Articles/….html", "c:%5C…"),
    // as the engine gives it, percent-encoded; the view does not follow it itself.
    std::function<void(const QString &link)> openWindowsPath;

    // Opens the local file; its before-navigation report comes when the navigation starts.
    void navigate(const QString &localPath);
    // The same, and the page comes back scrolled to where the reader last left it.
    void navigateBack(const QString &localPath);
    // The same, scrolled to at (CSS pixels): a place the reader left in an earlier run.
    void openAt(const QString &localPath, const QPointF &at);
    // The local path of the page shown (or being opened); empty when none.
    QString currentLocalPath() const;
    // Where the page shown was scrolled back to as it loaded (navigateBack, openAt); none when it
    // opened at its top.
    std::optional<QPointF> placeReturnedTo() const { return FReturnedTo; }
    void scrollToPlace(const QPointF &at);

    // Only files inside these two folders are handed to the view; any other address fails.
    // A page resource missing from the working folder when the view asks for it is written
    // again first, so a page never shows without its stylesheet.
    void setServedFolders(const QString &programFolder, const QString &workDir);

    // Zoom in percent, in the steps the reader knows from web browsers; Ctrl and the mouse
    // wheel take the same steps.
    int zoomPercent() const;
    void setZoomPercent(int percent);
    void zoomIn();
    void zoomOut();

    static QUrl pageUrl(const QString &localPath);
    // The local path a URL of the page scheme stands for; empty for any other URL.
    static QString localPathOf(const QUrl &url);

signals:
    void zoomChanged(int percent);
    // Escape with the keyboard in the page (the page itself gets the key as well).
    void escapePressed();
    // The mouse's back (or forward) button on the page: the view does not walk its own history.
    void sideButtonPressed(bool back);
    // The pointer has left the page (a link it was over is no longer under it).
    void pointerLeft();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PagePolicy;
    // Whether the reader has just clicked (or pressed Enter on) exactly this link: only such a
    // request may leave the view. One click lets one address out.
    bool takeReaderChoice(const QUrl &url);
    void askFor(const QString &localPath);
    void rememberScrollOfShownPage();
    void keepPlaceInTabOrder();
    void pageLoaded(bool loaded);
    void restoreScroll(bool loaded);

    QWebEngineProfile *FProfile = nullptr;
    PageFiles *FFiles = nullptr;
    RequestFilter *FRequests = nullptr;
    PagePolicy *FPolicy = nullptr;
    QUrl FHoveredLink;
    QElapsedTimer FSinceReaderInput;
    QHash<QString, QPointF> FLeftAt;
    QString FScrollBackPage;
    std::optional<QPointF> FReturnedTo;
    QString FAskedFor; // the page the program asked for last, until it has loaded
};
