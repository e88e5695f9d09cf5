#include "storage/basepath.h"
#include "storage/errors.h"
#include "storage/fixture.h"

#include <QTest>

namespace {

const QString Program = QStringLiteral("/opt/mobirum/");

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
    QTest::newRow("dot-dot inside the folder")
        << QByteArray("Articles\\Uhod\\..\\template.html")
        << QStringLiteral("/opt/mobirum/Articles/template.html");
    QTest::newRow("dots and doubled separators") << QByteArray(".\\Articles\\\\.\\a.html")
                                                 << QStringLiteral("/opt/mobirum/Articles/a.html");
    QTest::newRow("forward slashes") << QByteArray("Articles/a.html")
                                     << QStringLiteral("/opt/mobirum/Articles/a.html");
}

void TestBasePath::nativeBasePath()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, native);
    QCOMPARE(NativeBasePath(QStringLiteral("/opt/mobirum"), stored), native);
    QCOMPARE(NativeBasePath(Program, FromCp1251(stored)), native);
}

void TestBasePath::nativeBasePath_escapeRefused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("root backslash") << QByteArray("\\etc\\passwd");
    QTest::newRow("root slash") << QByteArray("/etc/passwd");
    QTest::newRow("drive letter") << QByteArray("C:\\Windows\\win.ini");
    QTest::newRow("drive relative") << QByteArray("c:win.ini");
    QTest::newRow("parent folder") << QByteArray("..\\secret.html");
    QTest::newRow("climbs out after going in") << QByteArray("Articles\\..\\..\\secret.html");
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
    QTest::newRow("colon") << QByteArray("C:x");
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
}

void TestBasePath::categoryFilePath_notPlainName()
{
    QFETCH(QByteArray, name);
    QVERIFY(!IsPlainFileName(FileNameFromCp1251(name)));
    try {
        CategoryFilePath(Program, name);
        QFAIL("no error");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().contains(FileNameFromCp1251(name)), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestBasePath)
#include "tst_basepath.moc"
