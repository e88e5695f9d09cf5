// The page view in the main window, on a small base: pages opened from the tree and through
// links, the history and Back, the stylesheet and pictures from the working folder, Cyrillic
// text, web links, the files the view may read, and the working folder's life around it.

#include "browser/errorbox.h"
#include "browser/pageview.h"
#include "browser/program.h"
#include "browser/unit1.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/smallfs.h"
#include "storage/basefilecalls.h"
#include "storage/workdir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fixture;

namespace {

constexpr int kLoadTimeout = 30000;
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
// BODY { FONT-SIZE: 8pt } as the engine computes it.
const QString kStyledFontSize = QStringLiteral("10.6667px");
const QString kEzhText = QStringLiteral("Ёж, ёлка, «ёмкость» — №5");

// Pages of the category "Телефоны", by the short names the tests use.
struct PageFixture
{
    const char *name; // the file is name + ".html" unless the name has its own extension
    QString title;
    QStringList text; // template lines 30 on; empty: the page is written as raw bytes
    QByteArray raw;
};

QList<PageFixture> Pages()
{
    return {
        {"a", QStringLiteral("Страница А"), {QStringLiteral("<a href=\"b.html\">Дальше: страница Б</a>")}, {}},
        {"b", QStringLiteral("Страница Б"),
         {QStringLiteral("<a href=\"c.html\">Дальше: страница В</a>"), QStringLiteral("<a href=\"a.html\">Снова А</a>")}, {}},
        {"c", QStringLiteral("Страница В"), {QStringLiteral("<a href=\"a.html\">К странице А</a>")}, {}},
        {"ezh", QStringLiteral("Ёж"), {kEzhText}, {}},
        // Hand-made (not an article page of the base): shown untouched, without an error.
        {"ya.htm", QStringLiteral("Я"), {}, QByteArray("\xDF")},
        {"li-ion.jpg", QStringLiteral("Картинка"), {}, QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
        {"web", QStringLiteral("Ссылки"),
         {QStringLiteral("<a id=\"news\" href=\"http://mobirum.example/news\">Новости</a>"),
          QStringLiteral("<a id=\"mail\" href=\"mailto:avtor@mobirum.example\">Автору</a>")}, {}},
        {"short", QStringLiteral("Короткая"), {}, cp1251(QStringLiteral("<html>\r\n<body>\r\nКоротко\r\n</body>\r\n</html>\r\n"))},
    };
}

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

QVariant Evaluate(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

} // namespace

class TestPageView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void history_followsTheNavigationRules_data();
    void history_followsTheNavigationRules();
    void view_opensClickedTitle_followsLink_andGoesBack();
    void view_showsCyrillicRight_data();
    void view_showsCyrillicRight();
    void view_webLinks_goToTheSystemBrowser();
    void view_servesOnlyTheBaseAndTheWorkingFolder_data();
    void view_servesOnlyTheBaseAndTheWorkingFolder();
    void view_workingFolderGone_comesBackBeforeThePage_data();
    void view_workingFolderGone_comesBackBeforeThePage();
    void view_workingFolderWithCyrillicPath_pagesStillStyled();
    void view_hasNoContextMenu();
    void view_errorBoxDuringNavigation_pageStillLoads();
    void view_pageThatCannotBeWritten_showsStyledWithoutError_data();
    void view_pageThatCannotBeWritten_showsStyledWithoutError();
    void backButton_showsTheGlyphWithTransparentBackground();
    void close_removesTheWorkingFolder();

private:
    QString page(const QString &name) const;
    void makeBase();
    void makeWindow();
    void select(const QString &name);
    void clickTitle(const QString &name);
    void waitForLoad(QSignalSpy &spy, bool expectOk = true);
    void clickLink(const QString &selector);
    QStringList historyNames() const;

    std::unique_ptr<QTemporaryDir> FRuntime;
    std::unique_ptr<QTemporaryDir> FBaseDir;
    std::unique_ptr<SmallFileSystem> FDisk; // the base on a disk of its own, for some tests
    QByteArray FSavedRuntime;
    QString FBase;
    QStringList FErrors;
    std::unique_ptr<TfMain> FWindow;
};

void TestPageView::init()
{
    FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
    FRuntime = std::make_unique<QTemporaryDir>();
    FBaseDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FRuntime->isValid() && FBaseDir->isValid());
    QFile::setPermissions(FRuntime->path(), kOwnerOnly);
    qputenv("XDG_RUNTIME_DIR", FRuntime->path().toLocal8Bit());
    FBase = FBaseDir->path() + QLatin1Char('/');
    FErrors.clear();
    SetFailureSink([this](const QString &message) { FErrors.append(message); });
    makeBase();
}

void TestPageView::cleanup()
{
    FWindow.reset();
    SetFailureSink({});
    qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
    FDisk.reset();
    FBaseDir.reset();
    FRuntime.reset();
}

QString TestPageView::page(const QString &name) const
{
    const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".html");
    return FBase + QStringLiteral("Articles/Tel/") + file;
}

void TestPageView::makeBase()
{
    QStringList category;
    for (const PageFixture &fixture : Pages()) {
        const QString name = QString::fromLatin1(fixture.name);
        category << QLatin1Char('[') + fixture.title + QLatin1Char(']')
                 << QStringLiteral("path=Articles\\Tel\\") + QFileInfo(page(name)).fileName();
        if (fixture.text.isEmpty())
            writeBytes(page(name), fixture.raw);
        else
            writeLines(page(name), templatePage(fixture.title, fixture.text));
    }
    writeLines(FBase + QStringLiteral("Category/Телефоны"), category);
    writeLines(FBase + QStringLiteral("conf.ini"), {QStringLiteral("[DB]"), QStringLiteral("last=Телефоны")});
}

void TestPageView::makeWindow()
{
    FWindow = std::make_unique<TfMain>(FBase);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
}

void TestPageView::select(const QString &name)
{
    QStringList names;
    for (const PageFixture &fixture : Pages())
        names << QString::fromLatin1(fixture.name);
    QTreeWidgetItem *root = FWindow->tree->topLevelItem(0);
    QVERIFY(root && root->childCount() == names.size());
    FWindow->tree->setCurrentItem(root->child(int(names.indexOf(name))));
}

void TestPageView::clickTitle(const QString &name)
{
    select(name);
    QSignalSpy loaded(FWindow->text, &QWebEngineView::loadFinished);
    FWindow->treeClick();
    waitForLoad(loaded);
}

void TestPageView::waitForLoad(QSignalSpy &spy, bool expectOk)
{
    QVERIFY(spy.count() > 0 || spy.wait(kLoadTimeout));
    QCOMPARE(spy.last().at(0).toBool(), expectOk);
}

// A mouse click in the middle of the element, scrolled into view first.
void TestPageView::clickLink(const QString &selector)
{
    const QString script = QStringLiteral("(() => { const e = document.querySelector('%1'); e.scrollIntoView();"
                                          " const r = e.getBoundingClientRect();"
                                          " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                               .arg(selector);
    const QVariantList centre = Evaluate(FWindow->text, script).toList();
    QCOMPARE(centre.size(), 2);
    QWidget *surface = FWindow->text->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(centre.at(0).toInt(), centre.at(1).toInt()));
}

QStringList TestPageView::historyNames() const
{
    QStringList names;
    for (const QString &address : FWindow->history())
        names << QFileInfo(address).fileName().remove(QStringLiteral(".html"));
    return names;
}

// Each step: a page name (its before-navigation report, as a link in the page gives it),
// "back" (the Back button) or "tree:NAME" (a click on that title).
void TestPageView::history_followsTheNavigationRules_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<bool>("backEnabled");
    QTest::addColumn<QStringList>("failedPages");

    auto list = [](const char *words) { return QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts); };
    QTest::newRow("first page enters without enabling Back") << list("a") << list("a") << false << QStringList();
    QTest::newRow("a link to another page enables Back") << list("a b") << list("b a") << true << QStringList();
    QTest::newRow("Back returns and disables itself") << list("a b back") << list("a") << false << QStringList();
    QTest::newRow("a page already visited changes nothing") << list("a b a") << list("b a") << true << QStringList();
    QTest::newRow("the same page twice") << list("a a") << list("a") << false << QStringList();
    QTest::newRow("three pages, one Back") << list("a b c back") << list("b a") << true << QStringList();
    QTest::newRow("three pages, two Backs") << list("a b c back back") << list("a") << false << QStringList();
    QTest::newRow("Back with one page does nothing") << list("a back") << list("a") << false << QStringList();
    QTest::newRow("a click on a title starts anew") << list("a b tree:c") << list("c") << false << QStringList();
    QTest::newRow("a picture and a hand-made page are recorded untouched")
        << list("a li-ion.jpg ya.htm") << list("ya.htm li-ion.jpg a") << true << QStringList();
    QTest::newRow("a page that cannot be prepared is reported, not recorded")
        << list("a short") << list("a") << false << list("short");
    QTest::newRow("a missing page is reported, not recorded")
        << list("a b missing") << list("b a") << true << list("missing");
}

void TestPageView::history_followsTheNavigationRules()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, history);
    QFETCH(bool, backEnabled);
    QFETCH(QStringList, failedPages);
    makeWindow();

    for (const QString &step : steps) {
        QSignalSpy loaded(FWindow->text, &QWebEngineView::loadFinished);
        if (step == QLatin1String("back")) {
            const bool navigates = FWindow->history().size() > 1;
            FWindow->btnBackClick();
            if (navigates)
                waitForLoad(loaded);
        } else if (step.startsWith(QLatin1String("tree:"))) {
            select(step.mid(5));
            FWindow->treeClick();
            waitForLoad(loaded);
        } else {
            FWindow->text->beforeNavigate(page(step));
        }
    }

    QCOMPARE(historyNames(), history);
    QCOMPARE(FWindow->btnBack->isEnabled(), backEnabled);
    QCOMPARE(FErrors.size(), failedPages.size());
    for (int i = 0; i < failedPages.size(); ++i)
        QVERIFY2(FErrors.at(i).contains(QDir::toNativeSeparators(page(failedPages.at(i)))), qPrintable(FErrors.at(i)));
}

void TestPageView::view_opensClickedTitle_followsLink_andGoesBack()
{
    makeWindow();
    select(QStringLiteral("a"));
    QSignalSpy loaded(FWindow->text, &QWebEngineView::loadFinished);
    QElapsedTimer clickToPage;
    clickToPage.start();
    FWindow->treeClick();
    QVERIFY(loaded.wait(kLoadTimeout));
    qInfo("title click to page loaded: %lld ms", clickToPage.elapsed());
    QVERIFY(loaded.last().at(0).toBool());

    QCOMPARE(FWindow->text->currentLocalPath(), page(QStringLiteral("a")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY(!FWindow->btnBack->isEnabled());
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QCOMPARE(FWindow->text->title(), QStringLiteral("Мобирум"));

    loaded.clear();
    Evaluate(FWindow->text, QStringLiteral("document.querySelector('a').click()"));
    waitForLoad(loaded);
    QCOMPARE(FWindow->text->currentLocalPath(), page(QStringLiteral("b")));
    QCOMPARE(historyNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QVERIFY(FWindow->btnBack->isEnabled());
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);

    loaded.clear();
    FWindow->btnBack->click();
    waitForLoad(loaded);
    QCOMPARE(FWindow->text->currentLocalPath(), page(QStringLiteral("a")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY(!FWindow->btnBack->isEnabled());
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// Texts the engine reads wrongly when it has to guess the code page itself.
void TestPageView::view_showsCyrillicRight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wholeText");

    QTest::newRow("article with Ё, quotes, dash and №") << QStringLiteral("ezh") << kEzhText << false;
    QTest::newRow("a page of one letter") << QStringLiteral("ya.htm") << QStringLiteral("Я") << true;
}

void TestPageView::view_showsCyrillicRight()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, wholeText);
    makeWindow();
    clickTitle(name);

    const QString shown = Evaluate(FWindow->text, QStringLiteral("document.body.innerText")).toString();
    if (wholeText)
        QCOMPARE(shown.trimmed(), text);
    else
        QVERIFY2(shown.contains(text), qPrintable(shown));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// Mail links and new windows need a real click: the engine lets them through only for one.
void TestPageView::view_webLinks_goToTheSystemBrowser()
{
    UrlCatcher browser;
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    auto restore = qScopeGuard([] {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    });
    makeWindow();
    clickTitle(QStringLiteral("web"));
    clickLink(QStringLiteral("#news"));
    QTRY_COMPARE(browser.urls.size(), 1);
    QCOMPARE(browser.urls.at(0), QUrl(QStringLiteral("http://mobirum.example/news")));
    clickLink(QStringLiteral("#mail"));
    QTRY_COMPARE(browser.urls.size(), 2);
    QCOMPARE(browser.urls.at(1), QUrl(QStringLiteral("mailto:avtor@mobirum.example")));
    clickLink(QStringLiteral("a[target]")); // the credit line's project link, for a new window
    QTRY_COMPARE(browser.urls.size(), 3);
    QCOMPARE(browser.urls.at(2).scheme(), QStringLiteral("http"));

    QCOMPARE(FWindow->text->currentLocalPath(), page(QStringLiteral("web")));
    QVERIFY(Evaluate(FWindow->text, QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Новости")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("web")});
}

void TestPageView::view_servesOnlyTheBaseAndTheWorkingFolder_data()
{
    QTest::addColumn<QString>("where"); // "outside", "link", "missing"
    QTest::newRow("a page outside the base and the working folder") << QStringLiteral("outside");
    QTest::newRow("a link in the base to a page outside") << QStringLiteral("link");
    QTest::newRow("a missing page") << QStringLiteral("missing");
    QTest::newRow("a FIFO named like a page") << QStringLiteral("fifo");
    QTest::newRow("a page linked to /dev/zero") << QStringLiteral("zero");
}

void TestPageView::view_servesOnlyTheBaseAndTheWorkingFolder()
{
    QFETCH(QString, where);
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.path() + QStringLiteral("/secret.html");
    writeBytes(secret, QByteArrayLiteral("<html><body>SECRET</body></html>"));
    QString address = secret;
    if (where == QLatin1String("link")) {
        address = FBase + QStringLiteral("Articles/Tel/secret.html");
        QVERIFY(QFile::link(secret, address));
    } else if (where == QLatin1String("missing")) {
        address = FBase + QStringLiteral("Articles/Tel/gone.html");
    } else if (where == QLatin1String("fifo")) {
        address = FBase + QStringLiteral("Articles/Tel/fifo.html");
        QCOMPARE(::mkfifo(QFile::encodeName(address).constData(), 0644), 0);
    } else if (where == QLatin1String("zero")) {
        address = FBase + QStringLiteral("Articles/Tel/zero.html");
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), address));
    }
    makeWindow();

    QSignalSpy loaded(FWindow->text, &QWebEngineView::loadFinished);
    FWindow->text->navigate(address);
    waitForLoad(loaded, false);
    QVERIFY(!Evaluate(FWindow->text, QStringLiteral("document.documentElement.innerText")).toString()
                 .contains(QStringLiteral("SECRET")));
}

// A second copy of the program removes the working folder when it closes: before the click,
// or even between the page's preparation and the engine's request for the stylesheet.
void TestPageView::view_workingFolderGone_comesBackBeforeThePage_data()
{
    QTest::addColumn<QString>("removed"); // a file name, or empty for the whole folder
    QTest::addColumn<bool>("afterPreparation");
    QTest::newRow("the whole folder, before the click") << QString() << false;
    QTest::newRow("the stylesheet alone, before the click") << QStringLiteral("css.css") << false;
    QTest::newRow("the whole folder, once the page is prepared") << QString() << true;
}

void TestPageView::view_workingFolderGone_comesBackBeforeThePage()
{
    QFETCH(QString, removed);
    QFETCH(bool, afterPreparation);
    makeWindow();
    const QString workDir = FWindow->GetWorkDir();
    auto remove = [workDir, removed] {
        if (removed.isEmpty())
            QDir(workDir).removeRecursively();
        else
            QFile::remove(workDir + removed);
    };
    if (afterPreparation) {
        FWindow->text->beforeNavigate = [remove, report = FWindow->text->beforeNavigate](const QString &address) {
            report(address);
            remove();
        };
    } else {
        remove();
    }

    clickTitle(QStringLiteral("a"));
    QVERIFY(PageResourcesPresent(workDir));
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// The page's addresses are the folder's path; characters outside plain ASCII must survive the
// code page 1251 page and the view's URL handling.
void TestPageView::view_workingFolderWithCyrillicPath_pagesStillStyled()
{
    const QString runtime = FRuntime->path() + QStringLiteral("/Рабочая папка #1");
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, kOwnerOnly);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    makeWindow();
    QVERIFY(FWindow->GetWorkDir().startsWith(runtime));

    clickTitle(QStringLiteral("a"));
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
}

void TestPageView::view_hasNoContextMenu()
{
    makeWindow();
    clickTitle(QStringLiteral("a"));
    QWidget *surface = FWindow->text->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(200, 200));
    // The engine asks for the menu after a round trip to the page; give it the time a menu
    // would take to show, then look.
    QVERIFY(!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 1000));
    const QList<QMenu *> menus = FWindow->text->findChildren<QMenu *>();
    for (const QMenu *menu : menus)
        QVERIFY(!menu->isVisible());
}

// The box comes up inside the engine's before-navigation call; the page loads once it is closed.
void TestPageView::view_errorBoxDuringNavigation_pageStillLoads()
{
    SetFailureSink({});
    makeWindow();
    QString shownMessage;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownMessage = box->text();
            box->accept();
        }
    });
    closer.start(10);
    clickTitle(QStringLiteral("short"));
    QVERIFY2(shownMessage.contains(QDir::toNativeSeparators(page(QStringLiteral("short")))), qPrintable(shownMessage));
    QCOMPARE(FWindow->text->currentLocalPath(), page(QStringLiteral("short")));
    const QString shown = Evaluate(FWindow->text, QStringLiteral("document.body.innerText")).toString();
    QVERIFY2(shown.contains(QStringLiteral("Коротко")), qPrintable(shown));
    QVERIFY(FWindow->history().isEmpty());
}

// A base on a CD or a write-protected stick, a full disk, a page the user may not write: the
// page on disk stays as it is, and the view shows it prepared all the same.
void TestPageView::view_pageThatCannotBeWritten_showsStyledWithoutError_data()
{
    QTest::addColumn<QString>("why"); // "read-only", "full", "no permission"
    QTest::newRow("a read-only file system") << QStringLiteral("read-only");
    QTest::newRow("a full disk") << QStringLiteral("full");
    QTest::newRow("no permission to replace the page") << QStringLiteral("no permission");
}

void TestPageView::view_pageThatCannotBeWritten_showsStyledWithoutError()
{
    QFETCH(QString, why);
    AtomicWriteCalls saved = SystemAtomicWriteCalls();
    auto restore = qScopeGuard([&saved] { SetAtomicWriteCalls(saved); });
    if (why == QLatin1String("no permission")) {
        AtomicWriteCalls calls = SystemAtomicWriteCalls();
        const QByteArray base = QFile::encodeName(FBase);
        calls.rename = [base, system = calls.rename](const char *from, const char *to) {
            if (!QByteArray(to).startsWith(base))
                return system(from, to);
            errno = EACCES;
            return -1;
        };
        saved = SetAtomicWriteCalls(calls);
    } else {
        FDisk = std::make_unique<SmallFileSystem>(FBaseDir->path(), 1024);
        if (!FDisk->isMounted())
            QSKIP(qPrintable(FDisk->why()));
        makeBase();
        QVERIFY(why == QLatin1String("full") ? FDisk->fill() : FDisk->makeReadOnly());
    }
    const QByteArray onDisk = readBytes(page(QStringLiteral("a")));
    makeWindow();

    clickTitle(QStringLiteral("a"));
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(FWindow->text, QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
    QCOMPARE(readBytes(page(QStringLiteral("a"))), onDisk);
}

void TestPageView::backButton_showsTheGlyphWithTransparentBackground()
{
    makeWindow();
    const QIcon icon = FWindow->btnBack->icon();
    const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    QCOMPARE(normal.size(), QSize(16, 16));
    QCOMPARE(normal.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(disabled.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(normal.pixelColor(8, 8).alpha(), 255);
    QVERIFY(normal.pixelColor(8, 8) != QColor(255, 0, 255));
    // The grey half is the disabled glyph, not a greyed copy of the green one.
    const QColor green = normal.pixelColor(3, 8);
    const QColor grey = disabled.pixelColor(3, 8);
    QVERIFY2(green.green() > green.red() + 40, qPrintable(green.name()));
    QVERIFY2(qAbs(grey.red() - grey.green()) < 30, qPrintable(grey.name()));
}

void TestPageView::close_removesTheWorkingFolder()
{
    makeWindow();
    const QString workDir = FWindow->GetWorkDir();
    QVERIFY(PageResourcesPresent(workDir));
    FWindow->close();
    QVERIFY(!QFileInfo::exists(workDir));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

MOBIRUM_GUI_TEST_MAIN(TestPageView)

#include "tst_pageview.moc"
