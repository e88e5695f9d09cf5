#pragma once

#include "core/readerstate.h"

#include <QDialog>
#include <QString>
#include <QVector>

class QListWidget;
class QPushButton;

// «Упорядочить закладки»: the bookmarks in their order, to rename (F2, a double click or
// «Переименовать»), move up and down and delete; OK keeps what the reader made of them. A
// bookmark whose page has gone from the base is greyed.
class BookmarksDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookmarksDialog)

public:
    BookmarksDialog(const QVector<ReaderPlace> &bookmarks, const QString &baseFolder, QWidget *parent);

    // In the order shown, with the titles as edited; an emptied title takes its page's name.
    QVector<ReaderPlace> bookmarks() const;

    QListWidget *lstBookmarks = nullptr;
    QPushButton *btnRename = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnDelete = nullptr;

private:
    void move(int by);
    void remove();
    void updateButtons();

    QVector<ReaderPlace> FPlaces; // by the item's index into this, kept in the item's data
};
