/*
 * Checks how paths written the Windows way are turned into the names that really lie on a
 * case-sensitive disk. The first tests are plain text work: separators, code page 1251, dot steps
 * and the refusal of paths that leave the base. The later ones write a small base into a temporary
 * folder, ask for a path and compare the answer byte by byte with the name on disk, since one text
 * may be stored in several encodings. Links are looked up in the same set of files. The last test
 * works on one folder of its own and depends on its order of steps, because it counts how often
 * listings are read from disk.
 */
#include "basefs/basepath.h"
#include "basefs/basefile.h"
#include "basefs/basewrite.h"
#include "basefs/errors.h"
#include "towindows/windowslink.h"
#include "storage/fixture.h"
#include "common/rawfiles.h"

#include <QStringEncoder>
#include <QTest>

#include <ctime>

#include <sys/stat.h>

namespace {

// Ends in a slash, unlike the "/opt/mobirum" passed in some calls, so both spellings of a base
// folder are tried.
const QString Program = QStringLiteral("/opt/mobirum/");

// Gives the raw bytes of a file name as another system would have written them. The literal is
// UTF-8 and goes through QString: "П" is D0 9F in UTF-8, but the single byte CF in windows-1251,
// 8F in IBM866 and F0 in KOI8-R.
QByteArray Encoded(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(QString::fromUtf8(utf8));
}

// A base made on Windows and copied over in several ways: names differing from the paths that
// name them in letter case, names in three code pages, folders in capitals.
const QByteArrayList WindowsBaseFiles = {
    "Articles/TELEFONY/Proshivka.html",
    "Articles/Uhod/foto.jpg",
    "Articles/Uhod/Foto.JPG",
    "Articles/Uhod/Antenna.HTML",
    "Articles/" + Encoded("windows-1251", "Папка") + "/a.html",
    "Category/" + Encoded("windows-1251", "Аккумуляторы"),
    "Category/" + Encoded("IBM866", "Ремонт и уход"),
    "Category/" + Encoded("KOI8-R", "Прошивка"),
    "Category/" + QByteArray("Ёлка"),
    "Category/" + QByteArray("Ωmega"),
    "Category/" + Encoded("windows-1251", "Уход за телефоном"),
    "CONF.INI",
    // What 8.3 aliases stand for
    "Articles/Akkumulyatory/Kak_podklyuchit'.html",
    "Articles/Akkumulyatory/Kak_pochistit'_ekran.html",
    "Articles/Akkumulyatory/li-ion.jpg",
    "Articles/Akkumulyatory/Batareya v.2.jpg",
    "Articles/Akkumulyatory/Zaryadka.html",
    // the program's own filing, copied from Windows as raw 1251
    "Articles/Uhod/" + Encoded("windows-1251", "Zaryadka_—_kak….html"),
    // half of a folder merged into its other letter case
    "Articles/telefony/Novaya.html",
    // names whose only sign outside ASCII is no letter, by a DOS copy and a KOI8-R stick
    "Articles/Uhod/" + Encoded("IBM866", "Nagrev_do_60°.html"),
    "Articles/Uhod/" + Encoded("KOI8-R", "Povorot_na_90°.html"),
};

} // namespace

class TestBasePath : public QObject
{
    Q_OBJECT

private slots:
    void withTrailingSlash();
    void nativeBasePath_data();
    void nativeBasePath();
    void nativeBasePath_escapeRefused_data();
    void nativeBasePath_escapeRefused();
    void categoryFilePath();
    void categoryFilePath_notPlainName_data();
    void categoryFilePath_notPlainName();

    void resolve_data();
    void resolve();
    void resolve_storedPathsAndCategories();
    void existingCategoryName();
    void windowsLink_data();
    void windowsLink();
    void keptListing_followsTheFolder();
};

void TestBasePath::withTrailingSlash()
{
    QCOMPARE(WithTrailingSlash(QStringLiteral("/opt/mobirum")), Program);
    QCOMPARE(WithTrailingSlash(Program), Program);
}

void TestBasePath::nativeBasePath_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("native");

    QTest::newRow("page path") << QByteArray("Articles\\Uhod\\Kak_pochistit'_ekran.html")
                               << QStringLiteral("/opt/mobirum/Articles/Uhod/Kak_pochistit'_ekran.html");
    QTest::newRow("code page 1251 decoded") << Cp1251("Articles\\Папка\\а.html")
                                            << QString::fromUtf8("/opt/mobirum/Articles/Папка/а.html");
    QTest::newRow("folder keeps its slash") << QByteArray("Articles\\")
                                            << QStringLiteral("/opt/mobirum/Articles/");
    // "Uhod" and the ".." after it cancel out, so the path stays below the base and is accepted;
    // compare the refused rows further down.
    QTest::newRow("dot-dot inside the folder")
        << QByteArray("Articles\\Uhod\\..\\template.html")
        << QStringLiteral("/opt/mobirum/Articles/template.html");
    // Empty and "." steps are dropped, so the result has single slashes and no dots.
    QTest::newRow("dots and doubled separators") << QByteArray(".\\Articles\\\\.\\a.html")
                                                 << QStringLiteral("/opt/mobirum/Articles/a.html");
    QTest::newRow("forward slashes") << QByteArray("Articles/a.html")
                                     << QStringLiteral("/opt/mobirum/Articles/a.html");
}

void TestBasePath::nativeBasePath()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, native);
    // The same path goes in as stored bytes and as decoded text, with and without the slash on the
    // base; the answers must agree.
    QCOMPARE(NativeBasePath(QStringLiteral("/opt/mobirum"), stored), native);
    QCOMPARE(NativeBasePath(Program, FromCp1251(stored)), native);
}

void TestBasePath::nativeBasePath_escapeRefused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("root backslash") << QByteArray("\\etc\\passwd");
    QTest::newRow("root slash") << QByteArray("/etc/passwd");
    QTest::newRow("drive letter") << QByteArray("C:\\Windows\\win.ini");
    // No separator follows the colon, so a check for "C:\" alone would let this one through.
    QTest::newRow("drive relative") << QByteArray("c:win.ini");
    QTest::newRow("parent folder") << QByteArray("..\\secret.html");
    // Depth by steps: Articles 1, ".." 0, ".." -1. Going in first does not earn a way out.
    QTest::newRow("climbs out after going in") << QByteArray("Articles\\..\\..\\secret.html");
    // Depth runs 1, 2, 1, 0, -1 and the path stops there, so the end has to be checked even when
    // no name follows the last "..".
    QTest::newRow("ends above") << QByteArray("Articles\\Uhod\\..\\..\\..");
}

void TestBasePath::nativeBasePath_escapeRefused()
{
    QFETCH(QByteArray, stored);
    QVERIFY_THROWS_EXCEPTION(StorageError, NativeBasePath(Program, stored));
}

void TestBasePath::categoryFilePath()
{
    QCOMPARE(CategoryFilePath(QStringLiteral("/opt/mobirum"), Cp1251("Уход за телефоном")),
             QString::fromUtf8("/opt/mobirum/Category/Уход за телефоном"));
}

void TestBasePath::categoryFilePath_notPlainName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("dot") << QByteArray(".");
    QTest::newRow("dot-dot") << QByteArray("..");
    QTest::newRow("backslash") << QByteArray("..\\conf.ini");
    QTest::newRow("slash") << QByteArray("a/b");
    // The length is given because the QByteArray would otherwise end at the NUL and hold a plain
    // "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
}

void TestBasePath::categoryFilePath_notPlainName()
{
    // A colon is forbidden in Windows names but ordinary on Linux, so the check must not refuse
    // it.
    QVERIFY(IsPlainFileName(QString::fromUtf8("Вопросы: ответы"))); // a name of its own on Linux

    QFETCH(QByteArray, name);
    QVERIFY(!IsPlainFileName(FileNameFromCp1251(name)));
    try {
        // The same name must fail both ways: IsPlainFileName says no, and building a path from it
        // throws with the name in the message.
        CategoryFilePath(Program, name);
        QFAIL("no error");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().contains(FileNameFromCp1251(name)), qPrintable(e.message()));
    }
}

void TestBasePath::resolve_data()
{
    QTest::addColumn<QString>("asked");   // below the program folder
    QTest::addColumn<QByteArray>("onDisk"); // the bytes of the path found

    QTest::newRow("every step in another letter case")
        << QStringLiteral("articles/telefony/proshivka.HTML")
        << QByteArray("Articles/TELEFONY/Proshivka.html");
    // foto.jpg and Foto.JPG both lie in this folder; a search that ignored case from the start
    // could return the wrong one.
    QTest::newRow("exact spelling wins over another case")
        << QStringLiteral("Articles/Uhod/foto.jpg") << QByteArray("Articles/Uhod/foto.jpg");
    // Neither file is spelled as asked, and both match without regard to case. "F" (0x46) sorts
    // before "f" (0x66), so Foto.JPG comes first; a fixed order keeps the answer the same from run
    // to run.
    QTest::newRow("two in another case: the first in listing order")
        << QStringLiteral("Articles/Uhod/FOTO.jpg") << QByteArray("Articles/Uhod/Foto.JPG");
    QTest::newRow("upper-case settings file") << QStringLiteral("conf.ini") << QByteArray("CONF.INI");
    QTest::newRow("1251 folder by its text, in another case")
        << QString::fromUtf8("Articles/пАПКА/A.html")
        << "Articles/" + Encoded("windows-1251", "Папка") + "/a.html";
    QTest::newRow("1251 name by its text")
        << QString::fromUtf8("Category/Аккумуляторы")
        << "Category/" + Encoded("windows-1251", "Аккумуляторы");
    QTest::newRow("1251 name in small letters")
        << QString::fromUtf8("Category/аккумуляторы")
        << "Category/" + Encoded("windows-1251", "Аккумуляторы");
    QTest::newRow("866 name in capitals")
        << QString::fromUtf8("Category/РЕМОНТ И УХОД") << "Category/" + Encoded("IBM866", "Ремонт и уход");
    QTest::newRow("KOI8-R name") << QString::fromUtf8("Category/Прошивка")
                                 << "Category/" + Encoded("KOI8-R", "Прошивка");
    QTest::newRow("Ё and ё are one letter")
        << QString::fromUtf8("Category/ёЛКА") << QByteArray("Category/Ёлка");
    // 1251 has no "Ω", so a list kept in that code page shows "?" in its place. The name has to be
    // found from that form, here in another letter case as well.
    QTest::newRow("a name 1251 cannot hold, as its list gives it")
        << QStringLiteral("Category/?MEGA") << QByteArray("Category/Ωmega");
    // The asked text comes from DecodePath, so bytes that are not valid UTF-8 must survive the way
    // to text and back.
    QTest::newRow("raw bytes as a listing gives them")
        << DecodePath("Category/" + Encoded("IBM866", "Ремонт и уход"))
        << "Category/" + Encoded("IBM866", "Ремонт и уход");
    QTest::newRow("missing file: the folders found, the name kept")
        << QStringLiteral("articles/uhod/New.html") << QByteArray("Articles/Uhod/New.html");
    // Once "Нет" is not found there is no folder left to search, so "uhod" stays in small letters
    // although Articles/Uhod exists.
    QTest::newRow("missing folder: the rest kept as given")
        << QString::fromUtf8("ARTICLES/Нет/uhod/a.html") << QByteArray("Articles/Нет/uhod/a.html");
    QTest::newRow("folder keeps its slash") << QStringLiteral("category/") << QByteArray("Category/");
    // "articles" before the ".." is still corrected; what follows is left alone, so conf.ini does
    // not become CONF.INI.
    QTest::newRow("dot-dot is not walked") << QStringLiteral("articles/../conf.ini")
                                           << QByteArray("Articles/../conf.ini");
    // Two names of one beginning: a copy does not keep the order Windows numbered them in.
    QTest::newRow("8.3 aliases of one beginning: neither opened by guess")
        << QStringLiteral("Articles/AKKUMU~1/KAK_PO~1.HTM") << QByteArray("Articles/Akkumulyatory/KAK_PO~1.HTM");
    // The folder alias fits just Akkumulyatory and is opened. "kak_po" fits both
    // Kak_podklyuchit'.html and Kak_pochistit'_ekran.html, so that step stays as asked, small
    // letters included.
    QTest::newRow("8.3 alias, the second of its beginning, in small letters: kept")
        << QStringLiteral("articles/akkumu~1/kak_po~2.htm") << QByteArray("Articles/Akkumulyatory/kak_po~2.htm");
    // An alias is the first six letters, "~" with a number, and three letters of the extension.
    // Zaryadka has eight letters, but ".html" is too long for 8.3, so Windows gives it
    // ZARYAD~1.HTM.
    QTest::newRow("8.3 alias only one name can have")
        << QStringLiteral("articles/akkumu~1/zaryad~1.htm") << QByteArray("Articles/Akkumulyatory/Zaryadka.html");
    // Spaces and all dots but the last are left out before cutting: "Batareya v.2" becomes
    // BATAREYAV2, then BATARE~1, and the last dot gives JPG.
    QTest::newRow("8.3 alias of a name with a space and two dots")
        << QStringLiteral("Articles/Akkumulyatory/BATARE~1.JPG")
        << QByteArray("Articles/Akkumulyatory/Batareya v.2.jpg");
    // With the spaces dropped the name reads УХОДЗАТЕЛЕФОНОМ, and its first six letters give
    // УХОДЗА~1.
    QTest::newRow("8.3 alias of a Russian name, as a Russian Windows makes it")
        << QString::fromUtf8("Category/УХОДЗА~1") << "Category/" + Encoded("windows-1251", "Уход за телефоном");
    // Two names begin with "Kak_po", so number 3 can belong to neither of them.
    QTest::newRow("8.3 alias with no third name of its beginning: kept")
        << QStringLiteral("Articles/Akkumulyatory/KAK_PO~3.HTM")
        << QByteArray("Articles/Akkumulyatory/KAK_PO~3.HTM");
    // li-ion.jpg is six letters and three, which fits 8.3 as it is; taking it for LI-ION~1.JPG
    // would open a file Windows never meant.
    QTest::newRow("a name that is 8.3 itself has no alias")
        << QStringLiteral("Articles/Akkumulyatory/LI-ION~1.JPG")
        << QByteArray("Articles/Akkumulyatory/LI-ION~1.JPG");
    // In 1251 the dash is 97 and the ellipsis 85, which IBM866 reads as the letters "Ч" and "Е".
    // Guessing the code page by its letters would go wrong here, so the asked name has to be
    // compared in its encoded form.
    QTest::newRow("raw 1251 name by the bytes its entry is written in")
        << QString::fromUtf8("Articles/Uhod/Zaryadka_—_kak….html")
        << "Articles/Uhod/" + Encoded("windows-1251", "Zaryadka_—_kak….html");
    // "°" is F8 in IBM866, and the same byte is "ш" in 1251, so the entry read as 1251 text would
    // not match.
    QTest::newRow("866 name whose only sign is «°», by the bytes its entry has in 866")
        << QString::fromUtf8("Articles/Uhod/Nagrev_do_60°.html") << "Articles/Uhod/" + Encoded("IBM866", "Nagrev_do_60°.html");
    // Here "°" is the byte 9C, which is "њ" in 1251 and "Ь" in IBM866; the KOI8-R bytes need a
    // comparison of their own.
    QTest::newRow("KOI8-R name whose only sign is «°»")
        << QString::fromUtf8("Articles/Uhod/Povorot_na_90°.html") << "Articles/Uhod/" + Encoded("KOI8-R", "Povorot_na_90°.html");
    // A folder spelled exactly "telefony" exists but holds just Novaya.html. The exact match must
    // not end the search: the other spelling has to be tried when the rest of the path is not
    // found in it.
    QTest::newRow("half-merged folder: the file in the other letter case")
        << QStringLiteral("Articles/telefony/Proshivka.html") << QByteArray("Articles/TELEFONY/Proshivka.html");
    QTest::newRow("half-merged folder: the file still in its own")
        << QStringLiteral("Articles/TELEFONY/Novaya.html") << QByteArray("Articles/telefony/Novaya.html");
    // Ёлка is on disk, yet "Е" and "Ё" are different letters, so the asked name comes back
    // unchanged. Only the letter case of "Ё" is ignored, as the row with ёЛКА shows.
    QTest::newRow("e is not ё") << QString::fromUtf8("Category/Елка") << QByteArray("Category/Елка");
}

void TestBasePath::resolve()
{
    QFETCH(QString, asked);
    QFETCH(QByteArray, onDisk);
    Raw::TemporaryFolder dir;
    const QByteArray base = dir.bytes();
    for (const QByteArray &file : WindowsBaseFiles)
        Raw::writeFile(base + file, "x");

    const QString program = dir.path();
    // One function takes a full path, the other a path below the base. EncodePath brings both
    // answers back to bytes, so a name found by its text but returned in another encoding would
    // fail.
    QCOMPARE(EncodePath(ResolveBasePath(program, program + asked)), base + onDisk);
    QCOMPARE(EncodePath(ResolveInBase(dir.path(), asked)), base + onDisk);
}

void TestBasePath::resolve_storedPathsAndCategories()
{
    Raw::TemporaryFolder dir;
    const QByteArray base = dir.bytes();
    for (const QByteArray &file : WindowsBaseFiles)
        Raw::writeFile(base + file, "x");

    // One resolver serves all the calls below, so an answer or a reason left over from an earlier
    // call would show up in a later one.
    BasePathResolver resolver(dir.path());
    QCOMPARE(EncodePath(resolver.stored("articles\\telefony\\PROSHIVKA.html")),
             base + "Articles/TELEFONY/Proshivka.html");
    // Asked in 1251 and small letters, found under the IBM866 bytes of the disk name.
    QCOMPARE(EncodePath(resolver.categoryFile(Cp1251("ремонт и уход"))),
             base + "Category/" + Encoded("IBM866", "Ремонт и уход"));
    // A full path outside the base is handed back untouched, not refused; the refusals at the end
    // are for stored paths and category names.
    QCOMPARE(resolver.resolve(QStringLiteral("/etc/passwd")), QStringLiteral("/etc/passwd"));
    // Called for its side effect: the alias fits two pages, and whyNotFound() must then name the
    // alias, both candidates and say that none was opened by guess.
    resolver.stored("Articles\\AKKUMU~1\\KAK_PO~2.HTM");
    for (const char *said : {"KAK_PO~2.HTM", "«Kak_pochistit'_ekran.html», «Kak_podklyuchit'.html»", "наугад"})
        QVERIFY2(resolver.whyNotFound().contains(QString::fromUtf8(said)), qPrintable(resolver.whyNotFound()));
    resolver.stored("Articles\\Uhod\\Net.html");
    // A page that is simply missing has no such reason, and the one from the alias before it must
    // be gone.
    QCOMPARE(resolver.whyNotFound(), QString());
    QVERIFY_THROWS_EXCEPTION(StorageError, resolver.stored("..\\secret"));
    QVERIFY_THROWS_EXCEPTION(StorageError, resolver.categoryFile("..\\conf.ini"));
}

void TestBasePath::existingCategoryName()
{
    Raw::TemporaryFolder dir;
    const QByteArray base = dir.bytes();
    for (const QByteArray &file : WindowsBaseFiles)
        Raw::writeFile(base + file, "x");

    QCOMPARE(ExistingCategoryName(dir.path(), Cp1251("АККУМУЛЯТОРЫ")), Cp1251("Аккумуляторы"));
    // The file name is IBM866 on disk, but the answer is given in 1251, the encoding the name was
    // asked in, with the letter case of the disk.
    QCOMPARE(ExistingCategoryName(dir.path(), Cp1251("ремонт И уход")), Cp1251("Ремонт и уход"));
    QCOMPARE(ExistingCategoryName(dir.path(), Cp1251("Новая")), Cp1251("Новая"));
    // A name with no match, even one that could not be a file name such as "..", comes back as
    // given; categoryFile() throws for names like that.
    QCOMPARE(ExistingCategoryName(dir.path(), QByteArray("<not found>")), QByteArray("<not found>"));
    QCOMPARE(ExistingCategoryName(dir.path(), QByteArray("..")), QByteArray(".."));
}

void TestBasePath::windowsLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("isWindowsPath");
    QTest::addColumn<QByteArray>("page"); // below the base, as on disk; empty for none
    QTest::addColumn<QString>("fragment");

    const QByteArray folder1251 = "Articles/" + Encoded("windows-1251", "Папка") + "/a.html";
    QTest::newRow("file: URL") << QStringLiteral("file:///C:/Mobirum/Articles/Uhod/Antenna.HTML") << true
                               << QByteArray("Articles/Uhod/Antenna.HTML") << QString();
    // What stands before "Articles" belongs to the other computer and is dropped; the part after
    // "#" is split off before the page is looked up.
    QTest::newRow("Windows path, another letter case, a fragment")
        << QStringLiteral("D:\\old\\ARTICLES\\telefony\\proshivka.html#top") << true
        << QByteArray("Articles/TELEFONY/Proshivka.html") << QStringLiteral("top");
    QTest::newRow("percent-encoded UTF-8") << QStringLiteral("file:///C:/M/Articles/%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0/a.html")
                                           << true << folder1251 << QString();
    // CF E0 EF EA E0 is "Папка" in 1251 and is not valid UTF-8, since E0 cannot follow CF there.
    // This row and the one above must reach the same folder.
    QTest::newRow("percent-encoded 1251") << QStringLiteral("file:///C:/M/Articles/%CF%E0%EF%EA%E0/a.html") << true
                                          << folder1251 << QString();
    // Cutting at the first "Articles" gives Articles/base/Articles/Uhod/foto.jpg, which is not on
    // disk; cutting at the second gives a page that is.
    QTest::newRow("\"Articles\" twice on the way: the one the base has")
        << QStringLiteral("C:\\Articles\\base\\Articles\\Uhod\\foto.jpg") << true
        << QByteArray("Articles/Uhod/foto.jpg") << QString();
    // Still reported as a Windows path, with an empty page, so a caller can tell a missing page
    // from a link of another kind.
    QTest::newRow("a page this base has not") << QStringLiteral("C:\\M\\Articles\\Uhod\\missing.html") << true
                                              << QByteArray() << QString();
    QTest::newRow("outside any base") << QStringLiteral("file:///C:/Windows/win.ini") << true << QByteArray()
                                      << QString();
    // From Articles the two ".." steps lead above the base, so no page is given although the base
    // has a settings file of that name.
    QTest::newRow("climbing out") << QStringLiteral("C:/M/Articles/../../conf.ini") << true << QByteArray()
                                  << QString();
    QTest::newRow("a relative link is none") << QStringLiteral("Uhod/a.html") << false << QByteArray() << QString();
    // "Articles" in the address is not enough; without a drive or a file: URL the link is not a
    // Windows path.
    QTest::newRow("a web address is none") << QStringLiteral("http://example.com/Articles/a.html") << false
                                           << QByteArray() << QString();
}

void TestBasePath::windowsLink()
{
    QFETCH(QString, link);
    QFETCH(bool, isWindowsPath);
    QFETCH(QByteArray, page);
    QFETCH(QString, fragment);
    Raw::TemporaryFolder dir;
    for (const QByteArray &file : WindowsBaseFiles)
        Raw::writeFile(dir.bytes() + file, "x");
    const WindowsLinkTarget target = WindowsLinkInBase(dir.path(), link);
    QCOMPARE(target.isWindowsPath, isWindowsPath);
    QCOMPARE(EncodePath(target.page), page.isEmpty() ? QByteArray() : dir.bytes() + page);
    QCOMPARE(target.fragment, fragment);
}

// A folder's listing is kept between resolvers once the folder has been left alone for a few
// seconds; whatever changes in it afterwards is seen at once: a page renamed, added, removed.
void TestBasePath::keptListing_followsTheFolder()
{
    Raw::TemporaryFolder dir;
    const QByteArray base = dir.bytes();
    Raw::writeFile(base + "Articles/Uhod/Antenna.HTML", "x");
    Raw::writeFile(base + "Articles/Uhod/Zarядка.html", "x");
    const QByteArray folder = base + "Articles/Uhod";
    // Status times are compared in whole seconds, so a difference of 4 means that more than 3
    // seconds have really passed since names or attributes of the folder last changed.
    const auto settled = [&folder] {
        struct stat status;
        return ::stat(folder.constData(), &status) == 0 && std::time(nullptr) - status.st_ctim.tv_sec >= 4
               && std::time(nullptr) - status.st_mtim.tv_sec >= 4;
    };
    // Without this wait the folder would count as freshly changed, its listing would not be kept,
    // and the count below would grow.
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    const QString asked = dir.path() + QStringLiteral("articles/uhod/antenna.html");
    QCOMPARE(EncodePath(ResolveBasePath(dir.path(), asked)), base + "Articles/Uhod/Antenna.HTML");
    // Taken after the first lookup, which may read folders. The second, a separate call for the
    // same path, must be answered without a single new read.
    const qint64 read = FolderListingsRead();
    QCOMPARE(EncodePath(ResolveBasePath(dir.path(), asked)), base + "Articles/Uhod/Antenna.HTML");
    QCOMPARE(FolderListingsRead(), read);

    // The program's own write over a page changes the folder's times, not its names: the
    // listing stays. A page added by another hand right after is seen all the same.
    const QString page = DecodePath(folder + "/Antenna.HTML");
    // The order matters: this object is made before the write and told of it by replaced()
    // afterwards, so that the new folder times are not taken for a change of names.
    const KeptListingAcrossReplace listing(page);
    WriteBaseFileAtomic(dir.path(), page, "y");
    listing.replaced();
    QCOMPARE(EncodePath(ResolveBasePath(dir.path(), asked)), base + "Articles/Uhod/Antenna.HTML");
    QCOMPARE(FolderListingsRead(), read);
    // Written without waiting, straight after the listing was carried over the replacement:
    // keeping it must not hide a real change.
    Raw::writeFile(folder + "/Novaya.html", "x");
    QCOMPARE(EncodePath(ResolveBasePath(dir.path(), dir.path() + QStringLiteral("articles/uhod/NOVAYA.html"))),
             base + "Articles/Uhod/Novaya.html");

    // Renamed past the program, in letter case alone. A stale listing would still answer
    // Antenna.HTML, a name that no longer exists.
    QVERIFY(::rename((folder + "/Antenna.HTML").constData(), (folder + "/ANTENNA.html").constData()) == 0);
    QCOMPARE(EncodePath(ResolveBasePath(dir.path(), asked)), base + "Articles/Uhod/ANTENNA.html");
    QVERIFY(::unlink((folder + "/ANTENNA.html").constData()) == 0);
    // With the page gone nothing matches, so the folders are corrected and the last step stays as
    // asked, in small letters.
    QCOMPARE(EncodePath(ResolveBasePath(dir.path(), asked)), base + "Articles/Uhod/antenna.html");
    Raw::writeFile(folder + "/antennA.html", "x");
    QCOMPARE(EncodePath(ResolveBasePath(dir.path(), asked)), base + "Articles/Uhod/antennA.html");
}

// No window is needed, so the test runs on a QCoreApplication. The class is declared in this
// source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestBasePath)
#include "tst_basepath.moc"
