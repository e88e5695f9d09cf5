// The way back to Windows: the base check, its repairs, and a repaired base copied onto a FAT
// image with mtools and back.

#include "common/rawfiles.h"
#include "towindows/basecheck.h"
#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "format/inifile.h"
#include "basefs/listing.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

namespace {

QByteArray In(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(QString::fromUtf8(utf8));
}

QByteArray Cp1251(const char *utf8)
{
    return In("windows-1251", utf8);
}

QByteArray Utf8(const char *utf8)
{
    return QByteArray(utf8);
}

QByteArray Page(const char *phrase)
{
    QByteArray page;
    for (int i = 0; i < 55; ++i)
        page += (i == 30 ? Cp1251(phrase) : i == 54 ? QByteArray("</html>") : "line " + QByteArray::number(i)) + "\r\n";
    return page;
}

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
    Raw::writeFile(base + "Category/" + Utf8("аккумуляторы"),
                   Entry("Новая", "Articles\\akkumulyatory\\Novaya.html")
                       + Entry("Как выбрать", "articles\\AKKUMULYATORY\\kak_vybrat'.html"));
    Raw::writeFile(base + "Articles/Akkumulyatory/Kak_vybrat'.html", Page("выбор"));
    Raw::writeFile(base + "Articles/akkumulyatory/Novaya.html", Page("новая"));
    Raw::writeFile(base + "Articles/akkumulyatory/" + Cp1251("фото.jpg"), "jpeg");
    Raw::writeFile(base + "Category/" + Utf8("Экраны"),
                   "\xEF\xBB\xBF" + QStringLiteral("[Как почистить]\r\npath=Articles\\EKRANY~1\\KAK_PO~1.HTM\r\n").toUtf8());
    Raw::writeFile(base + "Articles/Ekrany_i_plenki/Kak_pochistit'.html", Page("чистка"));
    Raw::writeFile(base + "conf.ini", "[DB]\r\nlast=" + Cp1251("Аккумуляторы") + "\r\n");
    // the program's own files are none of the base's
    Raw::writeFile(base + ".~mobirum-filing.lock", "");
    Raw::writeFile(base + "Category/.~mobirum-AbCdEf.tmp", "half");
    if (!unrepairable)
        return;
    Raw::writeFile(base + "Category/" + Utf8("Уход"),
                   Entry("Пропавшая", "Articles\\Uhod\\Net.html") + Entry("Чужая", "..\\secret.html")
                       + "[\x98]\r\npath=Articles\\Uhod\\a.html\r\n");
    Raw::writeFile(base + "Category/" + Utf8("Связь"), QStringLiteral("[Звонок 📱]\r\npath=x\r\n").toUtf8());
    Raw::writeFile(base + "Articles/Uhod/Lishnyaya.html", Page("лишняя"));
    Raw::writeFile(base + "Articles/Uhod/con.jpg", "jpeg");
    Raw::writeFile(base + "Articles/Uhod/" + Utf8("Вопрос?.jpg"), "jpeg");
    Raw::writeFile(base + "Articles/Uhod/foto.jpg", "jpeg");
    Raw::writeFile(base + "Articles/Uhod/Foto.JPG", "JPEG");
    Raw::writeFile(base + "Articles/Uhod/" + QByteArray(240, 'a') + ".jpg", "jpeg");
}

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

QStringList Described(const QList<BaseFinding> &findings)
{
    QStringList lines;
    for (const BaseFinding &finding : findings)
        lines << QStringLiteral("%1 %2 %3").arg(int(finding.fault)).arg(finding.path).arg(finding.repairable);
    return lines;
}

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
    for (const QByteArray &name : Raw::names(folder + relative)) {
        const QByteArray path = relative + name;
        struct stat status;
        ::lstat((folder + path).constData(), &status);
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
            const QByteArray stored = line.mid(5).trimmed();
            const QString page = ResolveStoredPath(base, stored);
            const QString spelled = FromCp1251(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
            QVERIFY2(IsRegularFile(page), qPrintable(spelled));
            QCOMPARE(UpperCaseName(TextOfFileName(EncodePath(page.mid(base.size())))), UpperCaseName(spelled));
        }
    }
}

bool Run(const QString &program, const QStringList &arguments, QString &output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                     && process.exitCode() == 0;
    output = QString::fromUtf8(process.readAll());
    return ran;
}

} // namespace

class TestBaseCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_findsEveryFault_repairMendsTheSafeOnes();
    void repairedBase_nothingFound_survivesFat();
};

void TestBaseCheck::check_findsEveryFault_repairMendsTheSafeOnes()
{
    Raw::TemporaryFolder dir;
    WriteBase(dir.bytes(), true);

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

    QMap<QByteArray, QByteArray> before;
    Tree(dir.bytes(), {}, before);
    const BaseRepairReport report = RepairBase(dir.path());
    QCOMPARE(report.notDone, QStringList());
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
        if (it.key().startsWith("Articles/Uhod/") || it.key() == Utf8("Category/Уход") || it.key() == Utf8("Category/Связь")
            || it.key() == "conf.ini" || it.key().startsWith(".~mobirum"))
            QCOMPARE(after.value(it.key()), it.value());
    }
    QVERIFY(!after.contains(Utf8("Category/аккумуляторы")));
    QVERIFY(!after.contains("Articles/akkumulyatory/Novaya.html"));
    QCOMPARE(after.value("Articles/Akkumulyatory/Novaya.html"), Page("новая"));
    QCOMPARE(after.value(Utf8("Category/Аккумуляторы")),
             Entry("Как выбрать", "Articles\\Akkumulyatory\\Kak_vybrat'.html")
                 + Entry("Новая", "Articles\\akkumulyatory\\Novaya.html"));
    QCOMPARE(after.value(Utf8("Category/Экраны")),
             Entry("Как почистить", "Articles\\Ekrany_i_plenki\\Kak_pochistit'.html"));
}

// The repaired base goes onto a FAT stick and back with every name and every entry.
void TestBaseCheck::repairedBase_nothingFound_survivesFat()
{
    Raw::TemporaryFolder dir;
    const QString base = dir.path() + QStringLiteral("base/");
    WriteBase(EncodePath(base), false);
    QVERIFY(!CheckBase(base).isEmpty());
    QCOMPARE(RepairBase(base).notDone, QStringList());
    QCOMPARE(Described(CheckBase(base)), QStringList());
    CheckEntriesMeetTheirPages(base);

    const QString mcopy = QStandardPaths::findExecutable(QStringLiteral("mcopy"));
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (mcopy.isEmpty() || mkfs.isEmpty())
        QSKIP("mtools and dosfstools are not installed: the copy onto FAT is not tried");
    const QString image = dir.path() + QStringLiteral("stick.img");
    QString output;
    QVERIFY2(Run(mkfs, {QStringLiteral("-C"), image, QStringLiteral("4096")}, output), qPrintable(output));
    QVERIFY2(Run(mcopy, {QStringLiteral("-i"), image, QStringLiteral("-s"), QStringLiteral("-D"), QStringLiteral("s"),
                         base + QStringLiteral("Category"), base + QStringLiteral("Articles"),
                         base + QStringLiteral("conf.ini"), QStringLiteral("::/")},
                 output),
             qPrintable(output));
    const QString back = dir.path() + QStringLiteral("back/");
    QVERIFY(QDir().mkpath(back));
    QVERIFY2(Run(mcopy, {QStringLiteral("-i"), image, QStringLiteral("-s"), QStringLiteral("::/Category"),
                         QStringLiteral("::/Articles"), QStringLiteral("::/conf.ini"), back},
                 output),
             qPrintable(output));

    QMap<QByteArray, QByteArray> sent;
    QMap<QByteArray, QByteArray> returned;
    Tree(EncodePath(base), {}, sent);
    sent.remove(".~mobirum-filing.lock");
    Tree(EncodePath(back), {}, returned);
    QCOMPARE(returned.keys(), sent.keys());
    QCOMPARE(returned, sent);
    QCOMPARE(Described(CheckBase(back)), QStringList());
    CheckEntriesMeetTheirPages(back);
}

QTEST_GUILESS_MAIN(TestBaseCheck)
#include "tst_basecheck.moc"
