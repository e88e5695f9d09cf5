#include "browser/pageview.h"

#include <QUrl>

void RegisterPageScheme() {}

PageView::PageView(QWidget *parent) : QWebEngineView(parent) {}

void PageView::navigate(const QString &localPath)
{
    if (beforeNavigate)
        beforeNavigate(localPath);
    setUrl(QUrl::fromLocalFile(localPath));
}

QString PageView::currentLocalPath() const
{
    return url().toLocalFile();
}
