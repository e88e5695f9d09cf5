// Where the main window comes up: a stored placement fitted to the screen it is on, a window
// closed maximized coming back maximized, and a second copy's window stepped past the first.

#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "format/inifile.h"
#include "core/windownotes.h"
#include "widgets/messagebox.h"
#include "widgets/placement.h"

#include <QProcess>
#include <QScreen>

#include <unistd.h>

using namespace Fixture;

namespace {

// Checks window placement at two levels: the rectangle arithmetic by itself, then a real main
// window started on a small temporary base. The table-driven tests pass plain rectangles to
// FitFrameToScreens and CascadeFrame, so they can describe screens the test machine lacks. The
// window tests write a placement into conf.ini, start the window on it, and after closing read
// back what was saved. Copies of the program see each other through notes in one shared folder, so
// that folder is emptied before each test.
const QRect kScreen(0, 0, 1920, 1050);

// Returns the base folder with a trailing slash, since callers append file names to it directly.
// The folder belongs to dir, which has to outlive any window opened on it.
QString WriteBase(const QTemporaryDir &dir, const QStringList &placement)
{
    const QString folder = dir.path() + QLatin1Char('/');
    writeLines(folder + QStringLiteral("Category/Аккумуляторы"), {QStringLiteral("[Статья]"), QStringLiteral("path=Articles\\a.html")});
    writeLines(folder + QStringLiteral("Articles/a.html"), templatePage(QStringLiteral("Статья"), {}));
    // The placement lines have no section header of their own. They must come last, right after
    // Version=1, to land in [TfMain], where the tests read them back.
    writeLines(folder + QStringLiteral("conf.ini"), QStringList{QStringLiteral("[DB]"), QStringLiteral("last=Аккумуляторы"),
                                                                QStringLiteral("[TfMain]"), QStringLiteral("Version=1")}
                                                        + placement);
    return folder;
}

// Builds the stored lines for a window: State is 2 for maximized and 0 for normal. A maximized
// window still carries its normal rectangle, the place a restore returns it to.
QStringList Placement(const QRect &frame, bool maximized = false)
{
    return {QStringLiteral("Left=%1").arg(frame.left()), QStringLiteral("Top=%1").arg(frame.top()),
            QStringLiteral("Width=%1").arg(frame.width()), QStringLiteral("Height=%1").arg(frame.height()),
            QStringLiteral("State=%1").arg(maximized ? 2 : 0)};
}

// A process that has ended: its note is that of a copy that crashed.
qint64 EndedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    // Read while the process is still known to QProcess: after waitForFinished processId() gives
    // 0. The wait also reaps the child, so the number does not linger as a zombie's.
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

} // namespace

// Qt Test runs init and cleanup around each data row, not just around each function, so rows share
// no notes or collected messages.
class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        failures.clear();
        CollectMessages(failures);
        // A note left by an earlier row or run would count as another copy's window and could
        // shift the expected position by a step.
        QDir(WindowNotes::DefaultFolder()).removeRecursively();
    }
    void cleanup() { SetMessageSink({}); }

    void fitFrame_data()
    {
        // QFETCH finds columns by these names and exact types, so a change here has to be made in
        // fitFrame as well.
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        const QList<QRect> one{kScreen};
        QTest::newRow("on the screen: as it is") << one << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
        QTest::newRow("from a bigger screen: the screen's size")
            << one << QRect(-1500, 0, 3840, 2100) << QRect(0, 0, 1920, 1050);
        QTest::newRow("wider than the screen only") << one << QRect(-700, 200, 2500, 600) << QRect(0, 200, 1920, 600);
        QTest::newRow("off the left edge: all of the width comes back") << one << QRect(-1000, 100, 800, 600) << QRect(0, 100, 800, 600);
        // The whole width has to fit: 1920 - 800 = 1120 is the furthest right the frame may start.
        QTest::newRow("off the right edge: the close button comes back") << one << QRect(1800, 100, 800, 600) << QRect(1120, 100, 800, 600);
        QTest::newRow("above the top: the title bar comes down") << one << QRect(100, -300, 800, 600) << QRect(100, 0, 800, 600);
        // Sideways all of the frame must show, but downwards three quarters is enough: 600 * 3 / 4
        // = 450, and 1050 - 450 = 600 is the lowest top.
        QTest::newRow("below the bottom: three quarters stay") << one << QRect(100, 1000, 800, 600) << QRect(100, 600, 800, 600);
        // Both limits at once on a 1024 by 768 screen: left is 1024 - 674 = 350, and top is 768 -
        // 336 = 432, where 336 is three quarters of 448.
        QTest::newRow("off the bottom right, stored from a larger screen")
            << QList<QRect>{QRect(0, 0, 1024, 768)} << QRect(1200, 980, 674, 448) << QRect(350, 432, 674, 448);
        QTest::newRow("far up and left") << one << QRect(-1500, -300, 674, 448) << QRect(0, 0, 674, 448);
        QTest::newRow("saved under Wayland or HiDPI at -3, -30") << one << QRect(-3, -30, 680, 461) << QRect(0, 0, 680, 461);
        // The usable area need not start at zero: here it begins at y = 32, so a top of 0 would
        // lie under the panel.
        QTest::newRow("a panel across the top") << QList<QRect>{QRect(0, 32, 1920, 1018)} << QRect(100, 0, 800, 600)
                                               << QRect(100, 32, 800, 600);
        QTest::newRow("on the second screen: as it is")
            << QList<QRect>{kScreen, QRect(1920, 0, 1280, 1024)} << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
        // Only 120 pixels of the width lie on the first screen, so the second is chosen. The
        // height is cut from 1200 to 1024, and a frame cut to the full height starts at the
        // screen's top rather than keeping y = 100.
        QTest::newRow("mostly on the second screen: fitted to it")
            << QList<QRect>{kScreen, QRect(1920, 0, 1280, 1024)} << QRect(1800, 100, 1400, 1200) << QRect(1920, 0, 1280, 1024);
        // The primary is the first in the list, not the one at the origin: the frame touches
        // neither screen and goes to x = 1280, keeping its y of 200.
        QTest::newRow("on a screen that is gone: onto the primary")
            << QList<QRect>{QRect(1280, 0, 1280, 1024), QRect(0, 0, 1280, 1024)} << QRect(-3000, 200, 800, 600)
            << QRect(1280, 200, 800, 600);
    }

    void fitFrame()
    {
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(FitFrameToScreens(frame, screens), fitted);
    }

    void cascade_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QPoint>>("taken");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("nobody there") << QRect(100, 100, 800, 600) << QList<QPoint>{QPoint(500, 500)} << QPoint(100, 100);
        QTest::newRow("another copy at the same place") << QRect(100, 100, 800, 600) << QList<QPoint>{QPoint(100, 100)}
                                                       << QPoint(130, 130);
        // The match has a tolerance: (103, 96) is 3 and 4 pixels away from the frame and still
        // counts as taken. The step of 30 is made from the frame's own corner, not from the other
        // window's.
        QTest::newRow("a few pixels off counts as the same place")
            << QRect(100, 100, 800, 600) << QList<QPoint>{QPoint(103, 96)} << QPoint(130, 130);
        // The taken places are listed out of order on purpose: after the step to (130, 130) the
        // whole list has to be looked at again, or the result would stop there instead of at (160,
        // 160).
        QTest::newRow("two copies stacked") << QRect(100, 100, 800, 600) << QList<QPoint>{QPoint(130, 130), QPoint(100, 100)}
                                           << QPoint(160, 160);
        // A step would put the right edge at 1150 + 800 = 1950, past 1920, so the cascade starts
        // over from the corner.
        QTest::newRow("no room to step: the screen's corner")
            << QRect(1120, 600, 800, 600) << QList<QPoint>{QPoint(1120, 600)} << QPoint(0, 0);
        QTest::newRow("the corner taken too: a step from it")
            << QRect(1120, 600, 800, 600) << QList<QPoint>{QPoint(1120, 600), QPoint(0, 0)} << QPoint(30, 30);
    }

    void cascade()
    {
        QFETCH(QRect, frame);
        QFETCH(QList<QPoint>, taken);
        QFETCH(QPoint, placed);
        // Cascading moves the frame and leaves its size alone.
        QCOMPARE(CascadeFrame(frame, {kScreen}, taken), QRect(placed, frame.size()));
    }

    // The real window on the screen it comes up on; the frame the window system adds is not
    // known before the window is up, so the checks allow for it.
    void window_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("maximized");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("from a bigger screen") << Placement(QRect(-1500, 0, 3840, 2100)) << false;
        // Only about 50 by 40 pixels of this window would show if it were used as stored. It is
        // computed from the real screen, so the row holds at any resolution.
        QTest::newRow("off the right and bottom edges")
            << Placement(QRect(screen.right() - 50, screen.bottom() - 40, 680, 461)) << false;
        QTest::newRow("saved under Wayland at -3, -30") << Placement(QRect(-3, -30, 620, 400)) << false;
        QTest::newRow("closed maximized") << Placement(QRect(20, 20, 640, 420), true) << true;
    }

    void window()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, maximized);
        QTemporaryDir dir;
        const QString base = WriteBase(dir, stored);
        {
            // The inner block ends the window's life before conf.ini is read below, so the checks
            // see what closing saved.
            MainWindowOn windowOn(base);
            TfMain &window = windowOn.window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QRect screen = window.screen()->availableGeometry();
            const QRect frame = window.frameGeometry();
            QCOMPARE(window.isMaximized(), maximized);
            QVERIFY2(frame.width() <= screen.width() && frame.height() <= screen.height(), "larger than the screen");
            QVERIFY2(frame.top() >= screen.top() && frame.left() >= screen.left() && frame.right() <= screen.right(),
                     "the title bar is off the screen");
            // Compared in whole numbers without division: a frame 461 high needs 461 * 3 = 1383,
            // so 346 visible rows pass (1384) and 345 do not (1380).
            const QRect shown = frame.intersected(screen);
            QVERIFY2(shown.height() * 4 >= frame.height() * 3, "less than three quarters shown");
            if (maximized)
                QTRY_COMPARE(window.frameGeometry(), screen);
            window.close();
        }
        // Closed maximized, it stays so for the next start, with the place it comes back to.
        const IniFile conf(base + QStringLiteral("conf.ini"));
        // The fallback "?" makes a missing key fail the comparison instead of passing as some
        // plausible value.
        QCOMPARE(conf.readString("TfMain", "State", "?"), QByteArray(maximized ? "2" : "0"));
        if (maximized)
            QCOMPARE(conf.readString("TfMain", "Left", "?"), QByteArray("20"));
        // Nobody moved it: the stored place comes back, not the one it was fitted to here.
        for (const QString &entry : stored) {
            // Splits an entry such as Left=-1500 into the key and the value, which must come back
            // unchanged.
            const QString key = entry.section(QLatin1Char('='), 0, 0);
            QCOMPARE(conf.readString("TfMain", key.toLatin1(), "?"), entry.section(QLatin1Char('='), 1).toLatin1());
        }
        QCOMPARE(failures, QStringList());
    }

    // Under X the window is made again as the page view first shows, and the window made again
    // comes up normal: a window put up maximized is maximized once more. The user's own
    // restore is never overruled.
    void maximized_staysSo_whenTheWindowIsMadeAgain_data()
    {
        QTest::addColumn<bool>("madeAgain");
        QTest::newRow("the window made again comes up normal") << true;
        QTest::newRow("the user restores it") << false;
    }

    void maximized_staysSo_whenTheWindowIsMadeAgain()
    {
        QFETCH(bool, madeAgain);
        QTemporaryDir dir;
        MainWindowOn windowOn(WriteBase(dir, Placement(QRect(20, 20, 640, 420), true)));
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window system may maximize late. Without this wait the state change below could come
        // before the window was ever maximized.
        QTRY_VERIFY(window.isMaximized());
        if (madeAgain) {
            // Stands in for the window being made again. The change to normal that follows is the
            // same in both rows, so this event alone tells a remade window from a user's restore.
            QEvent winIdChange(QEvent::WinIdChange);
            QApplication::sendEvent(&window, &winIdChange);
        }
        window.setWindowState(Qt::WindowNoState);
        if (madeAgain)
            QTRY_VERIFY(window.isMaximized());
        QCoreApplication::processEvents(); // a maximize would be on its way now
        // madeAgain is also the expected outcome: maximized again after a remake, normal after the
        // user's restore.
        QCOMPARE(window.isMaximized(), madeAgain);
        window.close();
    }

    // Another copy's window stands where this one was left: this one comes up a step down and
    // to the right. A crashed copy's note stands for no window, and goes.
    void secondCopy_steppedPastTheFirst()
    {
        QTemporaryDir dir;
        const QString base = WriteBase(dir, Placement(QRect(60, 40, 620, 400)));
        // The test's parent process plays the other copy: it is a running process with an id
        // different from this one's.
        const WindowNotes otherCopy(WindowNotes::DefaultFolder(), ::getppid());
        otherCopy.noteWindow(QPoint(60, 40));
        const qint64 ended = EndedProcess();
        const WindowNotes crashedCopy(WindowNotes::DefaultFolder(), ended);
        // Put exactly where the new window should land, (60 + 30, 40 + 30). If this note were
        // counted, the window would step on to (120, 100).
        crashedCopy.noteWindow(QPoint(90, 70));

        MainWindowOn windowOn(base);
        TfMain &window = windowOn.window;
        // Checked before show(), so a window manager has had no chance to move the window.
        QCOMPARE(window.pos(), QPoint(90, 70));
        QVERIFY(!QFileInfo::exists(WindowNotes::DefaultFolder() + QLatin1Char('/') + QString::number(ended)));
        // Its own note, for the copies that come after it, until it closes.
        QCOMPARE(WindowNotes(WindowNotes::DefaultFolder(), ::getppid()).otherWindows(), QList<QPoint>{QPoint(90, 70)});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.close();
        // Asked as the parent process, whose own note is left out of the answer, so an empty list
        // means this window's note went when it closed.
        QCOMPARE(WindowNotes(WindowNotes::DefaultFolder(), ::getppid()).otherWindows(), QList<QPoint>());
        otherCopy.removeNote();
        // Looks at the parent of the notes folder: once the last note is removed, both levels must
        // be gone.
        QVERIFY(!QFileInfo::exists(QFileInfo(WindowNotes::DefaultFolder()).path())); // nothing left behind
        QCOMPARE(failures, QStringList());
    }

private:
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestPlacement)
#include "tst_placement.moc"
