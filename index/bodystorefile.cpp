/*
 * Turns the store's segments and its manifest into bytes and reads them back, checking them on the
 * way. A segment is gathered page by page in SegmentWriter, whose fileBytes() lays out header,
 * page table, paths, block list, packed bodies, index (when there is one) and a bitmap of byte
 * pairs, in that order. SegmentView::parse() checks the header, the table's hash and the layout;
 * bodies, index and pairs have checks of their own, so that a caller can read the head alone.
 * Numbers and structs are written as they lie in memory, so writer and reader must agree on types,
 * order and byte order.
 */
#include "index/bodystorefile.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr char kSegmentMagic[8] = {'M', 'b', 'S', 't', 'S', 'e', 'g', '\0'};
constexpr char kManifestMagic[8] = {'M', 'b', 'S', 't', 'M', 'a', 'n', '\0'};
// Goes up whenever the files, or what a body is, change: a store of another version is made anew.
constexpr quint32 kStoreVersion = 4;

// Widened before the multiplication, so the product is taken in 64 bits: 2 s and 5 ns give
// 2000000005.
qint64 Nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// bits must be from 1 to 63: with 0 the right shift would be by 64, which C++ leaves undefined.
quint64 Rotated(quint64 value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// Both are odd, so multiplying by them modulo 2^64 maps no two values to one. Every stored hash
// depends on them: changing one calls for a new kStoreVersion.
constexpr quint64 kMultiplier1 = 0x9E3779B97F4A7C15ull;
constexpr quint64 kMultiplier2 = 0xC2B2AE3D27D4EB4Full;

// A multiplication carries bits only upwards; the shifts bring the high bits back down. Each step
// can be undone, so different inputs stay different.
quint64 Mixed(quint64 hash)
{
    hash ^= hash >> 33;
    hash *= kMultiplier2;
    hash ^= hash >> 29;
    return hash;
}

// Appends numbers and byte strings to a manifest; Reader takes them back, failing on short input.
class Writer
{
public:
    // The type at the call sets how many bytes are written, and nothing marks it in the output:
    // Reader has to ask for the same types in the same order.
    template <typename T> void put(T value) { FBytes.append(reinterpret_cast<const char *>(&value), sizeof value); }
    void putBytes(const QByteArray &bytes)
    {
        put(quint32(bytes.size()));
        FBytes.append(bytes);
    }
    QByteArray &bytes() { return FBytes; }

private:
    QByteArray FBytes;
};

class Reader
{
public:
    Reader(const char *data, qsizetype size) : FData(data), FSize(size) {}
    // What is left is compared with what is needed, before anything is copied: on short input both
    // value and position stay as they were. memcpy is used because a number may lie at any
    // address.
    template <typename T> bool get(T &value)
    {
        if (FSize - FPos < qsizetype(sizeof value))
            return false;
        std::memcpy(&value, FData + FPos, sizeof value);
        FPos += qsizetype(sizeof value);
        return true;
    }
    bool getBytes(QByteArray &bytes)
    {
        quint32 size = 0;
        // The length is held against what is left before any memory is taken for it. On failure
        // here the position may already be past the length, so the caller has to stop reading.
        if (!get(size) || FSize - FPos < qsizetype(size))
            return false;
        bytes = QByteArray(FData + FPos, qsizetype(size));
        FPos += qsizetype(size);
        return true;
    }
    bool getMagic(const char (&magic)[8])
    {
        if (FSize - FPos < 8 || std::memcmp(FData + FPos, magic, 8) != 0)
            return false;
        FPos += 8;
        return true;
    }
    bool atEnd() const { return FPos == FSize; }

private:
    const char *FData;
    qsizetype FSize;
    qsizetype FPos = 0;
};

} // namespace

// Gives each trigram once, in rising order, its first byte highest: "abc" becomes 0x616263. Fewer
// than three bytes give none, and what the vector held before is dropped.
void TrigramsOf(const char *data, qsizetype size, std::vector<quint32> &trigrams)
{
    trigrams.clear();
    for (qsizetype i = 0; i + 3 <= size; ++i) {
        const uchar a = uchar(data[i]);
        const uchar b = uchar(data[i + 1]);
        const uchar c = uchar(data[i + 2]);
        if (c == '\r' || c == '\n') {
            // With the loop's own step this moves on by three, to the byte after the break: in
            // "ab\ncde" i goes from 0 to 3, where "cde" is next.
            i += 2; // no trigram holds it
            continue;
        }
        // Met only at the start of the data or just after a skipped break, as in "\r\n": elsewhere
        // a break is first seen as c.
        if (a == '\r' || a == '\n' || b == '\r' || b == '\n')
            continue;
        trigrams.push_back(quint32(a) << 16 | quint32(b) << 8 | c);
    }
    // A page must give each trigram once, or the page lists of the index would hold a gap of 0 and
    // count the page twice.
    std::sort(trigrams.begin(), trigrams.end());
    trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
}

// Seven bits a byte, the lowest first, the high bit set while more follow: 300 is written as AC
// 02, and numbers below 128 take one byte.
void AppendVarint(QByteArray &bytes, quint32 n)
{
    while (n >= 0x80) {
        bytes.append(char(n | 0x80));
        n >>= 7;
    }
    bytes.append(char(n));
}

// Moves at past the bytes it reads. False when the input ends inside a number or the fifth byte
// still says that more follow; n then holds only a part.
bool ReadVarint(const char *&at, const char *end, quint32 &n)
{
    n = 0;
    for (int shift = 0; at < end && shift < 35; shift += 7) {
        const uchar byte = uchar(*at++);
        n |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The change time is kept beside the modification time because a program can set the latter back,
// while the system moves the former on by itself.
PageIdentity IdentityOf(const struct stat &status)
{
    return {quint64(status.st_ino), qint64(status.st_size), Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

// Eight bytes at a time, four lanes side by side.
quint64 StoreHash(const char *data, qsizetype size, quint64 seed)
{
    // The lanes start apart, so equal words in different lanes leave different traces. The seed
    // reaches the result through them even when the input is shorter than 32 bytes and no lane is
    // stepped.
    quint64 lanes[4] = {seed ^ kMultiplier1, seed + kMultiplier2, Rotated(seed, 17), ~seed};
    qsizetype i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            quint64 word;
            std::memcpy(&word, data + i + 8 * lane, 8);
            lanes[lane] = Rotated(lanes[lane] ^ (word * kMultiplier1), 31) * kMultiplier2;
        }
    }
    // The lanes are folded in one after another, starting from the size, so both the order of the
    // lanes and the length count.
    quint64 hash = quint64(size) * kMultiplier1;
    for (quint64 lane : lanes)
        hash = Mixed(hash ^ lane) * kMultiplier1;
    // The last 0 to 31 bytes go in singly: of 70 bytes, 64 went through the lanes and 6 are taken
    // here.
    for (; i < size; ++i)
        hash = (hash ^ uchar(data[i])) * kMultiplier2;
    return Mixed(hash);
}

// Pages must come in listing order: a page's number is its place in the table, and the first and
// last paths are those of the first and last call. A path's length has to fit 16 bits, and the
// offsets of paths and bodies 32. Offsets are taken before appending, which puts the bodies end to
// end as parse() demands.
void SegmentWriter::add(const QByteArray &path, const PageIdentity &identity, quint16 flags, const char *body,
                        qsizetype bodySize)
{
    // Zeroed first, since entries are written and hashed as raw bytes: a field not set below must
    // not hold a chance value.
    SegmentEntry entry{};
    entry.pathOffset = quint32(FPaths.size());
    entry.pathSize = quint16(path.size());
    entry.flags = flags;
    entry.bodyOffset = quint32(FBodies.size());
    entry.bodySize = quint32(bodySize);
    entry.inode = identity.inode;
    entry.size = identity.size;
    entry.modifiedNs = identity.modifiedNs;
    entry.changedNs = identity.changedNs;
    FEntries.push_back(entry);
    FPaths.append(path);
    FBodies.append(body, bodySize);
    if (FEntries.size() == 1)
        FFirst = path;
    FLast = path;
}

namespace {

// Sorts (trigram, page) pairs by trigram, pages staying in their order: three passes of a
// counting sort over the trigram's bytes.
void SortByTrigram(std::vector<quint64> &pairs)
{
    std::vector<quint64> other(pairs.size());
    // The trigram fills bits 32 to 55. Its lowest byte is sorted first and its highest last; as
    // each pass keeps the order of equals, the last pass leaves whole trigrams in order.
    for (int shift = 32; shift < 56; shift += 8) {
        // Byte v is counted at v + 1, so that after the running sum counts[v] is the first place
        // for v. For bytes 5, 5, 7 the fives start at 0 and the seven goes to 2.
        size_t counts[257] = {};
        for (const quint64 pair : pairs)
            ++counts[((pair >> shift) & 0xFF) + 1];
        for (int i = 0; i < 256; ++i)
            counts[i + 1] += counts[i];
        for (const quint64 pair : pairs)
            other[counts[(pair >> shift) & 0xFF]++] = pair;
        pairs.swap(other);
    }
}

} // namespace

// The result holds, in order, the first trigram of every block of kIndexBlock directory entries,
// the directory, the numbers of the live pages and the page lists. The three counts let a reader
// work out where each part starts.
QByteArray SegmentWriter::indexBytes(quint32 &topCount, quint32 &directoryCount, quint32 &liveCount) const
{
    std::vector<quint64> pairs; // trigram << 32 | page
    std::vector<quint32> trigrams;
    std::vector<quint32> live;
    for (size_t page = 0; page < FEntries.size(); ++page) {
        const SegmentEntry &entry = FEntries[page];
        if (entry.flags & StoredPageFlag::Live) {
            // A live page gives no trigrams, so no page list can name it; it is listed apart
            // instead.
            live.push_back(quint32(page));
            continue;
        }
        TrigramsOf(FBodies.constData() + entry.bodyOffset, entry.bodySize, trigrams);
        for (const quint32 trigram : trigrams)
            pairs.push_back(quint64(trigram) << 32 | page);
    }
    SortByTrigram(pairs);
    std::vector<TrigramEntry> directory;
    QByteArray postings;
    for (size_t i = 0; i < pairs.size();) {
        // The offset counts from the start of the page lists, not of the index or the file.
        TrigramEntry entry{quint32(pairs[i] >> 32), quint32(postings.size()), 0, 0};
        quint32 last = 0;
        for (; i < pairs.size() && quint32(pairs[i] >> 32) == entry.trigram; ++i) {
            const quint32 page = quint32(pairs[i]);
            // The first page is written whole, the others as the gap from the one before: pages 5,
            // 9 and 300 become 5, 4 and 291, in four bytes. This needs the pages in rising order,
            // which the sort keeps.
            AppendVarint(postings, entry.pages == 0 ? page : page - last);
            last = page;
            ++entry.pages;
        }
        entry.postingsBytes = quint32(postings.size()) - entry.postingsOffset;
        directory.push_back(entry);
    }
    QByteArray bytes;
    for (size_t i = 0; i < directory.size(); i += kIndexBlock)
        bytes.append(reinterpret_cast<const char *>(&directory[i].trigram), sizeof(quint32));
    bytes.append(reinterpret_cast<const char *>(directory.data()), qsizetype(directory.size() * sizeof(TrigramEntry)));
    bytes.append(reinterpret_cast<const char *>(live.data()), qsizetype(live.size() * sizeof(quint32)));
    bytes.append(postings);
    // Rounded up to match the loop above, which also writes a trigram for a last block that is not
    // full.
    topCount = quint32((directory.size() + kIndexBlock - 1) / kIndexBlock);
    directoryCount = quint32(directory.size());
    liveCount = quint32(live.size());
    return bytes;
}

// The bodies cut into blocks of whole bodies, each packed on its own. LZ4 unpacks pages at
// about 4 GB/s a core, twice zstd's speed, which a phrase on every page pays block by block;
// zstd would pack them a third smaller.
QByteArray SegmentWriter::packedBodies(std::vector<BodyBlock> &blocks) const
{
    QByteArray stored;
    for (size_t first = 0; first < FEntries.size();) {
        BodyBlock block{quint32(first), 0, FEntries[first].bodyOffset, 0, quint32(stored.size()), 0, 0};
        size_t last = first;
        // The first body with any bytes is taken whatever its size, so a body over the limit still
        // gets a block and each round takes at least one page. Without that the outer loop would
        // not end.
        while (last < FEntries.size()
               && (block.rawSize == 0 || qsizetype(block.rawSize) + FEntries[last].bodySize <= kBodyBlockBytes))
            block.rawSize += FEntries[last++].bodySize;
        block.pages = quint32(last - first);
        // A block of empty bodies only stores nothing and keeps size and hash 0, which
        // UnpackBlock() accepts.
        if (block.rawSize > 0) {
            const qsizetype at = stored.size();
            // Packing can make bytes that do not compress larger, so room is made for LZ4's worst
            // case and cut back to what was used.
            stored.resize(at + LZ4_compressBound(int(block.rawSize)));
            const int packed = LZ4_compress_default(FBodies.constData() + block.rawOffset, stored.data() + at,
                                                    int(block.rawSize), int(stored.size() - at));
            if (packed <= 0)
                throw std::bad_alloc();
            stored.resize(at + packed);
            block.storedSize = quint32(packed);
            // A hash for each block lets one block be checked and unpacked without reading the
            // others.
            block.storedHash = StoreHash(stored.constData() + at, packed);
        }
        blocks.push_back(block);
        first = last;
    }
    return stored;
}

QByteArray SegmentWriter::fileBytes(quint64 &tableHash, quint64 &bodyHash, quint64 &indexHash) const
{
    std::vector<BodyBlock> blocks;
    const QByteArray stored = packedBodies(blocks);
    SegmentHeader header{};
    std::memcpy(header.magic, kSegmentMagic, sizeof header.magic);
    header.version = kStoreVersion;
    header.pages = quint32(FEntries.size());
    header.pathBytes = quint64(FPaths.size());
    header.bodyBytes = quint64(stored.size());
    header.rawBodyBytes = quint64(FBodies.size());
    header.blockCount = quint32(blocks.size());
    const qsizetype tableBytes = qsizetype(FEntries.size() * sizeof(SegmentEntry));
    const qsizetype blockBytes = qsizetype(blocks.size() * sizeof(BodyBlock));
    QByteArray bytes;
    bytes.reserve(qsizetype(sizeof header) + tableBytes + FPaths.size() + blockBytes + stored.size() + kPairsBytes);
    // Written now to hold its place; the hashes and counts known only later are filled in at the
    // end.
    bytes.append(reinterpret_cast<const char *>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char *>(FEntries.data()), tableBytes);
    bytes.append(FPaths);
    bytes.append(reinterpret_cast<const char *>(blocks.data()), blockBytes);
    // Covers table, paths and block list, but not the header. It must be taken before the bodies
    // are appended, as parse() hashes just this stretch.
    tableHash = StoreHash(bytes.constData() + sizeof header, bytes.size() - qsizetype(sizeof header));
    bodyHash = StoreHash(stored.constData(), stored.size());
    bytes.append(stored);
    indexHash = 0;
    quint32 topCount = 0;
    quint32 directoryCount = 0;
    quint32 liveCount = 0;
    quint64 indexSize = 0;
    if (FIndexed) {
        const QByteArray index = indexBytes(topCount, directoryCount, liveCount);
        indexHash = StoreHash(index.constData(), index.size());
        indexSize = quint64(index.size());
        bytes.append(index);
    }
    // One bit for each of the 65536 pairs of bytes: "ab" is 0x6162, or 24930, which is bit 2 of
    // byte 3116.
    QByteArray pairs(kPairsBytes, '\0');
    auto *bits = reinterpret_cast<unsigned char *>(pairs.data());
    const auto *body = reinterpret_cast<const unsigned char *>(FBodies.constData());
    // The bodies are walked as one run, so a pair made by the end of one and the start of the next
    // is set too. Such a bit can cost a needless search, never a missed page.
    for (qsizetype i = 0; i + 1 < FBodies.size(); ++i) {
        const unsigned pair = unsigned(body[i]) << 8 | body[i + 1];
        bits[pair >> 3] |= static_cast<unsigned char>(1u << (pair & 7));
    }
    bytes.append(pairs);
    quint32 live = 0;
    for (const SegmentEntry &entry : FEntries)
        live += (entry.flags & StoredPageFlag::Live) ? 1 : 0;
    // Taken only after the last append, since an append may move the buffer.
    SegmentHeader *written = reinterpret_cast<SegmentHeader *>(bytes.data());
    written->pairsHash = quint32(StoreHash(pairs.constData(), pairs.size()));
    written->tableHash = tableHash;
    written->bodyHash = bodyHash;
    written->indexBytes = indexSize;
    written->indexHash = indexHash;
    written->topCount = topCount;
    written->directoryCount = directoryCount;
    // Without an index indexBytes() did not run and liveCount is still 0, so the count made from
    // the flags is used.
    written->liveCount = FIndexed ? liveCount : live;
    return bytes;
}

// False when the block is not as it was written; what raw holds then is not to be used.
bool UnpackBlock(const BodyBlock &block, const char *stored, QByteArray &raw)
{
    raw.resize(qsizetype(block.rawSize));
    if (block.rawSize == 0)
        return block.storedSize == 0;
    // A size LZ4 could not have produced is refused before that many bytes are hashed, and the
    // hash is checked before anything is unpacked.
    if (block.storedSize > quint32(LZ4_compressBound(int(block.rawSize)))
        || StoreHash(stored, block.storedSize) != block.storedHash)
        return false;
    return LZ4_decompress_safe(stored, raw.data(), int(block.storedSize), int(block.rawSize)) == int(block.rawSize);
}

// Needs only the header's bytes, so a caller can learn from them how much to read for a head. 0
// means that this is no segment of this version.
qsizetype SegmentView::headSize(const char *data, qsizetype size)
{
    SegmentHeader header;
    if (size < qsizetype(sizeof header))
        return 0;
    std::memcpy(&header, data, sizeof header);
    // The limits also keep the sums made here and in parse() far from overflowing 64 bits.
    if (std::memcmp(header.magic, kSegmentMagic, sizeof header.magic) != 0 || header.version != kStoreVersion
        || header.pathBytes > (quint64(1) << 40) || header.bodyBytes > (quint64(1) << 31)
        || header.rawBodyBytes > (quint64(1) << 31) || header.indexBytes > (quint64(1) << 40))
        return 0;
    return qsizetype(sizeof header + header.pages * sizeof(SegmentEntry) + header.pathBytes
                     + header.blockCount * sizeof(BodyBlock));
}

// tableHash is the hash the caller expects: a file sound in itself but not the one meant is
// refused. After false the view may be half filled and must not be used.
bool SegmentView::parse(const QByteArray &bytes, quint64 tableHash, bool headOnly)
{
    FHeadSize = headSize(bytes.constData(), bytes.size());
    if (FHeadSize == 0)
        return false;
    SegmentHeader header;
    std::memcpy(&header, bytes.constData(), sizeof header);
    const qsizetype whole = FHeadSize + qsizetype(header.bodyBytes) + qsizetype(header.indexBytes) + kPairsBytes;
    if (bytes.size() != (headOnly ? FHeadSize : whole) || header.tableHash != tableHash
        || StoreHash(bytes.constData() + sizeof header, FHeadSize - qsizetype(sizeof header)) != tableHash)
        return false;
    // Every pointer set below points into FBytes, so the view has to hold the bytes first and
    // leave them unchanged.
    FBytes = bytes;
    FUnpacked.clear();
    FPages = qsizetype(header.pages);
    FPathBytes = qsizetype(header.pathBytes);
    FBodyBytes = qsizetype(header.bodyBytes);
    FRawBodyBytes = qsizetype(header.rawBodyBytes);
    FBlockCount = qsizetype(header.blockCount);
    FIndexBytes = qsizetype(header.indexBytes);
    FIndexHash = header.indexHash;
    FPairsHash = header.pairsHash;
    FTable = reinterpret_cast<const SegmentEntry *>(FBytes.constData() + sizeof header);
    FPaths = FBytes.constData() + sizeof header + FPages * qsizetype(sizeof(SegmentEntry));
    FBlocks = reinterpret_cast<const BodyBlock *>(FPaths + FPathBytes);
    // With the head alone there are no bodies; the null makes unpackBodies() and the three intact
    // checks answer false.
    FBodies = headOnly ? nullptr : FBytes.constData() + FHeadSize;
    // Every entry must lie inside the file, the bodies one after another: the search maps a
    // place in the bodies to its page by their order. The blocks likewise cover the pages and
    // the bodies in order.
    quint64 bodyEnd = 0;
    for (qsizetype i = 0; i < FPages; ++i) {
        const SegmentEntry &e = FTable[i];
        if (quint64(e.pathOffset) + e.pathSize > quint64(FPathBytes) || e.bodyOffset != bodyEnd)
            return false;
        bodyEnd += e.bodySize;
    }
    if (bodyEnd != quint64(FRawBodyBytes))
        return false;
    quint64 page = 0;
    quint64 storedEnd = 0;
    for (qsizetype i = 0; i < FBlockCount; ++i) {
        const BodyBlock &b = FBlocks[i];
        // The order of these tests matters: only once the block is known to hold a page and to end
        // within the table may FTable[page], and the block's last entry below, be read.
        if (b.firstPage != page || b.pages == 0 || page + b.pages > quint64(FPages) || b.storedOffset != storedEnd
            || b.rawOffset != FTable[page].bodyOffset)
            return false;
        const SegmentEntry &last = FTable[page + b.pages - 1];
        if (quint64(last.bodyOffset) + last.bodySize - b.rawOffset != b.rawSize)
            return false;
        page += b.pages;
        storedEnd += b.storedSize;
    }
    return page == quint64(FPages) && storedEnd == quint64(FBodyBytes);
}

// Needs a parse() that succeeded: it proved that the blocks cover the bodies without gaps, so each
// copy lands inside FUnpacked and together they fill it.
bool SegmentView::unpackBodies()
{
    if (!FBodies)
        return false;
    FUnpacked.resize(FRawBodyBytes);
    QByteArray raw;
    for (qsizetype i = 0; i < FBlockCount; ++i) {
        if (!UnpackBlock(FBlocks[i], FBodies + FBlocks[i].storedOffset, raw))
            return false;
        std::memcpy(FUnpacked.data() + FBlocks[i].rawOffset, raw.constData(), size_t(raw.size()));
    }
    return true;
}

// Hashes the bodies as stored, still packed; parse() leaves them unchecked.
bool SegmentView::bodiesIntact(quint64 bodyHash) const
{
    return FBodies && StoreHash(FBodies, FBodyBytes) == bodyHash;
}

// A segment without an index has the hash 0, and passes only when the caller expects 0 as well.
bool SegmentView::indexIntact(quint64 indexHash) const
{
    return FBodies && FIndexHash == indexHash
           && (FIndexBytes == 0 || StoreHash(FBodies + FBodyBytes, FIndexBytes) == indexHash);
}

// The bitmap follows the index. The header keeps only the low 32 bits of its hash, so the hash is
// cut the same way here.
bool SegmentView::pairsIntact() const
{
    return FBodies && quint32(StoreHash(FBodies + FBodyBytes + FIndexBytes, kPairsBytes)) == FPairsHash;
}

// False means that the phrase is in none of the bodies; true only that it may be, as "ab" and "bc"
// can stand in different places without "abc". A phrase of fewer than two bytes has no pair and
// gives true.
bool PairsMayHold(const char *pairs, const QByteArray &phrase)
{
    const auto *bits = reinterpret_cast<const unsigned char *>(pairs);
    for (qsizetype i = 0; i + 1 < phrase.size(); ++i) {
        const unsigned pair = unsigned(static_cast<unsigned char>(phrase[i])) << 8 | static_cast<unsigned char>(phrase[i + 1]);
        if (!(bits[pair >> 3] & (1u << (pair & 7))))
            return false;
    }
    return true;
}

QByteArray SegmentView::path(qsizetype i) const
{
    return QByteArray(FPaths + FTable[i].pathOffset, FTable[i].pathSize);
}

// The fields have to be written in the order and with the types DecodeManifest() reads; a change
// to either needs a new kStoreVersion.
QByteArray EncodeManifest(const ManifestData &manifest)
{
    Writer out;
    out.bytes().append(kManifestMagic, sizeof kManifestMagic);
    out.put(kStoreVersion);
    out.putBytes(manifest.pagesFolder);
    out.put(manifest.device);
    out.put(manifest.inode);
    out.put(manifest.nextSegmentId);
    out.put(quint8(manifest.indexed ? 1 : 0));
    out.put(quint32(manifest.segments.size()));
    for (const SegmentRecord &segment : manifest.segments) {
        out.put(segment.id);
        out.put(segment.pages);
        out.put(segment.fileSize);
        out.put(segment.bodyBytes);
        out.put(segment.tableHash);
        out.put(segment.bodyHash);
        out.put(segment.indexHash);
        out.putBytes(segment.firstPath);
        out.putBytes(segment.lastPath);
    }
    // The hash covers everything before it and comes last, where DecodeManifest() looks for it
    // before reading anything else.
    out.put(StoreHash(out.bytes().constData(), out.bytes().size()));
    return out.bytes();
}

// After false the manifest may be partly filled and is not to be used.
bool DecodeManifest(const QByteArray &bytes, ManifestData &manifest)
{
    if (bytes.size() < 8)
        return false;
    quint64 hash = 0;
    std::memcpy(&hash, bytes.constData() + bytes.size() - 8, 8);
    if (StoreHash(bytes.constData(), bytes.size() - 8) != hash)
        return false;
    Reader in(bytes.constData(), bytes.size() - 8);
    quint32 version = 0;
    quint32 count = 0;
    // The version is read before the other fields, as their layout holds for this version alone.
    if (!in.getMagic(kManifestMagic) || !in.get(version) || version != kStoreVersion
        || !in.getBytes(manifest.pagesFolder) || !in.get(manifest.device) || !in.get(manifest.inode)
        || !in.get(manifest.nextSegmentId))
        return false;
    quint8 indexed = 0;
    if (!in.get(indexed) || indexed > 1 || !in.get(count))
        return false;
    manifest.indexed = indexed == 1;
    manifest.segments.clear();
    // No room is set aside for count records: a count that is too high just runs into the end of
    // the input and fails.
    for (quint32 i = 0; i < count; ++i) {
        SegmentRecord segment;
        if (!in.get(segment.id) || !in.get(segment.pages) || !in.get(segment.fileSize) || !in.get(segment.bodyBytes)
            || !in.get(segment.tableHash) || !in.get(segment.bodyHash) || !in.get(segment.indexHash)
            || !in.getBytes(segment.firstPath)
            || !in.getBytes(segment.lastPath))
            return false;
        manifest.segments.push_back(std::move(segment));
    }
    // Bytes left over mean that the count and the contents disagree, so they fail the manifest
    // too.
    return in.atEnd();
}

// Sixteen hex digits hold any 64-bit id, so all names are equally long and sort in the order of
// their ids: 255 gives 00000000000000ff.seg.
QByteArray SegmentFileName(quint64 id)
{
    return QByteArray::number(id, 16).rightJustified(16, '0') + ".seg";
}
