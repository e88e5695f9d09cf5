// The results pane: its rows in a model that is given them a hundred at a time, the search as
// the reader types, its two switches, the keyboard, and the main window opening a row with its
// hits highlighted; and the search dialog's tree starting at its top.
#include "browser/articlesidebar.h"
#include "browser/mainwindow.h"
#include "browser/readerpane.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "core/basecontroller.h"
#include "core/basefolder.h"
#include "search/foundpagesmodel.h"
#include "search/resultspane.h"
#include "widgets/findbar.h"
#include "widgets/messagebox.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>

using namespace Fixture;

namespace {

// Four articles in two categories: "Ctrl+Z" is shown on two of them, written across a tag on
// one; «Фильтры → Размывание» stands as a reference on one; "Скрытая" only in an attribute.
class Base : public TemporaryBase
{
public:
    Base()
    {
        category(QStringLiteral("Программы"),
                 {QStringLiteral("[Отмена действия]"), QStringLiteral("path=Articles\\Prog\\undo.html"),
                  QStringLiteral("[Фильтры]"), QStringLiteral("path=Articles\\Prog\\filters.html")});
        category(QStringLiteral("Клавиши"), {QStringLiteral("[Сочетания]"), QStringLiteral("path=Articles\\Keys\\keys.html"),
                                             QStringLiteral("[Ссылки]"), QStringLiteral("path=Articles\\Keys\\links.html")});
        conf(QStringLiteral("Программы"));
        page(QStringLiteral("Articles/Prog/undo.html"), QStringLiteral("Отмена действия"),
             {QStringLiteral("<p>Нажмите Ctrl+<b>Z</b>, чтобы отменить.</p>")});
        page(QStringLiteral("Articles/Prog/filters.html"), QStringLiteral("Фильтры"),
             {QStringLiteral("<p>Откройте Фильтры &rarr; Размывание.</p>")});
        page(QStringLiteral("Articles/Keys/keys.html"), QStringLiteral("Сочетания"),
             {QStringLiteral("<p>Ctrl+Z отменяет, CTRL+Y повторяет.</p>")});
        page(QStringLiteral("Articles/Keys/links.html"), QStringLiteral("Ссылки"),
             {QStringLiteral("<a title=\"Скрытая подсказка\" href=\"keys.html\">Сочетания</a>")});
    }
};

template <typename T> T *Child(QWidget &parent, const char *name)
{
    T *child = parent.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// Key by key where the test keyboard has the key (Latin letters), else as an input method would.
void Type(QLineEdit *field, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, char(c.unicode()));
        else
            field->insert(QString(c));
    }
}

// In the order of their titles.
QStringList Titles(const FoundPagesModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles << model.index(row).data().toString();
    titles.sort();
    return titles;
}

// The pane with the title index read, so that rows have their titles.
struct PaneOn
{
    explicit PaneOn(const QString &folder) : controller(folder), pane(&controller)
    {
        if (!QTest::qWaitFor([this] { return controller.hasTitleIndex(); }, 30000))
            qFatal("the title index was not read");
    }
    void setSwitches(bool matchCase, bool pageTextOnly)
    {
        Child<QCheckBox>(pane, "cbMatchCase")->setChecked(matchCase);
        Child<QCheckBox>(pane, "cbPageTextOnly")->setChecked(pageTextOnly);
    }
    // Types text into the field and waits for the search that follows the pause to end.
    bool typeAndWait(const QString &text)
    {
        QLineEdit *field = Child<QLineEdit>(pane, "eFindText");
        field->clear();
        Type(field, text);
        QTest::qWait(ResultsPane::kPauseMs + 50);
        QLabel *found = Child<QLabel>(pane, "lblFound");
        return QTest::qWaitFor([this, found] {
            return !pane.isSearching() && !found->text().isEmpty() && !found->text().startsWith(QStringLiteral("Поиск"));
        }, 30000);
    }

    BaseController controller;
    ResultsPane pane;
};

} // namespace

class TestResultsPane : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        failures.clear();
        CollectMessages(failures);
    }
    void cleanup()
    {
        SetMessageSink({});
        QCOMPARE(failures, QStringList());
    }

    // However many pages were found, the view gets a hundred rows at a time, and only the rows
    // shown are described.
    void model_givesRowsAHundredAtATime()
    {
        int described = 0;
        FoundPagesModel model([&described](const QString &page) {
            ++described;
            return FoundRow{page.toUpper(), QStringLiteral("к"), {QStringLiteral("до фраза после"), 3, 5}};
        });
        QStringList pages;
        for (int i = 0; i < 250000; ++i)
            pages << QStringLiteral("p%1").arg(i);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setPages(pages);
        QCOMPARE(model.pagesFound(), 250000);
        QCOMPARE(model.rowCount(), FoundPagesModel::kRowsAtATime);
        QVERIFY(model.canFetchMore(QModelIndex()));
        const int shown = model.rowCount();
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), shown + FoundPagesModel::kRowsAtATime);
        const int before = described;
        QCOMPARE(model.index(150).data().toString(), QStringLiteral("P150"));
        QCOMPARE(model.index(150).data(FoundPagesModel::PageRole).toString(), QStringLiteral("p150"));
        QCOMPARE(model.index(150).data(FoundPagesModel::HitStartRole).toInt(), 3);
        QCOMPARE(described, before + 1); // once a row, whatever is asked of it
        QVERIFY(described <= model.rowCount());
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.canFetchMore(QModelIndex()));
    }

    void aroundTheHit_keepsTheHitInItsPlace()
    {
        const QString line = QStringLiteral("Очень длинное начало строки, в которой наконец стоит фраза и ещё немного");
        const HitContext hit{line, line.indexOf(QStringLiteral("фраза")), 5};
        const HitContext cut = AroundTheHit(hit, 20, 8);
        QCOMPARE(cut.text.mid(cut.at, cut.length), QStringLiteral("фраза"));
        QVERIFY(cut.text.startsWith(QStringLiteral("…")) && cut.text.endsWith(QStringLiteral("…")));
        QVERIFY2(cut.text.size() < line.size(), qPrintable(cut.text));
    }

    // Each rule through the pane: the text as shown finds what the source hides and leaves
    // attributes out; the source with letter case counting is the base search's own rule.
    void typing_searchesByTheSwitches_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("pageTextOnly");
        QTest::addColumn<QStringList>("titles");
        const QStringList both{QStringLiteral("Отмена действия"), QStringLiteral("Сочетания")};
        QTest::newRow("shown text, across a tag") << QStringLiteral("ctrl+z") << false << true << both;
        QTest::newRow("source, case aside") << QStringLiteral("ctrl+z") << false << false << QStringList{QStringLiteral("Сочетания")};
        QTest::newRow("source, case counts") << QStringLiteral("ctrl+z") << true << false << QStringList();
        QTest::newRow("a reference") << QStringLiteral("Фильтры → Размывание") << true << true << QStringList{QStringLiteral("Фильтры")};
        QTest::newRow("an attribute, shown") << QStringLiteral("Скрытая") << false << true << QStringList();
        QTest::newRow("an attribute, source") << QStringLiteral("Скрытая") << false << false << QStringList{QStringLiteral("Ссылки")};
    }

    void typing_searchesByTheSwitches()
    {
        QFETCH(QString, phrase);
        QFETCH(bool, matchCase);
        QFETCH(bool, pageTextOnly);
        QFETCH(QStringList, titles);
        Base base;
        PaneOn on(base.folder());
        on.setSwitches(matchCase, pageTextOnly);
        QVERIFY(on.typeAndWait(phrase));
        const FoundPagesModel &model = *on.pane.model();
        QCOMPARE(Titles(model), titles);
        QCOMPARE(Child<QLabel>(on.pane, "lblFound")->text(),
                 titles.isEmpty() ? QStringLiteral("Ничего не найдено.") : QStringLiteral("Найдено страниц: %1.").arg(titles.size()));
        if (titles.isEmpty())
            return;
        // The first row current and at the top; each row with its category and its hit.
        QListView *list = Child<QListView>(on.pane, "lstFound");
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        const QModelIndex first = model.index(0);
        QVERIFY(!first.data(FoundPagesModel::CategoryRole).toString().isEmpty());
        const QString context = first.data(FoundPagesModel::ContextRole).toString();
        const int at = first.data(FoundPagesModel::HitStartRole).toInt();
        const QString hit = context.mid(at, first.data(FoundPagesModel::HitLengthRole).toInt());
        QCOMPARE(matchCase ? hit : hit.toLower(), matchCase ? phrase : phrase.toLower());
    }

    // A search that has not ended gives way to the next keystroke's: only the last phrase's
    // pages are shown, and never those of one typed before.
    void nextKeystroke_replacesTheRunningSearch()
    {
        Base base;
        PaneOn on(base.folder());
        on.setSwitches(false, true);
        QLineEdit *field = Child<QLineEdit>(on.pane, "eFindText");
        Type(field, QStringLiteral("сочетания"));
        QTest::keyClick(field, Qt::Key_Return); // at once, not after the pause
        QVERIFY(on.pane.isSearching() || on.pane.model()->rowCount() > 0);
        field->setText(QStringLiteral("размывание"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!on.pane.isSearching());
        QTest::qWait(ResultsPane::kPauseMs * 2);
        QCOMPARE(Titles(*on.pane.model()), QStringList{QStringLiteral("Фильтры")});
    }

    // Down from the field into the list, Escape back, Enter opens the row with what to
    // highlight; the switches are there at the next start.
    void keyboard_walksTheListAndOpensARow()
    {
        Base base;
        {
            PaneOn on(base.folder());
            on.setSwitches(false, true);
            QVERIFY(on.typeAndWait(QStringLiteral("ctrl+z")));
            on.pane.show();
            QVERIFY(QTest::qWaitForWindowActive(&on.pane));
            QLineEdit *field = Child<QLineEdit>(on.pane, "eFindText");
            QListView *list = Child<QListView>(on.pane, "lstFound");
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), list);
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex().row(), 1);
            QSignalSpy chosen(&on.pane, &ResultsPane::articleChosen);
            QTest::keyClick(list, Qt::Key_Return);
            QCOMPARE(chosen.size(), 1);
            QCOMPARE(chosen.at(0).at(0).toString(), on.pane.model()->page(1));
            QCOMPARE(chosen.at(0).at(1).toString(), QStringLiteral("ctrl+z"));
            QCOMPARE(chosen.at(0).at(2).toBool(), false);
            QTest::keyClick(list, Qt::Key_Escape);
            QCOMPARE(QApplication::focusWidget(), field);
            on.setSwitches(true, false);
        }
        const SearchMode remembered = RememberedPaneSearchMode();
        QVERIFY(remembered.matchCase && !remembered.pageTextOnly);
        PaneOn again(base.folder());
        QVERIFY(Child<QCheckBox>(again.pane, "cbMatchCase")->isChecked());
        QVERIFY(!Child<QCheckBox>(again.pane, "cbPageTextOnly")->isChecked());
        again.setSwitches(false, true);
    }

    // Ctrl+Shift+F brings the pane up under the tree with the keyboard in its field; a row opens
    // its page with every hit highlighted, letter case aside as the search took it.
    void mainWindow_opensARowWithItsHits()
    {
        Base base;
        MainWindowOn windowOn(base.folder());
        TfMain &window = windowOn.window;
        auto *pane = new ResultsPane(&windowOn.controller);
        window.sidebar()->addResultsPane(pane);
        QObject::connect(pane, &ResultsPane::articleChosen, &window,
                         [&window](const QString &path, const QString &phrase, bool matchCase) {
                             window.reader()->openFound(path, phrase, matchCase);
                         });
        window.resize(800, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(pane->isHidden());
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(pane->isVisible());
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(*pane, "eFindText"));
        QVERIFY(!pane->geometry().intersects(Child<QTreeView>(window, "tree")->geometry()));
        QTRY_VERIFY_WITH_TIMEOUT(windowOn.controller.hasTitleIndex(), 30000);
        Child<QCheckBox>(*pane, "cbMatchCase")->setChecked(false);
        Child<QCheckBox>(*pane, "cbPageTextOnly")->setChecked(false);
        QTest::keyClicks(Child<QLineEdit>(*pane, "eFindText"), QStringLiteral("ctrl+y"));
        QTRY_COMPARE_WITH_TIMEOUT(Titles(*pane->model()), QStringList{QStringLiteral("Сочетания")}, 30000);
        QTest::keyClick(Child<QLineEdit>(*pane, "eFindText"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Child<FindBar>(window, "findBar")->countText(), QStringLiteral("1 из 1"), 30000);
        QCOMPARE(Child<QLineEdit>(window, "eFind")->text(), QStringLiteral("ctrl+y"));
        Child<QCheckBox>(*pane, "cbPageTextOnly")->setChecked(true);
    }

private:
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestResultsPane)
#include "tst_resultspane.moc"
