// The search dialog and the main window's base search on a small fixture base: the dialog and
// its refusals, the tree of pages found, search mode with Back, tree clicks and the drop-down,
// pages that cannot be read, a cancel, the empty base and phrases outside code page 1251.

#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "search/searchdialog.h"
#include "basefs/codepage.h"
#include "index/foundpage.h"
#include "format/inifile.h"
#include "index/pagescan.h"
#include "widgets/messagebox.h"

#include <QAction>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QWebEnginePage>

#include "widgets/findbar.h"
#include "widgets/pageview.h"

#include <functional>

#include <sys/stat.h>

using namespace Fixture;

namespace {

const QString kPhrase = QStringLiteral("зарядка");
const QString kPhones = QStringLiteral("Телефоны");

// The results' numbers, «зарядка №1», without the titles that follow them.
QStringList Numbers(const QStringList &results)
{
    QStringList numbers;
    for (const QString &result : results)
        numbers << result.section(QStringLiteral(" — "), -1);
    return numbers;
}
const QString kBatteries = QStringLiteral("Аккумуляторы");

// Seven pages in two categories; "зарядка" stands in the body of two of them (a.html and
// b.html) and outside the body of three more.
class Base : public TemporaryBase
{
public:
    Base()
    {
        category(kPhones, {QStringLiteral("[Зарядка]"), QStringLiteral("path=Articles\\Telefony\\a.html"),
                           QStringLiteral("[Прошивка]"), QStringLiteral("path=Articles\\Telefony\\p.html")});
        category(kBatteries, {QStringLiteral("[Зарядка от сети]"), QStringLiteral("path=Articles\\Akk\\b.html")});
        conf(kPhones);
        article(QStringLiteral("Telefony/a.html"), {QStringLiteral("Быстрая зарядка телефона.")});
        article(QStringLiteral("Telefony/p.html"), {QStringLiteral("Прошивка без компьютера.")});
        article(QStringLiteral("Akk/b.html"), {QStringLiteral("Это"), QStringLiteral("зарядка от сети.")});
        QStringList header = templatePage(QStringLiteral("Шапка"), {});
        header[10] = kPhrase;
        writeLines(path(QStringLiteral("Articles/Akk/header.html")), header);
        QStringList footer = templatePage(QStringLiteral("Подвал"), {});
        footer[footer.size() - 22] = kPhrase;
        writeLines(path(QStringLiteral("Articles/Akk/footer.html")), footer);
        writeLines(path(QStringLiteral("Articles/Akk/short.html")), templatePage(kPhrase, {}).mid(0, 39));
        article(QStringLiteral("Akk/upper.HTML"), {kPhrase});
        article(QStringLiteral("Akk/deep/c.html"), {QStringLiteral("Ремонт.")});
    }

    // Articles/<name>, its name for a title.
    void article(const QString &name, const QStringList &text) const
    {
        page(QStringLiteral("Articles/") + name, name, text);
    }
    // The pages the search must find, in the order the tree lists them: the page found last first.
    QStringList expectedFound() const
    {
        QStringList found;
        for (const QString &page : ListPages(folder())) {
            if (page.endsWith(QStringLiteral("/a.html")) || page.endsWith(QStringLiteral("/b.html")))
                found.prepend(page);
        }
        return found;
    }
};

// What the user sees of the window and what the next click works on.
struct Shown
{
    QStringList tree;
    QString status;
    bool searchMode;
    bool back;
    QStringList paths;
    QStringList found;

    explicit Shown(const TfMain &window)
        : status(window.statusText()), searchMode(window.searchMode()), back(Child<QToolButton>(window, "btnBack")->isEnabled()),
          paths(window.articlePaths()), found(window.foundFiles())
    {
        if (TreeRoots(window) > 0) {
            tree << TreeRoot(window);
            for (const QString &article : TreeArticles(window))
                tree << QStringLiteral("  ") + article;
        }
    }
    bool operator==(const Shown &other) const
    {
        return tree == other.tree && status == other.status && searchMode == other.searchMode
               && back == other.back && paths == other.paths && found == other.found;
    }
};

char *toString(const Shown &shown)
{
    return QTest::toString(QStringLiteral("tree %1; status \"%2\"; search mode %3; back %4; paths %5; found %6")
                               .arg(shown.tree.join(QLatin1Char('|')), shown.status)
                               .arg(shown.searchMode)
                               .arg(shown.back)
                               .arg(shown.paths.join(QLatin1Char('|')), shown.found.join(QLatin1Char('|'))));
}

void Pick(TfMain &window, const QString &category)
{
    Child<QComboBox>(window, "cbSec")->setCurrentIndex(Child<QComboBox>(window, "cbSec")->findText(category));
    window.cbSecClick();
}

void ClickChild(TfMain &window, int index)
{
    SelectInTree(window, index);
    window.treeClick();
}

// Runs the dialog modally, as the menu does, and does `steps` inside it. The dialog ends by
// itself after a search; otherwise steps close it. A dialog still up after some seconds is
// taken down, so that a fault fails the test instead of hanging it.
int RunDialog(TfSearch &dialog, const std::function<void()> &steps)
{
    QTimer::singleShot(0, &dialog, steps);
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(-1); });
    return dialog.exec();
}

// Does `step` with the modal window that comes up next (a message box), in its own loop.
void WithNextModal(const std::function<void(QWidget *modal)> &step)
{
    QTimer::singleShot(0, qApp, [step] { step(QApplication::activeModalWidget()); });
}

void Type(TfSearch &dialog, const QString &phrase)
{
    Child<QLineEdit>(dialog, "eKeyWords")->setText(phrase);
}

QVariant Evaluate(TfMain &window, const QString &script)
{
    QVariant result;
    bool done = false;
    Child<PageView>(window, "text")->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        qWarning("the page gave no answer to: %s", qPrintable(script));
    return result;
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        failures.clear();
        CollectMessages(failures);
    }
    void cleanup() { SetMessageSink({}); }

    void dialog_hasItsCaptionSizeAndControls()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        QCOMPARE(dialog.objectName(), QStringLiteral("fSearch"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Поиск текста в базе"));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize()); // fixed
        QVERIFY(!(dialog.windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)));
        QCOMPARE(Child<QLabel>(dialog, "lblSCap")->text(), QStringLiteral("Введите ключевые слова:"));
        QCOMPARE(Child<QPushButton>(dialog, "btnOk")->text(), QStringLiteral("Искать"));
        QCOMPARE(Child<QPushButton>(dialog, "btnClose")->text(), QStringLiteral("Отмена"));
        // Every control whole inside the dialog, none over another: the label above the field,
        // the buttons side by side below it.
        const QList<QWidget *> controls = {Child<QLabel>(dialog, "lblSCap"), Child<QLineEdit>(dialog, "eKeyWords"),
                                           Child<QPushButton>(dialog, "btnOk"), Child<QPushButton>(dialog, "btnClose")};
        for (const QWidget *control : controls) {
            QVERIFY2(dialog.rect().contains(control->geometry()), qPrintable(control->objectName()));
            for (const QWidget *other : controls)
                QVERIFY(other == control || !other->geometry().intersects(control->geometry()));
        }
        QVERIFY(controls.at(0)->geometry().bottom() < controls.at(1)->geometry().top());
        QVERIFY(controls.at(1)->geometry().bottom() < controls.at(2)->geometry().top());
        QVERIFY(controls.at(2)->geometry().right() < controls.at(3)->geometry().left());

        Child<QLineEdit>(dialog, "eKeyWords")->setText(QStringLiteral("аккумулятор"));
        dialog.show();
        QCOMPARE(dialog.focusWidget(), Child<QLineEdit>(dialog, "eKeyWords"));
        const QPoint screenCentre = dialog.screen()->availableGeometry().center();
        QVERIFY((dialog.frameGeometry().center() - screenCentre).manhattanLength() <= 1);
        Child<QPushButton>(dialog, "btnClose")->click();
        QVERIFY(!dialog.isVisible());
        dialog.show();
        QCOMPARE(Child<QLineEdit>(dialog, "eKeyWords")->text(), QStringLiteral("аккумулятор"));
    }

    void shortPhrase_isRefusedWithABox_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("empty, button") << QString() << false;
        QTest::newRow("one letter, button") << QStringLiteral("я") << false;
        QTest::newRow("one letter, Enter") << QStringLiteral("a") << true;
        QTest::newRow("one space, Enter") << QStringLiteral(" ") << true;
    }

    void shortPhrase_isRefusedWithABox()
    {
        QFETCH(QString, phrase);
        QFETCH(bool, byEnter);
        SetMessageSink({}); // the box itself, as the user sees it
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        const Shown before(window);
        QString boxText, boxTitle;
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
        QWidget *boxOwner = nullptr;
        bool openAfterwards = false;
        RunDialog(dialog, [&] {
            Type(dialog, phrase);
            WithNextModal([&](QWidget *modal) {
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    boxText = box->text();
                    boxTitle = box->windowTitle();
                    boxIcon = box->icon();
                    boxOwner = box->parentWidget();
                    box->button(QMessageBox::Ok)->click();
                }
            });
            if (byEnter)
                QTest::keyClick(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Return);
            else
                QTest::mouseClick(Child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
            openAfterwards = dialog.isVisible();
            Child<QPushButton>(dialog, "btnClose")->click();
        });
        QCOMPARE(boxText, QStringLiteral("Длина слова должна быть больше 1."));
        QCOMPARE(boxTitle, QStringLiteral("Ошибка ввода"));
        QCOMPARE(boxIcon, QMessageBox::Critical);
        QCOMPARE(boxOwner, &dialog);
        QVERIFY(openAfterwards);
        QCOMPARE(Shown(window), before);
        QCOMPARE(failures, QStringList());
    }

    // A search without hits leaves the dialog up, saying so, with the phrase selected to type
    // over; the next search that finds pages closes it.
    void searchWithoutHits_dialogStaysUpAndSaysSo()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        bool upAfterNothing = false, said = false, selected = false;
        const int result = RunDialog(dialog, [&] {
            Type(dialog, QStringLiteral("нет такого"));
            QTest::keyClick(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Return);
            QVERIFY(QTest::qWaitFor([&] { return !dialog.isSearching(); }, 30000));
            upAfterNothing = dialog.isVisible();
            said = Child<QLabel>(dialog, "lblNothing")->isVisible()
                   && Child<QLabel>(dialog, "lblNothing")->text() == QStringLiteral("Ничего не найдено.");
            selected = Child<QLineEdit>(dialog, "eKeyWords")->selectedText() == QStringLiteral("нет такого");
            Type(dialog, kPhrase);
            QTest::keyClick(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Return);
        });
        QVERIFY(upAfterNothing);
        QVERIFY(said);
        QVERIFY(selected);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(window.foundFiles().size(), 2);
        QCOMPARE(failures, QStringList());
    }

    // Enter in the phrase field: the search runs, the dialog closes, the tree lists the pages.
    void searchThroughTheDialog_fillsTheTreeWithThePagesFound()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        QVERIFY(!Child<QToolButton>(window, "btnBack")->isEnabled());
        const int result = RunDialog(dialog, [&] {
            Type(dialog, kPhrase);
            QTest::keyClick(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());

        const QStringList expected = base.expectedFound();
        QCOMPARE(expected.size(), 2);
        QCOMPARE(window.articlePaths(), expected);
        QCOMPARE(window.foundFiles(), expected);
        QCOMPARE(TreeRoots(window), 1);
        QCOMPARE(TreeRoot(window), QStringLiteral("Найдено"));
        QCOMPARE(Numbers(TreeArticles(window)), (QStringList{QStringLiteral("зарядка №1"), QStringLiteral("зарядка №2")}));
        QCOMPARE(Tree(window)->currentIndex(), TreeItem(window, 0));
        QVERIFY(window.searchMode());
        QVERIFY(Child<QToolButton>(window, "btnBack")->isEnabled());
        QCOMPARE(window.statusText(), QStringLiteral("Найдено: 2."));
        QCOMPARE(window.findChild<QProgressBar *>(), nullptr);
        QVERIFY(!window.isSearching());
        QVERIFY(window.history().isEmpty()); // selecting the first result opens no page
        QCOMPARE(Child<QLineEdit>(dialog, "eKeyWords")->text(), kPhrase);
        QCOMPARE(failures, QStringList());
    }

    // A remembered category that is gone shows as an empty one; the base is searched all the
    // same.
    void emptyCurrentCategory_stillSearchesTheBase()
    {
        Base base;
        base.conf(QStringLiteral("Удалённая"));
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        QCOMPARE(window.articleCount(), 0);
        SearchAndWait(window, kPhrase);
        QCOMPARE(window.articlePaths(), base.expectedFound());
        QCOMPARE(window.statusText(), QStringLiteral("Найдено: 2."));
        QCOMPARE(window.currentCategory(), cp1251(QStringLiteral("Удалённая")));
    }

    void emptyBase_findsNothing_data()
    {
        QTest::addColumn<bool>("withArticlesFolder");
        QTest::newRow("no Articles folder") << false;
        QTest::newRow("Articles without pages") << true;
    }

    void emptyBase_findsNothing()
    {
        QFETCH(bool, withArticlesFolder);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (withArticlesFolder)
            writeLines(folder + QStringLiteral("Articles/version.txt"), {QStringLiteral("1")});
        MainWindowOn windowOn(folder);
        TfMain &window = windowOn.window;
        const QStringList categoryTree = Shown(window).tree;
        SearchAndWait(window, kPhrase);
        QCOMPARE(Shown(window).tree, categoryTree);
        QCOMPARE(window.statusText(), QStringLiteral("Ничего не найдено."));
        QVERIFY(!window.searchMode());
        QVERIFY(!Child<QToolButton>(window, "btnBack")->isEnabled());
        QVERIFY(window.articlePaths().isEmpty());
        QCOMPARE(window.findChild<QProgressBar *>(), nullptr);
        QCOMPARE(failures, QStringList());
    }

    // The phrase is searched as code page 1251 bytes; one that cannot be written so finds nothing
    // (a '?' in its place would find question marks) and leaves the results shown.
    void phraseOutsideTheCodePage_findsNothingAndSaysSo()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        SearchAndWait(window, kPhrase);
        const Shown found(window);
        SearchAndWait(window, QStringLiteral("зарядка ☎"));
        QVERIFY2(window.statusText().startsWith(QStringLiteral("Ничего не найдено.")), qPrintable(window.statusText()));
        Shown after(window);
        after.status = found.status;
        QCOMPARE(after, found);
        QCOMPARE(failures, QStringList());
    }

    // A page that cannot be read is left out: the search ends with the pages it could read and
    // says how many it could not, naming the first; no error box.
    void unreadablePage_isLeftOutAndNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fromSearchMode");
        QTest::newRow("folder named like a page, category shown") << QStringLiteral("folder") << false;
        QTest::newRow("link to nowhere, category shown") << QStringLiteral("link") << false;
        QTest::newRow("FIFO named like a page, results shown") << QStringLiteral("fifo") << true;
    }

    void unreadablePage_isLeftOutAndNamed()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fromSearchMode);
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        if (fromSearchMode)
            SearchAndWait(window, QStringLiteral("Прошивка"));
        const QString broken = base.path(QStringLiteral("Articles/Akk/broken.html"));
        if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(broken));
        else if (kind == QStringLiteral("link"))
            QVERIFY(QFile::link(base.path(QStringLiteral("Articles/gone.html")), broken));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(broken).constData(), 0644), 0);

        const int result = RunDialog(dialog, [&] {
            Type(dialog, kPhrase);
            Child<QPushButton>(dialog, "btnOk")->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(failures, QStringList());
        QCOMPARE(window.articlePaths(), base.expectedFound());
        QCOMPARE(Numbers(TreeArticles(window)), (QStringList{QStringLiteral("зарядка №1"), QStringLiteral("зарядка №2")}));
        QVERIFY(window.searchMode());
        QCOMPARE(window.statusText(), QStringLiteral("Найдено: 2. Не удалось прочитать страниц: 1, первая: %1.")
                                          .arg(QDir::toNativeSeparators(broken)));
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("StatusPanel0"))->toolTip().contains(QDir::toNativeSeparators(broken)));
        QCOMPARE(window.findChild<QProgressBar *>(), nullptr);
        QVERIFY(!window.isSearching());
    }

    // While the search runs, pending input is processed: the dialog must not start a second
    // search or go away, and the progress bar stands in the status line. "Отмена" stays on.
    void whileSearching_requestsAreRefused()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        bool ran = false, searching = false, buttons = false, stillOpen = false, secondRefused = false;
        QRect bar;
        const QString statusBefore = window.statusText();
        const int result = RunDialog(dialog, [&] {
            Type(dialog, kPhrase);
            // Posted before the search starts, so it runs while the search does.
            QMetaObject::invokeMethod(&dialog, [&] {
                ran = true;
                searching = window.isSearching() && dialog.isSearching();
                buttons = !Child<QPushButton>(dialog, "btnOk")->isEnabled() && Child<QPushButton>(dialog, "btnClose")->isEnabled();
                if (const auto *progress = window.findChild<QProgressBar *>(QStringLiteral("FProgress")))
                    bar = progress->parentWidget() == Child<QStatusBar>(window, "Status") ? progress->geometry() : QRect();
                Type(dialog, QStringLiteral("Прошивка"));
                dialog.btnOkClick();
                QTest::keyClick(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Return);
                secondRefused = !window.SearchBase(QStringLiteral("Прошивка"));
                dialog.close();
                stillOpen = dialog.isVisible();
            }, Qt::QueuedConnection);
            Child<QPushButton>(dialog, "btnOk")->click();
        });
        QVERIFY(ran);
        QVERIFY(searching);
        QVERIFY(buttons);
        QVERIFY(secondRefused);
        QVERIFY(stillOpen);
        QCOMPARE(result, int(QDialog::Accepted));
        // Right of the status text, never over it, inside the status line.
        QVERIFY(bar.left() > Child<QStatusBar>(window, "Status")->fontMetrics().horizontalAdvance(statusBefore));
        QVERIFY(Child<QStatusBar>(window, "Status")->rect().contains(bar));
        QCOMPARE(Numbers(TreeArticles(window)), (QStringList{QStringLiteral("зарядка №1"), QStringLiteral("зарядка №2")}));
        QVERIFY(Child<QPushButton>(dialog, "btnOk")->isEnabled() && Child<QPushButton>(dialog, "btnClose")->isEnabled());
    }

    // Escape or "Отмена" while the search runs stops it: the tree, the pages behind it and search
    // mode stay as they were, and the dialog stays up with the phrase; "Отмена" then closes it.
    void cancel_leavesTheWindowAsItWas_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("fromSearchMode");
        QTest::newRow("Escape, category shown") << true << false;
        QTest::newRow("Отмена, category shown") << false << false;
        QTest::newRow("Escape, results shown") << true << true;
    }

    void cancel_leavesTheWindowAsItWas()
    {
        QFETCH(bool, byEscape);
        QFETCH(bool, fromSearchMode);
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        if (fromSearchMode)
            SearchAndWait(window, QStringLiteral("Прошивка"));
        const Shown before(window);
        bool openAfterwards = false, searchingAfterwards = true;
        const int result = RunDialog(dialog, [&] {
            Type(dialog, kPhrase);
            QMetaObject::invokeMethod(&dialog, [&] {
                if (byEscape)
                    QTest::keyClick(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Escape);
                else
                    Child<QPushButton>(dialog, "btnClose")->click();
            }, Qt::QueuedConnection);
            Child<QPushButton>(dialog, "btnOk")->click();
            QVERIFY(QTest::qWaitFor([&] { return !dialog.isSearching(); }, 30000));
            openAfterwards = dialog.isVisible();
            searchingAfterwards = window.isSearching() || dialog.isSearching();
            Child<QPushButton>(dialog, "btnClose")->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(openAfterwards);
        QVERIFY(!searchingAfterwards);
        Shown after(window);
        QCOMPARE(after.status, QStringLiteral("Поиск прерван."));
        after.status = before.status;
        QCOMPARE(after, before);
        QCOMPARE(Child<QLineEdit>(dialog, "eKeyWords")->text(), kPhrase);
        QCOMPARE(window.findChild<QProgressBar *>(), nullptr);
        QCOMPARE(failures, QStringList());
    }

    // After a long status text in a narrow window the bar is moved left to stay in the line.
    void progressBar_staysInsideTheStatusLine()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        window.resize(window.minimumSize());
        SearchAndWait(window, QStringLiteral("☎☎"));
        const QString longText = window.statusText();
        QRect bar;
        QTimer::singleShot(0, &window, [&] {
            if (const auto *progress = window.findChild<QProgressBar *>(QStringLiteral("FProgress")))
                bar = progress->geometry();
        });
        SearchAndWait(window, kPhrase);
        QVERIFY(!bar.isEmpty());
        // The text leaves no room for the bar beside it: the bar stays whole in the line.
        QVERIFY(Child<QStatusBar>(window, "Status")->fontMetrics().horizontalAdvance(longText) + bar.width()
                > Child<QStatusBar>(window, "Status")->width());
        QVERIFY(Child<QStatusBar>(window, "Status")->rect().contains(bar));
    }

    // In search mode a click opens the stored absolute path and keeps the history; the root
    // opens the first result.
    void searchMode_treeClickOpensTheResultAndKeepsTheHistory()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        ClickChild(window, 1);
        const QString proshivka = base.path(QStringLiteral("Articles/Telefony/p.html"));
        QTRY_COMPARE(window.history(), QStringList{proshivka});

        SearchAndWait(window, kPhrase);
        const QStringList found = window.articlePaths();
        ClickChild(window, 1);
        QTRY_COMPARE(window.history(), (QStringList{found.at(1), proshivka}));
        ClickChild(window, -1);
        QTRY_COMPARE(window.history(), (QStringList{found.at(0), found.at(1), proshivka}));
        QVERIFY(Child<QToolButton>(window, "btnBack")->isEnabled());
        QVERIFY(window.searchMode());
        QCOMPARE(failures, QStringList());
    }

    // Back leaves search mode for the category shown before the search, and the category the
    // window remembers is the one it shows, even when conf.ini names another.
    void searchMode_backShowsTheCategoryShownBefore()
    {
        Base base;
        {
            MainWindowOn windowOn(base.folder());
            TfMain &window = windowOn.window;
            Pick(window, kBatteries);
            const QStringList categoryTree = Shown(window).tree;
            SearchAndWait(window, kPhrase);
            QVERIFY(window.searchMode());
            window.btnBackClick();
            QVERIFY(!window.searchMode());
            QCOMPARE(Shown(window).tree, categoryTree);
            QCOMPARE(window.currentCategory(), ToCp1251(kBatteries));
            QCOMPARE(Child<QComboBox>(window, "cbSec")->currentText(), kBatteries);
            ClickChild(window, 0);
            QTRY_COMPARE(window.history(), QStringList{base.path(QStringLiteral("Articles/Akk/b.html"))});
            window.close();
        }
        QCOMPARE(IniFile(base.path(QStringLiteral("conf.ini"))).readString("DB", "last", ""), ToCp1251(kBatteries));
        QCOMPARE(failures, QStringList());
    }

    void searchMode_pickingACategoryEndsIt()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        SearchAndWait(window, kPhrase);
        ClickChild(window, 0);
        QTRY_COMPARE(window.history().size(), 1);
        Pick(window, kBatteries);
        QVERIFY(!window.searchMode());
        QVERIFY(window.history().isEmpty());
        QCOMPARE(TreeArticles(window), QStringList{QStringLiteral("Зарядка от сети")});
        QCOMPARE(window.articlePaths(), QStringList{base.path(QStringLiteral("Articles/Akk/b.html"))});
        ClickChild(window, 0);
        QTRY_COMPARE(window.history(), QStringList{base.path(QStringLiteral("Articles/Akk/b.html"))});
        QCOMPARE(failures, QStringList());
    }

    // No dead ends: a search without hits says so and leaves the window as it was; Back is
    // enabled exactly when pressing it changes what the window shows.
    void deadEnds_backIsEnabledExactlyWhenItGoesBack_data()
    {
        QTest::addColumn<QStringList>("steps"); // "search:PHRASE", "pick:CATEGORY", "page:PATH", "back"
        QTest::addColumn<QString>("root");      // the tree's root after the steps
        QTest::addColumn<bool>("searchMode");
        QTest::addColumn<bool>("backEnabled");
        QTest::addColumn<QString>("status");
        const QString none = QStringLiteral("search:нет такого");
        const QString found = QStringLiteral("search:") + kPhrase;
        const QString pickBatteries = QStringLiteral("pick:") + kBatteries;
        QTest::newRow("a search without hits keeps the category")
            << QStringList{none} << kPhones << false << false << QStringLiteral("Ничего не найдено.");
        QTest::newRow("a search without hits keeps the results shown")
            << QStringList{found, none} << QStringLiteral("Найдено") << true << true << QStringLiteral("Ничего не найдено.");
        QTest::newRow("Back after a search without hits keeps the results' Back")
            << QStringList{found, none, QStringLiteral("back")} << kPhones << false << false
            << QStringLiteral("Категорий: 2; Статей в категории: 2; Всего статей: 7.");
        QTest::newRow("picking a category after results disables Back")
            << QStringList{found, pickBatteries} << kBatteries << false << false
            << QStringLiteral("Категорий: 2; Статей в категории: 1; Всего статей: 7.");
        QTest::newRow("picking a category after following links disables Back")
            << QStringList{QStringLiteral("page:Articles/Telefony/a.html"), QStringLiteral("page:Articles/Telefony/p.html"),
                           pickBatteries}
            << kBatteries << false << false << QStringLiteral("Категорий: 2; Статей в категории: 1; Всего статей: 7.");
        QTest::newRow("following a link enables Back")
            << QStringList{QStringLiteral("page:Articles/Telefony/a.html"), QStringLiteral("page:Articles/Telefony/p.html")}
            << kPhones << false << true << QStringLiteral("Категорий: 2; Статей в категории: 2; Всего статей: 7.");
    }

    void deadEnds_backIsEnabledExactlyWhenItGoesBack()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, root);
        QFETCH(bool, searchMode);
        QFETCH(bool, backEnabled);
        QFETCH(QString, status);
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        for (const QString &step : steps) {
            const QString argument = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("search:")))
                SearchAndWait(window, argument);
            else if (step.startsWith(QLatin1String("pick:")))
                Pick(window, argument);
            else if (step.startsWith(QLatin1String("page:")))
                window.textBeforeNavigate2(base.path(argument));
            else
                window.btnBackClick();
        }
        QCOMPARE(TreeRoot(window), root);
        QCOMPARE(window.searchMode(), searchMode);
        QCOMPARE(Child<QToolButton>(window, "btnBack")->isEnabled(), backEnabled);
        QCOMPARE(Child<QAction>(window, "actBack")->isEnabled(), backEnabled);
        QCOMPARE(window.statusText(), status);

        // Back does something exactly when it is enabled.
        const Shown before(window);
        const QStringList history = window.history();
        window.btnBackClick();
        const bool changed = !(Shown(window) == before) || window.history() != history;
        QCOMPARE(changed, backEnabled);
        QCOMPARE(failures, QStringList());
    }

    // Enter dismisses the box: the key goes down in the box and comes up in the phrase field,
    // which must not take that as a new Enter and bring the box back.
    void shortPhraseBox_enterDismissesItForGood()
    {
        SetMessageSink({}); // the box itself, as the user sees it
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        TfSearch dialog(&windowOn.controller, &window);
        int boxes = 0;
        QTimer watcher;
        QPointer<QMessageBox> seen;
        bool released = false; // the key has come up in the field, and whatever it did is done
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == seen)
                return;
            seen = box;
            ++boxes;
            QTest::keyPress(box, Qt::Key_Return);
            QTimer::singleShot(0, &dialog, [&] {
                QTest::keyRelease(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Return);
                released = true;
            });
        });
        watcher.start(10);
        bool openAfterwards = false;
        RunDialog(dialog, [&] {
            Type(dialog, QStringLiteral("я"));
            QTest::keyClick(Child<QLineEdit>(dialog, "eKeyWords"), Qt::Key_Return);
            QTRY_VERIFY(released);
            openAfterwards = dialog.isVisible();
            Child<QPushButton>(dialog, "btnClose")->click();
        });
        QCOMPARE(boxes, 1);
        QVERIFY(openAfterwards);
    }

    // Results read «phrase №k — title», a page no category lists by its file name; their
    // tooltips tell more: title and category from the category files, and the line that holds
    // the phrase.
    void results_namedByTheirArticles_tooltipsTellThePagesApart()
    {
        Base base;
        const QString unlisted = base.path(QStringLiteral("Articles/Akk/deep/u.html"));
        writeLines(unlisted, templatePage(QStringLiteral("u"), {QStringLiteral("<p>Где <b>зарядка</b>&nbsp;прячется?</p>")}));
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SearchAndWait(window, kPhrase);
        const QStringList found = window.articlePaths();
        QCOMPARE(found.size(), 3);
        QStringList names(3);
        names[found.indexOf(base.path(QStringLiteral("Articles/Telefony/a.html")))] = QStringLiteral("Зарядка");
        names[found.indexOf(base.path(QStringLiteral("Articles/Akk/b.html")))] = QStringLiteral("Зарядка от сети");
        names[found.indexOf(unlisted)] = QStringLiteral("u.html");
        for (int k = 0; k < 3; ++k)
            names[k] = names.at(k) + QStringLiteral(" — зарядка №%1").arg(k + 1);
        QTRY_COMPARE(TreeArticles(window), names); // once the titles of the base have been read

        QStringList tips;
        QWidget *viewport = Tree(window)->viewport();
        for (int k = 0; k < TreeArticleCount(window); ++k) {
            const QRect place = Tree(window)->visualRect(TreeItem(window, k));
            QHelpEvent help(QEvent::ToolTip, place.center(), viewport->mapToGlobal(place.center()));
            QApplication::sendEvent(viewport, &help);
            tips << QToolTip::text();
        }
        const QString tipA = tips.at(int(found.indexOf(base.path(QStringLiteral("Articles/Telefony/a.html")))));
        QCOMPARE(tipA, QStringLiteral("<b>Зарядка</b><br>Категория: Телефоны<br>Быстрая <b>зарядка</b> телефона."));
        const QString tipB = tips.at(int(found.indexOf(base.path(QStringLiteral("Articles/Akk/b.html")))));
        QCOMPARE(tipB, QStringLiteral("<b>Зарядка от сети</b><br>Категория: Аккумуляторы<br><b>зарядка</b> от сети."));
        const QString tipU = tips.at(int(found.indexOf(unlisted)));
        QCOMPARE(tipU, QStringLiteral("<b>Articles/Akk/deep/u.html</b><br>Ни одна категория не содержит эту страницу"
                                      "<br>Где <b>зарядка</b> прячется?"));
        QCOMPARE(failures, QStringList());
    }

    // The line a result's tooltip shows is a line the search reads: never one of the footer,
    // also when a blank or Ctrl-Z tail after "</html>" makes the page longer (the page may have
    // changed since the search found it).
    void results_tooltipLineIsFromTheSearchedBody_data()
    {
        QTest::addColumn<int>("hitLine");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("shown");

        const QString hit = QStringLiteral("Быстрая зарядка.");
        QTest::newRow("body line") << 25 << QByteArray() << hit;
        QTest::newRow("last body line n - 23, Ctrl-Z tail") << 32 << QByteArray("\x1A") << hit;
        QTest::newRow("footer line n - 22, no tail") << 33 << QByteArray() << QString();
        QTest::newRow("footer line n - 22, blank tail") << 33 << QByteArray("\r\n \r\n\t\r\n") << QString();
    }

    void results_tooltipLineIsFromTheSearchedBody()
    {
        QFETCH(int, hitLine);
        QFETCH(QByteArray, tail);
        QFETCH(QString, shown);
        Base base;
        QStringList lines = templatePage(QStringLiteral("Хвост"), {QStringLiteral("Текст.")});
        QCOMPARE(lines.size(), 55);
        lines[hitLine] = QStringLiteral("Быстрая <b>зарядка</b>.");
        const QString page = base.path(QStringLiteral("Articles/Akk/tail.html"));
        writeBytes(page, cp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")) + tail);

        QCOMPARE(DescribeFoundPage(base.folder(), page, kPhrase).line, shown);
        PageScanner scanner(cp1251(kPhrase));
        QCOMPARE(scanner.pageHolds(page), !shown.isEmpty());
    }

    // Opening a result shows the phrase highlighted, the page scrolled to it, and F3 goes on.
    void results_openedPageShowsThePhrase()
    {
        Base base;
        QStringList text;
        for (int i = 0; i < 80; ++i)
            text << QStringLiteral("<p>Абзац %1.</p>").arg(i);
        text[50] = QStringLiteral("<p id=\"hit\">Здесь зарядка, и Зарядка, и снова зарядка.</p>");
        writeLines(base.path(QStringLiteral("Articles/Telefony/a.html")), templatePage(QStringLiteral("Длинная"), text));
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        window.resize(700, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SearchAndWait(window, kPhrase);
        const int row = int(window.articlePaths().indexOf(base.path(QStringLiteral("Articles/Telefony/a.html"))));
        QVERIFY(row >= 0);
        Tree(window)->setFocus();
        ClickChild(window, row);

        // Letter case counts, as in the search: two of the three.
        QTRY_COMPARE_WITH_TIMEOUT(Child<FindBar>(window, "findBar")->countText(), QStringLiteral("1 из 2"), 30000);
        QVERIFY(Child<FindBar>(window, "findBar")->isVisible());
        QCOMPARE(Child<QLineEdit>(window, "eFind")->text(), kPhrase);
        QCOMPARE(QApplication::focusWidget(), Tree(window)); // the keyboard stays in the tree
        QTRY_VERIFY(Evaluate(window, QStringLiteral("(() => { const r = document.getElementById('hit')"
                                                    ".getBoundingClientRect(); return window.scrollY > 0"
                                                    " && r.top >= 0 && r.bottom <= window.innerHeight; })()"))
                        .toBool());
        QTest::keyClick(Tree(window), Qt::Key_F3);
        QTRY_COMPARE(Child<FindBar>(window, "findBar")->countText(), QStringLiteral("2 из 2"));
        Child<FindBar>(window, "findBar")->closeBar();
        QTRY_COMPARE(Evaluate(window, QStringLiteral("window.getSelection().toString()")).toString(), kPhrase);
        QTRY_COMPARE(Evaluate(window, QStringLiteral("window.getSelection().anchorNode.parentNode.id")).toString(),
                     QStringLiteral("hit"));
    }

private:
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestSearch)
#include "tst_search.moc"
