/*
 * Fills a menu with the reader's saved places: each becomes an item that is enabled while its page
 * is a regular file in the base, and choosing it hands the place to the caller's function.
 */
#include "browser/placesmenu.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"

#include <QAction>
#include <QDir>
#include <QMenu>

QString PlacePagePath(const QString &baseFolder, const ReaderPlace &place)
{
    return ResolveBasePath(baseFolder, WithTrailingSlash(baseFolder) + place.page);
}

bool PlacePageExists(const QString &baseFolder, const ReaderPlace &place)
{
    return IsRegularFile(PlacePagePath(baseFolder, place));
}

void AddPlaceItems(QMenu *menu, const QVector<ReaderPlace> &places, const QString &baseFolder,
                   const QString &noneText, const std::function<void(const ReaderPlace &)> &open)
{
    menu->setToolTipsVisible(true);
    if (places.isEmpty()) {
        menu->addAction(noneText)->setEnabled(false);
        return;
    }
    for (const ReaderPlace &place : places) {
        QAction *item = menu->addAction(MenuItemText(place.title.isEmpty() ? place.page : place.title));
        const bool there = PlacePageExists(baseFolder, place);
        item->setEnabled(there);
        item->setToolTip(there ? QDir::toNativeSeparators(place.page)
                               : QStringLiteral("Страницы %1 больше нет в базе").arg(QDir::toNativeSeparators(place.page)));
        // open and place are captured by value: the references may be gone by the time the reader
        // clicks.
        QObject::connect(item, &QAction::triggered, menu, [open, place] { open(place); });
    }
}

QString MenuItemText(const QString &title)
{
    QString text = title;
    // A single '&' would mark the next letter as the item's shortcut and vanish; doubled, it is
    // drawn as one.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
