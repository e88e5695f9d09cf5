#pragma once

#include "index/titleindex.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// An article as its category file lists it: the title, the category and the page's path as the
// file stores it ("Articles\\Uhod\\Kak.html").
struct BaseArticle
{
    QByteArray title;
    QByteArray category;
    QByteArray storedPage;
};

// Every article of every category file, in the order of the categories and of their files. A
// title whose section has no path stands for "Articles\\template.html", as the tree opens it.
// Category files that cannot be read are passed over: their own display reports them. Cancel,
// when given, is asked between files.
QVector<BaseArticle> ReadBaseArticles(const QString &programFolder, const std::function<bool()> &cancelled = {});

// The titles of the whole base, for the index the reader types into, and which article a page
// is, for the names of pages shown, found or remembered. Pages are compared as Windows compares
// names ("articles\\uhod\\KAK.html" is Articles/Uhod/Kak.html); where two titles name one page,
// the first listed is the page's article. A base of a million titles is held in a few blocks of
// bytes and numbers, without an object for any title or page.
class BaseTitles
{
public:
    BaseTitles() = default;
    explicit BaseTitles(const QVector<BaseArticle> &articles);
    // Every article of every category file, as ReadBaseArticles lists them, read straight in.
    static std::unique_ptr<BaseTitles> read(const QString &programFolder, const std::function<bool()> &cancelled = {});

    const TitleIndex &index() const { return FIndex; }

    // page: the page's path inside the base, '/' between names, as PageInBase gives it.
    std::optional<BaseArticle> articleOfPage(const QString &page) const;
    // Every article that names the page, in the order they are listed.
    QVector<BaseArticle> articlesOfPage(const QString &page) const;

    // An article filed while the program runs: its title joins the index, and its page names it.
    void add(const BaseArticle &article);

    // "Articles\\Uhod\\Kak.html" and "articles/uhod/KAK.HTML" -> "ARTICLES/UHOD/KAK.HTML".
    static QString pageKey(const QString &page);
    // The same of a path inside the base as the names on disk spell it (PageInBase), whatever
    // code page they are in.
    static QString pageKeyOnDisk(const QString &page);

private:
    void takeIndex(TitleIndex::Builder &builder);
    void linkPages();
    void appendPage(const QByteArray &storedPage);
    BaseArticle articleAt(qint32 listed) const;
    // The listed numbers of the articles whose page has that key, in their order.
    QVector<qint32> listedOfPage(const QString &key) const;

    TitleIndex FIndex;
    QVector<qint32> FEntryOf; // the index's entry of each article, in the order listed
    // The page of each article, in the order listed: its folder ("Articles\\Uhod\\") among
    // the folders, its name in one block.
    QByteArrayList FFolders;
    QHash<QByteArray, qint32> FFolderNumbers;
    QVector<qint32> FFolderOf;
    QByteArray FNames;
    QVector<quint32> FNameStarts;
    // The articles by their page: an open table of the first article of each page key's hash,
    // and from each article the next one of that hash.
    QVector<quint64> FPageHash;
    QVector<qint32> FSlots;
    QVector<qint32> FNextOfPage;
};
