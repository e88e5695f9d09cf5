#include "filing/replacedarticles.h"
#include "storage/fixture.h"
#include "format/inifile.h"
#include "basefs/errors.h"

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
    void list_newestFirst_onlyThisBase_atMostTwenty();
    void keep_fileOutsideTheBase_refused();

private:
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
    const QString id = replaced.keep(base(), Cp1251("Аккумуляторы"), Cp1251("Как заряжать"),
                                     QByteArray("Articles\\Akb\\Kak_zaryazhat'.html"), {page, picture});

    // The filing replaces them, and points the entry at a new page.
    QVERIFY(WriteBytes(page, "<p>new text</p>"));
    QVERIFY(WriteBytes(picture, "new picture"));
    IniFile(base() + QStringLiteral("Category/Аккумуляторы"))
        .writeString(Cp1251("Как заряжать"), "path", "Articles\\Akb\\Kak_zaryazhat'_2.html");

    const QVector<ReplacedArticle> kept = replaced.list();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.at(0).title, Cp1251("Как заряжать"));
    replaced.restore(base(), id);
    QCOMPARE(ReadBytes(page), QByteArray("<p>old text</p>"));
    QCOMPARE(ReadBytes(picture), QByteArray("old picture"));
    QCOMPARE(ReadBytes(base() + QStringLiteral("Category/Аккумуляторы")),
             Cp1251("[Как заряжать]\r\npath=Articles\\Akb\\Kak_zaryazhat'.html\r\n"));
}

void TestReplacedArticles::list_newestFirst_onlyThisBase_atMostTwenty()
{
    const QString page = base() + QStringLiteral("Articles/Akb/Kak_zaryazhat'.html");
    ReplacedArticles other(store(), QStringLiteral("base-2"));
    other.keep(base(), "x", "other base", "p", {page});
    ReplacedArticles replaced(store(), QStringLiteral("base-1"));
    QString newest;
    for (int i = 0; i < ReplacedArticles::Limit + 3; ++i)
        newest = replaced.keep(base(), "x", QByteArray::number(i), "p", {page});
    const QVector<ReplacedArticle> kept = replaced.list();
    QCOMPARE(kept.size(), ReplacedArticles::Limit);
    QCOMPARE(kept.first().id, newest);
    QCOMPARE(kept.last().title, QByteArray("3"));
    QCOMPARE(other.list().size(), 1);
}

void TestReplacedArticles::keep_fileOutsideTheBase_refused()
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/secret.txt");
    QVERIFY(WriteBytes(outside, "secret"));
    ReplacedArticles replaced(store(), QStringLiteral("base-1"));
    QVERIFY_THROWS_EXCEPTION(StorageError, replaced.keep(base(), "x", "t", "p", {outside}));
}

QTEST_GUILESS_MAIN(TestReplacedArticles)
#include "tst_replacedarticles.moc"
