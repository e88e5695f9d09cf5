// The About window's content, and the order in which the program's windows come into being.

#include "about/aboutdialog.h"
#include "app/program.h"
#include "authoring/editor.h"
#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "search/searchdialog.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Fixture;

// Each test builds a small base in a temporary folder, creates the real windows on it and reads
// their widgets by object name. Messages the program reports end up in failures, so a test can
// demand silence or one particular message.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test runs init before every data row, so each row starts with an empty list and sees
        // only its own messages.
        CollectMessages(failures);
        failures.clear();
    }
    // Runs after a failed row too, so the sink never outlasts the row that set it.
    void cleanup() { SetMessageSink({}); }

    void baseVersion_data()
    {
        QTest::addColumn<QString>("versionFile"); // "-" for no file
        QTest::addColumn<QString>("shown");
        // The line end is part of the text shown: a first line keeps its CR LF, and a last line
        // without one gains it. Only the placeholder for an absent file stands without a line end.
        QTest::newRow("no version file") << QStringLiteral("-") << QStringLiteral("Версия базы: <неизвестно>");
        QTest::newRow("one line 0.01") << QStringLiteral("0.01\r\n") << QStringLiteral("Версия базы: 0.01\r\n");
        QTest::newRow("the first line only")
            << QStringLiteral("1.2\r\nбета") << QStringLiteral("Версия базы: 1.2\r\n");
        QTest::newRow("a last line without its line end") << QStringLiteral("бета 2") << QStringLiteral("Версия базы: бета 2\r\n");
    }

    // The window is never shown here: the label must be filled by the time the constructor
    // returns.
    void baseVersion()
    {
        QFETCH(QString, versionFile);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        // The text is stored as cp1251 bytes, so the Cyrillic row also checks the decoding. For
        // "-" nothing is written, not even the Articles folder.
        if (versionFile != QStringLiteral("-"))
            writeBytes(dir.filePath(QStringLiteral("Articles/version.txt")), cp1251(versionFile));
        BaseController controller(dir.path());
        TfAbout about(&controller, QStringLiteral("caption"));
        QCOMPARE(Child<QLabel>(about, "lblBaseVer")->text(), shown);
        // An absent version file is an ordinary case, so the "-" row expects no message either.
        QCOMPARE(failures, QStringList());
    }

    void content_isFixedAtCreation()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath(QStringLiteral("Articles/version.txt")), "0.01\r\n");
        BaseController controller(dir.path());
        TfAbout about(&controller, QStringLiteral("Мобирум shell v1.07 final"));
        // The file changes after the window is created and before it is shown. The label must
        // still say 0.01 below, which proves that showing the window does not read the file again.
        writeBytes(dir.filePath(QStringLiteral("Articles/version.txt")), "0.02\r\n");
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));

        QCOMPARE(about.windowTitle(), QStringLiteral("О программе..."));
        QCOMPARE(about.minimumSize(), about.maximumSize()); // fixed
        QCOMPARE(Child<QLabel>(about, "lblCaption")->text(), QStringLiteral("Мобирум shell v1.07 final"));
        QCOMPARE(Child<QLabel>(about, "lblBaseVer")->text(), QStringLiteral("Версия базы: 0.01\r\n"));
        // Only the beginning and the end of the long warning are compared, so its middle can
        // change without failing this test.
        QVERIFY(Child<QLabel>(about, "lblAttention")->text().startsWith(QStringLiteral("ВНИМАНИЕ!\nВСЕ, ЧТО ВЫ БУДЕТЕ ДЕЛАТЬ")));
        QVERIFY(Child<QLabel>(about, "lblAttention")->text().endsWith(QStringLiteral("НЕ НЕСУТ ОТВЕТСТВЕННОСТИ ЗА СОДЕЕННОЕ ВАМИ!")));
        QCOMPARE(Child<QPushButton>(about, "btnClose")->text(), QStringLiteral("Закрыть"));
        // The icon is drawn into the header at 10, 5: that pixel is no longer the blank background.
        const QImage header = Child<QLabel>(about, "Image")->pixmap().toImage();
        QCOMPARE(header.width(), about.width()); // a strip across the window
        bool iconDrawn = false;
        // Scans the 32 by 32 pixels from (10, 5), with pixel (0, 0) standing for the background.
        // One differing pixel is enough, because an icon may be transparent at its edges.
        for (int y = 5; y < 37 && !iconDrawn; ++y)
            for (int x = 10; x < 42 && !iconDrawn; ++x)
                iconDrawn = header.pixelColor(x, y) != header.pixelColor(0, 0);
        QVERIFY(iconDrawn);
        // The window lives on the stack, so the button has to hide it and must not delete it.
        QTest::mouseClick(Child<QPushButton>(about, "btnClose"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    void start_createsFourWindowsInOrder_othersHidden()
    {
        QTemporaryDir dir;
        writeLines(dir.filePath(QStringLiteral("Category/Телефоны")), {QStringLiteral("[Один]")});
        writeLines(dir.filePath(QStringLiteral("Category/Аккумуляторы")), {QStringLiteral("[Два]")});
        // The saved category is deliberately not the one a first start picks, which is
        // Аккумуляторы. Finding Телефоны current below therefore proves that conf.ini was read.
        writeLines(dir.filePath(QStringLiteral("conf.ini")), {QStringLiteral("[DB]"), QStringLiteral("last=Телефоны")});
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("mobirum")); // ASCII for X
        QCOMPARE(ProgramTitle(), QStringLiteral("Мобирум"));
        const QList<QSize> iconSizes = QApplication::windowIcon().availableSizes();
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            QVERIFY2(iconSizes.contains(QSize(size, size)), qPrintable(QString::number(size)));

        // Declared outside the block so that they outlive Program. A QPointer turns null when its
        // object is destroyed, which lets the check after the block show that the three dialogs
        // went with the program.
        QPointer<QDialog> about, search, editor;
        {
            Program program(dir.path());
            TfMain *main = program.mainWindow();
            about = main->findChild<TfAbout *>(QStringLiteral("fAbout"));
            search = main->findChild<TfSearch *>(QStringLiteral("fSearch"));
            editor = main->findChild<TfAdd *>(QStringLiteral("fAdd"));
            QVERIFY(about && search && editor);
            // children() holds objects in the order they were added to the parent, so the dialogs
            // picked from it come out in order of creation. The main window has other children
            // too, hence the filter.
            QList<QObject *> dialogs;
            for (QObject *child : main->children())
                if (child == about || child == search || child == editor)
                    dialogs << child;
            QCOMPARE(dialogs, (QList<QObject *>{about, search, editor}));
            QCOMPARE(Child<QLabel>(*about, "lblCaption")->text(), TfMain::ProgramCaption());
            QCOMPARE(main->currentCategory(), cp1251(QStringLiteral("Телефоны")));
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main));
            // Checked only once the main window is on screen, since showing a parent must not
            // bring up its dialogs.
            QVERIFY(!about->isVisible() && !search->isVisible() && !editor->isVisible());
            main->close();
        }
        QVERIFY(!about && !search && !editor);
        QCOMPARE(failures, QStringList());
    }

    // Odd files in place of conf.ini and the version file: the start neither hangs nor reads
    // without end; what cannot be read is reported once, naming the file.
    void start_withOddFiles_comesUpAtOnce_data()
    {
        QTest::addColumn<QString>("file");  // relative to the program folder
        QTest::addColumn<QString>("oddity"); // "fifo", "zero" (a link to /dev/zero), "huge"
        QTest::addColumn<QString>("version");
        QTest::newRow("a FIFO version file") << QStringLiteral("Articles/version.txt") << QStringLiteral("fifo")
                                             << QStringLiteral("Версия базы: <неизвестно>");
        QTest::newRow("a version file linked to /dev/zero") << QStringLiteral("Articles/version.txt")
                                                            << QStringLiteral("zero") << QStringLiteral("Версия базы: <неизвестно>");
        // The first line is good and only what follows is huge, so the version is still shown and
        // no message is expected.
        QTest::newRow("a 10 MB version file") << QStringLiteral("Articles/version.txt") << QStringLiteral("huge")
                                              << QStringLiteral("Версия базы: 0.01\r\n");
        // The conf.ini rows leave the version file intact, so the label still shows 0.01.
        QTest::newRow("a FIFO conf.ini") << QStringLiteral("conf.ini") << QStringLiteral("fifo")
                                         << QStringLiteral("Версия базы: 0.01\r\n");
        QTest::newRow("conf.ini linked to /dev/zero") << QStringLiteral("conf.ini") << QStringLiteral("zero")
                                                      << QStringLiteral("Версия базы: 0.01\r\n");
    }

    void start_withOddFiles_comesUpAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(QString, oddity);
        QFETCH(QString, version);
        QTemporaryDir dir;
        // A complete, valid base comes first; then just one file is replaced, so any difference in
        // the outcome is due to that file.
        writeLines(dir.filePath(QStringLiteral("Category/Телефоны")), {QStringLiteral("[Один]")});
        writeLines(dir.filePath(QStringLiteral("Category/Аккумуляторы")), {QStringLiteral("[Два]")});
        writeLines(dir.filePath(QStringLiteral("conf.ini")), {QStringLiteral("[DB]"), QStringLiteral("last=Телефоны")});
        writeBytes(dir.filePath(QStringLiteral("Articles/version.txt")), "0.01\r\n");
        const QString path = dir.filePath(file);
        // The ordinary file has to go first: neither mkfifo nor QFile::link replaces an existing
        // path.
        QFile::remove(path);
        // Opening a FIFO for plain reading blocks until a writer comes, and /dev/zero never
        // reaches an end, so a careless read would hang here or grow without limit.
        if (oddity == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (oddity == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            writeBytes(path, "0.01\r\n" + QByteArray(10 * 1024 * 1024, 'x'));
        const bool reported = oddity != QLatin1String("huge");

        Program program(dir.path());
        TfMain *main = program.mainWindow();
        QCOMPARE(Child<QLabel>(*main, "lblBaseVer")->text(), version);
        // Exactly one message: a second report of the same file fails the test just as silence
        // would.
        QCOMPARE(failures.size(), reported ? 1 : 0);
        if (reported)
            QVERIFY2(failures.first().contains(QDir::toNativeSeparators(path)), qPrintable(failures.first()));
        if (file == QLatin1String("conf.ini")) // not read: the first category, as at a first start
            QCOMPARE(main->currentCategory(), cp1251(QStringLiteral("Аккумуляторы")));
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // isFile() follows links, so it is false for the FIFO and for the link to /dev/zero. Had
        // closing put an ordinary file in their place, isFile() would be true and isSymLink()
        // false, and the check below would fail.
        main->close();
        // Not replaced at close: what is there is no settings file of the program's.
        if (oddity != QLatin1String("huge"))
            QVERIFY(!QFileInfo(path).isFile() || QFileInfo(path).isSymLink());
    }

private:
    // Filled while a row runs and emptied by init; a member, so that init and the tests share it.
    QStringList failures;
};

// The class has Q_OBJECT in a .cpp file, so the generated .moc must be included after it for its
// meta-object code to be compiled.
MOBIRUM_GUI_TEST_MAIN(TestAbout)
#include "tst_about.moc"
