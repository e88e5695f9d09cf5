// The page view as the reader goes through the base: pages opened from the tree and through
// links, the history and Back, Cyrillic text, links written as Windows paths, a page asked for
// while another comes in, the Back glyph and the working folder at the close.

#include "common/guitestmain.h"
#include "common/windows.h"
#include "pages/pageviewtest.h"
#include "format/workdir.h"
#include "widgets/pageview.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineProfile>
#include <QWebEngineUrlSchemeHandler>

#include <utility>

using namespace Fixture;

class TestPageReading : public PageViewTest
{
    Q_OBJECT

private slots:
    void history_followsTheNavigationRules_data();
    void history_followsTheNavigationRules();
    void view_opensClickedTitle_followsLink_andGoesBack();
    void view_showsCyrillicRight_data();
    void view_showsCyrillicRight();
    void view_windowsPathLinks_openThisBasesPage();
    void back_returnsToWhereTheReaderWas();
    void pageAskedForWhileAnotherComesIn_isShown_data();
    void pageAskedForWhileAnotherComesIn_isShown();
    void backButton_showsTheGlyphWithTransparentBackground();
    void close_removesTheWorkingFolder();
};

// Each step: a page name (its before-navigation report, as a link in the page gives it),
// "back" (the Back button) or "tree:NAME" (a click on that title).
void TestPageReading::history_followsTheNavigationRules_data()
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
    QTest::newRow("a missing page is the view's own page alone: not reported, not recorded")
        << list("a b missing") << list("b a") << true << QStringList();
}

void TestPageReading::history_followsTheNavigationRules()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, history);
    QFETCH(bool, backEnabled);
    QFETCH(QStringList, failedPages);
    makeWindow();

    for (const QString &step : steps) {
        QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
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
            Child<PageView>(*FWindow, "text")->beforeNavigate(page(step));
        }
    }

    QCOMPARE(historyNames(), history);
    QCOMPARE(Child<QToolButton>(*FWindow, "btnBack")->isEnabled(), backEnabled);
    QCOMPARE(FErrors.size(), failedPages.size());
    for (int i = 0; i < failedPages.size(); ++i)
        QVERIFY2(FErrors.at(i).contains(QDir::toNativeSeparators(page(failedPages.at(i)))), qPrintable(FErrors.at(i)));
}

void TestPageReading::view_opensClickedTitle_followsLink_andGoesBack()
{
    makeWindow();
    select(QStringLiteral("a"));
    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    QElapsedTimer clickToPage;
    clickToPage.start();
    FWindow->treeClick();
    QVERIFY(loaded.wait(kLoadTimeout));
    qInfo("title click to page loaded: %lld ms", clickToPage.elapsed());
    QVERIFY(loaded.last().at(0).toBool());

    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("a")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY(!Child<QToolButton>(*FWindow, "btnBack")->isEnabled());
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QCOMPARE(Child<PageView>(*FWindow, "text")->title(), QStringLiteral("Мобирум"));
    // The engine speaks the program's language, in its own messages too.
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("navigator.language")).toString(), QStringLiteral("ru"));

    loaded.clear();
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
void TestPageReading::view_showsCyrillicRight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wholeText");

    QTest::newRow("article with Ё, quotes, dash and №") << QStringLiteral("ezh") << kEzhText << false;
    QTest::newRow("a page of one letter") << QStringLiteral("ya.htm") << QStringLiteral("Я") << true;
}

void TestPageReading::view_showsCyrillicRight()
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
// Links a page made on Windows holds to where its neighbours were there.
void TestPageReading::view_windowsPathLinks_openThisBasesPage()
{
    makeWindow();
    for (const auto &[link, target] : {std::pair{"#fileUrl", "b"}, std::pair{"#drivePath", "c"}}) {
        clickTitle(QStringLiteral("windows"));
        QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
        clickLink(QString::fromLatin1(link));
        waitForLoad(loaded);
        QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QString::fromLatin1(target)));
        QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
                 kStyledFontSize);
    }
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
    clickTitle(QStringLiteral("windows"));
    clickLink(QStringLiteral("#outside"));
    QTRY_COMPARE(FErrors.size(), 1);
    QCOMPARE(FErrors.at(0), QStringLiteral("Ссылка ведёт за пределы базы: «C:\\Windows\\win.ini». В этой базе такой "
                                           "страницы нет."));
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("windows")));
}

// A long page left halfway down for another one comes back halfway down, by the Back button,
// the keyboard or the mouse's back button.
void TestPageReading::back_returnsToWhereTheReaderWas()
{
    makeWindow();
    FWindow->resize(700, 420);
    clickTitle(QStringLiteral("long"));
    Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollTo(0, 400)"));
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
    QTest::mousePress(surface, Qt::BackButton, {}, QPoint(100, 100));
    QTest::mouseRelease(surface, Qt::BackButton, {}, QPoint(100, 100));
    waitForLoad(loaded);
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("long")));
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollY")).toInt(), leftAt);
    QVERIFY(!Child<QToolButton>(*FWindow, "btnBack")->isEnabled());
}

// A title clicked while the page of the one before is still coming in is shown, at any moment of
// that page's coming: the engine may drop the second navigation when the first page shows.
// delay: after the first page's file has been served, in ms; -1: at once.
void TestPageReading::pageAskedForWhileAnotherComesIn_isShown_data()
{
    QTest::addColumn<int>("delay");
    QTest::newRow("at once") << -1;
    for (int delay : {0, 1, 3, 10, 30})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(delay))) << delay;
}

void TestPageReading::pageAskedForWhileAnotherComesIn_isShown()
{
    QFETCH(int, delay);
    makeWindow();
    clickTitle(QStringLiteral("a"));
    auto *profile = Child<PageView>(*FWindow, "text")->findChild<QWebEngineProfile *>();
    auto *files = Child<PageView>(*FWindow, "text")->findChild<QWebEngineUrlSchemeHandler *>();
    QVERIFY(profile && files);
    bool asked = false;
    const auto askForC = [this] { Child<PageView>(*FWindow, "text")->navigate(page(QStringLiteral("c"))); };
    ServedHook hook(files, [&](const QUrl &url) {
        if (asked || PageView::localPathOf(url) != page(QStringLiteral("b")))
            return;
        asked = true;
        if (delay < 0)
            askForC();
        else
            QTimer::singleShot(delay, FWindow, askForC);
    });
    const QByteArray scheme = Child<PageView>(*FWindow, "text")->url().scheme().toLatin1();
    profile->removeUrlSchemeHandler(files);
    profile->installUrlSchemeHandler(scheme, &hook);
    const auto restore = qScopeGuard([&] {
        profile->removeUrlSchemeHandler(&hook);
        profile->installUrlSchemeHandler(scheme, files);
    });

    QStringList loadedAt;
    connect(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished, this,
            [&] { loadedAt << Child<PageView>(*FWindow, "text")->currentLocalPath(); });

    Child<PageView>(*FWindow, "text")->navigate(page(QStringLiteral("b")));
    QTRY_VERIFY_WITH_TIMEOUT(loadedAt.contains(page(QStringLiteral("c"))), kLoadTimeout);
    QVERIFY(asked);
    const QString shown = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("location.href")).toString();
    QCOMPARE(PageView::localPathOf(QUrl(shown)), page(QStringLiteral("c")));
    QCOMPARE(historyNames().first(), QStringLiteral("c"));
}

void TestPageReading::backButton_showsTheGlyphWithTransparentBackground()
{
    makeWindow();
    const QIcon icon = Child<QToolButton>(*FWindow, "btnBack")->icon();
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

void TestPageReading::close_removesTheWorkingFolder()
{
    makeWindow();
    const QString workDir = FWindow->GetWorkDir();
    QVERIFY(PageResourcesPresent(workDir));
    FWindow->close();
    QVERIFY(!QFileInfo::exists(workDir));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

MOBIRUM_GUI_TEST_MAIN(TestPageReading)
#include "tst_pageview_reading.moc"
