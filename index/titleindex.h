#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QVector>

#include <functional>

// Every title of the base, for the index the reader searches as they type. A query is a few
// words; a title matches when it holds every word, letter case aside and "ё" read as "е", the
// words in any order. The best come first: titles that start with the whole text, then titles
// whose first words start with the words typed, in their order ("съемн пан": «Съёмная панель
// корпуса»), then titles where every word starts a word of the title («SIM-карта и съёмная
// панель»), then the rest, each group in the order of the titles' text ("зар акк" finds «Как
// заряжать аккумулятор», a word-start match).
//
// Titles and category names are the base's code page 1251 bytes. A query is answered on the
// caller's thread in a few milliseconds on 200,000 titles: the titles are kept folded in one
// buffer, in their order, and the query's longest word is looked for in the whole buffer at once.
struct TitleEntry
{
    QByteArray title;
    QByteArray category;
};

struct TitleMatch
{
    enum Rank { StartsWithText, StartsWithWords, WordStarts, Anywhere };
    QByteArray title;
    QByteArray category;
    Rank rank;
};

struct TitleQueryResult
{
    QVector<TitleMatch> matches; // the best first, at most the limit asked for
    int total = 0;               // every title that matches
};

class TitleIndex
{
public:
    TitleIndex() = default;
    explicit TitleIndex(QVector<TitleEntry> entries);

    int size() const { return int(FEntries.size()); }
    bool isEmpty() const { return FEntries.isEmpty(); }

    TitleQueryResult find(const QString &typed, int limit) const;

    // A title filed while the program runs; an entry already there is not added twice.
    void add(const TitleEntry &entry);

    // "Ёмкость  АККУМУЛЯТОРА" -> "емкость  аккумулятора" (code page 1251 bytes, one to one).
    static QByteArray fold(const QByteArray &cp1251);

private:
    void layOut();
    int entryAt(qsizetype offset) const;
    qsizetype keyEnd(int entry) const; // where the entry's folded title ends in FFolded

    QVector<TitleEntry> FEntries;  // sorted by folded title, then category
    QByteArray FFolded;            // every folded title followed by '\n', in FEntries' order
    QVector<qsizetype> FStarts;    // where each entry's folded title starts in FFolded
};

// Reads every title of every category file of the base (the titles the tree lists). Category
// files that cannot be read are passed over: their own display reports them. Cancel, when
// given, is asked between files.
QVector<TitleEntry> ReadBaseTitles(const QString &programFolder,
                                   const std::function<bool()> &cancelled = {});
