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

signals:
    // Enter or Return on the tree: the current article is to be opened, as a click opens it.
    void openRequested();
    // A middle click on an article: it is to be opened in a new tab.
    void openInNewTabRequested(const QModelIndex &index);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The mouse's side buttons are the window's Back and Forward: they go on to it.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ArticleListModel *FArticles;
};
