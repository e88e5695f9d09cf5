#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>
#include <QWidget>

class ArticleListModel;
class ArticleTreeView;
class BaseController;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class TitleIndexField;

// The main window's left side: the category drop-down `cbSec` with Back and Forward beside it,
// «Указатель» (the title index field), the article tree `tree` with the category shown or the
// pages a search found, and under the tree the place of a search results pane. It asks the
// controller for categories and titles and tells the window, by signals, which page to open.
class ArticleSidebar : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArticleSidebar)

public:
    // «Указатель»'s list is drawn over listParent (the window), wider than this side may be.
    ArticleSidebar(BaseController *controller, QWidget *listParent, QWidget *parent = nullptr);
    ~ArticleSidebar() override;

    const QByteArray &currentCategory() const { return FCurrentCategory; }
    bool searchMode() const { return FSearchMode; }
    const QStringList &foundFiles() const { return FFoundFiles; }
    // The phrase whose pages the tree shows in search mode.
    const QString &searchPhrase() const { return FSearchPhrase; }
    // The pages of the tree's articles, full paths; an empty one for an entry leading out of the base.
    QStringList articlePaths() const;
    int totalArticles() const { return FTotalArticles; }
    int categoryCount() const { return FCategoryCount; }
    int articleCount() const { return FArticleCount; }

    // The category conf.ini names.
    void ReadLastCategory();
    // No conf.ini yet, or none that names a category: the first category of the base is shown,
    // not an empty tree under "<not found>".
    void showFirstCategoryAtFirstStart();
    // The drop-down's categories and the count of the base's pages.
    void LoadCategories();
    // The current category in the tree; its count line goes out as countsChanged.
    void ShowCategory();
    // Category Name with the categories and counts read afresh (the editor's close shows where
    // the article went this way).
    void ShowCategoryNamed(const QByteArray &Name);
    // Shows Category with Title selected and opens it, as a click on it would; a title the
    // category no longer lists opens nothing.
    void OpenArticle(const QByteArray &Title, const QByteArray &Category);

    // The search's pages found, in the tree in place of the category.
    void showFound(const QString &phrase, const QStringList &pages);
    // Back out of the search results: the category shown before the search comes back.
    void leaveResults();
    // While the folder holds no base the tree and the drop-down stay empty.
    void showNoBase();

    // The tree marks the article whose page is at Address, or nothing when it lists none.
    void markShownPage(const QString &Address);
    // The title of the page at Address as the reader would know it; its file name when no
    // category lists it.
    QString titleOfPage(const QString &Address) const;

    void setBackEnabled(bool enabled);
    void setForwardEnabled(bool enabled);
    // The lists behind Back and Forward, pressed and held (or a right click).
    void setHistoryMenus(QMenu *back, QMenu *forward);
    // Ctrl+Page Down (1) and Ctrl+Page Up (-1): the next or the previous article of the tree after
    // the one shown, opened as a click on it opens it.
    void stepArticle(int step);
    // «Указатель» takes the keyboard, its text selected.
    void focusIndex();
    // A results pane goes under the tree, the two sharing its height; the sidebar owns it then.
    void addResultsPane(QWidget *pane);

    // Event handlers (public so that tests can drive them like the user does).
    void cbSecClick();
    void cbSecChange();
    void treeClick();

signals:
    // A title clicked (or taken with Enter): fromResults when the tree shows the pages found.
    void pageChosen(const QString &page, bool fromResults);
    // The same, to be opened in a new tab (a middle click, «Открыть в новой вкладке»).
    void pageChosenInNewTab(const QString &page, bool fromResults);
    // A category picked or a title clicked outside the results: the reader's history starts anew.
    void historyRestarted();
    // A category is in the tree (the base may have come or gone since the last).
    void categoryShown();
    // The search results came or went.
    void modeChanged();
    // "Категорий: 4; Статей в категории: 3; Всего статей: 57."
    void countsChanged(const QString &line);
    void backClicked();
    void forwardClicked();
    // An article chosen in «Указатель» was opened: the page may take the keyboard.
    void articleOpened();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void createTitleIndex();
    void layoutControls();
    void LoadCategory(const QByteArray &Name);
    void FillTree();
    void showCurrentCategoryInDropDown();
    void fitListToLongestName();
    void openInNewTab(const QModelIndex &index);
    // Of two titles of one page, the one the reader clicked; else the first the category lists.
    int rowOfPage(const QString &Address) const;

    QLabel *lblArt = nullptr;
    QComboBox *cbSec = nullptr;
    QToolButton *btnBack = nullptr;
    QToolButton *btnForward = nullptr;
    TitleIndexField *eIndex = nullptr;
    QSplitter *splitResults = nullptr; // the tree, and a results pane under it when there is one
    ArticleTreeView *tree = nullptr;
    ArticleListModel *FArticles = nullptr; // the tree's rows

    BaseController *FController;
    QWidget *FListParent;
    QByteArray FCurrentCategory;
    QByteArrayList FCategories;
    QByteArrayList FArticleTitles;
    QString FCategoryFile; // that the titles were read from; empty when none
    QStringList FFoundFiles;
    QString FSearchPhrase;
    bool FSearchMode = false;
    int FTotalArticles = 0;
    int FCategoryCount = 0;
    int FArticleCount = 0;
    QString FShownPage; // the page the reader is at, as the page view named it
};
