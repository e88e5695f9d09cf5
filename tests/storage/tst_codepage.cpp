/*
 * Checks the conversion between code page 1251 and QString, then the reading of file names whose
 * bytes may come from several encodings. The first three tests call ToCp1251 and FromCp1251
 * directly; the file name tests are table-driven, each row giving raw name bytes and the text they
 * must yield. fileNameText also checks the 1251 form of that text, while fileNameReading checks
 * whether the answer is flagged as a guess and whether a byte may have been dropped. The tests
 * share no state, so a new road for names needs only new rows.
 */
#include "basefs/codepage.h"

#include <QStringEncoder>
#include <QTest>

namespace {

// Makes a row's input with Qt's own converter, so the expected bytes do not depend on the
// functions under test.
QByteArray Encoded(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
    // encode() returns a lazy proxy that points to the encoder. The QByteArray return type makes
    // the conversion run here, while the local encoder still exists; returning auto would leave it
    // dangling.
    return encoder.encode(QString::fromUtf8(utf8));
}

} // namespace

class TestCodepage : public QObject
{
    Q_OBJECT

private slots:
    void everyByteSurvivesTheRoundTrip();
    void russianText();
    void unencodableCharacter_becomesQuestionMark();
    // Qt Test pairs a slot with its _data slot by name and runs the test once per row, so the two
    // must be renamed together.
    void fileNameText_data();
    void fileNameText();
    void fileNameReading_data();
    void fileNameReading();
};

void TestCodepage::everyByteSurvivesTheRoundTrip()
{
    // Holds 254 bytes: 1 to 255 without 0x98. The zero byte is not covered.
    QByteArray bytes;
    for (int c = 1; c < 256; ++c) {
        if (c != 0x98) // the one code the code page leaves unassigned
            bytes.append(char(c));
    }
    // Starts false, so the test passes only if ToCp1251 itself reports success.
    bool ok = false;
    QCOMPARE(ToCp1251(FromCp1251(bytes), &ok), bytes);
    QVERIFY(ok);
}

void TestCodepage::russianText()
{
    // «Ё» and «ё» are here because 0xA8 and 0xB8 lie outside the unbroken run 0xC0 to 0xFF that
    // holds the other Russian letters.
    const QByteArray bytes("\xCA\xE0\xEA \xA8\xB8"); // "Как Ёё"
    QCOMPARE(FromCp1251(bytes), QString::fromUtf8("Как Ёё"));
    QCOMPARE(ToCp1251(QString::fromUtf8("Как Ёё")), bytes);
}

void TestCodepage::unencodableCharacter_becomesQuestionMark()
{
    bool ok = true;
    // The emoji is two UTF-16 units but must give one question mark. 0x1A is a character of the
    // code page and stays itself, so it must not be taken for a conversion error.
    QCOMPARE(ToCp1251(QString::fromUtf8("Ж日ä\x1A😀"), &ok), QByteArray("\xC6??\x1A?"));
    QVERIFY(!ok);
}

// Real words by every road a name from Windows takes to this system.
void TestCodepage::fileNameText_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    const char *const words[] = {"Аккумуляторы", "Прошивка", "Ремонт и уход", "Ёлка", "ёлка",
                                 "Nokia 3310 Прошивка", "Прошивка iPhone 4S", "Кабель USB-ПК",
                                 "ПРОШИВКА", "аккумуляторы", "Зарядка №2 (быстрая)"};
    for (const char *word : words) {
        const QString text = QString::fromUtf8(word);
        QTest::addRow("UTF-8 %s", word) << text.toUtf8() << text;
        QTest::addRow("1251 %s", word) << Encoded("windows-1251", word) << text;
    }
    // 7-Zip and bsdtar keep an archive's bytes; «№» counts with the letters.
    for (const char *word : {"Аккумуляторы", "Прошивка", "Ремонт и уход", "Ёлка", "Nokia 3310 Прошивка",
                             "ПРОШИВКА", "Кабель USB-ПК", "Новости № 1", "МегаФон"})
        QTest::addRow("866 %s", word) << Encoded("IBM866", word) << QString::fromUtf8(word);
    // 866 words whose other letters are 1251's signs: «С» is 0x91 «‘», «а» 0xA0, a no-break space.
    for (const char *word : {"Старт", "Счёт", "Чат", "Тест"})
        QTest::addRow("866 %s", word) << Encoded("IBM866", word) << QString::fromUtf8(word);
    // One byte decides here: 0xFC is «№» in 866 but «ь» in 1251.
    QTest::newRow("866 Novosti_№_1, a page folder") << QByteArray("Novosti_\xFC_1") << QStringLiteral("Novosti_№_1");
    // A stick mounted with iocharset=koi8-r, in any letter case.
    for (const char *word : {"Аккумуляторы", "Прошивка", "Ремонт и уход", "Ёлка", "Прошивка iPhone 4S",
                             "Nokia 3310 Прошивка", "новости", "СМС и ММС", "ПРОШИВКА", "уход за телефоном"})
        QTest::addRow("KOI8-R %s", word) << Encoded("KOI8-R", word) << QString::fromUtf8(word);
    // Debian's unzip, as it wrote these names of an archive made on Windows: it drops «Ш».
    QTest::newRow("unzip Аккумуляторы") << QByteArray("\xC7\xAC\xAC\xD2\xBC\xD2\xBD\xB4\xD4\xAB\xD3\xD9")
                                         << QStringLiteral("Аккумуляторы");
    // The bytes fit 866 text taken for code page 850 and written as Latin-1: «Н» is 0x8D, which
    // 850 reads as «ì», 0xEC in Latin-1. «№» goes from 0xFC through «³» to 0xB3.
    QTest::newRow("unzip Новости № 1") << QByteArray("\xEC\xAB\xF3\xAB\xDF\xD4\xBF \xB3 1")
                                        << QStringLiteral("Новости № 1");
    QTest::newRow("unzip Novosti_№_1") << QByteArray("Novosti_\xB3_1") << QStringLiteral("Novosti_№_1");
    // «Я», 0x9F in 866, is «ƒ» in 850. Latin-1 lacks that sign, and 0x83 is its place in
    // Windows-1252.
    QTest::newRow("unzip Ямы") << QByteArray("\x83\xBC\xD9") << QStringLiteral("Ямы");
    QTest::newRow("unzip щёлк") << QByteArray("\xDA\xB1\xBD\xAC") << QStringLiteral("щёлк");
    QTest::newRow("unzip Шапка, its «Ш» lost") << QByteArray("\xE1\xBB\xAC\xE1") << QStringLiteral("апка");
    // Python's zipfile takes the 866 bytes for code page 437 and writes that in UTF-8.
    QTest::newRow("zipfile Аккумуляторы")
        << QByteArray("\xC3\x87\xC2\xAC\xC2\xAC\xCF\x80\xC2\xBC\xCF\x80\xC2\xBD\xE2\x88\xA9\xCE\x93\xC2\xAB"
                      "\xCE\xB1\xCE\xB4")
        << QStringLiteral("Аккумуляторы");
    // «№» is 0xFC in 866, which 437 reads as «ⁿ», hence E2 81 BF.
    QTest::newRow("zipfile Новости № 1")
        << QByteArray("\xC3\xAC\xC2\xAB\xC3\xB3\xC2\xAB\xC3\x9F\xCE\x93\xC2\xBF \xE2\x81\xBF 1")
        << QStringLiteral("Новости № 1");
    // Undoing 437 here would spoil a good name: «é» is 0x82 there, 866's «В», so "Résumé" would
    // become "RВsumВ".
    QTest::newRow("UTF-8 Latin letters that are 437 forms stay UTF-8")
        << QStringLiteral("Résumé Ñandú").toUtf8() << QStringLiteral("Résumé Ñandú");

    QTest::newRow("UTF-8 outside code page 1251 stays UTF-8")
        << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC.html") << QString::fromUtf8("日本.html");
    // These bytes also have 1251 readings, F0 9F 92 A9 being «рџ’©», yet valid UTF-8 must win.
    for (const char *word : {"📱 Смартфоны", "💩", "😀", "📱.html", "Zürich", "Café ☕"})
        QTest::addRow("UTF-8 with characters 1251 lacks: %s", word) << QByteArray(word) << QString::fromUtf8(word);
    QTest::newRow("neither: every byte its 1251 character")
        << QByteArray("a\x98\x80\xBB.html") << QString::fromUtf8("a\u0098Ђ».html");
    // 1251's signs are 866's «Ч», «Е», «С»... but never evidence of 866: the program's own filing
    // makes such names.
    QTest::newRow("1251 …_—_….html") << QByteArray("\x85_\x97_\x85.html") << QString::fromUtf8("…_—_….html");
    // The literal is split after \x84 and \xB9 because a hex escape takes in following hex digits,
    // and "b" and "2" are such digits.
    QTest::newRow("1251 Zaryadka_–_„bystro“_№2.html")
        << QByteArray("Zaryadka_\x96_\x84" "bystro\x93_\xB9" "2.html") << QString::fromUtf8("Zaryadka_–_„bystro“_№2.html");
    QTest::newRow("1251 «Nokia» — обзор…") << Encoded("windows-1251", "«Nokia» — обзор…")
                                           << QString::fromUtf8("«Nokia» — обзор…");
    QTest::newRow("plain ASCII") << QByteArray("Kak_pochistit'_ekran.html")
                                 << QStringLiteral("Kak_pochistit'_ekran.html");
}

void TestCodepage::fileNameText()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QCOMPARE(TextOfFileName(name), text);
    QCOMPARE(Cp1251OfFileName(name), ToCp1251(text));
}

// What only a guess can read: too few letters, capitals only, a byte unzip dropped.
void TestCodepage::fileNameReading_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("guess");
    QTest::addColumn<bool>("byteMayBeLost");

    // The expected text is the 1251 reading, not the word first written: 0xE6 0xEE 0xE6 is sound
    // lower-case Russian, so only the guess flag shows the doubt.
    QTest::newRow("unzip «СМС» reads «жож» in 1251") << QByteArray("\xE6\xEE\xE6") << QStringLiteral("жож") << true << false;
    QTest::newRow("unzip «ИК» reads «ки» in 1251") << QByteArray("\xEA\xE8") << QStringLiteral("ки") << true << false;
    QTest::newRow("KOI8-R «СМС» reads «уну» in 1251") << Encoded("KOI8-R", "СМС") << QStringLiteral("уну") << true << false;
    QTest::newRow("unzip «Шлейф экрана», its «Ш» lost")
        << QByteArray("\xBD\xD1\xAE\xF5 \xDD\xAC\xD3\xE1\xA1\xE1") << QStringLiteral("лейф экрана") << true << true;
    // The text is complete, yet the flag is set: a dropped «Ш» leaves no trace, so a name read by
    // this road cannot be known to be whole.
    QTest::newRow("unzip Аккумуляторы") << QByteArray("\xC7\xAC\xAC\xD2\xBC\xD2\xBD\xB4\xD4\xAB\xD3\xD9")
                                         << QStringLiteral("Аккумуляторы") << true << true;
    QTest::newRow("866 «СМС»: no other road reads it") << Encoded("IBM866", "СМС") << QStringLiteral("СМС") << false << false;
    for (const char *word : {"Аккумуляторы", "Шлейф экрана", "Ремонт и уход", "Ёлка", "Уход"})
        QTest::addRow("1251 %s", word) << Encoded("windows-1251", word) << QString::fromUtf8(word) << false << false;
    for (const char *word : {"Аккумуляторы", "Прошивка", "Новости № 1"})
        QTest::addRow("866 %s", word) << Encoded("IBM866", word) << QString::fromUtf8(word) << false << false;
    // In 866 these bytes would be the letters «Е», «Ч», «Е», but that rival must not even make the
    // answer a guess.
    QTest::newRow("1251 signs only") << QByteArray("\x85_\x97_\x85.html") << QString::fromUtf8("…_—_….html") << false << false;
    QTest::newRow("UTF-8 СМС") << QByteArray("СМС") << QStringLiteral("СМС") << false << false;
}

void TestCodepage::fileNameReading()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QFETCH(bool, guess);
    QFETCH(bool, byteMayBeLost);
    const FileNameReading reading = ReadingOfFileName(name);
    QCOMPARE(reading.text, text);
    // On a mismatch the message lists the rival readings.
    QVERIFY2(reading.guess == guess, qPrintable(reading.rivals.join(QLatin1Char(','))));
    QCOMPARE(reading.byteMayBeLost, byteMayBeLost);
}

QTEST_GUILESS_MAIN(TestCodepage)
#include "tst_codepage.moc"
