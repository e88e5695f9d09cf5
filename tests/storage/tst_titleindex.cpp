/*
 * Tests the title search: TitleIndex, which ranks titles against the words typed, and
 * ReadBaseTitles, which collects the titles from a base's category files. Titles and categories
 * are held as code page 1251 bytes while queries are QString, so the tests convert at the edges.
 * Most searches run over the same small set of seven entries, and several expected counts depend
 * on it. Results come in order of rank, and in title order within a rank.
 */
#include "index/titleindex.h"
#include "storage/fixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The entries are not in title order, so any order in the results comes from the index. Adding or
// removing one changes the totals expected in the tests below.
QVector<TitleEntry> SmallBase()
{
    const char *titles[][2] = {
        {"Как заряжать аккумулятор", "Аккумуляторы"},
        {"Ёмкость аккумулятора", "Аккумуляторы"},
        {"Аккумулятор не заряжается", "Аккумуляторы"},
        {"Зарядка от USB", "Зарядные устройства"},
        {"Li-ion и Li-pol", "Аккумуляторы"},
        {"Замена экрана", "Ремонт"},
        {"Перезарядка", "Термины"},
    };
    QVector<TitleEntry> entries;
    for (const auto &pair : titles)
        entries.append({Cp1251(pair[0]), Cp1251(pair[1])});
    return entries;
}

QStringList Titles(const TitleQueryResult &result)
{
    QStringList titles;
    for (const TitleMatch &match : result.matches)
        titles.append(FromCp1251(match.title));
    return titles;
}

} // namespace

class TestTitleIndex : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void find_limitKeepsTheBestAndCountsAll();
    void find_titlesStartingWithTheWordsTypedComeFirst();
    void add_findsTheFiledTitleOnce();
    void readBaseTitles_everyCategoryFile();
};

void TestTitleIndex::find_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");

    // The last two titles have the same rank, as the word typed starts a later word in both; Ё
    // sorts as Е and so comes before К.
    QTest::newRow("letter case ignored, title start first, then word starts, then anywhere")
        << QStringLiteral("АККУМ")
        << QStringList{QStringLiteral("Аккумулятор не заряжается"), QStringLiteral("Ёмкость аккумулятора"),
                       QStringLiteral("Как заряжать аккумулятор")};
    QTest::newRow("ё and е are one letter, both ways")
        << QStringLiteral("емкость") << QStringList{QStringLiteral("Ёмкость аккумулятора")};
    QTest::newRow("two words in either order")
        << QStringLiteral("аккумулятор как") << QStringList{QStringLiteral("Как заряжать аккумулятор")};
    // Neither title begins with "зар", so both have the same rank and А comes before К. «Ёмкость
    // аккумулятора» is left out because every typed word must match.
    QTest::newRow("prefixes of words, in the titles' order")
        << QStringLiteral("зар акк")
        << QStringList{QStringLiteral("Аккумулятор не заряжается"), QStringLiteral("Как заряжать аккумулятор")};
    QTest::newRow("inside a word counts, after the word starts")
        << QStringLiteral("зарядк") << QStringList{QStringLiteral("Зарядка от USB"), QStringLiteral("Перезарядка")};
    QTest::newRow("punctuation inside a word and Latin")
        << QStringLiteral("li-ION") << QStringList{QStringLiteral("Li-ion и Li-pol")};
    QTest::newRow("extra spaces do not matter")
        << QStringLiteral("  замена   экрана ") << QStringList{QStringLiteral("Замена экрана")};
    QTest::newRow("nothing found") << QStringLiteral("планшет") << QStringList{};
    // Spaces alone give no words, and the answer is an empty list, not the whole base.
    QTest::newRow("nothing typed") << QStringLiteral("   ") << QStringList{};
}

void TestTitleIndex::find()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    const TitleIndex index(SmallBase());
    // The limit is far above the seven entries, so it never cuts a result here.
    QCOMPARE(Titles(index.find(typed, 50)), expected);
}

void TestTitleIndex::find_limitKeepsTheBestAndCountsAll()
{
    const TitleIndex index(SmallBase());
    const TitleQueryResult result = index.find(QStringLiteral("а"), 2);
    QCOMPARE(result.matches.size(), 2);
    QCOMPARE(result.matches.at(0).rank, TitleMatch::StartsWithText);
    QCOMPARE(FromCp1251(result.matches.at(0).title), QStringLiteral("Аккумулятор не заряжается"));
    // Counted before the limit is applied: two matches are returned, six were found.
    QCOMPARE(result.total, 6); // all but «Li-ion и Li-pol»
}

// "съемн пан": the titles that begin with those words, in that order, before the one that only
// holds them further on, though it sorts first; the words typed the other way round begin none.
void TestTitleIndex::find_titlesStartingWithTheWordsTypedComeFirst()
{
    const TitleIndex index({{Cp1251("SIM-карта и съёмная панель"), Cp1251("Корпус")},
                            {Cp1251("Съёмная панель корпуса"), Cp1251("Корпус")},
                            {Cp1251("Съёмная панель: как снять"), Cp1251("Корпус")},
                            {Cp1251("Панель съёмная"), Cp1251("Корпус")}});
    const TitleQueryResult result = index.find(QStringLiteral("съемн пан"), 50);
    // The first two differ after «панель», where a space sorts before a colon, so punctuation
    // counts in the order. The last two hold both words but do not begin with them in the typed
    // order; Latin sorts before Cyrillic.
    QCOMPARE(Titles(result), (QStringList{QStringLiteral("Съёмная панель корпуса"), QStringLiteral("Съёмная панель: как снять"),
                                          QStringLiteral("SIM-карта и съёмная панель"), QStringLiteral("Панель съёмная")}));
    // "съемн пан" is not literally how the title begins, as «съёмная» goes on after "съемн"; only
    // its words start the title's words, hence this rank and not StartsWithText.
    QCOMPARE(result.matches.at(1).rank, TitleMatch::StartsWithWords);
}

void TestTitleIndex::add_findsTheFiledTitleOnce()
{
    TitleIndex index(SmallBase());
    const TitleEntry filed{Cp1251("Как выбрать чехол"), Cp1251("Аксессуары")};
    index.add(filed);
    index.add(filed);
    const TitleQueryResult result = index.find(QStringLiteral("чехол"), 50);
    QCOMPARE(result.total, 1);
    QCOMPARE(result.matches.at(0).category, Cp1251("Аксессуары"));
    // Seven entries and one new: the second add of the same title and category changes nothing.
    QCOMPARE(index.size(), 8);

    // Added in its place among the others: found in order with them.
    index.add({Cp1251("Аккумулятор вздулся"), Cp1251("Ремонт")});
    // Four titles match and the limit is three, so «Как заряжать аккумулятор», last in order, is
    // cut.
    QCOMPARE(Titles(index.find(QStringLiteral("аккумулятор"), 3)),
             (QStringList{QStringLiteral("Аккумулятор вздулся"), QStringLiteral("Аккумулятор не заряжается"),
                          QStringLiteral("Ёмкость аккумулятора")}));
    // The entry just added sorts before this one, which must still be found under its own title
    // after the insertion.
    QCOMPARE(Titles(index.find(QStringLiteral("чехол"), 50)), QStringList{QStringLiteral("Как выбрать чехол")});
}

void TestTitleIndex::readBaseTitles_everyCategoryFile()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Category")));
    const QString base = dir.path() + QLatin1Char('/');
    QVERIFY(WriteBytes(base + QStringLiteral("Category/Ремонт"),
                       Cp1251("[Замена экрана]\r\npath=Articles\\Remont\\Zamena.html\r\n")));
    QVERIFY(WriteBytes(base + QStringLiteral("Category/Уход"),
                       Cp1251("[Чистка]\r\npath=a.html\r\n[Чехлы]\r\npath=b.html\r\n")));
    // A folder among the category files: it must be passed over without adding an entry.
    QVERIFY(QDir(base).mkpath(QStringLiteral("Category/Папка")));

    const QVector<TitleEntry> entries = ReadBaseTitles(base);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).category, Cp1251("Ремонт"));
    // Categories come in name order, but titles keep the order of their file: sorted, «Чехлы»
    // would stand before «Чистка».
    QCOMPARE(entries.at(2).title, Cp1251("Чехлы"));
}

QTEST_GUILESS_MAIN(TestTitleIndex)
#include "tst_titleindex.moc"
