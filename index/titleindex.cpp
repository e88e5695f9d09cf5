#include "index/titleindex.h"

#include "format/categoryfile.h"
#include "basefs/codepage.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <limits>
#include <cstring>

namespace {

struct ByteTables
{
    std::array<char, 256> folded{};
    std::array<bool, 256> wordByte{};
};

// Made from the code page itself, so every letter 1251 has (Ukrainian and Belarusian ones too)
// folds to its small form.
ByteTables MakeByteTables()
{
    ByteTables tables;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString text = FromCp1251(QByteArray(1, byte));
        QString small = text.toLower();
        small.replace(QChar(0x0451), QChar(0x0435)); // ё -> е
        bool ok = false;
        const QByteArray back = ToCp1251(small, &ok);
        tables.folded[size_t(b)] = ok && back.size() == 1 ? back.at(0) : byte;
        tables.wordByte[size_t(b)] = !text.isEmpty() && text.at(0).isLetterOrNumber();
    }
    return tables;
}

const ByteTables &Tables()
{
    static const ByteTables tables = MakeByteTables();
    return tables;
}

bool IsWordStart(const char *title, qsizetype at)
{
    return at == 0 || !Tables().wordByte[uchar(title[at - 1])];
}

// True when word stands at a word start somewhere in [title, title + size).
bool HoldsAtWordStart(const char *title, qsizetype size, const QByteArray &word)
{
    const char *from = title;
    const char *end = title + size;
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), word.constData(), size_t(word.size()));
        if (!hit)
            return false;
        const char *at = static_cast<const char *>(hit);
        if (IsWordStart(title, at - title))
            return true;
        from = at + 1;
    }
    return false;
}

bool Holds(const char *title, qsizetype size, const QByteArray &word)
{
    return memmem(title, size_t(size), word.constData(), size_t(word.size())) != nullptr;
}

struct Query
{
    QByteArray text;      // folded, spaces between words made single
    QByteArrayList words; // longest first
    QByteArrayList typed; // the words in the order typed
};

Query MakeQuery(const QString &typed)
{
    Query query;
    const QByteArray folded = TitleIndex::fold(ToCp1251(typed.simplified()));
    query.text = folded;
    for (const QByteArray &word : folded.split(' ')) {
        if (!word.isEmpty() && !query.words.contains(word))
            query.words.append(word);
        if (!word.isEmpty())
            query.typed.append(word);
    }
    std::stable_sort(query.words.begin(), query.words.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
    return query;
}

// "съемная панель корпуса" starts with the words "съемн", "пан": the title's first word starts
// with the first word typed, its second with the second, and so on.
bool StartsWithWords(const char *title, qsizetype size, const Query &query)
{
    const ByteTables &tables = Tables();
    qsizetype at = 0;
    for (const QByteArray &word : query.typed) {
        while (at < size && !tables.wordByte[uchar(title[at])])
            ++at;
        if (size - at < word.size() || memcmp(title + at, word.constData(), size_t(word.size())) != 0)
            return false;
        while (at < size && tables.wordByte[uchar(title[at])])
            ++at;
    }
    return true;
}

TitleMatch::Rank RankOf(const char *title, qsizetype size, const Query &query)
{
    if (size >= query.text.size() && memcmp(title, query.text.constData(), size_t(query.text.size())) == 0)
        return TitleMatch::StartsWithText;
    if (StartsWithWords(title, size, query))
        return TitleMatch::StartsWithWords;
    for (const QByteArray &word : query.words) {
        if (!HoldsAtWordStart(title, size, word))
            return TitleMatch::Anywhere;
    }
    return TitleMatch::WordStarts;
}

// The word scanned for (scanned) is there already.
bool HoldsEveryWord(const char *title, qsizetype size, const Query &query, qsizetype scanned)
{
    for (qsizetype i = 0; i < query.words.size(); ++i) {
        if (i != scanned && !Holds(title, size, query.words.at(i)))
            return false;
    }
    return true;
}

} // namespace

QByteArray TitleIndex::fold(const QByteArray &cp1251)
{
    QByteArray folded(cp1251.size(), Qt::Uninitialized);
    const ByteTables &tables = Tables();
    for (qsizetype i = 0; i < cp1251.size(); ++i)
        folded[i] = tables.folded[uchar(cp1251.at(i))];
    return folded;
}

void TitleIndex::Builder::add(const QByteArray &title, const QByteArray &category)
{
    auto known = FCategoryNumbers.constFind(category);
    if (known == FCategoryNumbers.cend()) {
        known = FCategoryNumbers.insert(category, qint32(FCategories.size()));
        FCategories.append(category);
    }
    FStarts.append(FText.size());
    FCategoryOf.append(*known);
    FText.append(title);
    FText.append('\n');
}

// The entries are sorted by their folded titles in the folded block, then the blocks are laid
// out again in that order: two blocks and the offsets at the peak, never an object per title.
TitleIndex TitleIndex::Builder::build(QVector<qint32> *order)
{
    TitleIndex index;
    const qsizetype count = FStarts.size();
    const QByteArray folded = fold(FText);
    const auto endOf = [this](qsizetype i) {
        return (i + 1 < FStarts.size() ? FStarts.at(i + 1) : FText.size()) - 1;
    };
    QVector<qint32> sorted(count);
    for (qsizetype i = 0; i < count; ++i)
        sorted[i] = qint32(i);
    std::stable_sort(sorted.begin(), sorted.end(), [&](qint32 a, qint32 b) {
        const QByteArrayView keyA(folded.constData() + FStarts.at(a), endOf(a) - FStarts.at(a));
        const QByteArrayView keyB(folded.constData() + FStarts.at(b), endOf(b) - FStarts.at(b));
        const int byTitle = keyA.compare(keyB);
        return byTitle != 0 ? byTitle < 0 : FCategories.at(FCategoryOf.at(a)) < FCategories.at(FCategoryOf.at(b));
    });

    index.FText.reserve(FText.size());
    index.FFolded.reserve(FText.size());
    index.FStarts.reserve(count);
    index.FCategoryOf.reserve(count);
    for (const qint32 i : std::as_const(sorted)) {
        const qsizetype start = FStarts.at(i);
        const qsizetype size = endOf(i) - start + 1;
        index.FStarts.append(index.FText.size());
        index.FCategoryOf.append(FCategoryOf.at(i));
        index.FText.append(FText.constData() + start, size);
        index.FFolded.append(folded.constData() + start, size);
    }
    index.FCategories = std::move(FCategories);
    index.FCategoryNumbers = std::move(FCategoryNumbers);
    for (int entry = 0; entry < index.size(); ++entry)
        index.countBytes(index.FFolded.constData() + index.FStarts.at(entry),
                         index.keyEnd(entry) - index.FStarts.at(entry), 1);
    *this = Builder();
    if (order)
        *order = std::move(sorted);
    return index;
}

TitleIndex::TitleIndex(const QVector<TitleEntry> &entries)
{
    Builder builder;
    for (const TitleEntry &entry : entries)
        builder.add(entry.title, entry.category);
    *this = builder.build();
}

QByteArray TitleIndex::title(int entry) const
{
    const qsizetype start = FStarts.at(entry);
    return QByteArray(FText.constData() + start, keyEnd(entry) - start);
}

QByteArray TitleIndex::foldedKey(int entry) const
{
    const qsizetype start = FStarts.at(entry);
    return QByteArray::fromRawData(FFolded.constData() + start, keyEnd(entry) - start);
}

qint32 TitleIndex::categoryNumber(const QByteArray &category)
{
    auto known = FCategoryNumbers.constFind(category);
    if (known == FCategoryNumbers.cend()) {
        known = FCategoryNumbers.insert(category, qint32(FCategories.size()));
        FCategories.append(category);
    }
    return *known;
}

// A filing adds one title while the reader waits: it is put in its place in the blocks, not
// sorted in with all the others.
int TitleIndex::add(const TitleEntry &entry, bool *added)
{
    const QByteArray key = fold(entry.title);
    int low = 0;
    int high = size();
    while (low < high) {
        const int middle = (low + high) / 2;
        const int byTitle = foldedKey(middle).compare(key);
        if (byTitle < 0 || (byTitle == 0 && category(middle) < entry.category))
            low = middle + 1;
        else
            high = middle;
    }
    for (int i = low; i < size() && foldedKey(i) == key; ++i) {
        if (title(i) == entry.title && category(i) == entry.category) {
            if (added)
                *added = false;
            return i;
        }
    }

    const qsizetype at = low < FStarts.size() ? FStarts.at(low) : FFolded.size();
    FFolded.insert(at, key + '\n');
    FText.insert(at, entry.title + '\n');
    FStarts.insert(low, at);
    FCategoryOf.insert(low, categoryNumber(entry.category));
    countBytes(key.constData(), key.size(), 1);
    for (qsizetype i = low + 1; i < FStarts.size(); ++i)
        FStarts[i] += key.size() + 1;
    if (added)
        *added = true;
    return low;
}

void TitleIndex::countBytes(const char *title, qsizetype size, int sign)
{
    std::array<bool, 256> seen{};
    for (qsizetype i = 0; i < size; ++i) {
        const uchar byte = uchar(title[i]);
        if (!seen[byte]) {
            seen[byte] = true;
            FTitlesWithByte[byte] += sign;
        }
    }
}

// The next place of word in [from, end): its byte at pivot is looked for with memchr, which goes
// through the block many times faster than a search for the whole word.
const char *TitleIndex::findWord(const char *from, const char *end, const QByteArray &word, qsizetype pivot) const
{
    const qsizetype size = word.size();
    const char byte = word.at(pivot);
    for (const char *at = from + pivot; at < end;) {
        at = static_cast<const char *>(memchr(at, byte, size_t(end - at)));
        if (!at)
            return nullptr;
        const char *start = at - pivot;
        if (end - start >= size && memcmp(start, word.constData(), size_t(size)) == 0)
            return start;
        ++at;
    }
    return nullptr;
}

// The first limit titles that start with text, by their place in the sorted block.
QVector<int> TitleIndex::startingWith(const QByteArray &text, int limit) const
{
    const auto before = [this, &text](qsizetype start) {
        return QByteArrayView(FFolded.constData() + start, std::min(text.size(), FFolded.size() - start)) < text;
    };
    const auto first = std::partition_point(FStarts.cbegin(), FStarts.cend(), before);
    QVector<int> entries;
    for (auto it = first; it != FStarts.cend() && entries.size() < limit; ++it) {
        const int entry = int(it - FStarts.cbegin());
        if (keyEnd(entry) - *it < text.size() || memcmp(FFolded.constData() + *it, text.constData(), size_t(text.size())) != 0)
            break;
        entries.append(entry);
    }
    return entries;
}

qsizetype TitleIndex::keyEnd(int entry) const
{
    return (entry + 1 < FStarts.size() ? FStarts.at(entry + 1) : FFolded.size()) - 1;
}

// Hits come in the order of the block, most a title or two after the last: those are stepped
// to, the others searched for.
int TitleIndex::entryAt(qsizetype offset, int from) const
{
    constexpr int kSteps = 4;
    for (int step = 0; step < kSteps; ++step, ++from) {
        if (from + 1 >= FStarts.size() || FStarts.at(from + 1) > offset)
            return from;
    }
    const auto after = std::upper_bound(FStarts.cbegin() + from, FStarts.cend(), offset);
    return int(after - FStarts.cbegin()) - 1;
}

TitleQueryResult TitleIndex::find(const QString &typed, int limit) const
{
    TitleQueryResult result;
    const Query query = MakeQuery(typed);
    if (query.words.isEmpty() || isEmpty())
        return result;

    // The longest word is looked for in every title at once; each title it is found in is then
    // checked for the other words and ranked. Titles come in their order, so each rank's first
    // matches are its best.
    // The word scanned for is the one whose rarest byte is rarest (the longest of equals): few
    // titles hold it, and each of those is checked for the others.
    std::array<QVector<int>, 4> ranked;
    qsizetype scanned = 0;
    qsizetype pivot = 0;
    qint64 fewest = std::numeric_limits<qint64>::max();
    for (qsizetype w = 0; w < query.words.size(); ++w) {
        const QByteArray &word = query.words.at(w);
        for (qsizetype i = 0; i < word.size(); ++i) {
            const qint64 titles = FTitlesWithByte[uchar(word.at(i))];
            if (titles < fewest) {
                fewest = titles;
                scanned = w;
                pivot = i;
            }
        }
    }
    const QByteArray &longest = query.words.at(scanned);
    // One letter: its titles are counted already, and those that start with it stand together
    // in the sorted block; the scan ends once the other ranks have their best.
    const bool counted = query.words.size() == 1 && longest.size() == 1;
    if (counted)
        ranked[0] = startingWith(query.text, limit);
    const auto full = [&ranked, limit] {
        return ranked[1].size() >= limit && ranked[2].size() >= limit && ranked[3].size() >= limit;
    };
    const char *buffer = FFolded.constData();
    const char *end = buffer + FFolded.size();
    const char *from = buffer;
    int entry = 0;
    while (from < end && !(counted && full())) {
        const char *hit = findWord(from, end, longest, pivot);
        if (!hit)
            break;
        entry = entryAt(static_cast<const char *>(hit) - buffer, entry);
        const qsizetype start = FStarts.at(entry);
        const qsizetype size = keyEnd(entry) - start;
        from = buffer + start + size + 1;
        if (!HoldsEveryWord(buffer + start, size, query, scanned))
            continue;
        ++result.total;
        const TitleMatch::Rank rank = RankOf(buffer + start, size, query);
        if (counted && rank == TitleMatch::StartsWithText)
            continue; // found by their place
        QVector<int> &group = ranked[size_t(rank)];
        if (group.size() < limit)
            group.append(entry);
    }

    if (counted)
        result.total = int(FTitlesWithByte[uchar(longest.at(0))]);
    for (size_t rank = 0; rank < ranked.size(); ++rank) {
        for (int entry : std::as_const(ranked[rank])) {
            if (result.matches.size() == limit)
                return result;
            result.matches.append({title(entry), category(entry), TitleMatch::Rank(rank)});
        }
    }
    return result;
}

QVector<TitleEntry> ReadBaseTitles(const QString &programFolder, const std::function<bool()> &cancelled)
{
    QVector<TitleEntry> entries;
    VisitCategoryFiles(programFolder, cancelled, [&entries](const QByteArray &category, const QString &file) {
        for (const QByteArray &title : ReadCategoryTitles(file))
            entries.append({title, category});
    });
    return entries;
}
