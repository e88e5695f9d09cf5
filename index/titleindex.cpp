/*
 * Answers what a reader types with the titles that hold every typed word, best rank first. Titles
 * are folded to small letters, sorted, and laid end to end in one buffer, so that a single
 * substring search runs over all of them; a hit's offset is turned back into an entry through the
 * list of starts. Entries, starts and buffer share one order: layOut builds it, add keeps it, and
 * find relies on it both for the lookup and for the order of rows within a rank. Query text goes
 * through the same folding as the titles, so the two compare byte for byte.
 */
#include "index/titleindex.h"

#include "format/categoryfile.h"
#include "basefs/codepage.h"

#include <algorithm>
#include <array>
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
        // A byte whose small form is not exactly one byte of the code page stays as it is, so
        // folding never changes the length of a title.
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
    // Without the cast to uchar, letters above 127 would give a negative index where char is
    // signed.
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
        // Goes on one byte after the hit, not after the word, so overlapping occurrences are tried
        // too: "an" in "pan an" is refused at 1, after the "p", and accepted at 4.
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
        // A repeated word is dropped here, as one check is enough, but kept in typed, where the
        // position of each word counts.
        if (!word.isEmpty() && !query.words.contains(word))
            query.words.append(word);
        if (!word.isEmpty())
            query.typed.append(word);
    }
    // find searches the whole buffer for the first word only; a long one tends to hit fewer
    // titles, which leaves fewer to check.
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
        // The size is compared first because the next title follows in the same buffer and must
        // not be read as part of this one.
        if (size - at < word.size() || memcmp(title + at, word.constData(), size_t(word.size())) != 0)
            return false;
        // Passes over the rest of the title's word, so that the next typed word meets the next
        // title word: with "съемн пан" and "съемная панель", at goes from 0 to 7, then to 8, where
        // "панель" starts.
        while (at < size && tables.wordByte[uchar(title[at])])
            ++at;
    }
    return true;
}

// Tries the ranks from strictest to loosest. Anywhere is given without a check, so the caller must
// already know that the title holds every word. For "пан", "панель" starts with the text, "съемная
// панель" has it at a word start, and "компания" has it anywhere.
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

bool HoldsEveryWord(const char *title, qsizetype size, const Query &query)
{
    // Starts at 1: find came to this title through a hit of word 0.
    for (qsizetype i = 1; i < query.words.size(); ++i) {
        if (!Holds(title, size, query.words.at(i)))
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

TitleIndex::TitleIndex(QVector<TitleEntry> entries) : FEntries(std::move(entries))
{
    layOut();
}

void TitleIndex::layOut()
{
    QVector<QByteArray> keys;
    keys.reserve(FEntries.size());
    for (const TitleEntry &entry : std::as_const(FEntries))
        keys.append(fold(entry.title));

    // Indexes are sorted instead of entries, so keys and entries stay paired; the entries are
    // moved out only after the last comparison has read them.
    QVector<int> order(FEntries.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // add searches by this same order, folded title and then category, so the two must change
    // together.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int byTitle = keys.at(a).compare(keys.at(b));
        return byTitle != 0 ? byTitle < 0 : FEntries.at(a).category < FEntries.at(b).category;
    });

    QVector<TitleEntry> sorted;
    sorted.reserve(FEntries.size());
    qsizetype bytes = 0;
    for (const QByteArray &key : std::as_const(keys))
        bytes += key.size() + 1;
    FFolded.clear();
    FFolded.reserve(bytes);
    FStarts.clear();
    FStarts.reserve(FEntries.size());
    for (int i : std::as_const(order)) {
        sorted.append(std::move(FEntries[i]));
        // Keys "ab" and "cde" give the buffer "ab\ncde\n" and the starts 0 and 3.
        FStarts.append(FFolded.size());
        FFolded.append(keys.at(i));
        FFolded.append('\n');
    }
    FEntries = std::move(sorted);
}

// A filing adds one title while the reader waits: it is put in its place in the buffer, not
// sorted in with all the others.
void TitleIndex::add(const TitleEntry &entry)
{
    const QByteArray key = fold(entry.title);
    int low = 0;
    int high = int(FEntries.size());
    while (low < high) {
        const int middle = (low + high) / 2;
        const qsizetype start = FStarts.at(middle);
        // A view into FFolded without a copy, good only until the buffer changes; the insertion
        // comes after the loop.
        const QByteArray known = QByteArray::fromRawData(FFolded.constData() + start, keyEnd(middle) - start);
        const int byTitle = known.compare(key);
        if (byTitle < 0 || (byTitle == 0 && FEntries.at(middle).category < entry.category))
            low = middle + 1;
        else
            high = middle;
    }
    // Titles that differ only in letter case share a key and are all kept; only the same title in
    // the same category is refused. Entries before low with this key have a smaller category, so
    // none of them can be the same.
    for (int i = low; i < FEntries.size() && fold(FEntries.at(i).title) == key; ++i) {
        if (FEntries.at(i).title == entry.title && FEntries.at(i).category == entry.category)
            return;
    }

    const qsizetype at = low < FStarts.size() ? FStarts.at(low) : FFolded.size();
    FFolded.insert(at, key + '\n');
    FEntries.insert(low, entry);
    FStarts.insert(low, at);
    // Later titles moved by the new key and its line end: adding "b" to "ab" and "cde" puts it at
    // 3 and moves "cde" from 3 to 5.
    for (qsizetype i = low + 1; i < FStarts.size(); ++i)
        FStarts[i] += key.size() + 1;
}

// The offset of the line end that closes the title, which is one before the next start or, for the
// last title, before the end of the buffer.
qsizetype TitleIndex::keyEnd(int entry) const
{
    return (entry + 1 < FStarts.size() ? FStarts.at(entry + 1) : FFolded.size()) - 1;
}

int TitleIndex::entryAt(qsizetype offset) const
{
    // The entry is the last one starting at or before offset: with starts 0 and 3, offset 2 gives
    // entry 0 and offset 3 gives entry 1.
    const auto after = std::upper_bound(FStarts.cbegin(), FStarts.cend(), offset);
    return int(after - FStarts.cbegin()) - 1;
}

TitleQueryResult TitleIndex::find(const QString &typed, int limit) const
{
    TitleQueryResult result;
    const Query query = MakeQuery(typed);
    if (query.words.isEmpty() || FEntries.isEmpty())
        return result;

    // The longest word is looked for in every title at once; each title it is found in is then
    // checked for the other words and ranked. Titles come in their order, so each rank's first
    // matches are its best.
    std::array<QVector<int>, 4> ranked;
    const QByteArray &longest = query.words.first();
    const char *buffer = FFolded.constData();
    const char *end = buffer + FFolded.size();
    const char *from = buffer;
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), longest.constData(), size_t(longest.size()));
        if (!hit)
            break;
        const int entry = entryAt(static_cast<const char *>(hit) - buffer);
        const qsizetype start = FStarts.at(entry);
        const qsizetype size = keyEnd(entry) - start;
        // Leaps to the next title, so one holding the word several times is counted once.
        from = buffer + start + size + 1;
        if (!HoldsEveryWord(buffer + start, size, query))
            continue;
        // Counts past limit as well, so total can exceed the number of matches returned.
        ++result.total;
        QVector<int> &group = ranked[size_t(RankOf(buffer + start, size, query))];
        // No rank can fill more than limit rows, so further entries need not be kept.
        if (group.size() < limit)
            group.append(entry);
    }

    for (size_t rank = 0; rank < ranked.size(); ++rank) {
        for (int entry : std::as_const(ranked[rank])) {
            if (result.matches.size() == limit)
                return result;
            const TitleEntry &e = FEntries.at(entry);
            result.matches.append({e.title, e.category, TitleMatch::Rank(rank)});
        }
    }
    return result;
}

// Titles come in the order the files are visited; TitleIndex sorts them. The result itself does
// not tell whether cancelled cut the visit short.
QVector<TitleEntry> ReadBaseTitles(const QString &programFolder, const std::function<bool()> &cancelled)
{
    QVector<TitleEntry> entries;
    VisitCategoryFiles(programFolder, cancelled, [&entries](const QByteArray &category, const QString &file) {
        for (const QByteArray &title : ReadCategoryTitles(file))
            entries.append({title, category});
    });
    return entries;
}
