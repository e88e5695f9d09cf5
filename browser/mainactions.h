#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The main window's commands as one table: each action's name (its objectName), caption, keys
// and picture, and the menus built from them in their order. A test reads the menus built to
// check that no two items of a menu share a letter and no two actions a key.
class MainActions : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainActions)

public:
    // The actions are made at once, their keys working wherever the focus is in window.
    explicit MainActions(QWidget *window);

    QAction *action(const QString &name) const;
    QMenu *menu(const QString &name) const;
    // The menus into bar, in the table's order.
    void fillMenuBar(QMenuBar *bar);
    // Runs handler when the action is triggered; a failure is shown, and the program goes on.
    void on(const QString &name, const std::function<void()> &handler);

private:
    QWidget *FWindow;
    QHash<QString, QAction *> FActions;
    QHash<QString, QMenu *> FMenus;
};
