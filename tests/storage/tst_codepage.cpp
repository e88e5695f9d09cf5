#include "storage/codepage.h"

#include <QStringEncoder>
#include <QTest>

namespace {

QByteArray Encoded(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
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
    void fileNameText_data();
    void fileNameText();
};

void TestCodepage::everyByteSurvivesTheRoundTrip()
{
    QByteArray bytes;
    for (int c = 1; c < 256; ++c) {
        if (c != 0x98) // the one code the code page leaves unassigned
            bytes.append(char(c));
    }
    bool ok = false;
    QCOMPARE(ToCp1251(FromCp1251(bytes), &ok), bytes);
    QVERIFY(ok);
}

void TestCodepage::russianText()
{
    const QByteArray bytes("\xCA\xE0\xEA \xA8\xB8"); // "Как Ёё"
    QCOMPARE(FromCp1251(bytes), QString::fromUtf8("Как Ёё"));
    QCOMPARE(ToCp1251(QString::fromUtf8("Как Ёё")), bytes);
}

void TestCodepage::unencodableCharacter_becomesQuestionMark()
{
    bool ok = true;
    QCOMPARE(ToCp1251(QString::fromUtf8("Ж日ä\x1A😀"), &ok), QByteArray("\xC6??\x1A?"));
    QVERIFY(!ok);
}

// Real words in every form a name from Windows arrives in.
void TestCodepage::fileNameText_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    const char *const words[] = {"Аккумуляторы", "Прошивка", "Ремонт и уход", "Ёлка", "ёлка",
                                 "Nokia 3310 Прошивка", "Прошивка iPhone 4S", "Кабель USB-ПК",
                                 "ПРОШИВКА", "Зарядка №2 (быстрая)"};
    for (const char *word : words) {
        const QString text = QString::fromUtf8(word);
        QTest::addRow("UTF-8 %s", word) << text.toUtf8() << text;
        QTest::addRow("1251 %s", word) << Encoded("windows-1251", word) << text;
    }
    // A name wholly of capitals reads as 1251 (see below), the base's own code page, whichever
    // it was; so does a name of small letters in KOI8-R, and one of р..я only in 866.
    for (const char *word : {"Аккумуляторы", "Прошивка", "Ремонт и уход", "Ёлка",
                             "Nokia 3310 Прошивка", "ПРОШИВКА", "Кабель USB-ПК"})
        QTest::addRow("866 %s", word) << Encoded("IBM866", word) << QString::fromUtf8(word);
    for (const char *word : {"Аккумуляторы", "Прошивка", "Ремонт и уход", "Ёлка",
                             "Прошивка iPhone 4S", "Nokia 3310 Прошивка"})
        QTest::addRow("KOI8-R %s", word) << Encoded("KOI8-R", word) << QString::fromUtf8(word);

    QTest::newRow("KOI8-R capitals only: its 1251 reading")
        << Encoded("KOI8-R", "ПРОШИВКА") << QString::fromUtf8("ртпыйчлб");
    QTest::newRow("UTF-8 outside code page 1251 stays UTF-8")
        << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC.html") << QString::fromUtf8("日本.html");
    for (const char *word : {"📱 Смартфоны", "💩", "😀", "📱.html", "Zürich", "Café ☕"})
        QTest::addRow("UTF-8 with characters 1251 lacks: %s", word) << QByteArray(word) << QString::fromUtf8(word);
    QTest::newRow("neither: every byte its 1251 character")
        << QByteArray("a\x98\x80\xBB.html") << QString::fromUtf8("a\u0098Ђ».html");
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

QTEST_GUILESS_MAIN(TestCodepage)
#include "tst_codepage.moc"
