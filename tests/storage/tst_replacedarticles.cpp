/*
 * Tests the store that keeps articles about to be replaced and can bring them back. A test calls
 * keep while the old files are still in place, overwrites them and the category entry as a filing
 * would, then calls restore and compares bytes on disk. The base and the store are two separate
 * temporary folders, made anew for each test. Versions belong to the base name given to
 * ReplacedArticles, so several bases can share one store. Some tests also edit a version's
 * manifest.json directly, to age it or to give it the older format.
 */
#include "filing/replacedarticles.h"
#include "storage/fixture.h"
#include "format/inifile.h"
#include "basefs/errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A base with one article and its picture, as a filing is about to replace them.
class TestReplacedArticles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keep_thenRestore_bringsBackPageEntryAndPicture();
    void restore_keepsWhatItReplaces_restorableByteForByte();
    void history_newestFirst_onlyThisBase_droppedByAgeOrSizeNotByCount_data();
    void history_newestFirst_onlyThisBase_droppedByAgeOrSizeNotByCount();
    void manifest_namesAsText_olderLatin1FilesStillRead();
    void keep_fileOutsideTheBase_refused();

private:
    // Ends in a slash, so relative paths are appended directly; store() has none, and its users
    // add their own.
    QString base() const { return FBase->path() + QLatin1Char('/'); }
    QString store() const { return FStore->path(); }
    std::unique_ptr<QTemporaryDir> FBase;
    std::unique_ptr<QTemporaryDir> FStore;
};

void TestReplacedArticles::init()
{
    FBase = std::make_unique<QTemporaryDir>();
    FStore = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(base()).mkpath(QStringLiteral("Category")));
    QVERIFY(QDir(base()).mkpath(QStringLiteral("Articles/Akb")));
    // An entry is a section named by the article's title. Its path uses backslashes and is
    // relative to the base, while the file itself is reached with forward slashes.
    QVERIFY(WriteBytes(base() + QStringLiteral("Category/Аккумуляторы"),
                       Cp1251("[Как заряжать]\r\npath=Articles\\Akb\\Kak_zaryazhat'.html\r\n")));
    QVERIFY(WriteBytes(base() + QStringLiteral("Articles/Akb/Kak_zaryazhat'.html"), "<p>old text</p>"));
    QVERIFY(WriteBytes(base() + QStringLiteral("Articles/Akb/foto.jpg"), "old picture"));
}

void TestReplacedArticles::keep_thenRestore_bringsBackPageEntryAndPicture()
{
    ReplacedArticles replaced(store(), QStringLiteral("base-1"));
    const QString page = base() + QStringLiteral("Articles/Akb/Kak_zaryazhat'.html");
    const QString picture = base() + QStringLiteral("Articles/Akb/foto.jpg");
    // Must come before the files are overwritten: the version holds what is on disk at the time of
    // this call.
    const QString id = replaced.keep(base(), Cp1251("Аккумуляторы"), Cp1251("Как заряжать"),
                                     QByteArray("Articles\\Akb\\Kak_zaryazhat'.html"), {page, picture});

    // The filing replaces them, and points the entry at a new page.
    QVERIFY(WriteBytes(page, "<p>new text</p>"));
    QVERIFY(WriteBytes(picture, "new picture"));
    // The entry now leads to another page, so putting the files back is not enough; restore must
    // also return path to the value given to keep.
    IniFile(base() + QStringLiteral("Category/Аккумуляторы"))
        .writeString(Cp1251("Как заряжать"), "path", "Articles\\Akb\\Kak_zaryazhat'_2.html");

    const QVector<ReplacedArticle> kept = replaced.list();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.at(0).title, Cp1251("Как заряжать"));
    replaced.restore(base(), id);
    QCOMPARE(ReadBytes(page), QByteArray("<p>old text</p>"));
    QCOMPARE(ReadBytes(picture), QByteArray("old picture"));
    // Compares the whole category file, so a leftover entry or a changed line ending would fail
    // too.
    QCOMPARE(ReadBytes(base() + QStringLiteral("Category/Аккумуляторы")),
             Cp1251("[Как заряжать]\r\npath=Articles\\Akb\\Kak_zaryazhat'.html\r\n"));
}

// «Вернуть» on a replaced article keeps the newer one as a version of its own: bringing that
// one back gives the newer text again, byte for byte, its entry included; each restored version
// is marked.
void TestReplacedArticles::restore_keepsWhatItReplaces_restorableByteForByte()
{
    ReplacedArticles replaced(store(), QStringLiteral("base-1"));
    const QString page = base() + QStringLiteral("Articles/Akb/Kak_zaryazhat'.html");
    const QString category = base() + QStringLiteral("Category/Аккумуляторы");
    const QByteArray oldCategory = ReadBytes(category);
    // The last argument is the title the entry is about to get. The entry is renamed to it below,
    // and restore must still bring the old title back without leaving the new one behind.
    const QString first = replaced.keep(base(), Cp1251("Аккумуляторы"), Cp1251("Как заряжать"),
                                        QByteArray("Articles\\Akb\\Kak_zaryazhat'.html"), {page},
                                        Cp1251("Как заряжать аккумулятор"));
    // The filing wrote a new text (a no-break space and a byte 1251 has no letter for in it) under
    // a corrected title.
    const QByteArray newer = "<p>new\xA0text \x98</p>\r\n";
    QVERIFY(WriteBytes(page, newer));
    IniFile(category).renameSection(Cp1251("Как заряжать"), Cp1251("Как заряжать аккумулятор"));
    const QByteArray newerCategory = ReadBytes(category);

    // Restore first sets aside what is on disk and returns the id of that new version, so second
    // holds the newer text and title.
    const QString second = replaced.restore(base(), first);
    QCOMPARE(ReadBytes(page), QByteArray("<p>old text</p>"));
    QCOMPARE(ReadBytes(category), oldCategory);
    QVector<ReplacedArticle> kept = replaced.list();
    QCOMPARE(kept.size(), 2);
    // The list is newest first: index 0 is the version made by the restore, and it names the one
    // that was brought back. Index 1 is that older version, now marked with the time of its
    // restoring.
    QCOMPARE(kept.at(0).id, second);
    QCOMPARE(kept.at(0).title, Cp1251("Как заряжать аккумулятор"));
    QCOMPARE(kept.at(0).replacedByRestoreOf, first);
    QVERIFY(!kept.at(0).restoredAt.isValid());
    QVERIFY(kept.at(1).restoredAt.isValid());

    const QString third = replaced.restore(base(), second);
    // Equality here needs the bytes copied as they are; a passage through text could lose the
    // 0x98.
    QCOMPARE(ReadBytes(page), newer);
    QCOMPARE(ReadBytes(category), newerCategory);
    kept = replaced.list();
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept.at(0).id, third);
    // Each restore adds a version, so the page goes old, newer, old, and third holds the old text
    // set aside by the second restore.
    replaced.restore(base(), third);
    QCOMPARE(ReadBytes(page), QByteArray("<p>old text</p>"));
    QCOMPARE(ReadBytes(category), oldCategory);
}

void TestReplacedArticles::history_newestFirst_onlyThisBase_droppedByAgeOrSizeNotByCount_data()
{
    QTest::addColumn<int>("keptAtLeast");
    QTest::addColumn<qint64>("mostBytes");
    QTest::addColumn<int>("oldOnes"); // of the versions, the oldest ones made two years old
    QTest::addColumn<int>("left");
    const qint64 plenty = ReplacedHistoryLimits().mostBytes;
    // 23 versions of a page of 15 bytes
    QTest::newRow("more than twenty, young and small: all of them") << 20 << plenty << 0 << 23;
    // The 23 versions take 345 bytes and 30 bytes have room for two, but keptAtLeast holds the
    // count at three.
    QTest::newRow("the room they take: the newest ones") << 3 << qint64(30) << 0 << 3;
    // Ten of the 23 are too old, which leaves 13, well above the floor of three.
    QTest::newRow("their age: the young ones") << 3 << plenty << 10 << 13;
}

void TestReplacedArticles::history_newestFirst_onlyThisBase_droppedByAgeOrSizeNotByCount()
{
    QFETCH(int, keptAtLeast);
    QFETCH(qint64, mostBytes);
    QFETCH(int, oldOnes);
    QFETCH(int, left);
    const int made = 23;
    ReplacedHistoryLimits limits;
    limits.keptAtLeast = keptAtLeast;
    limits.leastFreeBytes = 0;
    limits.mostBytes = mostBytes;
    const QString page = base() + QStringLiteral("Articles/Akb/Kak_zaryazhat'.html");
    // A version of another base in the same store: trimming base-1 must not remove it, and
    // base-1's list must not show it.
    ReplacedArticles other(store(), QStringLiteral("base-2"), limits);
    other.keep(base(), "x", "other base", "p", {page});
    ReplacedArticles replaced(store(), QStringLiteral("base-1"), limits);
    QStringList ids;
    // Makes 22 versions titled 0 to 21. The 23rd is kept only after the ageing below, so that this
    // last keep meets versions that are already old.
    for (int i = 0; i < made - 1; ++i)
        ids.prepend(replaced.keep(base(), "x", QByteArray::number(i), "p", {page}));
    for (int i = 0; i < oldOnes; ++i) {
        // Ids are stored newest first, so counting from the end gives the oldest: for i = 0 the
        // index is 21, the version titled 0.
        const QString manifest = store() + QLatin1Char('/') + ids.at(ids.size() - 1 - i) + QStringLiteral("/manifest.json");
        QJsonObject object = QJsonDocument::fromJson(ReadBytes(manifest)).object();
        // Only the date in the manifest changes; the kept files stay as they were.
        object.insert(QStringLiteral("when"), QDateTime::currentDateTimeUtc().addYears(-2).toString(Qt::ISODateWithMs));
        QVERIFY(WriteBytes(manifest, QJsonDocument(object).toJson()));
    }
    const QString newest = replaced.keep(base(), "x", QByteArray::number(made - 1), "p", {page});
    const QVector<ReplacedArticle> kept = replaced.list();
    QCOMPARE(kept.size(), left);
    QCOMPARE(kept.first().id, newest);
    // Titles run from 0 to 22, so the oldest one left is 23 minus the number left: 0, 20 and 10
    // for the three rows.
    QCOMPARE(kept.last().title, QByteArray::number(made - left));
    QCOMPARE(other.list().size(), 1);
}

// The store's names read as text in its file; a file of the older kind (each byte a Latin-1
// character) is still read, and restored.
void TestReplacedArticles::manifest_namesAsText_olderLatin1FilesStillRead()
{
    ReplacedArticles replaced(store(), QStringLiteral("base-1"));
    const QString page = base() + QStringLiteral("Articles/Akb/Kak_zaryazhat'.html");
    const QString id = replaced.keep(base(), Cp1251("Аккумуляторы"), Cp1251("Как заряжать"),
                                     QByteArray("Articles\\Akb\\Kak_zaryazhat'.html"), {page});
    const QString manifest = store() + QLatin1Char('/') + id + QStringLiteral("/manifest.json");
    // Reads the JSON without going through ReplacedArticles, to see how the names are written in
    // the file itself.
    QJsonObject object = QJsonDocument::fromJson(ReadBytes(manifest)).object();
    QCOMPARE(object.value(QStringLiteral("title")).toString(), QStringLiteral("Как заряжать"));
    QCOMPARE(object.value(QStringLiteral("category")).toString(), QStringLiteral("Аккумуляторы"));

    // Rewrites the manifest in the older form: its own format mark, each 1251 byte as one Latin-1
    // character, and no size. The format value tells the reader which way to turn names back into
    // bytes.
    object.insert(QStringLiteral("format"), QStringLiteral("mobirum-replaced-1"));
    object.insert(QStringLiteral("title"), QString::fromLatin1(Cp1251("Как заряжать")));
    object.insert(QStringLiteral("category"), QString::fromLatin1(Cp1251("Аккумуляторы")));
    object.remove(QStringLiteral("size"));
    QVERIFY(WriteBytes(manifest, QJsonDocument(object).toJson()));
    const QVector<ReplacedArticle> kept = replaced.list();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().title, Cp1251("Как заряжать"));
    QCOMPARE(kept.first().category, Cp1251("Аккумуляторы"));
    // With the size field removed, the figure has to come from elsewhere: the kept page, "<p>old
    // text</p>", is 15 bytes long.
    QCOMPARE(kept.first().size, qint64(15));
    QVERIFY(WriteBytes(page, "<p>new</p>"));
    replaced.restore(base(), id);
    QCOMPARE(ReadBytes(page), QByteArray("<p>old text</p>"));
}

void TestReplacedArticles::keep_fileOutsideTheBase_refused()
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/secret.txt");
    QVERIFY(WriteBytes(outside, "secret"));
    ReplacedArticles replaced(store(), QStringLiteral("base-1"));
    // The file exists and can be read, so its place outside the base is the reason for the
    // refusal. Only a StorageError, or a type derived from it, passes.
    QVERIFY_THROWS_EXCEPTION(StorageError, replaced.keep(base(), "x", "t", "p", {outside}));
}

QTEST_GUILESS_MAIN(TestReplacedArticles)
#include "tst_replacedarticles.moc"
