#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QVector>

#include <array>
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
// block, in their order, and the query's longest word is looked for in the whole block at once;
// beside it the titles as the base spells them, in one block too, and no object for any title.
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
    // Titles given one at a time, without an object for each: a base of a million titles is
    // read into one block.
    class Builder
    {
    public:
        void add(const QByteArray &title, const QByteArray &category);
        int size() const { return int(FStarts.size()); }
        // The index; order, when given, gets for each entry of it the number of its title in
        // the order added.
        TitleIndex build(QVector<qint32> *order = nullptr);

    private:
        friend class TitleIndex;
        QByteArray FText;
        QVector<qsizetype> FStarts;
        QVector<qint32> FCategoryOf;
        QByteArrayList FCategories;
        QHash<QByteArray, qint32> FCategoryNumbers;
    };

    TitleIndex() = default;
    explicit TitleIndex(const QVector<TitleEntry> &entries);

    int size() const { return int(FStarts.size()); }
    bool isEmpty() const { return FStarts.isEmpty(); }

    TitleQueryResult find(const QString &typed, int limit) const;

    // A title filed while the program runs; an entry already there is not added twice. Returns
    // the entry's number, and whether it was added (the entries after it then move up by one).
    int add(const TitleEntry &entry, bool *added = nullptr);

    // The entry's title and category, as the base spells them.
    QByteArray title(int entry) const;
    const QByteArray &category(int entry) const { return FCategories.at(FCategoryOf.at(entry)); }

    // "Ёмкость  АККУМУЛЯТОРА" -> "емкость  аккумулятора" (code page 1251 bytes, one to one).
    static QByteArray fold(const QByteArray &cp1251);

private:
    qint32 categoryNumber(const QByteArray &category);
    int entryAt(qsizetype offset, int from) const; // from: an entry at or before it
    qsizetype keyEnd(int entry) const; // where the entry's title ends in the blocks
    QByteArray foldedKey(int entry) const;

    // Every title followed by '\n', as the base spells it and folded, both in the order of the
    // folded titles, then of the categories; an entry is where its title starts in them.
    QByteArray FText;
    QByteArray FFolded;
    QVector<qsizetype> FStarts;
    QVector<qint32> FCategoryOf;
    QByteArrayList FCategories;
    QHash<QByteArray, qint32> FCategoryNumbers;
    // How many folded titles hold each byte: the scan looks for a word's rarest byte, and a
    // query of one letter knows its count without counting.
    std::array<qint64, 256> FTitlesWithByte{};

    void countBytes(const char *title, qsizetype size, int sign);
    QVector<int> startingWith(const QByteArray &text, int limit) const;
    const char *findWord(const char *from, const char *end, const QByteArray &word, qsizetype pivot) const;
};

// Reads every title of every category file of the base (the titles the tree lists). Category
// files that cannot be read are passed over: their own display reports them. Cancel, when
// given, is asked between files.
QVector<TitleEntry> ReadBaseTitles(const QString &programFolder,
                                   const std::function<bool()> &cancelled = {});
