// The windows and their base folder: the message in a folder that holds no base, "Открыть базу…",
// and the termination signals, which close the windows as "Выход" does.

#include "about/aboutdialog.h"
#include "app/program.h"
#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "core/basefolder.h"
#include "basefs/codepage.h"
#include "format/inifile.h"
#include "format/workdir.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <csignal>

using namespace Fixture;

namespace {

// Returns the folder with a closing slash, the form in which programFolder() is compared below.
// With an empty name the base is made in the temporary folder itself.
QString MakeBase(const QTemporaryDir &dir, const QString &name, const QString &category)
{
    const QString folder = dir.path() + QLatin1Char('/') + name + QLatin1Char('/');
    writeLines(folder + QStringLiteral("Category/") + category,
               {QStringLiteral("[Статья]"), QStringLiteral("path=Articles\\A\\a.html")});
    writeLines(folder + QStringLiteral("Articles/A/a.html"), templatePage(QStringLiteral("Статья"), {}));
    // Makes the given category the last one used, so a window opened on this base starts with it.
    writeLines(folder + QStringLiteral("conf.ini"), {QStringLiteral("[DB]"), QStringLiteral("last=") + category});
    return folder;
}

// Counts folders and hidden entries as well as files, so an empty list means that nothing at all
// was left in the folder.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Reads conf.ini afresh from the disk, so it sees what a window wrote on closing. The value comes
// back as stored bytes, which is why callers compare names through ToCp1251; "(none)" tells a
// missing key from an empty one. The folder must end with a slash.
QByteArray ConfValue(const QString &folder, const char *section, const char *key)
{
    return IniFile(folder + QStringLiteral("conf.ini")).readString(section, key, "(none)");
}

} // namespace

// Drives real windows, either a single main window through MainWindowOn or a whole Program where
// the base has to be switched. Messages that would stop the test in a box are gathered in
// failures, so most tests end by checking that list, and a refusal is recognised by its one entry.
// init() and cleanup() give each test fresh settings and no program left from the one before.
class TestBaseWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    void init()
    {
        // Emptied before the messages are directed to it, so each test, and each row of a table,
        // counts its own messages.
        failures.clear();
        CollectMessages(failures);
        // Remembered and recent folders would otherwise carry over:
        // openBase_ofAFolderWithoutBase_isRefused expects no remembered folder, and
        // recentBases_lastFive_missingGreyed_pickedOneOpens an exact list.
        QFile::remove(UserSettingsFile());
    }
    void cleanup()
    {
        SetMessageSink({});
        // A failed check returns from the test at once, so the program is ended here and not at
        // the end of each test.
        program.reset();
    }

    void folderWithoutBase_saysSoInThePagesPlace_andStaysUntouched()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Документы/");
        QDir().mkpath(folder);
        {
            // The inner block ends the window's life before the folder is looked at, so anything
            // written while it closes would be found too.
            MainWindowOn windowOn(folder);
            TfMain &window = windowOn.window;
            window.show();
            QVERIFY(Child<QLabel>(window, "lblNoBase"));
            QVERIFY(Child<QLabel>(window, "lblNoBase")->isVisible());
            QVERIFY(!Child<PageView>(window, "text")->isVisible());
            const QString message = Child<QLabel>(window, "lblNoBase")->text();
            // The message has to name the folder, here without its closing slash, the three things
            // that make up a base, and the menu command that leads out of the situation.
            for (const QString &part : {dir.path() + QStringLiteral("/Документы"), QStringLiteral("Category"),
                                        QStringLiteral("Articles"), QStringLiteral("conf.ini"),
                                        QStringLiteral("«Открыть базу…»")})
                QVERIFY2(message.contains(part), qPrintable(part));
            // The text of a failed file access must not reach the user in place of the
            // explanation.
            QVERIFY(!message.contains(QStringLiteral("not found")));
            QCOMPARE(TreeRoots(window), 0);
            QCOMPARE(Child<QComboBox>(window, "cbSec")->currentText(), QString());
            QCOMPARE(window.statusText(), QStringLiteral("Нет базы."));
            window.close();
        }
        QCOMPARE(EntriesOf(folder), QStringList()); // no conf.ini left in someone's folder
        QCOMPARE(failures, QStringList());
    }

    // A stick pulled under the open base: the page's place says the base is not reachable, not
    // that the folder holds no base.
    void baseGoneAway_saysItIsNotReachable()
    {
        QTemporaryDir dir;
        const QString stick = dir.path() + QStringLiteral("/stick");
        QVERIFY(QDir().mkpath(stick));
        // The base lies one level below the folder that plays the stick, so that renaming the
        // stick makes the whole path of the base vanish at once while its contents stay intact.
        QTemporaryDir base(stick + QStringLiteral("/XXXXXX"));
        MakeBase(base, QString(), QStringLiteral("Прошивка"));
        MainWindowOn windowOn(base.path());
        TfMain &window = windowOn.window;
        window.show();
        // Shows that the base was really open before it goes away; without this the message below
        // could come from a base that never loaded.
        QCOMPARE(TreeRoots(window), 1);

        QVERIFY(QDir().rename(stick, dir.path() + QStringLiteral("/away")));
        // The same three steps, in the same order, as in
        // baseAppearingInTheFolder_replacesTheMessage: the last category, the list, then the page.
        // Here they run into a path that is gone.
        window.ReadLastCategory();
        window.LoadCategories();
        window.ShowCategory();
        QVERIFY(Child<QLabel>(window, "lblNoBase")->isVisible());
        const QString message = Child<QLabel>(window, "lblNoBase")->text();
        // Both halves matter: a vanished path also holds no Category folder, so it could easily be
        // reported as a folder without a base.
        QVERIFY2(message.contains(QStringLiteral("База недоступна")) && !message.contains(QStringLiteral("Здесь нет базы")),
                 qPrintable(message));
        QCOMPARE(window.statusText(), QStringLiteral("База недоступна."));
        // Put back before closing, since closing writes to conf.ini in the base, and so that the
        // temporary folder is found under its own path when it is removed.
        QVERIFY(QDir().rename(dir.path() + QStringLiteral("/away"), stick));
        window.close();
    }

    // Filing the first article makes a base of the folder; the editor's reload then shows it.
    void baseAppearingInTheFolder_replacesTheMessage()
    {
        QTemporaryDir dir;
        MainWindowOn windowOn(dir.path());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(Child<QLabel>(window, "lblNoBase")->isVisible());

        // The empty name puts the base right into the folder that the window already has open.
        MakeBase(dir, QString(), QStringLiteral("Прошивка"));
        window.ReadLastCategory();
        window.LoadCategories();
        window.ShowCategory();

        QVERIFY(!Child<QLabel>(window, "lblNoBase")->isVisible());
        QVERIFY(Child<PageView>(window, "text")->isVisible());
        QCOMPARE(TreeRoot(window), QStringLiteral("Прошивка"));
        QCOMPARE(TreeArticleCount(window), 1);
        window.close();
        // The slash is added because ConfValue joins the file name directly to the folder.
        QCOMPARE(ConfValue(dir.path() + QLatin1Char('/'), "DB", "last"), ToCp1251(QStringLiteral("Прошивка")));
    }

    void openBase_closesLikeExit_opensTheOtherBase_andRemembersIt()
    {
        QTemporaryDir dir;
        const QString first = MakeBase(dir, QStringLiteral("first"), QStringLiteral("Аккумуляторы"));
        const QString second = MakeBase(dir, QStringLiteral("stick base"), QStringLiteral("Прошивка"));
        program = std::make_unique<Program>(first);
        program->mainWindow()->show();
        QAction *openBase = Child<QAction>(*program->mainWindow(), "Action6");
        QCOMPARE(openBase->text(), QStringLiteral("&Открыть базу…"));
        QVERIFY(Child<QMenu>(*program->mainWindow(), "menuBase")->actions().contains(openBase));
        QString offered;
        // Stands in for the folder dialog, which would wait for a user. It notes the folder the
        // dialog would start in and answers with the second base.
        program->mainWindow()->chooseBaseFolder = [&](const QString &start) {
            offered = start;
            return second;
        };

        openBase->trigger();

        // The switch happens later, from the event loop, so the check is repeated until it holds.
        // The window is asked for anew each time, because the program has another one after the
        // switch.
        QTRY_COMPARE(program->mainWindow()->programFolder(), second);
        QCOMPARE(offered, dir.path()); // the folder beside the first base
        QVERIFY(program->mainWindow()->isVisible());
        QCOMPARE(program->mainWindow()->currentCategory(), ToCp1251(QStringLiteral("Прошивка")));
        // MakeBase writes no such key, so finding it proves that the first window went through its
        // normal closing and saved its settings.
        QCOMPARE(ConfValue(first, "TfMain", "Version"), QByteArray("1")); // the first base was closed
        QCOMPARE(RememberedBaseFolder(), second);
        // The work folder must be usable for the new base after the window of the first has
        // closed.
        QVERIFY(PageResourcesPresent(WorkDir()));
        QCOMPARE(failures, QStringList());
    }

    void openBase_ofAFolderWithoutBase_isRefused()
    {
        QTemporaryDir dir;
        const QString base = MakeBase(dir, QStringLiteral("base"), QStringLiteral("Аккумуляторы"));
        const QString empty = dir.path() + QStringLiteral("/empty");
        QDir().mkpath(empty);
        program = std::make_unique<Program>(base);
        TfMain *window = program->mainWindow();
        // Answers with an existing folder that holds no base, so the refusal has to come from
        // looking inside it.
        window->chooseBaseFolder = [&](const QString &) { return empty; };

        Child<QAction>(*window, "Action6")->trigger();
        QCoreApplication::processEvents(); // a switch would be on its way now

        // The same window object, not just the same base: the refusal comes before anything is
        // closed.
        QCOMPARE(program->mainWindow(), window);
        QCOMPARE(window->programFolder(), base);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.at(0).contains(empty), qPrintable(failures.at(0)));
        // Neither the refused folder nor the base that the program was started on counts as a
        // choice by the user.
        QCOMPARE(RememberedBaseFolder(), QString());
        QCOMPARE(EntriesOf(empty), QStringList());
    }

    // Two copies on two bases are told apart by the caption's end; About keeps the program's.
    void caption_endsWithTheBasesFolderName()
    {
        QTemporaryDir dir;
        program = std::make_unique<Program>(MakeBase(dir, QStringLiteral("База"), QStringLiteral("Прошивка")));
        QCOMPARE(program->mainWindow()->windowTitle(), QStringLiteral("Мобирум shell v1.07 final — База"));
        QCOMPARE(Child<QLabel>(*program->mainWindow(), "lblCaption")->text(), QStringLiteral("Мобирум shell v1.07 final"));

        // The user's own base lies in a folder named "base" that the user never chose.
        QTemporaryDir data;
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        // Runs before the temporary data folder is deleted. The program is ended first, while the
        // variable still points to its base, and then the variable gets its former value back.
        const auto restore = qScopeGuard([&] { program.reset(); qputenv("XDG_DATA_HOME", dataHome); });
        QVERIFY(QDir().mkpath(data.path() + QStringLiteral("/mobirum")));
        // The slash in the name puts the base at mobirum/base below the data folder.
        const QString own = MakeBase(data, QStringLiteral("mobirum/base"), QStringLiteral("Прошивка"));
        // Makes sure that the base just made is the one the program takes for the user's own;
        // otherwise the caption below would be tested on an ordinary folder. Both paths are
        // cleaned so that a closing slash makes no difference.
        QCOMPARE(QDir::cleanPath(own), QDir::cleanPath(UserBaseFolder()));
        program = std::make_unique<Program>(own);
        QCOMPARE(program->mainWindow()->windowTitle(), QStringLiteral("Мобирум shell v1.07 final — Моя база"));
    }

    // The last five bases opened, the newest first, kept in the user's settings; the open one
    // ticked, one whose folder is gone greyed; picking one opens it, and Ctrl+O asks for a folder.
    void recentBases_lastFive_missingGreyed_pickedOneOpens()
    {
        QTemporaryDir dir;
        QStringList bases;
        for (int i = 1; i <= 7; ++i)
            bases << MakeBase(dir, QStringLiteral("база %1").arg(i), QStringLiteral("Прошивка"));
        // Adds the bases with index 0 to 5, oldest first; starting the program on index 6 adds the
        // seventh. With room for five, the list is then 6, 5, 4, 3, 2, and the first two bases
        // have dropped out.
        for (int i = 0; i < 6; ++i)
            AddRecentBaseFolder(bases.at(i));
        program = std::make_unique<Program>(bases.at(6));
        QVERIFY(QDir(bases.at(3)).removeRecursively()); // its stick is not plugged in
        TfMain *window = program->mainWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        auto *menu = Child<QMenu>(*window, "menuRecentBases");
        QVERIFY(Child<QMenu>(*window, "menuBase")->actions().contains(menu->menuAction()));
        // The entries are read after the menu has been popped up, so the test sees what a user
        // would see on opening it. popup() returns at once, where exec() would wait for a choice.
        menu->popup(QPoint());
        QList<QAction *> items = menu->actions();
        menu->hide();
        QStringList shown;
        // Text, tick and greyed state are put into one string per entry, so that a single
        // comparison covers them all and a failure shows the whole entry.
        for (const QAction *item : std::as_const(items))
            shown << item->text() + (item->isChecked() ? QStringLiteral(" ✓") : QString())
                         + (item->isEnabled() ? QString() : QStringLiteral(" (серым)"));
        const auto line = [&](int number, int base) {
            // The ampersand makes the digit the key that picks the entry. The path is shown
            // without its closing slash.
            return QStringLiteral("&%1 %2").arg(number).arg(QDir::cleanPath(bases.at(base)));
        };
        QCOMPARE(shown, (QStringList{line(1, 6) + QStringLiteral(" ✓"), line(2, 5), line(3, 4),
                                     line(4, 3) + QStringLiteral(" (серым)"), line(5, 2)}));

        // The third entry is the base with index 4. Picking it moves it to the front without
        // listing it twice, and the others keep their order: 4, 6, 5, 3, 2. The missing base keeps
        // its place as well.
        items.at(2)->trigger();
        QTRY_COMPARE(program->mainWindow()->programFolder(), bases.at(4));
        QCOMPARE(RememberedBaseFolder(), bases.at(4));
        QCOMPARE(RecentBaseFolders(), (QStringList{bases.at(4), bases.at(6), bases.at(5), bases.at(3), bases.at(2)}));

        // The pointer taken earlier belongs to the window of the base that was closed, so it is
        // fetched again.
        window = program->mainWindow();
        window->show();
        // The key press below is meant for a shortcut, and shortcuts work in the active window.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QString offered;
        // An empty answer means that the dialog was cancelled, so nothing is switched and no
        // message appears.
        window->chooseBaseFolder = [&](const QString &start) {
            offered = start;
            return QString();
        };
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(offered, dir.path());
        QCOMPARE(failures, QStringList());
    }

    // A folder dragged from a file manager onto the window opens as with "Открыть базу…", with
    // the same refusal of a folder that holds no base; other things dragged are not taken, and
    // the drop is never a move (the file manager would remove the folder).
    void droppedFolder_opensLikeOpenBase_data()
    {
        QTest::addColumn<QString>("dropped"); // base, empty folder, file, two bases
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a base folder") << "base" << true << true;
        // The first word picks what is dragged and the ending " page" picks where it is dropped;
        // without the ending the drop goes to the tree.
        QTest::newRow("a base folder onto the page") << "base page" << true << true;
        // The drag is accepted although nothing opens: whether the folder holds a base is settled
        // at the drop, where a message can explain the refusal.
        QTest::newRow("a folder without a base: refused with a message") << "empty" << true << false;
        QTest::newRow("a file: not taken") << "file" << false << false;
        QTest::newRow("two base folders: not taken") << "two" << false << false;
    }

    void droppedFolder_opensLikeOpenBase()
    {
        QFETCH(QString, dropped);
        QFETCH(bool, taken);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString first = MakeBase(dir, QStringLiteral("first"), QStringLiteral("Аккумуляторы"));
        const QString second = MakeBase(dir, QStringLiteral("вторая база"), QStringLiteral("Прошивка"));
        const QString empty = dir.path() + QStringLiteral("/empty/");
        QDir().mkpath(empty);
        const QMap<QString, QList<QUrl>> urls{
            {QStringLiteral("base"), {QUrl::fromLocalFile(second)}},
            {QStringLiteral("empty"), {QUrl::fromLocalFile(empty)}},
            {QStringLiteral("file"), {QUrl::fromLocalFile(second + QStringLiteral("conf.ini"))}},
            {QStringLiteral("two"), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}}};
        program = std::make_unique<Program>(first);
        TfMain *window = program->mainWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QMimeData data;
        const bool ontoPage = dropped.endsWith(QLatin1String(" page"));
        // Takes the part before the first space, so "base page" and "base" drag the same folder.
        data.setUrls(urls.value(dropped.section(QLatin1Char(' '), 0, 0)));
        QWidget *page = Child<QWidget>(*window, "text");
        // Where the page has a focus proxy, the events go to that inner widget rather than to the
        // view around it, so the row shows that a drop there reaches the window too.
        QWidget *target = ontoPage ? (page->focusProxy() ? page->focusProxy() : page) : Child<QWidget>(*window, "tree");
        const QPoint at(10, 10);

        // Offers both copying and moving, as a file manager may, so that the window has to settle
        // on copying by itself.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QCOMPARE(enter.isAccepted(), taken);
        if (taken)
            QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent even when the drag was not accepted, so the rows for a file and for two folders
        // also show that the drop itself does nothing.
        QApplication::sendEvent(target, &drop);

        if (opens) {
            QTRY_COMPARE(program->mainWindow()->programFolder(), second);
            QCOMPARE(RememberedBaseFolder(), second);
            QCOMPARE(failures, QStringList());
            return;
        }
        QCoreApplication::processEvents(); // a switch would be on its way now
        QCOMPARE(program->mainWindow(), window);
        QCOMPARE(window->programFolder(), first);
        // A folder without a base gives one message; a file or two folders are passed over in
        // silence.
        QCOMPARE(failures.size(), dropped == QStringLiteral("empty") ? 1 : 0);
        if (!failures.isEmpty())
            QVERIFY2(failures.at(0).contains(QDir::toNativeSeparators(empty.chopped(1))), qPrintable(failures.at(0)));
    }

    // The stick of the remembered base is not plugged in: the box names both folders, and its
    // button opens the folder dialog; the choice stays until another is made.
    void chosenBaseUnavailable_saysSo_andOffersToChooseAgain()
    {
        QTemporaryDir dir;
        const QString base = MakeBase(dir, QStringLiteral("base"), QStringLiteral("Аккумуляторы"));
        // This folder is never made, which is how a stick that is not plugged in looks to the
        // program.
        const QString stick = dir.path() + QStringLiteral("/stick/База");
        RememberBaseFolder(stick);
        program = std::make_unique<Program>(base);
        TfMain *fMain = program->mainWindow();
        fMain->show();
        int asked = 0;
        // Counts the calls and answers as a cancelled dialog, so the remembered choice has no
        // reason to change.
        fMain->chooseBaseFolder = [&](const QString &) { ++asked; return QString(); };

        fMain->ShowChosenBaseUnavailable(stick + QLatin1Char('/'));

        auto *box = fMain->findChild<QMessageBox *>(QStringLiteral("boxChosenBaseUnavailable"));
        QVERIFY(box);
        // The call above returns while the box is still to appear, so its showing is waited for.
        // It does not block the test the way a box run with exec() would.
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Выбранная база «%1» недоступна. Открыта «%2».")
                                  .arg(stick, QDir::cleanPath(base)));
        QPushButton *choose = nullptr;
        // The button is found by its role, so the test does not depend on its label.
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                choose = qobject_cast<QPushButton *>(button);
        QVERIFY(choose);
        choose->click();
        QCOMPARE(asked, 1);
        QTRY_VERIFY(!fMain->findChild<QMessageBox *>(QStringLiteral("boxChosenBaseUnavailable")));
        // The dialog was cancelled, so the unavailable folder is still the remembered one and can
        // be tried again at the next start.
        QCOMPARE(RememberedBaseFolder(), stick + QLatin1Char('/'));
        QCOMPARE(failures, QStringList());
    }

    // The About window is up when the signal comes: it closes, then the main window as by "Выход".
    void terminationSignal_closesTheModalWindowThenTheMainWindow()
    {
        QTemporaryDir dir;
        const QString base = MakeBase(dir, QStringLiteral("base"), QStringLiteral("Аккумуляторы"));
        program = std::make_unique<Program>(base);
        TfMain *window = program->mainWindow();
        window->show();
        CloseOnTerminationSignals();
        // Checked while the program runs, so that the missing folder at the end means it was
        // removed and not that it never existed.
        QVERIFY(QFileInfo::exists(ExistingWorkDir()));

        auto *about = window->findChild<QDialog *>(QStringLiteral("fAbout"));
        // The timer is queued here and fires once exec() runs the event loop, so the signal
        // arrives while the About window is open and blocks the main window.
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        bool leftOpen = false; // the window stays up: ends the test instead of hanging it
        // Tied to the About window, so the timer goes away with it. After ten seconds it closes
        // the window itself and sets the flag, which turns a hang into a failed check.
        QTimer::singleShot(10000, about, [&] { leftOpen = true; about->reject(); });
        about->exec();

        QVERIFY(!leftOpen);
        // The main window may close after exec() has returned, so the check is repeated while
        // events are handled.
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(TerminationRequested());
        QCOMPARE(ConfValue(base, "DB", "last"), ToCp1251(QStringLiteral("Аккумуляторы")));
        // The key is absent from a fresh base, so it shows that the signal led to the normal
        // closing with its saving, not to a sudden end of the process.
        QCOMPARE(ConfValue(base, "TfMain", "Version"), QByteArray("1"));
        QVERIFY(!QFileInfo::exists(ExistingWorkDir()));
        QCOMPARE(failures, QStringList());
    }

private:
    // Held here and not in the tests, so that cleanup() can end the program however a test was
    // left.
    std::unique_ptr<Program> program;
    QTemporaryDir config;
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestBaseWindow)
#include "tst_basewindow.moc"
