#pragma once

// The main window (once the unit Unit1).

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "browser/articlesidebar.h"
#include "browser/readerpane.h"

class BaseController;
class BaseSettings;
class ArticleSaving;
class FullScreenReading;
class MainActions;
class PageColumn;
class QDialog;
class QLabel;
class QMenuBar;
class QProgressBar;
class QSplitter;
class QStatusBar;
class TfCheck;
class TfReplaced;
struct BaseSearchResult;

// The main window's frame: the menu bar, the status line, the dialogs it owns (About, search,
// editor, the base check, the replaced articles), and between the menu and the status line the
// article sidebar (categories, «Указатель», the tree) and the reader pane (the page, its find
// bar, history and places), which it wires together. It shows the base its controller holds.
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

    ArticleSidebar *sidebar() const { return FSidebar; }
    ReaderPane *reader() const { return FReader; }

    // The creation handler's steps, and the editor's reload (ArticleSidebar).
    void ReadLastCategory() { FSidebar->ReadLastCategory(); }
    void LoadCategories() { FSidebar->LoadCategories(); }
    void ShowCategory() { FSidebar->ShowCategory(); }
    void ShowCategoryNamed(const QByteArray &Name) { FSidebar->ShowCategoryNamed(Name); }
    void OpenArticle(const QByteArray &Title, const QByteArray &Category) { FSidebar->OpenArticle(Title, Category); }
    // Starts a search of the whole base and returns; the tree shows the pages found when it has
    // run to its end. False when a search already runs.
    bool SearchBase(const QString &Phrase);
    void CancelSearch();
    bool isSearching() const;
    QString GetWorkDir() const { return FReader->GetWorkDir(); }

    // State, read by tests.
    const QByteArray &currentCategory() const { return FSidebar->currentCategory(); }
    bool searchMode() const { return FSidebar->searchMode(); }
    const QStringList &history() const { return FReader->history(); }
    QStringList articlePaths() const { return FSidebar->articlePaths(); }
    const QStringList &foundFiles() const { return FSidebar->foundFiles(); }
    int totalArticles() const { return FSidebar->totalArticles(); }
    int categoryCount() const { return FSidebar->categoryCount(); }
    int articleCount() const { return FSidebar->articleCount(); }
    QString statusText() const;

    // Event handlers (public so that tests can drive them like the user does).
    void cbSecClick() { FSidebar->cbSecClick(); }
    void treeClick() { FSidebar->treeClick(); }
    void textBeforeNavigate2(const QString &Address) { FReader->textBeforeNavigate2(Address); }
    // Back leaves the search results when the page before was shown from the category, and
    // walks the pages otherwise: the page and its place in the tree go back together.
    void btnBackClick();
    // Ctrl+D: the article shown, at its scroll position, joins the bookmarks (or moves there).
    void actAddBookmarkExecute();
    // "Проверка базы…": the check's window; after repairs the windows show the base anew.
    void actCheckBaseExecute();
    // Opens the base in Folder in place of this one and remembers it for the next start; a
    // folder that holds no base is refused with an error.
    void OpenBase(const QString &Folder);
    // Says that the base chosen earlier, Chosen, is not there and that this window's base opened
    // in its place, in a box that offers to choose another base; the choice stays remembered.
    void ShowChosenBaseUnavailable(const QString &Chosen);

    // The file dialog of "Сохранить копию для Windows…"; tests put their own answer in its place.
    std::function<QString(const QString &suggested)> chooseCopyFile;
    // The folder dialog of "Открыть базу…"; tests put their own answer in its place.
    std::function<QString(const QString &startFolder)> chooseBaseFolder;
    // A question answered «Да» (true) or «Нет», «Нет» being the default; tests answer it.
    std::function<bool(const QString &question)> askYesNo;

protected:
    void closeEvent(QCloseEvent *event) override;
    // A base folder dropped anywhere on the window opens as "Открыть базу…" opens one; the
    // mouse's side buttons go back and forward wherever they are pressed.
    bool event(QEvent *event) override;

private:
    void FormCreate();
    bool FormClose();
    void createPanes();
    void createMenus();
    void connectActions();
    void connectPanes();
    // A reader pane's signals count while it is the tab in front.
    void connectReader(ReaderPane *reader);
    void showReader(ReaderPane *reader);
    void restoreTabs();
    void connectController();
    void updateHistoryActions();
    void setStatusText(const QString &text, const QString &toolTip = QString());
    void restorePlacement();
    void savePlacement();
    void showBaseInCaption();
    void showBaseState();
    void searchFinished(const BaseSearchResult &result);
    bool LeaveUnfiledArticle();
    void showCategoryAfterEditing();
    void openSite(const QByteArray &address);
    void actOpenBaseExecute();
    void actWindowsCopyExecute();
    void recentBasesShow();
    void fillBookmarksMenu();
    bool takeFolderDrop(QEvent *event);

    QMenuBar *MainMenu = nullptr;
    MainActions *FActions = nullptr;
    QSplitter *splitter = nullptr; // between the sidebar and the page
    ArticleSidebar *FSidebar = nullptr;
    PageColumn *FPageColumn = nullptr;
    ReaderPane *FReader = nullptr; // the tab in front
    QStatusBar *Status = nullptr;
    QLabel *FStatusPanel = nullptr;
    QLabel *FZoomPanel = nullptr; // «Масштаб: 150 %» beside the count line, while not 100 %
    QLabel *FStorePanel = nullptr; // how far the store of the pages' text is made or checked
    QProgressBar *FProgress = nullptr; // while a search runs
    FullScreenReading *FFullScreen = nullptr;
    ArticleSaving *FArticleSaving = nullptr; // «Сохранить статью как…», of the tab in front

    // Guarded: the program gives the dialogs to this window, but a dialog may go first.
    QPointer<QDialog> FAbout;
    QPointer<QDialog> FSearch;
    QPointer<QDialog> FEditor;
    TfCheck *FCheck = nullptr;       // made at its first use
    TfReplaced *FReplaced = nullptr; // made at its first use
    bool FLeaveAgreed = false;       // the author agreed to leave the article in the editor unfiled

    BaseController *FController;
    bool FClosed = false;
    // How many pages the history held as the search's results came: Back past them shows the
    // category again. -1 outside search mode.
    qsizetype FResultsFrom = -1;
    // The category filed into last while the editor is up; its close shows it.
    QByteArray FLastFiledCategory;
};
