#pragma once

#include <QTreeView>

class ArticleListModel;

// The article tree of the main window over an ArticleListModel: the root with the category's
// picture, the articles with theirs. The model brings its articles in a batch at a time; typing
// a title's first letters and the keys that go down the tree look at all of them.
class ArticleTreeView : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArticleTreeView)

public:
    explicit ArticleTreeView(ArticleListModel *model, QWidget *parent = nullptr);

    void keyboardSearch(const QString &search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    ArticleListModel *FArticles;
};
