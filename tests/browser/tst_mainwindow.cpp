// The main window on small fixture bases: start, the category list and tree, the count line,
// the drop-down, tree clicks and the close.

#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/smallfs.h"
#include "common/windows.h"
#include "basefs/basefilecalls.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "basefs/leftovers.h"
#include "widgets/messagebox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

#include <memory>

#include <sys/stat.h>

using namespace Fixture;

namespace {

// «Аккумуляторы» comes before «Телефоны» by the alphabet, so a start that remembers «Телефоны» can
// be told from one that falls back on the first category of the list.
const QString kPhones = QStringLiteral("Телефоны");
const QString kBatteries = QStringLiteral("Аккумуляторы");

using Base = TemporaryBase;

// Four categories, 57 pages; "Телефоны" holds three titles.
void makeFourCategoryBase(Base &base)
{
    // The relative path serves as the page's title too; these tests look at paths and counts, not
    // at what the pages say.
    const auto page = [&base](const QString &relative) { base.page(relative, relative); };
    // The third title has no path= line: it counts as an article all the same, and its path comes
    // out as Articles/template.html.
    base.category(kPhones, {QStringLiteral("[Как почистить экран]"),
                            QStringLiteral("path=Articles\\Telefony\\Kak_pochistit'_ekran.html"),
                            QStringLiteral("[Прошивка]"), QStringLiteral("path=Articles\\Telefony\\Proshivka.html"),
                            QStringLiteral("[Без пути]")});
    // Zaryadka.html is not written below, so this category has a title without a page. The total
    // counts page files, not titles.
    base.category(kBatteries, {QStringLiteral("[Зарядка]"), QStringLiteral("path=Articles\\Akk\\Zaryadka.html")});
    base.category(QStringLiteral("Экраны"), {});
    QDir().mkpath(base.path(QStringLiteral("Category/Аксессуары"))); // a folder counts too
    page(QStringLiteral("Articles/Telefony/Kak_pochistit'_ekran.html"));
    page(QStringLiteral("Articles/Telefony/Proshivka.html"));
    // These 55 and the two pages of Telefony make the 57 the count line is checked for. They lie
    // one folder deeper, so the count has to go down into subfolders.
    for (int i = 0; i < 55; ++i)
        page(QStringLiteral("Articles/Akk/deep/page%1.html").arg(i));
    // Neither of these two is counted: the extension has to be .html in small letters. Were they
    // taken, the total would be 59.
    page(QStringLiteral("Articles/Akk/NOT_COUNTED.HTML"));
    page(QStringLiteral("Articles/Akk/not_counted.htm"));
}

QRect RectIn(const QWidget &window, const QWidget *control)
{
    // Mapped to the window's coordinates, controls that sit in different parents can be compared
    // with each other.
    return QRect(control->mapTo(&window, QPoint()), control->size());
}

// How far a control stands from each edge of the window.
QMargins MarginsIn(const QWidget &window, const QWidget *control)
{
    const QRect placed = RectIn(window, control);
    // QRect::right() is left + width - 1, hence the - 1 here. In a window 700 wide, a control at
    // 200 with width 500 has right() 699 and a margin of 700 - 699 - 1 = 0.
    return {placed.left(), placed.top(), window.width() - placed.right() - 1, window.height() - placed.bottom() - 1};
}

// Chooses a category as the user does in the drop-down. Setting the index that is already current
// changes nothing in a combo box, so cbSecClick is called by hand and picking the same category
// again still goes through the window's handler.
void pick(TfMain &window, const QString &category)
{
    const int index = Child<QComboBox>(window, "cbSec")->findText(category);
    QVERIFY2(index >= 0, qPrintable(category));
    Child<QComboBox>(window, "cbSec")->setCurrentIndex(index);
    window.cbSecClick();
}

} // namespace

// Each test that needs a window writes its base first and then opens the window with MainWindowOn,
// because the window reads conf.ini and the category while it is being made. Messages to the user
// land in failures, which most tests compare with an empty list at the end.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so failures holds the messages of the present one
    // alone.
    void init()
    {
        failures.clear();
        CollectMessages(failures);
    }
    // Runs after a failed test as well, so the sink that fills failures does not outlive the test
    // it was set for.
    void cleanup() { SetMessageSink({}); }

    // The first category of the list, with its titles and the count line, instead of an empty
    // "<not found>".
    void firstStart_withoutSettings_showsTheFirstCategoryAndWritesIt()
    {
        Base base;
        makeFourCategoryBase(base);
        {
            // The inner block ends the window's life before conf.ini is read, as the end of a run
            // would.
            MainWindowOn windowOn(base.folder());
            TfMain &window = windowOn.window;
            // The window keeps the category name as cp1251 bytes, the way the base stores it,
            // while the tree and the drop-down show it as Unicode.
            QCOMPARE(window.currentCategory(), ToCp1251(kBatteries));
            QCOMPARE(TreeRoots(window), 1);
            QCOMPARE(TreeRoot(window), kBatteries);
            QCOMPARE(TreeArticles(window), QStringList{QStringLiteral("Зарядка")});
            QCOMPARE(Child<QComboBox>(window, "cbSec")->currentText(), kBatteries);
            // The four categories include the folder «Аксессуары».
            QCOMPARE(window.statusText(), QStringLiteral("Категорий: 4; Статей в категории: 1; Всего статей: 57."));
            QVERIFY(!Tree(window)->selectionModel()->hasSelection()); // no page shown, none marked
            QVERIFY(!Child<QToolButton>(window, "btnBack")->isEnabled());
            QVERIFY2(window.windowTitle().startsWith(QStringLiteral("Мобирум shell v1.07 final — ")),
                     qPrintable(window.windowTitle()));
            window.close();
        }
        QCOMPARE(base.confValue("DB", "last"), ToCp1251(kBatteries));
        QCOMPARE(failures, QStringList());
    }

    // The store of the pages' text is made or checked in the background: the status line says
    // how far, and says nothing once it is done.
    void storeProgress_shownInTheStatusLineUntilDone()
    {
        Base base;
        makeFourCategoryBase(base);
        MainWindowOn windowOn(base.folder());
        auto *panel = Child<QLabel>(windowOn.window, "StorePanel");
        // The signal is emitted by hand, so the texts do not depend on how fast the real store
        // gets on: 250 of 1000 gives 25 %.
        emit windowOn.controller.storeProgress(BodyStore::State::Checking, 250, 1000);
        // The window is not shown in this test, so isVisible() would be false for any child.
        // isHidden() tells whether the label itself was hidden.
        QVERIFY(!panel->isHidden());
        QCOMPARE(panel->text(), QStringLiteral("Проверка поиска по тексту: 25 %"));
        // With a total of 0 there is no percentage to work out, so the text for this state goes
        // without one.
        emit windowOn.controller.storeProgress(BodyStore::State::Building, 0, 0);
        QCOMPARE(panel->text(), QStringLiteral("Подготовка поиска по тексту…"));
        emit windowOn.controller.storeProgress(BodyStore::State::Current, 1000, 1000);
        QVERIFY(panel->isHidden());
        QCOMPARE(failures, QStringList());
    }

    // The category named by last= in conf.ini is shown at the start. Titles, paths and counts are
    // each checked, since the window gives them out separately and they have to agree: the path at
    // index i belongs to the title at index i.
    void remembered_category_showsTitlesPathsAndCountLine()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;

        QCOMPARE(window.categoryCount(), 4);
        QCOMPARE(window.totalArticles(), 57);
        QCOMPARE(window.articleCount(), 3);
        QCOMPARE(window.statusText(),
                 QStringLiteral("Категорий: 4; Статей в категории: 3; Всего статей: 57."));
        QCOMPARE(TreeRoot(window), kPhones);
        QCOMPARE(TreeArticles(window),
                 QStringList({QStringLiteral("Как почистить экран"), QStringLiteral("Прошивка"),
                              QStringLiteral("Без пути")}));
        QCOMPARE(window.articlePaths(),
                 QStringList({base.path(QStringLiteral("Articles/Telefony/Kak_pochistit'_ekran.html")),
                              base.path(QStringLiteral("Articles/Telefony/Proshivka.html")),
                              base.path(QStringLiteral("Articles/template.html"))}));
        // The current index is where the keyboard stands in the tree, which is not the same as a
        // selected row; the first start above checks that nothing is selected.
        QCOMPARE(Tree(window)->currentIndex(), TreeItem(window, 0));
        QStringList items;
        for (int i = 0; i < Child<QComboBox>(window, "cbSec")->count(); ++i)
            items << Child<QComboBox>(window, "cbSec")->itemText(i);
        // The drop-down's order is not the matter here, so both lists are sorted before they are
        // compared.
        items.sort();
        QStringList expected{kBatteries, QStringLiteral("Аксессуары"), kPhones, QStringLiteral("Экраны")};
        expected.sort();
        QCOMPARE(items, expected);
    }

    // Each row gives the raw lines of a category file, the titles the tree must show and, in the
    // same order, the path each title must get.
    void titleLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("paths"); // in the base
        // The second line holds a "[" and a "]" too, so it makes a second title, "x". No section
        // [x] exists to give it a path, so it gets the template, while «Чехол» still reads its own
        // path whole, brackets and all.
        QTest::newRow("a path with brackets is a title line too")
            << QStringList{QStringLiteral("[Чехол]"), QStringLiteral("path=Articles\\A\\[x].html")}
            << QStringList{QStringLiteral("Чехол"), QStringLiteral("x")}
            << QStringList{QStringLiteral("Articles/A/[x].html"), QStringLiteral("Articles/template.html")};
        // The line has both brackets but nothing that could be cut out between them. It still
        // counts as one article, with an empty title.
        QTest::newRow("a ] before the [ gives an empty title")
            << QStringList{QStringLiteral("]odd[")} << QStringList{QString()}
            << QStringList{QStringLiteral("Articles/template.html")};
        // Sections are looked up without regard to case, Cyrillic letters included, and the first
        // match wins. «ДУБЛЬ» therefore finds the section «Дубль» and gets first.html, and
        // second.html is not reached by any title.
        QTest::newRow("two sections of one title both get the first path")
            << QStringList{QStringLiteral("[Дубль]"), QStringLiteral("path=first.html"),
                           QStringLiteral("[ДУБЛЬ]"), QStringLiteral("path=second.html")}
            << QStringList{QStringLiteral("Дубль"), QStringLiteral("ДУБЛЬ")}
            << QStringList{QStringLiteral("first.html"), QStringLiteral("first.html")};
        // No line has brackets, so the category is empty, and that is not an error: no message is
        // expected.
        QTest::newRow("not an INI file at all")
            << QStringList{QStringLiteral("Просто текст"), QStringLiteral("без разделов")} << QStringList{}
            << QStringList{};
    }

    // Title lines are taken from the text of the file and paths by looking the title up as an INI
    // section. The rows show where the two ways of reading meet, so a change to either can break
    // them.
    void titleLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, paths);
        Base base;
        base.category(kPhones, lines);
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        QCOMPARE(TreeArticles(window), titles);
        for (QString &path : paths)
            path = base.path(path);
        QCOMPARE(window.articlePaths(), paths);
        // No page is written here, so the total is 0 whatever the number of titles.
        QCOMPARE(window.statusText(),
                 QStringLiteral("Категорий: 1; Статей в категории: %1; Всего статей: 0.").arg(titles.size()));
        QCOMPARE(failures, QStringList());
    }

    // Picking a category starts afresh: new titles, an empty history and no search mode. Back must
    // not lead into pages of the category left behind.
    void pickingCategory_reloadsClearsHistoryAndEndsSearchMode()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        // The window is told of a navigation directly, without loading the page, which gives the
        // history one entry for the pick to clear.
        window.textBeforeNavigate2(base.path(QStringLiteral("Articles/Telefony/Proshivka.html")));
        QCOMPARE(window.history().size(), 1);

        pick(window, kBatteries);
        QCOMPARE(window.currentCategory(), ToCp1251(kBatteries));
        QCOMPARE(TreeArticles(window), QStringList{QStringLiteral("Зарядка")});
        QCOMPARE(Child<QComboBox>(window, "cbSec")->currentText(), kBatteries);
        QVERIFY(window.history().isEmpty());
        QVERIFY(!window.searchMode());

        pick(window, kBatteries); // the current one again: reloaded, history cleared
        QCOMPARE(TreeArticles(window), QStringList{QStringLiteral("Зарядка")});

        pick(window, QStringLiteral("Аксессуары")); // a folder: an empty category
        QCOMPARE(TreeArticleCount(window), 0);
        QCOMPARE(window.articleCount(), 0);
    }

    // The tree brings a long category's titles in as the reader goes down; End and typing a
    // title's first letters reach every one of them, the last too.
    void longCategory_endAndTypingReachTheLastTitle_data()
    {
        QTest::addColumn<QString>("keys"); // "End", or text typed
        QTest::newRow("End") << QStringLiteral("End");
        QTest::newRow("typed") << QStringLiteral("Пос");
    }

    // Both ways of reaching the last title must bring in the rows not yet loaded; looking at the
    // loaded ones alone would stop at the end of a batch.
    void longCategory_endAndTypingReachTheLastTitle()
    {
        QFETCH(QString, keys);
        Base base;
        QStringList lines;
        // Two full batches and five titles more, so the last title lies in the third batch.
        const int titles = 2 * ArticleListModel::kBatch + 5;
        // The loop makes titles - 1 numbered names and the line after it adds the last one, which
        // therefore stands in row titles - 1.
        for (int i = 0; i + 1 < titles; ++i)
            lines << QStringLiteral("[Статья %1]").arg(i);
        lines << QStringLiteral("[Последняя]");
        base.category(kPhones, lines);
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        // Shown and exposed first, so that the tree has its real size and can take the keyboard
        // focus.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTreeView *tree = Tree(window);
        tree->setFocus();
        if (keys == QLatin1String("End")) {
            QTest::keyClick(tree, Qt::Key_End);
        } else {
            // A Cyrillic letter has no named Qt key, and the tree searches by the text of the
            // event, so the letter goes as text with Key_unknown. The letters arrive one by one
            // and add up to «Пос», as they do when typed quickly.
            for (const QChar c : keys)
                QTest::sendKeyEvent(QTest::Click, tree, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Последняя"));
        QCOMPARE(tree->currentIndex().row(), titles - 1);
    }

    // The drop-down has an edit line, but it is not a place to type a name: after a keystroke the
    // text must be the current category's again, and the category itself must not change.
    void typingIntoDropDown_restoresCurrentName()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        QTest::keyClick(Child<QComboBox>(window, "cbSec")->lineEdit(), Qt::Key_A);
        QCOMPARE(Child<QComboBox>(window, "cbSec")->currentText(), kPhones);
        QCOMPARE(window.currentCategory(), ToCp1251(kPhones));
    }

    // A click on the category's own row, given as -1 to SelectInTree, opens the first of its
    // articles.
    void clickOnRoot_opensFirstArticle()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        SelectInTree(window, -1);
        window.treeClick();
        // The page is opened through the event loop, so the history is waited for rather than read
        // at once.
        QTRY_COMPARE(window.history(),
                 QStringList{base.path(QStringLiteral("Articles/Telefony/Kak_pochistit'_ekran.html"))});
        // The history's single entry is the page now shown, which leaves nothing to go back to.
        QVERIFY(!Child<QToolButton>(window, "btnBack")->isEnabled());
    }

    // The stored path climbs out of the base with "..". The click throws before any navigation
    // begins, so the history has to stay empty.
    void storedPathOutsideProgramFolder_isRefused()
    {
        Base base;
        base.category(kPhones, {QStringLiteral("[Чужой]"), QStringLiteral("path=..\\..\\etc\\passwd")});
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        SelectInTree(window, 0);
        QVERIFY_THROWS_EXCEPTION(StorageError, window.treeClick());
        QVERIFY(window.history().isEmpty());
    }

    // The remembered name, joined to the Category folder, would lead back to the existing file of
    // «Телефоны». It must still show nothing: a category is taken by its plain name, not by a path
    // that happens to reach it.
    void rememberedNameThatIsAPath_isAnEmptyCategory()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(QStringLiteral("../Category/") + kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        QCOMPARE(window.articleCount(), 0);
        QCOMPARE(TreeArticleCount(window), 0);
        QCOMPARE(failures, QStringList());
    }

    // The tree of a category it cannot show is empty: the count line says why instead of keeping
    // the counts of the category shown before. A ':' is a name of its own on Linux.
    void categoryNotShown_saidInTheCountLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        // Five categories in every row: the four of the fixture and «Вопросы: ответы», which the
        // test adds.
        QTest::newRow("last= names a missing category")
            << QStringLiteral("Нет такой") << QStringLiteral("Категорий: 5; категории «Нет такой» нет.");
        QTest::newRow("a path in place of a name")
            << QStringLiteral("../Category/Телефоны")
            << QStringLiteral("Категорий: 5; категорию «../Category/Телефоны» не показать: такого имени у файла "
                              "категории быть не может.");
        // The other side of the rule: a colon does not make the name unfit, so the category is
        // shown with its one article.
        QTest::newRow("a category named with «:», made on Linux")
            << QStringLiteral("Вопросы: ответы") << QStringLiteral("Категорий: 5; Статей в категории: 1; Всего статей: 57.");
    }

    // Asks for the category in both ways a name can come in, through ShowCategoryNamed in an open
    // window and through last= at a start, and expects the same count line from both.
    void categoryNotShown_saidInTheCountLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, status);
        Base base;
        makeFourCategoryBase(base);
        base.category(QStringLiteral("Вопросы: ответы"),
                      {QStringLiteral("[Как почистить экран]"), QStringLiteral("path=Articles\\Telefony\\Kak_pochistit'_ekran.html")});
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        // Three articles are on show before the change, so a count or a tree row kept from
        // «Телефоны» would be noticed below.
        QCOMPARE(window.articleCount(), 3);
        window.ShowCategoryNamed(ToCp1251(name));
        QCOMPARE(window.statusText(), status);
        QCOMPARE(TreeArticleCount(window), window.articleCount());
        QCOMPARE(failures, QStringList());

        base.conf(name); // the same at the next start, from last=
        MainWindowOn again(base.folder());
        QCOMPARE(again.window.statusText(), status);
    }

    // expectedFailures is the number of messages up to the moment the window is on screen. A
    // conf.ini that cannot be read is told to the user; a broken category file or a missing folder
    // is not.
    void brokenBase_windowStillComesUp_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<int>("expectedFailures");
        QTest::newRow("no Category folder") << QStringLiteral("no-category") << 0;
        QTest::newRow("no Articles folder") << QStringLiteral("no-articles") << 0;
        QTest::newRow("binary category file") << QStringLiteral("binary") << 0;
        QTest::newRow("conf.ini is a folder") << QStringLiteral("conf-folder") << 1;
        QTest::newRow("category file is a FIFO") << QStringLiteral("category-fifo") << 0;
        QTest::newRow("category file is a folder") << QStringLiteral("category-folder") << 0;
    }

    // Each kind of damage is done to a whole base before the window is opened. Whatever is broken,
    // the window must come up with one root in the tree and must close again.
    void brokenBase_windowStillComesUp()
    {
        QFETCH(QString, breakage);
        QFETCH(int, expectedFailures);
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        if (breakage == QStringLiteral("no-category"))
            QDir(base.path(QStringLiteral("Category"))).removeRecursively();
        if (breakage == QStringLiteral("no-articles"))
            QDir(base.path(QStringLiteral("Articles"))).removeRecursively();
        if (breakage == QStringLiteral("binary"))
        {
            // The literal is cut in two after \x7f because the E that follows is a hexadecimal
            // digit and would be read as part of the escape.
            static const char binary[] = "\x7f" "ELF\x01[\x00\xff]\r\n[a]\x00[b]";
            // The length is given because the data holds zero bytes, at which a plain C string
            // would end; - 1 drops the terminating zero.
            writeBytes(base.path(QStringLiteral("Category/") + kPhones), QByteArray(binary, sizeof binary - 1));
        }
        if (breakage == QStringLiteral("conf-folder")) {
            // The file has to go first, as a folder cannot be made under a name already taken.
            QFile::remove(base.path(QStringLiteral("conf.ini")));
            QDir().mkpath(base.path(QStringLiteral("conf.ini")));
        }
        const QString phones = base.path(QStringLiteral("Category/") + kPhones);
        // Both category- rows put something else in the place of the file, so it is removed for
        // either of them.
        if (breakage.startsWith(QStringLiteral("category-")))
            QFile::remove(phones);
        // Opening a FIFO for reading normally blocks until someone opens it for writing, and
        // nobody does here. A window that opened it like an ordinary file would hang at the start.
        if (breakage == QStringLiteral("category-fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(phones).constData(), 0644), 0);
        if (breakage == QStringLiteral("category-folder"))
            QVERIFY(QDir().mkpath(phones));
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(TreeRoots(window), 1);
        if (breakage.startsWith(QStringLiteral("category-")))
            QVERIFY2(window.statusText().contains(QStringLiteral("Статей в категории: 0")), qPrintable(window.statusText()));
        // Counted before the close, since closing with an unwritable conf.ini brings a message of
        // its own.
        QCOMPARE(failures.size(), expectedFailures);
        if (expectedFailures)
            QVERIFY2(failures.first().contains(QStringLiteral("conf.ini")), qPrintable(failures.first()));
        window.close(); // closes even when conf.ini cannot be written
        QVERIFY(!window.isVisible());
    }

    // Checks a whole round: what the close writes into conf.ini, that it takes a single write, and
    // that a second window on the same base comes up with the category and the geometry.
    void close_writesLastCategoryAndPlacement_restoredAtNextStart()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        {
            MainWindowOn windowOn(base.folder());
            TfMain &window = windowOn.window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            pick(window, kBatteries);
            window.setGeometry(40, 50, 700, 500);
            // The close writes conf.ini once, with everything in it.
            QStringList written;
            AtomicWriteCalls calls = SystemAtomicWriteCalls();
            // The real rename is copied into the lambda before calls.rename is replaced, so the
            // lambda passes the call on and does not call itself.
            calls.rename = [&written, rename = calls.rename](const char *from, const char *to) {
                // An atomic write ends with a rename onto the target file, so each name noted here
                // stands for one finished write.
                written << QFileInfo(QFile::decodeName(to)).fileName();
                return rename(from, to);
            };
            const AtomicWriteCalls saved = SetAtomicWriteCalls(calls);
            window.close();
            // The former calls are put back before the comparison: a failed QCOMPARE leaves the
            // test at once, and the recorder would stay in place with a reference to a list that
            // is gone.
            SetAtomicWriteCalls(saved);
            QCOMPARE(written, QStringList{QStringLiteral("conf.ini")});
        }
        QCOMPARE(base.confValue("DB", "last"), ToCp1251(kBatteries));
        QCOMPARE(base.confValue("TfMain", "Width"), QByteArray("700"));
        QCOMPARE(base.confValue("TfMain", "Height"), QByteArray("500"));

        MainWindowOn againOn(base.folder());

        TfMain &again = againOn.window;
        QCOMPARE(again.currentCategory(), ToCp1251(kBatteries));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.geometry(), QRect(40, 50, 700, 500));
    }

    // What killed writes left: never a category, and gone at the next start once old enough to
    // belong to no write of a second running copy.
    void start_removesOldLeftovers_keepsYoungOnes()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        // All three bear the name pattern of the writer's temporary files, so their age alone
        // decides: two are made old below and this is one of them.
        const QString old = base.path(QStringLiteral("Category/.~mobirum-a1B2c3.tmp"));
        const QString young = base.path(QStringLiteral("Category/.~mobirum-d4E5f6.tmp"));
        // Lies deep in Articles, so the sweep has to go through subfolders and not just through
        // Category.
        const QString oldPage = base.path(QStringLiteral("Articles/Akk/deep/.~mobirum-g7H8i9.tmp"));
        for (const QString &leftover : {old, young, oldPage})
            writeBytes(leftover, "[Статья]\r\n");
        // A minute past the limit, so the clock's rounding cannot put the files on the wrong side
        // of it. The times are set after the contents, because writing a file renews its time.
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-(WriterLeftoverAge + 60));
        for (const QString &leftover : {old, oldPage}) {
            QFile file(leftover);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }

        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        // The sweep runs in the background, the window meanwhile coming up.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(old) && !QFileInfo::exists(oldPage), 60000);
        QVERIFY(QFileInfo::exists(young));
        // The young leftover still lies in Category/, yet it must not be counted or listed as a
        // fifth category.
        QCOMPARE(window.categoryCount(), 4);
        QCOMPARE(Child<QComboBox>(window, "cbSec")->count(), 4);
        QCOMPARE(window.totalArticles(), 57);
        QCOMPARE(failures, QStringList());
    }

    // The last category and the placement both go to conf.ini; when it cannot be written the
    // window still closes, with one message naming the file, and nothing outside is touched.
    void close_confCannotBeWritten_oneMessage_data()
    {
        // Three reasons for the same failure: the target is not a file, the target lies outside
        // the program folder, and there is no room for the new contents.
        QTest::addColumn<QString>("breakage");
        QTest::newRow("conf.ini is a folder") << QStringLiteral("folder");
        QTest::newRow("conf.ini links outside the program folder") << QStringLiteral("link");
        QTest::newRow("a full disk") << QStringLiteral("full");
    }

    // Whatever the reason, the close has to leave the old contents as they were and put no new
    // file in the folder the link points to.
    void close_confCannotBeWritten_oneMessage()
    {
        QFETCH(QString, breakage);
        Base base;
        QTemporaryDir outside;
        // Declared after base and so destroyed before it, while the folder it is mounted on still
        // exists.
        std::unique_ptr<SmallFileSystem> disk;
        if (breakage == QLatin1String("full")) {
            // Mounted before the base is written: files already in the folder would be hidden
            // under the mount.
            disk = std::make_unique<SmallFileSystem>(base.dir.path(), 1024);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->why()));
        }
        makeFourCategoryBase(base);
        base.conf(kPhones);
        const QString conf = base.path(QStringLiteral("conf.ini"));
        const QString outsideConf = outside.filePath(QStringLiteral("conf.ini"));
        if (breakage == QLatin1String("folder")) {
            QFile::remove(conf);
            QDir().mkpath(conf);
        } else if (breakage == QLatin1String("link")) {
            // The real conf.ini moves to the outside folder and a link takes its place, so a write
            // that followed the link would change a file outside the base.
            QFile::rename(conf, outsideConf);
            QVERIFY(QFile::link(outsideConf, conf));
        } else {
            // Filled after the base and conf.ini are written; what has to fail is the write at the
            // close, not the making of the fixture.
            QVERIFY(disk->fill());
        }
        // The canonical path follows the link, so in that row it is the outside file that is
        // compared before and after.
        const QByteArray before = readBytes(QFileInfo(conf).canonicalFilePath());
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The start may already have given a message, as it does when conf.ini is a folder, so the
        // close is counted from here.
        const qsizetype atStart = failures.size();
        pick(window, kBatteries);

        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(failures.size(), atStart + 1);
        QVERIFY2(failures.last().contains(QDir::toNativeSeparators(conf)), qPrintable(failures.last()));
        QCOMPARE(readBytes(QFileInfo(conf).canonicalFilePath()), before);
        // Hidden entries are listed too, because the writer's temporary files begin with a dot and
        // one left behind would otherwise go unseen.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 breakage == QLatin1String("link") ? QStringList{QStringLiteral("conf.ini")} : QStringList());
    }

    // A base on a read-only disk (a CD, a share): the close says nothing, conf.ini stays as it
    // is, and the next start shows the category and the placement the user left.
    void close_readOnlyBase_remembersSilently_forTheNextStart()
    {
        Base base;
        SmallFileSystem disk(base.dir.path(), 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.why()));
        makeFourCategoryBase(base);
        base.conf(kPhones);
        // Comes after the base and conf.ini are written, since nothing can be put there from here
        // on.
        QVERIFY(disk.makeReadOnly());
        const QByteArray before = readBytes(base.path(QStringLiteral("conf.ini")));
        {
            MainWindowOn windowOn(base.folder());
            TfMain &window = windowOn.window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            pick(window, kBatteries);
            window.setGeometry(40, 50, 700, 500);
            window.close();
        }
        QCOMPARE(failures, QStringList());
        QCOMPARE(readBytes(base.path(QStringLiteral("conf.ini"))), before);

        // conf.ini still names «Телефоны», so the category and the geometry found here must have
        // been kept somewhere outside the base.
        MainWindowOn againOn(base.folder());

        TfMain &again = againOn.window;
        QCOMPARE(again.currentCategory(), ToCp1251(kBatteries));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.geometry(), QRect(40, 50, 700, 500));
        again.close();
        QCOMPARE(failures, QStringList());
    }

    // Not smaller than its minimum; a larger window gives the page the room, the tree keeps its
    // width.
    void window_keepsItsMinimum_thePageTakesTheRoom()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An empty minimum would let the size check below pass without showing anything.
        QVERIFY(!window.minimumSize().isEmpty());
        window.resize(100, 100);
        QVERIFY(window.width() >= window.minimumSize().width() && window.height() >= window.minimumSize().height());
        // Measured with the window at its smallest, before it grows by 300 by 200.
        const int treeWidth = Tree(window)->width();
        const QMargins pageMargins = MarginsIn(window, Child<QFrame>(window, "pnlMain"));
        const int treeBottomMargin = MarginsIn(window, Tree(window)).bottom();
        window.resize(window.width() + 300, window.height() + 200);
        QCOMPARE(Tree(window)->width(), treeWidth);
        QCOMPARE(MarginsIn(window, Tree(window)).bottom(), treeBottomMargin);
        // The same distance from all four edges after the growth means that the page's panel took
        // the whole 300 by 200.
        QCOMPARE(MarginsIn(window, Child<QFrame>(window, "pnlMain")), pageMargins);
    }

    // The border between the tree and the page moves: the tree widens by what it is dragged, the
    // drop-down and Back widen with it, the page gives the room; the width comes back at the next
    // start.
    void splitter_widensTheTree_rememberedAcrossARestart()
    {
        Base base;
        makeFourCategoryBase(base);
        base.conf(kPhones);
        // Kept outside the block because the width reached in the first window is compared with
        // conf.ini and with the second window.
        int widened = 0;
        {
            MainWindowOn windowOn(base.folder());
            TfMain &window = windowOn.window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const int treeWidth = Tree(window)->width();
            const QMargins pageMargins = MarginsIn(window, Child<QFrame>(window, "pnlMain"));
            // Handle 0 of a QSplitter is a hidden one before the first widget; handle 1 lies
            // between the first widget and the second, here the tree and the page.
            QSplitterHandle *handle = Child<QSplitter>(window, "splitter")->handle(1);
            const QPoint grip = handle->rect().center();
            // The points are in the handle's own coordinates, and the drag is 115 pixels to the
            // right.
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            QTest::mouseMove(handle, grip + QPoint(115, 0));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(115, 0));
            widened = Tree(window)->width();
            QCOMPARE(widened, treeWidth + 115);
            // The page's left edge moves by the same 115 while its right edge stays, so the room
            // comes from the page and the window does not grow.
            QCOMPARE(MarginsIn(window, Child<QFrame>(window, "pnlMain")).left(), pageMargins.left() + 115);
            QCOMPARE(MarginsIn(window, Child<QFrame>(window, "pnlMain")).right(), pageMargins.right());
            const QRect dropDown = RectIn(window, Child<QComboBox>(window, "cbSec"));
            const QRect back = RectIn(window, Child<QToolButton>(window, "btnBack"));
            const QRect tree = RectIn(window, Tree(window));
            // Back stands to the right of the drop-down without overlapping it, and both stay
            // within the width of the tree.
            QVERIFY(dropDown.right() < back.left());
            QVERIFY(dropDown.left() >= tree.left() && back.right() <= tree.right());
            // A larger window must not share the new room out in proportion: the width the user
            // dragged stays.
            window.resize(window.width() + 100, window.height() + 50);
            QCOMPARE(Tree(window)->width(), widened);
            window.close();
        }
        QCOMPARE(base.confValue("TfMain", "TreeWidth"), QByteArray::number(widened));
        MainWindowOn againOn(base.folder());
        TfMain &again = againOn.window;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(Tree(again)->width(), widened);
    }

    // Every menu of the window, the menu bar itself and the page's own menu: no two items share
    // the letter Alt takes them by; every item but the submenus of places has one. And no two
    // actions of the window share a key.
    void menus_oneLetterPerItem_oneActionPerKey_data()
    {
        QTest::addColumn<QString>("menu");
        // These are object names, and each gets a row of its own, so a clash is reported with the
        // menu it is in.
        for (const char *menu : {"MainMenu", "menuService", "menuBase", "menuSearch", "menuPage", "menuBookmarks",
                                 "menuHelp", "tmenu"})
            QTest::newRow(menu) << QString::fromLatin1(menu);
    }

    // The letters are checked within one menu, where Alt chooses between the items, but the keys
    // across the whole window, because a key shared by two actions is ambiguous wherever they
    // stand.
    void menus_oneLetterPerItem_oneActionPerKey()
    {
        QFETCH(QString, menu);
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        // Looked up as QWidget because the names cover both the menu bar and menus, and both give
        // their items through actions().
        auto *widget = window.findChild<QWidget *>(menu);
        QVERIFY(widget);
        QHash<QChar, QString> letters;
        for (const QAction *item : widget->actions()) {
            if (item->isSeparator())
                continue;
            const QString text = item->text();
            // The letter after the & is the one underlined. In «Спр&авка» the & is at 3, so the
            // letter is «а» at 4.
            const qsizetype amp = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            QVERIFY2(amp >= 0, qPrintable(text));
            // In small letters, since «П» and «п» are the same key.
            const QChar letter = text.at(amp + 1).toLower();
            QVERIFY2(!letters.contains(letter), qPrintable(letters.value(letter) + QStringLiteral(" / ") + text));
            letters.insert(letter, text);
        }

        QHash<QKeySequence, QString> keys;
        for (const QAction *action : window.findChildren<QAction *>()) {
            // Every key of an action is looked at, not just the first, as the first alone is what
            // a menu shows beside the item.
            for (const QKeySequence &key : action->shortcuts()) {
                QVERIFY2(!keys.contains(key), qPrintable(key.toString() + QLatin1Char(' ') + action->objectName()
                                                         + QStringLiteral(" / ") + keys.value(key)));
                keys.insert(key, action->objectName());
            }
        }
    }

    // Alt or F10 takes the keyboard into the menu, Alt and an underlined letter opens a menu,
    // and the menus show the keys of their items.
    void menu_keyboardAccessAndShortcuts()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        Tree(window)->setFocus();
        QStringList captions;
        for (const QAction *menu : Child<QMenuBar>(window, "MainMenu")->actions())
            captions << menu->text();
        // «Страница» is taken by its «т» because «С» already belongs to «Сервис», and «Справка» by
        // its «а», both «С» and «П» being in use.
        QCOMPARE(captions, (QStringList{QStringLiteral("&Сервис"), QStringLiteral("&База"), QStringLiteral("&Поиск"),
                                        QStringLiteral("С&траница"), QStringLiteral("&Закладки"),
                                        QStringLiteral("Спр&авка")}));
        QCOMPARE(Child<QAction>(window, "Action4")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
        QCOMPARE(Child<QAction>(window, "actBack")->shortcuts().value(0), QKeySequence(QStringLiteral("Alt+Left")));

        // Alt pressed and let go with no other key between moves the keyboard to the first item of
        // the bar.
        QTest::keyPress(Tree(window), Qt::Key_Alt);
        QTest::keyRelease(Tree(window), Qt::Key_Alt);
        QVERIFY(Child<QMenuBar>(window, "MainMenu")->activeAction());
        QCOMPARE(Child<QMenuBar>(window, "MainMenu")->activeAction()->text(), QStringLiteral("&Сервис"));
        // Leaves the bar before the next way in is tried; otherwise the check after F10 could pass
        // on what Alt had left active.
        QTest::keyClick(Child<QMenuBar>(window, "MainMenu"), Qt::Key_Escape);
        QTRY_VERIFY(!Child<QMenuBar>(window, "MainMenu")->activeAction());
        QTest::keyClick(Tree(window), Qt::Key_F10);
        QTRY_VERIFY(Child<QMenuBar>(window, "MainMenu")->activeAction());
        QCOMPARE(Child<QMenuBar>(window, "MainMenu")->activeAction()->text(), QStringLiteral("&Сервис"));
        // F10 goes further than Alt alone: the first menu is open as well, and it has to be closed
        // before the next key is sent.
        QMenu *opened = Child<QMenuBar>(window, "MainMenu")->activeAction()->menu();
        QTRY_VERIFY(opened->isVisible());
        opened->close();
        QTRY_VERIFY(!opened->isVisible());

        // Alt with the underlined letter of «Поиск», as a Russian keyboard gives it.
        QKeyEvent altP(QEvent::KeyPress, 0x41F, Qt::AltModifier, QStringLiteral("п"));
        // 0x41F is the Unicode code of «П», which Qt uses as the key code of a letter without a
        // named key.
        QKeyEvent shortcut(QEvent::ShortcutOverride, 0x41F, Qt::AltModifier, QStringLiteral("п"));
        // Qt sends ShortcutOverride ahead of the key press for a real keystroke, so the two events
        // go out in that order here.
        QApplication::sendEvent(Tree(window), &shortcut);
        QApplication::sendEvent(Tree(window), &altP);
        QTRY_VERIFY(Child<QMenuBar>(window, "MainMenu")->activeAction());
        QCOMPARE(Child<QMenuBar>(window, "MainMenu")->activeAction()->text(), QStringLiteral("&Поиск"));
        Child<QMenuBar>(window, "MainMenu")->activeAction()->menu()->close();
    }

    // Qt's own dialogs and buttons speak Russian.
    void standardDialogs_speakRussian()
    {
        // No window of the program is needed: the texts come from translations installed for the
        // whole application.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
        QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Сохранить"));
        QCOMPARE(QLocale().language(), QLocale::Russian);
    }

    // A long category name shows in full in the open list, however narrow the drop-down.
    void dropDownList_wideEnoughForTheLongestName()
    {
        Base base;
        makeFourCategoryBase(base);
        const QString longName = QStringLiteral("Зарядные устройства и кабели для старых телефонов");
        base.category(longName, {});
        base.conf(kPhones);
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Child<QComboBox>(window, "cbSec")->showPopup();
        QAbstractItemView *list = Child<QComboBox>(window, "cbSec")->view();
        QTRY_VERIFY(list->isVisible());
        const int row = Child<QComboBox>(window, "cbSec")->findText(longName);
        const QRect item = list->visualRect(list->model()->index(row, 0));
        // The viewport is measured rather than the list, so the frame and a scroll bar do not
        // count as room for the name. It must be at least 8 pixels wider than the text in the
        // list's own font.
        QVERIFY2(list->viewport()->width() >= list->fontMetrics().horizontalAdvance(longName) + 8,
                 qPrintable(QStringLiteral("%1 < %2").arg(list->viewport()->width())
                                .arg(list->fontMetrics().horizontalAdvance(longName))));
        // The row itself is checked too: a wide list with a narrower item would still cut the
        // name.
        QVERIFY(item.width() >= list->fontMetrics().horizontalAdvance(longName));
        Child<QComboBox>(window, "cbSec")->hidePopup();
    }

private:
    // Filled through the message sink set in init(). Tests that expect a message check its number
    // and that it names conf.ini.
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
