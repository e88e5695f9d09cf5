#pragma once

// The page view in the main window on a small base, as the page view's tests share it: the base
// (the category "Телефоны" with pages of every kind), the window made on it, and the reader's
// hand: titles clicked, links hovered and clicked, the find bar waited for.

#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/smallfs.h"
#include "common/windows.h"

#include <QFile>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <utility>

inline constexpr int kLoadTimeout = 30000;
inline constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
// BODY { FONT-SIZE: 8pt } as the engine computes it.
inline const QString kStyledFontSize = QStringLiteral("10.6667px");
inline const QString kEzhText = QStringLiteral("Ёж, ёлка, «ёмкость» — №5");

// Pages of the category "Телефоны", by the short names the tests use.
struct PageFixture
{
    const char *name; // the file is name + ".html" unless the name has its own extension
    QString title;
    QStringList text; // template lines 30 on; empty: the page is written as raw bytes
    QByteArray raw;
};

QList<PageFixture> Pages();
// Sixty paragraphs, every twentieth of them about the «Аккумулятор»; the last one far down.
QStringList LongText();
QVariant Evaluate(QWebEngineView *view, const QString &script, quint32 world = QWebEngineScript::MainWorld);

// Lets the view's own handler serve each file, then tells of the address just served: a test
// acts at the moment a page has come in and is not shown yet.
class ServedHook : public QWebEngineUrlSchemeHandler
{
public:
    ServedHook(QWebEngineUrlSchemeHandler *files, std::function<void(const QUrl &)> served)
        : FFiles(files), FServed(std::move(served))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        FFiles->requestStarted(job);
        FServed(url);
    }

private:
    QWebEngineUrlSchemeHandler *FFiles;
    std::function<void(const QUrl &)> FServed;
};

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class PageViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    QString page(const QString &name) const;
    void makeBase();
    void makeWindow();
    void select(const QString &name);
    void clickTitle(const QString &name);
    void waitForLoad(QSignalSpy &spy, bool expectOk = true);
    QPoint hover(const QString &selector);
    void clickLink(const QString &selector);
    void waitForFind(const QString &count);
    QStringList historyNames() const;

    std::unique_ptr<QTemporaryDir> FRuntime;
    std::unique_ptr<QTemporaryDir> FBaseDir;
    std::unique_ptr<SmallFileSystem> FDisk; // the base on a disk of its own, for some tests
    QByteArray FSavedRuntime;
    QString FBase;
    QStringList FErrors;
    std::unique_ptr<MainWindowOn> FOn;
    TfMain *FWindow = nullptr;
};
