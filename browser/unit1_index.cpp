// The main window's title index: the field above the tree, answered from the controller's
// index of the whole base, and the article it opens.

#include "browser/unit1.h"

#include "browser/articletree.h"
#include "browser/titleindexfield.h"
#include "core/articlemodel.h"
#include "core/basecontroller.h"
#include "format/categoryfile.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QMenu>

void TfMain::createTitleIndex()
{
    eIndex = new TitleIndexField(
        [controller = FController](const QString &typed, int limit) { return controller->findTitles(typed, limit); },
        this, pnlTree);
    QWidget::setTabOrder(eIndex, tree); // it stands above the tree
    eIndex->setCategoryText([this](const QByteArray &category) { return ShownCategoryName(programFolder(), category); });
    eIndex->setIndexReady(FController->hasTitleIndex());
    // The titles of the pages shown and found come with the index.
    FArticles->setPageNamer(
        [this](const QString &page) { return FController->hasTitleIndex() ? titleOfPage(page) : QString(); });
    connect(FController, &BaseController::titleIndexReady, eIndex, [this] {
        eIndex->setIndexReady(true);
        FArticles->pageNamesChanged();
        markShownArticle();
    });
    eIndex->setIndexFailure(FController->titleIndexFailure());
    connect(FController, &BaseController::titleIndexFailed, eIndex, &TitleIndexField::setIndexFailure);
    connect(eIndex, &TitleIndexField::retryWanted, this, [this] {
        FController->retryTitleIndex();
        eIndex->setIndexFailure(FController->titleIndexFailure());
    });
    connect(FController, &BaseController::articleFiled, eIndex, &TitleIndexField::refresh);
    connect(eIndex, &TitleIndexField::articleChosen, this, [this](const QByteArray &title, const QByteArray &category) {
        Guarded(this, [&] { OpenArticle(title, category); });
    });
    connect(eIndex, &TitleIndexField::left, this, [this] { tree->setFocus(Qt::ShortcutFocusReason); });
}

// Ctrl+L as in the address line of a web browser, Ctrl+K as in its search line.
void TfMain::addIndexAction(QMenu *menu)
{
    actIndex = menu->addAction(QStringLiteral("&Указатель статей"));
    actIndex->setObjectName(QStringLiteral("actIndex"));
    actIndex->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::CTRL | Qt::Key_K)});
    connect(actIndex, &QAction::triggered, this, &TfMain::actIndexExecute);
    QWidget::addAction(actIndex);
}

void TfMain::actIndexExecute()
{
    eIndex->setFocus(Qt::ShortcutFocusReason);
    eIndex->selectAll();
}

// As if the reader had picked the category and clicked the title: the search results, if shown,
// give way to the category.
void TfMain::OpenArticle(const QByteArray &Title, const QByteArray &Category)
{
    if (FSearchMode || Category != FCurrentCategory) {
        FCurrentCategory = Category;
        FSearchMode = false;
        ShowCategory();
        showCurrentCategoryInDropDown();
    }
    const int row = int(FArticleTitles.indexOf(Title));
    if (row < 0 || row >= FArticles->articleCount())
        return;
    const QModelIndex article = FArticles->articleIndex(row);
    tree->setCurrentIndex(article);
    tree->scrollTo(article);
    treeClick();
    pageView->setFocus(Qt::OtherFocusReason);
}
