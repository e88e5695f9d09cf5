#pragma once

#include "core/readerstate.h"

#include <QString>
#include <QVector>

#include <functional>

class QMenu;

// The reader's places (recent articles, bookmarks) as menu items.

// The page of place in the base at baseFolder, as it is spelled on disk.
QString PlacePagePath(const QString &baseFolder, const ReaderPlace &place);
// Whether the page of place is still in the base.
bool PlacePageExists(const QString &baseFolder, const ReaderPlace &place);

// Appends one item per place to menu, named by its title; a place whose page has gone from the
// base is greyed. open hears the place chosen. With no places, one greyed item says so.
void AddPlaceItems(QMenu *menu, const QVector<ReaderPlace> &places, const QString &baseFolder,
                   const QString &noneText, const std::function<void(const ReaderPlace &)> &open);

// A title as a menu item's text: "Li-ion & Li-pol" keeps its '&'.
QString MenuItemText(const QString &title);
