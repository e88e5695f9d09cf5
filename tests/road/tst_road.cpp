// A user's whole road through the program, on a copy of the bundled sample base: the windows
// are built by the same start function main() uses and driven with mouse and keyboard.
// Screenshots of every step are kept in the build folder's artifacts/road/.

#include "about/aboutdialog.h"
#include "app/program.h"
#include "authoring/preview.h"
#include "authoring/editor.h"
#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "search/searchdialog.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "basefs/listing.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWebEnginePage>

using namespace Fixture;

namespace {

// kScreens is in the sample base already. kNewCategory must have no articles there, since the road
// expects its own article to be the only one in it. The question mark of kNewTitle does not reach
// the file name checked later.
const QString kScreens = QStringLiteral("Экраны");
const QString kNewCategory = QStringLiteral("Стилусы");
const QString kNewTitle = QStringLiteral("Как выбрать стилус?");
const QString kPhrase = QStringLiteral("зарядн");

// The target path is made by joining strings, so "to" must end with a slash. The function returns
// void because QVERIFY leaves with a bare return.
void copyFolder(const QString &from, const QString &to)
{
    // Only files are walked, hidden ones included; folders are made on the way to a file, so an
    // empty folder is not carried over.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so the target folder has to be fresh.
        QVERIFY(QFile::copy(source, target));
    }
}

// Turns the page's later answer into a return value by running the event loop until the callback
// has set done. After ten seconds the result is an invalid QVariant, which reads as an empty
// string, 0 or false, so the checks built on it fail.
QVariant evaluate(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

// A click on the row-th article, as the reader's hand makes it.
void clickArticle(const QObject &window, int row)
{
    // The tree is scrolled before the rectangle is asked for, because an item out of view has its
    // rectangle outside the viewport and the click would miss it.
    QTreeView *tree = Tree(window);
    const QModelIndex item = TreeItem(window, row);
    tree->scrollTo(item);
    // A long title runs on past the narrow tree's edge.
    const QRect place = tree->visualRect(item).intersected(tree->viewport()->rect());
    // visualRect() is in viewport coordinates, and the viewport, not the tree itself, receives the
    // mouse events.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
}

// Types text key by key, Cyrillic included (keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text)
{
    // The edit fields insert the text an event carries, so the key code can stay unknown.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void pick(QComboBox *box, const QString &text)
{
    // findText() gives -1 for a text that is not in the list, and the check names the text that
    // was looked for.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so it is emitted here by hand.
    emit box->activated(index);
}

// The pages whose article body (lines 17 to n - 23) holds the phrase, as a reader would find them.
QStringList pagesHolding(const QString &programFolder, const QByteArray &phrase)
{
    // An answer worked out from the files alone, to hold the program's search against. The phrase
    // is compared as bytes, so letter case counts.
    QStringList pages, found;
    FindFiles(programFolder + QStringLiteral("Articles/"), QStringLiteral("*.html"), true, pages);
    for (const QString &page : std::as_const(pages)) {
        LineList lines;
        lines.loadFromFile(page);
        // Both ends are included and lines count from 0. A page of 55 lines gives 17 to 32, which
        // takes in the title at 24 and the text at 30; below 40 lines the loop does not run at
        // all.
        for (int j = 17; j <= lines.count() - 23; ++j)
            if (lines.at(j).contains(phrase)) {
                found << page;
                // One hit is enough, and a second one would list the page twice.
                break;
            }
    }
    return found;
}

} // namespace

// The road is one long slot because each step starts from the state the step before it left: the
// history, the shown category, the filed article. The steps cannot be reordered or run apart.
class TestRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(base.isValid());
        // The slash at the end matters: paths below are made by appending to folder directly.
        folder = base.path() + QLatin1Char('/');
        copyFolder(QStringLiteral(MOBIRUM_SAMPLE_BASE "/"), folder);
        shots = QStringLiteral(MOBIRUM_ARTIFACTS_DIR "/road/");
        // Pictures of an earlier run are removed, so that the folder shows this run alone.
        QDir(shots).removeRecursively();
        QDir().mkpath(shots);
        // Set up before the program is started, so that its start is covered too; the list is
        // compared with an empty one at the very end of the road.
        CollectMessages(failures);
    }

    void wholeRoad()
    {
        Program program(folder);
        TfMain *main = program.mainWindow();
        // The dialogs are found by object name as children of the main window. They exist before
        // they are shown, which lets the road queue work for them ahead of opening them.
        auto *fSearch = main->findChild<TfSearch *>(QStringLiteral("fSearch"));
        auto *fAdd = main->findChild<TfAdd *>(QStringLiteral("fAdd"));
        auto *fAbout = main->findChild<TfAbout *>(QStringLiteral("fAbout"));
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // The start category differs from kScreens, so the pick that follows has something to
        // change.
        QCOMPARE(TreeRoot(*main), QStringLiteral("Аккумуляторы"));
        shot(main, "01-start");

        // Pick a category.
        pick(Child<QComboBox>(*main, "cbSec"), kScreens);
        QCOMPARE(TreeRoot(*main), kScreens);
        QCOMPARE(TreeArticles(*main).size(), 3);
        // The 15 articles counted here are the base for the 16 expected after one has been filed.
        QCOMPARE(main->statusText(),
                 QStringLiteral("Категорий: 5; Статей в категории: 3; Всего статей: 15."));

        // Open an article: its page shows with the stylesheet and the title picture.
        QSignalSpy loaded(Child<PageView>(*main, "text"), &QWebEngineView::loadFinished);
        // The row is found by title, so the test does not depend on the order of the tree.
        // indexOf() gives -1 for an absent title, hence the check before the click.
        const int cleaning = int(TreeArticles(*main).indexOf(QStringLiteral("Как почистить экран")));
        QVERIFY(cleaning >= 0);
        clickArticle(*main, cleaning);
        QVERIFY(loaded.wait(10000));
        // The file name is the title in Latin letters, with underscores for spaces and an
        // apostrophe for the soft sign.
        const QString firstPage = folder + QStringLiteral("Articles/Ekrany/Kak_pochistit'_ekran.html");
        QCOMPARE(Child<PageView>(*main, "text")->currentLocalPath(), firstPage);
        QVERIFY(evaluate(Child<PageView>(*main, "text"), QStringLiteral("document.body.innerText")).toString()
                    .contains(QStringLiteral("Как почистить экран")));
        // Verdana is named in the stylesheet's BODY rule, so finding it in the computed style
        // shows that the stylesheet was reached from the page.
        QVERIFY(evaluate(Child<PageView>(*main, "text"), QStringLiteral("getComputedStyle(document.body).fontFamily"))
                    .toString().contains(QStringLiteral("Verdana")));
        // A picture that failed to load has a natural width of 0; 354 is the width of the title
        // picture.
        QVERIFY(evaluate(Child<PageView>(*main, "text"), QStringLiteral("document.images[0].naturalWidth")).toInt() == 354);
        QCOMPARE(main->history(), QStringList{firstPage});
        // One page in the history leaves nothing to go back to; the button comes on with the
        // second page and goes off again after the return.
        QVERIFY(!Child<QToolButton>(*main, "btnBack")->isEnabled());
        shot(main, "02-article");

        // Follow a link to another article, and come Back.
        loaded.clear();
        // Takes the first link with the page's own protocol, which passes over web and mail links.
        // The closing "true" gives the script a plain value to return.
        evaluate(Child<PageView>(*main, "text"), QStringLiteral(
            "[...document.links].find(a => a.protocol === location.protocol).click(); true"));
        QVERIFY(loaded.wait(10000));
        // Only a change of page is asked for, so the sample article may link to whichever article
        // it likes.
        QVERIFY(Child<PageView>(*main, "text")->currentLocalPath() != firstPage);
        QCOMPARE(main->history().size(), 2);
        QVERIFY(Child<QToolButton>(*main, "btnBack")->isEnabled());
        shot(main, "03-linked-article");
        loaded.clear();
        QTest::mouseClick(Child<QToolButton>(*main, "btnBack"), Qt::LeftButton);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(Child<PageView>(*main, "text")->currentLocalPath(), firstPage);
        QVERIFY(!Child<QToolButton>(*main, "btnBack")->isEnabled());

        // Search the base through the dialog, open a result, Back to the category.
        const QStringList expected = pagesHolding(folder, cp1251(kPhrase));
        // With nothing expected, the comparisons below could pass on an empty search, and there
        // would be no first result to open.
        QVERIFY(!expected.isEmpty());
        // Queued before the dialog is opened, because trigger() returns only after the dialog has
        // closed. The timer fires inside the dialog's own event loop, does the typing there and
        // ends with the button that closes it.
        QTimer::singleShot(0, fSearch, [this, fSearch] {
            QVERIFY(fSearch->isVisible());
            auto *phrase = Child<QLineEdit>(*fSearch, "eKeyWords");
            QCOMPARE(fSearch->focusWidget(), phrase);
            typeText(phrase, kPhrase);
            shot(fSearch, "04-search-dialog");
            QTest::mouseClick(Child<QPushButton>(*fSearch, "btnOk"), Qt::LeftButton);
        });
        Child<QAction>(*main, "Action4")->trigger();
        QVERIFY(!fSearch->isVisible());
        QVERIFY(main->searchMode());
        QCOMPARE(TreeRoot(*main), QStringLiteral("Найдено"));
        QCOMPARE(TreeArticles(*main).size(), expected.size());
        // Named by its article once the titles of the base have been read.
        QTRY_VERIFY(TreeItem(*main, 0).data().toString().endsWith(QStringLiteral(" — ") + kPhrase + QStringLiteral(" №1")));
        QCOMPARE(main->statusText(), QStringLiteral("Найдено: %1.").arg(expected.size()));
        // Both lists are sorted copies, since the search and the walk over the folders may give
        // the same pages in a different order.
        QStringList foundSorted = main->foundFiles(), expectedSorted = expected;
        foundSorted.sort();
        expectedSorted.sort();
        QCOMPARE(foundSorted, expectedSorted);
        shot(main, "05-search-results");

        loaded.clear();
        clickArticle(*main, 0);
        QVERIFY(loaded.wait(10000));
        // Row 0 of the tree stands for the first entry of foundFiles(), so the two orders must
        // stay in step.
        QCOMPARE(Child<PageView>(*main, "text")->currentLocalPath(), main->foundFiles().first());
        shot(main, "06-search-result-page");
        // From a search result Back leaves the search altogether and restores the category chosen
        // before it, both in the tree and in the box.
        QTest::mouseClick(Child<QToolButton>(*main, "btnBack"), Qt::LeftButton);
        QVERIFY(!main->searchMode());
        QCOMPARE(TreeRoot(*main), kScreens);
        // currentCategory() holds cp1251 bytes while the box holds Unicode text, so each is
        // compared in its own form.
        QCOMPARE(main->currentCategory(), cp1251(kScreens));
        QCOMPARE(Child<QComboBox>(*main, "cbSec")->currentText(), kScreens);

        // Write an article and file it into a new category.
        fAdd->askText = [](const QString &caption, const QString &, const QString &, bool &ok) {
            // Takes the place of the input box. The question with this caption is answered with
            // the new category; a question with another caption gets ok set to false and an empty
            // string, as if cancelled.
            ok = caption == QStringLiteral("Ввод имени файла");
            return ok ? kNewCategory : QString();
        };
        // As with the search dialog, the whole session in the editor is queued first and runs
        // while trigger() is waiting.
        QTimer::singleShot(0, fAdd, [this, fAdd] {
            typeText(Child<QLineEdit>(*fAdd, "eTitle"), kNewTitle);
            typeText(Child<QPlainTextEdit>(*fAdd, "text"), QStringLiteral("Стилус нужен для резистивных экранов."));
            QTest::mouseClick(Child<QToolButton>(*fAdd, "SpeedButton3"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(*fAdd, "btnCreate"), Qt::LeftButton);
            // Writing becomes possible only once the page has been created, so Create has to come
            // before Preview and Write.
            QVERIFY(Child<QPushButton>(*fAdd, "btnWrite")->isEnabled());
            shot(fAdd, "07-editor");
            // The preview: the page as readers will see it, before filing.
            QTest::mouseClick(Child<QPushButton>(*fAdd, "btnPreview"), Qt::LeftButton);
            QVERIFY(fAdd->preview());
            // The preview loads in its own time and no spy watches it, so the page is asked again
            // and again until it is complete and its title picture has its real width.
            QTRY_VERIFY_WITH_TIMEOUT(evaluate(Child<PageView>(*fAdd->preview(), "text"), QStringLiteral(
                                         "document.readyState == 'complete' && document.images.length > 0 && "
                                         "document.images[0].naturalWidth == 354")).toBool(), 20000);
            QVERIFY(evaluate(Child<PageView>(*fAdd->preview(), "text"), QStringLiteral("document.body.innerText")).toString()
                        .contains(kNewTitle));
            shot(fAdd->preview(), "07-preview");
            fAdd->preview()->close();
            QTest::mouseClick(Child<QPushButton>(*fAdd, "btnWrite"), Qt::LeftButton);
            // Empty fields and a disabled Write button are the sign that the article was filed and
            // the editor is ready for the next one.
            QVERIFY(Child<QLineEdit>(*fAdd, "eTitle")->text().isEmpty());
            QVERIFY(!Child<QPushButton>(*fAdd, "btnWrite")->isEnabled());
            shot(fAdd, "07-editor-filed");
            // Closing the editor lets the waiting trigger() return, and the road goes on below.
            fAdd->close();
        });
        Child<QAction>(*main, "Action5")->trigger();
        QVERIFY(!fAdd->isVisible());

        const QString page = folder + QStringLiteral("Articles/Stilusy/Kak_vybrat'_stilus.html");
        LineList written;
        written.loadFromFile(page);
        QCOMPARE(written.at(24), cp1251(kNewTitle));
        QCOMPARE(written.at(30), cp1251(QStringLiteral("Стилус нужен для резистивных экранов.<br>")));
        // The category's file bears its plain name without an extension, and has a section for the
        // article. The default "-" would show that the key is absent; the stored path uses
        // backslashes and starts from the program folder.
        QCOMPARE(IniFile(folder + QStringLiteral("Category/") + kNewCategory)
                     .readString(cp1251(kNewTitle), "path", "-"),
                 QByteArray("Articles\\Stilusy\\Kak_vybrat'_stilus.html"));
        // Hidden entries are asked for because the lock's name starts with a dot, which hides it
        // on Unix. An exact list also catches a working file left behind.
        QStringList leftInProgramFolder = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        leftInProgramFolder.sort();
        // The filing lock stays beside the base's folders; the working copies were never here.
        QCOMPARE(leftInProgramFolder, (QStringList{QStringLiteral(".~mobirum-filing.lock"), QStringLiteral("Articles"),
                                                   QStringLiteral("Category"), QStringLiteral("conf.ini")}));
        // Closing the editor showed the category just filed into, with the lists read again.
        QVERIFY(Child<QComboBox>(*main, "cbSec")->findText(kNewCategory) >= 0);
        QCOMPARE(main->totalArticles(), 16);
        QCOMPARE(main->currentCategory(), cp1251(kNewCategory));
        QCOMPARE(Child<QComboBox>(*main, "cbSec")->currentText(), kNewCategory);

        // Open the new article.
        QCOMPARE(TreeArticles(*main), QStringList{kNewTitle});
        loaded.clear();
        // The category was just shown to hold a single article, so row 0 is the new one.
        clickArticle(*main, 0);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(Child<PageView>(*main, "text")->currentLocalPath(), page);
        QVERIFY(evaluate(Child<PageView>(*main, "text"), QStringLiteral("document.body.innerText")).toString().contains(kNewTitle));
        // The page lies in a folder made during this run, and its relative address must still lead
        // to the base's stylesheet.
        QVERIFY(evaluate(Child<PageView>(*main, "text"), QStringLiteral("getComputedStyle(document.body).fontFamily"))
                    .toString().contains(QStringLiteral("Verdana")));
        shot(main, "08-new-article");

        // About.
        QTimer::singleShot(0, fAbout, [this, fAbout] {
            QVERIFY(fAbout->isVisible());
            QCOMPARE(Child<QLabel>(*fAbout, "lblCaption")->text(), QStringLiteral("Мобирум shell v1.07 final"));
            QCOMPARE(Child<QLabel>(*fAbout, "lblBaseVer")->text(), QStringLiteral("Версия базы: 1.0\r\n"));
            shot(fAbout, "09-about");
            QTest::mouseClick(Child<QPushButton>(*fAbout, "btnClose"), Qt::LeftButton);
        });
        Child<QAction>(*main, "Action3")->trigger();
        QVERIFY(!fAbout->isVisible());

        // Close: the shown category and the placement are remembered, the working folder goes.
        const QString workDir = main->GetWorkDir();
        // The working folder's path was taken while the window was open, since closing removes the
        // folder and the check needs to know where it was.
        main->close();
        const IniFile conf(folder + QStringLiteral("conf.ini"));
        QCOMPARE(conf.readString("DB", "last", "-"), cp1251(kNewCategory));
        // Only the presence of a width is checked, as the window system has a say in its value.
        QVERIFY(conf.readString("TfMain", "Width", "-") != "-");
        QVERIFY(!QFileInfo::exists(workDir));
        QCOMPARE(failures, QStringList());
    }

private:
    void shot(QWidget *window, const char *name)
    {
        window->grab().save(shots + QString::fromLatin1(name) + QStringLiteral(".png"));
    }

    // Removes the copied base when the test object is destroyed, so the sample itself is not
    // written to.
    QTemporaryDir base;
    QString folder;
    QString shots;
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestRoad)

#include "tst_road.moc"
