// Page preparation: the four addresses of an article page pointed at the working folder, and
// every other file left as it was.

#include "common/fixturebase.h"
#include "common/rawfiles.h"
#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "filing/filinglock.h"
#include "filing/pageprep.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Fixture;

namespace {

// Only the text of this path matters: the tests create no such folder, and the expected page lines
// are this prefix followed by a file name.
const QString kWorkDir = QStringLiteral("/run/user/1000/~mobirm.tmp00.dir/");

// Splits at LF and takes one CR off the end of a line. The empty piece behind a final line end is
// dropped, so "a\r\nb\r\n" gives two lines, not three. Bytes after the last line end count as a
// line of their own.
QByteArrayList splitLines(const QByteArray &bytes)
{
    QByteArrayList lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

// Both %1 marks in the text take the same number. The quotes and the № sign are there because they
// lie outside plain ASCII and have to come through the rewrite unchanged.
QStringList textOfLines(int k)
{
    QStringList lines;
    for (int i = 0; i < k; ++i)
        lines << QStringLiteral("Строка %1 текста статьи, «кавычки» и №%1").arg(i);
    return lines;
}

// A file replaced through a rename gets a new inode even if its bytes are the same, so comparing
// inodes shows a rewrite that the content would hide. The struct starts zeroed, so a failed stat()
// gives 0.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// Hidden entries are listed as well, so that a temporary file with a dotted name left beside the
// page would show up in the comparison.
QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestPagePrep : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row too, so a row never sees pages prepared by the one
    // before it.
    void init();

    void freshPage_getsExactlyTheFourAddresses_data();
    void freshPage_getsExactlyTheFourAddresses();
    void rewrite_keepsEveryOtherByte_data();
    void rewrite_keepsEveryOtherByte();
    void otherFiles_leftByteForByte_data();
    void otherFiles_leftByteForByte();
    void windowsPage_preparedUnderItsOwnName_data();
    void windowsPage_preparedUnderItsOwnName();
    void linkOutOfTheBase_targetUntouched();
    void preparedPage_notWrittenAgain_untilTheFolderMoves();
    void pageBeingFiled_leftForTheFilingToWrite();
    void pageNotThere_toldWithoutAnError();
    void brokenBasePage_reportedAndNothingWritten_data();
    void brokenBasePage_reportedAndNothingWritten();
    void workDirAddress_data();
    void workDirAddress();

private:
    QString base(const QString &relative) const { return FBase + relative; }

    std::unique_ptr<QTemporaryDir> FDir;
    // Ends with a slash, so base() can simply append. A relative name such as "../a.html"
    // therefore leads out of the base but stays inside FDir.
    QString FBase;
};

void TestPagePrep::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // The base is a subfolder, not the temporary folder itself. That leaves room beside it for
    // files outside the base, which are still removed together with FDir.
    FBase = FDir->path() + QStringLiteral("/base/");
    QVERIFY(QDir().mkpath(FBase + QStringLiteral("Articles")));
}

void TestPagePrep::freshPage_getsExactlyTheFourAddresses_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("textLines");

    QTest::newRow("one line of text: 55 lines") << QStringLiteral("Articles/Uhod/a.html") << 1;
    QTest::newRow("three lines of text: 57 lines") << QStringLiteral("Articles/Uhod/b.html") << 3;
    QTest::newRow("forty lines of text, deeper folder") << QStringLiteral("Articles/Uhod/Old/c.html") << 40;
}

void TestPagePrep::freshPage_getsExactlyTheFourAddresses()
{
    QFETCH(QString, page);
    QFETCH(int, textLines);
    writeLines(base(page), templatePage(QStringLiteral("Заголовок"), textOfLines(textLines)));
    const QByteArrayList before = splitLines(readBytes(base(page)));
    // The template with one line of text has 55 lines, and each further text line adds one: 3 give
    // 57, 40 give 94.
    const int n = 55 + textLines - 1;
    QCOMPARE(before.size(), n);

    QCOMPARE(PreparePageFile(base(page), kWorkDir, FBase), PagePreparation::Rewritten);

    const QByteArray written = readBytes(base(page));
    const QByteArrayList after = splitLines(written);
    QCOMPARE(after.size(), n);
    // As many CRLF pairs as lines: no line end was lost, added or turned into a bare LF.
    QCOMPARE(written.count("\r\n"), n);
    // Keys are line indexes counted from 0. The first three addresses stand above the text and
    // keep their place. The fourth stands below it and is counted from the end: index 41 of 55
    // lines, 43 of 57.
    const QMap<int, QByteArray> expected = {
        {4, "/run/user/1000/~mobirm.tmp00.dir/css.css"},
        {11, "/run/user/1000/~mobirm.tmp00.dir/bg_title.jpg"},
        {13, "/run/user/1000/~mobirm.tmp00.dir/title.jpg"},
        {n - 14, "/run/user/1000/~mobirm.tmp00.dir/bottom_line.jpg"},
    };
    // A line without an entry in the map falls back to its old content, so this one comparison
    // checks the four new addresses and that all the other lines are unchanged.
    for (int i = 0; i < n; ++i)
        QCOMPARE(after.at(i), expected.value(i, before.at(i)));
}

// Hand-edited pages: preparation changes the four lines and not one byte more, on disk and as
// shown; a NUL after "</html>" once cost the page every byte after it.
void TestPagePrep::rewrite_keepsEveryOtherByte_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QByteArray>("ending"); // what follows "</html>"

    // The length is given because the constructor taking a bare string would stop at the NUL and
    // lose what this row is about.
    QTest::newRow("a NUL and more after </html>")
        << QByteArray("\r\n") << QByteArray("\r\n\0<!-- 28 bytes after a NUL -->", 33);
    QTest::newRow("a NUL, then more lines") << QByteArray("\r\n") << QByteArray("\r\n\0\r\nmore\r\nlines\r\n", 19);
    QTest::newRow("LF line ends") << QByteArray("\n") << QByteArray("\n");
    QTest::newRow("CR line ends and Ctrl-Z") << QByteArray("\r") << QByteArray("\r\r\x1A");
    QTest::newRow("no line end after </html>") << QByteArray("\r\n") << QByteArray();
}

void TestPagePrep::rewrite_keepsEveryOtherByte()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(QByteArray, ending);
    QByteArrayList lines;
    for (const QString &line : templatePage(QStringLiteral("Заголовок"), textOfLines(2)))
        lines << cp1251(line);
    // join() puts line ends between the lines and none behind the last, so the ending starts
    // directly after "</html>".
    const auto pageOf = [&](const QByteArrayList &of) { return of.join(lineEnd) + ending; };
    const QString page = base(QStringLiteral("Articles/Uhod/a.html"));
    writeBytes(page, pageOf(lines));

    // Two text lines make n = 56, so the bottom picture's address is at index 42.
    const int n = int(lines.size());
    lines[4] = "/run/user/1000/~mobirm.tmp00.dir/css.css";
    lines[11] = "/run/user/1000/~mobirm.tmp00.dir/bg_title.jpg";
    lines[13] = "/run/user/1000/~mobirm.tmp00.dir/title.jpg";
    lines[n - 14] = "/run/user/1000/~mobirm.tmp00.dir/bottom_line.jpg";
    // Asked before the file is rewritten. Had this call written the page itself, the next one
    // would answer AlreadyPrepared instead of Rewritten, so the order also shows that fetching the
    // bytes leaves the disk alone.
    QCOMPARE(PreparedPageBytes(page, kWorkDir, FBase), pageOf(lines));
    QCOMPARE(PreparePageFile(page, kWorkDir, FBase), PagePreparation::Rewritten);
    QCOMPARE(readBytes(page), pageOf(lines));
    QCOMPARE(PreparePageFile(page, kWorkDir, FBase), PagePreparation::AlreadyPrepared);
}

// Pages reached through links are not all article pages of the base; none of these is touched.
void TestPagePrep::otherFiles_leftByteForByte_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");

    QStringList article = templatePage(QStringLiteral("Статья"), textOfLines(2));
    auto joined = [](const QStringList &lines) {
        QString text;
        for (const QString &line : lines)
            text += line + QStringLiteral("\r\n");
        return cp1251(text);
    };
    QByteArray handMade;
    for (int i = 0; i < 60; ++i)
        handMade += "<p>Абзац " + QByteArray::number(i) + "</p>\r\n";
    QStringList noOpeningQuote = article;
    // Index 3 is the line just above the stylesheet address at index 4. The address is pulled up
    // into it here, so the line no longer ends at the opening quote.
    noOpeningQuote[3] = QStringLiteral("<link rel=\"stylesheet\" href=\"../css.css\" type=\"text/css\">");
    QStringList movedBottomRow = article;
    // The article has 56 lines, so this is index 41, the line directly above the bottom picture's
    // address at 42.
    movedBottomRow[article.size() - 15] = QStringLiteral("<td>");
    // Fourteen is the boundary: this page is passed over as no article page, while the page of 13
    // lines in brokenBasePage_reportedAndNothingWritten raises a StorageError.
    QByteArray fourteen;
    for (int i = 0; i < 14; ++i)
        fourteen += "\"line " + QByteArray::number(i) + " background=\"\r\n";

    QTest::newRow("picture beside the pages") << QStringLiteral("Articles/Uhod/li-ion.jpg")
                                             << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0\r\n\r\n", 14);
    QTest::newRow("hand-made page") << QStringLiteral("Articles/Uhod/own.html") << handMade;
    QTest::newRow("template page, .htm") << QStringLiteral("Articles/Uhod/a.htm") << joined(article);
    QTest::newRow("template page outside Articles") << QStringLiteral("Category/a.html") << joined(article);
    QTest::newRow("template page outside the program folder") << QStringLiteral("../a.html") << joined(article);
    QTest::newRow("stylesheet address not alone on its line")
        << QStringLiteral("Articles/Uhod/b.html") << joined(noOpeningQuote);
    QTest::newRow("bottom row not where the template has it")
        << QStringLiteral("Articles/Uhod/c.html") << joined(movedBottomRow);
    // Fourteen lines cannot hold both the title row and the bottom row of the template.
    QTest::newRow("page of exactly 14 lines") << QStringLiteral("Articles/Uhod/d.html") << fourteen;
}

void TestPagePrep::otherFiles_leftByteForByte()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    writeBytes(base(file), bytes);
    // The time is compared as well as the bytes, since writing the same bytes back would also be a
    // change to the user's file.
    const QDateTime written = QFileInfo(base(file)).lastModified();

    QCOMPARE(PreparePageFile(base(file), kWorkDir, FBase), PagePreparation::NotArticlePage);
    QCOMPARE(readBytes(base(file)), bytes);
    QCOMPARE(QFileInfo(base(file)).lastModified(), written);
}

// Pages of a base copied from Windows: named in another letter case or code page than their
// links say, or ending in a tail after "</html>". Each is prepared under its own name, nothing
// is made beside it, and the bottom row is found counting from its last line before the tail.
void TestPagePrep::windowsPage_preparedUnderItsOwnName_data()
{
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("tail");

    // The address in the row that uses this differs from the folder on disk twice: in the code
    // page and in the case of the first letter.
    const QByteArray folder1251 = Fixture::cp1251(QStringLiteral("Папка"));
    QTest::newRow("capital extension on disk") << QByteArray("Articles/Uhod/Antenna.HTML")
                                               << QStringLiteral("Articles/Uhod/Antenna.html") << QByteArray();
    QTest::newRow("every step in another letter case")
        << QByteArray("ARTICLES/TELEFONY/Proshivka.html") << QStringLiteral("articles/telefony/proshivka.HTML")
        << QByteArray();
    QTest::newRow("folder named in code page 1251")
        << "Articles/" + folder1251 + "/a.html" << QString::fromUtf8("Articles/папка/a.html") << QByteArray();
    QTest::newRow("blank line after the last line")
        << QByteArray("Articles/Uhod/a.html") << QStringLiteral("Articles/Uhod/a.html") << QByteArray("\r\n");
    QTest::newRow("Ctrl-Z after the last line")
        << QByteArray("Articles/Uhod/a.html") << QStringLiteral("Articles/Uhod/a.html") << QByteArray("\x1A");
    QTest::newRow("blank lines, spaces and Ctrl-Z")
        << QByteArray("Articles/Uhod/a.html") << QStringLiteral("Articles/Uhod/a.html")
        << QByteArray(" \r\n\t\r\n\r\n\x1A\x1A");
    QTest::newRow("an editor's note and a script after the last line")
        << QByteArray("Articles/Uhod/a.html") << QStringLiteral("Articles/Uhod/a.html")
        << QByteArray("<!-- saved by editor -->\r\n<script>x()</script>\r\n\x1A");
}

void TestPagePrep::windowsPage_preparedUnderItsOwnName()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, address);
    QFETCH(QByteArray, tail);
    // Paths on disk are built as bytes here, because a folder name in code page 1251 is not valid
    // UTF-8 and could not be relied on to pass through QString unchanged.
    Raw::TemporaryFolder dir;
    const QStringList page = templatePage(QStringLiteral("Статья"), textOfLines(2));
    QString text;
    for (const QString &line : page)
        text += line + QStringLiteral("\r\n");
    Raw::writeFile(dir.bytes() + onDisk, cp1251(text) + tail);
    // The folder that really holds the page. Its names are compared before and after, so a second
    // file created under the spelling of the address would be noticed.
    const QByteArray folder = (dir.bytes() + onDisk).left((dir.bytes() + onDisk).lastIndexOf('/'));
    const QByteArrayList namesBefore = Raw::names(folder);

    QCOMPARE(PreparePageFile(dir.path() + address, kWorkDir, dir.path()), PagePreparation::Rewritten);

    QCOMPARE(Raw::names(folder), namesBefore);
    const QByteArrayList after = splitLines(Raw::readFile(dir.bytes() + onDisk));
    // n counts the template's lines without the tail, which may add lines behind them; hence "at
    // least n" below. With n = 56 the address is at 42, and its neighbours 41 and 43 must still be
    // the template's own lines.
    const int n = int(page.size());
    QVERIFY(after.size() >= n);
    QCOMPARE(after.at(4), QByteArray("/run/user/1000/~mobirm.tmp00.dir/css.css"));
    QCOMPARE(after.at(n - 14), QByteArray("/run/user/1000/~mobirm.tmp00.dir/bottom_line.jpg"));
    QCOMPARE(after.at(n - 15), cp1251(page.at(n - 15)));
    QCOMPARE(after.at(n - 13), cp1251(page.at(n - 13)));
    QCOMPARE(after.at(n - 1), QByteArray("</html>"));
}

// A link inside Articles to a page elsewhere must not get that page rewritten.
void TestPagePrep::linkOutOfTheBase_targetUntouched()
{
    // Beside the base but inside FDir: foreign to the program, yet cleaned up with the test.
    const QString outside = FDir->path() + QStringLiteral("/outside.html");
    writeLines(outside, templatePage(QStringLiteral("Чужая"), textOfLines(1)));
    const QByteArray bytes = readBytes(outside);
    const QString link = base(QStringLiteral("Articles/link.html"));
    QVERIFY(QFile::link(outside, link));

    QCOMPARE(PreparePageFile(link, kWorkDir, FBase), PagePreparation::NotArticlePage);
    QCOMPARE(readBytes(outside), bytes);
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestPagePrep::preparedPage_notWrittenAgain_untilTheFolderMoves()
{
    const QString page = base(QStringLiteral("Articles/Uhod/a.html"));
    writeLines(page, templatePage(QStringLiteral("Статья"), textOfLines(1)));
    QCOMPARE(PreparePageFile(page, kWorkDir, FBase), PagePreparation::Rewritten);
    const QByteArray prepared = readBytes(page);
    // A date far in the past makes any later write visible, however coarse the file system's clock
    // is. The block below closes the file before its state is read again.
    const QDateTime longAgo(QDate(2001, 1, 1), QTime(12, 0));
    {
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    const ino_t inode = inodeOf(page);

    QCOMPARE(PreparePageFile(page, kWorkDir, FBase), PagePreparation::AlreadyPrepared);
    QCOMPARE(QFileInfo(page).lastModified(), longAgo);
    QCOMPARE(inodeOf(page), inode);
    QCOMPARE(readBytes(page), prepared);

    // The page already carries addresses, but of another working folder. It has to be recognised
    // and pointed at the new one, not taken for finished.
    QCOMPARE(PreparePageFile(page, QStringLiteral("/tmp/mobirum-7/~mobirm.tmp00.dir/"), FBase),
             PagePreparation::Rewritten);
    QCOMPARE(splitLines(readBytes(page)).at(4), QByteArray("/tmp/mobirum-7/~mobirm.tmp00.dir/css.css"));
}

// Another copy filing into the base holds the filing lock: the display must not write back the
// page it read, which the filing may be replacing at this moment.
void TestPagePrep::pageBeingFiled_leftForTheFilingToWrite()
{
    const QString page = base(QStringLiteral("Articles/Uhod/a.html"));
    writeLines(page, templatePage(QStringLiteral("Статья"), textOfLines(1)));
    const QByteArray before = readBytes(page);
    {
        // Held to the end of this block. The same call succeeds right after it, which shows that
        // the lock alone caused the refusal.
        const FilingLock filing(FBase);
        QCOMPARE(PreparePageFile(page, kWorkDir, FBase), PagePreparation::NotWritten);
        QCOMPARE(readBytes(page), before);
    }
    QCOMPARE(PreparePageFile(page, kWorkDir, FBase), PagePreparation::Rewritten);
}

void TestPagePrep::brokenBasePage_reportedAndNothingWritten_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("bytes");

    QByteArray thirteen;
    // One line fewer than the page that otherFiles_leftByteForByte expects to be passed over
    // quietly.
    for (int i = 0; i < 13; ++i)
        thirteen += "\"line " + QByteArray::number(i) + "\"\r\n";
    QTest::newRow("page of 13 lines") << QStringLiteral("Articles/Uhod/short.html") << thirteen;
    // The file has five bytes, but a NUL comes first, so there is no text before it.
    QTest::newRow("empty page") << QStringLiteral("Articles/Uhod/empty.html") << QByteArray("\0junk", 5);
}

// The page view says so in the page's place; a box besides would say it twice.
void TestPagePrep::pageNotThere_toldWithoutAnError()
{
    const QString gone = base(QStringLiteral("Articles/Uhod/gone.html"));
    const QString folder = base(QStringLiteral("Articles/Uhod/dir.html"));
    // A folder that bears a page's name counts as not there too. Making it also creates Uhod, so
    // the listings compare a folder that exists.
    QVERIFY(QDir().mkpath(folder));
    const QStringList before = listing(QFileInfo(gone).absolutePath());
    QCOMPARE(PreparePageFile(gone, kWorkDir, FBase), PagePreparation::NotThere);
    QCOMPARE(PreparePageFile(folder, kWorkDir, FBase), PagePreparation::NotThere);
    QCOMPARE(listing(QFileInfo(gone).absolutePath()), before);
}

void TestPagePrep::brokenBasePage_reportedAndNothingWritten()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, bytes);
    const QString path = base(page);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeBytes(path, bytes);
    const QStringList before = listing(QFileInfo(path).absolutePath());

    // The call must throw: reaching QFAIL fails the test, and an exception other than StorageError
    // is not caught here. The message has to name the page, so that the reader knows which one is
    // meant.
    try {
        PreparePageFile(path, kWorkDir, FBase);
        QFAIL("no error for a page that cannot be prepared");
    } catch (const StorageError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
    }
    // Equal listings mean that no half-written temporary file stayed behind.
    QCOMPARE(listing(QFileInfo(path).absolutePath()), before);
    QCOMPARE(readBytes(path), bytes);
}

void TestPagePrep::workDirAddress_data()
{
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<QByteArray>("address");

    QTest::newRow("plain ASCII stays as it is")
        << QStringLiteral("/run/user/1000/~mobirm.tmp00.dir/") << QByteArray("/run/user/1000/~mobirm.tmp00.dir/");
    // Each byte of the UTF-8 form is written as a percent escape: я is D1 8F, н is D0 BD. The
    // result is pure ASCII and therefore reads the same in a page of any ASCII-based code page.
    QTest::newRow("Cyrillic as UTF-8 bytes")
        << QStringLiteral("/home/ян/~mobirm.tmp00.dir/") << QByteArray("/home/%D1%8F%D0%BD/~mobirm.tmp00.dir/");
    // Left as they are, # would start a fragment, ? a query and the quote would close the
    // attribute. The percent sign is escaped as well, or "%e" could be taken for the start of an
    // escape.
    QTest::newRow("characters that would end the address or the attribute")
        << QStringLiteral("/tmp/a b#c?d%e\"f/") << QByteArray("/tmp/a%20b%23c%3Fd%25e%22f/");
}

void TestPagePrep::workDirAddress()
{
    QFETCH(QString, workDir);
    QFETCH(QByteArray, address);
    QCOMPARE(WorkDirAddress(workDir), address);
}

// Only a core application is started, so these tests need no display.
QTEST_GUILESS_MAIN(TestPagePrep)
#include "tst_pageprep.moc"
