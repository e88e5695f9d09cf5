/*
 * Wraps a PageView in a widget that fills itself with it, and filters the whole application's
 * events so that Escape pressed inside hides the widget and emits hidden(). ShowPage sets the
 * folders the view is served from before it loads anything.
 */
#include "authoring/preview.h"

#include "widgets/pageview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

TfPreview::TfPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fPreview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pageView = new PageView(this);
    pageView->setObjectName(QStringLiteral("text"));
    pageView->setMinimumWidth(120);
    layout->addWidget(pageView);
    // The page view's own widgets take the keys before the window's shortcuts do, and an Escape
    // the page leaves would close the editor.
    qApp->installEventFilter(this);
}

bool TfPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees objects that are not widgets too, so isWidgetType() has to come before the
    // cast.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && isVisible() && watched->isWidgetType() && isAncestorOf(static_cast<QWidget *>(watched))) {
        hide();
        emit hidden();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfPreview::ShowPage(const QString &pagePath, const QString &folder, const QString &workDir)
{
    pageView->setServedFolders(folder, workDir);
    // The editor rewrites one preview.html, so an unchanged path can still mean new contents.
    if (pageView->currentLocalPath() == pagePath)
        pageView->reload();
    else
        pageView->navigate(pagePath);
}
