#pragma once

#include "storage/baseidentity.h"
#include "storage/linelist.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>

class FindBar;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenuBar;
class QMenu;
class QPrinter;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class PageSearch;
class PageView;

// The main window: category drop-down, article tree, page view, menu and status line.
class TfMain : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfMain)

public:
    // programFolder holds Category/, Articles/ and conf.ini. The creation handler runs here.
    explicit TfMain(const QString &programFolder, QWidget *parent = nullptr);
    ~TfMain() override;

    const QString &programFolder() const { return FProgramFolder; }

    // Used by the other windows.
    // The category named in conf.ini, under the name of its file when one matches it.
    void ReadLastCategory();
    void LoadCategories();
    void ShowCategory();
    // Shows the category Name with the category list and the counts read afresh, leaving the
    // search results (the editor's close shows where the article went this way).
    void ShowCategoryNamed(const QByteArray &Name);
    // False when the search was cancelled (or another one runs).
    bool SearchBase(const QString &Phrase);
    void CancelSearch();
    bool isSearching() const { return FProgress != nullptr; }

    // Working folder: full path with a trailing '/', created when missing.
    QString GetWorkDir() const;

    // State, read by tests and the other windows.
    const QByteArray &currentCategory() const { return FCurrentCategory; }
    bool searchMode() const { return FSearchMode; }
    const QStringList &history() const { return FHistory; }
    const QStringList &articlePaths() const { return FArticlePaths; }
    const QStringList &foundFiles() const { return FFoundFiles; }
    int totalArticles() const { return FTotalArticles; }
    int categoryCount() const { return FCategoryCount; }
    int articleCount() const { return FArticleCount; }
    QString statusText() const;
    const QString &searchPhrase() const { return FSearchPhrase; }

    // Controls, named like their objectName.
    QMenuBar *MainMenu = nullptr;
    QAction *Action1 = nullptr; // project news
    QAction *Action2 = nullptr; // exit
    QAction *Action3 = nullptr; // about
    QAction *Action4 = nullptr; // search
    QAction *Action5 = nullptr; // add article
    QAction *Action6 = nullptr; // open another base
    QMenu *menuPage = nullptr;  // what acts on the shown page
    QAction *actBack = nullptr;
    QAction *actFind = nullptr;
    QAction *actFindNext = nullptr;
    QAction *actFindPrevious = nullptr;
    QAction *actZoomIn = nullptr;
    QAction *actZoomOut = nullptr;
    QAction *actZoomReset = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSavePdf = nullptr;
    QAction *actCopy = nullptr;
    QAction *actSelectAll = nullptr;
    QSplitter *splitter = nullptr; // between the tree's column and the page
    QWidget *pnlTree = nullptr;
    QWidget *pnlPage = nullptr;
    QLabel *lblArt = nullptr;
    QComboBox *cbSec = nullptr;
    QToolButton *btnBack = nullptr;
    QTreeWidget *tree = nullptr;
    QFrame *pnlMain = nullptr;
    QLabel *lblLink = nullptr;
    QLabel *lblLink1 = nullptr;
    QLabel *lblLink2 = nullptr;
    QFrame *pnlText = nullptr;
    PageView *text = nullptr;
    FindBar *findBar = nullptr;
    QMenu *tmenu = nullptr;
    QStatusBar *Status = nullptr;
    QLabel *lblNoBase = nullptr; // in the page's place while the folder holds no base

    // Event handlers (public so that tests can drive them like the user does).
    void cbSecClick();
    void cbSecChange();
    void treeClick();
    void btnBackClick();
    void textBeforeNavigate2(const QString &Address);
    void Action1Execute();
    void Action2Execute();
    void Action3Execute();
    void Action4Execute();
    void Action5Execute();
    void Action6Execute();
    // Opens the base in Folder in place of this one and remembers it for the next start; a
    // folder that holds no base is refused with an error.
    void OpenBase(const QString &Folder);
    // The folder dialog of Action6; tests put their own answer in its place.
    std::function<QString(const QString &startFolder)> chooseBaseFolder;
    void lblLink1Click();
    void lblLink2Click();
    void actPrintExecute();
    void actSavePdfExecute();

    // The printing behind the two handlers, after their dialogs: the printer is the caller's
    // and must live until the view's printFinished; the PDF's end is told in the status line.
    void PrintPage(QPrinter *printer);
    void SavePageAsPdf(const QString &filePath);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    bool FormClose();
    void createControls();
    void createMenu();
    void layoutControls();
    void layoutTreeColumn();
    void layoutPageColumn();
    void createReaderActions();
    void createPageMenu();
    void showPageMenu(const QPoint &position);
    void pageLoaded(bool ok);
    void showLinkAddress(const QString &address);
    void showZoom(int percent);
    void updatePageActions();
    void restoreReaderSettings();
    void saveReaderSettings();
    void openFoundPage(const QString &path);
    bool showFoundPageToolTip(QEvent *event);
    bool goBackByMouse(QObject *watched, QEvent *event);

    QString confFile() const;
    void WriteLastCategory();
    void LoadCategory(const QByteArray &Name);
    void FillTree();
    // The tool tip tells more than fits in the line, when there is more.
    void setStatusText(const QString &text, const QString &toolTip = QString());
    void showCurrentCategoryInDropDown();
    void fitListToLongestName();
    void openSite(const QByteArray &key, const QByteArray &defaultAddress);
    void restorePlacement();
    void savePlacement();
    void showBaseState();

    // Page resources and preparation.
    void ExtractPageResources();
    void DeletePageResources();
    void PreparePage(const QString &Address);
    void navigate(const QString &Address);

    QString FProgramFolder;
    OpenedBase FOpenedBase; // the base as it was at the start: no write goes into another
    QByteArray FCurrentCategory;
    QStringList FHistory;
    QStringList FFoundFiles;
    QByteArrayList FArticleTitles;
    QByteArrayList FCategories;
    int FTotalArticles = 0;
    std::future<int> FPageCountAtStart;
    // What killed writes left in the base goes in the background: a walk over every page, which
    // the window need not wait for (listings leave such files out meanwhile).
    std::future<int> FLeftoverSweep;
    int FCategoryCount = 0;
    int FArticleCount = 0;
    // Category mode: stored paths relative to the program folder (backslashes kept);
    // search mode: absolute native paths.
    QStringList FArticlePaths;
    QProgressBar *FProgress = nullptr;
    PageSearch *FSearch = nullptr; // the search running, while SearchBase waits for it
    bool FSearchCancelled = false;
    bool FSearchMode = false;
    QLabel *FStatusPanel = nullptr;
    bool FClosed = false;
    // The phrase of the last search that found pages; a page opened from the results shows it.
    QString FSearchPhrase;
    QString FHighlightPage;
    std::unique_ptr<QPrinter> FPrinter; // while a print runs
};

extern TfMain *fMain;
