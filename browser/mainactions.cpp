#include "browser/mainactions.h"

#include "resources/resources.h"
#include "widgets/messagebox.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

struct ActionEntry
{
    const char *name;
    QString caption;
    QList<QKeySequence> keys;
    int picture = -1;
};

// The captions of the classic items are theirs ("Action1".."Action6"); the underlined letters
// (Alt + letter) are additions, each letter once in its menu.
const QList<ActionEntry> &ActionTable()
{
    static const QList<ActionEntry> table{
        {"Action5", QStringLiteral("&Добавить статью..."), {QKeySequence::New}, Res::ImgAddArticle},
        {"Action1", QStringLiteral("&Новости проекта"), {}, Res::ImgNews},
        // Not QKeySequence::Quit: a platform with the Windows key scheme (the offscreen one, say)
        // gives it no keys at all.
        {"Action2", QStringLiteral("В&ыход"), {QKeySequence(Qt::CTRL | Qt::Key_Q)}, Res::ImgExit},

        {"Action6", QStringLiteral("&Открыть базу…"), {QKeySequence::Open}, Res::ImgCategory},
        {"actCheckBase", QStringLiteral("&Проверка базы…"), {}, Res::ImgSearch},
        {"actWindowsCopy", QStringLiteral("&Сохранить копию для Windows…"), {}, Res::ImgCategory},
        {"actReplaced", QStringLiteral("&Заменённые статьи…"), {}, Res::ImgAddArticle},

        {"Action4", QStringLiteral("&Найти в базе..."), {}, Res::ImgSearch},
        // Ctrl+Shift+F as in an editor's search of a whole project: the pane answers as you type.
        {"actFindInText", QStringLiteral("Найти в &тексте статей"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}},
        // Ctrl+L as in the address line of a web browser, Ctrl+K as in its search line.
        {"actIndex", QStringLiteral("&Указатель статей"),
         {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::CTRL | Qt::Key_K)}},

        {"actBack", QStringLiteral("&Назад"),
         {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Back)}},
        {"actForward", QStringLiteral("Вп&ерёд"), {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)}},
        {"actFind", QStringLiteral("Найти на &странице..."), {QKeySequence::Find}},
        {"actFindNext", QStringLiteral("Найти &далее"), {QKeySequence(Qt::Key_F3)}},
        {"actFindPrevious", QStringLiteral("Найти &ранее"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)}},
        {"actZoomIn", QStringLiteral("&Увеличить"),
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {"actZoomOut", QStringLiteral("У&меньшить"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {"actZoomReset", QStringLiteral("&Обычный размер"), {QKeySequence(Qt::CTRL | Qt::Key_0)}},
        {"actPrint", QStringLiteral("&Печать..."), {QKeySequence::Print}},
        {"actSavePdf", QStringLiteral("Сохранить как P&DF..."), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
        {"actEditArticle", QStringLiteral("Пр&авить статью…"), {QKeySequence(Qt::CTRL | Qt::Key_E)}},

        {"actFullScreen", QStringLiteral("Во весь &экран"), {QKeySequence(Qt::Key_F11)}},
        // Full screen only: the text narrower or wider, a step at a time.
        {"actNarrower", QString(), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Minus)}},
        {"actWider", QString(), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Equal)}},
        {"actNextArticle", QStringLiteral("Следу&ющая статья"), {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}},
        {"actPreviousArticle", QStringLiteral("Пред&ыдущая статья"), {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}},
        {"actNewTab", QStringLiteral("Нова&я вкладка"), {QKeySequence(Qt::CTRL | Qt::Key_T)}},
        {"actCloseTab", QStringLiteral("Закрыть вк&ладку"), {QKeySequence(Qt::CTRL | Qt::Key_W)}},
        {"actNextTab", QString(), {QKeySequence(Qt::CTRL | Qt::Key_Tab)}},
        {"actPreviousTab", QString(), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}},

        {"actAddBookmark", QStringLiteral("&Добавить закладку"), {QKeySequence(Qt::CTRL | Qt::Key_D)}},
        {"actOrganizeBookmarks", QStringLiteral("&Упорядочить закладки…"), {}},

        {"Action3", QStringLiteral("&О программе..."), {}, Res::ImgAbout},
        // F10 takes the keyboard into the menu, as Alt does; it stands in no menu.
        {"actMenuKey", QString(), {QKeySequence(Qt::Key_F10)}},
    };
    return table;
}

struct MenuEntry
{
    const char *name;
    QString title;
    // Action names; "-" a separator, "menu…" a submenu filled as it opens.
    QList<const char *> items;
};

// «Сервис» keeps its classic items in their classic order; what acts on the base has a menu
// of its own.
const QList<MenuEntry> &MenuTable()
{
    static const QList<MenuEntry> table{
        {"menuService", QStringLiteral("&Сервис"), {"Action5", "Action1", "-", "Action2"}},
        {"menuBase", QStringLiteral("&База"),
         {"Action6", "menuRecentBases", "-", "actCheckBase", "actWindowsCopy", "-", "actReplaced"}},
        {"menuSearch", QStringLiteral("&Поиск"), {"Action4", "actFindInText", "actIndex"}},
        {"menuPage", QStringLiteral("С&траница"),
         {"actBack", "actForward", "-", "actFind", "actFindNext", "actFindPrevious", "-", "actZoomIn", "actZoomOut",
          "actZoomReset", "-", "actPrint", "actSavePdf", "-", "actEditArticle", "menuRecent", "-", "actNewTab",
          "actCloseTab", "-", "actNextArticle", "actPreviousArticle", "actFullScreen"}},
        {"menuBookmarks", QStringLiteral("&Закладки"), {"actAddBookmark", "actOrganizeBookmarks", "-"}},
        {"menuHelp", QStringLiteral("Спр&авка"), {"Action3"}},
    };
    return table;
}

// The submenus' captions.
QString SubmenuTitle(const QString &name)
{
    if (name == QLatin1String("menuRecentBases"))
        return QStringLiteral("Недавние &базы");
    return QStringLiteral("Неда&вние статьи"); // menuRecent
}

} // namespace

MainActions::MainActions(QWidget *window) : QObject(window), FWindow(window)
{
    for (const ActionEntry &entry : ActionTable()) {
        auto *action = new QAction(entry.caption, window);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setShortcuts(entry.keys);
        if (entry.picture >= 0)
            action->setIcon(QIcon(Res::imgPath(entry.picture)));
        window->addAction(action); // the keys work wherever the focus is in the window
        FActions.insert(action->objectName(), action);
    }
}

QAction *MainActions::action(const QString &name) const
{
    return FActions.value(name);
}

QMenu *MainActions::menu(const QString &name) const
{
    return FMenus.value(name);
}

void MainActions::fillMenuBar(QMenuBar *bar)
{
    for (const MenuEntry &entry : MenuTable()) {
        QMenu *menu = bar->addMenu(entry.title);
        menu->setObjectName(QString::fromLatin1(entry.name));
        FMenus.insert(menu->objectName(), menu);
        for (const char *item : entry.items) {
            const QString name = QString::fromLatin1(item);
            if (name == QLatin1String("-")) {
                menu->addSeparator();
            } else if (name.startsWith(QLatin1String("menu"))) {
                QMenu *submenu = menu->addMenu(SubmenuTitle(name));
                submenu->setObjectName(name);
                FMenus.insert(name, submenu);
            } else {
                menu->addAction(action(name));
            }
        }
    }
}

void MainActions::on(const QString &name, const std::function<void()> &handler)
{
    connect(action(name), &QAction::triggered, FWindow, [this, handler] { Guarded(FWindow, handler); });
}
