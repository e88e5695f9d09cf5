// Filing into a base on a network folder whose lock did not hold: another computer's write lands
// right after this one's, or replaces a file while this one replaces it. Every such write is
// read back and done again; what cannot be kept is said, and the filing takes away what it wrote.

#include "common/fixturebase.h"
#include "basefs/basefilecalls.h"
#include "format/categoryfile.h"
#include "basefs/errors.h"
#include "filing/filing.h"
#include "filing/filinglock.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>

using namespace Fixture;

namespace {

// What the other computer does when this one renames its new file over target: "older" puts its
// own version of the file there right after (written from a copy older than this write), an
// error number makes the rename fail as if the file had been replaced that moment.
struct Interference
{
    QString target;     // the end of the path renamed over: "Category/Общая"
    int times = 0;      // how many of this one's writes meet it
    int error = 0;      // ENOENT, ESTALE; 0: the older version lands instead
    QByteArray older;   // the other computer's version
};

Interference &Current()
{
    static Interference interference;
    return interference;
}

int InterferingRename(const char *from, const char *to)
{
    Interference &other = Current();
    if (other.times == 0 || !QString::fromUtf8(to).endsWith(other.target))
        return std::rename(from, to);
    --other.times;
    if (other.error != 0) {
        errno = other.error;
        return -1;
    }
    const int renamed = std::rename(from, to);
    writeBytes(QString::fromUtf8(to), other.older);
    return renamed;
}

const QByteArray kBefore = cp1251(QStringLiteral("[Первая]\r\npath=Articles\\Obchshaya\\Pervaya.html\r\n"
                                                 "[Вторая]\r\npath=Articles\\Obchshaya\\Vtoraya.html\r\n"));
// The other computer read the category before "Вторая" was filed, and adds its own.
const QByteArray kOlder = cp1251(QStringLiteral("[Первая]\r\npath=Articles\\Obchshaya\\Pervaya.html\r\n"
                                                "[Чужая]\r\npath=Articles\\Obchshaya\\Chuzhaya.html\r\n"));

} // namespace

class TestFilingWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void interferedWrite_isDoneAgain_data();
    void interferedWrite_isDoneAgain();
    void interferenceEveryTime_fails_andTakesAwayThePage();
    void versionStamp_readBack_data();
    void versionStamp_readBack();

private:
    FilingResult file();

    QTemporaryDir FArea;
    std::unique_ptr<QTemporaryDir> FBase;
    QString base() const { return FBase->path() + QLatin1Char('/'); }
    QString category() const { return base() + QStringLiteral("Category/Общая"); }
    AtomicWriteCalls FSystemCalls;
};

void TestFilingWrites::initTestCase()
{
    QVERIFY(FArea.isValid());
    QFile::setPermissions(FArea.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FArea.path()));
    FSystemCalls = SystemAtomicWriteCalls();
    AtomicWriteCalls calls = FSystemCalls;
    calls.rename = InterferingRename;
    SetAtomicWriteCalls(calls);
}

void TestFilingWrites::init()
{
    FBase = std::make_unique<QTemporaryDir>();
    writeBytes(category(), kBefore);
    QDir().mkpath(base() + QStringLiteral("Articles/Obchshaya"));
    Current() = Interference();
}

void TestFilingWrites::cleanup()
{
    Current() = Interference();
}

FilingResult TestFilingWrites::file()
{
    ArticleDraft draft(base());
    bool isNew = false;
    QString refusal;
    draft.chooseCategory(cp1251(QStringLiteral("Общая")), cp1251(QStringLiteral("Новая")), QString(), isNew, refusal);
    if (!refusal.isEmpty())
        qFatal("refused: %s", qPrintable(refusal));
    return FileArticle(base(), draft.request(QStringLiteral("Новая"), QStringLiteral("Текст")));
}

void TestFilingWrites::interferedWrite_isDoneAgain_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("titles");

    const QStringList ours = {QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Новая")};
    const QStringList merged = {QStringLiteral("Первая"), QStringLiteral("Чужая"), QStringLiteral("Вторая"),
                                QStringLiteral("Новая")};
    QTest::newRow("an older category file lands after ours") << "Category/Общая" << 1 << 0 << merged;
    QTest::newRow("an older category file lands after ours and after the merge") << "Category/Общая" << 2 << 0 << merged;
    QTest::newRow("the category file replaced meanwhile (ENOENT)") << "Category/Общая" << 1 << ENOENT << ours;
    QTest::newRow("the category file gone stale (ESTALE)") << "Category/Общая" << 2 << ESTALE << ours;
    QTest::newRow("the page replaced meanwhile (ENOENT)") << ".html" << 1 << ENOENT << ours;
}

// Every entry read before the write and the new one are there in the end, the other computer's
// own entry too; the page is there once.
void TestFilingWrites::interferedWrite_isDoneAgain()
{
    QFETCH(QString, target);
    QFETCH(int, times);
    QFETCH(int, error);
    QFETCH(QStringList, titles);
    Current() = {target, times, error, kOlder};

    const FilingResult result = file();
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QCOMPARE(result.writtenAgain, times);
    QStringList found;
    for (const QByteArray &title : ReadCategoryTitles(category()))
        found << unicode(title);
    found.sort();
    titles.sort();
    QCOMPARE(found, titles);
    QVERIFY(QFileInfo::exists(base() + QStringLiteral("Articles/Obchshaya/Novaya.html")));
    QCOMPARE(QDir(base() + QStringLiteral("Articles/Obchshaya")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Novaya.html")});
}

// A category file that never keeps what was written: the filing says so, in Russian, and its
// page and the folder it made go at once (a failed filing leaves nothing that would count or be
// found).
void TestFilingWrites::interferenceEveryTime_fails_andTakesAwayThePage()
{
    QVERIFY(QDir(base()).rmdir(QStringLiteral("Articles/Obchshaya"))); // the filing makes it
    Current() = {QStringLiteral("Category/Общая"), 100, 0, kOlder};
    try {
        file();
        QFAIL("a category file that kept nothing was taken for filed");
    } catch (const StorageError &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Не удалось записать категорию «Общая»: другой компьютер")),
                 qPrintable(error.message()));
    }
    QVERIFY(!QFileInfo::exists(base() + QStringLiteral("Articles/Obchshaya")));
}

void TestFilingWrites::versionStamp_readBack_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("another version lands after ours") << 0;
    QTest::newRow("the version file replaced meanwhile (ENOENT)") << ENOENT;
}

void TestFilingWrites::versionStamp_readBack()
{
    QFETCH(int, error);
    Current() = {QStringLiteral("version.txt"), 1, error, QByteArrayLiteral("0.99\r\n")};
    StampBaseVersion(base(), QByteArrayLiteral("1.08"));
    QCOMPARE(readBytes(base() + QStringLiteral("Articles/version.txt")), QByteArray("1.08\r\n"));

    FilingLock other(base()); // another copy filing: the stamp waits for no one
    try {
        StampBaseVersion(base(), QByteArrayLiteral("1.09"));
        QFAIL("the version was stamped during another copy's filing");
    } catch (const FilingLockBusy &busy) {
        QVERIFY(busy.message().startsWith(QStringLiteral("Другая копия программы сейчас добавляет статью")));
    }
}

QTEST_GUILESS_MAIN(TestFilingWrites)
#include "tst_filingwrites.moc"
