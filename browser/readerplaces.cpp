// The reader pane and the reader's places (once part of unit1): the article shown again at start
// where the reader left it, the recent articles and the bookmarks.

#include "browser/readerpane.h"

#include "browser/bookmarksdialog.h"
#include "browser/placesmenu.h"
#include "core/basecontroller.h"
#include "core/readerstate.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWebEngineHistory>
#include <QWebEnginePage>

namespace {

bool IsPage(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

} // namespace

void ReaderPane::fillRecentMenu(QMenu *menu)
{
    menu->clear();
    AddPlaceItems(menu, FController->readerState().recent(), programFolder(), QStringLiteral("Статей ещё не читали"),
                  [this](const ReaderPlace &place) { Guarded(this, [&] { OpenPlace(place); }); });
}

// The bookmarks follow the menu's own items (the first ones, kept).
void ReaderPane::fillBookmarksMenu(QMenu *menu)
{
    if (!FController->holdsBase())
        return;
    const QVector<ReaderPlace> &bookmarks = FController->readerState().bookmarks();
    AddPlaceItems(menu, bookmarks, programFolder(), QStringLiteral("Закладок нет"),
                  [this](const ReaderPlace &place) { Guarded(this, [&] { OpenPlace(place); }); });
}

ReaderPlace ReaderPane::placeShown() const
{
    const QString shown = pageView->currentLocalPath();
    const QString page = PageInBase(programFolder(), QDir::fromNativeSeparators(shown));
    if (page.isEmpty())
        return ReaderPlace();
    return {page, titleOf(shown), qRound(pageView->page()->scrollPosition().y())};
}

// Written at once: a bookmark is the reader's own work.
QString ReaderPane::addBookmark()
{
    const ReaderPlace place = placeShown();
    if (place.page.isEmpty())
        return QString();
    FController->readerState().addBookmark(place);
    FController->saveReaderState();
    return place.title;
}

void ReaderPane::organizeBookmarks()
{
    BookmarksDialog dialog(FController->readerState().bookmarks(), programFolder(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FController->readerState().setBookmarks(dialog.bookmarks());
    FController->saveReaderState();
}

// The article last read comes back where the reader left it, in the category conf.ini names.
void ReaderPane::resumeReading()
{
    const ReaderPlace last = FController->readerState().lastPlace();
    if (last.page.isEmpty() || !PlacePageExists(programFolder(), last))
        return;
    pageView->openAt(PlacePagePath(programFolder(), last), QPointF(0, last.scroll));
}

void ReaderPane::OpenPlace(const ReaderPlace &Place)
{
    pageView->openAt(PlacePagePath(programFolder(), Place), QPointF(0, Place.scroll));
}

void ReaderPane::rememberReadingPlace()
{
    ReaderState &reader = FController->readerState();
    const QString shown = PageInBase(programFolder(), QDir::fromNativeSeparators(pageView->currentLocalPath()));
    if (!shown.isEmpty() && shown == reader.lastPlace().page)
        reader.noteScroll(qRound(pageView->page()->scrollPosition().y()));
    FController->saveReaderState();
}

// The page left keeps the place the reader left it at, among the recent articles; a page shown
// again keeps its own.
void ReaderPane::notePageShown(const QString &Address)
{
    FShownPage = Address;
    emit pageShown(Address);
    const QString page = PageInBase(programFolder(), QDir::fromNativeSeparators(Address));
    if (page.isEmpty() || !IsPage(Address))
        return;
    ReaderState &reader = FController->readerState();
    const ReaderPlace left = reader.lastPlace();
    if (left.page == page) {
        reader.noteReading({page, titleOf(Address), left.scroll});
        return;
    }
    const QUrl onScreen = pageView->page()->history()->currentItem().url();
    if (!left.page.isEmpty()
        && PageInBase(programFolder(), QDir::fromNativeSeparators(PageView::localPathOf(onScreen))) == left.page)
        reader.noteScroll(qRound(pageView->page()->scrollPosition().y()));
    reader.noteReading({page, titleOf(Address), 0});
}
