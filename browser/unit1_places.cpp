// The main window and the reader's places: the article shown again at start where the reader
// left it, the recent articles, the bookmarks, and the tree marking the article shown.

#include "browser/unit1.h"

#include "browser/articletree.h"
#include "browser/bookmarksdialog.h"
#include "browser/placesmenu.h"
#include "core/articlemodel.h"
#include "core/basecontroller.h"
#include "basefs/basefile.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "core/readerstate.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"
#include "basefs/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QWebEngineHistory>
#include <QWebEnginePage>

namespace {

bool IsPage(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

} // namespace

void TfMain::createRecentMenu()
{
    menuRecent = menuPage->addMenu(QStringLiteral("Н&едавние статьи"));
    menuRecent->setObjectName(QStringLiteral("menuRecent"));
    connect(menuRecent, &QMenu::aboutToShow, this, [this] {
        menuRecent->clear();
        AddPlaceItems(menuRecent, FController->readerState().recent(), programFolder(),
                      QStringLiteral("Статей ещё не читали"),
                      [this](const ReaderPlace &place) { Guarded(this, [&] { OpenPlace(place); }); });
    });
}

void TfMain::createBookmarksMenu()
{
    menuBookmarks = MainMenu->addMenu(QStringLiteral("&Закладки"));
    menuBookmarks->setObjectName(QStringLiteral("menuBookmarks"));
    actAddBookmark = new QAction(QStringLiteral("&Добавить закладку"), this);
    actAddBookmark->setObjectName(QStringLiteral("actAddBookmark"));
    actAddBookmark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(actAddBookmark, &QAction::triggered, this, [this] { Guarded(this, [this] { actAddBookmarkExecute(); }); });
    QWidget::addAction(actAddBookmark);
    actOrganizeBookmarks = new QAction(QStringLiteral("&Упорядочить закладки…"), this);
    actOrganizeBookmarks->setObjectName(QStringLiteral("actOrganizeBookmarks"));
    connect(actOrganizeBookmarks, &QAction::triggered, this,
            [this] { Guarded(this, [this] { actOrganizeBookmarksExecute(); }); });
    // Filled as it opens: the reader's places are read once the settings are.
    connect(menuBookmarks, &QMenu::aboutToShow, this, &TfMain::fillBookmarksMenu);
    menuBookmarks->addActions({actAddBookmark, actOrganizeBookmarks});
    updatePageActions();
}

void TfMain::fillBookmarksMenu()
{
    menuBookmarks->clear();
    menuBookmarks->addActions({actAddBookmark, actOrganizeBookmarks});
    menuBookmarks->addSeparator();
    if (!FController->holdsBase())
        return;
    const QVector<ReaderPlace> &bookmarks = FController->readerState().bookmarks();
    actOrganizeBookmarks->setEnabled(!bookmarks.isEmpty());
    AddPlaceItems(menuBookmarks, bookmarks, programFolder(), QStringLiteral("Закладок нет"),
                  [this](const ReaderPlace &place) { Guarded(this, [&] { OpenPlace(place); }); });
}

// Written at once: a bookmark is the reader's own work.
void TfMain::actAddBookmarkExecute()
{
    const QString shown = pageView->currentLocalPath();
    const QString page = PageInBase(programFolder(), QDir::fromNativeSeparators(shown));
    if (page.isEmpty())
        return;
    const ReaderPlace place{page, titleOfPage(shown), qRound(pageView->page()->scrollPosition().y())};
    FController->readerState().addBookmark(place);
    FController->saveReaderState();
    Status->showMessage(QStringLiteral("Закладка «%1» добавлена.").arg(place.title), 3000);
}

void TfMain::actOrganizeBookmarksExecute()
{
    BookmarksDialog dialog(FController->readerState().bookmarks(), programFolder(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FController->readerState().setBookmarks(dialog.bookmarks());
    FController->saveReaderState();
}

// The article last read comes back where the reader left it, in the category conf.ini names.
void TfMain::resumeReading()
{
    const ReaderPlace last = FController->readerState().lastPlace();
    if (last.page.isEmpty() || !PlacePageExists(programFolder(), last))
        return;
    pageView->openAt(PlacePagePath(programFolder(), last), QPointF(0, last.scroll));
}

void TfMain::OpenPlace(const ReaderPlace &Place)
{
    pageView->openAt(PlacePagePath(programFolder(), Place), QPointF(0, Place.scroll));
}

// Where the reader stands in the page shown goes with the place; the places are written.
void TfMain::rememberReadingPlace()
{
    ReaderState &reader = FController->readerState();
    const QString shown = PageInBase(programFolder(), QDir::fromNativeSeparators(pageView->currentLocalPath()));
    if (!shown.isEmpty() && shown == reader.lastPlace().page)
        reader.noteScroll(qRound(pageView->page()->scrollPosition().y()));
    FController->saveReaderState();
}

// The page left keeps the place the reader left it at, among the recent articles; a page shown
// again keeps its own.
void TfMain::pageShown(const QString &Address)
{
    FShownPage = Address;
    markShownArticle();
    const QString page = PageInBase(programFolder(), QDir::fromNativeSeparators(Address));
    if (page.isEmpty() || !IsPage(Address))
        return;
    ReaderState &reader = FController->readerState();
    const ReaderPlace left = reader.lastPlace();
    if (left.page == page) {
        reader.noteReading({page, titleOfPage(Address), left.scroll});
        return;
    }
    const QUrl onScreen = pageView->page()->history()->currentItem().url();
    if (!left.page.isEmpty()
        && PageInBase(programFolder(), QDir::fromNativeSeparators(PageView::localPathOf(onScreen))) == left.page)
        reader.noteScroll(qRound(pageView->page()->scrollPosition().y()));
    reader.noteReading({page, titleOfPage(Address), 0});
}

QString TfMain::titleOfPage(const QString &Address) const
{
    if (const int row = FSearchMode ? -1 : rowOfPage(Address); row >= 0 && row < FArticleTitles.size())
        return FromCp1251(FArticleTitles.at(row));
    if (const std::optional<BaseArticle> article = FController->articleOfPage(Address))
        return FromCp1251(article->title);
    return ShownFileName(QDir::fromNativeSeparators(Address));
}

// Of two titles of one page, the one the reader clicked is the one; else the first the category
// lists.
int TfMain::rowOfPage(const QString &Address) const
{
    const QString page = QDir::cleanPath(QDir::fromNativeSeparators(Address));
    if (FSearchMode) {
        for (int row = 0; row < FFoundFiles.size(); ++row) {
            if (QDir::cleanPath(QDir::fromNativeSeparators(FFoundFiles.at(row))) == page)
                return row;
        }
        return -1;
    }
    const QModelIndex current = tree->currentIndex();
    if (current.isValid() && current.parent().isValid() && current.row() < FArticles->articleCount()) {
        try {
            if (QDir::cleanPath(QDir::fromNativeSeparators(FArticles->pagePath(current.row()))) == page)
                return current.row();
        } catch (const StorageError &error) {
            // An entry leading out of the base is no page shown.
            LogFallback(lcReader(), "the tree's current article not taken as the page shown", error);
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

void TfMain::markShownArticle()
{
    const int row = FShownPage.isEmpty() ? -1 : rowOfPage(FShownPage);
    if (row >= 0 && row < FArticles->articleCount()) {
        const QModelIndex article = FArticles->articleIndex(row);
        tree->setCurrentIndex(article);
        tree->scrollTo(article);
    } else {
        tree->clearSelection(); // the keyboard goes on from where it was
    }
}
