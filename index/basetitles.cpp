/*
 * Gathers the articles the category files list and finds those that use a given page. An article
 * is known by its number in the order listed, which indexes parallel arrays for its page's folder,
 * name and hash, and for its entry in the sorted title index. Pages are found through a hash table
 * whose slots hold the first article of a hash, the others following in a chain. Loading appends
 * all pages first and then builds the index and the table; a later add must keep the arrays, the
 * entry numbers and the chains in step.
 */
#include "index/basetitles.h"

#include "basefs/basefile.h"
#include "format/categoryfile.h"
#include "basefs/codepage.h"
#include "basefs/listing.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace {

// A name on disk may be code page 1251 or 866 bytes rather than UTF-8: it is compared as the
// text it stands for, as the category files spell it.
QString TextOfPathOnDisk(const QString &page)
{
    // Each part of the path is converted on its own, as its folders and file need not share one
    // encoding.
    QStringList names = page.split(QLatin1Char('/'));
    for (QString &name : names)
        name = TextOfFileName(EncodePath(name));
    return names.join(QLatin1Char('/'));
}

constexpr size_t kPageHashSeed = 0x6d6f6269;

quint64 HashOfKey(const QString &key)
{
    // Stored pages and looked-up keys must both be hashed here, with the one seed, or equal keys
    // would not meet in the table.
    return quint64(qHash(key, kPageHashSeed));
}

qsizetype FolderEnd(const QByteArray &storedPage)
{
    // With no separator lastIndexOf gives -1, so the folder is empty; for "Articles\\Uhod\\a.html"
    // the result is 14, the separator included.
    return std::max(storedPage.lastIndexOf('\\'), storedPage.lastIndexOf('/')) + 1;
}

} // namespace

QVector<BaseArticle> ReadBaseArticles(const QString &programFolder, const std::function<bool()> &cancelled)
{
    QVector<BaseArticle> articles;
    VisitCategoryFiles(programFolder, cancelled, [&articles](const QByteArray &category, const QString &file) {
        for (const CategoryEntry &entry : CategoryEntries(file))
            articles.append({entry.title, category, entry.storedPage});
    });
    return articles;
}

BaseTitles::BaseTitles(const QVector<BaseArticle> &articles)
{
    TitleIndex::Builder builder;
    for (const BaseArticle &article : articles) {
        // Title and page are added in pairs, because takeIndex relies on the builder and the page
        // arrays counting articles in the same order.
        builder.add(article.title, article.category);
        appendPage(article.storedPage);
    }
    takeIndex(builder);
}

// One category file at a time: its entries are the only objects made for its titles.
std::unique_ptr<BaseTitles> BaseTitles::read(const QString &programFolder, const std::function<bool()> &cancelled)
{
    auto titles = std::make_unique<BaseTitles>();
    TitleIndex::Builder builder;
    VisitCategoryFiles(programFolder, cancelled, [&](const QByteArray &category, const QString &file) {
        for (const CategoryEntry &entry : CategoryEntries(file)) {
            builder.add(entry.title, category);
            titles->appendPage(entry.storedPage);
        }
    });
    titles->takeIndex(builder);
    return titles;
}

void BaseTitles::appendPage(const QByteArray &storedPage)
{
    // Splits the page so that a folder shared by many pages is kept once and the names lie end to
    // end in FNames. After "Uhod\\a.html" and "Uhod\\bc.html" there is one folder, and the names
    // start at 0 and 6. FEntryOf and the hash table are left to the caller.
    const qsizetype folderEnd = FolderEnd(storedPage);
    const QByteArray folder = storedPage.left(folderEnd);
    auto known = FFolderNumbers.constFind(folder);
    if (known == FFolderNumbers.cend()) {
        known = FFolderNumbers.insert(folder, qint32(FFolders.size()));
        FFolders.append(folder);
    }
    FFolderOf.append(*known);
    FNameStarts.append(quint32(FNames.size()));
    FNames.append(storedPage.constData() + folderEnd, storedPage.size() - folderEnd);
    // The hash is taken of the key, not of the stored spelling, so that '\\' and '/' find the same
    // page.
    FPageHash.append(HashOfKey(pageKey(FromCp1251(storedPage))));
}

namespace {

// Slots for twice as many pages as there are, a power of two.
qsizetype SlotsFor(qsizetype pages)
{
    // At least half the slots stay empty, so probing always ends, and a power of two lets a mask
    // wrap the slot number. 8 pages get 16 slots, 9 get 32.
    qsizetype size = 16;
    while (size < 2 * pages)
        size *= 2;
    return size;
}

} // namespace

// The index is sorted; the articles keep the order listed, and the table of pages is made.
void BaseTitles::takeIndex(TitleIndex::Builder &builder)
{
    QVector<qint32> order;
    FIndex = builder.build(&order);
    // Turns the order round: order {2, 0, 1} gives FEntryOf {1, 2, 0}, the sorted entry of each
    // listed article.
    FEntryOf.resize(order.size());
    for (qsizetype entry = 0; entry < order.size(); ++entry)
        FEntryOf[order.at(entry)] = qint32(entry);
    linkPages();
}

void BaseTitles::linkPages()
{
    FSlots.fill(-1, SlotsFor(FPageHash.size()));
    FNextOfPage.fill(-1, FPageHash.size());
    const quint64 mask = quint64(FSlots.size() - 1);
    // Backwards, each put first in its page's chain: the chains come out in the order listed.
    for (qsizetype listed = FPageHash.size() - 1; listed >= 0; --listed) {
        const quint64 hash = FPageHash.at(listed);
        for (quint64 slot = hash & mask;; slot = (slot + 1) & mask) {
            const qint32 first = FSlots.at(slot);
            if (first < 0) {
                FSlots[slot] = qint32(listed);
                break;
            }
            // Articles of equal hash share one slot. If 1 and 4 do, 4 takes the slot first, then 1
            // replaces it and points to 4.
            if (FPageHash.at(first) == hash) {
                FNextOfPage[listed] = first;
                FSlots[slot] = qint32(listed);
                break;
            }
        }
    }
}

BaseArticle BaseTitles::articleAt(qint32 listed) const
{
    const qint32 entry = FEntryOf.at(listed);
    const quint32 start = FNameStarts.at(listed);
    // A name ends where the next one starts, and the last at the end of FNames.
    const quint32 end = listed + 1 < FNameStarts.size() ? FNameStarts.at(listed + 1) : quint32(FNames.size());
    return {FIndex.title(entry), FIndex.category(entry),
            FFolders.at(FFolderOf.at(listed)) + QByteArray(FNames.constData() + start, end - start)};
}

// The chain of a hash may hold another page of the same hash: each is checked by its key.
QVector<qint32> BaseTitles::listedOfPage(const QString &key) const
{
    QVector<qint32> listed;
    // With no table made yet there is no slot to probe, and the mask below would be meaningless.
    if (FSlots.isEmpty())
        return listed;
    const quint64 hash = HashOfKey(key);
    const quint64 mask = quint64(FSlots.size() - 1);
    for (quint64 slot = hash & mask; FSlots.at(slot) >= 0; slot = (slot + 1) & mask) {
        if (FPageHash.at(FSlots.at(slot)) != hash)
            continue;
        for (qint32 at = FSlots.at(slot); at >= 0; at = FNextOfPage.at(at)) {
            if (pageKey(FromCp1251(articleAt(at).storedPage)) == key)
                listed.append(at);
        }
        // A hash has one slot only, so its chain holds all there is to find.
        break;
    }
    return listed;
}

std::optional<BaseArticle> BaseTitles::articleOfPage(const QString &page) const
{
    const QVector<BaseArticle> articles = articlesOfPage(page);
    if (articles.isEmpty())
        return std::nullopt;
    return articles.first();
}

// An entry listed twice, in one category, names its page once; the first listed stays first.
QVector<BaseArticle> BaseTitles::articlesOfPage(const QString &page) const
{
    if (page.isEmpty())
        return {};
    QVector<qint32> listed = listedOfPage(pageKeyOnDisk(page));
    std::sort(listed.begin(), listed.end());
    QVector<BaseArticle> articles;
    QSet<std::pair<QByteArray, QByteArray>> seen;
    for (const qint32 at : std::as_const(listed)) {
        BaseArticle article = articleAt(at);
        std::pair<QByteArray, QByteArray> named{article.title, article.category};
        if (seen.contains(named))
            continue;
        seen.insert(std::move(named));
        articles.append(std::move(article));
    }
    return articles;
}

// A filed article that replaced its own page is listed once.
void BaseTitles::add(const BaseArticle &article)
{
    bool added = false;
    const int entry = FIndex.add({article.title, article.category}, &added);
    if (added) {
        // A new entry moves those at or after its place up by one: put in at 3, it turns 3 and 4
        // into 4 and 5 and leaves 2. This must come before the comparison below, which reads
        // titles through FEntryOf.
        for (qint32 &known : FEntryOf) {
            if (known >= entry)
                ++known;
        }
    }
    const QString key = pageKey(FromCp1251(article.storedPage));
    for (const qint32 at : listedOfPage(key)) {
        const qint32 known = FEntryOf.at(at);
        if (FIndex.title(known) == article.title && FIndex.category(known) == article.category)
            return;
    }
    FEntryOf.append(entry);
    appendPage(article.storedPage);
    // Past half full the table is made anew, the new page included: the ninth page in 16 slots
    // leads to 32. This also makes the first table when there was none.
    if (FPageHash.size() * 2 > FSlots.size()) {
        linkPages();
        return;
    }
    const qint32 listed = qint32(FPageHash.size() - 1);
    FNextOfPage.append(-1);
    const quint64 hash = FPageHash.at(listed);
    const quint64 mask = quint64(FSlots.size() - 1);
    for (quint64 slot = hash & mask;; slot = (slot + 1) & mask) {
        qint32 at = FSlots.at(slot);
        if (at < 0) {
            FSlots[slot] = listed;
            return;
        }
        if (FPageHash.at(at) == hash) {
            // The new article goes to the end of the chain, which keeps the order listed.
            while (FNextOfPage.at(at) >= 0)
                at = FNextOfPage.at(at);
            FNextOfPage[at] = listed;
            return;
        }
    }
}

QString BaseTitles::pageKey(const QString &page)
{
    QString path = page;
    // This must precede cleanPath, which outside Windows takes '\\' for an ordinary character:
    // "Articles\\Uhod\\..\\a.html" can then shrink to "Articles/a.html".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return UpperCaseName(QDir::cleanPath(path));
}

QString BaseTitles::pageKeyOnDisk(const QString &page)
{
    // For paths as found on disk; stored pages are decoded from code page 1251 and go to pageKey
    // directly, and the two keys can then be compared.
    return pageKey(TextOfPathOnDisk(page));
}
