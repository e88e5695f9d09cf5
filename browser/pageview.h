#pragma once

#include <QString>
#include <QWebEngineView>

#include <functional>

// The page view: shows article pages of the base, given as local file paths, and reports the
// target of every navigation, started by the program or by a link, before it starts.
class PageView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit PageView(QWidget *parent = nullptr);

    // Called synchronously before every navigation to a local page, with its local path.
    std::function<void(const QString &localPath)> beforeNavigate;

    void navigate(const QString &localPath);
    QString currentLocalPath() const;
};

// The URL scheme the page view serves the base's files through; registered before the
// application object exists.
void RegisterPageScheme();
