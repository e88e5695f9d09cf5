/*
 * Checks how text is split into lines, joined again with CR LF, edited by index, and loaded or
 * saved with errors that name the file. One table of inputs drives three tests, so text from
 * memory, from a file and fed in pieces must give the same lines. The remaining tests build their
 * own small lists. All of them share one temporary folder for the whole run, so a file left by one
 * test or row is still there for the next.
 */
#include "basefs/errors.h"
#include "format/linelist.h"
#include "format/linescan.h"
#include "storage/fixture.h"

#include <QTemporaryDir>
#include <QTest>

class TestLineList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot named after a test plus "_data" before that test. All three forward
    // to the same rows, so a new row is tried on every way of reading.
    void split_fromMemory_data() { addSplitRows(); }
    void split_fromMemory();
    void split_fromFile_data() { addSplitRows(); }
    void split_fromFile();
    void split_inPieces_data() { addSplitRows(); }
    void split_inPieces();
    void save_writesCrLfAfterEveryLine();
    void save_replacesExistingFile();
    void save_failure_throwsNamingFile_data();
    void save_failure_throwsNamingFile();
    void load_failure_throwsNamingFile_data();
    void load_failure_throwsNamingFile();
    void replace_putsLineInPlace();
    void badIndex_throws();

private:
    // Kept out of the private slots, where Qt Test would run it as a test of its own.
    static void addSplitRows();
    QTemporaryDir FDir;
};

void TestLineList::addSplitRows()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArrayList{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArrayList{"a", "b"};
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArrayList{"a", "b"};
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd") << QByteArrayList{"a", "b", "c", "d"};
    // The first CR ends "a", then CR LF together end an empty line, and "b" follows: three lines.
    QTest::newRow("CR CR LF is an empty line between")
        << QByteArray("a\r\r\nb") << QByteArrayList{"a", "", "b"};
    // Only CR followed by LF makes a pair. In this order each byte ends an empty line of its own.
    QTest::newRow("LF CR is two line ends") << QByteArray("\n\r") << QByteArrayList{"", ""};
    QTest::newRow("blank lines kept") << QByteArray("a\r\n\r\n\r\nb\r\n")
                                      << QByteArrayList{"a", "", "", "b"};
    QTest::newRow("no final line end") << QByteArray("a\r\nlast") << QByteArrayList{"a", "last"};
    QTest::newRow("final line end adds no line") << QByteArray("only\r\n") << QByteArrayList{"only"};
    QTest::newRow("just a line end") << QByteArray("\r\n") << QByteArrayList{""};
    // No bytes give no lines, unlike the lone line end above, which gives one empty line.
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};
    // The length is passed because a QByteArray made from a plain literal would itself stop at the
    // NUL. The "b" cut off by the NUL still counts as a line.
    QTest::newRow("NUL stops the text")
        << QByteArray("a\r\nb\0c\r\nd", 9) << QByteArrayList{"a", "b"};
    QTest::newRow("NUL first") << QByteArray("\0a\r\n", 4) << QByteArrayList{};
    QTest::newRow("code page 1251 bytes untouched")
        << Cp1251("[Как почистить экран]\r\npath=x") << QByteArrayList{Cp1251("[Как почистить экран]"), "path=x"};
}

void TestLineList::split_fromMemory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, lines);
    LineList list;
    // Shows that setText replaces the lines already held instead of adding to them.
    list.append("stale");
    list.setText(bytes);
    QCOMPARE(list.lines(), lines);
}

void TestLineList::split_fromFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, lines);
    const QString path = FDir.filePath(QStringLiteral("page.html"));
    QVERIFY(WriteBytes(path, bytes));
    LineList list;
    list.loadFromFile(path);
    QCOMPARE(list.lines(), lines);
}

// A file read in pieces splits as a whole one, wherever a piece ends: inside a line, or between
// the CR and the LF of one line end.
void TestLineList::split_inPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, lines);
    const QString path = FDir.filePath(QStringLiteral("category"));
    QVERIFY(WriteBytes(path, bytes));
    QByteArrayList visited;
    VisitFileLines(path, [&visited](const QByteArray &line) {
        visited.append(line);
        return true;
    });
    QCOMPARE(visited, lines);

    // The splitter gets only the text before the first NUL, since the expected lines end there: of
    // the nine bytes in the NUL row it sees "a\r\nb".
    const QByteArray text = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));
    // Both ends are included, so the first or the second piece is empty once. For "a\r\nb\r\n"
    // there are seven cuts; at cut 2 the CR ends one piece and the LF starts the next, and no
    // empty line may appear between them.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        QByteArrayList split;
        auto take = [&split](const char *line, qsizetype size) {
            // Copies the bytes, so the collected lines do not depend on the buffer they were
            // handed from.
            split.append(QByteArray(line, size));
            return true;
        };
        // A new splitter for every cut, because it carries state from one piece to the next.
        PieceLineSplitter splitter;
        splitter.feed(text.constData(), cut, take);
        splitter.feed(text.constData() + cut, text.size() - cut, take);
        // Only here is it known that no more text follows, so a last line without a line end, as
        // in "a\r\nlast", can be complete.
        splitter.finish(take);
        QCOMPARE(split, lines);
    }
}

void TestLineList::save_writesCrLfAfterEveryLine()
{
    LineList list;
    list.setText("a\nb\rc");
    list.append(QByteArray());
    // Four lines give four line ends. The empty last line appears as a CR LF of its own, so it is
    // not lost when the text is split again.
    QCOMPARE(list.text(), QByteArray("a\r\nb\r\nc\r\n\r\n"));

    const QString path = FDir.filePath(QStringLiteral("saved.txt"));
    list.saveToFile(path);
    QCOMPARE(ReadBytes(path), list.text());

    // Saved over the text just written, so an empty list must leave the file with zero bytes.
    LineList empty;
    empty.saveToFile(path);
    QCOMPARE(ReadBytes(path), QByteArray());
}

void TestLineList::save_replacesExistingFile()
{
    const QString path = FDir.filePath(QStringLiteral("version.txt"));
    // Longer than the new text, so any old bytes left behind would show in the comparison.
    QVERIFY(WriteBytes(path, "1.06 with a much longer old text\r\nsecond line\r\n"));
    LineList list;
    list.append("1.07");
    list.saveToFile(path);
    QCOMPARE(ReadBytes(path), QByteArray("1.07\r\n"));
}

void TestLineList::save_failure_throwsNamingFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("folder missing") << FDir.filePath(QStringLiteral("no such folder/a.txt"));
    // Only names the path: the folder is made in the test body, which runs after this.
    QTest::newRow("path is a folder") << FDir.filePath(QStringLiteral("folder"));
}

void TestLineList::save_failure_throwsNamingFile()
{
    QFETCH(QString, path);
    QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("folder")));
    LineList list;
    list.append("x");
    try {
        list.saveToFile(path);
        QFAIL("no error");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
    // Holds for both rows: a failed save leaves no file where the folder was missing and does not
    // replace a folder.
    QVERIFY(!QFileInfo(path).isFile());
}

void TestLineList::load_failure_throwsNamingFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << FDir.filePath(QStringLiteral("missing.html"));
    QTest::newRow("path is a folder") << FDir.path();
}

void TestLineList::load_failure_throwsNamingFile()
{
    QFETCH(QString, path);
    LineList list;
    try {
        list.loadFromFile(path);
        QFAIL("no error");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
}

void TestLineList::replace_putsLineInPlace()
{
    LineList list;
    list.setText("a\r\nb\r\nc\r\n");
    list.replace(1, "B");
    list.replace(2, "C");
    QCOMPARE(list.lines(), (QByteArrayList{"a", "B", "C"}));
}

void TestLineList::badIndex_throws()
{
    LineList list;
    list.setText("a\r\nb\r\n");
    // With two lines the valid indexes are 0 and 1, while insert also takes 2, the place after the
    // last line.
    QVERIFY_THROWS_EXCEPTION(StorageError, list.replace(2, "x"));
    QVERIFY_THROWS_EXCEPTION(StorageError, list.removeAt(-1));
    QVERIFY_THROWS_EXCEPTION(StorageError, list.insert(3, "x"));
    QVERIFY_THROWS_EXCEPTION(StorageError, list.at(2));
    // The refused calls must leave the lines as they were.
    QCOMPARE(list.lines(), (QByteArrayList{"a", "b"}));
    list.insert(2, "c"); // right after the last line is a valid place
    QCOMPARE(list.count(), 3);
}

QTEST_GUILESS_MAIN(TestLineList)
#include "tst_linelist.moc"
