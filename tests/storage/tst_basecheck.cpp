// The way back to Windows: the base check, its repairs, and a repaired base copied onto a FAT
// image with mtools and back.

#include "common/fusedisk.h"
#include "common/rawfiles.h"
#include "towindows/basecheck.h"
#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "format/inifile.h"
#include "basefs/listing.h"
#include "format/categoryfile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

namespace {

// Gives text as the bytes another system would have stored. QStringEncoder has only the Unicode
// encodings and Latin-1 built in; code pages by name, such as IBM866 and KOI8-R, need a Qt built
// with ICU.
QByteArray In(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(QString::fromUtf8(utf8));
}

QByteArray Cp1251(const char *utf8)
{
    return In("windows-1251", utf8);
}

// Changes nothing; it marks a fixture name as meant in UTF-8, beside those made by In() and
// Cp1251().
QByteArray Utf8(const char *utf8)
{
    return QByteArray(utf8);
}

// Builds 55 lines ending in CRLF, the phrase at index 30 and the closing tag at index 54. The
// phrase makes one page's bytes differ from another's, so comparing bytes tells which page an
// entry found.
QByteArray Page(const char *phrase)
{
    QByteArray page;
    for (int i = 0; i < 55; ++i)
        page += (i == 30 ? Cp1251(phrase) : i == 54 ? QByteArray("</html>") : "line " + QByteArray::number(i)) + "\r\n";
    return page;
}

// One entry as a category file stores it: the title in brackets, then the path line, both in 1251
// with CRLF. Entries joined with + make a whole file, which lets the tests compare a repaired
// category byte for byte.
QByteArray Entry(const char *title, const char *path)
{
    return Cp1251("[") + Cp1251(title) + "]\r\npath=" + Cp1251(path) + "\r\n";
}

// A base that lived on Linux: a category from an archive in 866 beside one made later in small
// letters, their two article folders, a category saved in UTF-8 that links by 8.3 aliases. With
// unrepairable, also what only the user can mend: names Windows refuses, a long path, two
// pictures one name for Windows, a missing page, a link out of the base, a page no category
// lists, a category file with a byte 1251 lacks and one in UTF-8 with a character it lacks.
void WriteBase(const QByteArray &base, bool unrepairable)
{
    Raw::writeFile(base + "Category/" + In("IBM866", "Аккумуляторы"),
                   Entry("Как выбрать", "Articles\\Akkumulyatory\\Kak_vybrat'.html"));
    // The second entry names the same page as the 866 category's entry, in other letter case.
    // Merging the two categories must therefore carry over one entry, not two.
    Raw::writeFile(base + "Category/" + Utf8("аккумуляторы"),
                   Entry("Новая", "Articles\\akkumulyatory\\Novaya.html")
                       + Entry("Как выбрать", "articles\\AKKUMULYATORY\\kak_vybrat'.html"));
    // The two folders differ in the case of one letter, which Linux keeps apart and Windows does
    // not. Each holds one page, so the merge has something to move.
    Raw::writeFile(base + "Articles/Akkumulyatory/Kak_vybrat'.html", Page("выбор"));
    Raw::writeFile(base + "Articles/akkumulyatory/Novaya.html", Page("новая"));
    Raw::writeFile(base + "Articles/akkumulyatory/" + Cp1251("фото.jpg"), "jpeg");
    // The whole file is UTF-8 behind a mark, and its path uses aliases: six letters of the long
    // name, a tilde and a number, so Ekrany_i_plenki becomes EKRANY~1. One file thus gives two
    // findings, its encoding and its path.
    Raw::writeFile(base + "Category/" + Utf8("Экраны"),
                   "\xEF\xBB\xBF" + QStringLiteral("[Как почистить]\r\npath=Articles\\EKRANY~1\\KAK_PO~1.HTM\r\n").toUtf8());
    Raw::writeFile(base + "Articles/Ekrany_i_plenki/Kak_pochistit'.html", Page("чистка"));
    Raw::writeFile(base + "conf.ini", "[DB]\r\nlast=" + Cp1251("Аккумуляторы") + "\r\n");
    // the program's own files are none of the base's
    Raw::writeFile(base + ".~mobirum-filing.lock", "");
    Raw::writeFile(base + "Category/.~mobirum-AbCdEf.tmp", "half");
    if (!unrepairable)
        return;
    // Net.html is not written, the second path leaves the base, and byte 0x98 has no character in
    // 1251. The third entry's a.html is missing as well, so this file gives four findings.
    Raw::writeFile(base + "Category/" + Utf8("Уход"),
                   Entry("Пропавшая", "Articles\\Uhod\\Net.html") + Entry("Чужая", "..\\secret.html")
                       + "[\x98]\r\npath=Articles\\Uhod\\a.html\r\n");
    // The telephone sign has no place in 1251, so the file cannot be converted without losing it;
    // its page x does not exist either.
    Raw::writeFile(base + "Category/" + Utf8("Связь"), QStringLiteral("[Звонок 📱]\r\npath=x\r\n").toUtf8());
    Raw::writeFile(base + "Articles/Uhod/Lishnyaya.html", Page("лишняя"));
    // Windows reserves CON as a device name, whatever extension follows it.
    Raw::writeFile(base + "Articles/Uhod/con.jpg", "jpeg");
    Raw::writeFile(base + "Articles/Uhod/" + Utf8("Вопрос?.jpg"), "jpeg");
    Raw::writeFile(base + "Articles/Uhod/foto.jpg", "jpeg");
    Raw::writeFile(base + "Articles/Uhod/Foto.JPG", "JPEG");
    Raw::writeFile(base + "Articles/Uhod/" + QByteArray(240, 'a') + ".jpg", "jpeg");
}

// What a test expects of one BaseFinding. The message is left out, as the tests look at the
// wording separately.
struct Expected
{
    BaseFault fault;
    QString path;
    bool repairable;
};

const QString kLong = QStringLiteral("Articles/Uhod/") + QString(240, QLatin1Char('a')) + QStringLiteral(".jpg");

// In the check's order: the names, folder by folder, then the categories, then the pages.
const QList<Expected> kUnrepairableNames = {
    {BaseFault::PathTooLong, kLong, false},
    {BaseFault::NameWindowsRefuses, QStringLiteral("Articles/Uhod/con.jpg"), false},
    {BaseFault::NameWindowsRefuses, QStringLiteral("Articles/Uhod/Вопрос?.jpg"), false},
    {BaseFault::NamesEqualIgnoringCase, QStringLiteral("Articles/Uhod/foto.jpg"), false},
};
// One finding for a file's encoding, then one for each bad entry in the order of the file: Связь
// gives two, Уход four.
const QList<Expected> kUnrepairableCategories = {
    {BaseFault::CategoryNotCp1251, QStringLiteral("Category/Связь"), false},
    {BaseFault::EntryPageMissing, QStringLiteral("Category/Связь"), false},
    {BaseFault::CategoryNotCp1251, QStringLiteral("Category/Уход"), false},
    {BaseFault::EntryPageMissing, QStringLiteral("Category/Уход"), false},
    {BaseFault::EntryOutsideBase, QStringLiteral("Category/Уход"), false},
    {BaseFault::EntryPageMissing, QStringLiteral("Category/Уход"), false},
};
const QList<Expected> kUnrepairablePages = {
    {BaseFault::PageNotListed, QStringLiteral("Articles/Uhod/Lishnyaya.html"), false},
};

// Turns findings into lines of fault number, path and 1 or 0 for repairable, so QCOMPARE checks
// their order too and prints a readable difference. realNames_checkAndRepairRoundTrip() picks
// lines out by the leading number and the trailing 0, so the form matters there as well.
QStringList Described(const QList<BaseFinding> &findings)
{
    QStringList lines;
    for (const BaseFinding &finding : findings)
        lines << QStringLiteral("%1 %2 %3").arg(int(finding.fault)).arg(finding.path).arg(finding.repairable);
    return lines;
}

// Must write the same form as the overload above, or no comparison of findings with expectations
// could succeed.
QStringList Described(const QList<Expected> &expected)
{
    QStringList lines;
    for (const Expected &finding : expected)
        lines << QStringLiteral("%1 %2 %3").arg(int(finding.fault)).arg(finding.path).arg(finding.repairable);
    return lines;
}

// Every file below folder with its bytes, by its path's bytes.
void Tree(const QByteArray &folder, const QByteArray &relative, QMap<QByteArray, QByteArray> &files)
{
    // Works on bytes throughout, because some names in the fixtures are not valid UTF-8 and two of
    // them could otherwise fall together under one key.
    for (const QByteArray &name : Raw::names(folder + relative)) {
        const QByteArray path = relative + name;
        // lstat does not follow a symbolic link, so a link to a folder is not walked into.
        struct stat status;
        ::lstat((folder + path).constData(), &status);
        // The slash passed down makes keys such as Articles/Uhod/foto.jpg. An empty folder adds no
        // key, so comparing two such maps does not notice it.
        if (S_ISDIR(status.st_mode))
            Tree(folder, path + '/', files);
        else
            files.insert(path, Raw::readFile(folder + path));
    }
}

// Every entry of every category finds its page as Windows looks: the same names, letter case
// aside.
void CheckEntriesMeetTheirPages(const QString &base)
{
    for (const QByteArray &category : Raw::names((base + QStringLiteral("Category")).toUtf8())) {
        const QString file = base + QStringLiteral("Category/") + DecodePath(category);
        const QByteArray text = Cp1251OfText(Raw::readFile(EncodePath(file)));
        for (const QByteArray &line : text.split('\n')) {
            if (!line.startsWith("path="))
                continue;
            // Skips the five characters of path= and trims the CR that splitting at the line feed
            // leaves behind.
            const QByteArray stored = line.mid(5).trimmed();
            const QString page = ResolveStoredPath(base, stored);
            const QString spelled = FromCp1251(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
            // A failed check returns from this helper alone; the calling test is marked as failed
            // but goes on.
            QVERIFY2(IsRegularFile(page), qPrintable(spelled));
            // Opening the page is not enough: an 8.3 alias may open too. Upper-casing both sides
            // lets Articles/akkumulyatory/Novaya.html match the folder Akkumulyatory, while
            // EKRANY~1 would not match Ekrany_i_plenki.
            QCOMPARE(UpperCaseName(TextOfFileName(EncodePath(page.mid(base.size())))), UpperCaseName(spelled));
        }
    }
}

// Every title of every category with the bytes of the page its entry finds, for those that find
// one: what must stay reachable through a repair.
QMap<QString, QByteArray> ReachableTitles(const QString &base)
{
    // Keyed by title alone, so a title found twice keeps the page read last. Pages are held as
    // bytes rather than paths, because a repair may rename or move the file and the title must
    // still lead to the same content.
    QMap<QString, QByteArray> titles;
    BasePathResolver resolver(base);
    const QString categories = resolver.inBase(QStringLiteral("Category"));
    for (const BaseName &category : BaseNamesIn(categories)) {
        if (!category.file)
            continue;
        for (const CategoryEntry &entry : CategoryEntries(categories + QLatin1Char('/') + DecodePath(category.bytes))) {
            const QString page = resolver.stored(entry.storedPage);
            // An entry without a page is left out, so a later comparison asks nothing of titles
            // that led nowhere from the start.
            if (IsRegularFile(page))
                titles.insert(FromCp1251(entry.title), ReadRegularFile(page));
        }
    }
    return titles;
}

// A fixture: each pair of items a path (bytes) and what the file holds.
QByteArrayList Files(const QList<QPair<QByteArray, QByteArray>> &files)
{
    // Flattens the pairs into path, bytes, path, bytes, the form the files column holds; the test
    // walks it two items at a time.
    QByteArrayList list;
    for (const auto &[path, bytes] : files)
        list << path << bytes;
    return list;
}

// Takes the bytes as they stand and marks them as a name unzip produced. It reads up to the first
// zero byte, so a name cannot contain one.
QByteArray Unzip(const char *bytes)
{
    return QByteArray(bytes);
}

// Runs a tool and returns true if it started, ended by itself within 60 seconds and exited with 0.
// Whatever it printed goes into output in either case, for the failure message.
bool Run(const QString &program, const QStringList &arguments, QString &output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale makes the mtools read and write the Russian file names as UTF-8, whatever
    // locale the tests run under.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Keeps mtools from turning down an image for the details of its boot sector.
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // Error text arrives together with normal output, so one readAll() gets the tool's reason for
    // failing.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                     && process.exitCode() == 0;
    output = QString::fromUtf8(process.readAll());
    return ran;
}

} // namespace

// Writes small bases of category files and pages, then puts them through CheckBase() and
// RepairBase(). A test compares the findings with an expected list, repairs, checks again, and
// looks at the bytes on disk, so that a repair is judged by its result as well as by its report.
// Two tests go further and use a FAT file system, one as an image file and one as a mounted disk,
// and are skipped where the means for it are lacking.
class TestBaseCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_findsEveryFault_repairMendsTheSafeOnes();
    void repairedBase_nothingFound_survivesFat();
    void realNames_checkAndRepairRoundTrip_data();
    void realNames_checkAndRepairRoundTrip();
    void shortAliases_onFatStick_theFileSystemsOrderNumbersThem();
    void markBefore1251_readAs1251_markTakenAwayByRepair();
};

void TestBaseCheck::check_findsEveryFault_repairMendsTheSafeOnes()
{
    Raw::TemporaryFolder dir;
    WriteBase(dir.bytes(), true);

    // The repairable findings are spliced around the shared unrepairable lists so that the whole
    // follows the check's order. For two names equal but for case a single finding is expected, at
    // one of the pair.
    const QList<Expected> expected = QList<Expected>{
        {BaseFault::NameNotUtf8, QStringLiteral("Category/Аккумуляторы"), true},
        {BaseFault::NamesEqualIgnoringCase, QStringLiteral("Category/аккумуляторы"), true},
        {BaseFault::NamesEqualIgnoringCase, QStringLiteral("Articles/akkumulyatory"), true},
        {BaseFault::NameNotUtf8, QStringLiteral("Articles/akkumulyatory/фото.jpg"), true},
    } + kUnrepairableNames + kUnrepairableCategories + QList<Expected>{
        {BaseFault::CategoryNotCp1251, QStringLiteral("Category/Экраны"), true},
        {BaseFault::EntryNotAsOnDisk, QStringLiteral("Category/Экраны"), true},
    } + kUnrepairablePages;
    const QList<BaseFinding> findings = CheckBase(dir.path());
    QCOMPARE(Described(findings), Described(expected));
    QCOMPARE(findings.first().message,
             QStringLiteral("«Category/Аккумуляторы»: имя записано не в UTF-8, и Windows и флешка покажут его искажённым, "
                            "а пути категорий не найдут этот файл"));

    // Taken before the repair, to show afterwards that files left to the user kept their bytes.
    QMap<QByteArray, QByteArray> before;
    Tree(dir.bytes(), {}, before);
    const BaseRepairReport report = RepairBase(dir.path());
    QCOMPARE(report.notDone, QStringList());
    // The order shows how the steps depend on each other: merging comes before renaming, so
    // фото.jpg, found under akkumulyatory, is reported under Akkumulyatory, where the merge moved
    // it. One entry is carried over, because the other already stood in the category that stays.
    QCOMPARE(report.done,
             QStringList({QStringLiteral("Категория «Category/аккумуляторы» объединена с «Category/Аккумуляторы» "
                                         "(перенесено записей: 1)"),
                          QStringLiteral("Папки «Articles/Akkumulyatory» и «Articles/akkumulyatory» объединены"),
                          QStringLiteral("«Category/Аккумуляторы»: имя записано в UTF-8"),
                          QStringLiteral("«Articles/Akkumulyatory/фото.jpg»: имя записано в UTF-8"),
                          QStringLiteral("Категория «Экраны», статья «Как почистить»: путь "
                                         "«Articles\\EKRANY~1\\KAK_PO~1.HTM» заменён на "
                                         "«Articles\\Ekrany_i_plenki\\Kak_pochistit'.html»")}));

    // Only what the user must mend is left, and none of it was touched.
    QCOMPARE(Described(CheckBase(dir.path())),
             Described(kUnrepairableNames + kUnrepairableCategories + kUnrepairablePages));
    QMap<QByteArray, QByteArray> after;
    Tree(dir.bytes(), {}, after);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Compares just the files the repair has no business with. conf.ini is among them: its
        // last category keeps its name through the merge, so the stored value still holds.
        if (it.key().startsWith("Articles/Uhod/") || it.key() == Utf8("Category/Уход") || it.key() == Utf8("Category/Связь")
            || it.key() == "conf.ini" || it.key().startsWith(".~mobirum"))
            QCOMPARE(after.value(it.key()), it.value());
    }
    QVERIFY(!after.contains(Utf8("Category/аккумуляторы")));
    QVERIFY(!after.contains("Articles/akkumulyatory/Novaya.html"));
    QCOMPARE(after.value("Articles/Akkumulyatory/Novaya.html"), Page("новая"));
    // The carried entry keeps its small akkumulyatory although the folder now has a capital
    // letter. Lookup ignores case, and the check above no longer reports it, so the path needs no
    // rewriting.
    QCOMPARE(after.value(Utf8("Category/Аккумуляторы")),
             Entry("Как выбрать", "Articles\\Akkumulyatory\\Kak_vybrat'.html")
                 + Entry("Новая", "Articles\\akkumulyatory\\Novaya.html"));
    // The mark is gone, the text is in 1251 and both aliases are spelled out, all in the one file.
    QCOMPARE(after.value(Utf8("Category/Экраны")),
             Entry("Как почистить", "Articles\\Ekrany_i_plenki\\Kak_pochistit'.html"));
}

// A Windows tool puts a UTF-8 mark before text in code page 1251: the titles are 1251 (they
// showed as «?????»), and the check does not call the file UTF-8.
void TestBaseCheck::markBefore1251_readAs1251_markTakenAwayByRepair()
{
    Raw::TemporaryFolder dir;
    // What follows the mark cannot be UTF-8: «За» is C7 E0 in 1251, and C7 would open a two-byte
    // character that E0 cannot continue.
    const QByteArray entries = Entry("Зарядка — быстро", "Articles\\Pitanie\\Zaryadka.html");
    Raw::writeFile(dir.bytes() + "Category/" + Utf8("Питание"), "\xEF\xBB\xBF" + entries);
    Raw::writeFile(dir.bytes() + "Articles/Pitanie/Zaryadka.html", Page("зарядка"));
    const QString file = dir.path() + QStringLiteral("Category/Питание");
    // Read before the repair, since the titles must come out right from the file as it was found,
    // mark included.
    QCOMPARE(ReadCategoryTitles(file), QByteArrayList({Cp1251("Зарядка — быстро")}));

    const QList<BaseFinding> findings = CheckBase(dir.path());
    QCOMPARE(Described(findings), Described({{BaseFault::CategoryNotCp1251, QStringLiteral("Category/Питание"), true}}));
    QCOMPARE(findings.first().message,
             QStringLiteral("«Category/Питание»: файл категории в кодировке Windows-1251, но начинается с метки "
                            "UTF-8, и программа в Windows может не найти первую статью"));
    QCOMPARE(RepairBase(dir.path()).done,
             QStringList({QStringLiteral("«Category/Питание»: из начала файла категории убрана метка UTF-8")}));
    // Exactly the three bytes of the mark went; the entries were already in 1251 and must not be
    // converted a second time.
    QCOMPARE(Raw::readFile(EncodePath(file)), entries);
    QCOMPARE(Described(CheckBase(dir.path())), QStringList());
}

// The repaired base goes onto a FAT stick and back with every name and every entry.
void TestBaseCheck::repairedBase_nothingFound_survivesFat()
{
    Raw::TemporaryFolder dir;
    // The base has a folder of its own, so the image and the copy brought back lie beside it and
    // stay out of the check.
    const QString base = dir.path() + QStringLiteral("base/");
    // Without the unrepairable part, because the test expects the second check to find nothing at
    // all.
    WriteBase(EncodePath(base), false);
    QVERIFY(!CheckBase(base).isEmpty());
    QCOMPARE(RepairBase(base).notDone, QStringList());
    QCOMPARE(Described(CheckBase(base)), QStringList());
    CheckEntriesMeetTheirPages(base);

    const QString mcopy = QStandardPaths::findExecutable(QStringLiteral("mcopy"));
    // Given folders, findExecutable() looks in those and not in PATH; the sbin folders are often
    // missing from an ordinary user's PATH.
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    // Skipped this late on purpose: the repair has been checked by now, and only the trip through
    // FAT is lost.
    if (mcopy.isEmpty() || mkfs.isEmpty())
        QSKIP("mtools and dosfstools are not installed: the copy onto FAT is not tried");
    const QString image = dir.path() + QStringLiteral("stick.img");
    QString output;
    // With -C mkfs.fat creates the image file itself, its size given in blocks of 1024 bytes: 4096
    // of them make 4 MiB.
    QVERIFY2(Run(mkfs, {QStringLiteral("-C"), image, QStringLiteral("4096")}, output), qPrintable(output));
    // -s copies folders with their contents, and -D s skips a file on a name clash instead of
    // asking, as nobody is there to answer. A skipped file is not lost from sight: it would be
    // missing from the comparison below.
    QVERIFY2(Run(mcopy, {QStringLiteral("-i"), image, QStringLiteral("-s"), QStringLiteral("-D"), QStringLiteral("s"),
                         base + QStringLiteral("Category"), base + QStringLiteral("Articles"),
                         base + QStringLiteral("conf.ini"), QStringLiteral("::/")},
                 output),
             qPrintable(output));
    const QString back = dir.path() + QStringLiteral("back/");
    // mcopy is given several sources, so its target must be a folder that already exists.
    QVERIFY(QDir().mkpath(back));
    QVERIFY2(Run(mcopy, {QStringLiteral("-i"), image, QStringLiteral("-s"), QStringLiteral("::/Category"),
                         QStringLiteral("::/Articles"), QStringLiteral("::/conf.ini"), back},
                 output),
             qPrintable(output));

    QMap<QByteArray, QByteArray> sent;
    QMap<QByteArray, QByteArray> returned;
    Tree(EncodePath(base), {}, sent);
    // The lock lies in the base's root and was not among the three items sent, so it is taken out
    // before comparing.
    sent.remove(".~mobirum-filing.lock");
    Tree(EncodePath(back), {}, returned);
    // Names are compared first, so a name FAT changed shows up as such and not as a difference in
    // contents.
    QCOMPARE(returned.keys(), sent.keys());
    QCOMPARE(returned, sent);
    QCOMPARE(Described(CheckBase(back)), QStringList());
    CheckEntriesMeetTheirPages(back);
}

// Names as real bases bring them. The check lists what is there; the repair renames nothing on a
// guess, and with the user's yes to the proposals renames those too; every title that found its
// page before still finds the same page after either.
void TestBaseCheck::realNames_checkAndRepairRoundTrip_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QStringList>("found");
    // An empty list here stands for the unrepairable lines of found; the test fills them in.
    QTest::addColumn<QStringList>("foundAfterRepair");
    // The names in the Category folder after the second repair, the one that accepts the
    // proposals, in the order Raw::names() gives them.
    QTest::addColumn<QByteArrayList>("categoriesAfterAccepting");

    // Fixes the parameter type, so that the braced lists in the rows are read as Expected.
    const auto described = [](const QList<Expected> &expected) { return Described(expected); };
    // These two names hold no Russian letter to tell the code page by. In 1251 the bytes 85 and 97
    // are «…» and «—», while in 866 they are the letters «Е» and «Ч»; the category's entries spell
    // both names out and settle it.
    const QByteArray ellipsis = Cp1251("…_—_….html");
    const QByteArray dash = Cp1251("Zaryadka_—_kak.html");
    QTest::newRow("raw 1251 names of «—» and «…» only")
        << Files({{Utf8("Category/Уход"), Entry("Итоги…", "Articles\\Uhod\\…_—_….html")
                                              + Entry("Зарядка — как", "Articles\\Uhod\\Zaryadka_—_kak.html")},
                  {"Articles/Uhod/" + ellipsis, Page("итоги")},
                  {"Articles/Uhod/" + dash, Page("зарядка")}})
        << described({{BaseFault::NameNotUtf8, QStringLiteral("Articles/Uhod/Zaryadka_—_kak.html"), true},
                      {BaseFault::NameNotUtf8, QStringLiteral("Articles/Uhod/…_—_….html"), true}})
        << QStringList() << QByteArrayList{Utf8("Уход")};

    // A DOS copy's bytes of «°» alone read as 1251's «ш»; the entry spells the name.
    QTest::newRow("866 name of «°» only, proven by its entry")
        << Files({{Utf8("Category/Уход"), Entry("Нагрев до 60°", "Articles\\Uhod\\Nagrev_do_60°.html")},
                  {"Articles/Uhod/" + In("IBM866", "Nagrev_do_60°.html"), Page("нагрев")}})
        << described({{BaseFault::NameNotUtf8, QStringLiteral("Articles/Uhod/Nagrev_do_60ш.html"), true}})
        << QStringList() << QByteArrayList{Utf8("Уход")};

    // unzip's bytes of «Шлейф экрана» and «Шапка» read «лейф экрана» and «апка»: the first
    // category's entries name its article folder, Shleif_ekrana; nothing proves the second.
    const QByteArray shleyf = Unzip("\xBD\xD1\xAE\xF5 \xDD\xAC\xD3\xE1\xA1\xE1");
    // This category's file is empty, so no entry can bear out the lost first letter. Even
    // accepting the proposal gives «апка», as the expected names of the row show.
    const QByteArray shapka = Unzip("\xE1\xBB\xAC\xE1");
    // The first name is repairable and comes back with its «Ш», because its entry leads to
    // Shleif_ekrana. The second stays as it is until the user agrees.
    QTest::newRow("unzip: a lost «Ш» found by the article folder, another only a guess")
        << Files({{"Category/" + shleyf, Entry("Замена", "Articles\\Shleif_ekrana\\Zamena.html")},
                  {"Articles/Shleif_ekrana/Zamena.html", Page("замена")},
                  {"Category/" + shapka, QByteArray()}})
        << described({{BaseFault::NameReadingGuessed, QStringLiteral("Category/апка"), false},
                      {BaseFault::NameNotUtf8, QStringLiteral("Category/лейф экрана"), true}})
        << described({{BaseFault::NameReadingGuessed, QStringLiteral("Category/апка"), false}})
        << QByteArrayList{Utf8("Шлейф экрана"), Utf8("апка")};

    // unzip's «СМС» reads «жож» in 1251, its «ИК» «ки»; KOI8-R's «МТС» reads «ноу».
    QTest::newRow("unzip and KOI8-R capitals: proven by the entries or guessed")
        << Files({{"Category/" + Unzip("\xE6\xEE\xE6"), Entry("Настройка", "Articles\\SMS\\Nastroyka.html")},
                  {"Articles/SMS/Nastroyka.html", Page("настройка")},
                  {"Category/" + Unzip("\xEA\xE8"), QByteArray()},
                  {"Category/" + In("KOI8-R", "СМС"), QByteArray()}})
        << described({{BaseFault::NameNotUtf8, QStringLiteral("Category/жож"), true},
                      {BaseFault::NameReadingGuessed, QStringLiteral("Category/ки"), false},
                      {BaseFault::NameReadingGuessed, QStringLiteral("Category/уну"), false}})
        << described({{BaseFault::NameReadingGuessed, QStringLiteral("Category/ки"), false},
                      {BaseFault::NameReadingGuessed, QStringLiteral("Category/уну"), false}})
        << QByteArrayList{Utf8("СМС"), Utf8("ки"), Utf8("уну")};

    // Windows numbered the aliases in the order it made the names; a copy lists them in its own.
    // The first title is the name of its page transliterated, the second tells nothing.
    QTest::newRow("two 8.3 aliases of one beginning on a copy")
        << Files({{Utf8("Category/Аккумуляторы"),
                   Entry("Как почистить экран", "Articles\\AKKUMU~1\\KAK_PO~1.HTM")
                       + Entry("Зарядка", "Articles\\AKKUMU~1\\KAK_PO~2.HTM")},
                  {"Articles/Akkumulyatory/Kak_pochistit'_ekran.html", Page("экран")},
                  {"Articles/Akkumulyatory/Kak_pochinit'_zaryadku.html", Page("зарядка")}})
        << described({{BaseFault::EntryAliasAmbiguous, QStringLiteral("Category/Аккумуляторы"), true},
                      {BaseFault::EntryAliasAmbiguous, QStringLiteral("Category/Аккумуляторы"), false},
                      {BaseFault::PageNotListed, QStringLiteral("Articles/Akkumulyatory/Kak_pochinit'_zaryadku.html"), false}})
        << QStringList() << QByteArrayList{Utf8("Аккумуляторы")};
    // The name is valid UTF-8 and was read correctly, so there is no reading to propose: accepting
    // proposals leaves the colon where it is, and the entry still opens its page.
    QTest::newRow("a category named with «:» on Linux")
        << Files({{Utf8("Category/Вопросы: ответы"), Entry("Зарядка", "Articles\\Voprosy_otvety\\Zaryadka.html")},
                  {"Articles/Voprosy_otvety/Zaryadka.html", Page("зарядка")}})
        << described({{BaseFault::NameWindowsRefuses, QStringLiteral("Category/Вопросы: ответы"), false}})
        << QStringList() << QByteArrayList{Utf8("Вопросы: ответы")};
}

void TestBaseCheck::realNames_checkAndRepairRoundTrip()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, found);
    QFETCH(QStringList, foundAfterRepair);
    QFETCH(QByteArrayList, categoriesAfterAccepting);
    // The trailing 0 is the repairable flag written by Described(). For the row with two aliases
    // this keeps the second entry and the unlisted page and drops the first entry, which the
    // repair settles.
    if (foundAfterRepair.isEmpty())
        foundAfterRepair = found.filter(QRegularExpression(QStringLiteral(" 0$"))); // what the repair leaves
    Raw::TemporaryFolder dir;
    for (qsizetype i = 0; i + 1 < files.size(); i += 2)
        Raw::writeFile(dir.bytes() + files.at(i), files.at(i + 1));
    // Taken before anything is repaired; both repairs below are measured against it.
    const QMap<QString, QByteArray> reachable = ReachableTitles(dir.path());

    const QList<BaseFinding> findings = CheckBase(dir.path());
    QCOMPARE(Described(findings), found);
    for (const BaseFinding &finding : findings) {
        // The proposal must be in the message itself, since the user decides from that text
        // whether to accept it.
        if (finding.fault == BaseFault::NameReadingGuessed) {
            QVERIFY2(finding.message.contains(QStringLiteral("имя могло быть прочитано неверно: «%1»").arg(finding.proposal)),
                     qPrintable(finding.message));
        }
        if (finding.fault == BaseFault::EntryAliasAmbiguous)
            QVERIFY2(finding.message.contains(QStringLiteral("Короткое имя «KAK_PO~")), qPrintable(finding.message));
    }

    QMap<QByteArray, QByteArray> before;
    Tree(dir.bytes(), {}, before);
    // Without the second argument the proposals are not accepted, so guessed names must stay as
    // they are.
    RepairBase(dir.path());
    QCOMPARE(Described(CheckBase(dir.path())), foundAfterRepair);
    QMap<QByteArray, QByteArray> repaired;
    Tree(dir.bytes(), {}, repaired);
    // Picks the guessed names out of the expected lines by the fault number at the start; the
    // space keeps a number from matching a longer one.
    const QStringList guessed = found.filter(QRegularExpression(QStringLiteral("^%1 ").arg(int(BaseFault::NameReadingGuessed))));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf('/');
        // Rebuilds the path as the check words it: the folder part as UTF-8, and just the last
        // part, whose bytes may be in another code page, through TextOfFileName(). Only so can a
        // raw name be found among the guessed lines.
        const QString text = QString::fromUtf8(it.key().left(slash + 1)) + TextOfFileName(it.key().mid(slash + 1));
        // Looking up the old bytes of the name also catches a rename: a key no longer there gives
        // an empty value. For a category that was empty to begin with, the second check above does
        // that work.
        if (guessed.contains(QStringLiteral("%1 %2 0").arg(int(BaseFault::NameReadingGuessed)).arg(text)))
            QVERIFY2(repaired.value(it.key()) == it.value(), qPrintable(text)); // nothing renamed on a guess
    }
    // The titles are read anew from the repaired base; a title that no longer finds its page gives
    // empty bytes and fails.
    for (auto it = reachable.cbegin(); it != reachable.cend(); ++it)
        QCOMPARE(ReachableTitles(dir.path()).value(it.key()), it.value());

    // Passing true accepts the proposals for guessed names as well.
    RepairBase(dir.path(), true);
    QCOMPARE(Raw::names(dir.bytes() + "Category"), categoriesAfterAccepting);
    for (auto it = reachable.cbegin(); it != reachable.cend(); ++it)
        QCOMPARE(ReachableTitles(dir.path()).value(it.key()), it.value());
    // The list is compared with itself filtered, so it passes only if nothing but these three
    // kinds is left. They are what accepting a reading cannot settle: an ambiguous alias, an
    // unlisted page and a name Windows refuses. A guessed or non-UTF-8 name still present would
    // fail here.
    QCOMPARE(Described(CheckBase(dir.path())),
             Described(CheckBase(dir.path())).filter(QRegularExpression(QStringLiteral("^(%1|%2|%3) ")
                                                                            .arg(int(BaseFault::EntryAliasAmbiguous))
                                                                            .arg(int(BaseFault::PageNotListed))
                                                                            .arg(int(BaseFault::NameWindowsRefuses)))));
}

// On a FAT stick the listing is the order the names were written in, the order their aliases
// were numbered in: there "KAK_PO~1.HTM" is the page written first, whatever its name, and the
// check (and so the repair) gives each entry its own page. A copy of the same base opens neither.
void TestBaseCheck::shortAliases_onFatStick_theFileSystemsOrderNumbersThem()
{
    Raw::TemporaryFolder dir;
    const FuseDisk stick(dir.path() + QStringLiteral("stick"), FuseDisk::Fat);
    // Mounting depends on the machine, so the reason it failed becomes the reason for skipping.
    if (!stick.isMounted())
        QSKIP(qPrintable(stick.why()));
    const QString base = stick.folder() + QLatin1Char('/');
    const QByteArray category = Entry("Как почистить экран", "Articles\\AKKUMU~1\\KAK_PO~1.HTM")
                                + Entry("Как починить зарядку", "Articles\\AKKUMU~1\\KAK_PO~2.HTM");
    // A list and not a map, because the order of writing is what is tested. Both page names begin
    // with Kak_po and so share the alias KAK_PO~; sorted by name, pochinit would come before
    // pochistit and the two numbers would change places.
    const QList<QPair<QByteArray, QByteArray>> written = {
        {"Category/Akkumulyatory", category},
        {"Articles/Akkumulyatory/Kak_pochistit'_ekran.html", Page("экран")},   // ~1
        {"Articles/Akkumulyatory/Kak_pochinit'_zaryadku.html", Page("зарядка")}, // ~2, though listed first on a copy
    };
    for (const auto &[path, bytes] : written)
        Raw::writeFile(EncodePath(base) + path, bytes);

    // The folder alias has one candidate and resolves at once; the number after KAK_PO~ is what
    // needs the order of the listing.
    QCOMPARE(ResolveStoredPath(base, "Articles\\AKKUMU~1\\KAK_PO~1.HTM"),
             base + QStringLiteral("Articles/Akkumulyatory/Kak_pochistit'_ekran.html"));
    QCOMPARE(ResolveStoredPath(base, "Articles\\AKKUMU~1\\KAK_PO~2.HTM"),
             base + QStringLiteral("Articles/Akkumulyatory/Kak_pochinit'_zaryadku.html"));
    QCOMPARE(ReachableTitles(base).value(QStringLiteral("Как почистить экран")), Page("экран"));
    // What the repair writes into the entries: each its own page.
    const QList<BaseFinding> findings = CheckBase(base);
    // On the stick the entries already open their pages, but by alias, so each is still reported;
    // the messages must name the page the alias belongs to.
    QCOMPARE(findings.size(), 2);
    QVERIFY2(findings.at(0).message.contains(QStringLiteral("KAK_PO~1.HTM» называет страницу «Articles/Akkumulyatory/Kak_pochistit'_ekran.html»")),
             qPrintable(findings.at(0).message));
    QVERIFY2(findings.at(1).message.contains(QStringLiteral("KAK_PO~2.HTM» называет страницу «Articles/Akkumulyatory/Kak_pochinit'_zaryadku.html»")),
             qPrintable(findings.at(1).message));

    // The same files in the same order, now in an ordinary folder, where the listing says nothing
    // about how aliases were numbered.
    const QString copy = dir.path() + QStringLiteral("copy/");
    for (const auto &[path, bytes] : written)
        Raw::writeFile(EncodePath(copy) + path, path.startsWith("Category") ? category : bytes);
    // Counts the ambiguous aliases alone, whatever else the check reports about the copy.
    QCOMPARE(Described(CheckBase(copy)).filter(QRegularExpression(QStringLiteral("^%1 ").arg(int(BaseFault::EntryAliasAmbiguous)))).size(), 2);
    // Opening neither page is the wanted outcome: a guess could show the wrong article under a
    // title.
    QCOMPARE(ReachableTitles(copy), (QMap<QString, QByteArray>()));
    // Their titles name their pages: the repair of the copy gives each its own.
    QCOMPARE(RepairBase(copy).notDone, QStringList());
    // The titles decide here: «Как починить зарядку» transliterates to Kak_pochinit'_zaryadku,
    // which fits one of the two pages. The folder alias is written out in the same step.
    QCOMPARE(Raw::readFile(EncodePath(copy) + "Category/Akkumulyatory"),
             Entry("Как почистить экран", "Articles\\Akkumulyatory\\Kak_pochistit'_ekran.html")
                 + Entry("Как починить зарядку", "Articles\\Akkumulyatory\\Kak_pochinit'_zaryadku.html"));
}

QTEST_GUILESS_MAIN(TestBaseCheck)
#include "tst_basecheck.moc"
