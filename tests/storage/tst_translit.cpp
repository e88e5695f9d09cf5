/*
 * Checks how a windows-1251 title becomes a Latin file name. A table drives convert() through
 * letters, separators and lengths, while two more tests cover the rule that a file already bearing
 * the converted name makes Translit() return its input. That rule depends on the current folder,
 * so the process is switched into a temporary one before the first case and back after the last.
 * The cases share this folder, so a file left in it can change a later result.
 */
#include "format/translit.h"
#include "storage/fixture.h"

#include <QTemporaryDir>
#include <QTest>

class TestTranslit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void convert_data();
    void convert();
    void existingFile_returnsInputUnchanged_data();
    void existingFile_returnsInputUnchanged();
    void existingFolder_doesNotCount();

private:
    QTemporaryDir FDir;
    // Restored before FDir is destroyed, so the temporary folder is no longer the current one when
    // it is deleted.
    QString FOldCurrent;
};

// The existence rule looks into the current folder: run every case inside an empty one.
void TestTranslit::initTestCase()
{
    QVERIFY(FDir.isValid());
    FOldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir.path()));
}

void TestTranslit::cleanupTestCase()
{
    QDir::setCurrent(FOldCurrent);
}

void TestTranslit::convert_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("three-word title") << Cp1251("Как почистить экран")
                                      << QByteArray("Kak_pochistit'_ekran");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("Latin letters and digits unchanged") << QByteArray("Nokia3310abcXYZ")
                                                        << QByteArray("Nokia3310abcXYZ");
    QTest::newRow("question mark kept") << Cp1251("Что делать?")
                                        << QByteArray("Chto_delat'?");
    // Several letters fall together: И and Й both give I, Е and Э both give E. A letter that
    // becomes several has a capital only in front, as Щ gives Chsh.
    QTest::newRow("upper case alphabet")
        << Cp1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")
        << QByteArray("ABVGDEYoZhZIIKLMNOPRSTUFHTsChShChsh''Y'EYuYa");
    QTest::newRow("lower case alphabet")
        << Cp1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")
        << QByteArray("abvgdeyozhziiklmnoprstufhtschshchsh''y'eyuya");
    QTest::newRow("punctuation and control characters unchanged")
        << QByteArray("a-b.c,(d)!\t\x01") << QByteArray("a-b.c,(d)!\t\x01");
    QTest::newRow("other code page letters unchanged") << Cp1251("Їжак №1 €")
                                                       << Cp1251("Їzhak_№1_€");
    QTest::newRow("folder part dropped") << Cp1251("Категория\\Статья")
                                         << QByteArray("Stat'ya");
    QTest::newRow("drive part dropped") << Cp1251("C:Статья") << QByteArray("Stat'ya");
    // The cut is after whichever separator comes last: here the second backslash, past the colon,
    // which leaves Ёж.
    QTest::newRow("after the last of both") << Cp1251("C:\\Папка:Щит\\Ёж")
                                            << QByteArray("Yozh");
    QTest::newRow("trailing backslash") << Cp1251("Папка\\") << QByteArray();
    // The number of input characters converted is the length modulo 256: 255 stays 255, 256 gives
    // 0, and 300 gives 300 - 256 = 44.
    QTest::newRow("255 characters: whole") << Cp1251("ж").repeated(255)
                                           << QByteArray("zh").repeated(255);
    QTest::newRow("256 characters: nothing") << Cp1251("ж").repeated(256) << QByteArray();
    QTest::newRow("300 characters: first 44") << Cp1251("Я").repeated(300)
                                              << QByteArray("Ya").repeated(44);
    QTest::newRow("counter counts the name part only")
        << QByteArray(300, 'p') + '\\' + Cp1251("Экран") << QByteArray("Ekran");
}

void TestTranslit::convert()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(Translit(input), expected);
}

void TestTranslit::existingFile_returnsInputUnchanged_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("title") << Cp1251("Как почистить экран");
    QTest::newRow("path part included") << Cp1251("Уход\\Как почистить экран");
}

void TestTranslit::existingFile_returnsInputUnchanged()
{
    QFETCH(QByteArray, input);
    const QString existing = QStringLiteral("Kak_pochistit'_ekran");
    // Only the name matters here, not the contents. In the second row the input comes back with
    // its folder part, which a conversion would have dropped.
    QVERIFY(WriteBytes(existing, "x"));
    QCOMPARE(Translit(input), input);
    // With the file gone the same input converts again, and the next row starts from an empty
    // folder.
    QVERIFY(QFile::remove(existing));
    QCOMPARE(Translit(input), QByteArray("Kak_pochistit'_ekran"));
}

void TestTranslit::existingFolder_doesNotCount()
{
    QVERIFY(QDir().mkdir(QStringLiteral("Uhod")));
    QCOMPARE(Translit(Cp1251("Уход")), QByteArray("Uhod"));
}

QTEST_GUILESS_MAIN(TestTranslit)
#include "tst_translit.moc"
