// The base as opened: what changes make its folder another base, and the writes that ask.

#include "basefs/baseidentity.h"
#include "basefs/errors.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The first test asks a captured BaseIdentity directly. The second goes through VerifyOpenedBase,
// which is given just a path, so what it compares with has to be held for as long as an OpenedBase
// lives.
class TestBaseIdentity : public QObject
{
    Q_OBJECT

private slots:
    void verify_data();
    void verify();
    void openedBase_isAskedOnlyWhileOpen();
};

void TestBaseIdentity::verify_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason"); // part of the message; empty: still the base opened

    QTest::newRow("nothing") << "" << "";
    QTest::newRow("Category renamed CATEGORY") << "rename Category CATEGORY" << "";
    QTest::newRow("Articles made after the opening") << "no Articles at open" << "";
    QTest::newRow("Articles deleted") << "remove Articles" << "больше нет папки Articles";
    QTest::newRow("Category replaced by another folder") << "remake Category" << "папка Category";
    QTest::newRow("the base folder deleted") << "remove base" << "больше нет";
    QTest::newRow("another folder in its place") << "remake base" << "теперь другая папка";
}

void TestBaseIdentity::verify()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/Category")));
    // One row leaves Articles out before the capture. A folder absent then may appear later, while
    // one that was present may not vanish: the rows "Articles made after the opening" and
    // "Articles deleted" pin the two sides.
    if (change != QLatin1String("no Articles at open"))
        QVERIFY(QDir().mkpath(base + QStringLiteral("/Articles")));
    const BaseIdentity identity = BaseIdentity::capture(base);

    QDir folder(base);
    // "remake Category" makes New while the old Category still exists, so the two are distinct
    // folders and the path ends up the same with another folder behind it. "remake base" likewise
    // moves the old base aside instead of deleting it first. A rename in letter case keeps the
    // folder itself, so it must pass.
    if (change == QLatin1String("rename Category CATEGORY"))
        QVERIFY(folder.rename(QStringLiteral("Category"), QStringLiteral("CATEGORY")));
    else if (change == QLatin1String("no Articles at open"))
        QVERIFY(folder.mkdir(QStringLiteral("Articles")));
    else if (change == QLatin1String("remove Articles"))
        QVERIFY(folder.rmdir(QStringLiteral("Articles")));
    else if (change == QLatin1String("remake Category"))
        QVERIFY(folder.mkdir(QStringLiteral("New")) && folder.rmdir(QStringLiteral("Category"))
                && folder.rename(QStringLiteral("New"), QStringLiteral("Category")));
    else if (change == QLatin1String("remove base"))
        QVERIFY(QDir(base).removeRecursively());
    else if (change == QLatin1String("remake base"))
        QVERIFY(QDir(dir.path()).rename(QStringLiteral("base"), QStringLiteral("old"))
                && QDir().mkpath(base + QStringLiteral("/Category")) && QDir().mkpath(base + QStringLiteral("/Articles")));

    // Stays empty when verify() returns without throwing, which is what the rows with an empty
    // reason expect.
    QString message;
    try {
        identity.verify();
    } catch (const StorageError &error) {
        message = error.message();
    }
    if (reason.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        QVERIFY2(message.startsWith(QStringLiteral("Папка базы недоступна: ")) && message.contains(reason)
                     && message.contains(QDir::toNativeSeparators(base)),
                 qPrintable(message));
    }
}

void TestBaseIdentity::openedBase_isAskedOnlyWhileOpen()
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/Category")));
    {
        // Opened with a trailing slash, asked first without one and then with one: both spellings
        // have to reach the same opened base.
        const OpenedBase opened(base + QLatin1Char('/'));
        VerifyOpenedBase(base);
        QVERIFY(QDir(base).rmdir(QStringLiteral("Category")));
        QVERIFY_THROWS_EXCEPTION(StorageError, VerifyOpenedBase(base + QLatin1Char('/')));
        VerifyOpenedBase(dir.path()); // no base opened there
    }
    // Category is still missing and this path was refused inside the block; the end of the block
    // destroyed the OpenedBase, so the call must now pass.
    VerifyOpenedBase(base); // closed: the next one opened there is taken as it is then
}

QTEST_GUILESS_MAIN(TestBaseIdentity)
#include "tst_baseidentity.moc"
