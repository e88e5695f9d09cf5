// The open base without a window: the search that ends with a signal, its cancel, a phrase the
// base cannot hold, a controller going while its search runs, the request for another base and
// the version stamp.

#include "common/fixturebase.h"
#include "storage/basecontroller.h"
#include "storage/errors.h"
#include "storage/pagescan.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixture;

namespace {

// Forty pages in one category folder; "зарядка" stands in the body of every fourth one.
class Base : public TemporaryBase
{
public:
    Base()
    {
        for (int i = 0; i < 40; ++i) {
            const QString text = i % 4 == 0 ? QStringLiteral("Быстрая зарядка.") : QStringLiteral("Ремонт.");
            page(QStringLiteral("Articles/Akk/p%1.html").arg(i), QStringLiteral("p"), {text});
        }
        category(QStringLiteral("Аккумуляторы"), {QStringLiteral("[p0]"), QStringLiteral("path=Articles\\Akk\\p0.html")});
    }
};

} // namespace

class TestBaseController : public QObject
{
    Q_OBJECT

private slots:
    void search_returnsAtOnce_endsWithTheResult()
    {
        Base base;
        BaseController controller(base.folder());
        QCOMPARE(controller.countPages(), 40);
        QSignalSpy started(&controller, &BaseController::searchStarted);
        QSignalSpy finished(&controller, &BaseController::searchFinished);
        QSignalSpy cancelled(&controller, &BaseController::searchCancelled);

        QVERIFY(controller.startSearch(QStringLiteral("зарядка")));
        QVERIFY(controller.isSearching());
        QVERIFY(!controller.startSearch(QStringLiteral("ремонт"))); // no search inside a search
        QCOMPARE(started.count(), 1);
        QVERIFY(finished.wait(30000));

        QVERIFY(!controller.isSearching());
        const auto result = finished.first().first().value<BaseSearchResult>();
        QCOMPARE(result.phrase, QStringLiteral("зарядка"));
        QVERIFY(result.phraseFits);
        QCOMPARE(result.pages.found.size(), 10);
        QCOMPARE(cancelled.count(), 0);
    }

    // A cancel before the search's end has come in: the end is the cancel, never a result.
    void cancel_endsWithCancelled_andLeavesNoResult()
    {
        Base base;
        BaseController controller(base.folder());
        QSignalSpy finished(&controller, &BaseController::searchFinished);
        QSignalSpy cancelled(&controller, &BaseController::searchCancelled);
        QVERIFY(controller.startSearch(QStringLiteral("зарядка")));
        controller.cancelSearch();
        QVERIFY(cancelled.wait(30000));
        QVERIFY(!controller.isSearching());
        QCOMPARE(finished.count(), 0);
        QVERIFY(controller.startSearch(QStringLiteral("зарядка"))); // the next one runs
        QVERIFY(finished.wait(30000));
    }

    void phraseOutsideTheCodePage_endsAtOnceWithNothing()
    {
        Base base;
        BaseController controller(base.folder());
        QSignalSpy started(&controller, &BaseController::searchStarted);
        QSignalSpy finished(&controller, &BaseController::searchFinished);
        QVERIFY(controller.startSearch(QStringLiteral("зарядка ☎")));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 0);
        QVERIFY(!finished.first().first().value<BaseSearchResult>().phraseFits);
        QVERIFY(!controller.isSearching());
    }

    // Its threads end with it; nothing comes afterwards.
    void controllerGoingWhileItsSearchRuns_stopsIt()
    {
        Base base;
        auto controller = std::make_unique<BaseController>(base.folder());
        QVERIFY(controller->startSearch(QStringLiteral("зарядка")));
        controller.reset();
        QCoreApplication::processEvents();
    }

    void requestBase_refusesAFolderWithoutBase()
    {
        Base base;
        QTemporaryDir empty;
        BaseController controller(base.folder());
        QSignalSpy requested(&controller, &BaseController::baseRequested);
        QVERIFY_THROWS_EXCEPTION(StorageError, controller.requestBase(empty.path()));
        QCOMPARE(requested.count(), 0);
        controller.requestBase(base.folder());
        QCOMPARE(requested.count(), 1);
    }

    // Once the store is current the search goes to it and gives the scan's answer; a prepared
    // page is taken in before the next search. A base too small leaves no store behind.
    void bodyStore_madeInTheBackground_answersTheSearch()
    {
        Base base;
        QTemporaryDir cache;
        BaseController controller(base.folder(), StoreOptions{cache.path(), 0});
        QSignalSpy progress(&controller, &BaseController::storeProgress);
        QTRY_COMPARE_WITH_TIMEOUT(controller.storeState(), BodyStore::State::Current, 30000);
        QTRY_VERIFY(!progress.isEmpty() && progress.last().first().value<BodyStore::State>() == BodyStore::State::Current);
        QCOMPARE(progress.first().first().value<BodyStore::State>(), BodyStore::State::Building);

        QSignalSpy finished(&controller, &BaseController::searchFinished);
        const QString page = base.path(QStringLiteral("Articles/Akk/p1.html"));
        writeLines(page, templatePage(QStringLiteral("p"), {QStringLiteral("Медленная зарядка.")}));
        QTemporaryDir work;
        QCOMPARE(controller.preparePage(page, work.path() + QLatin1Char('/')), PagePreparation::Rewritten);
        QVERIFY(controller.startSearch(QStringLiteral("зарядка")));
        QVERIFY(finished.wait(30000));
        const auto result = finished.first().first().value<BaseSearchResult>();
        QCOMPARE(result.pages.found, SearchPages(BasePages(base.folder()), cp1251(QStringLiteral("зарядка")), PagesFolder(base.folder())).found);
        QCOMPARE(result.pages.found.size(), 11);

        QTemporaryDir unused;
        BaseController small(base.folder(), StoreOptions{unused.path() + QStringLiteral("/mobirum"), 41});
        QTRY_COMPARE_WITH_TIMEOUT(small.storeState(), BodyStore::State::Off, 30000);
        QVERIFY(!QFileInfo::exists(unused.path() + QStringLiteral("/mobirum")));
    }

    void stampBaseVersion_writesTheFirstLineAndTellsOfIt()
    {
        Base base;
        BaseController controller(base.folder());
        QSignalSpy changed(&controller, &BaseController::baseVersionChanged);
        QVERIFY(!controller.hasBaseVersion());
        controller.stampBaseVersion("1.08");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(readBytes(base.path(QStringLiteral("Articles/version.txt"))), QByteArray("1.08\r\n"));
        QCOMPARE(controller.baseVersion(), QByteArray("1.08"));
    }
};

QTEST_GUILESS_MAIN(TestBaseController)
#include "tst_basecontroller.moc"
