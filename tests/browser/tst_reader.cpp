// The main window as a reader uses it every day, on a small base: the title index as they type,
// the article and place they left, bookmarks, history both ways, the names of search results.

#include "widgets/messagebox.h"
#include "widgets/pageview.h"
#include "browser/titleindexfield.h"
#include "browser/mainwindow.h"
#include "browser/pagecolumn.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "browser/bookmarksdialog.h"
#include "common/windows.h"
#include "widgets/findbar.h"
#include "core/basecontroller.h"
#include "filing/filing.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QItemSelectionModel>
#include <QWebEngineScript>

#include <memory>

using namespace Fixture;

namespace {

constexpr int kLoadTimeout = 30000;

const QString kBatteries = QStringLiteral("Аккумуляторы");
const QString kPhones = QStringLiteral("Телефоны");

struct Article
{
    QString category;
    QString title;
    QString page; // inside Articles/
};

QList<Article> Articles()
{
    return {
        {kBatteries, QStringLiteral("Как заряжать аккумулятор"), QStringLiteral("Akk/Kak_zaryazhat'.html")},
        {kBatteries, QStringLiteral("Ёмкость аккумулятора"), QStringLiteral("Akk/Emkost'.html")},
        {kPhones, QStringLiteral("Замена экрана"), QStringLiteral("Tel/Zamena.html")},
        {kPhones, QStringLiteral("Прошивка"), QStringLiteral("Tel/Proshivka.html")},
    };
}

// Sixty paragraphs and a link to the next article of its category, so that a page has a place
// far down to be left at.
QStringList LongText(const QString &next)
{
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("<p>Абзац %1 о зарядке телефона.</p>").arg(i);
    lines << QStringLiteral("<a id=\"next\" href=\"%1\">Дальше</a>").arg(next);
    return lines;
}

// Types text as the keyboard gives it, a character at a time (QTest's own keys are ASCII only).
void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QStringList Rows(const QTreeView *list)
{
    QStringList rows;
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + QStringLiteral(" | ") + model->index(row, 1).data().toString();
    return rows;
}

QVariant Evaluate(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

} // namespace

class TestReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void index_typedTitle_arrowsAndEnterOpenIt_treeSelectsIt();
    void index_keptCurrentWhenAnArticleIsFiled();
    void index_listAsWideAsItsTitles_categoryCutFirst_countShown();
    void index_notMade_saysWhy_andIsMadeWhenTheReaderComesBack();
    void resume_afterARestart_theArticleWhereTheReaderLeftIt();
    void recentArticles_byTitle_newestFirst_openWhereLeft();
    void bookmarks_keptAcrossARestart_andWhenTheBaseMoves();
    void bookmarks_organized_renamedReorderedDeleted();
    void history_forwardAndTheListsBothWays();
    void history_heldOrRightClicked_listsThePages();
    void back_withTheFindBarOpen_returnsToTheReadersPlace();
    void back_afterSearchResults_movesPageAndTreeTogether();
    void filedArticle_shownAgainWhereTheReaderIs();
    void linkUnderThePointer_namedInTheBase_clearedWhenItLeaves();
    void altAndALetter_opensTheMenu_afterAClickInThePage();
    void tabs_eachItsOwnHistory_backAtTheNextStart();
    void fullScreen_onlyThePage_nextArticleByKeys_escapeLeaves();
    void escape_closesTheFindBarFromAnywhereInThePage();
    void tree_marksTheArticleShownOrNothing();
    void zoomedIn_pagesReflowToTheViewsWidth_data();
    void zoomedIn_pagesReflowToTheViewsWidth();

private:
    QString page(const QString &inArticles) const { return FBase + QStringLiteral("Articles/") + inArticles; }
    void makeWindow(bool waitForIndex = true);
    PageView *view() const { return FWindow->reader()->view(); } // the tab in front
    QTreeView *tree() const { return Tree(*FWindow); }
    TitleIndexField *index() const { return Child<TitleIndexField>(*FWindow, "eIndex"); }
    QString selectedTitle() const;
    void waitForPage(const QString &path);
    void scrollTo(int y);
    int scrollY() const;
    void restart();
    QStringList menuTexts(const char *menu) const;
    void followNext();
    QToolButton *button(const char *name) const { return Child<QToolButton>(*FWindow, name); }

    std::unique_ptr<QTemporaryDir> FBaseDir;
    QString FBase;
    QStringList FErrors;
    QStringList FLoaded; // pages loaded, by their paths
    std::unique_ptr<MainWindowOn> FOn;
    TfMain *FWindow = nullptr;
};

void TestReader::init()
{
    FBaseDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FBaseDir->isValid());
    FBase = FBaseDir->path() + QLatin1Char('/');
    FErrors.clear();
    CollectMessages(FErrors);

    QHash<QString, QStringList> categories;
    const QList<Article> articles = Articles();
    for (int i = 0; i < articles.size(); ++i) {
        const Article &article = articles.at(i);
        categories[article.category] << QLatin1Char('[') + article.title + QLatin1Char(']')
                                     << QStringLiteral("path=Articles\\") + QString(article.page).replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString next = QStringLiteral("../") + articles.at((i + 1) % articles.size()).page;
        writeLines(page(article.page), templatePage(article.title, LongText(next)));
    }
    for (auto it = categories.cbegin(); it != categories.cend(); ++it)
        writeLines(FBase + QStringLiteral("Category/") + it.key(), it.value());
    writeLines(FBase + QStringLiteral("conf.ini"), {QStringLiteral("[DB]"), QStringLiteral("last=") + kPhones});
}

void TestReader::cleanup()
{
    FWindow = nullptr;
    FOn.reset();
    SetMessageSink({});
    FBaseDir.reset();
}

void TestReader::makeWindow(bool waitForIndex)
{
    FWindow = nullptr;
    FOn = std::make_unique<MainWindowOn>(FBase);
    FWindow = &FOn->window;
    FLoaded.clear();
    connect(view(), &QWebEngineView::loadFinished, FWindow, [this](bool ok) {
        if (ok)
            FLoaded << view()->currentLocalPath();
    });
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow));
    if (waitForIndex)
        QTRY_VERIFY_WITH_TIMEOUT(FOn->controller.hasTitleIndex(), kLoadTimeout);
}

// The article the tree marks: its current row, selected; empty when none.
QString TestReader::selectedTitle() const
{
    const QModelIndex current = tree()->currentIndex();
    if (!current.isValid() || !current.parent().isValid() || !tree()->selectionModel()->isSelected(current))
        return QString();
    return current.data().toString();
}

// The page has come in since the last wait.
void TestReader::waitForPage(const QString &path)
{
    QTRY_VERIFY_WITH_TIMEOUT(FLoaded.contains(path), kLoadTimeout);
    QCOMPARE(view()->currentLocalPath(), path);
    FLoaded.clear();
}

// "акк" finds both battery articles, word starts in the order of their titles, each with its
// category; Down and Enter open the second, and the tree shows its category with it selected.
void TestReader::index_typedTitle_arrowsAndEnterOpenIt_treeSelectsIt()
{
    makeWindow();
    QCOMPARE(FWindow->currentCategory(), cp1251(kPhones));
    QTest::keyClick(tree(), Qt::Key_L, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), index());
    Type(index(), QStringLiteral("акк"));
    QTreeView *list = index()->list();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(Rows(list), (QStringList{QStringLiteral("Ёмкость аккумулятора | Аккумуляторы"),
                                      QStringLiteral("Как заряжать аккумулятор | Аккумуляторы")}));
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(index(), Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(index(), Qt::Key_Down); // stays on the last
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(index(), Qt::Key_Return);

    waitForPage(page(QStringLiteral("Akk/Kak_zaryazhat'.html")));
    QVERIFY(!list->isVisible());
    QCOMPARE(FWindow->currentCategory(), cp1251(kBatteries));
    QCOMPARE(Child<QComboBox>(*FWindow, "cbSec")->currentText(), kBatteries);
    QCOMPARE(selectedTitle(), QStringLiteral("Как заряжать аккумулятор"));

    // Ctrl+K reaches the field too; what is typed there ends nowhere but in the list, and Escape
    // takes the keyboard back to the tree.
    QTest::keyClick(tree(), Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), index());
    index()->clear();
    Type(index(), QStringLiteral("планшет"));
    QCOMPARE(Rows(list), QStringList{QStringLiteral("Не найдено | ")});
    QTest::keyClick(index(), Qt::Key_Return);
    QTest::keyClick(index(), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), tree());
    QVERIFY(!list->isVisible());
    QCOMPARE(view()->currentLocalPath(), page(QStringLiteral("Akk/Kak_zaryazhat'.html")));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// The titles could not be read (no memory): the list says so while the reader types; back in
// the field later, the index is read again and answers.
void TestReader::index_notMade_saysWhy_andIsMadeWhenTheReaderComesBack()
{
    auto typed = std::make_shared<QSemaphore>(0);
    SetBackgroundWorkHook([typed](const char *work) {
        if (qstrcmp(work, "titles") != 0)
            return;
        typed->acquire();
        throw std::bad_alloc();
    });
    const auto noHook = qScopeGuard([] { SetBackgroundWorkHook({}); });
    makeWindow(false);
    QTest::keyClick(tree(), Qt::Key_L, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), index());
    Type(index(), QStringLiteral("акк"));
    QTreeView *list = index()->list();
    QCOMPARE(Rows(list), QStringList{QStringLiteral("Указатель ещё составляется… | ")});
    QSignalSpy failed(&FOn->controller, &BaseController::titleIndexFailed);
    typed->release();
    QVERIFY(failed.wait(kLoadTimeout));
    SetBackgroundWorkHook({});
    QCOMPARE(Rows(list), QStringList{QStringLiteral("Указатель не составлен: не хватило памяти | ")});

    QTest::keyClick(index(), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), tree());
    QTest::keyClick(tree(), Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(FOn->controller.hasTitleIndex(), kLoadTimeout);
    index()->clear();
    Type(index(), QStringLiteral("акк"));
    QCOMPARE(Rows(list).size(), 2);
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

void TestReader::index_keptCurrentWhenAnArticleIsFiled()
{
    makeWindow();
    QTemporaryDir staging;
    FilingRequest request;
    request.title = QStringLiteral("Новая батарея");
    request.text = QStringLiteral("Текст статьи.");
    request.category = cp1251(kBatteries);
    request.articleFile = "Novaya_batareya";
    request.stagingFolder = staging.path() + QLatin1Char('/');
    const FilingResult filed = FOn->controller.fileArticle(request);
    QVERIFY2(filed.filed(), qPrintable(filed.refusal));

    index()->setFocus();
    Type(index(), QStringLiteral("бат нов"));
    QCOMPARE(Rows(index()->list()), QStringList{QStringLiteral("Новая батарея | Аккумуляторы")});
    QTest::keyClick(index(), Qt::Key_Enter);
    waitForPage(FBase + QString::fromLatin1(filed.storedPage).replace(QLatin1Char('\\'), QLatin1Char('/')));
    QCOMPARE(selectedTitle(), QStringLiteral("Новая батарея"));
}

// A long title shows whole in a window wide enough for it; in a narrow one the category gives way
// first. The list's header counts what was found.
void TestReader::index_listAsWideAsItsTitles_categoryCutFirst_countShown()
{
    const QString longTitle = QStringLiteral("Как заряжать аккумулятор на модели А, если он долго лежал без дела в холодном гараже всю зиму и больше не включается");
    writeLines(FBase + QStringLiteral("Category/") + kBatteries,
               {QLatin1Char('[') + longTitle + QLatin1Char(']'), QStringLiteral("path=Articles\\Akk\\Kak_zaryazhat'.html"),
                QStringLiteral("[Ёмкость аккумулятора]"), QStringLiteral("path=Articles\\Akk\\Emkost'.html")});
    makeWindow();
    FWindow->resize(1000, 600);
    index()->setFocus();
    Type(index(), QStringLiteral("акк"));
    QTreeView *list = index()->list();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Найдено: 2"));
    QVERIFY(!list->isHeaderHidden());
    const int titleWidth = list->fontMetrics().horizontalAdvance(longTitle);
    const int categoryWidth = list->fontMetrics().horizontalAdvance(kBatteries);
    QVERIFY2(list->columnWidth(0) >= titleWidth, qPrintable(QString::number(list->columnWidth(0))));
    QVERIFY(list->columnWidth(1) >= categoryWidth);
    QVERIFY(list->geometry().right() <= FWindow->width());

    FWindow->resize(FWindow->minimumWidth(), 600);
    index()->clear();
    Type(index(), QStringLiteral("акк"));
    QTRY_VERIFY(list->isVisible());
    QVERIFY(list->geometry().right() <= FWindow->width());
    QVERIFY(list->columnWidth(1) < categoryWidth); // cut short
    QVERIFY(list->columnWidth(0) > list->width() / 2);
}

void TestReader::scrollTo(int y)
{
    Evaluate(view(), QStringLiteral("window.scrollTo(0, %1)").arg(y));
    QTRY_COMPARE(qRound(view()->page()->scrollPosition().y()), y);
}

int TestReader::scrollY() const
{
    return Evaluate(view(), QStringLiteral("window.scrollY")).toInt();
}

void TestReader::restart()
{
    FWindow->close();
    FWindow = nullptr;
    FOn.reset();
    makeWindow();
}

// The items of a menu as it opens, with the greyed ones marked.
QStringList TestReader::menuTexts(const char *name) const
{
    QMenu *menu = Child<QMenu>(*FWindow, name);
    emit menu->aboutToShow();
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (серый)"));
    }
    return texts;
}

// The category stays the one conf.ini names; the article comes back at its scroll position and
// the tree marks it.
void TestReader::resume_afterARestart_theArticleWhereTheReaderLeftIt()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Прошивка")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    scrollTo(500);
    restart();

    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    QTRY_COMPARE(scrollY(), 500);
    QCOMPARE(FWindow->currentCategory(), cp1251(kPhones));
    QCOMPARE(selectedTitle(), QStringLiteral("Прошивка"));
    QVERIFY(!Child<QToolButton>(*FWindow, "btnBack")->isEnabled());

    // A page that has gone since is not shown.
    QFile::remove(page(QStringLiteral("Tel/Proshivka.html")));
    restart();
    QTest::qWait(300);
    QCOMPARE(view()->currentLocalPath(), QString());
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// Read through a link, then another restart: the list names every article by its title, the
// newest first, and takes the reader back to where they left each one.
void TestReader::recentArticles_byTitle_newestFirst_openWhereLeft()
{
    makeWindow();
    QCOMPARE(menuTexts("menuRecent"), QStringList{QStringLiteral("Статей ещё не читали (серый)")});
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    scrollTo(300);
    Evaluate(view(), QStringLiteral("document.getElementById('next').click()"));
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    QCOMPARE(selectedTitle(), QStringLiteral("Прошивка")); // the tree follows the link
    restart();
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));

    QCOMPARE(menuTexts("menuRecent"), (QStringList{QStringLiteral("Прошивка"), QStringLiteral("Замена экрана")}));
    Child<QMenu>(*FWindow, "menuRecent")->actions().at(1)->trigger();
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    QTRY_COMPARE(scrollY(), 300);
    QCOMPARE(selectedTitle(), QStringLiteral("Замена экрана"));
    QCOMPARE(menuTexts("menuRecent"), (QStringList{QStringLiteral("Замена экрана"), QStringLiteral("Прошивка")}));
}

// Ctrl+D keeps the article at its scroll position; the bookmark stays through a restart and
// with the base moved to another folder, and is greyed once its page has gone.
void TestReader::bookmarks_keptAcrossARestart_andWhenTheBaseMoves()
{
    makeWindow();
    QCOMPARE(menuTexts("menuBookmarks"), (QStringList{QStringLiteral("&Добавить закладку (серый)"),
                                                      QStringLiteral("&Упорядочить закладки… (серый)"),
                                                      QStringLiteral("Закладок нет (серый)")}));
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    scrollTo(400);
    FWindow->activateWindow();
    view()->focusProxy()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), view()->focusProxy());
    QTest::keyClick(view()->focusProxy(), Qt::Key_D, Qt::ControlModifier);
    FWindow->OpenArticle(cp1251(QStringLiteral("Ёмкость аккумулятора")), cp1251(kBatteries));
    waitForPage(page(QStringLiteral("Akk/Emkost'.html")));
    Child<QAction>(*FWindow, "actAddBookmark")->trigger();
    const QStringList expected = {QStringLiteral("&Добавить закладку"), QStringLiteral("&Упорядочить закладки…"),
                                  QStringLiteral("Замена экрана"), QStringLiteral("Ёмкость аккумулятора")};
    QCOMPARE(menuTexts("menuBookmarks"), expected);
    restart();
    QCOMPARE(menuTexts("menuBookmarks"), expected);

    FWindow->close();
    FOn.reset();
    QTemporaryDir elsewhere;
    const QString movedBase = elsewhere.path() + QStringLiteral("/Моя база/");
    QVERIFY(QDir().rename(FBaseDir->path(), movedBase));
    FBase = movedBase;
    const auto moveBack = qScopeGuard([&] { QDir().rename(movedBase, FBaseDir->path()); });
    makeWindow();
    QCOMPARE(menuTexts("menuBookmarks"), expected);
    Child<QMenu>(*FWindow, "menuBookmarks")->actions().at(3)->trigger();
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    QTRY_COMPARE(scrollY(), 400);

    QFile::remove(page(QStringLiteral("Akk/Emkost'.html")));
    QCOMPARE(menuTexts("menuBookmarks").last(), QStringLiteral("Ёмкость аккумулятора (серый)"));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// In the dialog: the first renamed, then moved below the second, the third deleted; OK keeps it.
void TestReader::bookmarks_organized_renamedReorderedDeleted()
{
    makeWindow();
    for (const QString &title : {QStringLiteral("Замена экрана"), QStringLiteral("Прошивка")}) {
        FWindow->OpenArticle(cp1251(title), cp1251(kPhones));
        waitForPage(page(title == QStringLiteral("Прошивка") ? QStringLiteral("Tel/Proshivka.html") : QStringLiteral("Tel/Zamena.html")));
        FWindow->actAddBookmarkExecute();
    }
    FWindow->OpenArticle(cp1251(QStringLiteral("Ёмкость аккумулятора")), cp1251(kBatteries));
    waitForPage(page(QStringLiteral("Akk/Emkost'.html")));
    FWindow->actAddBookmarkExecute();
    QFile::remove(page(QStringLiteral("Tel/Proshivka.html")));

    bool seen = false;
    QTimer::singleShot(0, FWindow, [&] {
        auto *dialog = qobject_cast<BookmarksDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        QListWidget *list = dialog->lstBookmarks;
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(1)->foreground().color(), dialog->palette().color(QPalette::Disabled, QPalette::Text));
        list->setCurrentRow(0);
        list->item(0)->setText(QStringLiteral("Экран: замена"));
        QVERIFY(!dialog->btnUp->isEnabled());
        dialog->btnDown->click();
        QCOMPARE(list->currentRow(), 1);
        list->setCurrentRow(2);
        QVERIFY(!dialog->btnDown->isEnabled());
        dialog->btnDelete->click();
        dialog->accept();
    });
    Child<QAction>(*FWindow, "actOrganizeBookmarks")->trigger();
    QVERIFY(seen);
    const QStringList expected = {QStringLiteral("&Добавить закладку"), QStringLiteral("&Упорядочить закладки…"),
                                  QStringLiteral("Прошивка (серый)"), QStringLiteral("Экран: замена")};
    QCOMPARE(menuTexts("menuBookmarks"), expected);
    restart();
    QCOMPARE(menuTexts("menuBookmarks"), expected);

    // Cancel leaves them as they were.
    QTimer::singleShot(0, FWindow, [] {
        auto *dialog = qobject_cast<BookmarksDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->btnDelete->click();
        dialog->reject();
    });
    Child<QAction>(*FWindow, "actOrganizeBookmarks")->trigger();
    QCOMPARE(menuTexts("menuBookmarks"), expected);
}

// The link at the foot of each page leads to the next article.
void TestReader::followNext()
{
    Evaluate(view(), QStringLiteral("document.getElementById('next').click()"));
}

// Zamena → Proshivka → Kak → Emkost by links, then back and forth by the buttons, the keys, the
// mouse and the lists; Forward comes back to where the reader left a page.
void TestReader::history_forwardAndTheListsBothWays()
{
    const QString zamena = page(QStringLiteral("Tel/Zamena.html")), proshivka = page(QStringLiteral("Tel/Proshivka.html")),
                  kak = page(QStringLiteral("Akk/Kak_zaryazhat'.html")), emkost = page(QStringLiteral("Akk/Emkost'.html"));
    makeWindow();
    QCOMPARE(menuTexts("menuPage").mid(0, 2), (QStringList{QStringLiteral("&Назад (серый)"), QStringLiteral("Вп&ерёд (серый)")}));
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(zamena);
    followNext();
    waitForPage(proshivka);
    scrollTo(300);
    followNext();
    waitForPage(kak);
    followNext();
    waitForPage(emkost);
    QCOMPARE(menuTexts("menuBackList"), (QStringList{QStringLiteral("Как заряжать аккумулятор"), QStringLiteral("Прошивка"),
                                                     QStringLiteral("Замена экрана")}));
    QVERIFY(!button("btnForward")->isEnabled());

    button("btnBack")->click();
    waitForPage(kak);
    QVERIFY(button("btnForward")->isEnabled());
    QCOMPARE(menuTexts("menuForwardList"), QStringList{QStringLiteral("Ёмкость аккумулятора")});

    Child<QMenu>(*FWindow, "menuBackList")->actions().at(1)->trigger(); // the list: two pages back
    waitForPage(zamena);
    QVERIFY(!button("btnBack")->isEnabled());
    QCOMPARE(menuTexts("menuForwardList"), (QStringList{QStringLiteral("Прошивка"), QStringLiteral("Как заряжать аккумулятор"),
                                                        QStringLiteral("Ёмкость аккумулятора")}));

    QTest::keyClick(tree(), Qt::Key_Right, Qt::AltModifier);
    waitForPage(proshivka);
    QTRY_COMPARE(scrollY(), 300);
    QVERIFY(button("btnBack")->isEnabled());
    QCOMPARE(FWindow->history(), (QStringList{proshivka, zamena}));
    QCOMPARE(selectedTitle(), QStringLiteral("Прошивка"));

    Child<QMenu>(*FWindow, "menuForwardList")->actions().at(1)->trigger(); // past Kak to Emkost
    waitForPage(emkost);
    QVERIFY(!button("btnForward")->isEnabled());
    QCOMPARE(FWindow->history(), (QStringList{emkost, kak, proshivka, zamena}));
    QCOMPARE(selectedTitle(), QString()); // the tree shows Телефоны

    // The mouse's two side buttons (the engine may draw each page on a surface of its own).
    for (const Qt::MouseButton side : {Qt::BackButton, Qt::ForwardButton}) {
        QTest::mousePress(view()->focusProxy(), side, {}, QPoint(100, 100));
        QTest::mouseRelease(view()->focusProxy(), side, {}, QPoint(100, 100));
        waitForPage(side == Qt::BackButton ? kak : emkost);
    }

    // A page reached any other way than Back and Forward forgets where Forward led.
    button("btnBack")->click();
    waitForPage(kak);
    button("btnBack")->click();
    waitForPage(proshivka);
    followNext();
    waitForPage(kak);
    QVERIFY(!button("btnForward")->isEnabled());
    QVERIFY(FWindow->reader()->forwardHistory().isEmpty());
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// Held down or right-clicked, Back shows its list; a plain click only goes back.
void TestReader::history_heldOrRightClicked_listsThePages()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    followNext();
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));

    QMenu *list = Child<QMenu>(*FWindow, "menuBackList");
    QStringList shown;
    const auto takeWhatIsShown = [&] {
        QTimer::singleShot(50, list, [&] {
            if (list->isVisible())
                shown = menuTexts("menuBackList");
            list->close();
        });
    };
    takeWhatIsShown();
    emit button("btnBack")->customContextMenuRequested(QPoint(5, 5));
    QTRY_COMPARE(shown, QStringList{QStringLiteral("Замена экрана")});
    QTRY_VERIFY(!list->isVisible());

    shown.clear();
    connect(list, &QMenu::aboutToShow, this, takeWhatIsShown);
    QTest::mousePress(button("btnBack"), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{QStringLiteral("Замена экрана")}, 5000);
    QTest::mouseRelease(button("btnBack"), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(view()->currentLocalPath(), page(QStringLiteral("Tel/Proshivka.html"))); // held: no Back
    disconnect(list, &QMenu::aboutToShow, this, nullptr);
}

// A found phrase stands near the page's top; the reader has read on far below it, left by a
// link, and comes back with the bar still open: to where they were, the bar counting again.
void TestReader::back_withTheFindBarOpen_returnsToTheReadersPlace()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    auto *findBar = Child<FindBar>(*FWindow, "findBar");
    Child<QAction>(*FWindow, "actFind")->trigger();
    Child<QLineEdit>(*findBar, "eFind")->setText(QStringLiteral("Абзац 1 "));
    QTRY_COMPARE_WITH_TIMEOUT(findBar->countText(), QStringLiteral("1 из 1"), kLoadTimeout);
    scrollTo(900);
    followNext();
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    QTRY_COMPARE_WITH_TIMEOUT(findBar->countText(), QStringLiteral("1 из 1"), kLoadTimeout);

    button("btnBack")->click();
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    QTRY_COMPARE_WITH_TIMEOUT(findBar->countText(), QStringLiteral("1 из 1"), kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(scrollY(), 900, kLoadTimeout);
    QTest::qWait(300); // nothing comes after to move the page
    QCOMPARE(scrollY(), 900);
    QVERIFY(findBar->isVisible());
}

// Two results opened from a search, then Back, Back: each Back brings the page before, the tree
// marking it; the second also gives the results up for the category the first page came from.
void TestReader::back_afterSearchResults_movesPageAndTreeTogether()
{
    const QString zamena = page(QStringLiteral("Tel/Zamena.html"));
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(zamena);
    QVERIFY(SearchAndWait(*FWindow, QStringLiteral("аккумулятор")));
    const QStringList found = FWindow->foundFiles();
    QCOMPARE(found.size(), 2);
    for (int row : {0, 1}) {
        SelectInTree(*FWindow, row);
        FWindow->treeClick();
        waitForPage(found.at(row));
    }

    button("btnBack")->click();
    waitForPage(found.at(0));
    QVERIFY(FWindow->searchMode());
    QCOMPARE(tree()->currentIndex(), TreeItem(*FWindow, 0));
    QTest::keyClick(tree(), Qt::Key_Left, Qt::AltModifier); // Back by its keys
    waitForPage(zamena);
    QVERIFY(!FWindow->searchMode());
    QCOMPARE(FWindow->currentCategory(), cp1251(kPhones));
    QCOMPARE(selectedTitle(), QStringLiteral("Замена экрана"));
    QVERIFY(!button("btnBack")->isEnabled());
    QVERIFY(button("btnForward")->isEnabled());
    button("btnForward")->click();
    waitForPage(found.at(0));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// «Править статью…» filed the article shown: it shows as it is now, where the reader was in it,
// and Back still leads where it led.
void TestReader::filedArticle_shownAgainWhereTheReaderIs()
{
    const QString zamena = page(QStringLiteral("Tel/Zamena.html"));
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Прошивка")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(zamena);
    followNext();
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    button("btnBack")->click();
    waitForPage(zamena);
    QTest::qWait(1100); // the page is held where it was left for a second
    scrollTo(600);

    QTemporaryDir staging;
    FilingRequest request;
    request.title = QStringLiteral("Замена экрана");
    QStringList paragraphs;
    for (int i = 0; i < 200; ++i)
        paragraphs << QStringLiteral("Новый абзац %1 о замене экрана.").arg(i);
    request.text = paragraphs.join(QLatin1Char('\n'));
    request.category = cp1251(kPhones);
    request.articleFile = "Zamena";
    request.stagingFolder = staging.path() + QLatin1Char('/');
    request.editedTitle = cp1251(QStringLiteral("Замена экрана"));
    request.editedPage = "Articles\\Tel\\Zamena.html";
    const FilingResult filed = FOn->controller.fileArticle(request);
    QVERIFY2(filed.filed(), qPrintable(filed.refusal));

    waitForPage(zamena);
    QTRY_VERIFY(Evaluate(view(), QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Новый абзац 199")));
    QTRY_COMPARE(scrollY(), 600);
    QVERIFY(button("btnForward")->isEnabled());
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// A page of the base by its place in it, a web address as it is; nothing once the pointer leaves.
void TestReader::linkUnderThePointer_namedInTheBase_clearedWhenItLeaves()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    auto *status = Child<QStatusBar>(*FWindow, "Status");
    emit view()->page()->linkHovered(PageView::pageUrl(page(QStringLiteral("Akk/Emkost'.html"))).toString());
    QCOMPARE(status->currentMessage(), QStringLiteral("Articles/Akk/Emkost'.html"));
    emit view()->page()->linkHovered(QStringLiteral("https://example.org/a"));
    QCOMPARE(status->currentMessage(), QStringLiteral("https://example.org/a"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view()->focusProxy() ? view()->focusProxy() : view(), &leave);
    QCOMPARE(status->currentMessage(), QString());
    QVERIFY(FWindow->statusText().startsWith(QStringLiteral("Категорий: ")));
}

// A click in the page gives it the keyboard; Alt with the underlined letter of «Сервис», as a
// Russian keyboard gives it, still opens that menu.
void TestReader::altAndALetter_opensTheMenu_afterAClickInThePage()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    FWindow->activateWindow();
    QTRY_VERIFY(view()->focusProxy());
    QWidget *surface = view()->focusProxy();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(200, 200));
    QTRY_COMPARE(QApplication::focusWidget(), surface);
    QKeyEvent altS(QEvent::KeyPress, 0x421, Qt::AltModifier, QStringLiteral("с"));
    QApplication::sendEvent(surface, &altS);
    auto *bar = Child<QMenuBar>(*FWindow, "MainMenu");
    QTRY_VERIFY(bar->activeAction());
    QCOMPARE(bar->activeAction()->text(), QStringLiteral("&Сервис"));
    bar->activeAction()->menu()->close();
}

// Ctrl+T, a middle click on a title: tabs of their own, each with its own history; Ctrl+Tab brings
// the first back with its Back as it was; the tabs come back at the next start, each at its page;
// Ctrl+W closes one. With one tab no tab bar shows.
void TestReader::tabs_eachItsOwnHistory_backAtTheNextStart()
{
    const QString zamena = page(QStringLiteral("Tel/Zamena.html")), proshivka = page(QStringLiteral("Tel/Proshivka.html")),
                  emkost = page(QStringLiteral("Akk/Emkost'.html"));
    makeWindow();
    auto *tabs = Child<QTabWidget>(*FWindow, "tabsReader");
    auto loadsOfNewTabs = connect(FWindow->findChild<PageColumn *>(), &PageColumn::readerAdded, this, [this](ReaderPane *reader) {
        connect(reader->view(), &QWebEngineView::loadFinished, FWindow, [this, reader](bool ok) {
            if (ok)
                FLoaded << reader->view()->currentLocalPath();
        });
    });
    QVERIFY(!tabs->tabBar()->isVisible());
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(zamena);
    followNext();
    waitForPage(proshivka);

    QTest::keyClick(tree(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(tabs->count(), 2);
    QVERIFY(tabs->tabBar()->isVisible());
    QVERIFY(FWindow->history().isEmpty());
    QVERIFY(!button("btnBack")->isEnabled());
    FWindow->OpenArticle(cp1251(QStringLiteral("Ёмкость аккумулятора")), cp1251(kBatteries));
    waitForPage(emkost);
    QCOMPARE(FWindow->history(), QStringList{emkost});

    QTest::keyClick(tree(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(FWindow->history(), (QStringList{proshivka, zamena}));
    QVERIFY(button("btnBack")->isEnabled());
    FWindow->ShowCategoryNamed(cp1251(kPhones));
    QCOMPARE(selectedTitle(), QStringLiteral("Прошивка"));

    const QRect title = tree()->visualRect(TreeItem(*FWindow, 0)); // «Замена экрана»
    QTest::mouseClick(tree()->viewport(), Qt::MiddleButton, {}, title.center());
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->currentIndex(), 1);
    waitForPage(zamena);
    QTest::keyClick(tree(), Qt::Key_W, Qt::ControlModifier); // the tab after it comes to the front
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(FWindow->history(), QStringList{emkost});

    // «Открыть в новой вкладке» on a link to a page of the base.
    const QString kak = page(QStringLiteral("Akk/Kak_zaryazhat'.html"));
    emit view()->page()->linkHovered(PageView::pageUrl(kak).toString());
    FWindow->reader()->findChild<QAction *>(QStringLiteral("actOpenLinkInNewTab"))->trigger();
    QCOMPARE(tabs->count(), 3);
    waitForPage(kak);
    QTest::keyClick(tree(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    disconnect(loadsOfNewTabs);

    restart();
    tabs = Child<QTabWidget>(*FWindow, "tabsReader");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 1);
    waitForPage(emkost);
    auto *first = qobject_cast<ReaderPane *>(tabs->widget(0));
    QTRY_COMPARE_WITH_TIMEOUT(first->view()->currentLocalPath(), proshivka, kLoadTimeout);
    QTest::keyClick(tree(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(tabs->count(), 1);
    QVERIFY(!tabs->tabBar()->isVisible());
    QTest::keyClick(tree(), Qt::Key_W, Qt::ControlModifier); // the last tab stays
    QCOMPARE(tabs->count(), 1);
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

// F11: the page alone on the screen; Ctrl+Page Down and Up go through the category; Escape in the
// page closes the find bar first, then leaves, the window as it was.
void TestReader::fullScreen_onlyThePage_nextArticleByKeys_escapeLeaves()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    Child<QAction>(*FWindow, "actFullScreen")->trigger();
    QTRY_VERIFY(FWindow->isFullScreen());
    QVERIFY(!tree()->isVisible());
    QVERIFY(!Child<QMenuBar>(*FWindow, "MainMenu")->isVisible());
    QVERIFY(!Child<QStatusBar>(*FWindow, "Status")->isVisible());
    QVERIFY(!Child<QLabel>(*FWindow, "lblLink1")->isVisible());
    QVERIFY(view()->isVisible());

    Child<QAction>(*FWindow, "actNextArticle")->trigger();
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    Child<QAction>(*FWindow, "actNextArticle")->trigger(); // the last: nowhere further
    Child<QAction>(*FWindow, "actPreviousArticle")->trigger();
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));

    // The text narrower by the reader's keys, in the middle; the width comes back with full
    // screen, also in a window made anew, and leaving gives the page the whole column again.
    auto *text = Child<QWidget>(*FWindow, "pnlText");
    QTRY_VERIFY(text->width() > 600);
    const int whole = text->width();
    Child<QAction>(*FWindow, "actNarrower")->trigger();
    Child<QAction>(*FWindow, "actNarrower")->trigger();
    QCOMPARE(text->width(), whole - 160);
    const int middle = text->geometry().center().x() - text->parentWidget()->rect().center().x();
    QVERIFY2(qAbs(middle) <= 2, qPrintable(QString::number(middle)));
    Child<QAction>(*FWindow, "actWider")->trigger();
    QCOMPARE(text->width(), whole - 80);

    Child<QAction>(*FWindow, "actFind")->trigger();
    emit view()->escapePressed();
    QVERIFY(!FWindow->reader()->findBar()->isVisible());
    QVERIFY(FWindow->isFullScreen());
    emit view()->escapePressed();
    QTRY_VERIFY(!FWindow->isFullScreen());
    QVERIFY(tree()->isVisible());
    QVERIFY(Child<QMenuBar>(*FWindow, "MainMenu")->isVisible());
    QVERIFY(Child<QLabel>(*FWindow, "lblLink1")->isVisible());
    QTRY_VERIFY(text->width() != whole - 80);
    Child<QAction>(*FWindow, "actNarrower")->trigger(); // not full screen: nothing
    const int windowed = text->width();

    makeWindow();
    Child<QAction>(*FWindow, "actFullScreen")->trigger();
    QTRY_VERIFY(FWindow->isFullScreen());
    QTRY_COMPARE(Child<QWidget>(*FWindow, "pnlText")->width(), whole - 80);
    Child<QAction>(*FWindow, "actFullScreen")->trigger();
    QTRY_VERIFY(!FWindow->isFullScreen());
    QTRY_COMPARE(Child<QWidget>(*FWindow, "pnlText")->width(), windowed);
}

// With the keyboard in the page, and on the bar's own check box.
void TestReader::escape_closesTheFindBarFromAnywhereInThePage()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    auto *findBar = Child<FindBar>(*FWindow, "findBar");
    for (QWidget *where : {static_cast<QWidget *>(nullptr), static_cast<QWidget *>(Child<QCheckBox>(*findBar, "cbCase"))}) {
        Child<QAction>(*FWindow, "actFind")->trigger();
        QVERIFY(findBar->isVisible());
        QWidget *target = where ? where : view()->focusProxy();
        FWindow->activateWindow();
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!findBar->isVisible());
    }
}

// After a link, a category picked, the editor's close (which shows the category filed into):
// the tree marks the article shown when it lists it, else nothing.
void TestReader::tree_marksTheArticleShownOrNothing()
{
    makeWindow();
    FWindow->OpenArticle(cp1251(QStringLiteral("Прошивка")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Proshivka.html")));
    QCOMPARE(selectedTitle(), QStringLiteral("Прошивка"));
    followNext(); // to Kak, of the other category
    waitForPage(page(QStringLiteral("Akk/Kak_zaryazhat'.html")));
    QCOMPARE(selectedTitle(), QString());

    auto *dropDown = Child<QComboBox>(*FWindow, "cbSec");
    dropDown->setCurrentIndex(dropDown->findText(kBatteries));
    FWindow->cbSecClick();
    QCOMPARE(selectedTitle(), QStringLiteral("Как заряжать аккумулятор"));
    dropDown->setCurrentIndex(dropDown->findText(kPhones));
    FWindow->cbSecClick();
    QCOMPARE(selectedTitle(), QString());
    QCOMPARE(tree()->currentIndex(), TreeItem(*FWindow, 0)); // the keyboard starts there

    FWindow->ShowCategoryNamed(cp1251(kBatteries));
    QCOMPARE(selectedTitle(), QStringLiteral("Как заряжать аккумулятор"));
    FWindow->ShowCategoryNamed(cp1251(kPhones));
    QCOMPARE(selectedTitle(), QString());
}

void TestReader::zoomedIn_pagesReflowToTheViewsWidth_data()
{
    QTest::addColumn<int>("zoom");
    for (const int zoom : {100, 125, 150, 200, 300})
        QTest::newRow(qPrintable(QStringLiteral("%1 %").arg(zoom))) << zoom;
}

// At the window's first size: the page never scrolls sideways as a whole, and its text lines end
// inside the view; a picture wider than the view scrolls in its own place.
void TestReader::zoomedIn_pagesReflowToTheViewsWidth()
{
    QFETCH(int, zoom);
    writeLines(page(QStringLiteral("Tel/Zamena.html")),
               templatePage(QStringLiteral("Замена экрана"),
                            {QStringLiteral("<p id=\"text\">Чтобы заменить экран, выключите телефон, снимите крышку и "
                                            "аккуратно отсоедините шлейф дисплея от платы.</p>"),
                             QStringLiteral("<img id=\"wide\" src=\"none.jpg\" width=\"900\" height=\"40\">")}));
    makeWindow();
    view()->setZoomPercent(zoom);
    FWindow->OpenArticle(cp1251(QStringLiteral("Замена экрана")), cp1251(kPhones));
    waitForPage(page(QStringLiteral("Tel/Zamena.html")));
    const QString measure = QStringLiteral(
        "(() => { const e = document.scrollingElement, r = document.getElementById('text').getBoundingClientRect();"
        " const box = document.getElementById('wide').parentElement;"
        " return [e.scrollWidth - e.clientWidth, Math.round(r.right - e.clientWidth), box.scrollWidth - box.clientWidth,"
        "         box.scrollHeight - box.clientHeight]; })()");
    QVariantList sizes;
    QTRY_VERIFY((sizes = Evaluate(view(), measure).toList()).size() == 4);
    qInfo("sideways %d, text past the edge %d", sizes.at(0).toInt(), sizes.at(1).toInt());
    QCOMPARE(sizes.at(0).toInt(), 0);   // the page does not scroll sideways
    QVERIFY(sizes.at(1).toInt() <= 0);  // nor does its text run past the view's edge
    QVERIFY(sizes.at(2).toInt() > 0);   // the picture keeps its width and scrolls in its place,
    QCOMPARE(sizes.at(3).toInt(), 0);   // sideways only
}

MOBIRUM_GUI_TEST_MAIN(TestReader)

#include "tst_reader.moc"
