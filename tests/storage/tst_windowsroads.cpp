// Bases from Windows by each road they really take here: a ZIP made by Windows' own packer
// (names in code page 866, no UTF-8 flag) unpacked by bsdtar, Debian's unzip and Python's
// zipfile; a stick mounted with iocharset=koi8-r, names in small letters and in capitals;
// entries that link by 8.3 aliases; pages with an editor's note after "</html>"; category and
// version files saved in UTF-8. Each row goes through the category listing, the titles, the
// page resolution, the page preparation, the picture beside the page, the search, and the
// category a filing of the same name goes into.

#include "common/fixturebase.h"
#include "common/rawfiles.h"
#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "format/categoryfile.h"
#include "basefs/codepage.h"
#include "format/inifile.h"
#include "basefs/listing.h"
#include "index/pagepool.h"
#include "filing/pageprep.h"
#include "index/pagesearch.h"
#include "format/translit.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

using namespace Fixture;

namespace {

const QString kPhrase = QStringLiteral("Ёмкость 2000 мАч");
const QString kWorkDir = QStringLiteral("/run/user/1000/~mobirm.tmp00.dir/");

enum class Road { Bsdtar, Unzip, Zipfile, Koi8, Direct };

struct BaseRow
{
    Road road = Road::Direct;
    QStringList categories;    // the two categories' names, as Windows shows them
    bool aliases = false;      // entries and the picture link by 8.3 aliases
    QByteArray tail;           // after "</html>" of every page
    bool utf8Files = false;    // category files and the version in UTF-8 (the first with a BOM)
};

} // namespace

Q_DECLARE_METATYPE(BaseRow)

namespace {

QByteArray Encoded(const char *codePage, const QString &text)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(text);
}

struct BaseFile
{
    QString path; // as Windows names it
    QByteArray bytes;
};

// The folder of a category's pages: its transliterated name ("Новости № 1" -> "Novosti_№_1").
QString FolderOf(const QString &category)
{
    return FromCp1251(Translit(cp1251(category)));
}
const QStringList kPages = {QStringLiteral("Zaryadka.html"), QStringLiteral("Kak_vybrat'.html")};
const QStringList kTitles = {QStringLiteral("Зарядка"), QStringLiteral("Как выбрать")};
const QStringList kAliases = {QStringLiteral("Articles\\NOVOST~1\\ZARYAD~1.HTM"),
                              QStringLiteral("Articles\\AKKUMU~1\\KAK_VY~1.HTM")};
const QString kPicture = QStringLiteral("фото батареи.jpg");
const QString kPictureAlias = QStringLiteral("ФОТОБА~1.JPG");

QByteArray TextFile(const BaseRow &row, const QString &text, bool first)
{
    if (!row.utf8Files)
        return cp1251(text);
    return (first ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

QList<BaseFile> FilesOf(const BaseRow &row)
{
    QList<BaseFile> files;
    for (int i = 0; i < 2; ++i) {
        const QString folder = FolderOf(row.categories.at(i));
        const QString page = QStringLiteral("Articles\\") + folder + QLatin1Char('\\') + kPages.at(i);
        const QString entry = QStringLiteral("[%1]\r\npath=%2\r\n").arg(kTitles.at(i), row.aliases ? kAliases.at(i) : page);
        files.append({QStringLiteral("Category/") + row.categories.at(i), TextFile(row, entry, i == 0)});
        const QString picture = row.aliases ? kPictureAlias : kPicture;
        QString text;
        for (const QString &line : templatePage(kTitles.at(i), {kPhrase, QStringLiteral("<img src=\"%1\">").arg(picture)}))
            text += line + QStringLiteral("\r\n");
        files.append({QStringLiteral("Articles/") + folder + QLatin1Char('/') + kPages.at(i), cp1251(text) + row.tail});
        files.append({QStringLiteral("Articles/") + folder + QLatin1Char('/') + kPicture, QByteArray("JFIF")});
    }
    files.append({QStringLiteral("Articles/version.txt"), TextFile(row, QStringLiteral("1.5 бета\r\n"), true)});
    files.append({QStringLiteral("conf.ini"), cp1251(QStringLiteral("[DB]\r\nlast=%1\r\n").arg(row.categories.at(1)))});
    return files;
}

QByteArray NameBytes(const BaseRow &row, const QString &path)
{
    return row.road == Road::Koi8 ? Encoded("KOI8-R", path) : path.toUtf8();
}

// A ZIP as Windows' own packer makes it: names in code page 866 without the UTF-8 flag, made on
// FAT ("version made by" 0), which is what makes Debian's unzip translate them.
const char kMakeWindowsZip[] = R"(
import os, sys, zipfile
source, archive = sys.argv[1], sys.argv[2]
plain = zipfile.ZipInfo._encodeFilenameFlags
def windows_names(info):
    return (info.filename.encode('cp866'), info.flag_bits) if info.create_system == 0 else plain(info)
zipfile.ZipInfo._encodeFilenameFlags = windows_names
with zipfile.ZipFile(archive, 'w') as z:
    for folder, _, names in sorted(os.walk(source)):
        for name in sorted(names):
            path = os.path.join(folder, name)
            info = zipfile.ZipInfo(os.path.relpath(path, source).replace(os.sep, '/'))
            info.create_system = 0
            with open(path, 'rb') as f:
                z.writestr(info, f.read())
)";

QString Run(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(process.readAll()));
    return QString();
}

QString Tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The base written into base as the row's road leaves it; an error text, or a skip reason
// starting with "skip: ".
QString MakeBase(const BaseRow &row, const QString &scratch, const QString &base)
{
    const QList<BaseFile> files = FilesOf(row);
    if (row.road == Road::Koi8 || row.road == Road::Direct) {
        for (const BaseFile &file : files)
            Raw::writeFile(EncodePath(base) + NameBytes(row, file.path), file.bytes);
        return QString();
    }
    const QString python = Tool("python3");
    if (python.isEmpty())
        return QStringLiteral("skip: python3 is not installed: no archive as Windows makes it");
    const QString source = scratch + QStringLiteral("windows/");
    for (const BaseFile &file : files)
        Raw::writeFile(EncodePath(source + file.path), file.bytes);
    const QString archive = scratch + QStringLiteral("base.zip");
    if (const QString error = Run(python, {QStringLiteral("-c"), QString::fromLatin1(kMakeWindowsZip), source, archive});
        !error.isEmpty())
        return error;
    QDir().mkpath(base);
    switch (row.road) {
    case Road::Bsdtar:
        if (Tool("bsdtar").isEmpty())
            return QStringLiteral("skip: bsdtar (libarchive-tools) is not installed");
        return Run(Tool("bsdtar"), {QStringLiteral("-xf"), archive}, base);
    case Road::Unzip:
        if (Tool("unzip").isEmpty())
            return QStringLiteral("skip: unzip is not installed");
        return Run(Tool("unzip"), {QStringLiteral("-q"), archive}, base);
    case Road::Zipfile:
        return Run(python, {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"),
                            archive, base});
    case Road::Koi8:
    case Road::Direct:
        break;
    }
    return QString();
}

} // namespace

class TestWindowsRoads : public QObject
{
    Q_OBJECT

private slots:
    void base_readsAsOnWindows_data();
    void base_readsAsOnWindows();
};

void TestWindowsRoads::base_readsAsOnWindows_data()
{
    QTest::addColumn<BaseRow>("row");
    const QStringList news = {QStringLiteral("Новости № 1"), QStringLiteral("Аккумуляторы")};
    QTest::newRow("7-Zip or bsdtar: 866, «№» beside the letters") << BaseRow{Road::Bsdtar, news, false, {}, false};
    QTest::newRow("Debian's unzip: 866 taken for 850, written as Latin-1")
        << BaseRow{Road::Unzip, news, false, {}, false};
    QTest::newRow("Python's zipfile: 866 taken for 437, written as UTF-8")
        << BaseRow{Road::Zipfile, news, false, {}, false};
    QTest::newRow("KOI8-R stick, small letters")
        << BaseRow{Road::Koi8, {QStringLiteral("новости"), QStringLiteral("аккумуляторы")}, false, {}, false};
    QTest::newRow("KOI8-R stick, capitals")
        << BaseRow{Road::Koi8, {QStringLiteral("СМС И ММС"), QStringLiteral("АККУМУЛЯТОРЫ")}, false, {}, false};
    QTest::newRow("8.3 aliases in the entries and the picture link") << BaseRow{Road::Direct, news, true, {}, false};
    QTest::newRow("an editor's note after </html>")
        << BaseRow{Road::Direct, news, false, "<!-- saved by editor -->\r\n\x1A", false};
    QTest::newRow("category and version files in UTF-8, with and without a BOM")
        << BaseRow{Road::Direct, news, false, {}, true};
}

void TestWindowsRoads::base_readsAsOnWindows()
{
    QFETCH(BaseRow, row);
    Raw::TemporaryFolder dir;
    const QString base = dir.path() + QStringLiteral("base/");
    const QString made = MakeBase(row, dir.path(), base);
    if (made.startsWith(QLatin1String("skip: ")))
        QSKIP(qPrintable(made.mid(6)));
    QVERIFY2(made.isEmpty(), qPrintable(made));

    // The drop-down's names, in Windows' order.
    BasePathResolver resolver(base);
    QByteArrayList listed;
    ListFiles(resolver.inBase(QStringLiteral("Category/")), QStringLiteral("*.*"), listed);
    QStringList names;
    for (const QByteArray &name : std::as_const(listed))
        names << FromCp1251(name);
    QStringList expected = row.categories;
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return UpperCaseName(a) < UpperCaseName(b); });
    QCOMPARE(names, expected);

    QStringList pages;
    for (int i = 0; i < 2; ++i) {
        const QByteArray typed = cp1251(row.categories.at(i));
        // Filing under the same name goes into this file, not a second one.
        const QString file = resolver.categoryFile(typed);
        QVERIFY2(IsRegularFile(file), qPrintable(file));
        QCOMPARE(ExistingCategoryName(base, typed), typed);

        const QList<CategoryEntry> entries = CategoryEntries(file);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(FromCp1251(entries.first().title), kTitles.at(i));
        const QString page = resolver.stored(entries.first().storedPage);
        QVERIFY2(IsRegularFile(page), qPrintable(page));
        pages << page;

        QCOMPARE(PreparePageFile(page, kWorkDir, base), PagePreparation::Rewritten);
        const QString folder = page.left(page.lastIndexOf(QLatin1Char('/')) + 1);
        const QString picture = ResolveBasePath(base, folder + (row.aliases ? kPictureAlias : kPicture));
        QVERIFY2(IsRegularFile(picture), qPrintable(picture));
    }

    const PageSearchResult result = SearchPages(BasePages(base), cp1251(kPhrase), base, 2);
    QStringList found = result.found;
    found.sort();
    pages.sort();
    QCOMPARE(found, pages);

    const QString version = resolver.inBase(QStringLiteral("Articles/version.txt"));
    QCOMPARE(FromCp1251(Cp1251OfText(ReadFirstLine(version))), QStringLiteral("1.5 бета"));
}

QTEST_GUILESS_MAIN(TestWindowsRoads)
#include "tst_windowsroads.moc"
