// The page view and the files it shows: web links handed to the system, the files the view may
// read, the working folder gone or with a Cyrillic path, an error box while a page opens, and
// pages that cannot be written.

#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/smallfs.h"
#include "common/standinopener.h"
#include "common/windows.h"
#include "pages/pageviewtest.h"
#include "basefs/basefilecalls.h"
#include "format/workdir.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/stat.h>

using namespace Fixture;

class TestPageFiles : public PageViewTest
{
    Q_OBJECT

private slots:
    void view_webLinks_goToTheSystemBrowser();
    void view_servesOnlyTheBaseAndTheWorkingFolder_data();
    void view_servesOnlyTheBaseAndTheWorkingFolder();
    void view_workingFolderGone_comesBackBeforeThePage_data();
    void view_workingFolderGone_comesBackBeforeThePage();
    void view_workingFolderWithCyrillicPath_pagesStillStyled();
    void view_errorBoxDuringNavigation_pageStillLoads();
    void view_pageThatCannotBeWritten_showsStyledWithoutError_data();
    void view_pageThatCannotBeWritten_showsStyledWithoutError();
};

void TestPageFiles::view_webLinks_goToTheSystemBrowser()
{
    makeWindow();
    clickTitle(QStringLiteral("web"));
    clickLink(QStringLiteral("#news"));
    QCOMPARE(Child<QStatusBar>(*FWindow, "Status")->currentMessage(), QStringLiteral("http://mobirum.example/news"));
    QTRY_COMPARE(StandInOpener::Opened(), QStringList{QStringLiteral("http://mobirum.example/news")});
    clickLink(QStringLiteral("#mail"));
    QTRY_COMPARE(StandInOpener::Opened().size(), 2);
    QCOMPARE(StandInOpener::Opened().at(1), QStringLiteral("mailto:avtor@mobirum.example"));
    clickLink(QStringLiteral("a[target]")); // the credit line's project link, for a new window
    QTRY_COMPARE(StandInOpener::Opened().size(), 3);
    QCOMPARE(QUrl(StandInOpener::Opened().at(2)).scheme(), QStringLiteral("http"));

    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("web")));
    QVERIFY(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Новости")));
    QCOMPARE(historyNames(), QStringList{QStringLiteral("web")});

    // A link the system has no program for gets a word instead of nothing.
    StandInOpener::Answer(3);
    clickLink(QStringLiteral("#news"));
    QTRY_COMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.at(0).contains(QStringLiteral("http://mobirum.example/news")), qPrintable(FErrors.at(0)));
    QCOMPARE(StandInOpener::Opened().size(), 4);
}

// In place of a page it cannot show the view shows a page of the program's own that names it,
// and that is all.
void TestPageFiles::view_servesOnlyTheBaseAndTheWorkingFolder_data()
{
    QTest::addColumn<QString>("where"); // "outside", "link", "missing"
    QTest::addColumn<QString>("notice");
    QTest::newRow("a page outside the base and the working folder") << QStringLiteral("outside")
                                                                    << QStringLiteral("Страница вне базы");
    QTest::newRow("a link in the base to a page outside") << QStringLiteral("link") << QStringLiteral("Страница вне базы");
    QTest::newRow("a missing page") << QStringLiteral("missing") << QStringLiteral("Страница не найдена");
    QTest::newRow("a FIFO named like a page") << QStringLiteral("fifo") << QStringLiteral("Страница не найдена");
    QTest::newRow("a page linked to /dev/zero") << QStringLiteral("zero") << QStringLiteral("Страница не найдена");
    QTest::newRow("the base gone with its stick") << QStringLiteral("pulled") << QStringLiteral("База недоступна");
    QTest::newRow("an 8.3 alias two pages of a copy may have had")
        << QStringLiteral("alias") << QStringLiteral("Короткое имя неоднозначно");
}

void TestPageFiles::view_servesOnlyTheBaseAndTheWorkingFolder()
{
    QFETCH(QString, where);
    QFETCH(QString, notice);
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
    } else if (where == QLatin1String("alias")) {
        writeBytes(FBase + QStringLiteral("Articles/Tel/Kak_pochistit'_ekran.html"), QByteArrayLiteral("<html>SECRET</html>"));
        writeBytes(FBase + QStringLiteral("Articles/Tel/Kak_pochinit'_zaryadku.html"), QByteArrayLiteral("<html>SECRET</html>"));
        address = FBase + QStringLiteral("Articles/Tel/KAK_PO~1.HTM");
    } else if (where == QLatin1String("zero")) {
        address = FBase + QStringLiteral("Articles/Tel/zero.html");
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), address));
    }
    makeWindow();
    const QString pulled = QDir::cleanPath(FBase) + QStringLiteral("-pulled");
    if (where == QLatin1String("pulled")) {
        address = FBase + QStringLiteral("Articles/Tel/gone.html");
        QVERIFY(QDir().rename(FBase, pulled));
    }
    const auto plugBack = qScopeGuard([&] {
        if (where == QLatin1String("pulled"))
            QDir().rename(pulled, FBase);
    });

    QSignalSpy loaded(Child<PageView>(*FWindow, "text"), &QWebEngineView::loadFinished);
    Child<PageView>(*FWindow, "text")->navigate(address);
    waitForLoad(loaded);
    const QString shown = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.documentElement.innerText")).toString();
    QVERIFY(!shown.contains(QStringLiteral("SECRET")));
    QVERIFY2(shown.contains(notice), qPrintable(shown));
    QVERIFY2(shown.contains(address), qPrintable(shown));
    QCOMPARE(FErrors, QStringList()); // the page alone says it, no box besides
}

// A second copy of the program removes the working folder when it closes: before the click,
// or even between the page's preparation and the engine's request for the stylesheet.
void TestPageFiles::view_workingFolderGone_comesBackBeforeThePage_data()
{
    QTest::addColumn<QString>("removed"); // a file name, or empty for the whole folder
    QTest::addColumn<bool>("afterPreparation");
    QTest::newRow("the whole folder, before the click") << QString() << false;
    QTest::newRow("the stylesheet alone, before the click") << QStringLiteral("css.css") << false;
    QTest::newRow("the whole folder, once the page is prepared") << QString() << true;
}

void TestPageFiles::view_workingFolderGone_comesBackBeforeThePage()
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
        Child<PageView>(*FWindow, "text")->beforeNavigate = [remove, report = Child<PageView>(*FWindow, "text")->beforeNavigate](const QString &address) {
            report(address);
            remove();
        };
    } else {
        remove();
    }

    clickTitle(QStringLiteral("a"));
    QVERIFY(PageResourcesPresent(workDir));
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// The page's addresses are the folder's path; characters outside plain ASCII must survive the
// code page 1251 page and the view's URL handling.
void TestPageFiles::view_workingFolderWithCyrillicPath_pagesStillStyled()
{
    const QString runtime = FRuntime->path() + QStringLiteral("/Рабочая папка #1");
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, kOwnerOnly);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    makeWindow();
    QVERIFY(FWindow->GetWorkDir().startsWith(runtime));

    clickTitle(QStringLiteral("a"));
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
}

// The box comes up inside the engine's before-navigation call; the page loads once it is closed.
void TestPageFiles::view_errorBoxDuringNavigation_pageStillLoads()
{
    SetMessageSink({});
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
    QCOMPARE(Child<PageView>(*FWindow, "text")->currentLocalPath(), page(QStringLiteral("short")));
    const QString shown = Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.body.innerText")).toString();
    QVERIFY2(shown.contains(QStringLiteral("Коротко")), qPrintable(shown));
    QVERIFY(FWindow->history().isEmpty());
}

// A base on a CD or a write-protected stick, a full disk, a page the user may not write: the
// page on disk stays as it is, and the view shows it prepared all the same.
void TestPageFiles::view_pageThatCannotBeWritten_showsStyledWithoutError_data()
{
    QTest::addColumn<QString>("why"); // "read-only", "full", "no permission"
    QTest::newRow("a read-only file system") << QStringLiteral("read-only");
    QTest::newRow("a full disk") << QStringLiteral("full");
    QTest::newRow("no permission to replace the page") << QStringLiteral("no permission");
}

void TestPageFiles::view_pageThatCannotBeWritten_showsStyledWithoutError()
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
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString(),
             kStyledFontSize);
    QCOMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt(), 354);
    QCOMPARE(historyNames(), QStringList{QStringLiteral("a")});
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
    QCOMPARE(readBytes(page(QStringLiteral("a"))), onDisk);
}

MOBIRUM_GUI_TEST_MAIN(TestPageFiles)
#include "tst_pageview_files.moc"
