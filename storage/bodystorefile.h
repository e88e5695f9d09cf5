#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

#include <sys/stat.h>

// The files of the body store (storage/bodystore.h), kept in the user's cache folder: a
// manifest naming the segments in listing order, and the segments, each holding a run of pages
// of one part of the page set with their bodies. The store is only a copy of what the base
// holds, so its files are checked when read and anything that does not check out is made again.
//
// A segment file: a header, a table of one entry per page, the pages' paths (relative to the
// pages folder, the bytes of their names on disk, '/' between names), then their bodies one
// after another, in listing order. All numbers in the byte order of the machine that made it.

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
} // namespace StoredPageFlag

// A fast 64-bit hash of bytes, for telling a torn or foreign file from the one written.
quint64 StoreHash(const char *data, qsizetype size, quint64 seed = 0);

struct SegmentHeader
{
    char magic[8];
    quint32 version;
    quint32 pages;
    quint64 pathBytes;
    quint64 bodyBytes;
    quint64 tableHash; // of the table and the paths
    quint64 bodyHash;
    quint64 reserved[2];
};
static_assert(sizeof(SegmentHeader) == 64);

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
    qsizetype bodyBytes() const { return FBodies.size(); }
    const QByteArray &firstPath() const { return FFirst; }
    const QByteArray &lastPath() const { return FLast; }
    QByteArray fileBytes(quint64 &tableHash, quint64 &bodyHash) const;

private:
    std::vector<SegmentEntry> FEntries;
    QByteArray FPaths;
    QByteArray FBodies;
    QByteArray FFirst;
    QByteArray FLast;
};

// The bytes of a segment file, checked: the whole file, or only its head (header, table and
// paths) when the bodies are read a slice at a time from the file.
class SegmentView
{
public:
    // The size of the head of a segment whose header is given; 0 when it is no header of this
    // version.
    static qsizetype headSize(const char *data, qsizetype size);
    // False when the bytes are not a whole segment (or with headOnly, a whole head) of this
    // version with the table hash given.
    bool parse(const QByteArray &bytes, quint64 tableHash, bool headOnly = false);
    bool bodiesIntact(quint64 bodyHash) const;

    qsizetype pages() const { return FPages; }
    const SegmentEntry &entry(qsizetype i) const { return FTable[i]; }
    QByteArray path(qsizetype i) const;
    // Where the bodies begin in the file; they follow one another in listing order.
    qsizetype bodiesOffset() const { return FHeadSize; }
    qsizetype bodyBytes() const { return FBodyBytes; }
    // Whole files only.
    const char *body(qsizetype i) const { return FBodies + FTable[i].bodyOffset; }

private:
    QByteArray FBytes;
    const SegmentEntry *FTable = nullptr;
    const char *FPaths = nullptr;
    const char *FBodies = nullptr;
    qsizetype FPages = 0;
    qsizetype FPathBytes = 0;
    qsizetype FBodyBytes = 0;
    qsizetype FHeadSize = 0;
};

struct SegmentRecord
{
    quint64 id = 0;
    quint32 pages = 0;
    quint64 fileSize = 0;
    quint64 bodyBytes = 0;
    quint64 tableHash = 0;
    quint64 bodyHash = 0;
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
    std::vector<SegmentRecord> segments;
};

QByteArray EncodeManifest(const ManifestData &manifest);
// False when the bytes are not a whole manifest of this version.
bool DecodeManifest(const QByteArray &bytes, ManifestData &manifest);

// "00000000000000a3.seg"
QByteArray SegmentFileName(quint64 id);
