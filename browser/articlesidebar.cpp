// The main window's left side (once part of unit1): categories, «Указатель» and the article tree.

#include "browser/articlesidebar.h"

#include "browser/articletree.h"
#include "browser/titleindexfield.h"
#include "resources/resources.h"
#include "core/articlemodel.h"
#include "core/basecontroller.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "widgets/accessibility.h"
#include "widgets/messagebox.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

namespace {

// The classic places, measured from the top of the window's client area, under a menu bar this
// high: the label at 8, 30, the drop-down at 8, 48, the tree at 8, 72 growing downwards.
constexpr int kMenuHeight = 27;
constexpr int kLeft = 8;
constexpr int kGlyphSize = 16;

// A half of the Back glyph with its magenta background made transparent.
QPixmap GlyphHalf(const QImage &glyphs, int half)
{
    QPixmap pixmap = QPixmap::fromImage(glyphs.copy(half * kGlyphSize, 0, kGlyphSize, kGlyphSize));
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    return pixmap;
}

// "BTNBACK" holds the normal glyph on its left and the disabled one on its right; Forward has
// the same arrows turned to point right.
QIcon BackGlyph(bool forward)
{
    QImage glyphs(Res::BtnBack);
    QIcon icon;
    if (glyphs.isNull())
        return icon;
    if (forward)
        glyphs = glyphs.copy(0, 0, 2 * kGlyphSize, kGlyphSize).mirrored(true, false);
    icon.addPixmap(GlyphHalf(glyphs, forward ? 1 : 0), QIcon::Normal);
    icon.addPixmap(GlyphHalf(glyphs, forward ? 0 : 1), QIcon::Disabled);
    return icon;
}

QToolButton *NewHistoryButton(QWidget *parent, const char *name, const QString &toolTip, bool forward)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setEnabled(false);
    button->setToolTip(toolTip);
    button->setIcon(BackGlyph(forward));
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    return button;
}

QString SamePath(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

ArticleSidebar::ArticleSidebar(BaseController *controller, QWidget *listParent, QWidget *parent)
    : QWidget(parent), FController(controller), FListParent(listParent)
{
    setObjectName(QStringLiteral("pnlTree"));
    FCurrentCategory = BaseController::noCategory();
    createControls();
    DescribeControls(this, {
        {"cbSec", QStringLiteral("Категория"),
         QStringLiteral("Категории базы; выбранная показывает свои статьи в дереве")},
        {"btnBack", QStringLiteral("Назад"),
         QStringLiteral("Вернуться к предыдущей странице (Alt+Влево); удерживайте, чтобы выбрать из списка")},
        {"btnForward", QStringLiteral("Вперёд"),
         QStringLiteral("Снова к странице, с которой вернулись (Alt+Вправо); удерживайте, чтобы выбрать из списка")},
        {"eIndex", QStringLiteral("Указатель статей"),
         QStringLiteral("Несколько букв или слов из заголовка статьи; стрелки и Enter открывают найденную (Ctrl+L)")},
        {"tree", QStringLiteral("Статьи"),
         QStringLiteral("Статьи выбранной категории или найденные страницы; Enter открывает статью")},
    });
}

// Nothing the drop-down and the tree report on their way out (the drop-down's pick as the focus
// moves) may reach this side's handlers.
ArticleSidebar::~ArticleSidebar()
{
    for (QObject *reporter : std::initializer_list<QObject *>{cbSec, cbSec->lineEdit(), tree, eIndex})
        reporter->disconnect(this);
}

void ArticleSidebar::createControls()
{
    lblArt = new QLabel(QStringLiteral("&Категория:"), this);
    lblArt->setObjectName(QStringLiteral("lblArt"));

    cbSec = new QComboBox(this);
    cbSec->setObjectName(QStringLiteral("cbSec"));
    cbSec->setEditable(true);
    cbSec->setInsertPolicy(QComboBox::NoInsert);
    cbSec->setCompleter(nullptr);
    cbSec->setMaxVisibleItems(20);
    connect(cbSec, &QComboBox::activated, this, [this] { Guarded(this, [this] { cbSecClick(); }); });
    connect(cbSec->lineEdit(), &QLineEdit::textEdited, this, &ArticleSidebar::cbSecChange);
    lblArt->setBuddy(cbSec);

    btnBack = NewHistoryButton(this, "btnBack", QStringLiteral("Назад (Alt+Влево)"), false);
    btnForward = NewHistoryButton(this, "btnForward", QStringLiteral("Вперёд (Alt+Вправо)"), true);
    connect(btnBack, &QToolButton::clicked, this, &ArticleSidebar::backClicked);
    connect(btnForward, &QToolButton::clicked, this, &ArticleSidebar::forwardClicked);
    QWidget::setTabOrder(btnBack, btnForward);
    for (QToolButton *button : {btnBack, btnForward}) {
        button->setPopupMode(QToolButton::DelayedPopup);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [button](const QPoint &at) {
            if (button->isEnabled() && button->menu())
                button->menu()->popup(button->mapToGlobal(at));
        });
    }

    splitResults = new QSplitter(Qt::Vertical, this);
    splitResults->setObjectName(QStringLiteral("splitResults"));
    splitResults->setChildrenCollapsible(false);
    FArticles = new ArticleListModel(this);
    tree = new ArticleTreeView(FArticles, splitResults);
    tree->setObjectName(QStringLiteral("tree"));
    connect(tree, &QAbstractItemView::clicked, this, [this] { Guarded(this, [this] { treeClick(); }); });
    connect(tree, &ArticleTreeView::openRequested, this, [this] { Guarded(this, [this] { treeClick(); }); });
    connect(tree, &ArticleTreeView::openInNewTabRequested, this,
            [this](const QModelIndex &index) { Guarded(this, [&] { openInNewTab(index); }); });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = tree->indexAt(at);
        if (!index.isValid() || FArticles->articleCount() == 0)
            return;
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("menuTree"));
        QAction *open = menu.addAction(QStringLiteral("&Открыть в новой вкладке"));
        open->setObjectName(QStringLiteral("actOpenInNewTab"));
        if (menu.exec(tree->viewport()->mapToGlobal(at)) == open)
            Guarded(this, [&] { openInNewTab(index); });
    });

    createTitleIndex();
}

void ArticleSidebar::createTitleIndex()
{
    eIndex = new TitleIndexField(
        [controller = FController](const QString &typed, int limit) { return controller->findTitles(typed, limit); },
        FListParent, this);
    QWidget::setTabOrder(eIndex, tree); // it stands above the tree
    eIndex->setCategoryText([this](const QByteArray &category) { return FController->shownCategoryName(category); });
    eIndex->setIndexReady(FController->hasTitleIndex());
    // The titles of the pages shown and found come with the index.
    FArticles->setPageNamer(
        [this](const QString &page) { return FController->hasTitleIndex() ? titleOfPage(page) : QString(); });
    connect(FController, &BaseController::titleIndexReady, eIndex, [this] {
        eIndex->setIndexReady(true);
        FArticles->pageNamesChanged();
        markShownPage(FShownPage);
    });
    connect(FController, &BaseController::articleFiled, eIndex, &TitleIndexField::refresh);
    connect(eIndex, &TitleIndexField::articleChosen, this, [this](const QByteArray &title, const QByteArray &category) {
        Guarded(this, [&] { OpenArticle(title, category); });
    });
    connect(eIndex, &TitleIndexField::left, this, [this] { tree->setFocus(Qt::ShortcutFocusReason); });
}

void ArticleSidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// The title index's field takes the tree's classic top, and the tree starts under it; Back and
// Forward stand right of the drop-down, which widens with the column.
void ArticleSidebar::layoutControls()
{
    const int w = width();
    const int h = height();
    lblArt->move(kLeft, 30 - kMenuHeight);
    lblArt->adjustSize();
    cbSec->setGeometry(kLeft, 48 - kMenuHeight, w - kLeft - 57, 21);
    btnBack->setGeometry(w - 50, 48 - kMenuHeight, 25, 21);
    btnForward->setGeometry(w - 25, 48 - kMenuHeight, 25, 21);
    eIndex->setGeometry(kLeft, 72 - kMenuHeight, w - kLeft, 21);
    const int treeTop = 72 - kMenuHeight + 21 + 4;
    splitResults->setGeometry(kLeft, treeTop, w - kLeft, h - treeTop - 7);
}

void ArticleSidebar::addResultsPane(QWidget *pane)
{
    splitResults->addWidget(pane);
    const int half = qMax(1, splitResults->height() / 2);
    splitResults->setSizes({half, half});
}

void ArticleSidebar::setBackEnabled(bool enabled)
{
    btnBack->setEnabled(enabled);
}

void ArticleSidebar::setForwardEnabled(bool enabled)
{
    btnForward->setEnabled(enabled);
}

void ArticleSidebar::setHistoryMenus(QMenu *back, QMenu *forward)
{
    btnBack->setMenu(back);
    btnForward->setMenu(forward);
}

void ArticleSidebar::focusIndex()
{
    eIndex->setFocus(Qt::ShortcutFocusReason);
    eIndex->selectAll();
}

// ---- categories and the tree ----------------------------------------------------------------

void ArticleSidebar::ReadLastCategory()
{
    FCurrentCategory = BaseController::noCategory();
    FCurrentCategory = FController->lastCategory();
}

void ArticleSidebar::showFirstCategoryAtFirstStart()
{
    if (FCurrentCategory != BaseController::noCategory() || !FController->readCategory(FCurrentCategory).file.isEmpty())
        return;
    const QByteArray first = FController->firstCategory();
    if (first.isEmpty())
        return;
    FCurrentCategory = first;
    showCurrentCategoryInDropDown();
}

void ArticleSidebar::LoadCategories()
{
    cbSec->clear();
    cbSec->setEditText(FController->shownCategoryName(FCurrentCategory));
    FCategories = FController->listedCategories();
    FTotalArticles = FController->countPages();
    for (const QByteArray &category : std::as_const(FCategories))
        cbSec->addItem(FController->shownCategoryName(category));
    fitListToLongestName();
    showCurrentCategoryInDropDown();
    FCategoryCount = int(FCategories.size());
}

// A category with no file says so in place of its counts (the tree is empty: the counts of the
// one shown before must not stay); one whose file is a folder or a FIFO, and the default
// "<not found>", have 0.
void ArticleSidebar::LoadCategory(const QByteArray &Name)
{
    FArticleTitles.clear();
    FCategoryFile.clear();
    FArticleCount = 0;
    CategoryContents contents = FController->readCategory(Name);
    FArticleTitles = std::move(contents.titles);
    FCategoryFile = contents.file;
    FArticleCount = int(FArticleTitles.size());
    using Presence = CategoryContents::Presence;
    const bool unknown = Name == BaseController::noCategory();
    if (contents.presence == Presence::Unnamable && !unknown)
        emit countsChanged(QStringLiteral("Категорий: %1; категорию «%2» не показать: такого имени у файла категории "
                                          "быть не может.")
                               .arg(FCategoryCount)
                               .arg(FromCp1251(Name)));
    else if (contents.presence == Presence::Missing && !unknown)
        emit countsChanged(QStringLiteral("Категорий: %1; категории «%2» нет.").arg(FCategoryCount).arg(FromCp1251(Name)));
    else
        emit countsChanged(QStringLiteral("Категорий: %1; Статей в категории: %2; Всего статей: %3.")
                               .arg(FCategoryCount)
                               .arg(FArticleCount)
                               .arg(FTotalArticles));
}

void ArticleSidebar::FillTree()
{
    FArticles->showCategory(FController->folder(), FCurrentCategory, FArticleCount > 0 ? FCategoryFile : QString(),
                            FArticleTitles);
}

void ArticleSidebar::ShowCategory()
{
    FController->setShownCategory(FCurrentCategory);
    LoadCategory(FCurrentCategory);
    FillTree();
    // The keyboard starts from the first article; the tree marks the article shown, if it lists it.
    if (FArticleCount > 0)
        tree->selectionModel()->setCurrentIndex(FArticles->articleIndex(0), QItemSelectionModel::NoUpdate);
    markShownPage(FShownPage);
    emit categoryShown();
}

void ArticleSidebar::ShowCategoryNamed(const QByteArray &Name)
{
    FCurrentCategory = Name;
    const bool wasSearching = std::exchange(FSearchMode, false);
    LoadCategories();
    ShowCategory();
    if (wasSearching)
        emit modeChanged();
}

void ArticleSidebar::cbSecClick()
{
    const int index = cbSec->currentIndex();
    if (index < 0 || index >= FCategories.size())
        return;
    FCurrentCategory = FCategories.at(index);
    ShowCategory();
    showCurrentCategoryInDropDown();
    const bool wasSearching = std::exchange(FSearchMode, false);
    emit historyRestarted();
    if (wasSearching)
        emit modeChanged();
}

// The list opens wide enough for its longest name, however narrow the drop-down.
void ArticleSidebar::fitListToLongestName()
{
    QAbstractItemView *list = cbSec->view();
    int widest = 0;
    for (int i = 0; i < cbSec->count(); ++i)
        widest = qMax(widest, list->fontMetrics().horizontalAdvance(cbSec->itemText(i)));
    const int frame = 2 * list->frameWidth() + 16 + list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(widest + frame);
    list->setTextElideMode(Qt::ElideNone);
}

// Only picking from the list changes the category; typed text is put back at once.
void ArticleSidebar::cbSecChange()
{
    cbSec->setEditText(FController->shownCategoryName(FCurrentCategory));
}

// The list's current item follows the shown category too: were they to differ, leaving the
// drop-down would count as picking the item its text names.
void ArticleSidebar::showCurrentCategoryInDropDown()
{
    cbSec->setCurrentIndex(int(FCategories.indexOf(FCurrentCategory)));
    cbSec->setEditText(FController->shownCategoryName(FCurrentCategory));
}

void ArticleSidebar::treeClick()
{
    if (!FSearchMode)
        emit historyRestarted();
    const QModelIndex selected = tree->currentIndex();
    if (FArticles->articleCount() == 0 || !selected.isValid())
        return;
    // The root stands first among its own siblings, so a click on it opens the first article.
    emit pageChosen(FArticles->pagePath(selected.parent().isValid() ? selected.row() : 0), FSearchMode);
}

void ArticleSidebar::openInNewTab(const QModelIndex &index)
{
    if (FArticles->articleCount() == 0 || !index.isValid())
        return;
    emit pageChosenInNewTab(FArticles->pagePath(index.parent().isValid() ? index.row() : 0), FSearchMode);
}

void ArticleSidebar::stepArticle(int step)
{
    const int count = FArticles->articleCount();
    if (count == 0)
        return;
    const int shown = FShownPage.isEmpty() ? -1 : rowOfPage(FShownPage);
    const int row = shown < 0 ? (step > 0 ? 0 : count - 1) : shown + step;
    if (row < 0 || row >= count)
        return;
    const QModelIndex article = FArticles->articleIndex(row);
    tree->setCurrentIndex(article);
    tree->scrollTo(article);
    treeClick();
}

QStringList ArticleSidebar::articlePaths() const
{
    QStringList paths;
    for (int row = 0; row < FArticles->articleCount(); ++row) {
        try {
            paths << FArticles->pagePath(row);
        } catch (const StorageError &) {
            paths << QString();
        }
    }
    return paths;
}

// As if the reader had picked the category and clicked the title: the search results, if shown,
// give way to the category.
void ArticleSidebar::OpenArticle(const QByteArray &Title, const QByteArray &Category)
{
    if (FSearchMode || Category != FCurrentCategory) {
        FCurrentCategory = Category;
        const bool wasSearching = std::exchange(FSearchMode, false);
        ShowCategory();
        showCurrentCategoryInDropDown();
        if (wasSearching)
            emit modeChanged();
    }
    const int row = int(FArticleTitles.indexOf(Title));
    if (row < 0 || row >= FArticles->articleCount())
        return;
    const QModelIndex article = FArticles->articleIndex(row);
    tree->setCurrentIndex(article);
    tree->scrollTo(article);
    treeClick();
    emit articleOpened();
}

// ---- the search's results -------------------------------------------------------------------

void ArticleSidebar::showFound(const QString &phrase, const QStringList &pages)
{
    FFoundFiles = pages;
    FSearchPhrase = phrase;
    FSearchMode = true;
    FArticles->showFound(FController->folder(), phrase, pages);
    tree->selectionModel()->setCurrentIndex(FArticles->articleIndex(0), QItemSelectionModel::NoUpdate);
    markShownPage(FShownPage); // the page shown, when it is among the pages found
    emit modeChanged();
}

// The current category stays the one the tree shows, so the next close remembers it.
void ArticleSidebar::leaveResults()
{
    LoadCategories();
    ShowCategory();
    FSearchMode = false;
    cbSec->setEditText(FController->shownCategoryName(FCurrentCategory));
    emit modeChanged();
}

void ArticleSidebar::showNoBase()
{
    FArticles->clear();
    cbSec->setEditText(QString());
}

// ---- the page shown -------------------------------------------------------------------------

QString ArticleSidebar::titleOfPage(const QString &Address) const
{
    if (const int row = FSearchMode ? -1 : rowOfPage(Address); row >= 0 && row < FArticleTitles.size())
        return FromCp1251(FArticleTitles.at(row));
    if (const std::optional<BaseArticle> article = FController->articleOfPage(Address))
        return FromCp1251(article->title);
    return ShownFileName(QDir::fromNativeSeparators(Address));
}

int ArticleSidebar::rowOfPage(const QString &Address) const
{
    const QString page = SamePath(Address);
    if (FSearchMode) {
        for (int row = 0; row < FFoundFiles.size(); ++row) {
            if (SamePath(FFoundFiles.at(row)) == page)
                return row;
        }
        return -1;
    }
    const QModelIndex current = tree->currentIndex();
    if (current.isValid() && current.parent().isValid() && current.row() < FArticles->articleCount()) {
        try {
            if (SamePath(FArticles->pagePath(current.row())) == page)
                return current.row();
        } catch (const StorageError &) {
            // An entry leading out of the base is no page shown.
        }
    }
    for (const BaseArticle &article : FController->articlesOfPage(Address)) {
        if (article.category == FCurrentCategory) {
            if (const int row = int(FArticleTitles.indexOf(article.title)); row >= 0)
                return row;
        }
    }
    return -1;
}

void ArticleSidebar::markShownPage(const QString &Address)
{
    FShownPage = Address;
    const int row = FShownPage.isEmpty() ? -1 : rowOfPage(FShownPage);
    if (row >= 0 && row < FArticles->articleCount()) {
        const QModelIndex article = FArticles->articleIndex(row);
        tree->setCurrentIndex(article);
        tree->scrollTo(article);
    } else {
        tree->clearSelection(); // the keyboard goes on from where it was
    }
}
