/*
 * Lets the reader rename, reorder and delete bookmarks, with the list widget's rows as the working
 * state. FPlaces is a copy that stays as it was at construction; each item carries the index of
 * its place there, so moving or deleting touches only items. The caller's own list is not changed:
 * bookmarks() builds the result from the rows when asked. The buttons' state follows the current
 * row.
 */
#include "browser/bookmarksdialog.h"

#include "browser/placesmenu.h"
#include "basefs/codepage.h"


#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds an index into FPlaces, not a row number: it stays right when the item moves.
constexpr int kPlaceRole = Qt::UserRole;

} // namespace

BookmarksDialog::BookmarksDialog(const QVector<ReaderPlace> &bookmarks, const QString &baseFolder, QWidget *parent)
    : QDialog(parent), FPlaces(bookmarks)
{
    setObjectName(QStringLiteral("dlgBookmarks"));
    setWindowTitle(QStringLiteral("Упорядочить закладки"));
    resize(460, 320);

    lstBookmarks = new QListWidget(this);
    lstBookmarks->setObjectName(QStringLiteral("lstBookmarks"));
    lstBookmarks->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    for (int i = 0; i < FPlaces.size(); ++i) {
        const ReaderPlace &place = FPlaces.at(i);
        auto *item = new QListWidgetItem(place.title, lstBookmarks);
        item->setData(kPlaceRole, i);
        // List items are not editable by default; without this flag neither the edit triggers nor
        // editItem would open an editor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (PlacePageExists(baseFolder, place)) {
            item->setToolTip(QDir::toNativeSeparators(place.page));
        } else {
            // Only the colour is that of a disabled item: the bookmark can still be selected,
            // renamed, moved and deleted.
            item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            item->setToolTip(QStringLiteral("Страницы %1 больше нет в базе").arg(QDir::toNativeSeparators(place.page)));
        }
    }

    auto addButton = [this](QPushButton *&button, const char *name, const QString &caption) {
        button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default otherwise, and Enter could press one of these
        // instead of OK.
        button->setAutoDefault(false);
    };
    addButton(btnRename, "btnRename", QStringLiteral("&Переименовать"));
    addButton(btnUp, "btnUp", QStringLiteral("В&верх"));
    addButton(btnDown, "btnDown", QStringLiteral("В&низ"));
    addButton(btnDelete, "btnDelete", QStringLiteral("&Удалить"));
    connect(btnRename, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = lstBookmarks->currentItem())
            lstBookmarks->editItem(item);
    });
    connect(btnUp, &QPushButton::clicked, this, [this] { move(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { move(1); });
    connect(btnDelete, &QPushButton::clicked, this, &BookmarksDialog::remove);
    connect(lstBookmarks, &QListWidget::currentRowChanged, this, &BookmarksDialog::updateButtons);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {btnRename, btnUp, btnDown, btnDelete})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addWidget(lstBookmarks, 1);
    row->addLayout(buttons);
    auto *answer = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(answer, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(answer, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(answer);

    lstBookmarks->setCurrentRow(lstBookmarks->count() > 0 ? 0 : -1);
    // In an empty list the current row stays -1 and no change is signalled, so the buttons need
    // this call to start disabled.
    updateButtons();
}

// Walks the rows from top to bottom and joins each item's text to its place in FPlaces. For A, B,
// C, moving C up and deleting A leaves items with indexes 2 and 1, so the result is C, B.
QVector<ReaderPlace> BookmarksDialog::bookmarks() const
{
    QVector<ReaderPlace> places;
    for (int row = 0; row < lstBookmarks->count(); ++row) {
        const QListWidgetItem *item = lstBookmarks->item(row);
        ReaderPlace place = FPlaces.at(item->data(kPlaceRole).toInt());
        const QString title = item->text().trimmed();
        // A title of spaces alone counts as empty too, since it is trimmed first.
        place.title = title.isEmpty() ? ShownFileName(place.page) : title;
        places.append(place);
    }
    return places;
}

// Does nothing without a current row or when the step would leave the list, so the first row stays
// put on -1 and the last on 1.
void BookmarksDialog::move(int by)
{
    const int row = lstBookmarks->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= lstBookmarks->count())
        return;
    // takeItem gives up ownership of the item and insertItem takes it back, data and edited text
    // included. Taking it moves the current row elsewhere, so it is set again below and repeated
    // presses keep moving the same bookmark.
    QListWidgetItem *item = lstBookmarks->takeItem(row);
    lstBookmarks->insertItem(to, item);
    lstBookmarks->setCurrentRow(to);
}

// An item taken out no longer belongs to the list, so it is deleted here. The buttons are updated
// explicitly because they depend on the row count too, which can change while the current row's
// number stays the same.
void BookmarksDialog::remove()
{
    const int row = lstBookmarks->currentRow();
    if (row >= 0)
        delete lstBookmarks->takeItem(row);
    updateButtons();
}

void BookmarksDialog::updateButtons()
{
    const int row = lstBookmarks->currentRow();
    btnRename->setEnabled(row >= 0);
    btnDelete->setEnabled(row >= 0);
    // Of three rows, the first allows only Down, the last only Up, the middle both; with no
    // current row (-1) both are off.
    btnUp->setEnabled(row > 0);
    btnDown->setEnabled(row >= 0 && row < lstBookmarks->count() - 1);
}
