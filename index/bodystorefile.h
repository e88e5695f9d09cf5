#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

#include <sys/stat.h>

// The files of the body store (index/bodystore.h), kept in the user's cache folder: a
// manifest naming the segments in listing order, and the segments, each holding a run of pages
// of one part of the page set with their bodies. The store is only a copy of what the base
// holds, so its files are checked when read and anything that does not check out is made again.
//
// A segment file: a header, a table of one entry per page, the pages' paths (relative to the
// pages folder, the bytes of their names on disk, '/' between names), a table of the blocks of
// bodies, then the blocks: the bodies one after another, in listing order, cut into runs of
// whole bodies of about kBodyBlockBytes, each run compressed on its own (an LZ4 block, with a
// hash of its stored bytes), so that a search reads and unpacks one block at a time and a page through the index
// costs one block. For the stores of the largest bases an index of the byte trigrams of the
// bodies follows. All numbers in the byte order of the machine that made it; the offsets of the
// table of pages are those of the bodies unpacked.
//
// The index: a top directory (the first trigram of every block of kIndexBlock directory
// entries), the directory (every trigram of the bodies, in order, with where its postings lie
// and how many pages they name), the pages read anew at every search (StoredPageFlag::Live),
// then the postings: for each trigram the pages whose body holds it, as rising differences in
// variable-length bytes. Trigrams holding a line end are left out: no phrase that can match
// holds one.

// What tells whether a page changed since it was stored: its inode, size and times (the change
// time moves with every write and every rename over it).
struct PageIdentity
{
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const PageIdentity &other) const
    {
        return inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
               && changedNs == other.changedNs;
    }
    bool operator!=(const PageIdentity &other) const { return !(*this == other); }
};
PageIdentity IdentityOf(const struct stat &status);

namespace StoredPageFlag {
// The page is searched by reading it, not from the store: a link, a file that is no page, a
// page that could not be read. Its body is not stored.
constexpr quint16 Live = 1;
// Its times were so close to the moment it was read that a change right after might not show
// in them (their steps are coarse on many file systems): it is read again at the next check.
constexpr quint16 Unsettled = 2;
// The page has more names than this one (hard links): a write through another name, perhaps
// outside the base, sends no notice for this one, so its identity is compared before every
// search.
constexpr quint16 Linked = 4;
} // namespace StoredPageFlag

// A fast 64-bit hash of bytes, for telling a torn or foreign file from the one written.
quint64 StoreHash(const char *data, qsizetype size, quint64 seed = 0);

struct SegmentHeader
{
    char magic[8];
    quint32 version;
    quint32 pages;
    quint64 pathBytes;
    quint64 bodyBytes; // of the blocks as stored
    quint64 tableHash; // of the table, the paths and the table of blocks
    quint64 bodyHash;  // of the blocks as stored
    quint64 indexBytes; // 0 without an index
    quint64 indexHash;
    quint32 topCount;
    quint32 directoryCount;
    quint32 liveCount; // pages read anew at every search (StoredPageFlag::Live)
    quint32 pairsHash; // of the byte pairs' bitmap, cut to 32 bits
    quint64 rawBodyBytes; // of the bodies unpacked
    quint32 blockCount;
    quint32 unused;
};
static_assert(sizeof(SegmentHeader) == 96);

// A run of whole bodies, compressed together.
struct BodyBlock
{
    quint32 firstPage;
    quint32 pages;
    quint32 rawOffset; // where its first body begins in the bodies unpacked
    quint32 rawSize;
    quint32 storedOffset; // from the start of the blocks
    quint32 storedSize;   // 0 when it holds no byte
    quint64 storedHash; // of its stored bytes
};
static_assert(sizeof(BodyBlock) == 32);

// Bodies are cut into blocks of about this size unpacked (a larger body makes a block alone).
constexpr qsizetype kBodyBlockBytes = 128 * 1024;

// Unpacks one block as stored into raw (resized to the block's unpacked size): false when the
// bytes are not the block written (torn, or another file's).
bool UnpackBlock(const BodyBlock &block, const char *stored, QByteArray &raw);

// At the end of every segment: one bit for each pair of bytes, set when the pair stands
// anywhere in the bodies. A phrase one of whose pairs is missing is in none of the segment's
// bodies, so the search passes the segment by without reading it: most segments for a rare
// phrase, of two bytes too, where the trigram index has nothing to say.
constexpr qsizetype kPairsBytes = 65536 / 8;
// Whether every pair of adjacent bytes of phrase has its bit set in pairs.
bool PairsMayHold(const char *pairs, const QByteArray &phrase);

struct TrigramEntry
{
    quint32 trigram;
    quint32 postingsOffset; // from the start of the postings
    quint32 postingsBytes;
    quint32 pages;
};
static_assert(sizeof(TrigramEntry) == 16);

// Directory entries a top directory entry stands for.
constexpr quint32 kIndexBlock = 128;

// Every trigram of text that holds no line end, each once, in order: "abcd" -> "abc", "bcd".
void TrigramsOf(const char *data, qsizetype size, std::vector<quint32> &trigrams);

// Appends n as variable-length bytes (seven bits a byte, the high bit set on all but the last);
// ReadVarint takes it back, false past end.
void AppendVarint(QByteArray &bytes, quint32 n);
bool ReadVarint(const char *&at, const char *end, quint32 &n);

struct SegmentEntry
{
    quint32 pathOffset;
    quint16 pathSize;
    quint16 flags;
    quint32 bodyOffset;
    quint32 bodySize;
    quint64 inode;
    qint64 size;
    qint64 modifiedNs;
    qint64 changedNs;

    PageIdentity identity() const { return {inode, size, modifiedNs, changedNs}; }
};
static_assert(sizeof(SegmentEntry) == 48);

// Collects pages, in listing order, into the bytes of one segment file.
class SegmentWriter
{
public:
    void add(const QByteArray &path, const PageIdentity &identity, quint16 flags, const char *body,
             qsizetype bodySize);
    qsizetype pages() const { return qsizetype(FEntries.size()); }
    qsizetype bodyBytes() const { return FBodies.size(); }  // unpacked
    const QByteArray &firstPath() const { return FFirst; }
    const QByteArray &lastPath() const { return FLast; }
    // Calls seen(path, entry) for every page held, in order.
    template <typename Seen> void forEach(Seen seen) const
    {
        for (const SegmentEntry &entry : FEntries)
            seen(FPaths.mid(entry.pathOffset, entry.pathSize), entry);
    }
    // With an index of the bodies' trigrams.
    void setIndexed(bool indexed) { FIndexed = indexed; }
    QByteArray fileBytes(quint64 &tableHash, quint64 &bodyHash, quint64 &indexHash) const;

private:
    QByteArray indexBytes(quint32 &topCount, quint32 &directoryCount, quint32 &liveCount) const;
    QByteArray packedBodies(std::vector<BodyBlock> &blocks) const;

    bool FIndexed = false;
    std::vector<SegmentEntry> FEntries;
    QByteArray FPaths;
    QByteArray FBodies;
    QByteArray FFirst;
    QByteArray FLast;
};

// The bytes of a segment file, checked: the whole file, or only its head (header, table, paths
// and the table of blocks) when the bodies are read a block at a time from the file.
class SegmentView
{
public:

    // The size of the head of a segment whose header is given; 0 when it is no header of this
    // version.
    static qsizetype headSize(const char *data, qsizetype size);
    // False when the bytes are not a whole segment (or with headOnly, a whole head) of this
    // version with the table hash given.
    bool parse(const QByteArray &bytes, quint64 tableHash, bool headOnly = false);
    // Whole files only: the blocks are as written with bodyHash.
    bool bodiesIntact(quint64 bodyHash) const;
    // Whole files only: unpacks every block, for body(); false when one does not unpack.
    bool unpackBodies();
    // Whole files only: the index is whole, as written with indexHash (or there is none).
    bool indexIntact(quint64 indexHash) const;
    bool indexed() const { return FIndexBytes > 0; }
    // Whole files only: the bitmap of byte pairs is whole, as written.
    bool pairsIntact() const;

    qsizetype pages() const { return FPages; }
    const SegmentEntry &entry(qsizetype i) const { return FTable[i]; }
    QByteArray path(qsizetype i) const;
    // Where the blocks begin in the file; they follow one another in listing order.
    qsizetype blocksOffset() const { return FHeadSize; }
    qsizetype blocks() const { return FBlockCount; }
    const BodyBlock &block(qsizetype i) const { return FBlocks[i]; }
    qsizetype bodyBytes() const { return FRawBodyBytes; } // unpacked
    // After unpackBodies().
    const char *body(qsizetype i) const { return FUnpacked.constData() + FTable[i].bodyOffset; }

private:
    QByteArray FBytes;
    const SegmentEntry *FTable = nullptr;
    const char *FPaths = nullptr;
    const BodyBlock *FBlocks = nullptr;
    const char *FBodies = nullptr; // the blocks as stored
    QByteArray FUnpacked;
    qsizetype FPages = 0;
    qsizetype FPathBytes = 0;
    qsizetype FBodyBytes = 0; // stored
    qsizetype FRawBodyBytes = 0;
    qsizetype FBlockCount = 0;
    qsizetype FHeadSize = 0;
    qsizetype FIndexBytes = 0;
    quint64 FIndexHash = 0;
    quint32 FPairsHash = 0;
};

struct SegmentRecord
{
    quint64 id = 0;
    quint32 pages = 0;
    quint64 fileSize = 0;
    quint64 bodyBytes = 0;
    quint64 tableHash = 0;
    quint64 bodyHash = 0;
    quint64 indexHash = 0;
    QByteArray firstPath;
    QByteArray lastPath;
};

struct ManifestData
{
    // The pages folder the store was made from: its path with every link followed, and its
    // device and inode, so that another base at the same path is told apart.
    QByteArray pagesFolder;
    quint64 device = 0;
    quint64 inode = 0;
    quint64 nextSegmentId = 1;
    // Segments carry an index of their bodies' trigrams.
    bool indexed = false;
    std::vector<SegmentRecord> segments;
};

QByteArray EncodeManifest(const ManifestData &manifest);
// False when the bytes are not a whole manifest of this version.
bool DecodeManifest(const QByteArray &bytes, ManifestData &manifest);

// "00000000000000a3.seg"
QByteArray SegmentFileName(quint64 id);
