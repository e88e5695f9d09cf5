// The base's filing lock: one holder at a time, the note of the filing under way and the tidying
// after a filing cut short.

#include "storage/errors.h"
#include "storage/filinglock.h"
#include "storage/fixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kLock = QStringLiteral(".~mobirum-filing.lock");

bool Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WriteBytes(path, "x");
}

} // namespace

class TestFilingLock : public QObject
{
    Q_OBJECT

private slots:
    void lock_excludesASecondHolder();
    void interruptedFiling_isTidied_data();
    void interruptedFiling_isTidied();
    void interruptedFiling_newPageWithoutEntry_goes_data();
    void interruptedFiling_newPageWithoutEntry_goes();
    void lockFileLink_refused();
    void tidyAtStart_createsNothing_waitsForNoOne();
};

// Two copies of the program are two holders: the second waits, and gives up with a message.
void TestFilingLock::lock_excludesASecondHolder()
{
    QTemporaryDir base;
    auto first = std::make_unique<FilingLock>(base.path());
    try {
        FilingLock second(base.path(), 50);
        QFAIL("a second holder got the lock");
    } catch (const StorageError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Другая копия программы")), qPrintable(error.message()));
    }
    first.reset();
    FilingLock third(base.path(), 50);
    QVERIFY(QFileInfo(base.path() + QLatin1Char('/') + kLock).isFile());
}

void TestFilingLock::interruptedFiling_isTidied_data()
{
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("atStart"); // tidied by the next start rather than the next filing

    QTest::newRow("cut short, next filing") << false << false;
    QTest::newRow("cut short, next start") << false << true;
    QTest::newRow("completed, next filing") << true << false;
}

// The writer's temporary files of a filing cut short go: in Category/ always (only filing writes
// there), in an article folder only when the note names it (page display writes there too).
void TestFilingLock::interruptedFiling_isTidied()
{
    QFETCH(bool, completed);
    QFETCH(bool, atStart);

    QTemporaryDir base;
    const QString folder = base.path() + QLatin1Char('/');
    {
        FilingLock lock(folder);
        lock.writing({QByteArrayLiteral("Articles\\Uhod"), Cp1251("Category\\Уход"), "x", "", {}});
        if (completed)
            lock.done();
    }
    const QStringList temporary = {QStringLiteral("Category/.~mobirum-AbC123.tmp"),
                                   QStringLiteral("Articles/Uhod/.~mobirum-XyZ789.tmp")};
    const QStringList kept = {QStringLiteral("Articles/Ekrany/.~mobirum-QqQ111.tmp"),
                              QStringLiteral("Articles/Uhod/page.html"), QStringLiteral("Category/Уход"),
                              QStringLiteral("Articles/Uhod/.~mobirum-notes.txt")};
    for (const QString &path : temporary + kept)
        QVERIFY(Touch(folder + path));

    if (atStart)
        TidyAfterInterruptedFiling(folder);
    else
        FilingLock next(folder);

    QCOMPARE(QFileInfo::exists(folder + temporary.at(0)), false);
    QCOMPARE(QFileInfo::exists(folder + temporary.at(1)), completed);
    for (const QString &path : kept)
        QVERIFY2(QFileInfo::exists(folder + path), qPrintable(path));
    QCOMPARE(QFileInfo(folder + kLock).size(), 0); // the note is cleared once tidied
}

void TestFilingLock::interruptedFiling_newPageWithoutEntry_goes_data()
{
    QTest::addColumn<bool>("entryWritten"); // the kill came after the category file was written
    QTest::addColumn<bool>("update");       // the filing replaced the title's own page
    QTest::addColumn<bool>("removed");

    QTest::newRow("killed before the entry") << false << false << true;
    QTest::newRow("killed after the entry") << true << false << false;
    QTest::newRow("killed while updating an article") << false << true << false;
}

// A page and pictures that a killed filing added but no entry names are rolled back; what an
// entry names is never touched.
void TestFilingLock::interruptedFiling_newPageWithoutEntry_goes()
{
    QFETCH(bool, entryWritten);
    QFETCH(bool, update);
    QFETCH(bool, removed);

    QTemporaryDir base;
    const QString folder = base.path() + QLatin1Char('/');
    QVERIFY(Touch(folder + QStringLiteral("Articles/Uhod/Novaya.html")));
    QVERIFY(Touch(folder + QStringLiteral("Articles/Uhod/1.jpg")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("Category")));
    QByteArray category = Cp1251("[Старая]\r\npath=Articles\\Uhod\\Staraya.html\r\n");
    if (entryWritten)
        category += Cp1251("[Новая]\r\npath=Articles\\Uhod\\Novaya.html\r\n");
    QVERIFY(WriteBytes(folder + QStringLiteral("Category/Уход"), category));
    {
        FilingLock lock(folder);
        lock.writing({QByteArrayLiteral("Articles\\Uhod"), Cp1251("Category\\Уход"), Cp1251("Новая"),
                      update ? QByteArray() : QByteArrayLiteral("Articles\\Uhod\\Novaya.html"),
                      {QByteArrayLiteral("Articles\\Uhod\\1.jpg")}});
    }
    FilingLock next(folder);

    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("Articles/Uhod/Novaya.html")), !removed);
    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("Articles/Uhod/1.jpg")), !removed);
    QCOMPARE(ReadBytes(folder + QStringLiteral("Category/Уход")), category);
}

void TestFilingLock::lockFileLink_refused()
{
    QTemporaryDir base;
    QTemporaryDir outside;
    const QString target = outside.path() + QStringLiteral("/target");
    QVERIFY(WriteBytes(target, "outside"));
    QVERIFY(QFile::link(target, base.path() + QLatin1Char('/') + kLock));
    try {
        FilingLock lock(base.path());
        QFAIL("a link was taken for the lock file");
    } catch (const StorageError &error) {
        QVERIFY2(error.message().contains(kLock), qPrintable(error.message()));
    }
    QCOMPARE(ReadBytes(target), QByteArray("outside"));
}

void TestFilingLock::tidyAtStart_createsNothing_waitsForNoOne()
{
    QTemporaryDir base;
    const QString folder = base.path() + QLatin1Char('/');
    TidyAfterInterruptedFiling(folder);
    QVERIFY(!QFileInfo::exists(folder + kLock));

    FilingLock holder(folder);
    holder.writing({QByteArrayLiteral("Articles\\Uhod"), Cp1251("Category\\Уход"), "x", "", {}});
    QVERIFY(Touch(folder + QStringLiteral("Articles/Uhod/.~mobirum-AbC123.tmp")));
    TidyAfterInterruptedFiling(folder); // another copy is filing: its files are left alone
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("Articles/Uhod/.~mobirum-AbC123.tmp")));
}

QTEST_GUILESS_MAIN(TestFilingLock)
#include "tst_filinglock.moc"
