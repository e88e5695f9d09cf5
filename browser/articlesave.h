#pragma once

#include <QObject>
#include <QString>

#include <functional>

class BaseController;
class PageView;
class QAction;
class QWidget;

// «Сохранить статью как…»: the article shown, as a web page with its pictures (beside it, in a
// folder of its own) or as plain text in UTF-8, for reading outside the program.
class ArticleSaving : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArticleSaving)

public:
    ArticleSaving(BaseController *controller, PageView *view, QWidget *owner);

    // The view whose article is saved (the main window's tab in front).
    void setView(PageView *view);
    // The menu's item, enabled while an article of the base is shown.
    QAction *action() const { return FAction; }
    // What the owner's status line says once the article is saved.
    std::function<void(const QString &message)> tell;
    // Replaceable by tests: the file chosen, or an empty string on Cancel.
    std::function<QString(const QString &suggested)> chooseFile;

    void actSaveArticleExecute();
    // A file ending in ".txt" gets the text; any other the web page. The text is written once
    // the page view has given it: saved tells.
    void SaveArticle(const QString &file);

signals:
    void saved(const QString &file);

private:
    BaseController *FController;
    PageView *FView = nullptr;
    QWidget *FOwner;
    QAction *FAction = nullptr;
};
