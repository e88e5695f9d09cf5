#include "index/pagesearch.h"

#include "index/bodystore.h"
#include "index/pagescan.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <vector>


namespace {

// Pages go from a listing thread to the readers in runs of consecutive pages: mostly of one
// folder, which each reader keeps open, and short enough that the last runs spread evenly.
constexpr size_t kRunPages = 32;

// What one run gave; kept only for runs with a page found or a page that could not be read.
struct RunOutcome : PagesChecked
{
    size_t part = 0;
    size_t number = 0;
    // From a store: the pages found, after those of found (none there).
    StoreSearcher::FoundPaths paths;

    qsizetype foundCount() const { return found.size() + paths.size(); }
    bool worthKeeping() const { return PagesChecked::worthKeeping() || paths.size() > 0; }
    // Gives the pages found in order until take returns false; false then.
    template <typename Take> bool forEachFound(Take take) const
    {
        for (const QString &page : found) {
            if (!take(page))
                return false;
        }
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (!take(paths.at(i)))
                return false;
        }
        return true;
    }

    bool before(const RunOutcome &other) const
    {
        return std::tie(part, number) < std::tie(other.part, other.number);
    }
};

struct Outcomes
{
    std::mutex mutex;
    std::vector<RunOutcome> kept;
    // Kept holds what the last answer holds as far as it goes: false while a first answer is
    // given from a store being checked.
    bool final = true;
    // Every page was read for what kept holds.
    bool allRead = false;

    void readAll()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        allRead = true;
    }

    void add(RunOutcome &&outcome)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        kept.push_back(std::move(outcome));
    }
};

// One thread's scan. When a run of pages had to be read from disk, the next run is asked for
// all at once before it is read, so that the disk has many reads to do at a time instead of one
// for each thread. The first run of each thread is asked for too: the cost is small when the
// pages are in the page cache.
class ScanWorker : public PageRunWorker
{
public:
    ScanWorker(const QByteArray &phrase, const QString &linkFolder, Outcomes &outcomes)
        : FScanner(phrase), FOutcomes(outcomes)
    {
        FScanner.followLinksWithin(linkFolder);
    }

    bool work(const PageRun &run, const std::atomic<bool> &cancelled) override
    {
        RunOutcome outcome;
        outcome.part = run.part;
        outcome.number = run.number;
        QString why;
        const long readFromDisk = BlocksReadByThisThread();
        for (size_t i = 0; FDiskBound && i < run.pages.size() && !cancelled.load(std::memory_order_relaxed); ++i)
            FScanner.prefetch(run.pages[i]);
        for (const QString &page : run.pages) {
            if (cancelled.load(std::memory_order_relaxed))
                break;
            outcome.take(FScanner.check(page, why), page, why);
        }
        FDiskBound = BlocksReadByThisThread() > readFromDisk;
        if (outcome.worthKeeping())
            FOutcomes.add(std::move(outcome));
        return FDiskBound;
    }

private:
    PageScanner FScanner;
    Outcomes &FOutcomes;
    bool FDiskBound = true;
};

} // namespace

struct PageSearch::State
{
    Outcomes outcomes;
    std::unique_ptr<PagePool> pool;
    BodyStore *store = nullptr;
    QByteArray phrase;
    int threads = 0;
    std::function<void()> finished;
    // Asks the store and, when it is not current, starts the scan.
    std::thread deciding;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> storeAnswers{false};
    std::atomic<bool> answeredEarly{false};
    std::atomic<int> storeDone{0};
    std::atomic<int> storeListed{0};
    std::exception_ptr failure;

    void decide();
    // finished, once the scan has read every page.
    std::function<void()> scanFinished(std::function<void()> finished);
    // What each segment of a store gave, by StoreSearcher::segmentKey.
    using SegmentOutcomes = std::unordered_map<const void *, StoreSearcher::Outcome>;
    bool searchStore(const std::shared_ptr<const StoreSnapshot> &snapshot, const SegmentOutcomes *earlier = nullptr,
                     SegmentOutcomes *keep = nullptr);
};

void PageSearch::State::decide()
{
    TakeNoSignals();
    try {
        // Right after an open, the store as it was stored answers first, and what the check
        // changes is searched again once it ends. The snapshot is held until then, so that no
        // other segment can come to have one of its segments' keys.
        const std::shared_ptr<const StoreSnapshot> stored = store->snapshotBeingChecked(cancelled);
        SegmentOutcomes earlier;
        if (stored && !searchStore(stored, nullptr, &earlier))
            earlier.clear();
        answeredEarly = stored && !earlier.empty();
        const std::shared_ptr<const StoreSnapshot> snapshot = store->snapshotForSearch(cancelled);
        if (snapshot && searchStore(snapshot, &earlier)) {
            if (finished)
                finished();
            return;
        }
    } catch (...) {
        failure = std::current_exception();
        cancelled = true;
    }
    if (cancelled) {
        if (finished)
            finished();
        return;
    }
    pool->start(scanFinished(std::move(finished)));
}

std::function<void()> PageSearch::State::scanFinished(std::function<void()> finished)
{
    return [this, finished = std::move(finished)] {
        if (!pool->cancelled())
            outcomes.readAll();
        if (finished)
            finished();
    };
}

// Every thread takes the next segment until none is left. A segment that cannot be read as it
// was written hands the whole search to the scan, and the store is made anew.
bool PageSearch::State::searchStore(const std::shared_ptr<const StoreSnapshot> &snapshot,
                                    const SegmentOutcomes *earlier, SegmentOutcomes *keep)
{
    const size_t segments = StoreSearcher::segments(*snapshot);
    const bool beingChecked = StoreSearcher::beingChecked(*snapshot);
    {
        const std::lock_guard<std::mutex> lock(outcomes.mutex);
        outcomes.kept.clear();
        outcomes.final = !beingChecked;
        outcomes.allRead = false;
    }
    storeDone = 0;
    storeListed = int(StoreSearcher::pages(*snapshot));
    storeAnswers = true;
    std::atomic<size_t> next{0};
    std::atomic<bool> damaged{false};
    std::mutex mutex;
    auto work = [&] {
        BecomeWorkerThread();
        try {
            StoreSearcher searcher(snapshot, phrase);
            StoreSearcher::Outcome found;
            for (size_t i = next++; i < segments && !cancelled && !damaged; i = next++) {
                const void *key = StoreSearcher::segmentKey(*snapshot, i);
                const auto known = earlier ? earlier->find(key) : SegmentOutcomes::const_iterator();
                if (earlier && known != earlier->end()) {
                    found = known->second;
                } else if (!searcher.search(i, cancelled, found)) {
                    damaged = damaged || !cancelled;
                    return;
                }
                storeDone.fetch_add(int(found.pages), std::memory_order_relaxed);
                if (keep) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    keep->emplace(key, found);
                }
                RunOutcome outcome;
                outcome.part = i;
                outcome.paths = std::move(found.paths);
                static_cast<PagesChecked &>(outcome) = std::move(found);
                if (outcome.worthKeeping())
                    outcomes.add(std::move(outcome));
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            cancelled = true;
        }
    };
    std::vector<std::thread> helpers;
    const size_t count = std::min<size_t>(segments, size_t(ThreadsFor(threads)));
    try {
        for (size_t i = 1; i < count; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // The threads started and the one below take every segment between them.
    }
    std::thread own;
    try {
        own = std::thread(work); // this thread keeps its open files as they are
    } catch (const std::system_error &) {
    }
    if (own.joinable())
        own.join();
    else
        work();
    for (std::thread &helper : helpers)
        helper.join();
    if (!damaged) {
        if (!cancelled)
            outcomes.readAll();
        return true;
    }
    if (!beingChecked)
        store->reportDamage();
    {
        const std::lock_guard<std::mutex> lock(outcomes.mutex);
        outcomes.kept.clear();
    }
    storeAnswers = false;
    storeDone = 0;
    return false;
}

PageSearch::PageSearch(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads)
    : PageSearch(nullptr, std::move(parts), phrase, linkFolder, threads)
{
}

PageSearch::PageSearch(BodyStore *store, PageParts parts, const QByteArray &phrase, const QString &linkFolder,
                       int threads)
    : d(new State)
{
    d->store = store;
    d->phrase = phrase;
    d->threads = threads;
    Outcomes *outcomes = &d->outcomes;
    d->pool = std::make_unique<PagePool>(std::move(parts), kRunPages, threads, [phrase, linkFolder, outcomes] {
        return std::make_unique<ScanWorker>(phrase, linkFolder, *outcomes);
    });
}

PageSearch::~PageSearch()
{
    cancel();
    if (d->deciding.joinable())
        d->deciding.join();
}

void PageSearch::start(std::function<void()> finished)
{
    if (!d->store) {
        d->pool->start(d->scanFinished(std::move(finished)));
        return;
    }
    if (d->deciding.joinable())
        return;
    d->finished = std::move(finished);
    d->deciding = std::thread([this] { d->decide(); });
}

void PageSearch::cancel()
{
    d->cancelled = true;
    d->pool->cancel();
}

int PageSearch::pagesDone() const
{
    return d->storeAnswers ? d->storeDone.load(std::memory_order_relaxed) : d->pool->pagesDone();
}

int PageSearch::pagesListed() const
{
    return d->storeAnswers ? d->storeListed.load(std::memory_order_relaxed) : d->pool->pagesListed();
}

bool PageSearch::listingDone() const
{
    return d->storeAnswers || d->pool->listingDone();
}

PageSearchPreview PageSearch::preview(int rows) const
{
    PageSearchPreview preview;
    std::vector<const RunOutcome *> sorted;
    const std::lock_guard<std::mutex> lock(d->outcomes.mutex);
    preview.final = d->outcomes.final;
    preview.allRead = d->outcomes.allRead;
    sorted.reserve(d->outcomes.kept.size());
    for (const RunOutcome &outcome : d->outcomes.kept) {
        preview.found += int(outcome.foundCount());
        sorted.push_back(&outcome);
    }
    std::sort(sorted.begin(), sorted.end(), [](const RunOutcome *a, const RunOutcome *b) { return a->before(*b); });
    for (const RunOutcome *outcome : sorted) {
        const bool more = preview.first.size() < rows && outcome->forEachFound([&](const QString &page) {
            preview.first.append(page);
            return preview.first.size() < rows;
        });
        if (!more)
            break;
    }
    return preview;
}

PageSearchResult PageSearch::wait()
{
    if (d->deciding.joinable())
        d->deciding.join();
    d->pool->wait();
    if (d->failure)
        std::rethrow_exception(d->failure);
    std::vector<RunOutcome> &kept = d->outcomes.kept;
    std::sort(kept.begin(), kept.end(), [](const RunOutcome &a, const RunOutcome &b) { return a.before(b); });
    PageSearchResult result;
    result.cancelled = d->cancelled || d->pool->cancelled();
    qsizetype found = 0;
    for (const RunOutcome &outcome : std::as_const(kept))
        found += outcome.foundCount();
    result.found.reserve(found);
    for (const RunOutcome &outcome : std::as_const(kept)) {
        outcome.forEachFound([&](const QString &page) {
            result.found.append(page);
            return true;
        });
        if (outcome.unreadable > 0 && result.unreadable == 0) {
            result.firstUnreadable = outcome.firstUnreadable;
            result.whyUnreadable = outcome.whyUnreadable;
        }
        result.unreadable += outcome.unreadable;
    }
    std::reverse(result.found.begin(), result.found.end());
    kept.clear();
    kept.shrink_to_fit();
    ReturnFreedMemory();
    return result;
}

bool PageSearch::searchedStore() const
{
    return d->storeAnswers;
}

bool PageSearch::answeredBeforeTheCheck() const
{
    return d->answeredEarly;
}

PageSearchResult SearchPages(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads)
{
    return SearchPages(nullptr, std::move(parts), phrase, linkFolder, threads);
}

PageSearchResult SearchPages(BodyStore *store, PageParts parts, const QByteArray &phrase, const QString &linkFolder,
                             int threads)
{
    PageSearch search(store, std::move(parts), phrase, linkFolder, threads);
    search.start();
    return search.wait();
}
