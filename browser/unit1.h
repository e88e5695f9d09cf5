#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class ArticleListModel;
class ArticleTreeView;
class BaseController;
class BaseSettings;
class FindBar;
class QDialog;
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
class TfReplaced;
struct BaseSearchResult;
struct ReaderPlace;
class PageView;
class TitleIndexField;
class TfCheck;

// The main window: category drop-down, article tree, page view, menu and status line. It shows
// the base its controller holds, and owns the program's dialogs (About, search, editor), which
// the program's start hands it.
class TfMain : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfMain)

public:
    // The controller holds Category/, Articles/ and conf.ini. The creation handler runs here.
    explicit TfMain(BaseController *controller, QWidget *parent = nullptr);
    ~TfMain() override;

    const QString &programFolder() const;
    // "Мобирум shell v1.07 final": the caption About shows; the window's own names its base
    // after it ("Мобирум shell v1.07 final — База").
    static QString ProgramCaption();
    // The dialogs become children of this window; "О программе...", "Найти в базе..." and
    // "Добавить статью..." show them modally. Closing the editor shows what the base now holds.
    void setDialogs(QDialog *about, QDialog *search, QDialog *editor);

    // The category named in conf.ini, under the name of its file when one matches it.
    void ReadLastCategory();
    void LoadCategories();
    void ShowCategory();
    // Shows the category Name with the category list and the counts read afresh, leaving the
    // search results (the editor's close shows where the article went this way).
    void ShowCategoryNamed(const QByteArray &Name);
    // Starts a search of the whole base and returns; the tree shows the pages found when it has
    // run to its end. False when a search already runs.
    bool SearchBase(const QString &Phrase);
    void CancelSearch();
    bool isSearching() const;

    // Working folder: full path with a trailing '/', created when missing.
    QString GetWorkDir() const;

    // State, read by tests.
    const QByteArray &currentCategory() const { return FCurrentCategory; }
    bool searchMode() const { return FSearchMode; }
    const QStringList &history() const { return FHistory; }
    const QStringList &forwardHistory() const { return FForward; }
    // The pages of the tree's articles, full paths; an empty one for an entry leading out of the base.
    QStringList articlePaths() const;
    const QStringList &foundFiles() const { return FFoundFiles; }
    int totalArticles() const { return FTotalArticles; }
    int categoryCount() const { return FCategoryCount; }
    int articleCount() const { return FArticleCount; }
    QString statusText() const;
    const QString &searchPhrase() const { return FSearchPhrase; }

    // Event handlers (public so that tests can drive them like the user does).
    void cbSecClick();
    void cbSecChange();
    void treeClick();
    void btnBackClick();
    void btnForwardClick();
    void textBeforeNavigate2(const QString &Address);
    void actNewsExecute();
    void actExitExecute();
    void actAboutExecute();
    void actSearchExecute();
    void actAddArticleExecute();
    void actOpenBaseExecute();
    void actIndexExecute();
    // Ctrl+D: the article shown, at its scroll position, joins the bookmarks (or moves there).
    void actAddBookmarkExecute();
    void actOrganizeBookmarksExecute();
    // Shows Category in the tree with Title selected, and opens it (as a click on it does); a
    // title the category no longer lists opens nothing.
    void OpenArticle(const QByteArray &Title, const QByteArray &Category);
    // Opens the page of a remembered place at its scroll position, as a link there would.
    void OpenPlace(const ReaderPlace &Place);
    // "Недавние базы": the bases opened last, a missing one greyed; picking one opens it.
    void recentBasesShow();
    // "Проверка базы…": the check's window; after repairs the windows show the base anew.
    void actCheckBaseExecute();
    // "Сохранить копию для Windows…": a ZIP of the base, its names in UTF-8 (storage/windowscopy.h).
    void actWindowsCopyExecute();
    // The file dialog of "Сохранить копию для Windows…"; tests put their own answer in its place.
    std::function<QString(const QString &suggested)> chooseCopyFile;
    // Opens the base in Folder in place of this one and remembers it for the next start; a
    // folder that holds no base is refused with an error.
    void OpenBase(const QString &Folder);
    // Says that the base chosen earlier, Chosen, is not there and that this window's base opened
    // in its place, in a box that offers to choose another base; the choice stays remembered.
    void ShowChosenBaseUnavailable(const QString &Chosen);
    // The folder dialog of "Открыть базу…"; tests put their own answer in its place.
    std::function<QString(const QString &startFolder)> chooseBaseFolder;
    // A question answered «Да» (true) or «Нет», «Нет» being the default; tests answer it.
    std::function<bool(const QString &question)> askYesNo;
    void actEditArticleExecute();
    void actReplacedExecute();
    TfReplaced *replacedArticles() const { return FReplaced; }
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
    void createTitleIndex();
    void addIndexAction(QMenu *menu);
    void createRecentMenu();
    void createForwardButton();
    void addForwardAction();
    void fillHistoryMenu(QMenu *menu, bool back);
    // Back to FHistory[index] (1: the page before), Forward to FForward[index] (0: the next).
    void goBackTo(int index);
    void goForwardTo(int index);
    void walkTo(const QString &Address);
    void noteWalk(const QString &Address);
    void clearForward();
    void createBookmarksMenu();
    void fillBookmarksMenu();
    // After the before-navigation step, whatever became of it: the reader is at Address now.
    void pageShown(const QString &Address);
    // The title of the page at Address; its file name when no category lists it.
    QString titleOfPage(const QString &Address) const;
    // The tree marks the article shown, or nothing when it lists no such article.
    void markShownArticle();
    // The tree's row of the article whose page is at Address; -1 when it lists none.
    int rowOfPage(const QString &Address) const;
    void resumeReading();
    void rememberReadingPlace();
    void createPageMenu();
    void showPageMenu(const QPoint &position);
    void pageLoaded(bool ok);
    void showLinkAddress(const QString &address);
    void showZoom(int percent);
    void updatePageActions();
    void restoreReaderSettings();
    void saveReaderSettings();
    void openFoundPage(const QString &path);
    bool goBackByMouse(QObject *watched, QEvent *event);
    void showDialog(QDialog *dialog);
    void showCategoryAfterEditing();

    // The search's steps, as the controller reports them.
    void searchStarted();
    void showSearchProgress(int pagesRead, int pagesToRead);
    void searchFinished(const BaseSearchResult &result);
    void searchCancelled();
    void removeProgressBar();

    void showFirstCategoryAtFirstStart();
    void LoadCategory(const QByteArray &Name);
    void FillTree();
    BaseSettings &settings() const;
    // The tool tip tells more than fits in the line, when there is more.
    void setStatusText(const QString &text, const QString &toolTip = QString());
    void showCurrentCategoryInDropDown();
    void fitListToLongestName();
    void openSite(const QByteArray &address);
    void restorePlacement();
    void savePlacement();
    void showBaseState();
    void showBaseInCaption();
    void describeControls();
    // A base folder dropped anywhere on the window opens as "Открыть базу…" opens one.
    bool takeFolderDrop(QObject *watched, QEvent *event);

    // Page resources and preparation.
    void ExtractPageResources();
    void DeletePageResources();
    bool PreparePage(const QString &Address); // false when no page is there
    void navigate(const QString &Address);
    void openWindowsLink(const QString &link);

    // Controls, named like their objectName (the menu's items keep their classic names,
    // "Action1".."Action6", and the page view "text").
    QMenuBar *MainMenu = nullptr;
    QAction *actNews = nullptr;       // Action1
    QAction *actExit = nullptr;       // Action2
    QAction *actAbout = nullptr;      // Action3
    QAction *actSearch = nullptr;     // Action4
    QAction *actAddArticle = nullptr; // Action5
    QAction *actOpenBase = nullptr;   // Action6
    QAction *actIndex = nullptr;
    QMenu *menuRecentBases = nullptr;
    QAction *actCheckBase = nullptr;
    QAction *actWindowsCopy = nullptr;
    QAction *actReplaced = nullptr;    // «Заменённые статьи…»
    QAction *actEditArticle = nullptr; // «Править статью…»
    QMenu *menuPage = nullptr;        // what acts on the shown page
    QMenu *menuRecent = nullptr;
    QMenu *menuBookmarks = nullptr;
    QAction *actAddBookmark = nullptr;
    QAction *actOrganizeBookmarks = nullptr;
    QAction *actBack = nullptr;
    QAction *actForward = nullptr;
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
    QToolButton *btnForward = nullptr;
    QMenu *menuBackList = nullptr;
    QMenu *menuForwardList = nullptr;
    TitleIndexField *eIndex = nullptr;
    ArticleTreeView *tree = nullptr;
    QFrame *pnlMain = nullptr;
    QLabel *lblLink = nullptr;
    QLabel *lblLink1 = nullptr;
    QLabel *lblLink2 = nullptr;
    QFrame *pnlText = nullptr;
    PageView *pageView = nullptr;     // text
    FindBar *findBar = nullptr;
    QMenu *tmenu = nullptr;
    QStatusBar *Status = nullptr;
    QLabel *lblNoBase = nullptr; // in the page's place while the folder holds no base

    // Guarded: the program gives the dialogs to this window, but a dialog may go first.
    QPointer<QDialog> FAbout;
    QPointer<QDialog> FSearch;
    QPointer<QDialog> FEditor;
    TfCheck *FCheck = nullptr; // made at its first use
    TfReplaced *FReplaced = nullptr; // made at its first use
    bool LeaveUnfiledArticle();
    bool FLeaveAgreed = false; // the author agreed to leave the article in the editor unfiled

    BaseController *FController;
    QByteArray FCurrentCategory;
    QStringList FHistory;
    QStringList FForward; // the pages Back has left, the one left last first
    QString FWalkTo;      // the page Back or Forward asked for, until its navigation starts
    QStringList FFoundFiles;
    QByteArrayList FArticleTitles;
    QByteArrayList FCategories;
    int FTotalArticles = 0;
    int FCategoryCount = 0;
    int FArticleCount = 0;
    ArticleListModel *FArticles = nullptr; // the tree's rows
    QProgressBar *FProgress = nullptr;
    bool FSearchMode = false;
    QLabel *FStorePanel = nullptr; // how far the store of the pages' text is made or checked
    QLabel *FStatusPanel = nullptr;
    bool FClosed = false;
    // The phrase of the last search that found pages; a page opened from the results shows it.
    QString FSearchPhrase;
    QString FHighlightPage;
    QString FShownPage; // as its before-navigation step named it; empty before the first
    // The category filed into last while the editor is up; its close shows it.
    QByteArray FLastFiledCategory;
    std::unique_ptr<QPrinter> FPrinter; // while a print runs
};
