#pragma once

#include "index/titleindex.h"

#include <QByteArray>
#include <QLineEdit>

#include <functional>

class QTreeView;
class TitleMatchModel;

// «Указатель»: the field above the tree in which the reader types a few words of a title; the
// list under it shows, as they type, the matching titles of the whole base with their
// categories, the best first. Up and Down walk the list, Enter (or a click) opens the article,
// Escape leaves the field. The keyboard stays in the field all the while.
class TitleIndexField : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleIndexField)

public:
    using Query = std::function<TitleQueryResult(const QString &typed, int limit)>;
    // A category's name as the windows show it (ShownCategoryName); without one, its 1251 text.
    using CategoryText = std::function<QString(const QByteArray &category)>;

    // The list is a child of listParent, drawn over whatever lies under the field there.
    TitleIndexField(Query query, QWidget *listParent, QWidget *parent);

    // The index has changed (it has been read, an article was filed): the list is answered anew.
    void refresh();
    void setCategoryText(CategoryText text);
    // While the index is still being read the list says so.
    void setIndexReady(bool ready);
    // The index could not be made: the list says why, and the reader coming into the field again
    // asks for it to be made again (retryWanted). An empty reason: it is being made again.
    void setIndexFailure(const QString &reason);

    QTreeView *list() const { return FList; }

signals:
    void articleChosen(const QByteArray &title, const QByteArray &category);
    void left();
    void retryWanted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answer();
    void showList();
    void hideList();
    void moveCurrent(int rows);
    void choose(int row);

    Query FQuery;
    bool FReady = false;
    QString FFailure;
    QWidget *FListParent;
    QTreeView *FList;
    TitleMatchModel *FModel;
};
