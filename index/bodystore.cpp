#include "index/bodystore.h"

#include "basefs/basefile.h"
#include "basefs/codepage.h"
#include "basefs/descriptor.h"
#include "basefs/errors.h"
#include "basefs/leftovers.h"
#include "basefs/listing.h"
#include "index/bodystorefile.h"
#include "index/folderwatch.h"
#include "index/pagepool.h"
#include "index/pagescan.h"
#include "basefs/logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// A segment is made from this many pages at most, and split when changes make it twice as
// large: small enough that taking in one changed page rewrites little, large enough that a
// search opens few files.
constexpr size_t kSegmentPages = 1024;
constexpr qsizetype kMaxSegmentBodyBytes = 64 * 1024 * 1024;
// Runs of pages the check compares at a time.
constexpr size_t kCheckRunPages = 256;
// Times this close to the moment a page is read may not show a change made right after it: the
// times of FAT move in steps of two seconds, those of other file systems in milliseconds.
constexpr qint64 kUnsettledNs = 3'000'000'000;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// Changes heard of are taken in once the notices pause this long (a copy of many pages sends
// many), or at once when a search asks.
constexpr int kQuietMs = 100;

const QString kMask = QStringLiteral("*.html");
constexpr char kManifestName[] = "manifest";
constexpr char kLockName[] = "lock";

qint64 NowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool IsUnsettled(const PageIdentity &identity, qint64 readAt)
{
    return readAt - std::max(identity.modifiedNs, identity.changedNs) < kUnsettledNs;
}

bool SameEntry(const QByteArray &path, const char *data, qsizetype size)
{
    return path.size() == size && std::memcmp(path.constData(), data, size_t(size)) == 0;
}

// Reads size bytes at offset; false on a short file or an error.
bool ReadAt(int fd, qint64 offset, qsizetype size, QByteArray &bytes)
{
    bytes.resize(size);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// The store's folder, held open from the moment it was found to be the store's own: every file
// of the store is reached through this descriptor, so that a link or another folder put in its
// place later leads the store nowhere.
using FolderHandle = std::shared_ptr<const Descriptor>;

// Names of the store's own making: only these are ever removed from its folder.
bool IsSegmentName(const QByteArray &name)
{
    if (name.size() != 20 || !name.endsWith(".seg"))
        return false;
    return std::all_of(name.cbegin(), name.cbegin() + 16, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

constexpr char kTemporaryPrefix[] = ".~store-";

bool IsStoreTemporaryName(const QByteArray &name)
{
    return name.startsWith(kTemporaryPrefix) && name.endsWith(".tmp");
}

bool IsStoreFileName(const QByteArray &name)
{
    return name == kManifestName || IsSegmentName(name) || IsStoreTemporaryName(name);
}

[[noreturn]] void ThrowStoreWriteError(const QByteArray &folder, const QByteArray &name, int error)
{
    throw StorageError(QStringLiteral("Не удалось записать файл «%1»: %2.")
                           .arg(DecodePath(folder + '/' + name), SystemErrorText(error)),
                       error);
}

// Replaces name in the folder so that it is the old file or the new one. The store can always
// be made again, so only with durable is the disk waited for: segments are, so that a manifest
// never names a segment torn by a crash of the system. Throws StorageError.
void WriteStoreFile(int folder, const QByteArray &folderPath, const QByteArray &name, const QByteArray &bytes,
                    bool durable = false)
{
    static std::atomic<quint64> counter{0};
    const QByteArray temporary = kTemporaryPrefix + QByteArray::number(qint64(::getpid()), 16) + '-'
                                 + QByteArray::number(++counter, 16) + ".tmp";
    Descriptor fd(::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        ThrowStoreWriteError(folderPath, name, errno);
    qsizetype written = 0;
    int error = 0;
    while (written < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            written += n;
    }
    if (error == 0 && durable && ::fdatasync(fd.get()) != 0 && errno != EINVAL)
        error = errno;
    if (error == 0 && ::close(fd.release()) != 0)
        error = errno;
    if (error == 0 && ::renameat(folder, temporary.constData(), folder, name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(folder, temporary.constData(), 0);
        ThrowStoreWriteError(folderPath, name, error);
    }
}

// A regular file of the folder, whole; false when it is not there, is no regular file (a link
// included) or cannot be read.
bool ReadStoreFile(int folder, const char *name, QByteArray &bytes)
{
    const Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MaxReadSize)
        return false;
    return ReadAt(fd.get(), 0, qsizetype(status.st_size), bytes);
}

// The user the store's folders must belong to.
uid_t StoreOwner()
{
    return ::geteuid();
}

// Opens (with create, makes first) the folder name inside parent, refusing a link, anything
// that is no folder and a folder of another user; why tells which. -1 on refusal.
int OpenOwnFolder(int parent, const QByteArray &name, bool create, QString &why)
{
    if (create && ::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) {
        why = SystemErrorText(errno);
        return -1;
    }
    Descriptor fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!fd.valid()) {
        const int error = errno;
        const bool link = ::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
        why = link ? QStringLiteral("это символьная ссылка")
              : error == ENOTDIR ? QStringLiteral("это не папка")
                                 : SystemErrorText(error);
        return -1;
    }
    if (::fstat(fd.get(), &status) != 0 || status.st_uid != StoreOwner()) {
        why = QStringLiteral("папка принадлежит другому пользователю");
        return -1;
    }
    return fd.release();
}

// A segment file of the store; removed once the store no longer names it and no search reads it.
class SegmentFile
{
public:
    SegmentFile(SegmentRecord record, FolderHandle folder)
        : FRecord(std::move(record)), FFolder(std::move(folder)), FName(SegmentFileName(FRecord.id))
    {
    }
    ~SegmentFile()
    {
        if (FRetired)
            ::unlinkat(FFolder->get(), FName.constData(), 0);
    }
    const SegmentRecord &record() const { return FRecord; }
    void retire() const { FRetired = true; }

    // The header and the bitmap of byte pairs (storage/bodystorefile.h), read once and kept:
    // a search passes most segments by on them alone. Null when they cannot be read.
    const char *pairs(SegmentHeader &header) const
    {
        std::call_once(FSummaryOnce, [this] {
            const Descriptor fd(openForReading());
            QByteArray head;
            if (!fd.valid() || FRecord.fileSize < sizeof(SegmentHeader) + quint64(kPairsBytes)
                || !ReadAt(fd.get(), 0, qsizetype(sizeof(SegmentHeader)), head)
                || !ReadAt(fd.get(), qint64(FRecord.fileSize) - kPairsBytes, kPairsBytes, FPairs))
                FPairs.clear();
            else
                std::memcpy(&FHeader, head.constData(), sizeof FHeader);
        });
        header = FHeader;
        return FPairs.isEmpty() ? nullptr : FPairs.constData();
    }
    int openForReading() const { return ::openat(FFolder->get(), FName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

    // The head alone (headOnly) or the whole file, as the record says it was written.
    bool read(SegmentView &view, bool headOnly) const
    {
        const Descriptor fd(openForReading());
        struct stat status;
        if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || quint64(status.st_size) != FRecord.fileSize)
            return false;
        QByteArray bytes;
        if (!ReadAt(fd.get(), 0, qsizetype(sizeof(SegmentHeader)), bytes))
            return false;
        const qsizetype size = headOnly ? SegmentView::headSize(bytes.constData(), bytes.size()) : qsizetype(status.st_size);
        return size > 0 && ReadAt(fd.get(), 0, size, bytes) && view.parse(bytes, FRecord.tableHash, headOnly);
    }

private:
    SegmentRecord FRecord;
    FolderHandle FFolder;
    QByteArray FName;
    mutable std::atomic<bool> FRetired{false};
    mutable std::once_flag FSummaryOnce;
    mutable SegmentHeader FHeader{};
    mutable QByteArray FPairs;
};
using Segments = std::vector<std::shared_ptr<const SegmentFile>>;

// A page as the store keeps it, read with reader (whose buffer holds the body).
struct PageRead
{
    PageIdentity identity;
    quint16 flags = 0;
    const char *body = nullptr;
    qsizetype bodySize = 0;
};

PageRead ReadForStore(PageReader &reader, const QString &page)
{
    PageRead read;
    QString why;
    const qint64 readAt = NowNs();
    if (reader.read(page, why) && !reader.readThroughLink()) {
        read.identity = IdentityOf(reader.status());
        const PageBody body = PageBodyRange(reader.data(), reader.size());
        read.body = reader.data() + body.begin;
        read.bodySize = body.size();
        read.flags = IsUnsettled(read.identity, readAt) ? StoredPageFlag::Unsettled : 0;
        if (reader.status().st_nlink > 1)
            read.flags |= StoredPageFlag::Linked;
        return read;
    }
    // Read anew at every search, as the scan reads it.
    struct stat status;
    if (::lstat(EncodePath(page).constData(), &status) == 0)
        read.identity = IdentityOf(status);
    read.flags = StoredPageFlag::Live;
    return read;
}

void AddTo(SegmentWriter &writer, const QByteArray &path, const PageRead &read)
{
    writer.add(path, read.identity, read.flags, read.body, read.bodySize);
}

// Runs work(i) for every i below count on up to threads threads, fewer when the system gives no
// more (each takes the next i until none is left; with none at all, this thread does it all).
// What work throws stops the rest and is thrown here, once every thread has ended.
template <typename Work> void ForEachInParallel(size_t count, int threads, Work work)
{
    std::atomic<size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto loop = [&](bool ownTable) {
        try {
            if (ownTable)
                BecomeWorkerThread();
            for (size_t i = next++; i < count; i = next++)
                work(i);
        } catch (...) {
            next = count;
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    const size_t wanted = std::min<size_t>(count, size_t(ThreadsFor(threads)));
    try {
        // One of them in place of this thread, whose open files must stay as they are.
        for (size_t i = 0; i < wanted; ++i)
            pool.emplace_back(loop, true);
    } catch (const std::system_error &) {
    }
    if (pool.empty())
        loop(false);
    for (std::thread &thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

bool IsUnderOrAt(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || (path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == '/');
}

class Damaged : public std::exception
{
};

} // namespace

class StoreSnapshot
{
public:
    QString pagesFolder; // as the scan spells it, with a trailing '/'
    QString linkFolder;
    Segments segments;
    qint64 pages = 0;
    bool beingChecked = false; // as stored, before the check at open ended
};

// ---- the search of a snapshot ---------------------------------------------------------------

class StoreSearcher::Impl
{
public:
    Impl(std::shared_ptr<const StoreSnapshot> snapshot, const QByteArray &phrase)
        : FSnapshot(std::move(snapshot)), FFinder(phrase), FLive(phrase)
    {
        FLive.followLinksWithin(FSnapshot->linkFolder);
        if (FFinder.canMatchALine())
            TrigramsOf(phrase.constData(), phrase.size(), FTrigrams);
    }
    // The index names the pages whose source holds the phrase's bytes, no superset of those a
    // folded or shown-text rule finds: every body is compared by the rule.
    Impl(std::shared_ptr<const StoreSnapshot> snapshot, const SearchQuery &query)
        : FSnapshot(std::move(snapshot)), FFinder(QByteArray()), FLive(query)
    {
        FLive.followLinksWithin(FSnapshot->linkFolder);
        if (query.mode.isExact()) {
            bool fits = false;
            const QByteArray bytes = ToCp1251(query.phrase, &fits);
            FFinder = PhraseFinder(fits ? bytes : QByteArray());
            if (fits && FFinder.canMatchALine())
                TrigramsOf(bytes.constData(), bytes.size(), FTrigrams);
            else
                FMatcher = std::make_unique<BodyMatcher>(query); // matches nothing
        } else {
            FMatcher = std::make_unique<BodyMatcher>(query);
        }
    }

    bool search(size_t index, const std::atomic<bool> &cancelled, Outcome &outcome);

private:
    enum class Indexed { Answered, Unreadable, Scan };
    Indexed searchIndex(int fd, const SegmentHeader &header, qint64 fileSize, const std::atomic<bool> &cancelled,
                        Outcome &outcome);
    bool candidates(int fd, const SegmentHeader &header, qint64 indexOffset, std::vector<quint32> &pages, bool &scan);
    bool findInBodies(int fd, const std::atomic<bool> &cancelled);
    bool readBlock(int fd, qint64 blocksOffset, const BodyBlock &block);
    void findInSlice(qsizetype first, qsizetype last);
    void takeLive(const QByteArray &path, Outcome &outcome);

    bool canMatch() const { return FMatcher ? FMatcher->canMatch() : FFinder.canMatchALine(); }
    void matchInSlice(qsizetype first, qsizetype last);

    std::shared_ptr<const StoreSnapshot> FSnapshot;
    PhraseFinder FFinder;
    std::unique_ptr<BodyMatcher> FMatcher; // for the rules other than the exact one
    PageScanner FLive;
    SegmentView FView;
    QByteArray FStored; // a block as stored
    QByteArray FSlice;  // and unpacked
    std::vector<qsizetype> FHits;
    std::vector<quint32> FTrigrams; // of the phrase: none when it has fewer than three bytes
};

bool StoreSearcher::Impl::search(size_t index, const std::atomic<bool> &cancelled, Outcome &outcome)
{
    outcome = Outcome();
    outcome.paths.prefix = FSnapshot->pagesFolder;
    FHits.clear();
    const SegmentFile &file = *FSnapshot->segments[index];
    // No body of the segment holds the phrase: only its pages read anew are left to read.
    bool inNoBody = false;
    if (FFinder.canMatchALine() && FFinder.phrase().size() >= 2) {
        SegmentHeader summary;
        const char *pairs = file.pairs(summary);
        inNoBody = pairs && !PairsMayHold(pairs, FFinder.phrase());
        if (inNoBody && summary.liveCount == 0 && summary.pages == file.record().pages) {
            outcome.pages = summary.pages;
            return true;
        }
    }
    const Descriptor fd(file.openForReading());
    struct stat status;
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || quint64(status.st_size) != file.record().fileSize)
        return false;
    QByteArray head;
    if (!ReadAt(fd.get(), 0, qsizetype(sizeof(SegmentHeader)), head))
        return false;
    SegmentHeader header;
    std::memcpy(&header, head.constData(), sizeof header);
    if (header.indexBytes > 0 && !FTrigrams.empty() && !inNoBody) {
        switch (searchIndex(fd.get(), header, qint64(status.st_size), cancelled, outcome)) {
        case Indexed::Answered:
            return true;
        case Indexed::Unreadable:
            return false;
        case Indexed::Scan:
            outcome = Outcome();
            outcome.paths.prefix = FSnapshot->pagesFolder;
            break;
        }
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
    const qsizetype headSize = SegmentView::headSize(head.constData(), head.size());
    if (headSize == 0 || !ReadAt(fd.get(), 0, headSize, head) || !FView.parse(head, file.record().tableHash, true))
        return false;
    if (canMatch() && !inNoBody && !findInBodies(fd.get(), cancelled))
        return false;

    auto hit = FHits.cbegin();
    for (qsizetype i = 0; i < FView.pages(); ++i) {
        if (!(FView.entry(i).flags & StoredPageFlag::Live)) {
            if (hit != FHits.cend() && *hit == i) {
                outcome.paths.append(FView.path(i));
                ++hit;
            }
            continue;
        }
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        takeLive(FView.path(i), outcome);
    }
    outcome.pages = FView.pages();
    return true;
}

// A page read anew, as the scan reads it.
void StoreSearcher::Impl::takeLive(const QByteArray &path, Outcome &outcome)
{
    const QString page = FSnapshot->pagesFolder + DecodePath(path);
    QString why;
    const PageScanner::Outcome checked = FLive.check(page, why);
    if (checked == PageScanner::Outcome::Holds)
        outcome.paths.append(path);
    else
        outcome.take(checked, page, why);
}

// Only the pages whose bodies hold every trigram of the phrase are read, and each is searched as
// the scan would search it: the index names candidates, the body decides. A phrase whose rarest
// trigram stands in many of the pages is searched in all the bodies instead, which is faster.
StoreSearcher::Impl::Indexed StoreSearcher::Impl::searchIndex(int fd, const SegmentHeader &header, qint64 fileSize,
                                                              const std::atomic<bool> &cancelled, Outcome &outcome)
{
    const qint64 tableOffset = qint64(sizeof(SegmentHeader));
    const qint64 pathsOffset = tableOffset + qint64(header.pages) * qint64(sizeof(SegmentEntry));
    const qint64 blockTableOffset = pathsOffset + qint64(header.pathBytes);
    const qint64 blocksOffset = blockTableOffset + qint64(header.blockCount) * qint64(sizeof(BodyBlock));
    const qint64 indexOffset = blocksOffset + qint64(header.bodyBytes);
    if (indexOffset + qint64(header.indexBytes) + kPairsBytes != fileSize)
        return Indexed::Unreadable;
    std::vector<quint32> pages;
    bool scan = false;
    if (!candidates(fd, header, indexOffset, pages, scan))
        return Indexed::Unreadable;
    if (scan)
        return Indexed::Scan;

    // The pages read anew, and those the index names, in listing order.
    std::vector<quint32> live(header.liveCount);
    const qint64 liveOffset = indexOffset + qint64(header.topCount) * 4 + qint64(header.directoryCount) * 16;
    QByteArray bytes;
    if (header.liveCount > 0) {
        if (!ReadAt(fd, liveOffset, qsizetype(live.size() * 4), bytes))
            return Indexed::Unreadable;
        std::memcpy(live.data(), bytes.constData(), live.size() * 4);
    }
    std::vector<std::pair<quint32, bool>> wanted; // page, read anew
    for (const quint32 page : pages)
        wanted.push_back({page, false});
    for (const quint32 page : live)
        wanted.push_back({page, true});
    std::sort(wanted.begin(), wanted.end());
    std::vector<BodyBlock> blocks(header.blockCount);
    if (!pages.empty() && header.blockCount > 0) {
        if (!ReadAt(fd, blockTableOffset, qsizetype(blocks.size() * sizeof(BodyBlock)), bytes))
            return Indexed::Unreadable;
        std::memcpy(blocks.data(), bytes.constData(), blocks.size() * sizeof(BodyBlock));
    }
    qsizetype blockRead = -1;

    for (const auto &[page, isLive] : wanted) {
        if (cancelled.load(std::memory_order_relaxed) || page >= header.pages)
            return Indexed::Unreadable;
        SegmentEntry entry;
        if (!ReadAt(fd, tableOffset + qint64(page) * qint64(sizeof entry), qsizetype(sizeof entry), bytes))
            return Indexed::Unreadable;
        std::memcpy(&entry, bytes.constData(), sizeof entry);
        if (quint64(entry.pathOffset) + entry.pathSize > header.pathBytes
            || quint64(entry.bodyOffset) + entry.bodySize > header.rawBodyBytes)
            return Indexed::Unreadable;
        bool holds = false;
        if (!isLive) {
            const auto in = std::upper_bound(blocks.cbegin(), blocks.cend(), page,
                                             [](quint32 p, const BodyBlock &b) { return p < b.firstPage; });
            if (in == blocks.cbegin())
                return Indexed::Unreadable;
            const BodyBlock &block = *(in - 1);
            if (in - 1 - blocks.cbegin() != blockRead) {
                if (!readBlock(fd, blocksOffset, block))
                    return Indexed::Unreadable;
                blockRead = in - 1 - blocks.cbegin();
            }
            if (page >= block.firstPage + block.pages || entry.bodyOffset < block.rawOffset
                || quint64(entry.bodyOffset) + entry.bodySize > quint64(block.rawOffset) + block.rawSize)
                return Indexed::Unreadable;
            const char *body = FSlice.constData() + (entry.bodyOffset - block.rawOffset);
            holds = FFinder.find(body, body + entry.bodySize) != nullptr;
            if (!holds)
                continue;
        }
        if (!ReadAt(fd, pathsOffset + entry.pathOffset, entry.pathSize, bytes))
            return Indexed::Unreadable;
        if (holds)
            outcome.paths.append(bytes);
        else
            takeLive(bytes, outcome);
    }
    outcome.pages = header.pages;
    return Indexed::Answered;
}

// The pages every trigram of the phrase names: the two rarest lists, intersected.
bool StoreSearcher::Impl::candidates(int fd, const SegmentHeader &header, qint64 indexOffset,
                                     std::vector<quint32> &pages, bool &scan)
{
    QByteArray top;
    if (!ReadAt(fd, indexOffset, qsizetype(header.topCount) * 4, top))
        return false;
    const auto *firsts = reinterpret_cast<const quint32 *>(top.constData());
    const qint64 directoryOffset = indexOffset + qint64(header.topCount) * 4;
    const qint64 postingsOffset = directoryOffset + qint64(header.directoryCount) * 16 + qint64(header.liveCount) * 4;
    std::vector<TrigramEntry> found;
    QByteArray block;
    qint64 blockRead = -1;
    for (const quint32 trigram : FTrigrams) {
        const quint32 *after = std::upper_bound(firsts, firsts + header.topCount, trigram);
        if (after == firsts)
            return true; // before every trigram of the segment: no page holds it
        const qint64 number = after - firsts - 1;
        const quint32 count = std::min<quint32>(kIndexBlock, header.directoryCount - quint32(number) * kIndexBlock);
        if (number != blockRead) {
            if (!ReadAt(fd, directoryOffset + number * kIndexBlock * 16, qsizetype(count) * 16, block))
                return false;
            blockRead = number;
        }
        const auto *entries = reinterpret_cast<const TrigramEntry *>(block.constData());
        const TrigramEntry *entry = std::lower_bound(entries, entries + count, trigram,
                                                     [](const TrigramEntry &e, quint32 t) { return e.trigram < t; });
        if (entry == entries + count || entry->trigram != trigram)
            return true;
        found.push_back(*entry);
    }
    std::sort(found.begin(), found.end(), [](const TrigramEntry &a, const TrigramEntry &b) { return a.pages < b.pages; });
    if (quint64(found.front().pages) * 4 > header.pages) {
        scan = true;
        return true;
    }
    for (size_t list = 0; list < std::min<size_t>(2, found.size()); ++list) {
        QByteArray postings;
        if (!ReadAt(fd, postingsOffset + found[list].postingsOffset, qsizetype(found[list].postingsBytes), postings))
            return false;
        std::vector<quint32> named;
        const char *at = postings.constData();
        const char *end = at + postings.size();
        quint32 page = 0;
        for (quint32 i = 0; i < found[list].pages; ++i) {
            quint32 step = 0;
            if (!ReadVarint(at, end, step))
                return false;
            page = i == 0 ? step : page + step;
            named.push_back(page);
        }
        if (list == 0) {
            pages = std::move(named);
        } else {
            std::vector<quint32> both;
            std::set_intersection(pages.begin(), pages.end(), named.begin(), named.end(), std::back_inserter(both));
            pages = std::move(both);
        }
    }
    return true;
}

// The bodies a block at a time, each block a run of whole bodies.
bool StoreSearcher::Impl::findInBodies(int fd, const std::atomic<bool> &cancelled)
{
    for (qsizetype i = 0; i < FView.blocks(); ++i) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        const BodyBlock &block = FView.block(i);
        if (block.rawSize == 0)
            continue;
        if (!readBlock(fd, FView.blocksOffset(), block))
            return false;
        if (FMatcher)
            matchInSlice(block.firstPage, block.firstPage + block.pages);
        else
            findInSlice(block.firstPage, block.firstPage + block.pages);
    }
    return true;
}

// A block, unpacked into FSlice; false when it is not the block written.
bool StoreSearcher::Impl::readBlock(int fd, qint64 blocksOffset, const BodyBlock &block)
{
    return ReadAt(fd, blocksOffset + block.storedOffset, qsizetype(block.storedSize), FStored)
           && UnpackBlock(block, FStored.constData(), FSlice);
}

// An occurrence belongs to the page whose body it starts in, and counts when it ends there too
// (bodies end with a line end, which no phrase that can match holds).
void StoreSearcher::Impl::findInSlice(qsizetype first, qsizetype last)
{
    const char *base = FSlice.constData();
    const char *stop = base + FSlice.size();
    const qsizetype begin = FView.entry(first).bodyOffset;
    const qsizetype length = FFinder.phrase().size();
    FFinder.learnFrom(base, FSlice.size());
    qsizetype page = first;
    const char *from = base;
    while (from < stop) {
        const char *hit = FFinder.find(from, stop);
        if (!hit)
            return;
        const qsizetype offset = begin + (hit - base);
        while (page < last && qsizetype(FView.entry(page).bodyOffset + FView.entry(page).bodySize) <= offset)
            ++page;
        if (page >= last)
            return;
        const qsizetype pageEnd = FView.entry(page).bodyOffset + FView.entry(page).bodySize;
        if (offset + length <= pageEnd) {
            FHits.push_back(page);
            from = base + (pageEnd - begin);
            ++page;
        } else {
            from = hit + 1;
        }
    }
}

// Each body of the slice by itself: the shown text of a body runs across its lines.
void StoreSearcher::Impl::matchInSlice(qsizetype first, qsizetype last)
{
    const qsizetype begin = FView.entry(first).bodyOffset;
    for (qsizetype page = first; page < last; ++page) {
        const SegmentEntry &entry = FView.entry(page);
        if (FMatcher->holds(FSlice.constData() + (entry.bodyOffset - begin), qsizetype(entry.bodySize)))
            FHits.push_back(page);
    }
}

StoreSearcher::StoreSearcher(std::shared_ptr<const StoreSnapshot> snapshot, const QByteArray &phrase)
    : d(new Impl(std::move(snapshot), phrase))
{
}

StoreSearcher::StoreSearcher(std::shared_ptr<const StoreSnapshot> snapshot, const QByteArray &phrase,
                             const SearchQuery *query)
    : d(query ? new Impl(std::move(snapshot), *query) : new Impl(std::move(snapshot), phrase))
{
}

StoreSearcher::~StoreSearcher() = default;

QString StoreSearcher::FoundPaths::at(qsizetype i) const
{
    const quint32 begin = i == 0 ? 0 : ends[size_t(i) - 1];
    return prefix + DecodePath(QByteArray::fromRawData(bytes.constData() + begin, qsizetype(ends[size_t(i)] - begin)));
}

size_t StoreSearcher::segments(const StoreSnapshot &snapshot)
{
    return snapshot.segments.size();
}

qint64 StoreSearcher::pages(const StoreSnapshot &snapshot)
{
    return snapshot.pages;
}

bool StoreSearcher::search(size_t segment, const std::atomic<bool> &cancelled, Outcome &outcome)
{
    return d->search(segment, cancelled, outcome);
}

// ---- the store ------------------------------------------------------------------------------

class BodyStore::Impl
{
public:
    Impl(const QString &programFolder, const QString &cacheRoot, int threads)
        : FProgramFolder(programFolder), FCacheRoot(cacheRoot), FThreads(threads)
    {
    }
    ~Impl();

    void open(ProgressListener listener, int minimumPages, int indexedPages);
    void hearNoNotices() { FNotices = false; }
    State state() const;
    QString folder() const;
    void pageWritten(const QString &page);
    void waitUntilSettled();
    std::shared_ptr<const StoreSnapshot> snapshotForSearch(const std::atomic<bool> &cancelled);
    std::shared_ptr<const StoreSnapshot> snapshotBeingChecked(const std::atomic<bool> &cancelled);
    void reportDamage();

private:
    // On the store's thread.
    void run();
    bool openFolder();
    bool lockStoreFolder();
    void build();
    bool check(const ManifestData &manifest);
    bool segmentsIntact(const Segments &segments, int threads, bool indexed);
    void verifyInBackground();
    void publishForCheck();
    QList<QByteArray> changedSinceStored();
    void serve();
    void takeIn(const FolderWatch::Changes &heard, const QSet<QString> &written, bool asked);
    void apply(QList<QByteArray> candidates);
    bool rewrite(const SegmentFile *segment, const QList<QByteArray> &candidates, qsizetype from, qsizetype to,
                 Segments &made);
    QList<QByteArray> storedUnder(const QByteArray &folder);
    QList<QByteArray> linkedPagesChanged() const;
    void noteLinked(const QByteArray &path, const PageIdentity &identity, quint16 flags);
    bool isListed(const QByteArray &path) const;
    std::shared_ptr<const SegmentFile> writeSegment(SegmentWriter &writer);
    void writeManifest();
    void removeFiles(bool keepNamed);
    void runPool(PagePool &pool, State state, qint64 total);
    void publish();
    void setState(State state, qint64 done = 0, qint64 total = 0);
    void giveUp();
    bool stopping() const;
    void wake();

    QString pagePath(const QByteArray &path) const { return FPagesFolder + DecodePath(path); }
    QByteArray relative(const QString &page) const { return EncodePath(page).mid(FPagesFolderBytes.size()); }
    bool openStoreFolder(const QByteArray &key);
    void sweepCache();
    void refuseFolder(const QString &folder, const QString &why);
    int folderFd() const { return FFolderFd->get(); }

    const QString FProgramFolder;
    const QString FCacheRoot;
    const int FThreads;

    // The store's thread's own.
    QString FPagesFolder; // with a trailing '/'
    QByteArray FPagesFolderBytes;
    QByteArray FStoreFolderBytes;
    FolderHandle FFolderFd = std::make_shared<const Descriptor>();
    Descriptor FRootFd; // the cache root, once found to be the user's own folder
    QByteArray FKey;    // the name of this base's store in the cache root
    ManifestData FManifest; // its segments are those of FSegments
    std::atomic<quint64> FNextSegmentId{1};
    Segments FSegments;
    // The stored pages with StoredPageFlag::Linked, and their identities as stored.
    QHash<QByteArray, PageIdentity> FLinked;
    FolderWatch FWatch;
    bool FWatching = false;
    bool FNotices = true;
    int FLockFd = -1;
    bool FLocked = false; // the store's folder is this copy's
    int FWakeFd = -1;
    ProgressListener FListener;
    int FMinimumPages = kMinimumPages;
    int FIndexedPages = kIndexedPages;

    mutable std::mutex FMutex; // guards what follows
    std::condition_variable FServed;
    State FState = State::Off;
    QString FFolder;
    std::shared_ptr<const StoreSnapshot> FSnapshot;
    QSet<QString> FWritten;
    quint64 FRequests = 0;
    quint64 FRequestsServed = 0;
    bool FStopping = false;
    bool FDamaged = false;
    bool FEnded = false; // the store's thread has nothing more to do
    bool FVerified = true; // no verification of the segments runs
    std::thread FThread;
    std::thread FVerifier; // of the segments found at open
    std::atomic<bool> FVerifyAbandoned{false};
};

BodyStore::Impl::~Impl()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    wake();
    if (FThread.joinable())
        FThread.join();
    if (FVerifier.joinable())
        FVerifier.join();
    FSegments.clear();
    if (FLockFd >= 0)
        ::close(FLockFd);
    if (FWakeFd >= 0)
        ::close(FWakeFd);
}

void BodyStore::Impl::open(ProgressListener listener, int minimumPages, int indexedPages)
{
    if (FThread.joinable())
        return;
    FListener = std::move(listener);
    FMinimumPages = minimumPages;
    FIndexedPages = indexedPages;
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd < 0) {
        giveUp();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FState = State::Opening;
    }
    try {
        FThread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        giveUp(); // no thread to be had: the search scans
    }
}

BodyStore::State BodyStore::Impl::state() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FState;
}

QString BodyStore::Impl::folder() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FFolder;
}

void BodyStore::Impl::pageWritten(const QString &page)
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FState != State::Current && FState != State::Building && FState != State::Checking
            && FState != State::Opening)
            return;
        FWritten.insert(page);
    }
    wake();
}

void BodyStore::Impl::waitUntilSettled()
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (!FThread.joinable())
        return;
    // The verification first: a damage it finds is taken in before the request below is served.
    FServed.wait(lock, [&] {
        return (FState != State::Opening && FState != State::Checking && FVerified) || FStopping || FEnded;
    });
    const quint64 ticket = ++FRequests;
    lock.unlock();
    wake();
    lock.lock();
    FServed.wait(lock, [&] { return FRequestsServed >= ticket || FStopping || FEnded; });
}

std::shared_ptr<const StoreSnapshot> BodyStore::Impl::snapshotForSearch(const std::atomic<bool> &cancelled)
{
    std::unique_lock<std::mutex> lock(FMutex);
    // The check at open ends within a second or two: the search waits for it rather than scan.
    while ((FState == State::Opening || FState == State::Checking) && !FStopping && !FEnded) {
        if (cancelled.load())
            return {};
        FServed.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (FState != State::Current)
        return {};
    const quint64 ticket = ++FRequests;
    lock.unlock();
    wake();
    lock.lock();
    while (FRequestsServed < ticket && FState == State::Current && !FStopping && !FEnded) {
        if (cancelled.load())
            return {};
        FServed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return FState == State::Current ? FSnapshot : nullptr;
}

std::shared_ptr<const StoreSnapshot> BodyStore::Impl::snapshotBeingChecked(const std::atomic<bool> &cancelled)
{
    std::unique_lock<std::mutex> lock(FMutex);
    // Opening takes a few milliseconds: the manifest is read, the store's folder locked.
    while (FState == State::Opening && !FStopping && !FEnded && !cancelled.load())
        FServed.wait_for(lock, std::chrono::milliseconds(5));
    return FState == State::Checking && FSnapshot && FSnapshot->beingChecked ? FSnapshot : nullptr;
}

void BodyStore::Impl::reportDamage()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FState != State::Current)
            return;
        FDamaged = true;
        FState = State::Building;
    }
    wake();
}

bool BodyStore::Impl::stopping() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FStopping;
}

void BodyStore::Impl::wake()
{
    if (FWakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
    }
}

void BodyStore::Impl::setState(State state, qint64 done, qint64 total)
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FState = state;
    }
    FServed.notify_all();
    if (FListener)
        FListener({state, done, total});
}

// The cache folder cannot be written, or the store's files are gone from under it: the search
// scans from now on.
void BodyStore::Impl::giveUp()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FSnapshot.reset();
    }
    FWatching = false;
    setState(State::Unusable);
}

void BodyStore::Impl::publish()
{
    auto snapshot = std::make_shared<StoreSnapshot>();
    snapshot->pagesFolder = FPagesFolder;
    snapshot->linkFolder = FPagesFolder;
    snapshot->segments = FSegments;
    for (const auto &segment : FSegments)
        snapshot->pages += segment->record().pages;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FSnapshot = std::move(snapshot);
    }
    setState(State::Current, FSnapshot->pages, FSnapshot->pages);
}

void BodyStore::Impl::run()
{
    TakeNoSignals();
    try {
        const bool kept = openFolder();
        ReturnFreedMemory();
        sweepCache();
        if (kept)
            serve();
    } catch (const StorageError &error) {
        // A full disk, most often: what was written of the store only takes room.
        LogFallback(lcStore(), "the store given up for this session", error);
        FSegments.clear();
        if (FLocked)
            removeFiles(false);
        giveUp();
    } catch (const std::exception &error) {
        // No memory, or no thread to be had for the work: the search scans.
        LogFallback(lcStore(), "the store given up for this session", error);
        giveUp();
    }
    // Nothing more to keep: every request from now on is answered at once, and the thread ends.
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FEnded = true;
    }
    FServed.notify_all();
}

// The cache root and the store's folder are opened without following a link at either, and
// must be folders of this user: the store writes and removes files in them, and a link put there
// (or another user's folder) would have it write, and clean up, somewhere that is not its own.
// Folders above the cache root are the user's own setting and are followed.
bool BodyStore::Impl::openStoreFolder(const QByteArray &key)
{
    const QString root = QDir::cleanPath(FCacheRoot);
    const qsizetype slash = root.lastIndexOf(QLatin1Char('/'));
    const QString above = slash > 0 ? root.left(slash) : QStringLiteral("/");
    if (!QDir().mkpath(above)) {
        refuseFolder(above, SystemErrorText(errno ? errno : EACCES));
        return false;
    }
    const Descriptor aboveFd(::open(EncodePath(above).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!aboveFd.valid()) {
        refuseFolder(above, SystemErrorText(errno));
        return false;
    }
    QString why;
    FRootFd.reset(OpenOwnFolder(aboveFd.get(), EncodePath(root.mid(slash + 1)), true, why));
    if (!FRootFd.valid()) {
        refuseFolder(root, why);
        return false;
    }
    FKey = key;
    const int folder = OpenOwnFolder(FRootFd.get(), key, true, why);
    if (folder < 0) {
        refuseFolder(DecodePath(FStoreFolderBytes), why);
        return false;
    }
    FFolderFd = std::make_shared<const Descriptor>(folder);
    return true;
}

namespace {

// Stores not opened for this long are removed: their base is most likely gone or elsewhere, and
// one made anew costs a minute or two in the background.
constexpr qint64 kUnusedStoreSeconds = 60 * 24 * 3600;

bool IsStoreFolderName(const QByteArray &name)
{
    return name.size() == 24
           && std::all_of(name.cbegin(), name.cend(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The store's files, then its folder, if nothing of anyone else's is left in it.
void RemoveStoreFolder(int root, const QByteArray &name, int folder)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    QList<QByteArray> gone;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (IsStoreFileName(entryName) || entryName == kLockName)
            gone.append(entryName);
    }
    ::closedir(dir);
    for (const QByteArray &entryName : std::as_const(gone))
        ::unlinkat(folder, entryName.constData(), 0);
    ::unlinkat(root, name.constData(), AT_REMOVEDIR);
}

struct SweptStore
{
    QByteArray name;
    std::shared_ptr<Descriptor> folder;
    std::shared_ptr<Descriptor> lock; // held while the sweep decides
    quint64 device = 0;
    quint64 inode = 0;
    qint64 openedAt = 0; // seconds
};

} // namespace

// At every open, in the background: the stores in the cache whose base is gone (or is another
// folder now), those not opened for 60 days, and all but the last opened of those of one base
// (a base reached by two paths) are removed. Stores another running copy keeps, folders and
// files of other names, and anything not the user's own are left alone.
void BodyStore::Impl::sweepCache()
{
    if (!FRootFd.valid())
        return;
    const int listed = ::openat(FRootFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (IsStoreFolderName(name))
            names.append(name);
    }
    ::closedir(dir);

    const qint64 now = NowNs() / 1000000000;
    std::vector<SweptStore> live;
    if (FLocked)
        live.push_back({FKey, nullptr, nullptr, FManifest.device, FManifest.inode, now});
    for (const QByteArray &name : std::as_const(names)) {
        if (name == FKey || stopping())
            continue;
        QString why;
        auto folder = std::make_shared<Descriptor>(OpenOwnFolder(FRootFd.get(), name, false, why));
        if (!folder->valid())
            continue;
        auto lock = std::make_shared<Descriptor>(::openat(folder->get(), kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (lock->valid() && ::flock(lock->get(), LOCK_EX | LOCK_NB) != 0)
            continue; // another running copy keeps it
        // Without a lock file, the folder may be one another copy has only just made.
        struct stat status;
        const int dated = lock->valid() ? lock->get() : folder->get();
        const qint64 openedAt = ::fstat(dated, &status) == 0 ? qint64(status.st_mtime) : 0;
        QByteArray bytes;
        ManifestData manifest;
        const bool readable = ReadStoreFile(folder->get(), kManifestName, bytes) && DecodeManifest(bytes, manifest);
        struct stat pages;
        const bool baseThere = readable && ::stat(manifest.pagesFolder.constData(), &pages) == 0
                               && quint64(pages.st_dev) == manifest.device && quint64(pages.st_ino) == manifest.inode;
        const bool reachable = readable
                               && QCryptographicHash::hash(manifest.pagesFolder, QCryptographicHash::Sha1).toHex().left(24) == name;
        const bool unused = now - openedAt > kUnusedStoreSeconds;
        // A store without a manifest of this version may be one being made by a copy about to
        // lock it, or of another version of the program: it goes once unused.
        if ((readable && (!baseThere || !reachable)) || unused) {
            RemoveStoreFolder(FRootFd.get(), name, folder->get());
            continue;
        }
        if (readable)
            live.push_back({name, folder, lock, manifest.device, manifest.inode, openedAt});
    }
    // One store for each base: the last opened stays (this copy's own first of all).
    std::stable_sort(live.begin(), live.end(), [](const SweptStore &a, const SweptStore &b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode)
               || (std::tie(a.device, a.inode) == std::tie(b.device, b.inode) && a.openedAt > b.openedAt);
    });
    for (size_t i = 1; i < live.size(); ++i) {
        const bool sameBase = live[i].device == live[i - 1].device && live[i].inode == live[i - 1].inode;
        if (sameBase && live[i].folder && !stopping())
            RemoveStoreFolder(FRootFd.get(), live[i].name, live[i].folder->get());
    }
}

// The search scans, as it does without a store; the reason goes to the log alone.
void BodyStore::Impl::refuseFolder(const QString &folder, const QString &why)
{
    qWarning("Хранилище текстов страниц не ведётся: папка «%s»: %s", qUtf8Printable(folder), qUtf8Printable(why));
    giveUp();
}

// The store's folder is named after the pages folder with every link followed; the manifest
// says which folder (and which inode) it was made from, so that a base put in another's place is
// told apart.
// The store's folder is kept by one store at a time. A store of this base closed a moment ago
// may still hold it for a few milliseconds: a search thread with a descriptor table of its own
// keeps a copy of the lock's descriptor until the kernel has taken the ended thread's table
// down, which can come after the thread was joined. So a held lock is asked for again for a
// while before the folder counts as another running copy's.
bool BodyStore::Impl::lockStoreFolder()
{
    const QDeadlineTimer deadline(2000);
    for (;;) {
        if (::flock(FLockFd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK || deadline.hasExpired() || stopping())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool BodyStore::Impl::openFolder()
{
    FPagesFolder = PagesFolder(FProgramFolder);
    if (!FPagesFolder.endsWith(QLatin1Char('/')))
        FPagesFolder += QLatin1Char('/');
    FPagesFolderBytes = EncodePath(FPagesFolder);
    struct stat pagesStatus;
    char *resolved = ::realpath(FPagesFolderBytes.constData(), nullptr);
    if (!resolved || ::stat(resolved, &pagesStatus) != 0 || !S_ISDIR(pagesStatus.st_mode)) {
        std::free(resolved);
        setState(State::Off);
        return false;
    }
    const QByteArray canonical(resolved);
    std::free(resolved);

    const QByteArray key = QCryptographicHash::hash(canonical, QCryptographicHash::Sha1).toHex().left(24);
    const QString storeFolder = FCacheRoot + QLatin1Char('/') + QString::fromLatin1(key);
    FStoreFolderBytes = EncodePath(storeFolder);
    // A base too small for a store leaves nothing behind in the cache folder.
    if (!PathExists(storeFolder) && CountFiles(FPagesFolder, kMask, true) < FMinimumPages) {
        setState(State::Off);
        return false;
    }
    if (!openStoreFolder(key))
        return false;
    FLockFd = ::openat(folderFd(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FLockFd < 0 || !lockStoreFolder()) {
        giveUp(); // unwritable, or kept by another running copy
        return false;
    }
    FLocked = true;
    ::futimens(FLockFd, nullptr); // when the store was last opened, for the sweep of the cache
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FFolder = storeFolder;
    }

    ManifestData stored;
    QByteArray manifestBytes;
    // None yet, or not readable: made anew.
    const bool valid = ReadStoreFile(folderFd(), kManifestName, manifestBytes) && DecodeManifest(manifestBytes, stored)
                       && stored.pagesFolder == canonical && stored.device == quint64(pagesStatus.st_dev)
                       && stored.inode == quint64(pagesStatus.st_ino);
    FManifest = ManifestData();
    FManifest.pagesFolder = canonical;
    FManifest.device = quint64(pagesStatus.st_dev);
    FManifest.inode = quint64(pagesStatus.st_ino);
    if (!valid && CountFiles(FPagesFolder, kMask, true) < FMinimumPages) {
        removeFiles(false);
        setState(State::Off);
        return false;
    }
    // Watched before anything is read, so that no change after the reading goes unheard.
    FWatching = FNotices && FWatch.start(FPagesFolder);
    if (!valid || !check(stored))
        build();
    return !stopping();
}

void BodyStore::Impl::runPool(PagePool &pool, State state, qint64 total)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    pool.start([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        ended.notify_all();
    });
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        if (ended.wait_for(lock, kProgressInterval, [&] { return finished; }))
            break;
        lock.unlock();
        if (stopping())
            pool.cancel();
        if (FListener)
            FListener({state, pool.pagesDone(), std::max<qint64>(total, pool.pagesListed())});
    }
    pool.wait();
}

namespace {

// Reads the pages of a run into one segment (more for a run of huge pages).
class BuildWorker : public PageRunWorker
{
public:
    using Keep = std::function<void(const PageRun &run, size_t piece, SegmentWriter &writer)>;
    BuildWorker(const QString &pagesFolder, Keep keep) : FPrefix(EncodePath(pagesFolder).size()), FKeep(std::move(keep))
    {
        FReader.followLinksWithin(pagesFolder);
    }

    bool work(const PageRun &run, const std::atomic<bool> &cancelled) override
    {
        const long readFromDisk = BlocksReadByThisThread();
        SegmentWriter writer;
        size_t piece = 0;
        for (const QString &page : run.pages) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
            AddTo(writer, EncodePath(page).mid(FPrefix), ReadForStore(FReader, page));
            if (writer.bodyBytes() >= kMaxSegmentBodyBytes) {
                FKeep(run, piece++, writer);
                writer = SegmentWriter();
            }
        }
        if (writer.pages() > 0)
            FKeep(run, piece, writer);
        return BlocksReadByThisThread() > readFromDisk;
    }

private:
    qsizetype FPrefix;
    Keep FKeep;
    PageReader FReader;
};

} // namespace

void BodyStore::Impl::build()
{
    // The segments being verified go: what the verification finds of them no longer counts.
    FVerifyAbandoned = true;
    if (FVerifier.joinable())
        FVerifier.join();
    FVerifyAbandoned = false;
    const qint64 total = CountFiles(FPagesFolder, kMask, true);
    setState(State::Building, 0, total);
    FSegments.clear();
    FLinked.clear();
    removeFiles(false);
    FNextSegmentId = 1;
    FManifest.segments.clear();
    FManifest.indexed = total >= FIndexedPages;

    struct Made
    {
        size_t part, number, piece;
        std::shared_ptr<const SegmentFile> file;
    };
    std::mutex mutex;
    std::vector<Made> made;
    std::exception_ptr failure;
    PagePool pool(BasePages(FProgramFolder), kSegmentPages, FThreads, [&] {
        return std::make_unique<BuildWorker>(FPagesFolder, [&](const PageRun &run, size_t piece, SegmentWriter &writer) {
            std::shared_ptr<const SegmentFile> file = writeSegment(writer);
            const std::lock_guard<std::mutex> lock(mutex);
            made.push_back({run.part, run.number, piece, std::move(file)});
            writer.forEach([&](const QByteArray &path, const SegmentEntry &entry) {
                noteLinked(path, entry.identity(), entry.flags);
            });
        });
    });
    runPool(pool, State::Building, total);
    if (stopping() || pool.cancelled())
        return;
    std::sort(made.begin(), made.end(), [](const Made &a, const Made &b) {
        return std::tie(a.part, a.number, a.piece) < std::tie(b.part, b.number, b.piece);
    });
    for (Made &segment : made)
        FSegments.push_back(std::move(segment.file));
    if (::syncfs(folderFd()) != 0)
        ThrowStoreWriteError(FStoreFolderBytes, kManifestName, errno);
    writeManifest();
    publish();
}

// From any thread: the build writes segments on every thread of its pool.
std::shared_ptr<const SegmentFile> BodyStore::Impl::writeSegment(SegmentWriter &writer)
{
    writer.setIndexed(FManifest.indexed);
    const quint64 id = FNextSegmentId++;
    SegmentRecord record;
    record.id = id;
    record.pages = quint32(writer.pages());
    record.bodyBytes = quint64(writer.bodyBytes());
    record.firstPath = writer.firstPath();
    record.lastPath = writer.lastPath();
    const QByteArray bytes = writer.fileBytes(record.tableHash, record.bodyHash, record.indexHash);
    record.fileSize = quint64(bytes.size());
    // A build reaches the disk all at once, before its manifest is written (build()).
    WriteStoreFile(folderFd(), FStoreFolderBytes, SegmentFileName(id), bytes, state() != State::Building);
    return std::make_shared<const SegmentFile>(std::move(record), FFolderFd);
}

void BodyStore::Impl::writeManifest()
{
    FManifest.segments.clear();
    for (const auto &segment : FSegments)
        FManifest.segments.push_back(segment->record());
    FManifest.nextSegmentId = FNextSegmentId;
    WriteStoreFile(folderFd(), FStoreFolderBytes, kManifestName, EncodeManifest(FManifest));
}

// Every file of the store's making but the lock, or (keepNamed) but the lock, the manifest and
// the segments it names: what a killed program left. Names of anyone else's making stay.
void BodyStore::Impl::removeFiles(bool keepNamed)
{
    QSet<QByteArray> kept;
    if (keepNamed) {
        kept.insert(kManifestName);
        for (const SegmentRecord &segment : FManifest.segments)
            kept.insert(SegmentFileName(segment.id));
    }
    FolderListing dir = FolderListing::ofDescriptor(::openat(folderFd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return;
    QList<QByteArray> gone;
    while (const dirent *entry = dir.next()) {
        const QByteArray name(entry->d_name);
        if (IsStoreFileName(name) && !kept.contains(name))
            gone.append(name);
    }
    dir.close();
    for (const QByteArray &name : std::as_const(gone))
        ::unlinkat(folderFd(), name.constData(), 0);
}

bool BodyStore::Impl::check(const ManifestData &manifest)
{
    qint64 total = 0;
    FSegments.clear();
    FNextSegmentId = manifest.nextSegmentId;
    FManifest.indexed = manifest.indexed;
    FManifest.segments = manifest.segments;
    for (const SegmentRecord &record : manifest.segments) {
        total += record.pages;
        FSegments.push_back(std::make_shared<const SegmentFile>(record, FFolderFd));
    }
    removeFiles(true);
    FLinked.clear();
    publishForCheck();
    setState(State::Checking, 0, total);
    try {
        apply(changedSinceStored());
    } catch (const Damaged &damaged) {
        LogFallback(lcStore(), "the store built again", damaged);
        return false;
    }
    if (stopping())
        return true;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FVerified = false;
    }
    publish();
    verifyInBackground();
    return true;
}

// While the store is checked, a search may search it as it was stored, and then take again from
// the store once checked only the segments the check changed (StoreSearcher::segmentKey).
void BodyStore::Impl::publishForCheck()
{
    auto snapshot = std::make_shared<StoreSnapshot>();
    snapshot->pagesFolder = FPagesFolder;
    snapshot->linkFolder = FPagesFolder;
    snapshot->segments = FSegments;
    snapshot->beingChecked = true;
    for (const auto &segment : FSegments)
        snapshot->pages += segment->record().pages;
    const std::lock_guard<std::mutex> lock(FMutex);
    FSnapshot = std::move(snapshot);
}

// The bodies of a store found at open are compared with their hashes once the store answers:
// segments reach the disk before the manifest that names them (WriteStoreFile), so a torn one
// means a fault of the disk, rare enough not to hold every search of the first seconds back.
// A damaged segment has the store made anew.
void BodyStore::Impl::verifyInBackground()
{
    const Segments segments = FSegments;
    const bool indexed = FManifest.indexed;
    auto verify = [this, segments, indexed] {
        TakeNoSignals();
        // Nobody waits for it: the window and the search go first (its helpers inherit this).
        ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
        bool intact = true;
        try {
            intact = segmentsIntact(segments, 2, indexed);
        } catch (const std::exception &) {
            // No memory for it now: the next open verifies.
        }
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FDamaged = FDamaged || (!intact && !FVerifyAbandoned);
            FVerified = true;
        }
        FServed.notify_all();
        wake();
    };
    if (FVerifier.joinable())
        FVerifier.join();
    try {
        FVerifier = std::thread(verify);
    } catch (const std::system_error &) {
        verify();
    }
}

// Every segment whole, as the manifest says it was written, bodies and all.
bool BodyStore::Impl::segmentsIntact(const Segments &segments, int threads, bool indexed)
{
    std::atomic<bool> intact{true};
    ForEachInParallel(segments.size(), threads, [&](size_t i) {
        if (!intact || stopping() || FVerifyAbandoned)
            return;
        SegmentView view;
        const SegmentRecord &record = segments[i]->record();
        if (!segments[i]->read(view, false) || !view.bodiesIntact(record.bodyHash) || !view.indexIntact(record.indexHash)
            || !view.pairsIntact() || view.indexed() != indexed)
            intact = false;
    });
    return intact;
}

void BodyStore::Impl::noteLinked(const QByteArray &path, const PageIdentity &identity, quint16 flags)
{
    if (flags & StoredPageFlag::Linked)
        FLinked.insert(path, identity);
    else
        FLinked.remove(path);
}

// The stored pages of more than one name whose identity is no longer the one stored.
QList<QByteArray> BodyStore::Impl::linkedPagesChanged() const
{
    QList<QByteArray> changed;
    for (auto it = FLinked.cbegin(); it != FLinked.cend(); ++it) {
        struct stat status;
        if (::lstat((FPagesFolderBytes + it.key()).constData(), &status) != 0 || IdentityOf(status) != it.value())
            changed.append(it.key());
    }
    return changed;
}

namespace {

// Walks the page set beside the store, both in listing order, and notes every page whose
// identity is not the store's, every page the store lacks and (by what it saw) every page the
// store holds that is gone.
class CheckWorker : public PageRunWorker
{
public:
    using Linked = std::function<void(const QByteArray &path, const PageIdentity &identity)>;
    CheckWorker(const Segments &segments, std::vector<std::vector<char>> &seen, qsizetype prefix,
                std::function<void(const QByteArray &)> changed, Linked linked)
        : FSegments(segments), FSeen(seen), FPrefix(prefix), FChanged(std::move(changed)), FLinked(std::move(linked))
    {
    }
    ~CheckWorker() override
    {
        if (FFolderFd >= 0)
            ::close(FFolderFd);
    }

    bool work(const PageRun &run, const std::atomic<bool> &cancelled) override
    {
        const long readFromDisk = BlocksReadByThisThread();
        for (const QString &page : run.pages) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
            const QByteArray bytes = EncodePath(page);
            const QByteArray path = bytes.mid(FPrefix);
            struct stat status;
            const bool there = statInFolder(bytes, status);
            const SegmentEntry *entry = find(path);
            if (!there || !entry || entry->identity() != IdentityOf(status) || (entry->flags & StoredPageFlag::Unsettled)
                || (status.st_nlink > 1 && !(entry->flags & StoredPageFlag::Linked)))
                FChanged(path);
            else if (entry->flags & StoredPageFlag::Linked)
                FLinked(path, entry->identity());
        }
        return BlocksReadByThisThread() > readFromDisk;
    }

private:
    // The stored entry of path, marked seen. Pages come in listing order, so the search goes on
    // from where the last one was found while path lies in the same segment.
    const SegmentEntry *find(const QByteArray &path)
    {
        const bool inLoaded = FLoaded && FIndex < FView.pages() && !PathListedBefore(path, FView.path(FIndex))
                              && !PathListedBefore(FSegments[FSegment]->record().lastPath, path);
        if (!inLoaded) {
            const auto holder = std::partition_point(FSegments.begin(), FSegments.end(), [&](const auto &segment) {
                return PathListedBefore(segment->record().lastPath, path);
            });
            if (holder == FSegments.end())
                return nullptr;
            if (!load(size_t(holder - FSegments.begin())))
                throw Damaged();
            qsizetype low = 0;
            qsizetype high = FView.pages();
            while (low < high) {
                const qsizetype middle = (low + high) / 2;
                if (PathListedBefore(FView.path(middle), path))
                    low = middle + 1;
                else
                    high = middle;
            }
            FIndex = low;
        }
        while (FIndex < FView.pages() && PathListedBefore(FView.path(FIndex), path))
            ++FIndex;
        if (FIndex >= FView.pages() || FView.path(FIndex) != path)
            return nullptr;
        FSeen[FSegment][size_t(FIndex)] = 1;
        return &FView.entry(FIndex);
    }

    // Pages of one folder come one after another: the folder is kept open, so that only the
    // page's own name is looked up.
    bool statInFolder(const QByteArray &page, struct stat &status)
    {
        const qsizetype slash = page.lastIndexOf('/');
        const QByteArray folder = page.left(slash);
        if (folder != FFolder) {
            if (FFolderFd >= 0)
                ::close(FFolderFd);
            FFolder = folder;
            FFolderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (FFolderFd < 0)
            return ::lstat(page.constData(), &status) == 0;
        return ::fstatat(FFolderFd, page.constData() + slash + 1, &status, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool load(size_t segment)
    {
        if (segment == FSegment && FLoaded)
            return true;
        FSegment = segment;
        FLoaded = FSegments[segment]->read(FView, true);
        return FLoaded;
    }

    const Segments &FSegments;
    std::vector<std::vector<char>> &FSeen;
    qsizetype FPrefix;
    std::function<void(const QByteArray &)> FChanged;
    Linked FLinked;
    size_t FSegment = size_t(-1);
    bool FLoaded = false;
    SegmentView FView;
    qsizetype FIndex = 0;
    QByteArray FFolder;
    int FFolderFd = -1;
};

} // namespace

QList<QByteArray> BodyStore::Impl::changedSinceStored()
{
    std::vector<std::vector<char>> seen(FSegments.size());
    for (size_t i = 0; i < FSegments.size(); ++i)
        seen[i].assign(FSegments[i]->record().pages, 0);
    std::mutex mutex;
    QList<QByteArray> changed;
    qint64 total = 0;
    for (const auto &segment : FSegments)
        total += segment->record().pages;
    PagePool pool(BasePages(FProgramFolder), kCheckRunPages, FThreads, [&] {
        return std::make_unique<CheckWorker>(
            FSegments, seen, FPagesFolderBytes.size(),
            [&](const QByteArray &path) {
                const std::lock_guard<std::mutex> lock(mutex);
                changed.append(path);
            },
            [&](const QByteArray &path, const PageIdentity &identity) {
                const std::lock_guard<std::mutex> lock(mutex);
                FLinked.insert(path, identity);
            });
    });
    runPool(pool, State::Checking, total);
    for (size_t s = 0; s < FSegments.size(); ++s) {
        if (std::find(seen[s].begin(), seen[s].end(), 0) == seen[s].end())
            continue;
        SegmentView view;
        if (!FSegments[s]->read(view, true))
            throw Damaged();
        for (qsizetype i = 0; i < view.pages(); ++i) {
            if (!seen[s][size_t(i)])
                changed.append(view.path(i));
        }
    }
    return changed;
}

// Answers requests and takes in what changed, until the store is closed.
void BodyStore::Impl::serve()
{
    FolderWatch::Changes heard;
    auto quietSince = std::chrono::steady_clock::now();
    for (;;) {
        pollfd fds[2] = {{FWakeFd, POLLIN, 0}, {FWatching ? FWatch.descriptor() : -1, POLLIN, 0}};
        int timeout = -1;
        if (!heard.empty()) {
            const auto waited = std::chrono::steady_clock::now() - quietSince;
            timeout = int(std::max<qint64>(0, kQuietMs - std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
        }
        ::poll(fds, 2, timeout);
        quint64 count;
        while (::read(FWakeFd, &count, sizeof count) > 0) {
        }
        if (FWatching && (fds[1].revents & POLLIN)) {
            FWatch.takeChanges(heard);
            quietSince = std::chrono::steady_clock::now();
        }

        QSet<QString> written;
        quint64 requests = 0;
        bool damaged = false;
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            if (FStopping)
                return;
            written.swap(FWritten);
            requests = FRequests;
            damaged = FDamaged;
            FDamaged = false;
        }
        if (damaged) {
            heard = FolderWatch::Changes();
            build();
            if (stopping())
                return;
        }
        const bool asked = requests > FRequestsServed;
        const bool quiet = std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(kQuietMs);
        if (asked && FWatching)
            FWatch.takeChanges(heard); // every change made before the request
        if (asked || !written.isEmpty() || (!heard.empty() && quiet)) {
            try {
                takeIn(heard, written, asked);
            } catch (const Damaged &damaged) {
                LogFallback(lcStore(), "the store built again", damaged);
                build();
            }
            heard = FolderWatch::Changes();
        }
        if (stopping())
            return;
        ReturnFreedMemory();
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FRequestsServed = requests;
        }
        FServed.notify_all();
    }
}

// Without notices (a network share, the system's limit reached, notices lost) every page is
// compared again.
void BodyStore::Impl::takeIn(const FolderWatch::Changes &heard, const QSet<QString> &written, bool asked)
{
    if (state() != State::Current)
        return;
    QSet<QByteArray> candidates = heard.entries;
    if (asked) {
        for (const QByteArray &path : linkedPagesChanged())
            candidates.insert(path);
    }
    for (const QString &page : written) {
        if (EncodePath(page).startsWith(FPagesFolderBytes))
            candidates.insert(relative(page));
    }
    if (heard.everything || !FWatching || !FWatch.active()) {
        for (const QByteArray &path : changedSinceStored())
            candidates.insert(path);
    }
    for (const QByteArray &folder : heard.folders) {
        VisitFiles(pagePath(folder) + QLatin1Char('/'), kMask, true, [&](const QString &page) {
            candidates.insert(relative(page));
            return true;
        });
        for (const QByteArray &path : storedUnder(folder))
            candidates.insert(path);
    }
    if (!candidates.isEmpty())
        apply(candidates.values());
}

// The stored pages at or below folder: they stand together in the listing, ending at the
// folder's own place.
QList<QByteArray> BodyStore::Impl::storedUnder(const QByteArray &folder)
{
    QList<QByteArray> found;
    for (const auto &segment : FSegments) {
        const SegmentRecord &record = segment->record();
        const bool overlaps = IsUnderOrAt(record.firstPath, folder) || IsUnderOrAt(record.lastPath, folder)
                              || (PathListedBefore(record.firstPath, folder) && PathListedBefore(folder, record.lastPath));
        if (!overlaps)
            continue;
        SegmentView view;
        if (!segment->read(view, true))
            throw Damaged();
        for (qsizetype i = 0; i < view.pages(); ++i) {
            if (IsUnderOrAt(view.path(i), folder))
                found.append(view.path(i));
        }
    }
    return found;
}

// Whether the listing of the page set holds path: its name fits the mask, it is no leftover of
// a write, it is there, and every folder on the way is a real folder that can be listed.
bool BodyStore::Impl::isListed(const QByteArray &path) const
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    const QString folder = FPagesFolder + DecodePath(path.left(slash + 1));
    if (name.isEmpty() || !MatchesMask(DecodePath(name), kMask) || IsWriterLeftover(folder, DecodePath(name)))
        return false;
    struct stat status;
    if (::lstat((FPagesFolderBytes + path).constData(), &status) != 0)
        return false;
    for (qsizetype at = path.indexOf('/'); at >= 0; at = path.indexOf('/', at + 1)) {
        const QByteArray step = FPagesFolderBytes + path.left(at);
        const Descriptor listable(::open(step.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!listable.valid())
            return false;
    }
    return true;
}

// Takes every candidate page in: read again where its identity changed, added where it came,
// dropped where it went. Only the segments that change are written again.
void BodyStore::Impl::apply(QList<QByteArray> candidates)
{
    std::sort(candidates.begin(), candidates.end(), PathListedBefore);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (candidates.isEmpty())
        return;

    Segments next;
    Segments retired;
    bool changed = false;
    qsizetype from = 0;
    for (size_t s = 0; s < FSegments.size(); ++s) {
        const bool lastSegment = s + 1 == FSegments.size();
        qsizetype to = from;
        while (to < candidates.size()
               && (lastSegment || !PathListedBefore(FSegments[s]->record().lastPath, candidates.at(to))))
            ++to;
        Segments made;
        if (to > from && rewrite(FSegments[s].get(), candidates, from, to, made)) {
            retired.push_back(FSegments[s]);
            next.insert(next.end(), made.begin(), made.end());
            changed = true;
        } else {
            next.push_back(FSegments[s]);
        }
        from = to;
    }
    if (FSegments.empty()) {
        Segments made;
        changed = rewrite(nullptr, candidates, 0, candidates.size(), made);
        next = made;
    }
    if (!changed)
        return;
    FSegments = next;
    writeManifest();
    for (const auto &segment : retired)
        segment->retire();
    publish();
}

// The segment with the candidates from..to merged in; false when nothing in it changes.
bool BodyStore::Impl::rewrite(const SegmentFile *segment, const QList<QByteArray> &candidates, qsizetype from,
                              qsizetype to, Segments &made)
{
    SegmentView view;
    // The bodies kept go into the new segment: they must be the ones stored.
    if (segment && (!segment->read(view, false) || !view.bodiesIntact(segment->record().bodyHash) || !view.unpackBodies()))
        throw Damaged();
    const bool split = size_t(view.pages() + (to - from)) > 2 * kSegmentPages;
    PageReader reader;
    reader.followLinksWithin(FPagesFolder);
    SegmentWriter writer;
    std::vector<SegmentWriter> pieces;
    bool changed = false;
    auto flushIfFull = [&] {
        if ((split && size_t(writer.pages()) >= kSegmentPages) || writer.bodyBytes() >= kMaxSegmentBodyBytes) {
            pieces.push_back(std::move(writer));
            writer = SegmentWriter();
        }
    };
    auto keep = [&](qsizetype i) {
        const SegmentEntry &entry = view.entry(i);
        writer.add(view.path(i), entry.identity(), entry.flags, view.body(i), entry.bodySize);
        flushIfFull();
    };
    // A preparation rewrites four address lines outside the body: the body is compared before
    // the page counts as changed.
    auto takeCandidate = [&](const QByteArray &path, qsizetype old) {
        if (!isListed(path)) {
            changed = changed || old >= 0;
            FLinked.remove(path);
            return;
        }
        struct stat status;
        const bool settled = old >= 0 && !(view.entry(old).flags & StoredPageFlag::Unsettled)
                             && ::lstat((FPagesFolderBytes + path).constData(), &status) == 0
                             && IdentityOf(status) == view.entry(old).identity();
        if (settled) {
            keep(old);
            return;
        }
        const PageRead read = ReadForStore(reader, pagePath(path));
        const bool same = old >= 0 && view.entry(old).identity() == read.identity && view.entry(old).flags == read.flags
                          && SameEntry(QByteArray::fromRawData(view.body(old), view.entry(old).bodySize), read.body,
                                       read.bodySize);
        changed = changed || !same;
        noteLinked(path, read.identity, read.flags);
        AddTo(writer, path, read);
        flushIfFull();
    };

    qsizetype i = 0;
    qsizetype c = from;
    while (i < view.pages() || c < to) {
        if (c == to || (i < view.pages() && PathListedBefore(view.path(i), candidates.at(c)))) {
            keep(i++);
        } else if (i < view.pages() && view.path(i) == candidates.at(c)) {
            takeCandidate(candidates.at(c++), i++);
        } else {
            takeCandidate(candidates.at(c++), -1);
        }
    }
    if (!changed)
        return false;
    if (writer.pages() > 0)
        pieces.push_back(std::move(writer));
    for (SegmentWriter &piece : pieces)
        made.push_back(writeSegment(piece));
    return true;
}

// ---- BodyStore ------------------------------------------------------------------------------

BodyStore::BodyStore(const QString &programFolder, const QString &cacheRoot, int threads)
    : d(new Impl(programFolder, cacheRoot, threads))
{
}

BodyStore::~BodyStore() = default;

QString BodyStore::DefaultCacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/mobirum");
}

void BodyStore::hearNoNotices()
{
    d->hearNoNotices();
}

void BodyStore::open(ProgressListener listener, int minimumPages, int indexedPages)
{
    d->open(std::move(listener), minimumPages, indexedPages);
}

BodyStore::State BodyStore::state() const
{
    return d->state();
}

QString BodyStore::folder() const
{
    return d->folder();
}

void BodyStore::pageWritten(const QString &page)
{
    d->pageWritten(page);
}

void BodyStore::waitUntilSettled()
{
    d->waitUntilSettled();
}

std::shared_ptr<const StoreSnapshot> BodyStore::snapshotForSearch(const std::atomic<bool> &cancelled)
{
    return d->snapshotForSearch(cancelled);
}

std::shared_ptr<const StoreSnapshot> BodyStore::snapshotBeingChecked(const std::atomic<bool> &cancelled)
{
    return d->snapshotBeingChecked(cancelled);
}

const void *StoreSearcher::segmentKey(const StoreSnapshot &snapshot, size_t segment)
{
    return snapshot.segments[segment].get();
}

bool StoreSearcher::beingChecked(const StoreSnapshot &snapshot)
{
    return snapshot.beingChecked;
}

void BodyStore::reportDamage()
{
    d->reportDamage();
}
