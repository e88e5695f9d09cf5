#include "storage/codepage.h"

#include <QTest>

class TestCodepage : public QObject
{
    Q_OBJECT

private slots:
    void everyByteSurvivesTheRoundTrip();
    void russianText();
    void unencodableCharacter_becomesQuestionMark();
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

QTEST_GUILESS_MAIN(TestCodepage)
#include "tst_codepage.moc"
