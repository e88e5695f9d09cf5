#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class QContextMenuEvent;
class QWebEngineProfile;
class PageFiles;
class PagePolicy;

// The page view: shows article pages of the base, given as local file paths, and reports the
// target of every navigation, started by the program or by a link, before it starts.
//
// The base's pages are code page 1251 without a charset declaration, and the engine guesses
// their encoding wrongly for short or Ё-rich texts. So the view never opens them as plain
// files: it asks for them through a URL scheme of the program's own, whose handler serves
// pages with their code page named, and local paths are turned into that scheme and back.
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

    // Opens the local file; its before-navigation report comes when the navigation starts.
    void navigate(const QString &localPath);
    // The local path of the page shown (or being opened); empty when none.
    QString currentLocalPath() const;

    // Only files inside these two folders are handed to the view; any other address fails.
    // A page resource missing from the working folder when the view asks for it is written
    // again first, so a page never shows without its stylesheet.
    void setServedFolders(const QString &programFolder, const QString &workDir);

    static QUrl pageUrl(const QString &localPath);
    // The local path a URL of the page scheme stands for; empty for any other URL.
    static QString localPathOf(const QUrl &url);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWebEngineProfile *FProfile = nullptr;
    PageFiles *FFiles = nullptr;
    PagePolicy *FPolicy = nullptr;
};

// The URL scheme the page view serves the base's files through; registered before the
// application object exists.
void RegisterPageScheme();
