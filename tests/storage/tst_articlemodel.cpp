// The article tree's model: a category's titles and the pages their entries name, the pages a
// search found, the empty tree of a folder without a base, and the articles brought in a batch at
// a time; every change checked by Qt's model tester.

#include "common/fixturebase.h"
#include "core/articlemodel.h"
#include "basefs/errors.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixture;

// Drives ArticleListModel through its states: a category's titles, a search's pages, an empty tree
// and a long list loaded in parts. QtTest calls init() before each test slot and cleanup() after
// it, so a slot starts with a new model and a new tester listening to its signals. The temporary
// folder belongs to the test object instead, so files written by one slot are still there for the
// next.
class TestArticleModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        folder = dir.path() + QLatin1Char('/');
        model = std::make_unique<ArticleListModel>();
        // In QtTest mode a broken model rule, such as a row count that disagrees with the signals,
        // fails the running test just as a QCOMPARE would.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The tester watches the model through a plain pointer, so it goes first.
        tester.reset();
        model.reset();
    }

    void category_titlesAndTheirPages()
    {
        const QString file = folder + QStringLiteral("Category/Телефоны");
        // Three kinds of entry: one with a path, one with no path line, and one whose path climbs
        // out of the folder.
        writeLines(file, {QStringLiteral("[Как почистить экран]"), QStringLiteral("path=Articles\\Telefony\\Kak.html"),
                          QStringLiteral("[Без пути]"), QStringLiteral("[Чужой]"), QStringLiteral("path=..\\..\\etc\\passwd")});
        model->showCategory(folder, cp1251(QStringLiteral("Телефоны")), file,
                            {cp1251(QStringLiteral("Как почистить экран")), cp1251(QStringLiteral("Без пути")),
                             cp1251(QStringLiteral("Чужой"))});

        QCOMPARE(model->mode(), ArticleListModel::Mode::Category);
        // The top level holds one row, the category itself; its titles are that row's children.
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->rootIndex().data().toString(), QStringLiteral("Телефоны"));
        QCOMPARE(model->rowCount(model->rootIndex()), 3);
        const QModelIndex first = model->articleIndex(0);
        QCOMPARE(first.data().toString(), QStringLiteral("Как почистить экран"));
        QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("Как почистить экран"));
        QCOMPARE(first.data(ArticleListModel::PathRole).toString(), folder + QStringLiteral("Articles/Telefony/Kak.html"));
        // A title without a path line is given the shared template page.
        QCOMPARE(model->pagePath(1), folder + QStringLiteral("Articles/template.html"));
        // An entry leading out of the base has no page; opening it is refused.
        QCOMPARE(model->articleIndex(2).data(ArticleListModel::PathRole).toString(), QString());
        QVERIFY_THROWS_EXCEPTION(StorageError, model->pagePath(2));
    }

    void found_pagesNumberedWithThePhrase()
    {
        const QString page = folder + QStringLiteral("Articles/Akk/a.html");
        writeLines(page, templatePage(QStringLiteral("a"), {QStringLiteral("Быстрая зарядка.")}));
        // gone.html is not written, yet it keeps its row: titles come from the phrase and the
        // position, so row 1 reads «зарядка №2».
        model->showFound(folder, QStringLiteral("зарядка"), {page, folder + QStringLiteral("Articles/Akk/gone.html")});

        QCOMPARE(model->mode(), ArticleListModel::Mode::Found);
        QCOMPARE(model->rootIndex().data().toString(), QStringLiteral("Найдено"));
        QCOMPARE(model->articleIndex(1).data().toString(), QStringLiteral("зарядка №2"));
        QCOMPARE(model->articleIndex(0).data(ArticleListModel::PathRole).toString(), page);
        // The tooltip shows the page's own text around the phrase, so it is asked of row 0, whose
        // file exists.
        QVERIFY2(model->articleIndex(0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("<b>зарядка</b>")),
                 qPrintable(model->articleIndex(0).data(Qt::ToolTipRole).toString()));
    }

    void noBase_noRoot()
    {
        // Rows are put in first, so that clear() has something to remove under the tester's eye.
        model->showFound(folder, QStringLiteral("зарядка"), {folder + QStringLiteral("a.html")});
        model->clear();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->rootIndex().isValid());
        QCOMPARE(model->articleCount(), 0);
    }

    // A category of many titles shows its first batch; the rest comes as the view asks, or all at
    // once for the keyboard's search.
    void manyTitles_comeInABatchAtATime()
    {
        QByteArrayList titles;
        for (int i = 0; i < 2 * ArticleListModel::kBatch + 500; ++i)
            titles << QByteArray("Title ") + QByteArray::number(i);
        model->showCategory(folder, "Big", QString(), titles);
        const QModelIndex root = model->rootIndex();
        QVERIFY(model->hasChildren(root));
        QCOMPARE(model->rowCount(root), ArticleListModel::kBatch);
        QVERIFY(model->canFetchMore(root));

        // The spy starts after the first batch is in, so it counts later insertions alone.
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        model->fetchMore(root);
        QCOMPARE(model->rowCount(root), 2 * ArticleListModel::kBatch);
        // Asking for a row not yet loaded brings the rows up to that one and no further: index 2 *
        // kBatch + 10 makes 2 * kBatch + 11 rows.
        QCOMPARE(model->articleIndex(2 * ArticleListModel::kBatch + 10).data().toString(),
                 QStringLiteral("Title %1").arg(2 * ArticleListModel::kBatch + 10));
        QCOMPARE(model->rowCount(root), 2 * ArticleListModel::kBatch + 11);
        model->fetchAll();
        QCOMPARE(model->rowCount(root), int(titles.size()));
        QVERIFY(!model->canFetchMore(root));
        // One insertion from fetchMore(), one of 11 rows from articleIndex(), and one of the
        // remaining 489 from fetchAll().
        QCOMPARE(inserted.count(), 3);
    }

private:
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<ArticleListModel> model;
    // Declared after the model, so it is also destroyed before it if cleanup() has not run.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

QTEST_GUILESS_MAIN(TestArticleModel)
#include "tst_articlemodel.moc"
