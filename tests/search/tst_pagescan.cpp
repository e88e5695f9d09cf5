// The base search's scan: which lines of a page count as its body, how the page's lines are
// counted, the order of the pages found, and pages that cannot be read.

#include "common/fixturebase.h"
#include "storage/errors.h"
#include "storage/linelist.h"
#include "storage/pagescan.h"

#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixture;

namespace {

const QByteArray kPhrase = cp1251(QStringLiteral("зарядка"));

// A page of `lines` lines "line 0", "line 1", ..., some replaced, each followed by lineEnd
// (the last one only when finalEnd).
QByteArray Page(int lines, const QMap<int, QByteArray> &replaced = {},
                const QByteArray &lineEnd = "\r\n", bool finalEnd = true)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += replaced.value(i, "line " + QByteArray::number(i));
        if (i + 1 < lines || finalEnd)
            text += lineEnd;
    }
    return text;
}

QByteArray WithPhrase(const QByteArray &around = "x ")
{
    return around + kPhrase + " " + around;
}

// Where the scan's answer must come from: the page loaded as a line list, lines 17 to n - 23.
bool ReferenceHolds(const QByteArray &text, const QByteArray &phrase)
{
    LineList lines;
    lines.setText(text);
    for (int j = 17; j <= lines.count() - 23; ++j) {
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
    void scanPages_listsTheLastFoundFirst();
    void scanPages_pagesOfManyFolders_eachReadFromItsOwn();
    void scanPages_unreadablePage_stopsNamingIt_data();
    void scanPages_unreadablePage_stopsNamingIt();
    void pageLargerThanTheBuffer_isReadWhole();
    void listPages_takesHtmlAtAnyDepth();
};

void TestPageScan::bodyLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("phrase");
    QTest::addColumn<bool>("found");

    const QByteArray hit = WithPhrase();
    QTest::newRow("body: first line 17") << Page(55, {{17, hit}}) << kPhrase << true;
    QTest::newRow("header: line 16") << Page(55, {{16, hit}}) << kPhrase << false;
    QTest::newRow("header: line 0") << Page(55, {{0, hit}}) << kPhrase << false;
    QTest::newRow("body: last line n - 23") << Page(55, {{32, hit}}) << kPhrase << true;
    QTest::newRow("footer: line n - 22") << Page(55, {{33, hit}}) << kPhrase << false;
    QTest::newRow("footer: last line") << Page(55, {{54, hit}}) << kPhrase << false;
    QTest::newRow("40 lines: line 17 is the body") << Page(40, {{17, hit}}) << kPhrase << true;
    QTest::newRow("39 lines: no body") << Page(39, {{17, hit}}) << kPhrase << false;
    QMap<int, QByteArray> everyLine;
    for (int i = 0; i < 39; ++i)
        everyLine[i] = hit;
    QTest::newRow("39 lines: phrase on every line") << Page(39, everyLine) << kPhrase << false;
    QTest::newRow("header hit before a body hit") << Page(55, {{3, hit}, {25, hit}}) << kPhrase << true;
    QTest::newRow("body hit before a footer hit") << Page(55, {{25, hit}, {50, hit}}) << kPhrase << true;
    QTest::newRow("header and footer hits only") << Page(55, {{16, hit}, {33, hit}}) << kPhrase << false;
    QTest::newRow("phrase is the whole line") << Page(55, {{20, kPhrase}}) << kPhrase << true;

    QTest::newRow("lone LF: last body line") << Page(55, {{32, hit}}, "\n") << kPhrase << true;
    QTest::newRow("lone LF: first footer line") << Page(55, {{33, hit}}, "\n") << kPhrase << false;
    QTest::newRow("lone CR: last body line") << Page(55, {{32, hit}}, "\r") << kPhrase << true;
    QTest::newRow("lone CR: first footer line") << Page(55, {{33, hit}}, "\r") << kPhrase << false;
    // "\n\r" is a lone LF and then a lone CR: 21 pieces make 42 lines, piece 9 is line 18.
    QByteArray twoEnds;
    for (int i = 0; i < 21; ++i)
        twoEnds += (i == 9 ? hit : "piece") + QByteArray("\n\r");
    QTest::newRow("LF CR: two line ends") << twoEnds << kPhrase << true;
    QTest::newRow("no final line end: the last line counts")
        << Page(40, {{17, hit}}, "\r\n", false) << kPhrase << true;
    QTest::newRow("an empty last line after 39 lines makes 40")
        << Page(39, {{17, hit}}) + "\r\n" << kPhrase << true;

    QByteArray cutEarly = Page(60, {{30, hit}});
    cutEarly.insert(cutEarly.indexOf("line 45"), '\0');
    QTest::newRow("NUL: text ends at line 45, so line 30 is footer") << cutEarly << kPhrase << false;
    QTest::newRow("without that NUL, line 30 is body") << Page(60, {{30, hit}}) << kPhrase << true;
    QByteArray afterNul = Page(60, {{50, hit}});
    afterNul.insert(afterNul.indexOf("line 20"), '\0');
    QTest::newRow("NUL before the phrase") << afterNul << kPhrase << false;

    QTest::newRow("letter case counts")
        << Page(55, {{25, cp1251(QStringLiteral("x ЗАРЯДКА x"))}}) << kPhrase << false;
    QTest::newRow("phrase across a line end")
        << Page(55, {{25, cp1251(QStringLiteral("x заря"))}, {26, cp1251(QStringLiteral("дка x"))}})
        << kPhrase << false;
    QTest::newRow("phrase holding a line end") << Page(55) << QByteArray("line 25\r\nline 26") << false;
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

void TestPageScan::scanPages_listsTheLastFoundFirst()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.html"));
    const QString b = dir.filePath(QStringLiteral("b.html"));
    const QString c = dir.filePath(QStringLiteral("c.html"));
    writeBytes(a, Page(55, {{20, WithPhrase()}}));
    writeBytes(b, Page(55, {{5, WithPhrase()}}));
    writeBytes(c, Page(55, {{30, WithPhrase()}}));

    QStringList found;
    QList<int> progress;
    const int count = ScanPages({a, b, c}, kPhrase, [&progress](int done) { progress << done; }, found);
    QCOMPARE(count, 2);
    QCOMPARE(found, (QStringList{c, a}));
    QCOMPARE(progress, (QList<int>{1, 2, 3}));
}

// Pages of one name in folders whose names begin alike, and a folder visited twice.
void TestPageScan::scanPages_pagesOfManyFolders_eachReadFromItsOwn()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QStringList pages;
    QStringList expected;
    const char *folders[] = {"Cat", "Cat2", "Cat/sub", "Cat", "Dog", "Ca"};
    for (int i = 0; i < int(std::size(folders)); ++i) {
        const QString page = root + QString::fromLatin1(folders[i]) + QStringLiteral("/p%1.html").arg(i % 2);
        const bool hit = i == 0 || i == 2 || i == 3;
        if (!QFileInfo::exists(page))
            writeBytes(page, Page(55, {{20, hit ? WithPhrase() : QByteArray("none")}}));
        pages << page;
        if (hit)
            expected.prepend(page);
    }
    QStringList found;
    QCOMPARE(ScanPages(pages, kPhrase, {}, found), 3);
    QCOMPARE(found, expected);
}

void TestPageScan::scanPages_unreadablePage_stopsNamingIt_data()
{
    QTest::addColumn<bool>("asFolder");
    QTest::newRow("a folder named like a page") << true;
    QTest::newRow("a link to nowhere") << false;
}

void TestPageScan::scanPages_unreadablePage_stopsNamingIt()
{
    QFETCH(bool, asFolder);
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.html"));
    const QString broken = dir.filePath(QStringLiteral("broken.html"));
    const QString c = dir.filePath(QStringLiteral("c.html"));
    writeBytes(a, Page(55, {{20, WithPhrase()}}));
    writeBytes(c, Page(55, {{20, WithPhrase()}}));
    if (asFolder)
        QVERIFY(QDir().mkdir(broken));
    else
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.html")), broken));

    QStringList found;
    try {
        ScanPages({a, broken, c}, kPhrase, {}, found);
        QFAIL("an unreadable page must stop the scan");
    } catch (const StorageError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(broken)), qPrintable(error.message()));
    }
    QCOMPARE(found, QStringList{a});
}

void TestPageScan::pageLargerThanTheBuffer_isReadWhole()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.html"));
    const QString small = dir.filePath(QStringLiteral("small.html"));
    const int lines = 20000; // about 200 kilobytes
    writeBytes(big, Page(lines, {{lines - 23, WithPhrase()}}));
    writeBytes(small, Page(55, {{40, WithPhrase()}})); // footer; the big page's bytes are gone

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
