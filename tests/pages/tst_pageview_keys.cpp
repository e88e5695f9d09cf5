// The reader's keys over the page view: Back, find and zoom from the page, the tree and a text
// field, each where it belongs.

#include "common/guitestmain.h"
#include "common/windows.h"
#include "pages/pageviewtest.h"
#include "widgets/findbar.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Fixture;

// Runs one key press per data row against a real window and checks the one effect the row names,
// along with what must stay unchanged. Each row first builds the same state: article a, then a
// link in it to b, so there is a page to go back to. The key then goes to the page, the tree or
// the find bar's field. History or current page, find bar visibility and zoom are checked on every
// row, so a key that does its own work and something extra also fails.
class TestReaderKeys : public PageViewTest
{
    Q_OBJECT

private slots:
    void keys_reachTheReaderFromAnywhereInTheWindow_data();
    void keys_reachTheReaderFromAnywhereInTheWindow();
};

// Each key in each place: the window's shortcuts work with the keyboard in the page or the
// tree; Backspace is the field's own inside a text field.
void TestReaderKeys::keys_reachTheReaderFromAnywhereInTheWindow_data()
{
    QTest::addColumn<QString>("where"); // "page", "tree" or "field" (the find bar's)
    // Key and modifiers travel as plain ints, hence the casts in the rows; the test turns them
    // back into Qt types when it sends the key.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect"); // "back", "none", "find", "zoom in", "zoom out", "zoom reset"
    QTest::newRow("Alt+Left in the page") << "page" << int(Qt::Key_Left) << int(Qt::AltModifier) << "back";
    QTest::newRow("Alt+Left in the tree") << "tree" << int(Qt::Key_Left) << int(Qt::AltModifier) << "back";
    QTest::newRow("Backspace in the page") << "page" << int(Qt::Key_Backspace) << 0 << "back";
    QTest::newRow("Backspace in the tree") << "tree" << int(Qt::Key_Backspace) << 0 << "back";
    // "none" is about history: the key edits the field's text and must not go back.
    QTest::newRow("Backspace in a text field") << "field" << int(Qt::Key_Backspace) << 0 << "none";
    QTest::newRow("Ctrl+F in the page") << "page" << int(Qt::Key_F) << int(Qt::ControlModifier) << "find";
    QTest::newRow("Ctrl+F in the tree") << "tree" << int(Qt::Key_F) << int(Qt::ControlModifier) << "find";
    QTest::newRow("Ctrl+plus in the page") << "page" << int(Qt::Key_Plus) << int(Qt::ControlModifier) << "zoom in";
    QTest::newRow("Ctrl+= in the tree") << "tree" << int(Qt::Key_Equal) << int(Qt::ControlModifier) << "zoom in";
    QTest::newRow("Ctrl+minus in the page") << "page" << int(Qt::Key_Minus) << int(Qt::ControlModifier) << "zoom out";
    QTest::newRow("Ctrl+0 in the page") << "page" << int(Qt::Key_0) << int(Qt::ControlModifier) << "zoom reset";
}

void TestReaderKeys::keys_reachTheReaderFromAnywhereInTheWindow()
{
    QFETCH(QString, where);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    makeWindow();
    clickTitle(QStringLiteral("a"));
    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    clickLink(QStringLiteral("a"));
    waitForLoad(loaded);
    // Newest first: b is the current page and a the one that Back returns to.
    QCOMPARE(historyNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // The reset row starts at 150, since from 100 a key that did nothing would pass as well.
    Child<PageView>(*FWindow, "text")->setZoomPercent(where == QLatin1String("page") && effect == QLatin1String("zoom reset") ? 150 : 100);

    // Taken after b has loaded, because the engine's input widget may change with the page.
    QWidget *target = Child<PageView>(*FWindow, "text")->focusProxy();
    if (where == QLatin1String("tree")) {
        target = Tree(*FWindow);
    } else if (where == QLatin1String("field")) {
        Child<QAction>(*FWindow, "actFind")->trigger();
        target = Child<QLineEdit>(*FWindow, "eFind");
        // Two letters, so that one Backspace leaves "D" and shows that exactly one was deleted.
        QTest::keyClicks(target, QStringLiteral("Da"));
    }
    FWindow->activateWindow();
    target->setFocus();
    // Activation and focus may arrive late, and shortcuts depend on both.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Drops the load of b, which would otherwise count as the key's own result below.
    loaded.clear();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (effect == QLatin1String("back")) {
        waitForLoad(loaded);
        QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("a")));
    } else {
        const QStringList stays{QStringLiteral("b"), QStringLiteral("a")};
        QVERIFY(!QTest::qWaitFor([&] { return !loaded.isEmpty() || historyNames() != stays; }, 100)); // no page comes
        QCOMPARE(historyNames(), stays);
    }
    if (where == QLatin1String("field"))
        QCOMPARE(Child<QLineEdit>(*FWindow, "eFind")->text(), QStringLiteral("D"));
    // The field rows opened the bar themselves, so it is expected there too.
    QCOMPARE(Child<FindBar>(*FWindow, "findBar")->isVisible(), effect == QLatin1String("find") || where == QLatin1String("field"));
    // One step is 10 points from 100: 110 or 90. Rows with other effects must end at 100.
    const int zoom = effect == QLatin1String("zoom in") ? 110 : effect == QLatin1String("zoom out") ? 90 : 100;
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), zoom);
}

MOBIRUM_GUI_TEST_MAIN(TestReaderKeys)
#include "tst_pageview_keys.moc"
