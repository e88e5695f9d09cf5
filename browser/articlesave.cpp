/*
 * Saves the article in the current view either as a web page with its pictures or as UTF-8 text.
 * The menu action suggests a name, asks for a file and passes it to SaveArticle, which picks the
 * format from the file's suffix. The web page is written before SaveArticle returns, the text only
 * later in a callback; both then report through tell, if set, and emit saved.
 */
#include "browser/articlesave.h"

#include "core/basecontroller.h"
#include "basefs/basefile.h"
#include "filing/pageexport.h"
#include "format/workdir.h"
#include "widgets/filedialogs.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEnginePage>

ArticleSaving::ArticleSaving(BaseController *controller, PageView *view, QWidget *owner)
    : QObject(owner), FController(controller), FOwner(owner)
{
    FAction = new QAction(QStringLiteral("Сохранить статью &как..."), owner);
    FAction->setObjectName(QStringLiteral("actSaveArticle"));
    FAction->setEnabled(false);
    connect(FAction, &QAction::triggered, this, [this] { Guarded(FOwner, [this] { actSaveArticleExecute(); }); });
    setView(view);
    chooseFile = [this](const QString &suggested) {
        return ChooseFileToSave(FOwner, QStringLiteral("Сохранить статью как"), suggested,
                                QStringLiteral("Веб-страница с рисунками (*.html);;Текст (*.txt)"));
    };
}

void ArticleSaving::setView(PageView *view)
{
    // Without this the view left behind would go on switching the action; FView is null only on
    // the constructor's call.
    if (FView)
        FView->disconnect(this);
    FView = view;
    connect(FView, &QWebEngineView::urlChanged, this, [this] { FAction->setEnabled(!FView->currentLocalPath().isEmpty()); });
    FAction->setEnabled(!FView->currentLocalPath().isEmpty());
}

void ArticleSaving::actSaveArticleExecute()
{
    const QString page = FView->currentLocalPath();
    if (page.isEmpty())
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // Only the last suffix is dropped: "a.b.htm" is suggested as "a.b.html".
    QString file = chooseFile(folder + QLatin1Char('/') + QFileInfo(page).completeBaseName() + QStringLiteral(".html"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".html");
    SaveArticle(file);
}

void ArticleSaving::SaveArticle(const QString &file)
{
    const QString page = FView->currentLocalPath();
    const QString shown = QDir::toNativeSeparators(file);
    // compare gives 0 on a match, hence the negation; "A.TXT" counts as text too.
    if (!QFileInfo(file).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive)) {
        // The text arrives asynchronously, perhaps after this object is gone, so the callback
        // holds a guarded pointer and its own copies of the names.
        QPointer<ArticleSaving> alive(this);
        FView->page()->toPlainText([alive, file, shown](const QString &text) {
            if (!alive)
                return;
            // The action's own Guarded call may have returned by now, so the write needs another.
            Guarded(alive->FOwner, [&] {
                WriteFileAtomic(file, text.toUtf8());
                if (alive->tell)
                    alive->tell(QStringLiteral("Текст статьи сохранён в файл %1").arg(shown));
                emit alive->saved(file);
            });
        });
        return;
    }
    SaveArticleAsWebPage(FController->folder(), page, file, WorkDirWithResources());
    if (tell)
        tell(QStringLiteral("Статья сохранена в файл %1 с рисунками в папке %2_files").arg(shown, QFileInfo(file).completeBaseName()));
    emit saved(file);
}
