#pragma once

#include "browser/mainwindow.h"
#include "core/articlemodel.h"
#include "core/basecontroller.h"
#include "widgets/messagebox.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTreeView>

// Window tests reach the controls as the user sees them: by their object names.

// The control of window named name; a test naming one the window does not have stops here.
template <typename T>
T *Child(const QObject &window, const char *name)
{
    T *child = window.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("%s has no %s named %s", qPrintable(window.objectName()), T::staticMetaObject.className(), name);
    return child;
}

// The main window's article tree and what it shows: its root (none in a folder without a base)
// and its articles, all of them, as far down as the user scrolls.
inline QTreeView *Tree(const QObject &window)
{
    return Child<QTreeView>(window, "tree");
}

inline ArticleListModel *TreeModel(const QObject &window)
{
    return qobject_cast<ArticleListModel *>(Tree(window)->model());
}

inline int TreeRoots(const QObject &window)
{
    return Tree(window)->model()->rowCount();
}

inline QString TreeRoot(const QObject &window)
{
    return Tree(window)->model()->index(0, 0).data().toString();
}

inline QStringList TreeArticles(const QObject &window)
{
    ArticleListModel *model = TreeModel(window);
    QStringList texts;
    for (int row = 0; row < model->articleCount(); ++row)
        texts << model->articleIndex(row).data().toString();
    return texts;
}

inline int TreeArticleCount(const QObject &window)
{
    return TreeModel(window)->articleCount();
}

// The row-th article; the root for -1.
inline QModelIndex TreeItem(const QObject &window, int row)
{
    ArticleListModel *model = TreeModel(window);
    return row < 0 ? model->rootIndex() : model->articleIndex(row);
}

// Makes the item the current one, as a click does before the window handles it.
inline void SelectInTree(const QObject &window, int row)
{
    Tree(window)->setCurrentIndex(TreeItem(window, row));
}

// The main window on the base in folder, with the controller it is made on (no dialogs: the
// program's start makes those, see Program).
struct MainWindowOn
{
    explicit MainWindowOn(const QString &folder) : controller(folder), window(&controller) {}

    BaseController controller;
    TfMain window;
};

// Starts a search of the whole base and waits for its end; false when it did not end in time.
inline bool SearchAndWait(TfMain &window, const QString &phrase)
{
    window.SearchBase(phrase);
    return QTest::qWaitFor([&window] { return !window.isSearching(); }, 60000);
}

// Every message box's text goes to messages instead of a box popping up (SetMessageSink({}) ends it).
inline void CollectMessages(QStringList &messages)
{
    SetMessageSink([&messages](const ShownMessage &shown) { messages << shown.text; });
}
