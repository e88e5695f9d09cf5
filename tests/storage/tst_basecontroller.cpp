// The open base without a window: the search that ends with a signal, its cancel, a phrase the
// base cannot hold, a controller going while its search runs, the request for another base, the
// version stamp, the titles of the whole base and the reader's places kept with the base's id.

#include "common/fixturebase.h"
#include "common/smallfs.h"
#include "core/basecontroller.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "core/readerstate.h"
#include "index/pagescan.h"
#include "basefs/threadstart.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>

#include <future>
#include <new>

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
    void initTestCase()
    {
        QVERIFY(FUserData.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(FUserData.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(FUserData.path() + QStringLiteral("/state")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FUserData.path() + QStringLiteral("/config")));
    }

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

    void baseVersion_readAsWindowsToolsSaveIt_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("code page 1251") << QByteArray("windows-1251");
        QTest::newRow("UTF-8 with its mark") << QByteArray("UTF-8");
        QTest::newRow("UTF-16 with its mark (Notepad's Unicode)") << QByteArray("UTF-16LE");
        QTest::newRow("UTF-16, big endian") << QByteArray("UTF-16BE");
    }

    void baseVersion_readAsWindowsToolsSaveIt()
    {
        QFETCH(QByteArray, encoding);
        Base base;
        QStringEncoder encoder(encoding.constData(), encoding == "windows-1251" ? QStringEncoder::Flag::Default
                                                                                 : QStringEncoder::Flag::WriteBom);
        writeBytes(base.path(QStringLiteral("Articles/version.txt")), encoder.encode(QStringLiteral("1.5 бета\r\nстарая\r\n")));
        QCOMPARE(BaseController(base.folder()).baseVersion(), cp1251(QStringLiteral("1.5 бета")));
    }

    // Read while the windows come up; pages are named as Windows finds them, whatever the letter
    // case the category file spells them in.
    void titles_readInTheBackground_findAndNamePages()
    {
        Base base;
        writeLines(base.path(QStringLiteral("Category/Зарядка")),
                   {QStringLiteral("[Как заряжать аккумулятор]"), QStringLiteral("path=articles\\AKK\\P1.HTML"),
                    QStringLiteral("[Без пути]")});
        BaseController controller(base.folder());
        QVERIFY(!controller.hasTitleIndex());
        QCOMPARE(controller.findTitles(QStringLiteral("зар"), 10).total, 0);
        QSignalSpy ready(&controller, &BaseController::titleIndexReady);
        QVERIFY(ready.wait(30000));

        const TitleQueryResult found = controller.findTitles(QStringLiteral("акк зар"), 10);
        QCOMPARE(found.total, 1);
        QCOMPARE(found.matches.first().category, cp1251(QStringLiteral("Зарядка")));
        const std::optional<BaseArticle> p1 = controller.articleOfPage(base.path(QStringLiteral("Articles/Akk/p1.html")));
        QVERIFY(p1);
        QCOMPARE(p1->title, cp1251(QStringLiteral("Как заряжать аккумулятор")));
        QCOMPARE(controller.articleOfPage(base.path(QStringLiteral("Articles/Akk/p0.html")))->title, QByteArray("p0"));
        QVERIFY(!controller.articleOfPage(base.path(QStringLiteral("Articles/Akk/p2.html"))));
        QCOMPARE(controller.articleOfPage(base.path(QStringLiteral("Articles/template.html")))->title,
                 cp1251(QStringLiteral("Без пути")));
    }

    // The close cancels the work in the background and goes; it does not wait for it to end.
    void close_returnsWhileTheBackgroundWorkStillRuns()
    {
        Base base;
        auto held = std::make_shared<QSemaphore>(0);
        auto heldTitles = std::make_shared<std::atomic<bool>>(false);
        SetBackgroundWorkHook([held, heldTitles](const char *work) {
            if (qstrcmp(work, "titles") == 0) {
                *heldTitles = true;
                held->acquire();
            }
        });
        auto controller = std::make_unique<BaseController>(base.folder());
        QCOMPARE(controller->countPages(), 40);
        QTRY_VERIFY(heldTitles->load());
        controller.reset();
        QVERIFY(DetachedThreadsRunning() > 0); // the titles' thread, still held
        SetBackgroundWorkHook({});
        held->release();
        QTRY_COMPARE(DetachedThreadsRunning(), 0);
        QCoreApplication::processEvents(); // nothing it delivers reaches the controller gone
    }

    // The system refuses the background threads: the page count is taken when it is asked for,
    // the index says why it is not there and is read again when asked; a search not started
    // says so and leaves nothing running.
    void threadStartsRefused_areHandled()
    {
        Base base;
        RefuseThreadStarts(3); // the sweep, the count, the titles
        BaseController controller(base.folder());
        QSignalSpy failed(&controller, &BaseController::titleIndexFailed);
        QCOMPARE(controller.countPages(), 40);
        QVERIFY(failed.wait(10000));
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("поток")));
        QVERIFY(!controller.hasTitleIndex());
        QVERIFY(!controller.titleIndexFailure().isEmpty());

        QSignalSpy ready(&controller, &BaseController::titleIndexReady);
        controller.retryTitleIndex();
        QVERIFY(controller.titleIndexFailure().isEmpty());
        QVERIFY(ready.wait(30000));
        QCOMPARE(controller.findTitles(QStringLiteral("p0"), 10).total, 1);

        QSignalSpy finished(&controller, &BaseController::searchFinished);
        RefuseThreadStarts(1);
        QVERIFY_THROWS_EXCEPTION(StorageError, controller.startSearch(QStringLiteral("зарядка")));
        QVERIFY(!controller.isSearching());
        QVERIFY(controller.startSearch(QStringLiteral("зарядка"))); // the next one runs
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().value<BaseSearchResult>().pages.found.size(), 10);
    }

    // A reading that fails (no memory) says so and is tried again, instead of the index being
    // "on its way" for ever.
    void titlesFailing_sayWhy_andAreReadAgain()
    {
        Base base;
        SetBackgroundWorkHook([](const char *work) {
            if (qstrcmp(work, "titles") == 0)
                throw std::bad_alloc();
        });
        BaseController controller(base.folder());
        QSignalSpy failed(&controller, &BaseController::titleIndexFailed);
        QVERIFY(failed.wait(10000));
        SetBackgroundWorkHook({});
        QCOMPARE(failed.first().first().toString(), QStringLiteral("не хватило памяти"));
        QSignalSpy ready(&controller, &BaseController::titleIndexReady);
        controller.retryTitleIndex();
        QVERIFY(ready.wait(30000));
        QVERIFY(controller.hasTitleIndex());
    }

    // The places go with the base: its id is written into conf.ini with the settings, and a
    // base moved to another folder finds its bookmarks there.
    void readerPlaces_followTheBaseToAnotherFolder()
    {
        QTemporaryDir parent;
        Base base;
        const QString moved = parent.path() + QStringLiteral("/moved/");
        const ReaderPlace place{QStringLiteral("Articles/Akk/p0.html"), QStringLiteral("p0"), 120};
        {
            BaseController controller(base.folder());
            controller.settings().load();
            controller.readerState().addBookmark(place);
            controller.saveReaderState();
            controller.settings().save();
        }
        const QByteArray id = IniFile(base.path(QStringLiteral("conf.ini"))).readString("Mobirum", "BaseId", "");
        QVERIFY(!id.isEmpty());
        QVERIFY(QDir().rename(base.dir.path(), moved));

        BaseController controller(moved);
        controller.settings().load();
        QCOMPARE(controller.readerState().bookmarks(), QVector<ReaderPlace>{place});
        QCOMPARE(controller.settings().baseId(), id);
        QVERIFY(QDir().rename(moved, base.dir.path()));

        Base other;
        BaseController another(other.folder()); // a base of its own has places of its own
        another.settings().load();
        QVERIFY(another.readerState().bookmarks().isEmpty());
    }

    // Two copies come to a base without an id at the same moment: they take one id between
    // them, written before either closes, and a bookmark of either is there at the next start.
    void baseId_madeOnceByTwoCopiesAtOnce()
    {
        const ReaderPlace place{QStringLiteral("Articles/Akk/p0.html"), QStringLiteral("p0"), 40};
        for (int round = 0; round < 8; ++round) {
            Base base;
            {
                BaseController first(base.folder()), second(base.folder());
                first.settings().load();
                second.settings().load();
                auto one = std::async(std::launch::async, [&first] { first.readerState(); });
                auto two = std::async(std::launch::async, [&second] { second.readerState(); });
                one.get();
                two.get();
                QVERIFY(!first.settings().baseId().isEmpty());
                QCOMPARE(second.settings().baseId(), first.settings().baseId());
                QCOMPARE(IniFile(base.path(QStringLiteral("conf.ini"))).readString("Mobirum", "BaseId", ""),
                         first.settings().baseId());
                first.readerState().addBookmark(place);
                first.saveReaderState();
                first.settings().save();
                second.saveReaderState();
                second.settings().save(); // the last close
            }
            BaseController next(base.folder());
            next.settings().load();
            QCOMPARE(next.readerState().bookmarks(), QVector<ReaderPlace>{place});
        }
    }

    // A copy that finds another id in conf.ini than its own (written by a copy that could not
    // take the lock, or an older version) takes that one, and its places join that id's.
    void baseId_foundInConfIni_isAdoptedWithThePlaces()
    {
        Base base;
        const ReaderPlace mine{QStringLiteral("Articles/Akk/p0.html"), QStringLiteral("p0"), 0};
        const ReaderPlace theirs{QStringLiteral("Articles/Akk/p1.html"), QStringLiteral("p1"), 0};
        const QByteArray other = "8d1c0b7e-0000-4000-8000-000000000001";
        {
            ReaderState state(ReaderStateFile(QStringLiteral("base:") + QString::fromLatin1(other)));
            state.addBookmark(theirs);
            state.save();
        }
        BaseController copy(base.folder());
        copy.settings().load();
        copy.readerState().addBookmark(mine);
        copy.saveReaderState();
        QVERIFY(copy.settings().baseId() != other);
        IniFile(base.path(QStringLiteral("conf.ini"))).writeString("Mobirum", "BaseId", other);

        copy.saveReaderState();
        QCOMPARE(copy.settings().baseId(), other);
        copy.settings().save();
        BaseController next(base.folder());
        next.settings().load();
        QCOMPARE(next.readerState().bookmarks(), (QVector<ReaderPlace>{mine, theirs}));
    }

    // A base on a read-only disk gets no id it could not keep: it is known by its folder.
    void readerPlaces_ofAReadOnlyBase_keptByItsFolder()
    {
        Base base;
        SmallFileSystem disk(base.dir.path(), 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.why()));
        writeLines(base.path(QStringLiteral("Category/Аккумуляторы")), {QStringLiteral("[p0]")});
        QVERIFY(disk.makeReadOnly());
        const ReaderPlace place{QStringLiteral("Articles/Akk/p0.html"), QStringLiteral("p0"), 0};
        {
            BaseController controller(base.folder());
            controller.settings().load();
            controller.readerState().addBookmark(place);
            controller.saveReaderState();
            controller.settings().save();
            QVERIFY(controller.settings().baseId().isEmpty());
        }
        BaseController controller(base.folder());
        controller.settings().load();
        QCOMPARE(controller.readerState().bookmarks(), QVector<ReaderPlace>{place});
    }

private:
    QTemporaryDir FUserData;
};

QTEST_GUILESS_MAIN(TestBaseController)
#include "tst_basecontroller.moc"
