// The windows and their base folder: the message in a folder that holds no base, "Открыть базу…",
// and the termination signals, which close the windows as "Выход" does.

#include "about/uabout.h"
#include "app/program.h"
#include "browser/unit1.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "storage/basefolder.h"
#include "storage/codepage.h"
#include "storage/inifile.h"
#include "storage/workdir.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>

using namespace Fixture;

namespace {

QString MakeBase(const QTemporaryDir &dir, const QString &name, const QString &category)
{
    const QString folder = dir.path() + QLatin1Char('/') + name + QLatin1Char('/');
    writeLines(folder + QStringLiteral("Category/") + category,
               {QStringLiteral("[Статья]"), QStringLiteral("path=Articles\\A\\a.html")});
    writeLines(folder + QStringLiteral("Articles/A/a.html"), templatePage(QStringLiteral("Статья"), {}));
    writeLines(folder + QStringLiteral("conf.ini"), {QStringLiteral("[DB]"), QStringLiteral("last=") + category});
    return folder;
}

QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QByteArray ConfValue(const QString &folder, const char *section, const char *key)
{
    return IniFile(folder + QStringLiteral("conf.ini")).readString(section, key, "(none)");
}

} // namespace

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
        failures.clear();
        CollectMessages(failures);
        QFile::remove(UserSettingsFile());
    }
    void cleanup()
    {
        SetMessageSink({});
        program.reset();
    }

    void folderWithoutBase_saysSoInThePagesPlace_andStaysUntouched()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Документы/");
        QDir().mkpath(folder);
        {
            MainWindowOn windowOn(folder);
            TfMain &window = windowOn.window;
            window.show();
            QVERIFY(Child<QLabel>(window, "lblNoBase"));
            QVERIFY(Child<QLabel>(window, "lblNoBase")->isVisible());
            QVERIFY(!Child<PageView>(window, "text")->isVisible());
            const QString message = Child<QLabel>(window, "lblNoBase")->text();
            for (const QString &part : {dir.path() + QStringLiteral("/Документы"), QStringLiteral("Category"),
                                        QStringLiteral("Articles"), QStringLiteral("conf.ini"),
                                        QStringLiteral("«Открыть базу…»")})
                QVERIFY2(message.contains(part), qPrintable(part));
            QVERIFY(!message.contains(QStringLiteral("not found")));
            QCOMPARE(Child<QTreeWidget>(window, "tree")->topLevelItemCount(), 0);
            QCOMPARE(Child<QComboBox>(window, "cbSec")->currentText(), QString());
            QCOMPARE(window.statusText(), QStringLiteral("Нет базы."));
            window.close();
        }
        QCOMPARE(EntriesOf(folder), QStringList()); // no conf.ini left in someone's folder
        QCOMPARE(failures, QStringList());
    }

    // Filing the first article makes a base of the folder; the editor's reload then shows it.
    void baseAppearingInTheFolder_replacesTheMessage()
    {
        QTemporaryDir dir;
        MainWindowOn windowOn(dir.path());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(Child<QLabel>(window, "lblNoBase")->isVisible());

        MakeBase(dir, QString(), QStringLiteral("Прошивка"));
        window.ReadLastCategory();
        window.LoadCategories();
        window.ShowCategory();

        QVERIFY(!Child<QLabel>(window, "lblNoBase")->isVisible());
        QVERIFY(Child<PageView>(window, "text")->isVisible());
        QCOMPARE(Child<QTreeWidget>(window, "tree")->topLevelItem(0)->text(0), QStringLiteral("Прошивка"));
        QCOMPARE(Child<QTreeWidget>(window, "tree")->topLevelItem(0)->childCount(), 1);
        window.close();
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
        QVERIFY(Child<QMenu>(*program->mainWindow(), "menuService")->actions().contains(openBase));
        QString offered;
        program->mainWindow()->chooseBaseFolder = [&](const QString &start) {
            offered = start;
            return second;
        };

        openBase->trigger();

        QTRY_COMPARE(program->mainWindow()->programFolder(), second);
        QCOMPARE(offered, dir.path()); // the folder beside the first base
        QVERIFY(program->mainWindow()->isVisible());
        QCOMPARE(program->mainWindow()->currentCategory(), ToCp1251(QStringLiteral("Прошивка")));
        QCOMPARE(ConfValue(first, "TfMain", "Version"), QByteArray("1")); // the first base was closed
        QCOMPARE(RememberedBaseFolder(), second);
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
        window->chooseBaseFolder = [&](const QString &) { return empty; };

        Child<QAction>(*window, "Action6")->trigger();
        QCoreApplication::processEvents(); // a switch would be on its way now

        QCOMPARE(program->mainWindow(), window);
        QCOMPARE(window->programFolder(), base);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.at(0).contains(empty), qPrintable(failures.at(0)));
        QCOMPARE(RememberedBaseFolder(), QString());
        QCOMPARE(EntriesOf(empty), QStringList());
    }

    // The stick of the remembered base is not plugged in: the box names both folders, and its
    // button opens the folder dialog; the choice stays until another is made.
    void chosenBaseUnavailable_saysSo_andOffersToChooseAgain()
    {
        QTemporaryDir dir;
        const QString base = MakeBase(dir, QStringLiteral("base"), QStringLiteral("Аккумуляторы"));
        const QString stick = dir.path() + QStringLiteral("/stick/База");
        RememberBaseFolder(stick);
        program = std::make_unique<Program>(base);
        TfMain *fMain = program->mainWindow();
        fMain->show();
        int asked = 0;
        fMain->chooseBaseFolder = [&](const QString &) { ++asked; return QString(); };

        fMain->ShowChosenBaseUnavailable(stick + QLatin1Char('/'));

        auto *box = fMain->findChild<QMessageBox *>(QStringLiteral("boxChosenBaseUnavailable"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Выбранная база «%1» недоступна. Открыта «%2».")
                                  .arg(stick, QDir::cleanPath(base)));
        QPushButton *choose = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                choose = qobject_cast<QPushButton *>(button);
        QVERIFY(choose);
        choose->click();
        QCOMPARE(asked, 1);
        QTRY_VERIFY(!fMain->findChild<QMessageBox *>(QStringLiteral("boxChosenBaseUnavailable")));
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
        QVERIFY(QFileInfo::exists(ExistingWorkDir()));

        auto *about = window->findChild<QDialog *>(QStringLiteral("fAbout"));
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        bool leftOpen = false; // the window stays up: ends the test instead of hanging it
        QTimer::singleShot(10000, about, [&] { leftOpen = true; about->reject(); });
        about->exec();

        QVERIFY(!leftOpen);
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(TerminationRequested());
        QCOMPARE(ConfValue(base, "DB", "last"), ToCp1251(QStringLiteral("Аккумуляторы")));
        QCOMPARE(ConfValue(base, "TfMain", "Version"), QByteArray("1"));
        QVERIFY(!QFileInfo::exists(ExistingWorkDir()));
        QCOMPARE(failures, QStringList());
    }

private:
    std::unique_ptr<Program> program;
    QTemporaryDir config;
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestBaseWindow)
#include "tst_basewindow.moc"
