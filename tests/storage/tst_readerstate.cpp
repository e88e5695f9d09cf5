/*
 * Tests two things: ReaderState, which keeps the last place read, the recent pages and the
 * bookmarks in a JSON file, and PageInBase, which turns a full path into one relative to the base.
 * Each test starts with a new temporary folder, so no state file passes from one to the next. The
 * save test writes through one ReaderState and reads through a second; the bad-file tests put raw
 * bytes on disk first and check what the constructor takes from them.
 */
#include "core/readerstate.h"
#include "storage/fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestReaderState : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before each test function and each data row; the assignment deletes
        // the previous folder with its contents.
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
    }
    void save_thenLoad_keepsEveryPlace();
    void recent_newestFirst_eachPageOnce_atMostFifteen();
    void bookmark_twice_movesItsScroll();
    void unreadableFile_givesEmptyState_data();
    void unreadableFile_givesEmptyState();
    void placeOutsideTheBase_isDropped();
    void pageInBase_data();
    void pageInBase();

private:
    QString folder() const { return FDir->path(); }
    QString file() const { return folder() + QStringLiteral("/reader/state.json"); }
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestReaderState::save_thenLoad_keepsEveryPlace()
{
    const ReaderPlace kak{QStringLiteral("Articles/Uhod/Kak.html"), QStringLiteral("Как почистить экран"), 420};
    const ReaderPlace lit{QStringLiteral("Articles/Akb/Li-ion.html"), QStringLiteral("Li-ion"), 0};
    {
        // The block ends this object's life before the file is read again, so what the second one
        // holds can only come from disk.
        ReaderState state(file());
        state.noteReading(lit);
        state.noteReading(kak);
        // Applies to the page noted last: kak goes from 420 to 640 while lit stays at 0.
        state.noteScroll(640);
        state.addBookmark(lit);
        QVERIFY(state.changed());
        state.save();
        QVERIFY(!state.changed());
    }
    ReaderState state(file());
    QVERIFY(!state.changed());
    state.noteScroll(640); // where it was: nothing to write
    QVERIFY(!state.changed());
    ReaderPlace scrolled = kak;
    scrolled.scroll = 640;
    QCOMPARE(state.lastPlace(), scrolled);
    QCOMPARE(state.recent(), (QVector<ReaderPlace>{scrolled, lit}));
    QCOMPARE(state.bookmarks(), QVector<ReaderPlace>{lit});
}

void TestReaderState::recent_newestFirst_eachPageOnce_atMostFifteen()
{
    ReaderState state(file());
    // With a limit of fifteen, this leaves pages 19 down to 5, so page 10 is still listed when it
    // is noted again.
    for (int i = 0; i < 20; ++i)
        state.noteReading({QStringLiteral("Articles/%1.html").arg(i), QString::number(i), 0});
    state.noteReading({QStringLiteral("Articles/10.html"), QStringLiteral("10"), 5});
    QCOMPARE(state.recent().size(), ReaderState::RecentLimit);
    QCOMPARE(state.recent().at(0).page, QStringLiteral("Articles/10.html"));
    QCOMPARE(state.recent().at(1).page, QStringLiteral("Articles/19.html"));
    // The size check alone would miss a duplicate, since a list cut to the limit has the same
    // length with or without one.
    int tens = 0;
    for (const ReaderPlace &place : state.recent())
        tens += place.page == QStringLiteral("Articles/10.html");
    QCOMPARE(tens, 1);
}

void TestReaderState::bookmark_twice_movesItsScroll()
{
    ReaderState state(file());
    state.addBookmark({QStringLiteral("Articles/a.html"), QStringLiteral("А"), 10});
    state.addBookmark({QStringLiteral("Articles/b.html"), QStringLiteral("Б"), 0});
    // The same page again: the entry keeps its position 0 and its scroll goes from 10 to 99.
    state.addBookmark({QStringLiteral("Articles/a.html"), QStringLiteral("А"), 99});
    QCOMPARE(state.bookmarks().size(), 2);
    QCOMPARE(state.bookmarks().at(0).scroll, 99);
}

void TestReaderState::unreadableFile_givesEmptyState_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("[TfMain]\r\nLeft=1\r\n");
    // Valid JSON with a usable page, but no "format" key, so even "last" must be ignored.
    QTest::newRow("another program's JSON") << QByteArray(R"({"last":{"page":"Articles/a.html"}})");
    QTest::newRow("cut short") << QByteArray(R"({"format":"mobirum-reader-1","last":{"page":"Art)");
}

void TestReaderState::unreadableFile_givesEmptyState()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(QDir().mkpath(folder() + QStringLiteral("/reader")));
    QVERIFY(WriteBytes(file(), bytes));
    const ReaderState state(file());
    QVERIFY(state.lastPlace().page.isEmpty());
    QVERIFY(state.recent().isEmpty());
    QVERIFY(state.bookmarks().isEmpty());
}

void TestReaderState::placeOutsideTheBase_isDropped()
{
    QVERIFY(QDir().mkpath(folder() + QStringLiteral("/reader")));
    // Each part has one bad page: an absolute path, one that climbs above the base (Articles, up
    // to the base, up again), and an empty one. Their good neighbours must survive, even the one
    // without a scroll.
    QVERIFY(WriteBytes(file(), R"({"format":"mobirum-reader-1",
        "last":{"page":"/etc/passwd","title":"x","scroll":0},
        "recent":[{"page":"Articles/../../secret.html"},{"page":"Articles/a.html","title":"А"}],
        "bookmarks":[{"page":""},{"page":"Articles/b.html","title":"Б","scroll":7}]})"));
    const ReaderState state(file());
    QVERIFY(state.lastPlace().page.isEmpty());
    QCOMPARE(state.recent().size(), 1);
    QCOMPARE(state.bookmarks().size(), 1);
    QCOMPARE(state.bookmarks().at(0).scroll, 7);
}

void TestReaderState::pageInBase_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << QStringLiteral("/media/stick/base/Articles/Uhod/Kak.html")
                            << QStringLiteral("Articles/Uhod/Kak.html");
    QTest::newRow("outside") << QStringLiteral("/media/stick/other/Articles/a.html") << QString();
    // Matches the base only if its closing slash is left out of the comparison.
    QTest::newRow("a sibling sharing the start") << QStringLiteral("/media/stick/base2/Articles/a.html") << QString();
    // Begins with the base as text, yet resolves to /media/stick/x.html.
    QTest::newRow("climbing out") << QStringLiteral("/media/stick/base/../x.html") << QString();
}

void TestReaderState::pageInBase()
{
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(PageInBase(QStringLiteral("/media/stick/base/"), page), expected);
}

QTEST_GUILESS_MAIN(TestReaderState)
#include "tst_readerstate.moc"
