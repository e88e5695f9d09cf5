// Names a Windows disk can hold: the safe form of names the program makes, the reason a typed
// name cannot be one, the path limit and numbered free names.

#include "storage/fixture.h"
#include "format/winname.h"

#include <QTest>

// Each test runs once per row of its _data slot. Names go in as code page 1251 bytes, the form
// WindowsSafeName and NumberedName take and return; WindowsNameFault answers with a message, empty
// for a good name.
class TestWinName : public QObject
{
    Q_OBJECT

private slots:
    void safeName_data();
    void safeName();
    void fault_data();
    void fault();
    void pathLimit_data();
    void pathLimit();
    void numberedName_data();
    void numberedName();
};

void TestWinName::safeName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("safe");

    QTest::newRow("plain name unchanged") << QByteArray("Kak_pochistit'_ekran") << QByteArray("Kak_pochistit'_ekran");
    QTest::newRow("Cyrillic unchanged") << Cp1251("Зарядка №5") << Cp1251("Зарядка №5");
    QTest::newRow("slash") << QByteArray("Zaryadka_5/10_V") << QByteArray("Zaryadka_5_10_V");
    // Nine characters, nine underscores: each is replaced one for one, so the name keeps its
    // length.
    QTest::newRow("every forbidden character") << QByteArray("a<b>c:d\"e/f\\g|h?i*j")
                                               << QByteArray("a_b_c_d_e_f_g_h_i_j");
    QTest::newRow("control characters") << QByteArray("a\tb\x01") << QByteArray("a_b_");
    // The tail mixes dots and spaces, so trimming each kind once would leave part of it; the cut
    // goes on until another character ends the name.
    QTest::newRow("trailing dots and spaces") << QByteArray("Itogi. . ") << QByteArray("Itogi");
    QTest::newRow("dots inside stay") << QByteArray("v1.2.3") << QByteArray("v1.2.3");
    // Nothing remains after the cut and no other name is made up: the caller gets an empty name
    // and has to deal with it.
    QTest::newRow("nothing but dots") << QByteArray("...") << QByteArray();
    QTest::newRow("device name") << QByteArray("CON") << QByteArray("CON_");
    QTest::newRow("device name, lower case") << QByteArray("nul") << QByteArray("nul_");
    // Windows reserves the word before the first dot whatever follows it, so the underscore goes
    // there: Aux_.txt, where Aux.txt_ would still be the device.
    QTest::newRow("device name, mixed case, extension") << QByteArray("Aux.txt") << QByteArray("Aux_.txt");
    QTest::newRow("device name, two extensions") << QByteArray("lpt9.tar.gz") << QByteArray("lpt9_.tar.gz");
    QTest::newRow("device name, space before the dot") << QByteArray("com1 .html") << QByteArray("com1_ .html");
    // The cut comes before the device test: "PRN." is first cut to PRN, and that then needs the
    // underscore.
    QTest::newRow("device name after a trailing dot goes") << QByteArray("PRN.") << QByteArray("PRN_");
    QTest::newRow("console device") << QByteArray("CONIN$") << QByteArray("CONIN$_");
    QTest::newRow("COM0 is no device") << QByteArray("COM0") << QByteArray("COM0");
    QTest::newRow("COM10 is no device") << QByteArray("COM10") << QByteArray("COM10");
    QTest::newRow("longer word starting like one") << QByteArray("CONSOLE") << QByteArray("CONSOLE");
    QTest::newRow("device name inside") << QByteArray("my_CON") << QByteArray("my_CON");
}

void TestWinName::safeName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, safe);
    QCOMPARE(WindowsSafeName(name), safe);
    QVERIFY(WindowsSafeName(safe) == safe); // safe names stay as they are
    // The empty result of the dots-only row is skipped, because WindowsNameFault counts an empty
    // name as a fault.
    if (!safe.isEmpty())
        QCOMPARE(WindowsNameFault(safe), QString());
}

void TestWinName::fault_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("reason"); // part of the message; empty for a good name

    QTest::newRow("good Russian name") << Cp1251("Аккумуляторы") << QString();
    QTest::newRow("good name with dots and spaces inside") << Cp1251("Уход за телефоном v2.0") << QString();
    QTest::newRow("empty") << QByteArray() << QStringLiteral("пуст");
    QTest::newRow("slash") << Cp1251("Зарядка 5/10 В") << QStringLiteral("«/»");
    QTest::newRow("question mark") << Cp1251("Два вопроса?") << QStringLiteral("«?»");
    QTest::newRow("quote") << Cp1251("Кабель \"USB\"") << QStringLiteral("«\"»");
    QTest::newRow("star") << QByteArray("a*b") << QStringLiteral("«*»");
    QTest::newRow("control character") << QByteArray("a\tb") << QStringLiteral("управляющий символ (код 9)");
    QTest::newRow("trailing dot") << Cp1251("Итоги.") << QStringLiteral("точкой");
    QTest::newRow("trailing space") << Cp1251("Итоги ") << QStringLiteral("пробелом");
    QTest::newRow("device name") << QByteArray("CON") << QStringLiteral("«CON»");
    // The message quotes the reserved word as typed, in its own letter case and without the
    // extension.
    QTest::newRow("device name with an extension") << QByteArray("aux.txt") << QStringLiteral("«aux»");
    QTest::newRow("device name, numbered") << QByteArray("Com7") << QStringLiteral("«Com7»");
}

void TestWinName::fault()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);
    const QString fault = WindowsNameFault(name);
    // A good name has to give exactly an empty message; contains() would accept any message when
    // the reason is empty.
    if (reason.isEmpty())
        QCOMPARE(fault, QString());
    else
        QVERIFY2(fault.contains(reason), qPrintable(fault));
}

void TestWinName::pathLimit_data()
{
    QTest::addColumn<int>("length"); // of the stored path, after "C:\Mobirum\" (11 characters)
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<bool>("fits");

    // 11 + 248 = 259 characters, which with the closing null fill the 260 of MAX_PATH.
    QTest::newRow("file at the limit") << 248 << false << true;
    QTest::newRow("file one over") << 249 << false << false;
    // 11 + 237 = 248: Windows allows a folder 12 characters less than the 260 of a file, to leave
    // room for an 8.3 name inside it.
    QTest::newRow("folder at the limit") << 237 << true << true;
    QTest::newRow("folder one over") << 238 << true << false;
}

// Counted in characters as Windows counts them: a Cyrillic letter is one.
void TestWinName::pathLimit()
{
    QFETCH(int, length);
    QFETCH(bool, isFolder);
    QFETCH(bool, fits);
    const QByteArray prefix = QByteArrayLiteral("Articles\\");
    // The folder takes 9 characters, so 248 leaves 239 letters. In code page 1251 each is one
    // byte; counted as UTF-8 bytes they would be 478, and the row at the limit would fail.
    const QByteArray path = prefix + QByteArray(length - prefix.size(), char(0xE6)); // "ж"
    QCOMPARE(FitsWindowsPath(path, isFolder), fits);
}

void TestWinName::numberedName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("numbered");

    QTest::newRow("page") << QByteArray("Kak.html") << 2 << QByteArray("Kak_2.html");
    // The number goes before the last dot, so what precedes it, dots included, stays whole.
    QTest::newRow("picture, two dots") << QByteArray("li-ion.v2.jpg") << 3 << QByteArray("li-ion.v2_3.jpg");
    QTest::newRow("no extension") << QByteArray("photo") << 2 << QByteArray("photo_2");
    // A dot in first place belongs to the name and starts no extension; otherwise the result would
    // be "_2.hidden".
    QTest::newRow("leading dot is no extension") << QByteArray(".hidden") << 2 << QByteArray(".hidden_2");
}

void TestWinName::numberedName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, number);
    QFETCH(QByteArray, numbered);
    QCOMPARE(NumberedName(name, number), numbered);
}

QTEST_GUILESS_MAIN(TestWinName)
#include "tst_winname.moc"
