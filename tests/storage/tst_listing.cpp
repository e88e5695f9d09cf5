/*
 * Builds real folder trees on disk and checks what the listing functions report about them.
 * ListFiles gives one folder's names as code page 1251 bytes, FindFiles gives full paths, with
 * subfolders on request, and CountFiles has to agree with it in number. PathListedBefore must tell
 * from two paths alone the order that a walk puts them in. A new temporary folder is made before
 * each test, so every test creates the files it expects to see. Names in several encodings are
 * written through the Raw helpers as plain bytes.
 */
#include "basefs/listing.h"
#include "basefs/basefile.h"
#include "storage/fixture.h"
#include "common/rawfiles.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the bytes of a UTF-8 literal in another code page, for file names that are not valid
// UTF-8. The encoder returns a deferred result, which becomes bytes in the return statement while
// the encoder still exists.
QByteArray Encoded(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(QString::fromUtf8(utf8));
}

} // namespace

class TestListing : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void listFiles_everyEntryInWindowsOrder();
    void listFiles_cyrillicNameAsCp1251();
    void listFiles_appendsToList();
    void missingFolder_listsNothing();

    void findFiles_mask_data();
    void findFiles_mask();
    void findFiles_subfolderEntriesComeFirst();
    void findFiles_withoutRecurse_staysInFolder();
    void findFiles_linkedFolderNotFollowed();
    void pathListedBefore_agreesWithTheWalk();
    void countFiles_noThreadToBeHad_countsAll();

private:
    QString makeFile(const QString &relative) const;
    QStringList findUnder(const QString &relative, const QString &mask, bool recurse) const;

    // Held by pointer so that init can swap in a new folder; a plain member would live through all
    // the tests.
    QScopedPointer<Raw::TemporaryFolder> FDir;
};

// Qt Test calls this before every test function and every data row, so no row sees files made by
// another.
void TestListing::init()
{
    FDir.reset(new Raw::TemporaryFolder);
    QVERIFY(FDir->isValid());
}

// Makes the parent folders as needed and returns the full path. A failed write ends the whole run
// with qFatal, because QVERIFY contains a plain return and cannot be used in a function that
// returns a value.
QString TestListing::makeFile(const QString &relative) const
{
    const QString path = FDir->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    if (!WriteBytes(path, "x"))
        qFatal("cannot write the fixture");
    return path;
}

QStringList TestListing::findUnder(const QString &relative, const QString &mask,
                                   bool recurse) const
{
    QStringList found;
    FindFiles(FDir->filePath(relative), mask, recurse, found);
    return found;
}

// Windows' order, whatever order the file system keeps: by the capitals of the names' text,
// Latin before Cyrillic, Ё before А, the code page of a name aside.
void TestListing::listFiles_everyEntryInWindowsOrder()
{
    const QByteArray category = EncodePath(FDir->filePath(QStringLiteral("Category/")));
    // The names mix UTF-8 with three one-byte code pages. Sorting the raw bytes would scatter the
    // Cyrillic ones, so the expected order can only come from comparing their text.
    const QByteArrayList names = {
        "zeta", "Smartphones", "b.ini", ".hidden", "Alpha", "alpha2",
        Encoded("windows-1251", "Яблоко"), QByteArray("ёлка"), Encoded("IBM866", "Аккумуляторы"),
        QByteArray("Ёж"), Encoded("KOI8-R", "Зарядка"), QByteArray("10 советов"), QByteArray("2 совета"),
    };
    for (const QByteArray &name : names)
        Raw::writeFile(category + name, "x");
    Raw::makeFolders(category + "Subfolder");

    QByteArrayList listed;
    ListFiles(FDir->filePath(QStringLiteral("Category/")), QStringLiteral("*.*"), listed);
    // The dot comes before the digits and the digits before the letters. "10" stands before "2"
    // because characters are compared, not numbers. "Alpha" and "alpha2" are neighbours since case
    // is ignored, and "Ёж" precedes "ёлка" because Ж comes before Л. The subfolder is sorted among
    // the files.
    QCOMPARE(listed, (QByteArrayList{".hidden", "10 " + Cp1251("советов"), "2 " + Cp1251("совета"),
                                     "Alpha", "alpha2", "b.ini", "Smartphones", "Subfolder", "zeta",
                                     Cp1251("Ёж"), Cp1251("ёлка"), Cp1251("Аккумуляторы"),
                                     Cp1251("Зарядка"), Cp1251("Яблоко")}));

    QStringList found;
    FindFiles(FDir->filePath(QStringLiteral("Category")), QStringLiteral("*.*"), false, found);
    QCOMPARE(found.size(), listed.size());
    // FindFiles must keep the same order. Its paths are cut to the last part and turned back into
    // the bytes on disk, then into code page 1251, to compare with ListFiles. The sizes are
    // compared first, so the index is valid in both lists.
    for (qsizetype i = 0; i < found.size(); ++i)
        QCOMPARE(Cp1251OfFileName(EncodePath(found.at(i).section(QLatin1Char('/'), -1))), listed.at(i));
}

void TestListing::listFiles_cyrillicNameAsCp1251()
{
    makeFile(QStringLiteral("Category/") + QString::fromUtf8("Уход за телефоном"));
    QByteArrayList listed;
    ListFiles(FDir->filePath(QStringLiteral("Category/")), QStringLiteral("*.*"), listed);
    QCOMPARE(listed, QByteArrayList{Cp1251("Уход за телефоном")});
}

void TestListing::listFiles_appendsToList()
{
    makeFile(QStringLiteral("Category/new"));
    // An entry already in the list must stay, ahead of the new ones.
    QByteArrayList listed{"kept"};
    ListFiles(FDir->filePath(QStringLiteral("Category/")), QStringLiteral("*.*"), listed);
    QCOMPARE(listed, (QByteArrayList{"kept", "new"}));
}

// Neither folder is created here, so a missing folder has to count as an empty one: no entries, a
// count of zero and no exception.
void TestListing::missingFolder_listsNothing()
{
    QByteArrayList listed;
    ListFiles(FDir->filePath(QStringLiteral("Category/")), QStringLiteral("*.*"), listed);
    QVERIFY(listed.isEmpty());
    QVERIFY(findUnder(QStringLiteral("Articles"), QStringLiteral("*.html"), true).isEmpty());
    QCOMPARE(CountFiles(FDir->filePath(QStringLiteral("Articles")), QStringLiteral("*.html"), true), 0);
}

void TestListing::findFiles_mask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("found");

    // Seven matches. The folder dir.html counts as an entry and is also searched, "x.tar.html"
    // matches by its last extension, while B.HTML, C.Html, d.html5 and the bare "html" stay out:
    // case matters and the extension must match to its end.
    QTest::newRow("*.html: exact extension at any depth, hidden and folders too")
        << QStringLiteral("*.html")
        << QStringList{QStringLiteral("top.html"), QStringLiteral("Uhod/a.html"),
                       QStringLiteral("Uhod/x.tar.html"), QStringLiteral("Uhod/Deep/er/b.html"),
                       QStringLiteral("Uhod/.hidden.html"), QStringLiteral("dir.html"),
                       QStringLiteral("dir.html/in.html")};
    QTest::newRow("*.htm: not .html") << QStringLiteral("*.htm")
                                      << QStringList{QStringLiteral("Uhod/c.htm")};
    // Sixteen entries: the twelve files and the four folders made to hold them. The mask does not
    // demand a dot, so "Uhod" and "html" are included.
    QTest::newRow("*.*: every entry")
        << QStringLiteral("*.*")
        << QStringList{QStringLiteral("top.html"), QStringLiteral("Uhod"),
                       QStringLiteral("Uhod/a.html"), QStringLiteral("Uhod/x.tar.html"),
                       QStringLiteral("Uhod/B.HTML"), QStringLiteral("Uhod/C.Html"),
                       QStringLiteral("Uhod/c.htm"), QStringLiteral("Uhod/d.html5"),
                       QStringLiteral("Uhod/html"), QStringLiteral("Uhod/Deep"),
                       QStringLiteral("Uhod/Deep/er"), QStringLiteral("Uhod/Deep/er/b.html"),
                       QStringLiteral("Uhod/.hidden.html"), QStringLiteral("dir.html"),
                       QStringLiteral("dir.html/in.html"), QStringLiteral("version.txt")};
}

void TestListing::findFiles_mask()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, found);
    const QStringList files{QStringLiteral("top.html"),        QStringLiteral("Uhod/a.html"),
                            QStringLiteral("Uhod/x.tar.html"), QStringLiteral("Uhod/B.HTML"),
                            QStringLiteral("Uhod/C.Html"),     QStringLiteral("Uhod/c.htm"),
                            QStringLiteral("Uhod/d.html5"),    QStringLiteral("Uhod/html"),
                            QStringLiteral("Uhod/Deep/er/b.html"),
                            QStringLiteral("Uhod/.hidden.html"),
                            QStringLiteral("dir.html/in.html"), QStringLiteral("version.txt")};
    for (const QString &file : files)
        makeFile(QStringLiteral("Articles/") + file);

    QStringList expected;
    for (const QString &file : found)
        expected.append(FDir->filePath(QStringLiteral("Articles/") + file));
    QStringList listed = findUnder(QStringLiteral("Articles"), mask, true);
    // Both lists are sorted because the rows say what is found, not in which order; other tests
    // check the order.
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    // The count has to match the number of paths for the same mask, folders included.
    QCOMPARE(CountFiles(FDir->filePath(QStringLiteral("Articles")), mask, true), int(found.size()));
}

// Two nested folders are named like pages, so they match the mask themselves and their place can
// be seen among four results. A folder follows everything inside it: c.html comes directly before
// b.html, and the outer a.html is last. Where d.html falls among the others is left open.
void TestListing::findFiles_subfolderEntriesComeFirst()
{
    makeFile(QStringLiteral("Articles/a.html/b.html/c.html"));
    makeFile(QStringLiteral("Articles/a.html/d.html"));
    const QString base = FDir->filePath(QStringLiteral("Articles/"));
    const QStringList listed = findUnder(QStringLiteral("Articles/"), QStringLiteral("*.html"), true);
    QCOMPARE(listed.size(), 4);
    QCOMPARE(listed.last(), base + QStringLiteral("a.html"));
    const qsizetype folder = listed.indexOf(base + QStringLiteral("a.html/b.html"));
    QCOMPARE(listed.indexOf(base + QStringLiteral("a.html/b.html/c.html")), folder - 1);
}

void TestListing::findFiles_withoutRecurse_staysInFolder()
{
    makeFile(QStringLiteral("Articles/top.html"));
    makeFile(QStringLiteral("Articles/Uhod/a.html"));
    QCOMPARE(findUnder(QStringLiteral("Articles"), QStringLiteral("*.html"), false),
             QStringList{FDir->filePath(QStringLiteral("Articles/top.html"))});
    QCOMPARE(CountFiles(FDir->filePath(QStringLiteral("Articles")), QStringLiteral("*.html"), false), 1);
}

void TestListing::findFiles_linkedFolderNotFollowed()
{
    makeFile(QStringLiteral("Articles/Uhod/a.html"));
    // The link lies inside Articles and points back to it, so following it would walk the same
    // tree again within itself. The link's own name matches the mask, so it is listed once as an
    // entry, which makes two results.
    QVERIFY(QFile::link(FDir->filePath(QStringLiteral("Articles")),
                        FDir->filePath(QStringLiteral("Articles/Uhod/loop.html"))));
    QStringList listed = findUnder(QStringLiteral("Articles"), QStringLiteral("*.html"), true);
    listed.sort();
    QCOMPARE(listed, (QStringList{FDir->filePath(QStringLiteral("Articles/Uhod/a.html")),
                                  FDir->filePath(QStringLiteral("Articles/Uhod/loop.html"))}));
    QCOMPARE(CountFiles(FDir->filePath(QStringLiteral("Articles")), QStringLiteral("*.html"), true), 2);
}

// The order of two paths told without a walk must be the walk's own, for names of every kind:
// letter case, code pages, Cyrillic capitals, a folder named like a page.
void TestListing::pathListedBefore_agreesWithTheWalk()
{
    const QByteArray articles = EncodePath(FDir->filePath(QStringLiteral("Articles/")));
    // The first three differ in case and in the character after the shared letters, where a digit
    // and an underscore test the comparison. "a.html" is a folder that matches the mask, so it
    // appears in the walk itself, after its contents.
    const QByteArrayList folders = {"Kamery", "kamery2", "KAMERY_", Encoded("windows-1251", "Ёмкость"),
                                    QByteArray("ёлка"), Encoded("IBM866", "Аккумуляторы"), "a.html"};
    const QByteArrayList pages = {"b.html", "B2.html", "a.html", "_x.html", QByteArray("ядро.html"),
                                  Encoded("windows-1251", "Зарядка.html"), QByteArray("Ёж.html"), "10.html"};
    for (const QByteArray &folder : folders) {
        for (const QByteArray &page : pages)
            Raw::writeFile(articles + folder + '/' + page, "x");
        // One level deeper in every folder, so paths of different depth are compared too.
        Raw::writeFile(articles + folder + "/sub/" + pages.first(), "x");
    }
    Raw::writeFile(articles + "top.html", "x");

    QStringList listed;
    FindFiles(FDir->filePath(QStringLiteral("Articles")), QStringLiteral("*.html"), true, listed);
    QByteArrayList relative;
    // PathListedBefore is given paths below Articles in the bytes used on disk, so the prefix all
    // of them share is cut off.
    for (const QString &path : std::as_const(listed))
        relative.append(EncodePath(path).mid(articles.size()));
    // Seven folders with nine pages each, the folder a.html itself and top.html make 65. Without
    // this check an empty or short walk would let the loops below pass with little or nothing
    // compared.
    QVERIFY(relative.size() > 60);
    for (qsizetype i = 0; i < relative.size(); ++i) {
        // Every pair is tried both ways, and each path against itself, where the answer must be
        // false: the order is strict, as a sort needs it.
        for (qsizetype j = 0; j < relative.size(); ++j)
            QVERIFY2(PathListedBefore(relative.at(i), relative.at(j)) == (i < j),
                     (relative.at(i) + " / " + relative.at(j)).constData());
    }
}

// A thread that cannot be started (a process limit, no memory for its stack) leaves the count to
// the threads there are. Run in a child process whose threads ask for stacks no system gives.
void TestListing::countFiles_noThreadToBeHad_countsAll()
{
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread sanitizer starts no threads in a child of a process with threads");
#endif
    // Also skips when the processor count is unknown, which the library reports as 0.
    if (std::thread::hardware_concurrency() < 2)
        QSKIP("one processor: the count starts no threads");
    // Eight folders with three pages each give the 24 expected below, spread over several folders
    // so there is work to share out.
    for (int folder = 0; folder < 8; ++folder) {
        for (int page = 0; page < 3; ++page)
            makeFile(QStringLiteral("Articles/F%1/p%2.html").arg(folder).arg(page));
    }
    const QString articles = FDir->filePath(QStringLiteral("Articles"));

    // The default stack size changed below belongs to the whole process, so the change is made in
    // a child and the test program keeps its own. The child leaves only through _exit, which skips
    // destructors and exit handlers, so it neither cleans up the parent's folder nor writes the
    // test output twice.
    const pid_t child = ::fork();
    if (child == 0) {
        pthread_attr_t attributes;
        ::pthread_attr_init(&attributes);
        // Asks for 2^46 bytes, 64 TiB, for every later thread that sets no stack size of its own,
        // std::thread included. Exit code 3 says that the condition could not be set up.
        if (::pthread_attr_setstacksize(&attributes, size_t(1) << 46) != 0
            || ::pthread_setattr_default_np(&attributes) != 0)
            ::_exit(3);
        // Tries a thread first to prove that starting one fails here. Without this proof a correct
        // count would say nothing about the case under test.
        try {
            std::thread([] {}).join();
            ::_exit(3); // a thread started all the same
        } catch (const std::system_error &) {
        }
        // Exit code 0 means a full count, 1 a wrong one and 2 an exception, so the parent can tell
        // them apart.
        try {
            ::_exit(CountFiles(articles, QStringLiteral("*.html"), true) == 24 ? 0 : 1);
        } catch (...) {
            ::_exit(2); // the failure to start a thread came out of the count
        }
    }
    // A failed fork gives -1, and waitpid would take that as a wait for any child.
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        QSKIP("threads start here whatever stack they ask for");
    // The exit code has a meaning only after a normal exit. An uncaught failure, such as
    // std::terminate, ends the child by a signal, which is reported here by number.
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("the count ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The parent, whose threads start as usual, has to reach the same 24.
    QCOMPARE(CountFiles(articles, QStringLiteral("*.html"), true), 24);
}

QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
