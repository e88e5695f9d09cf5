/*
 * Shows the article list as a tree and adapts QTreeView's keyboard and mouse handling to a model
 * that brings its rows in batches. Before the base class searches or moves the cursor, the model
 * is made to fetch the rows that step may need. Enter and a middle click only send signals, so
 * opening a page is left to whoever is connected.
 */
#include "browser/articletree.h"

#include "resources/resources.h"
#include "core/articlemodel.h"

#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// The root shows the category's picture, an article the article's.
class ArticlePictures : public QStyledItemDelegate
{
public:
    explicit ArticlePictures(QObject *parent)
        : QStyledItemDelegate(parent), FCategory(Res::imgPath(Res::ImgCategory)), FArticle(Res::imgPath(Res::ImgArticle))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option from the model first, so the icon set after it stays.
        QStyledItemDelegate::initStyleOption(option, index);
        option->icon = index.parent().isValid() ? FArticle : FCategory;
        option->features |= QStyleOptionViewItem::HasDecoration;
        // The icon may be smaller than the size asked for, so the space kept for it shrinks to
        // match.
        option->decorationSize = option->icon.actualSize(option->decorationSize);
    }

private:
    QIcon FCategory;
    QIcon FArticle;
};

} // namespace

ArticleTreeView::ArticleTreeView(ArticleListModel *model, QWidget *parent) : QTreeView(parent), FArticles(model)
{
    // Set before the modelReset connection below: slots run in order of connection, so the view's
    // own reset drops the expanded state first and the root is opened after it.
    setModel(model);
    setItemDelegate(new ArticlePictures(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIndentation(19);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // A new list shows its root open.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { expand(FArticles->rootIndex()); });
}

void ArticleTreeView::keyboardSearch(const QString &search)
{
    // The base search looks only at rows the model already has.
    FArticles->fetchAll();
    QTreeView::keyboardSearch(search);
}

// Down, Page Down and End go on past the articles brought in so far.
QModelIndex ArticleTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex root = FArticles->rootIndex();
    if (cursorAction == MoveEnd) {
        FArticles->fetchAll();
    } else if ((cursorAction == MoveDown || cursorAction == MovePageDown) && FArticles->canFetchMore(root)) {
        // With a 400 pixel viewport and 20 pixel rows this is 20. Out of 100 rows loaded, row 85
        // then fetches a batch (105 >= 99) and row 70 does not (90 < 99). The inner qMax keeps the
        // divisor above zero when there is no row to measure.
        const int rowsOnScreen = qMax(1, viewport()->height() / qMax(1, sizeHintForRow(0)));
        if (currentIndex().row() + rowsOnScreen >= FArticles->rowCount(root) - 1)
            FArticles->fetchMore(root);
    }
    return QTreeView::moveCursor(cursorAction, modifiers);
}

void ArticleTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit openRequested();
        return;
    }
    QTreeView::keyPressEvent(event);
}

namespace {

bool IsSideButton(const QMouseEvent *event)
{
    return event->button() == Qt::BackButton || event->button() == Qt::ForwardButton;
}

} // namespace

void ArticleTreeView::mousePressEvent(QMouseEvent *event)
{
    if (IsSideButton(event)) {
        // An ignored mouse event goes on to the parent widget; handled here, it would act on the
        // row under the pointer.
        event->ignore();
        return;
    }
    QTreeView::mousePressEvent(event);
}

// Nor may their release count as a click on the title pressed last.
void ArticleTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (IsSideButton(event)) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // The row is the one under the pointer at release; empty space gives an invalid index and
        // no signal.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            emit openInNewTabRequested(index);
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}
