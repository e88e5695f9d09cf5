#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

// The URL scheme the page view serves the base's files through:
// "mobirum:/opt/mobirum/Articles/Uhod/a.html" stands for the file /opt/mobirum/Articles/Uhod/a.html.
QByteArray PageSchemeName();

// Registers the page scheme; before the application object exists.
void RegisterPageScheme();

// Serves the files of the page scheme; only regular files inside the program folder and the
// working folder, so a page cannot read any other file of the user's or hang on a FIFO. The
// base's text files go out with their code page named: the engine must not guess it.
class PageFiles : public QWebEngineUrlSchemeHandler
{
public:
    explicit PageFiles(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

    QString programFolder;
    QString workDir;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    static void refuse(QWebEngineUrlRequestJob *job, const QString &path, QWebEngineUrlRequestJob::Error error,
                       const QString &heading, const QString &text);
    void restoreIfPageResource(const QString &path) const;
};
