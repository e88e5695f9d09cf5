#pragma once

#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

#include "core/readerstate.h"
#include <memory>

class BaseController;
class FindBar;
class PageView;
class QAction;
class QLabel;
class QMenu;
class QPrinter;

// The reader pane: the page view `text` with its find bar under it, the pages visited both ways
// (Back and Forward with their lists), the reader's places in the page (resume, recent articles,
// bookmarks), zoom, print and PDF, and the page's own context menu `tmenu`. The window tells it
// which page to open; it tells the window, by signals, what it shows.
//
// FHistory keeps its classic rules (the pages visited, the latest first, each once; a title
// clicked or a category picked starts it anew). FForward holds the pages Back has left, the one
// left last first; any navigation other than a walk through the two lists forgets it.
class ReaderPane : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderPane)

public:
    explicit ReaderPane(BaseController *controller, QWidget *parent = nullptr);
    ~ReaderPane() override;

    PageView *view() const { return pageView; }
    FindBar *findBar() const { return FFindBar; }
    // Names the pages of the history lists and places; the window knows which title the reader
    // clicked. Without it a page is named by its file.
    std::function<QString(const QString &page)> pageTitle;

    // ---- history (readerhistory.cpp)
    const QStringList &history() const { return FHistory; }
    const QStringList &forwardHistory() const { return FForward; }
    bool canGoBack() const { return FHistory.size() > 1; }
    bool canGoForward() const { return !FForward.isEmpty(); }
    // Back to FHistory[index] (1: the page before), Forward to FForward[index] (0: the next).
    void goBackTo(int index);
    void goForwardTo(int index);
    // A title clicked or a category picked: both lists start anew.
    void restartHistory();
    // The lists behind Back and Forward.
    QMenu *backList() const { return menuBackList; }
    QMenu *forwardList() const { return menuForwardList; }

    // ---- pages (readerpages.cpp)
    // Before every navigation: the page is prepared and recorded (textBeforeNavigate2).
    void textBeforeNavigate2(const QString &Address);
    void navigate(const QString &Address);
    // A page of the search's results: phrase is shown found in it once it has loaded.
    void openFound(const QString &Address, const QString &phrase);
    // The page shown again where the reader is in it (its article was filed anew).
    void reloadShownPage();
    // As the before-navigation step named it; empty before the first page.
    const QString &shownPage() const { return FShownPage; }
    // Working folder: full path with a trailing '/', created when missing.
    QString GetWorkDir() const;
    void ExtractPageResources();
    void DeletePageResources();

    // ---- places (readerplaces.cpp)
    // The article last read, where the reader left it.
    void resumeReading();
    // Opens the page of a remembered place at its scroll position, as a link there would.
    void OpenPlace(const ReaderPlace &Place);
    // Where the reader stands in the page shown goes with the place; the places are written.
    void rememberReadingPlace();
    // The page shown and where the reader is in it; an empty place when no page of the base is
    // shown.
    ReaderPlace placeShown() const;
    // The page shown joins the bookmarks at its scroll position; its title, empty when no page
    // of the base is shown.
    QString addBookmark();
    void fillRecentMenu(QMenu *menu);
    void fillBookmarksMenu(QMenu *menu);
    void organizeBookmarks();

    // ---- tools (readerpane.cpp)
    // The page's context menu: these actions (nullptr for a separator), with Copy and Select all
    // of the page's own after the first group.
    void setContextActions(const QList<QAction *> &actions);
    void print();
    // The printer is the caller's and must live until the view's printFinished.
    void PrintPage(QPrinter *printer);
    void savePdf();
    void SavePageAsPdf(const QString &filePath);
    // While the folder holds no base the page's place says so (message is HTML), in its place.
    void showNoBase(const QString &message);

signals:
    void historyChanged();
    // Back or Forward walked (the window keeps the tree with the page).
    void historyWalked();
    // After a navigation's before step, whatever became of it: the reader is at Address now.
    void pageShown(const QString &Address);
    // A page of the base is shown, or none is: what acts on it is enabled or not.
    void pageStateChanged(bool shown);
    // For the status line: what a link under the pointer leads to (empty when it leaves one),
    // and the end of a tool's work.
    void linkHovered(const QString &address);
    void message(const QString &text);
    void zoomChanged(int percent);
    // The mouse's side buttons on the page.
    void sideButtonPressed(bool back);
    // Escape in the page with no find bar to close.
    void escapeWithNothingOpen();
    // «Открыть в новой вкладке» on a link to a page of the base.
    void openInNewTab(const QString &page);

private:
    void createControls();
    void createContextMenu();
    void connectView();
    void createHistoryLists();
    void fillHistoryMenu(QMenu *menu, bool back);
    void walkTo(const QString &Address);
    void noteWalk(const QString &Address);
    bool PreparePage(const QString &Address); // false when no page is there
    void openWindowsLink(const QString &link);
    void notePageShown(const QString &Address);
    void pageLoaded(bool ok);
    void showLinkAddress(const QString &address);
    void updatePageActions();
    QString titleOf(const QString &page) const;
    const QString &programFolder() const;

    PageView *pageView = nullptr; // text
    FindBar *FFindBar = nullptr;
    QMenu *tmenu = nullptr;
    QAction *actCopy = nullptr;
    QAction *actSelectAll = nullptr;
    QAction *actOpenLinkInNewTab = nullptr; // on a link to a page of the base
    QString FHoveredPage; // the page of the base the link under the pointer leads to
    QMenu *menuBackList = nullptr;
    QMenu *menuForwardList = nullptr;
    QLabel *lblNoBase = nullptr; // in the page's place while the folder holds no base

    BaseController *FController;
    QStringList FHistory;
    QStringList FForward;  // the pages Back has left, the one left last first
    QString FWalkTo;       // the page Back or Forward asked for, until its navigation starts
    QString FShownPage;
    QString FHighlightPage; // a page of the search's results, until it has loaded
    QString FSearchPhrase;  // shown found in it
    std::unique_ptr<QPrinter> FPrinter; // while a print runs
};
