#include "index/bodystore.h"

#include "basefs/basefile.h"
#include "index/bodystorefile.h"
#include "basefs/descriptor.h"
#include "basefs/errors.h"
#include "index/folderwatch.h"
#include "basefs/leftovers.h"
#include "basefs/listing.h"
#include "index/pagepool.h"
#include "index/pagescan.h"
#include "basefs/logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// A segment is made from this many pages at most, and split when changes make it twice as
// large: small enough that taking in one changed page rewrites little, large enough that a
// search opens few files.
constexpr size_t kSegmentPages = 1024;
constexpr qsizetype kMaxSegmentBodyBytes = 64 * 1024 * 1024;
// The search reads bodies in slices of about this size, so its memory stays small.
constexpr qsizetype kSearchSliceBytes = 256 * 1024;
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

// A segment file of the store; removed once the store no longer names it and no search reads it.
class SegmentFile
{
public:
    SegmentFile(SegmentRecord record, QByteArray path) : FRecord(std::move(record)), FPath(std::move(path)) {}
    ~SegmentFile()
    {
        if (FRetired)
            ::unlink(FPath.constData());
    }
    const SegmentRecord &record() const { return FRecord; }
    const QByteArray &path() const { return FPath; }
    void retire() const { FRetired = true; }

    // The head alone (headOnly) or the whole file, as the record says it was written.
    bool read(SegmentView &view, bool headOnly) const
    {
        const Descriptor fd(::open(FPath.constData(), O_RDONLY | O_CLOEXEC));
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
    QByteArray FPath;
    mutable std::atomic<bool> FRetired{false};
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

// Runs work(i) for every i below count on up to threads threads.
template <typename Work> void ForEachInParallel(size_t count, int threads, Work work)
{
    std::atomic<size_t> next{0};
    auto loop = [&] {
        BecomeWorkerThread();
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> pool;
    const size_t extra = std::min<size_t>(count, size_t(ThreadsFor(threads))) - (count > 0 ? 1 : 0);
    for (size_t i = 0; i < extra; ++i)
        pool.emplace_back(loop);
    std::thread own(loop); // this thread's open files stay as they are
    own.join();
    for (std::thread &thread : pool)
        thread.join();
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

    bool search(size_t index, const std::atomic<bool> &cancelled, Outcome &outcome);

private:
    enum class Indexed { Answered, Unreadable, Scan };
    Indexed searchIndex(int fd, const SegmentHeader &header, qint64 fileSize, const std::atomic<bool> &cancelled,
                        Outcome &outcome);
    bool candidates(int fd, const SegmentHeader &header, qint64 indexOffset, std::vector<quint32> &pages, bool &scan);
    bool findInBodies(int fd, const std::atomic<bool> &cancelled);
    void findInSlice(qsizetype first, qsizetype last);
    QString pagePath(qsizetype i) const { return FSnapshot->pagesFolder + DecodePath(FView.path(i)); }

    std::shared_ptr<const StoreSnapshot> FSnapshot;
    PhraseFinder FFinder;
    PageScanner FLive;
    SegmentView FView;
    QByteArray FSlice;
    std::vector<qsizetype> FHits;
    std::vector<quint32> FTrigrams; // of the phrase: none when it has fewer than three bytes
};

bool StoreSearcher::Impl::search(size_t index, const std::atomic<bool> &cancelled, Outcome &outcome)
{
    outcome = Outcome();
    FHits.clear();
    const SegmentFile &file = *FSnapshot->segments[index];
    const Descriptor fd(::open(file.path().constData(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || quint64(status.st_size) != file.record().fileSize)
        return false;
    QByteArray head;
    if (!ReadAt(fd.get(), 0, qsizetype(sizeof(SegmentHeader)), head))
        return false;
    SegmentHeader header;
    std::memcpy(&header, head.constData(), sizeof header);
    if (header.indexBytes > 0 && !FTrigrams.empty()) {
        switch (searchIndex(fd.get(), header, qint64(status.st_size), cancelled, outcome)) {
        case Indexed::Answered:
            return true;
        case Indexed::Unreadable:
            return false;
        case Indexed::Scan:
            outcome = Outcome();
            break;
        }
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
    const qsizetype headSize = SegmentView::headSize(head.constData(), head.size());
    if (headSize == 0 || !ReadAt(fd.get(), 0, headSize, head) || !FView.parse(head, file.record().tableHash, true))
        return false;
    if (FFinder.canMatchALine() && !findInBodies(fd.get(), cancelled))
        return false;

    QString why;
    auto hit = FHits.cbegin();
    for (qsizetype i = 0; i < FView.pages(); ++i) {
        if (!(FView.entry(i).flags & StoredPageFlag::Live)) {
            if (hit != FHits.cend() && *hit == i) {
                outcome.found.append(pagePath(i));
                ++hit;
            }
            continue;
        }
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        const QString page = pagePath(i);
        outcome.take(FLive.check(page, why), page, why);
    }
    outcome.pages = FView.pages();
    return true;
}

// Only the pages whose bodies hold every trigram of the phrase are read, and each is searched as
// the scan would search it: the index names candidates, the body decides. A phrase whose rarest
// trigram stands in many of the pages is searched in all the bodies instead, which is faster.
StoreSearcher::Impl::Indexed StoreSearcher::Impl::searchIndex(int fd, const SegmentHeader &header, qint64 fileSize,
                                                              const std::atomic<bool> &cancelled, Outcome &outcome)
{
    const qint64 tableOffset = qint64(sizeof(SegmentHeader));
    const qint64 pathsOffset = tableOffset + qint64(header.pages) * qint64(sizeof(SegmentEntry));
    const qint64 bodiesOffset = pathsOffset + qint64(header.pathBytes);
    const qint64 indexOffset = bodiesOffset + qint64(header.bodyBytes);
    if (indexOffset + qint64(header.indexBytes) != fileSize)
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

    QString why;
    for (const auto &[page, isLive] : wanted) {
        if (cancelled.load(std::memory_order_relaxed) || page >= header.pages)
            return Indexed::Unreadable;
        SegmentEntry entry;
        if (!ReadAt(fd, tableOffset + qint64(page) * qint64(sizeof entry), qsizetype(sizeof entry), bytes))
            return Indexed::Unreadable;
        std::memcpy(&entry, bytes.constData(), sizeof entry);
        if (quint64(entry.pathOffset) + entry.pathSize > header.pathBytes
            || quint64(entry.bodyOffset) + entry.bodySize > header.bodyBytes)
            return Indexed::Unreadable;
        bool holds = false;
        if (!isLive) {
            if (!ReadAt(fd, bodiesOffset + entry.bodyOffset, qsizetype(entry.bodySize), FSlice))
                return Indexed::Unreadable;
            holds = FFinder.find(FSlice.constData(), FSlice.constData() + FSlice.size()) != nullptr;
            if (!holds)
                continue;
        }
        if (!ReadAt(fd, pathsOffset + entry.pathOffset, entry.pathSize, bytes))
            return Indexed::Unreadable;
        const QString path = FSnapshot->pagesFolder + DecodePath(bytes);
        outcome.take(holds ? PageScanner::Outcome::Holds : FLive.check(path, why), path, why);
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

// The bodies a slice at a time, each slice a run of whole bodies.
bool StoreSearcher::Impl::findInBodies(int fd, const std::atomic<bool> &cancelled)
{
    const qsizetype pages = FView.pages();
    for (qsizetype first = 0; first < pages;) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        const qsizetype begin = FView.entry(first).bodyOffset;
        qsizetype end = begin + FView.entry(first).bodySize;
        qsizetype last = first + 1;
        while (last < pages && end + FView.entry(last).bodySize - begin <= kSearchSliceBytes)
            end += FView.entry(last++).bodySize;
        if (end > begin) {
            if (!ReadAt(fd, FView.bodiesOffset() + begin, end - begin, FSlice))
                return false;
            findInSlice(first, last);
        }
        first = last;
    }
    return true;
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

StoreSearcher::StoreSearcher(std::shared_ptr<const StoreSnapshot> snapshot, const QByteArray &phrase)
    : d(new Impl(std::move(snapshot), phrase))
{
}

StoreSearcher::~StoreSearcher() = default;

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
    void reportDamage();

private:
    // On the store's thread.
    void run();
    bool openFolder();
    bool lockStoreFolder();
    void build();
    bool check(const ManifestData &manifest);
    bool segmentsIntact();
    QList<QByteArray> changedSinceStored();
    void serve();
    void takeIn(const FolderWatch::Changes &heard, const QSet<QString> &written);
    void apply(QList<QByteArray> candidates);
    bool rewrite(const SegmentFile *segment, const QList<QByteArray> &candidates, qsizetype from, qsizetype to,
                 Segments &made);
    QList<QByteArray> storedUnder(const QByteArray &folder);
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
    QByteArray storePath(const QByteArray &name) const { return FStoreFolderBytes + '/' + name; }

    const QString FProgramFolder;
    const QString FCacheRoot;
    const int FThreads;

    // The store's thread's own.
    QString FPagesFolder; // with a trailing '/'
    QByteArray FPagesFolderBytes;
    QByteArray FStoreFolderBytes;
    ManifestData FManifest; // its segments are those of FSegments
    std::atomic<quint64> FNextSegmentId{1};
    Segments FSegments;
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
    std::thread FThread;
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
    FThread = std::thread([this] { run(); });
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
    const quint64 ticket = ++FRequests;
    lock.unlock();
    wake();
    lock.lock();
    FServed.wait(lock, [&] { return FRequestsServed >= ticket || FStopping; });
}

std::shared_ptr<const StoreSnapshot> BodyStore::Impl::snapshotForSearch(const std::atomic<bool> &cancelled)
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (FState != State::Current)
        return {};
    const quint64 ticket = ++FRequests;
    lock.unlock();
    wake();
    lock.lock();
    while (FRequestsServed < ticket && FState == State::Current && !FStopping) {
        if (cancelled.load())
            return {};
        FServed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return FState == State::Current ? FSnapshot : nullptr;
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
        if (kept)
            serve();
    } catch (const StorageError &error) {
        // A full disk, most often: what was written of the store only takes room.
        LogFallback(lcStore(), "the store given up for this session", error);
        FSegments.clear();
        if (FLocked)
            removeFiles(false);
        giveUp();
    } catch (const std::bad_alloc &error) {
        LogFallback(lcStore(), "the store given up for this session", error);
        giveUp();
    }
    if (stopping())
        return;
    // Nothing more to keep: requests are answered until the end.
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FStopping) {
        FRequestsServed = FRequests;
        FServed.notify_all();
        FServed.wait_for(lock, std::chrono::milliseconds(20));
    }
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
    if (!IsFolder(storeFolder) && CountFiles(FPagesFolder, kMask, true) < FMinimumPages) {
        setState(State::Off);
        return false;
    }
    if (!QDir().mkpath(storeFolder)) {
        giveUp();
        return false;
    }
    FLockFd = ::open(storePath(kLockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FLockFd < 0 || !lockStoreFolder()) {
        giveUp(); // unwritable, or kept by another running copy
        return false;
    }
    FLocked = true;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FFolder = storeFolder;
    }

    ManifestData stored;
    bool valid = false;
    try {
        valid = DecodeManifest(ReadRegularFile(DecodePath(storePath(kManifestName))), stored)
                && stored.pagesFolder == canonical && stored.device == quint64(pagesStatus.st_dev)
                && stored.inode == quint64(pagesStatus.st_ino);
    } catch (const StorageError &error) {
        LogFallback(lcStore(), "the store made anew", error);
        valid = false; // none yet, or not readable: made anew
    }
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
    const qint64 total = CountFiles(FPagesFolder, kMask, true);
    setState(State::Building, 0, total);
    FSegments.clear();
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
    const QByteArray path = storePath(SegmentFileName(id));
    WriteRemakeableFileAtomic(DecodePath(path), bytes);
    return std::make_shared<const SegmentFile>(std::move(record), path);
}

void BodyStore::Impl::writeManifest()
{
    FManifest.segments.clear();
    for (const auto &segment : FSegments)
        FManifest.segments.push_back(segment->record());
    FManifest.nextSegmentId = FNextSegmentId;
    WriteRemakeableFileAtomic(DecodePath(storePath(kManifestName)), EncodeManifest(FManifest));
}

// Every file of the store folder but the lock, or (keepNamed) but the lock, the manifest and
// the segments it names: what a killed program left.
void BodyStore::Impl::removeFiles(bool keepNamed)
{
    QSet<QByteArray> kept{kLockName};
    if (keepNamed) {
        kept.insert(kManifestName);
        for (const SegmentRecord &segment : FManifest.segments)
            kept.insert(SegmentFileName(segment.id));
    }
    QList<QByteArray> gone;
    FolderListing dir(FStoreFolderBytes.constData());
    while (const dirent *entry = dir.next()) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && !kept.contains(name))
            gone.append(name);
    }
    dir.close();
    for (const QByteArray &name : std::as_const(gone))
        ::unlink(storePath(name).constData());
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
        FSegments.push_back(std::make_shared<const SegmentFile>(record, storePath(SegmentFileName(record.id))));
    }
    setState(State::Checking, 0, total);
    removeFiles(true);
    if (!segmentsIntact())
        return false;
    try {
        apply(changedSinceStored());
    } catch (const Damaged &damaged) {
        LogFallback(lcStore(), "the store built again", damaged);
        return false;
    }
    if (stopping())
        return true;
    publish();
    return true;
}

// Every segment whole, as the manifest says it was written, bodies and all.
bool BodyStore::Impl::segmentsIntact()
{
    std::atomic<bool> intact{true};
    ForEachInParallel(FSegments.size(), FThreads, [&](size_t i) {
        if (!intact)
            return;
        SegmentView view;
        const SegmentRecord &record = FSegments[i]->record();
        if (!FSegments[i]->read(view, false) || !view.bodiesIntact(record.bodyHash) || !view.indexIntact(record.indexHash)
            || view.indexed() != FManifest.indexed)
            intact = false;
    });
    return intact;
}

namespace {

// Walks the page set beside the store, both in listing order, and notes every page whose
// identity is not the store's, every page the store lacks and (by what it saw) every page the
// store holds that is gone.
class CheckWorker : public PageRunWorker
{
public:
    CheckWorker(const Segments &segments, std::vector<std::vector<char>> &seen, qsizetype prefix,
                std::function<void(const QByteArray &)> changed)
        : FSegments(segments), FSeen(seen), FPrefix(prefix), FChanged(std::move(changed))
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
            if (!there || !entry || entry->identity() != IdentityOf(status) || (entry->flags & StoredPageFlag::Unsettled))
                FChanged(path);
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
        return std::make_unique<CheckWorker>(FSegments, seen, FPagesFolderBytes.size(), [&](const QByteArray &path) {
            const std::lock_guard<std::mutex> lock(mutex);
            changed.append(path);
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
                takeIn(heard, written);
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
void BodyStore::Impl::takeIn(const FolderWatch::Changes &heard, const QSet<QString> &written)
{
    if (state() != State::Current)
        return;
    QSet<QByteArray> candidates = heard.entries;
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
    if (segment && !segment->read(view, false))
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

void BodyStore::reportDamage()
{
    d->reportDamage();
}
