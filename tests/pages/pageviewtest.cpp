/*
 * Builds a small article base in a temporary folder, opens the main window on it and drives the
 * page view as a reader would. init() points XDG_RUNTIME_DIR at a fresh folder and calls
 * makeBase(), which writes the pages listed by Pages() and the category naming them. makeWindow()
 * must then run before any helper that touches FWindow. select() and clickTitle() reach a page
 * through the tree, while hover() and clickLink() use coordinates that Evaluate() asks the page
 * for. cleanup() destroys the window before the folders it works in.
 */
#include "pages/pageviewtest.h"

#include "common/standinopener.h"

#include "widgets/findbar.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QWebEnginePage>

using namespace Fixture;

QList<PageFixture> Pages()
{
    // The order counts: makeBase() writes the category in this order, and select() uses a name's
    // index here as the tree row to pick.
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
        {"windows", QStringLiteral("Ссылки из Windows"),
         {QStringLiteral("<a id=\"fileUrl\" href=\"file:///C:/Mobirum/Articles/Tel/b.html\">Б</a>"),
          QStringLiteral("<a id=\"drivePath\" href=\"C:\\Mobirum\\ARTICLES\\Tel\\c.html\">В</a>"),
          QStringLiteral("<a id=\"outside\" href=\"file:///C:/Windows/win.ini\">win.ini</a>")}, {}},
        {"short", QStringLiteral("Короткая"), {}, cp1251(QStringLiteral("<html>\r\n<body>\r\nКоротко\r\n</body>\r\n</html>\r\n"))},
        {"long", QStringLiteral("Длинная"), LongText(), {}},
    };
}

QStringList LongText()
{
    QStringList lines;
    for (int i = 0; i < 60; ++i) {
        // True for i = 9, 29 and 49. Those three paragraphs hold the word twice, once in lower
        // case and once capitalised: six matches ignoring case, three when case counts.
        lines << (i % 20 == 9 ? QStringLiteral("<p>Абзац %1: аккумулятор, потом снова Аккумулятор.</p>").arg(i)
                              : QStringLiteral("<p>Абзац %1 о телефоне.</p>").arg(i));
    }
    lines << QStringLiteral("<a id=\"toA\" href=\"a.html\">К странице А</a>");
    return lines;
}

// Makes the engine's asynchronous script call blocking by running the event loop until the
// callback has come. On a timeout it warns and returns an invalid QVariant, which reads as an
// empty string, 0 or an empty list.
QVariant Evaluate(QWebEngineView *view, const QString &script, quint32 world)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, world, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

void PageViewTest::init()
{
    FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
    FRuntime = std::make_unique<QTemporaryDir>();
    FBaseDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FRuntime->isValid() && FBaseDir->isValid());
    QFile::setPermissions(FRuntime->path(), kOwnerOnly);
    qputenv("XDG_RUNTIME_DIR", FRuntime->path().toLocal8Bit());
    FBase = FBaseDir->path() + QLatin1Char('/');
    FErrors.clear();
    CollectMessages(FErrors);
    StandInOpener::Clear();
    StandInOpener::Answer(0);
    makeBase();
}

void PageViewTest::cleanup()
{
    // FWindow points into FOn, so it is cleared first. The window goes while its base and runtime
    // folder still exist, and the mounted disk goes before the folder that carries it.
    FWindow = nullptr;
    FOn.reset();
    SetMessageSink({});
    qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
    FDisk.reset();
    FBaseDir.reset();
    FRuntime.reset();
}

QString PageViewTest::page(const QString &name) const
{
    // A name with a dot is already a file name: "ya.htm" stays, "a" becomes "a.html".
    const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".html");
    return FBase + QStringLiteral("Articles/Tel/") + file;
}

void PageViewTest::makeBase()
{
    QStringList category;
    for (const PageFixture &fixture : Pages()) {
        const QString name = QString::fromLatin1(fixture.name);
        // Two category lines for a page, for example [Страница А] and path=Articles\Tel\a.html.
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

void PageViewTest::makeWindow()
{
    // Replacing FOn destroys the window this pointer named, so it is dropped beforehand.
    FWindow = nullptr;
    FOn = std::make_unique<MainWindowOn>(FBase);
    FWindow = &FOn->window;
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow));
}

void PageViewTest::select(const QString &name)
{
    QStringList names;
    for (const PageFixture &fixture : Pages())
        names << QString::fromLatin1(fixture.name);
    // An index from Pages() picks the right row only while the tree holds one article for each
    // fixture.
    QCOMPARE(TreeArticleCount(*FWindow), names.size());
    SelectInTree(*FWindow, int(names.indexOf(name)));
}

void PageViewTest::clickTitle(const QString &name)
{
    select(name);
    // The spy exists before the click, so a load that ends inside treeClick() is counted too.
    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    FWindow->treeClick();
    waitForLoad(loaded);
}

void PageViewTest::waitForLoad(QSignalSpy &spy, bool expectOk)
{
    QVERIFY(spy.count() > 0 || spy.wait(kLoadTimeout));
    QCOMPARE(spy.last().at(0).toBool(), expectOk);
}

// The mouse moved onto the middle of the element, scrolled into view first, as a reader's hand
// does it; the status line then shows the link's address.
QPoint PageViewTest::hover(const QString &selector)
{
    const QString script = QStringLiteral("(() => { const e = document.querySelector('%1'); e.scrollIntoView();"
                                          " const r = e.getBoundingClientRect();"
                                          " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                               .arg(selector);
    const QVariantList centre = Evaluate(Child<PageView>(*FWindow, "text"), script).toList();
    // If the script gave no pair of numbers, the point falls back to the view's top left corner.
    const QPoint at = centre.size() == 2 ? QPoint(centre.at(0).toInt(), centre.at(1).toInt()) : QPoint();
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    if (!surface)
        return at;
    // Sent straight to the focus proxy, the widget that takes the input for the view, so the real
    // pointer stays where it is.
    QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    // The caller checks what the status line shows; this only gives the hover time to arrive.
    (void)QTest::qWaitFor([this] { return !Child<QStatusBar>(*FWindow, "Status")->currentMessage().isEmpty(); }, kLoadTimeout);
    return at;
}

void PageViewTest::clickLink(const QString &selector)
{
    const QPoint at = hover(selector);
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
}

void PageViewTest::waitForFind(const QString &count)
{
    QTRY_COMPARE_WITH_TIMEOUT(Child<FindBar>(*FWindow, "findBar")->countText(), count, kLoadTimeout);
}

QStringList PageViewTest::historyNames() const
{
    QStringList names;
    // Only ".html" is cut off; a picture or an .htm page keeps its extension.
    for (const QString &address : FWindow->history())
        names << QFileInfo(address).fileName().remove(QStringLiteral(".html"));
    return names;
}
