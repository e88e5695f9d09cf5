// The body store beside a base: its answer against the scan's on odd pages and odd entries, after
// pages change in every way a base sees (another program, a filing, a preparation), and when the
// store cannot be trusted (torn, of another version, of another base) or kept (the cache folder
// cannot be written, another copy keeps it).

#include "common/fixturebase.h"
#include "common/smallfs.h"
#include "basefs/basefile.h"
#include "basefs/basewrite.h"
#include "index/bodystore.h"
#include "index/bodystorefile.h"
#include "filing/pageprep.h"
#include "index/pagescan.h"
#include "index/pagesearch.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Fixture;

namespace {

const QByteArray kPhrase = cp1251(QStringLiteral("зарядка"));


QByteArray Hit()
{
    return "x " + kPhrase + " x";
}

// Articles/Cat0 .. Cat2, ten pages each; pages 3 and 4 of each hold the phrase in their body,
// the others in their footer: few enough that the trigram index names them.
QString MakeBase(const QTemporaryDir &dir)
{
    const QString base = dir.path() + QStringLiteral("/base/");
    for (int f = 0; f < 3; ++f) {
        for (int p = 0; p < 10; ++p)
            writeBytes(base + QStringLiteral("Articles/Cat%1/p%2.html").arg(f).arg(p),
                       NumberedPage(55, {{p == 3 || p == 4 ? 25 : 50, Hit()}}));
    }
    return base;
}

// A store and each state it went through, in order (heard on the store's thread).
struct Opened
{
    std::mutex mutex;
    QList<BodyStore::State> heard;
    std::unique_ptr<BodyStore> store; // goes first, and its thread with it

    QList<BodyStore::State> states()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return heard;
    }
};

enum class Index { None, Kept };

// A store of base in cache, opened and settled; with Index::Kept it holds the trigram index.
void OpenStore(Opened &opened, const QString &base, const QString &cache, bool notices = true,
               Index index = Index::None)
{
    opened.store = std::make_unique<BodyStore>(base, cache, 3);
    if (!notices)
        opened.store->hearNoNotices();
    opened.store->open([&opened](const BodyStore::Progress &progress) {
        const std::lock_guard<std::mutex> lock(opened.mutex);
        if (opened.heard.isEmpty() || opened.heard.last() != progress.state)
            opened.heard.append(progress.state);
    }, 0, index == Index::Kept ? 0 : BodyStore::kIndexedPages);
    opened.store->waitUntilSettled();
}

PageSearchResult Scan(const QString &base, const QByteArray &phrase)
{
    return SearchPages(BasePages(base), phrase, PagesFolder(base), 2);
}

// The store's answer must be the scan's, page for page, order and unreadable pages included.
bool SameAsTheScan(BodyStore &store, const QString &base, const QByteArray &phrase, bool &usedStore)
{
    const PageSearchResult expected = Scan(base, phrase);
    PageSearch search(&store, BasePages(base), phrase, PagesFolder(base), 3);
    search.start();
    const PageSearchResult got = search.wait();
    usedStore = search.searchedStore();
    if (got.found != expected.found || got.unreadable != expected.unreadable
        || got.firstUnreadable != expected.firstUnreadable || got.whyUnreadable != expected.whyUnreadable) {
        qWarning() << "store:" << got.found << got.unreadable << got.whyUnreadable;
        qWarning() << "scan: " << expected.found << expected.unreadable << expected.whyUnreadable;
        return false;
    }
    return true;
}

#define COMPARE_WITH_THE_SCAN(store, base, phrase)                                                            \
    do {                                                                                                      \
        bool usedStore = false;                                                                               \
        QVERIFY(SameAsTheScan(store, base, phrase, usedStore));                                               \
        QVERIFY2(usedStore, "the store was not used");                                                        \
    } while (false)

void SetBytes(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList SegmentFiles(const QString &storeFolder)
{
    QStringList files;
    for (const QString &name : QDir(storeFolder).entryList({QStringLiteral("*.seg")}, QDir::Files, QDir::Name))
        files.append(storeFolder + QLatin1Char('/') + name);
    return files;
}

// Every file below folder with its bytes.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, readBytes(path));
    }
    return files;
}

enum class OddEntry { None, Folder, DanglingLink, LinkWithin, LinkOutside, Fifo, NotReadable };

// The segments of the store in folder, read whole as the manifest names them.
std::vector<std::unique_ptr<SegmentView>> ReadSegments(const QString &folder)
{
    std::vector<std::unique_ptr<SegmentView>> views;
    QFile manifestFile(folder + QStringLiteral("/manifest"));
    ManifestData manifest;
    if (!manifestFile.open(QIODevice::ReadOnly) || !DecodeManifest(manifestFile.readAll(), manifest))
        return views;
    for (const SegmentRecord &record : manifest.segments) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(SegmentFileName(record.id)));
        auto view = std::make_unique<SegmentView>();
        if (!file.open(QIODevice::ReadOnly) || !view->parse(file.readAll(), record.tableHash))
            return {};
        views.push_back(std::move(view));
    }
    return views;
}

} // namespace

Q_DECLARE_METATYPE(OddEntry)
Q_DECLARE_METATYPE(Index)

class TestBodyStore : public QObject
{
    Q_OBJECT

private slots:
    void oddPages_sameAsTheScan_data();
    void oddPages_sameAsTheScan();
    void oddEntries_readAsTheScanReadsThem_data();
    void oddEntries_readAsTheScanReadsThem();
    void changedByAnotherProgram_foundFresh_data();
    void changedByAnotherProgram_foundFresh();
    void writtenByTheProgram_foundFresh();
    void editedThroughAHardLink_foundFresh_data();
    void editedThroughAHardLink_foundFresh();
    void reopened_changesWhileClosedTakenIn();
    void reopened_searchedAtOnceFromTheStore();
    void packedBlocks_sameAsTheScan_data();
    void packedBlocks_sameAsTheScan();
    void untrustedStore_madeAnew_data();
    void untrustedStore_madeAnew();
    void tornBlock_foundBySearch_data();
    void tornBlock_foundBySearch();
    void storeNotKept_searchScans();
    void cacheDiskFull_leavesNothingBehind();
    void foldersNotTheStoresOwn_leftAlone_data();
    void foldersNotTheStoresOwn_leftAlone();
    void smallBase_noStore();
    void cacheSwept_storesOfGoneAndUnusedBasesRemoved();
    void threadsRefused_storeGivesUpWithoutEnding();
};

void TestBodyStore::oddPages_sameAsTheScan_data()
{
    QTest::addColumn<QByteArray>("page");

    const QByteArray hit = Hit();
    QTest::newRow("line 16: header") << NumberedPage(55, {{16, hit}});
    QTest::newRow("line 17: first body line") << NumberedPage(55, {{17, hit}});
    QTest::newRow("line n - 23: last body line") << NumberedPage(55, {{32, hit}});
    QTest::newRow("line n - 22: first footer line") << NumberedPage(55, {{33, hit}});
    QTest::newRow("40 lines, line 17") << NumberedPage(40, {{17, hit}});
    QTest::newRow("39 lines: no body") << NumberedPage(39, {{17, hit}});
    QTest::newRow("blank tail after the last line") << NumberedPage(55, {{32, hit}}) + "\r\n  \r\n\t\r\n";
    QTest::newRow("Ctrl-Z tail") << NumberedPage(55, {{32, hit}}) + "\x1A";
    // Without the rule, the tail's 3 lines would make line 33 the last body line.
    QTest::newRow("a tail that would move the footer") << NumberedPage(55, {{33, hit}}) + "\r\n\r\n\r\n\r\n";
    QTest::newRow("a tail that would leave 39 lines short") << NumberedPage(39, {{17, hit}}) + "\r\n\r\n\r\n";
    QByteArray nulEarly = NumberedPage(60, {{30, hit}});
    nulEarly.insert(nulEarly.indexOf("line 45"), '\0');
    QTest::newRow("NUL: the text ends at line 45, line 30 is footer") << nulEarly;
    QByteArray nulBefore = NumberedPage(60, {{40, hit}});
    nulBefore.insert(nulBefore.indexOf("line 20"), '\0');
    QTest::newRow("NUL before the phrase") << nulBefore;
    QTest::newRow("lone CR line ends") << NumberedPage(55, {{32, hit}}, "\r");
    QTest::newRow("lone CR, first footer line") << NumberedPage(55, {{33, hit}}, "\r");
    QTest::newRow("lone LF line ends") << NumberedPage(55, {{17, hit}}, "\n");
    QByteArray mixed;
    for (int i = 0; i < 50; ++i)
        mixed += (i == 26 ? hit : "piece") + QByteArray(i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    QTest::newRow("mixed line ends") << mixed;
    // "\n\r" is a lone LF and then a lone CR: piece 9 stands on line 18.
    QByteArray twoEnds;
    for (int i = 0; i < 24; ++i)
        twoEnds += (i == 9 ? hit : "piece") + QByteArray("\n\r");
    QTest::newRow("LF CR is two line ends") << twoEnds;
    QTest::newRow("a phrase cut by a line end")
        << NumberedPage(55, {{25, cp1251(QStringLiteral("x заря"))}, {26, cp1251(QStringLiteral("дка x"))}});
    QTest::newRow("the phrase is the whole last body line, no final line end")
        << NumberedPage(40, {{17, kPhrase}}, "\r\n", false);
    QTest::newRow("empty page") << QByteArray();
    QTest::newRow("a page of one long line") << QByteArray(300000, 'a') + hit;
}

// Each odd page between ordinary ones: the phrase, two bytes of it, a phrase the template's
// lines hold everywhere, and phrases that can never stand within one line; from the bodies and
// through the trigram index.
void TestBodyStore::oddPages_sameAsTheScan()
{
    QFETCH(QByteArray, page);
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    writeBytes(base + QStringLiteral("Articles/Cat1/odd.html"), page);
    for (const Index index : {Index::None, Index::Kept}) {
        Opened opened;
        OpenStore(opened, base, dir.path() + QStringLiteral("/cache%1").arg(int(index)), true, index);
        QCOMPARE(opened.store->state(), BodyStore::State::Current);
        for (const QByteArray &phrase : {kPhrase, kPhrase.left(2), kPhrase.left(3), kPhrase.mid(2, 4),
                                         QByteArray("line 3"), QByteArray("a"), QByteArray("x z"),
                                         QByteArray("line 25\r\nline 26"), QByteArray("x\0y", 3), QByteArray()})
            COMPARE_WITH_THE_SCAN(*opened.store, base, phrase);
    }
}

void TestBodyStore::oddEntries_readAsTheScanReadsThem_data()
{
    QTest::addColumn<OddEntry>("odd");
    QTest::newRow("a folder named like a page, pages in it") << OddEntry::Folder;
    QTest::newRow("a link to nowhere") << OddEntry::DanglingLink;
    QTest::newRow("a link to a page of the base") << OddEntry::LinkWithin;
    QTest::newRow("a link to a page outside the base") << OddEntry::LinkOutside;
    QTest::newRow("a FIFO named like a page") << OddEntry::Fifo;
    QTest::newRow("a page the user may not read") << OddEntry::NotReadable;
}

// Entries the store cannot hold are read at every search, as the scan reads them; a link is
// read anew even when only the page it leads to changed.
void TestBodyStore::oddEntries_readAsTheScanReadsThem()
{
    QFETCH(OddEntry, odd);
    if (odd == OddEntry::NotReadable && ::geteuid() == 0)
        QSKIP("root reads every file");
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    const QString page = base + QStringLiteral("Articles/Cat1/odd.html");
    const QString linked = base + QStringLiteral("Articles/Cat2/p1.html"); // footer only
    switch (odd) {
    case OddEntry::None:
        break;
    case OddEntry::Folder:
        writeBytes(page + QStringLiteral("/inside.html"), NumberedPage(55, {{25, Hit()}}));
        break;
    case OddEntry::DanglingLink:
        QFile::link(base + QStringLiteral("Articles/gone.html"), page);
        break;
    case OddEntry::LinkWithin:
        QFile::link(linked, page);
        break;
    case OddEntry::LinkOutside:
        writeBytes(dir.path() + QStringLiteral("/outside.html"), NumberedPage(55, {{25, Hit()}}));
        QFile::link(dir.path() + QStringLiteral("/outside.html"), page);
        break;
    case OddEntry::Fifo:
        ::mkfifo(QFile::encodeName(page).constData(), 0644);
        break;
    case OddEntry::NotReadable:
        writeBytes(page, NumberedPage(55, {{25, Hit()}}));
        QFile::setPermissions(page, QFileDevice::WriteOwner);
        break;
    }
    Opened opened;
    OpenStore(opened, base, dir.path() + QStringLiteral("/cache"));
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
    writeBytes(linked, NumberedPage(55, {{20, Hit()}}));
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
    // A phrase no stored body of the entry's segment holds: the segment is passed by on its
    // byte pairs, but the entry is still read.
    const QByteArray rare = cp1251(QStringLiteral("ЫЭЮ"));
    writeBytes(linked, NumberedPage(55, {{20, "x " + rare + " x"}}));
    COMPARE_WITH_THE_SCAN(*opened.store, base, rare);
    COMPARE_WITH_THE_SCAN(*opened.store, base, rare.left(2));
}

namespace {

enum class Change { BodyEdited, HitMovedToFooter, SameSizeSameSecond, PageAdded, PageRemoved, PageRenamed,
                    FolderAdded, FolderRemoved, FolderRenamed, FolderMadeUnreadable };

} // namespace

Q_DECLARE_METATYPE(Change)

void TestBodyStore::changedByAnotherProgram_foundFresh_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("notices");
    QTest::addColumn<bool>("indexed");
    const std::pair<const char *, Change> changes[] = {
        {"a body edited", Change::BodyEdited},
        {"the phrase moved into the footer", Change::HitMovedToFooter},
        {"rewritten in place at once, same size", Change::SameSizeSameSecond},
        {"a page added", Change::PageAdded},
        {"a page removed", Change::PageRemoved},
        {"a page renamed", Change::PageRenamed},
        {"a folder of pages added", Change::FolderAdded},
        {"a folder removed", Change::FolderRemoved},
        {"a folder renamed", Change::FolderRenamed},
        {"a folder made unreadable", Change::FolderMadeUnreadable},
    };
    for (const auto &[name, change] : changes) {
        QTest::newRow(QByteArray("notices: ").append(name).constData()) << change << true << false;
        QTest::newRow(QByteArray("no notices: ").append(name).constData()) << change << false << false;
        QTest::newRow(QByteArray("index: ").append(name).constData()) << change << true << true;
    }
}

// The search right after the change must see it: with notices, the store takes in every notice
// the system holds before it answers; without, it compares every page first.
void TestBodyStore::changedByAnotherProgram_foundFresh()
{
    QFETCH(Change, change);
    QFETCH(bool, notices);
    QFETCH(bool, indexed);
    if (change == Change::FolderMadeUnreadable && ::geteuid() == 0)
        QSKIP("root lists every folder");
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    Opened opened;
    OpenStore(opened, base, dir.path() + QStringLiteral("/cache"), notices, indexed ? Index::Kept : Index::None);
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);

    const QString articles = base + QStringLiteral("Articles/");
    const QString page = articles + QStringLiteral("Cat1/p3.html"); // a hit
    switch (change) {
    case Change::BodyEdited:
        writeBytes(articles + QStringLiteral("Cat1/p5.html"), NumberedPage(60, {{30, Hit()}}));
        break;
    case Change::HitMovedToFooter:
        writeBytes(page, NumberedPage(55, {{50, Hit()}}));
        break;
    case Change::SameSizeSameSecond: {
        // The same size, and times that may well not move: only the notice or the unsettled
        // mark can tell.
        QByteArray bytes = readBytes(page);
        const qsizetype at = bytes.indexOf(kPhrase);
        bytes.replace(at, kPhrase.size(), QByteArray(kPhrase.size(), 'q'));
        SetBytes(page, 0, bytes);
        break;
    }
    case Change::PageAdded:
        writeBytes(articles + QStringLiteral("Cat1/new.html"), NumberedPage(55, {{20, Hit()}}));
        writeBytes(articles + QStringLiteral("top.html"), NumberedPage(55, {{20, Hit()}}));
        break;
    case Change::PageRemoved:
        QVERIFY(QFile::remove(page));
        break;
    case Change::PageRenamed:
        QVERIFY(QFile::rename(page, articles + QStringLiteral("Cat2/zz.html")));
        break;
    case Change::FolderAdded:
        for (int p = 0; p < 5; ++p)
            writeBytes(articles + QStringLiteral("Cat15/deep/p%1.html").arg(p), NumberedPage(55, {{20, Hit()}}));
        break;
    case Change::FolderRemoved:
        QVERIFY(QDir(articles + QStringLiteral("Cat1")).removeRecursively());
        break;
    case Change::FolderRenamed:
        QVERIFY(QDir().rename(articles + QStringLiteral("Cat1"), articles + QStringLiteral("Cat9")));
        break;
    case Change::FolderMadeUnreadable:
        QVERIFY(QFile::setPermissions(articles + QStringLiteral("Cat1"), QFileDevice::ExeOwner));
        break;
    }
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
    if (change == Change::FolderMadeUnreadable)
        QFile::setPermissions(articles + QStringLiteral("Cat1"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                     | QFileDevice::ExeOwner);
}

// A filing adds a page; a preparation rewrites four address lines outside the body. Both tell
// the store, which has them before the next search, notices or not.
void TestBodyStore::writtenByTheProgram_foundFresh()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    Opened opened;
    OpenStore(opened, base, dir.path() + QStringLiteral("/cache"), false);
    const QString filed = base + QStringLiteral("Articles/Cat0/filed.html");
    WriteBaseFileAtomic(base, filed, NumberedPage(55, {{18, Hit()}}));
    opened.store->pageWritten(filed);
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);

    const QString shown = base + QStringLiteral("Articles/Cat2/p6.html");
    const QStringList page = templatePage(QStringLiteral("Зарядка"), {QStringLiteral("текст зарядка текст")});
    writeLines(shown, page);
    opened.store->pageWritten(shown);
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
    QTemporaryDir work;
    QCOMPARE(PreparePageFile(shown, work.path() + QLatin1Char('/'), base), PagePreparation::Rewritten);
    opened.store->pageWritten(shown);
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
}

void TestBodyStore::editedThroughAHardLink_foundFresh_data()
{
    QTest::addColumn<bool>("linkedBefore");
    QTest::addColumn<bool>("indexed");
    QTest::newRow("linked before the store was made") << true << false;
    QTest::newRow("linked before, index") << true << true;
    // A link made while the store is open sends no notice either: the check at the next open
    // sees it (the page's change time moved), and from then on it is compared.
    QTest::newRow("linked while closed") << false << false;
}

// A write through another name of a page, outside the base, sends no notice for the base: the
// search must still find what the page holds now, and no longer what it held.
void TestBodyStore::editedThroughAHardLink_foundFresh()
{
    QFETCH(bool, linkedBefore);
    QFETCH(bool, indexed);
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    const QString gaining = base + QStringLiteral("Articles/Cat1/p5.html"); // footer only
    const QString losing = base + QStringLiteral("Articles/Cat2/p3.html");  // a hit
    const QString gainingLink = dir.path() + QStringLiteral("/outside-a.html");
    const QString losingLink = dir.path() + QStringLiteral("/outside-b.html");
    auto link = [&] {
        QVERIFY(::link(QFile::encodeName(gaining).constData(), QFile::encodeName(gainingLink).constData()) == 0);
        QVERIFY(::link(QFile::encodeName(losing).constData(), QFile::encodeName(losingLink).constData()) == 0);
    };
    if (linkedBefore)
        link();
    const QString cache = dir.path() + QStringLiteral("/cache");
    if (!linkedBefore) {
        Opened first;
        OpenStore(first, base, cache);
        first.store.reset();
        link();
    }
    Opened opened;
    OpenStore(opened, base, cache, true, indexed ? Index::Kept : Index::None);
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
    // Written in place, as an editor that keeps the file's inode writes.
    SetBytes(gainingLink, 0, NumberedPage(55, {{20, Hit()}}));
    QByteArray bytes = readBytes(losingLink);
    bytes.replace(kPhrase, QByteArray(kPhrase.size(), 'q'));
    SetBytes(losingLink, 0, bytes);
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
    const PageSearchResult found = Scan(base, kPhrase);
    QVERIFY(found.found.contains(gaining));
    QVERIFY(!found.found.contains(losing));
}

// Changes made while no copy of the program ran are found by the check at the next open.
void TestBodyStore::reopened_changesWhileClosedTakenIn()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    const QString cache = dir.path() + QStringLiteral("/cache");
    {
        Opened opened;
        OpenStore(opened, base, cache);
    }
    writeBytes(base + QStringLiteral("Articles/Cat0/p1.html"), NumberedPage(55, {{20, Hit()}}));
    QVERIFY(QFile::remove(base + QStringLiteral("Articles/Cat2/p9.html")));
    writeBytes(base + QStringLiteral("Articles/Cat3/p0.html"), NumberedPage(55, {{20, Hit()}}));
    Opened reopened;
    OpenStore(reopened, base, cache);
    QCOMPARE(reopened.states().first(), BodyStore::State::Checking);
    QVERIFY(!reopened.states().contains(BodyStore::State::Building));
    COMPARE_WITH_THE_SCAN(*reopened.store, base, kPhrase);
}

// A search right after the open answers from the store as it was stored while the check runs,
// and its answer is still the scan's once the check has taken in what changed while closed.
void TestBodyStore::reopened_searchedAtOnceFromTheStore()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    for (int f = 0; f < 4; ++f) { // enough pages for the check to take a while
        for (int p = 0; p < 600; ++p)
            writeBytes(base + QStringLiteral("Articles/Many%1/p%2.html").arg(f).arg(p),
                       NumberedPage(45, {{p % 97 == 0 ? 20 : 35, Hit()}}));
    }
    const QString cache = dir.path() + QStringLiteral("/cache");
    {
        Opened opened;
        OpenStore(opened, base, cache);
    }
    writeBytes(base + QStringLiteral("Articles/Cat0/p1.html"), NumberedPage(55, {{20, Hit()}}));
    writeBytes(base + QStringLiteral("Articles/Many2/p0.html"), NumberedPage(55, {{50, Hit()}}));
    QVERIFY(QFile::remove(base + QStringLiteral("Articles/Cat2/p3.html")));
    writeBytes(base + QStringLiteral("Articles/Many1/new.html"), NumberedPage(55, {{20, Hit()}}));
    const PageSearchResult expected = Scan(base, kPhrase);

    // The check waits, as a slow one would, until the first search has given its first answer.
    std::mutex mutex;
    std::condition_variable released;
    bool searched = false;
    BodyStore store(base, cache, 3);
    store.open([&](const BodyStore::Progress &progress) {
        std::unique_lock<std::mutex> lock(mutex);
        if (progress.state == BodyStore::State::Checking)
            released.wait_for(lock, std::chrono::seconds(10), [&] { return searched; });
    }, 0);
    for (int round = 0; round < 3; ++round) {
        PageSearch search(&store, BasePages(base), kPhrase, PagesFolder(base), 3);
        PageSearchPreview preview;
        search.start([&] { preview = search.preview(5); });
        if (round == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(search.preview(5).allRead, 10000);
            QVERIFY(!search.preview(5).final);
            QVERIFY(search.preview(5).found > 0);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                searched = true;
            }
            released.notify_all();
        }
        const PageSearchResult got = search.wait();
        QVERIFY(search.searchedStore());
        QCOMPARE(search.answeredBeforeTheCheck(), round == 0);
        QCOMPARE(got.found, expected.found);
        QVERIFY(preview.final);
        QVERIFY(preview.allRead);
        QCOMPARE(preview.found, int(expected.found.size()));
        QStringList firstFive = expected.found;
        std::reverse(firstFive.begin(), firstFive.end());
        QCOMPARE(preview.first, firstFive.mid(0, 5));
    }
}

namespace {

enum class Harm { SegmentCut, BodyByteChanged, IndexByteChanged, PairsByteChanged, TableByteChanged, ManifestCut, ManifestOfAnotherVersion,
                  SegmentMissing, StoreOfAnotherBase, PagesFolderReplaced };

} // namespace

Q_DECLARE_METATYPE(Harm)

void TestBodyStore::packedBlocks_sameAsTheScan_data()
{
    QTest::addColumn<QList<QByteArray>>("pages");

    // Bodies of about 9 KB: a block holds about fourteen, so the hits stand at every place a
    // block can put them, its first body, its last, one alone.
    QList<QByteArray> runs;
    for (int p = 0; p < 60; ++p)
        runs.append(NumberedPage(1000, {{p % 2 == 0 ? 17 : 900, Hit()}}));
    QTest::newRow("bodies across many blocks") << runs;
    QList<QByteArray> large{NumberedPage(55, {{20, Hit()}}),
                            NumberedPage(40000, {{17, Hit()}, {39975, Hit()}}),
                            NumberedPage(55, {{30, Hit()}})};
    QTest::newRow("a body larger than a block, between two small ones") << large;
    // Bytes that do not pack: the stored block is larger than the body.
    QByteArray noise;
    quint32 state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.append(char(state >> 24));
    }
    QList<QByteArray> unpackable{NumberedPage(55, {{20, noise + Hit()}}), NumberedPage(55, {{25, Hit()}})};
    QTest::newRow("bodies that do not pack") << unpackable;
    QList<QByteArray> empty{QByteArray(), NumberedPage(39), NumberedPage(55, {{25, Hit()}}), QByteArray()};
    QTest::newRow("empty bodies around a hit") << empty;
    QList<QByteArray> same;
    for (int p = 0; p < 40; ++p)
        same.append(NumberedPage(300, {{p == 17 ? 250 : 20, Hit()}}));
    QTest::newRow("many pages of the same body") << same;
}

// The bodies are stored packed in blocks: what the store answers from them, through the bodies
// and through the trigram index, is the scan's answer, for every phrase and wherever its hits
// stand among the blocks.
void TestBodyStore::packedBlocks_sameAsTheScan()
{
    QFETCH(QList<QByteArray>, pages);
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    for (int p = 0; p < pages.size(); ++p)
        writeBytes(base + QStringLiteral("Articles/Cat1/packed%1.html").arg(p, 3, 10, QLatin1Char('0')), pages[p]);
    for (const Index index : {Index::None, Index::Kept}) {
        Opened opened;
        OpenStore(opened, base, dir.path() + QStringLiteral("/cache%1").arg(int(index)), true, index);
        QCOMPARE(opened.store->state(), BodyStore::State::Current);
        qint64 stored = 0;
        qint64 unpacked = 0;
        for (const auto &view : ReadSegments(opened.store->folder())) {
            QVERIFY(view->unpackBodies());
            for (qsizetype b = 0; b < view->blocks(); ++b)
                stored += view->block(b).storedSize;
            unpacked += view->bodyBytes();
        }
        QVERIFY(unpacked > 0);
        QVERIFY2(QTest::currentDataTag() == QByteArray("bodies that do not pack") || stored < unpacked / 2,
                 "the bodies are not packed");
        for (const QByteArray &phrase : {kPhrase, kPhrase.left(2), kPhrase.mid(2, 4), QByteArray("line 3"),
                                         QByteArray("line 999"), QByteArray("a"), QByteArray("line 39974\r\nx"),
                                         QByteArray("no such phrase")})
            COMPARE_WITH_THE_SCAN(*opened.store, base, phrase);
    }
}

void TestBodyStore::untrustedStore_madeAnew_data()
{
    QTest::addColumn<Harm>("harm");
    QTest::newRow("a segment cut short") << Harm::SegmentCut;
    QTest::newRow("a byte of a body changed") << Harm::BodyByteChanged;
    QTest::newRow("a byte of a trigram index changed") << Harm::IndexByteChanged;
    QTest::newRow("a byte of the byte pairs' bitmap changed") << Harm::PairsByteChanged;
    QTest::newRow("a byte of a table changed") << Harm::TableByteChanged;
    QTest::newRow("the manifest cut short") << Harm::ManifestCut;
    QTest::newRow("a manifest of another version") << Harm::ManifestOfAnotherVersion;
    QTest::newRow("a segment missing") << Harm::SegmentMissing;
    QTest::newRow("the store of another base") << Harm::StoreOfAnotherBase;
    QTest::newRow("another base in the same folder") << Harm::PagesFolderReplaced;
}

void TestBodyStore::untrustedStore_madeAnew()
{
    QFETCH(Harm, harm);
    const Index index = harm == Harm::IndexByteChanged ? Index::Kept : Index::None;
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    const QString cache = dir.path() + QStringLiteral("/cache");
    QString folder;
    {
        Opened opened;
        OpenStore(opened, base, cache, true, index);
        folder = opened.store->folder();
    }
    const QString manifest = folder + QStringLiteral("/manifest");
    const QStringList segments = SegmentFiles(folder);
    QVERIFY(!segments.isEmpty());
    const QString segment = segments.first();
    switch (harm) {
    case Harm::SegmentCut:
        QVERIFY(::truncate(QFile::encodeName(segment).constData(), QFileInfo(segment).size() - 10) == 0);
        break;
    case Harm::BodyByteChanged:
        SetBytes(segment, QFileInfo(segment).size() - kPairsBytes - 40, "#");
        break;
    case Harm::IndexByteChanged:
        SetBytes(segment, QFileInfo(segment).size() - kPairsBytes - 3, "\x7F");
        break;
    case Harm::PairsByteChanged:
        SetBytes(segment, QFileInfo(segment).size() - 3, "\xFF");
        break;
    case Harm::TableByteChanged:
        SetBytes(segment, qint64(sizeof(SegmentHeader)) + 12, "\x7F");
        break;
    case Harm::ManifestCut:
        QVERIFY(::truncate(QFile::encodeName(manifest).constData(), QFileInfo(manifest).size() / 2) == 0);
        break;
    case Harm::ManifestOfAnotherVersion: {
        // A whole, well-formed manifest whose version is not this program's.
        QByteArray bytes = readBytes(manifest);
        const quint32 version = 9999;
        std::memcpy(bytes.data() + 8, &version, sizeof version);
        const quint64 hash = StoreHash(bytes.constData(), bytes.size() - 8);
        std::memcpy(bytes.data() + bytes.size() - 8, &hash, sizeof hash);
        writeBytes(manifest, bytes);
        break;
    }
    case Harm::SegmentMissing:
        QVERIFY(QFile::remove(segment));
        break;
    case Harm::StoreOfAnotherBase: {
        // The other base's store put where this base's belongs.
        QTemporaryDir otherDir;
        const QString other = otherDir.path() + QStringLiteral("/base/");
        writeBytes(other + QStringLiteral("Articles/Cat0/p0.html"), NumberedPage(55, {{20, Hit()}}));
        QString otherFolder;
        {
            Opened opened;
            OpenStore(opened, other, cache);
            otherFolder = opened.store->folder();
        }
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().rename(otherFolder, folder));
        break;
    }
    case Harm::PagesFolderReplaced: {
        // The same path, another folder: a base copied over this one.
        const QString articles = base + QStringLiteral("Articles");
        QVERIFY(QDir().rename(articles, base + QStringLiteral("Old")));
        QVERIFY(QDir().mkpath(articles + QStringLiteral("/Cat0")));
        for (int p = 0; p < 4; ++p)
            writeBytes(articles + QStringLiteral("/Cat0/n%1.html").arg(p), NumberedPage(55, {{20 + p, Hit()}}));
        break;
    }
    }
    Opened reopened;
    OpenStore(reopened, base, cache, true, index);
    QVERIFY2(reopened.states().contains(BodyStore::State::Building), "the store was trusted");
    QCOMPARE(reopened.store->state(), BodyStore::State::Current);
    COMPARE_WITH_THE_SCAN(*reopened.store, base, kPhrase);
}

void TestBodyStore::tornBlock_foundBySearch_data()
{
    QTest::addColumn<int>("harm");
    QTest::addColumn<Index>("index");

    QTest::newRow("a byte of a block changed") << 0 << Index::None;
    QTest::newRow("a byte of a block changed, through the index") << 0 << Index::Kept;
    QTest::newRow("a block zeroed") << 1 << Index::None;
    QTest::newRow("a block zeroed, through the index") << 1 << Index::Kept;
}

// A packed block torn after the store was found whole (a disk that lost a write, another
// program): the search that unpacks it gives the scan's answer, never a page missing or one too
// many, and the store is made anew.
void TestBodyStore::tornBlock_foundBySearch()
{
    QFETCH(int, harm);
    QFETCH(Index, index);
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    Opened opened;
    OpenStore(opened, base, dir.path() + QStringLiteral("/cache"), true, index);
    QCOMPARE(opened.store->state(), BodyStore::State::Current);
    const QString folder = opened.store->folder();
    const QString segment = SegmentFiles(folder).first();
    qint64 at = 0;
    qint64 size = 0;
    {
        const auto views = ReadSegments(folder);
        QVERIFY(!views.empty() && views.front()->blocks() > 0);
        const BodyBlock &block = views.front()->block(0);
        at = views.front()->blocksOffset() + block.storedOffset;
        size = block.storedSize;
    }
    QVERIFY(size > 16);
    if (harm == 0)
        SetBytes(segment, at + size / 2, QByteArray(1, char(~readBytes(segment).at(at + size / 2))));
    else
        SetBytes(segment, at, QByteArray(size, '\0'));
    bool usedStore = false;
    QVERIFY(SameAsTheScan(*opened.store, base, kPhrase, usedStore));
    QVERIFY(SameAsTheScan(*opened.store, base, QByteArray("line 4"), usedStore));
    opened.store->waitUntilSettled();
    QCOMPARE(opened.store->state(), BodyStore::State::Current);
    const auto views = ReadSegments(opened.store->folder());
    QVERIFY(!views.empty());
    for (const auto &view : views)
        QVERIFY2(view->unpackBodies(), "the torn segment was kept");
    COMPARE_WITH_THE_SCAN(*opened.store, base, kPhrase);
}

// Without a store to keep, the program goes on as before: the search scans.
void TestBodyStore::storeNotKept_searchScans()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    const QString notAFolder = dir.path() + QStringLiteral("/cache-file");
    writeBytes(notAFolder, "x");
    QStringList caches{notAFolder + QStringLiteral("/mobirum")};
    const QString readOnly = dir.path() + QStringLiteral("/read-only");
    QVERIFY(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0)
        caches.append(readOnly + QStringLiteral("/mobirum"));
    for (const QString &cache : std::as_const(caches)) {
        Opened opened;
        OpenStore(opened, base, cache);
        QCOMPARE(opened.store->state(), BodyStore::State::Unusable);
        bool usedStore = true;
        QVERIFY(SameAsTheScan(*opened.store, base, kPhrase, usedStore));
        QVERIFY(!usedStore);
    }
    // A second copy of the program on the same base leaves the store to the first.
    const QString cache = dir.path() + QStringLiteral("/cache");
    Opened first;
    OpenStore(first, base, cache);
    QCOMPARE(first.store->state(), BodyStore::State::Current);
    Opened second;
    OpenStore(second, base, cache);
    QCOMPARE(second.store->state(), BodyStore::State::Unusable);
    bool usedStore = true;
    QVERIFY(SameAsTheScan(*second.store, base, kPhrase, usedStore));
    QVERIFY(!usedStore);
}

// A store that does not fit on the cache's disk gives up and takes away what it wrote of itself.
void TestBodyStore::cacheDiskFull_leavesNothingBehind()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    // Far more than the disk holds, packed too: lines of hexadecimal noise pack about half.
    quint32 state = 1;
    for (int p = 0; p < 100; ++p) {
        QMap<int, QByteArray> lines{{30, Hit()}};
        for (int line = 17; line < 280; ++line) {
            QByteArray noise;
            for (int i = 0; i < 8; ++i) {
                state = state * 1103515245u + 12345u;
                noise += QByteArray::number(state, 16);
            }
            lines.insert(line == 30 ? 281 : line, noise);
        }
        writeBytes(base + QStringLiteral("Articles/Big/p%1.html").arg(p), NumberedPage(300, lines));
    }
    SmallFileSystem disk(dir.path() + QStringLiteral("/cache"), 512);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.why()));
    Opened opened;
    OpenStore(opened, base, disk.folder());
    QCOMPARE(opened.store->state(), BodyStore::State::Unusable);
    QCOMPARE(QDir(opened.store->folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("lock")});
    bool usedStore = true;
    QVERIFY(SameAsTheScan(*opened.store, base, kPhrase, usedStore));
    QVERIFY(!usedStore);
}

namespace {

enum class NotOwn { StoreFolderALink, CacheRootALink, StoreFolderAFile, StoreFolderAnotherUsers, StrangerInStoreFolder };

} // namespace

void TestBodyStore::foldersNotTheStoresOwn_leftAlone_data()
{
    QTest::addColumn<NotOwn>("notOwn");
    QTest::newRow("the store's folder a link to another folder") << NotOwn::StoreFolderALink;
    QTest::newRow("the cache root a link to another folder") << NotOwn::CacheRootALink;
    QTest::newRow("a file in place of the store's folder") << NotOwn::StoreFolderAFile;
    QTest::newRow("the store's folder another user's") << NotOwn::StoreFolderAnotherUsers;
    QTest::newRow("a file of someone else's in the store's folder") << NotOwn::StrangerInStoreFolder;
}

// The store writes and cleans up only in a folder that is its own, and only what it made; what
// it cannot keep, it leaves to the scan. The folder elsewhere holds what a link would lead it to
// clean up: files named as the store names its own among them.
void TestBodyStore::foldersNotTheStoresOwn_leftAlone()
{
    QFETCH(NotOwn, notOwn);
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    const QString cache = dir.path() + QStringLiteral("/cache");
    QString folder;
    {
        Opened opened;
        OpenStore(opened, base, cache);
        folder = opened.store->folder();
    }
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    writeBytes(elsewhere + QStringLiteral("/notes.txt"), "the user's own");
    writeBytes(elsewhere + QStringLiteral("/manifest"), "not the store's");
    writeBytes(elsewhere + QStringLiteral("/0000000000000001.seg"), "not the store's");
    bool storeKept = false;
    switch (notOwn) {
    case NotOwn::StoreFolderALink:
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(elsewhere, folder));
        break;
    case NotOwn::CacheRootALink:
        QVERIFY(QFile::copy(folder + QStringLiteral("/manifest"), elsewhere + QStringLiteral("/copied-manifest")));
        QVERIFY(QDir(cache).removeRecursively());
        QVERIFY(QFile::link(elsewhere, cache));
        break;
    case NotOwn::StoreFolderAFile:
        QVERIFY(QDir(folder).removeRecursively());
        writeBytes(folder, "a file");
        break;
    case NotOwn::StoreFolderAnotherUsers:
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().rename(elsewhere, folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        break;
    case NotOwn::StrangerInStoreFolder:
        writeBytes(folder + QStringLiteral("/notes.txt"), "the user's own");
        writeBytes(folder + QStringLiteral("/0000000000000001.seg.bak"), "the user's own");
        storeKept = true;
        break;
    }
    const QString watched = notOwn == NotOwn::StoreFolderAnotherUsers || notOwn == NotOwn::StrangerInStoreFolder
                                ? folder
                                : elsewhere;
    auto before = FilesBelow(watched);
    if (storeKept) { // the store's own files change; the others must not
        before.remove(folder + QStringLiteral("/manifest"));
        for (const QString &segment : SegmentFiles(folder))
            before.remove(segment);
    }
    const QByteArray fileBefore = notOwn == NotOwn::StoreFolderAFile ? readBytes(folder) : QByteArray();

    Opened reopened;
    OpenStore(reopened, base, cache);
    bool usedStore = !storeKept;
    QVERIFY(SameAsTheScan(*reopened.store, base, kPhrase, usedStore));
    QCOMPARE(usedStore, storeKept);
    // A change of the pages, and the store is made anew, in the folder's own files alone.
    writeBytes(base + QStringLiteral("Articles/Cat0/p1.html"), NumberedPage(55, {{20, Hit()}}));
    reopened.store->reportDamage();
    reopened.store->waitUntilSettled();
    QVERIFY(SameAsTheScan(*reopened.store, base, kPhrase, usedStore));
    QCOMPARE(usedStore, storeKept);
    reopened.store.reset();

    auto after = FilesBelow(watched);
    if (storeKept) {
        for (auto it = after.begin(); it != after.end();)
            it = before.contains(it.key()) ? std::next(it) : after.erase(it);
    }
    QCOMPARE(after, before);
    if (notOwn == NotOwn::StoreFolderAFile)
        QCOMPARE(readBytes(folder), fileBefore);
}

void TestBodyStore::smallBase_noStore()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    BodyStore store(base, dir.path() + QStringLiteral("/cache"));
    store.open({}, 31);
    store.waitUntilSettled();
    QCOMPARE(store.state(), BodyStore::State::Off);
    bool usedStore = true;
    QVERIFY(SameAsTheScan(store, base, kPhrase, usedStore));
    QVERIFY(!usedStore);
}

// Each open sweeps the cache: what goes and what stays.
void TestBodyStore::cacheSwept_storesOfGoneAndUnusedBasesRemoved()
{
    QTemporaryDir dir;
    const QString cache = dir.path() + QStringLiteral("/cache");
    auto storeOf = [&](const QString &base) {
        Opened opened;
        OpenStore(opened, base, cache);
        return opened.store->folder();
    };
    QTemporaryDir goneDir, unusedDir, keptDir, openedDir;
    const QString gone = storeOf(MakeBase(goneDir));
    const QString unused = storeOf(MakeBase(unusedDir));
    const QString kept = storeOf(MakeBase(keptDir));
    const QString openedBase = MakeBase(openedDir);
    const QString opened = storeOf(openedBase);
    QVERIFY(QDir(goneDir.path() + QStringLiteral("/base")).removeRecursively());
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-61);
    QFile lock(unused + QStringLiteral("/lock"));
    QVERIFY(lock.open(QIODevice::ReadWrite) && lock.setFileTime(longAgo, QFileDevice::FileModificationTime));
    lock.close();
    // A copy of a store under another name: a second store of one base.
    const QString copy = cache + QStringLiteral("/0123456789abcdef01234567");
    QVERIFY(QDir().mkpath(copy));
    for (const QString &name : QDir(opened).entryList(QDir::Files))
        QVERIFY(QFile::copy(opened + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
    writeBytes(cache + QStringLiteral("/notes/own.txt"), "the user's own");
    writeBytes(cache + QStringLiteral("/abcdefabcdefabcdefabcdef"), "a file of that name");

    Opened reopened;
    OpenStore(reopened, openedBase, cache);
    QVERIFY(!QFileInfo::exists(gone));
    QVERIFY(!QFileInfo::exists(unused));
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(QFileInfo::exists(kept + QStringLiteral("/manifest")));
    QVERIFY(QFileInfo::exists(opened + QStringLiteral("/manifest")));
    QCOMPARE(readBytes(cache + QStringLiteral("/notes/own.txt")), QByteArray("the user's own"));
    QVERIFY(QFileInfo::exists(cache + QStringLiteral("/abcdefabcdefabcdefabcdef")));
    COMPARE_WITH_THE_SCAN(*reopened.store, openedBase, kPhrase);
}

// In a child, whose threads can no longer start once a huge stack is asked of every thread: at
// open (the store's own thread) or during the check (its helpers, held back by the lock taken
// here until then). The store gives up or goes on with the thread it has; it never takes the
// program down.
void TestBodyStore::threadsRefused_storeGivesUpWithoutEnding()
{
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread sanitizer starts no thread in a child of a process with threads");
#endif
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    const QString cache = dir.path() + QStringLiteral("/cache");
    QString folder;
    {
        Opened opened;
        OpenStore(opened, base, cache);
        folder = opened.store->folder();
    }
    for (const bool atOpen : {true, false}) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/lock")).constData(), O_RDWR);
            if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
                ::_exit(4);
            pthread_attr_t attributes;
            ::pthread_attr_init(&attributes);
            if (::pthread_attr_setstacksize(&attributes, size_t(1) << 46) != 0)
                ::_exit(3);
            if (atOpen && ::pthread_setattr_default_np(&attributes) != 0)
                ::_exit(3);
            BodyStore store(base, cache, 3);
            store.open({}, 0);
            if (!atOpen) {
                if (::pthread_setattr_default_np(&attributes) != 0)
                    ::_exit(3);
                try {
                    std::thread([] {}).join();
                    ::_exit(3); // a thread started all the same
                } catch (const std::system_error &) {
                }
            }
            ::close(lock);
            store.waitUntilSettled();
            const BodyStore::State state = store.state();
            ::_exit(state == BodyStore::State::Unusable || state == BodyStore::State::Current ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
            QSKIP("threads start here whatever stack they ask for");
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("the store ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
}

QTEST_GUILESS_MAIN(TestBodyStore)
#include "tst_bodystore.moc"
