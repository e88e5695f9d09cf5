// The base search's scan: which lines of a page count as its body, how the page's lines are
// counted; the search of a whole base on many threads against one page after another on one,
// with odd entries among the pages; the order of the pages found, and a cancel.

#include "common/fixturebase.h"
#include "basefs/errors.h"
#include "format/linelist.h"
#include "format/linescan.h"
#include "basefs/listing.h"
#include "index/pagescan.h"
#include "format/pagetemplate.h"
#include "index/pagesearch.h"

#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Fixture;

namespace {

const QByteArray kPhrase = cp1251(QStringLiteral("зарядка"));


QByteArray WithPhrase(const QByteArray &around = "x ")
{
    return around + kPhrase + " " + around;
}

// Where the scan's answer must come from: the page loaded as a line list, lines 17 to n - 23.
bool ReferenceHolds(const QByteArray &text, const QByteArray &phrase)
{
    LineList lines;
    lines.setText(text);
    // Rows of the page: up to the last line holding "</html>"; without one, a tail of blank or
    // Ctrl-Z lines is none.
    int count = lines.count();
    while (count > 0 && !lines.at(count - 1).toLower().contains("</html>"))
        --count;
    if (count == 0) {
        count = lines.count();
        while (count > 0 && IsPageTailLine(lines.at(count - 1).constData(), lines.at(count - 1).size()))
            --count;
    }
    for (int j = 17; j <= count - 23; ++j) {
        if (lines.at(j).contains(phrase))
            return true;
    }
    return false;
}

} // namespace

class TestPageScan : public QObject
{
    Q_OBJECT

private slots:
    void bodyLines_data();
    void bodyLines();
    void manyPagesOneScanner_agreesWithTheLineList();
    void search_agreesWithOnePageAfterAnother_data();
    void search_agreesWithOnePageAfterAnother();
    void search_cancelledInTheMiddle_stopsTheListingThere();
    void search_cancelledWhileAFolderIsRead_endsAtOnce();
    void pageLargerThanTheBuffer_isReadWhole();
    void listPages_takesHtmlAtAnyDepth();
};

void TestPageScan::bodyLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("phrase");
    QTest::addColumn<bool>("found");

    const QByteArray hit = WithPhrase();
    QTest::newRow("body: first line 17") << NumberedPage(55, {{17, hit}}) << kPhrase << true;
    QTest::newRow("header: line 16") << NumberedPage(55, {{16, hit}}) << kPhrase << false;
    QTest::newRow("header: line 0") << NumberedPage(55, {{0, hit}}) << kPhrase << false;
    QTest::newRow("body: last line n - 23") << NumberedPage(55, {{32, hit}}) << kPhrase << true;
    QTest::newRow("footer: line n - 22") << NumberedPage(55, {{33, hit}}) << kPhrase << false;
    QTest::newRow("footer: last line") << NumberedPage(55, {{54, hit}}) << kPhrase << false;
    QTest::newRow("40 lines: line 17 is the body") << NumberedPage(40, {{17, hit}}) << kPhrase << true;
    QTest::newRow("39 lines: no body") << NumberedPage(39, {{17, hit}}) << kPhrase << false;
    QMap<int, QByteArray> everyLine;
    for (int i = 0; i < 39; ++i)
        everyLine[i] = hit;
    QTest::newRow("39 lines: phrase on every line") << NumberedPage(39, everyLine) << kPhrase << false;
    QTest::newRow("header hit before a body hit") << NumberedPage(55, {{3, hit}, {25, hit}}) << kPhrase << true;
    QTest::newRow("body hit before a footer hit") << NumberedPage(55, {{25, hit}, {50, hit}}) << kPhrase << true;
    QTest::newRow("header and footer hits only") << NumberedPage(55, {{16, hit}, {33, hit}}) << kPhrase << false;
    QTest::newRow("phrase is the whole line") << NumberedPage(55, {{20, kPhrase}}) << kPhrase << true;

    QTest::newRow("lone LF: last body line") << NumberedPage(55, {{32, hit}}, "\n") << kPhrase << true;
    QTest::newRow("lone LF: first footer line") << NumberedPage(55, {{33, hit}}, "\n") << kPhrase << false;
    QTest::newRow("lone CR: last body line") << NumberedPage(55, {{32, hit}}, "\r") << kPhrase << true;
    QTest::newRow("lone CR: first footer line") << NumberedPage(55, {{33, hit}}, "\r") << kPhrase << false;
    // "\n\r" is a lone LF and then a lone CR: 21 pieces make 42 lines, piece 9 is line 18.
    QByteArray twoEnds;
    for (int i = 0; i < 21; ++i)
        twoEnds += (i == 9 ? hit : "piece") + QByteArray("\n\r");
    QTest::newRow("LF CR: two line ends") << twoEnds << kPhrase << true;
    QTest::newRow("no final line end: the last line counts")
        << NumberedPage(40, {{17, hit}}, "\r\n", false) << kPhrase << true;
    QTest::newRow("an empty last line after 39 lines is a tail: still no body")
        << NumberedPage(39, {{17, hit}}) + "\r\n" << kPhrase << false;
    QTest::newRow("blank tail: the footer stays out of the body")
        << NumberedPage(55, {{33, hit}}) + "\r\n \r\n\r\n" << kPhrase << false;
    QTest::newRow("Ctrl-Z tail: the last body line is still searched")
        << NumberedPage(55, {{32, hit}}) + "\x1A" << kPhrase << true;
    QTest::newRow("an editor's note after </html>: the last body line is still searched")
        << NumberedPage(55, {{32, hit}, {54, "</HTML>"}}) + "<!-- saved by editor -->\r\n\x1A" << kPhrase << true;
    QTest::newRow("an editor's note after </html>: the footer stays out of the body")
        << NumberedPage(55, {{33, hit}, {54, "</html>"}}) + "<!-- saved by editor -->\r\n<p>x</p>\r\n" << kPhrase
        << false;

    QByteArray cutEarly = NumberedPage(60, {{30, hit}});
    cutEarly.insert(cutEarly.indexOf("line 45"), '\0');
    QTest::newRow("NUL: text ends at line 45, so line 30 is footer") << cutEarly << kPhrase << false;
    QTest::newRow("without that NUL, line 30 is body") << NumberedPage(60, {{30, hit}}) << kPhrase << true;
    QByteArray afterNul = NumberedPage(60, {{50, hit}});
    afterNul.insert(afterNul.indexOf("line 20"), '\0');
    QTest::newRow("NUL before the phrase") << afterNul << kPhrase << false;

    QTest::newRow("letter case counts")
        << NumberedPage(55, {{25, cp1251(QStringLiteral("x ЗАРЯДКА x"))}}) << kPhrase << false;
    QTest::newRow("phrase across a line end")
        << NumberedPage(55, {{25, cp1251(QStringLiteral("x заря"))}, {26, cp1251(QStringLiteral("дка x"))}})
        << kPhrase << false;
    QTest::newRow("phrase holding a line end") << NumberedPage(55) << QByteArray("line 25\r\nline 26") << false;
    QTest::newRow("empty page") << QByteArray() << kPhrase << false;
}

void TestPageScan::bodyLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, phrase);
    QFETCH(bool, found);
    PageScanner scanner(phrase);
    QCOMPARE(scanner.textHolds(text.constData(), text.size()), found);
    QCOMPARE(ReferenceHolds(text, phrase), found); // the row itself says what the line list says
}

// One scanner keeps its buffer and its choice of where to look first from page to page; random
// pages of few letters, all three line ends and the odd NUL must still get the line list's
// answer, both ways of looking.
void TestPageScan::manyPagesOneScanner_agreesWithTheLineList()
{
    QRandomGenerator random(4711);
    const QByteArray pieces[] = {"a", "b", "c", "ab", "ba", " ", "\r\n", "\r", "\n"};
    for (int round = 0; round < 40; ++round) {
        QByteArray phrase;
        for (int i = random.bounded(1, 4); i > 0; --i)
            phrase += "abc "[random.bounded(4)];
        PageScanner scanner(phrase);
        // A first page without the letters makes the scanner look for one of them first; a first
        // page full of them makes it use the general substring search.
        const QByteArray first = round % 2 ? QByteArray(500, 'x') : QByteArray(500, phrase.at(0));
        QVERIFY(!scanner.textHolds(first.constData(), first.size()));
        for (int pageNo = 0; pageNo < 50; ++pageNo) {
            QByteArray text;
            for (int i = random.bounded(60, 400); i > 0; --i)
                text += pieces[random.bounded(int(std::size(pieces)))];
            if (random.bounded(8) == 0)
                text.insert(random.bounded(int(text.size())), '\0');
            QVERIFY2(scanner.textHolds(text.constData(), text.size()) == ReferenceHolds(text, phrase),
                     qPrintable(QStringLiteral("round %1, page %2, phrase \"%3\"")
                                    .arg(round).arg(pageNo).arg(QString::fromLatin1(phrase))));
        }
    }
}

namespace {

// What the search of a base must give, worked out one page after another on this thread.
PageSearchResult SearchOneByOne(const QString &base, const QByteArray &phrase)
{
    PageSearchResult result;
    PageScanner scanner(phrase);
    scanner.followLinksWithin(PagesFolder(base));
    QString why;
    for (const QString &page : ListPages(base)) {
        const PageScanner::Outcome outcome = scanner.check(page, why);
        if (outcome == PageScanner::Outcome::Holds)
            result.found.prepend(page);
        if (outcome == PageScanner::Outcome::Unreadable && result.unreadable++ == 0) {
            result.firstUnreadable = page;
            result.whyUnreadable = why;
        }
    }
    return result;
}

// Folders Cat0, Cat1, ... of pages p0.html, p1.html, ...; the pages numbered in hits (counted
// over the whole base, folder after folder) hold the phrase in their body, the others only in
// their footer.
QString MakeBase(const QTemporaryDir &dir, int folders, int pagesPerFolder, const QList<int> &hits)
{
    const QString base = dir.path() + QLatin1Char('/');
    for (int f = 0; f < folders; ++f) {
        for (int p = 0; p < pagesPerFolder; ++p) {
            const bool hit = hits.contains(f * pagesPerFolder + p);
            writeBytes(base + QStringLiteral("Articles/Cat%1/p%2.html").arg(f).arg(p),
                       NumberedPage(55, {{hit ? 25 : 50, WithPhrase()}}));
        }
    }
    return base;
}

enum class OddEntry { None, Folder, DanglingLink, LoopingLink, Fifo, LinkToDevZero, LinkOutOfTheBase,
                      LinkWithinTheBase, NotReadable, PagesBesideTheFolders };

} // namespace

Q_DECLARE_METATYPE(OddEntry)

namespace {

// Puts the odd entry into the middle folder and says how many pages it makes unreadable.
int AddOddEntry(const QString &base, int folders, OddEntry odd)
{
    const QString odds = base + QStringLiteral("Articles/Cat%1/").arg(folders / 2);
    const QString page = odds + QStringLiteral("odd.html");
    switch (odd) {
    case OddEntry::None:
        return 0;
    case OddEntry::Folder:
        writeBytes(page + QStringLiteral("/inside.html"), NumberedPage(55, {{25, WithPhrase()}}));
        return 1;
    case OddEntry::DanglingLink:
        QFile::link(odds + QStringLiteral("gone.html"), page);
        return 1;
    case OddEntry::LoopingLink:
        QFile::link(page, page);
        return 1;
    case OddEntry::Fifo:
        ::mkfifo(QFile::encodeName(page).constData(), 0644);
        return 1;
    case OddEntry::LinkToDevZero:
        QFile::link(QStringLiteral("/dev/zero"), page);
        return 1;
    case OddEntry::LinkOutOfTheBase:
        writeBytes(base + QStringLiteral("outside.html"), NumberedPage(55, {{25, WithPhrase()}}));
        QFile::link(base + QStringLiteral("outside.html"), page);
        return 1;
    case OddEntry::LinkWithinTheBase:
        QFile::link(odds + QStringLiteral("p0.html"), page);
        return 0;
    case OddEntry::NotReadable:
        writeBytes(page, NumberedPage(55, {{25, WithPhrase()}}));
        QFile::setPermissions(page, QFileDevice::WriteOwner);
        return 1;
    case OddEntry::PagesBesideTheFolders:
        writeBytes(base + QStringLiteral("Articles/top.html"), NumberedPage(55, {{25, WithPhrase()}}));
        writeBytes(base + QStringLiteral("Articles/top2.html"), NumberedPage(55));
        return 0;
    }
    return 0;
}

} // namespace

void TestPageScan::search_agreesWithOnePageAfterAnother_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("pagesPerFolder");
    QTest::addColumn<QList<int>>("hits");
    QTest::addColumn<OddEntry>("odd");

    QList<int> everyFolder;
    for (int f = 0; f < 7; ++f)
        everyFolder << f * 90 + f * 7 % 90 << f * 90 + 89;
    QTest::newRow("hits in every folder") << 7 << 90 << everyFolder << OddEntry::None;
    QTest::newRow("no hit") << 7 << 90 << QList<int>() << OddEntry::None;
    QTest::newRow("a hit on the first page only") << 7 << 90 << QList<int>{0} << OddEntry::None;
    QTest::newRow("a hit on the last page only") << 7 << 90 << QList<int>{629} << OddEntry::None;
    QTest::newRow("one folder, more pages than the threads take at once")
        << 1 << 1500 << QList<int>{3, 700, 1499} << OddEntry::None;
    QTest::newRow("a folder named like a page, pages in it")
        << 5 << 40 << QList<int>{1, 150} << OddEntry::Folder;
    QTest::newRow("a link to nowhere") << 5 << 40 << QList<int>{1, 150} << OddEntry::DanglingLink;
    QTest::newRow("a link to itself") << 5 << 40 << QList<int>{1, 150} << OddEntry::LoopingLink;
    QTest::newRow("a FIFO named like a page") << 5 << 40 << QList<int>{1, 150} << OddEntry::Fifo;
    QTest::newRow("a link to /dev/zero") << 5 << 40 << QList<int>{1, 150} << OddEntry::LinkToDevZero;
    QTest::newRow("a link to a page outside the base")
        << 5 << 40 << QList<int>{1, 150} << OddEntry::LinkOutOfTheBase;
    QTest::newRow("a link to a page of the base, which is a hit")
        << 5 << 40 << QList<int>{80, 150} << OddEntry::LinkWithinTheBase;
    QTest::newRow("a page the user may not read") << 5 << 40 << QList<int>{1, 150} << OddEntry::NotReadable;
    QTest::newRow("pages in Articles itself") << 5 << 40 << QList<int>{1, 150} << OddEntry::PagesBesideTheFolders;
}

// Many threads list and read the pages in any order; the answer must be exactly that of one page
// after another: the same pages, the one found last first, and the same first unreadable page.
void TestPageScan::search_agreesWithOnePageAfterAnother()
{
    QFETCH(int, folders);
    QFETCH(int, pagesPerFolder);
    QFETCH(QList<int>, hits);
    QFETCH(OddEntry, odd);
    if (odd == OddEntry::NotReadable && ::geteuid() == 0)
        QSKIP("root reads every file");
    QTemporaryDir dir;
    const QString base = MakeBase(dir, folders, pagesPerFolder, hits);
    const int unreadable = AddOddEntry(base, folders, odd);

    const PageSearchResult expected = SearchOneByOne(base, kPhrase);
    const bool extraHit = odd == OddEntry::Folder || odd == OddEntry::LinkWithinTheBase
                          || odd == OddEntry::PagesBesideTheFolders;
    QCOMPARE(expected.found.size(), hits.size() + (extraHit ? 1 : 0));
    QCOMPARE(expected.unreadable, unreadable);
    if (unreadable > 0) {
        QVERIFY(expected.firstUnreadable.endsWith(QStringLiteral("/odd.html")));
        QVERIFY2(expected.whyUnreadable.contains(QDir::toNativeSeparators(expected.firstUnreadable)),
                 qPrintable(expected.whyUnreadable));
    }

    for (int threads : {0, 1, 3}) {
        const PageSearchResult result = SearchPages(BasePages(base), kPhrase, PagesFolder(base), threads);
        QCOMPARE(result.found, expected.found);
        QCOMPARE(result.unreadable, expected.unreadable);
        QCOMPARE(result.firstUnreadable, expected.firstUnreadable);
        QCOMPARE(result.whyUnreadable, expected.whyUnreadable);
        QVERIFY(!result.cancelled);
    }
    const PageSearchResult given = SearchPages(GivenPages(ListPages(base)), kPhrase, PagesFolder(base), 4);
    QCOMPARE(given.found, expected.found);
}

// A cancel stops the listing at the next page and the readers after the page they read.
void TestPageScan::search_cancelledInTheMiddle_stopsTheListingThere()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir, 1, 400, {10, 390});
    const QStringList pages = ListPages(base);
    PageSearch *running = nullptr;
    int listedBeforeTheStop = -1;
    PageParts parts{[&](const PageVisitor &visit, const std::atomic<bool> &) {
        for (int i = 0; i < pages.size(); ++i) {
            if (i == 200)
                running->cancel();
            if (!visit(pages.at(i))) {
                listedBeforeTheStop = i;
                return;
            }
        }
    }};
    PageSearch search(parts, kPhrase, PagesFolder(base), 3);
    running = &search;
    search.start();
    const PageSearchResult result = search.wait();
    QVERIFY(result.cancelled);
    QCOMPARE(listedBeforeTheStop, 200);
    QCOMPARE(search.pagesListed(), 200);
    QVERIFY(search.pagesDone() <= 200);
    QVERIFY(search.listingDone());
}

// A listing still reading a folder (here: one that would never end) is told of the cancel too,
// so the search ends without waiting for it; so is the walk of a folder itself.
void TestPageScan::search_cancelledWhileAFolderIsRead_endsAtOnce()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir, 2, 5, {});
    PageParts parts = BasePages(base);
    std::atomic<bool> reading{false};
    parts.insert(parts.begin(), [&reading](const PageVisitor &, const std::atomic<bool> &stop) {
        reading = true;
        while (!stop)
            std::this_thread::yield();
    });
    PageSearch search(parts, kPhrase, PagesFolder(base), 2);
    search.start();
    QTRY_VERIFY(reading);
    search.cancel();
    QVERIFY(search.wait().cancelled);

    std::atomic<bool> stop{true};
    int visited = 0;
    VisitFiles(base + QStringLiteral("Articles"), QStringLiteral("*.html"), true, [&visited](const QString &) {
        ++visited;
        return true;
    }, &stop);
    QCOMPARE(visited, 0);
}

void TestPageScan::pageLargerThanTheBuffer_isReadWhole()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.html"));
    const QString small = dir.filePath(QStringLiteral("small.html"));
    const int lines = 20000; // about 200 kilobytes
    writeBytes(big, NumberedPage(lines, {{lines - 23, WithPhrase()}}));
    writeBytes(small, NumberedPage(55, {{40, WithPhrase()}})); // footer; the big page's bytes are gone

    PageScanner scanner(kPhrase);
    QVERIFY(scanner.pageHolds(big));
    QVERIFY(!scanner.pageHolds(small));
}

void TestPageScan::listPages_takesHtmlAtAnyDepth()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QCOMPARE(ListPages(folder), QStringList()); // no Articles folder: no pages
    for (const char *name : {"Articles/top.html", "Articles/Cat/deep/page.html", "Articles/Cat/UPPER.HTML",
                             "Articles/Cat/short.htm", "Articles/version.txt"})
        writeBytes(folder + QString::fromLatin1(name), "x");

    QStringList pages = ListPages(dir.path()); // without the trailing slash too
    pages.sort();
    QCOMPARE(pages, (QStringList{folder + QStringLiteral("Articles/Cat/deep/page.html"),
                                 folder + QStringLiteral("Articles/top.html")}));
}

QTEST_GUILESS_MAIN(TestPageScan)
#include "tst_pagescan.moc"
