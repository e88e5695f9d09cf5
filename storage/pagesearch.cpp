#include "storage/pagesearch.h"

#include "storage/pagescan.h"

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

#include <sys/resource.h>

namespace {

// Pages go from a listing thread to the readers in runs of consecutive pages: mostly of one
// folder, which each reader keeps open, and short enough that the last runs spread evenly.
constexpr size_t kRunPages = 32;

// What one run gave; kept only for runs with a page found or a page that could not be read.
struct RunOutcome
{
    size_t part = 0;
    size_t number = 0;
    QStringList found; // in listing order
    int unreadable = 0;
    QString firstUnreadable;
    QString whyUnreadable;

    bool worthKeeping() const { return !found.isEmpty() || unreadable > 0; }
    bool before(const RunOutcome &other) const
    {
        return std::tie(part, number) < std::tie(other.part, other.number);
    }
};

struct Outcomes
{
    std::mutex mutex;
    std::vector<RunOutcome> kept;

    void add(RunOutcome &&outcome)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        kept.push_back(std::move(outcome));
    }
};

// Blocks this thread has had the file system read from disk: pages found in the page cache add
// none. Where the system does not count them, always 0.
long BlocksReadByThisThread()
{
    struct rusage usage;
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
}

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
            switch (FScanner.check(page, why)) {
            case PageScanner::Outcome::Holds:
                outcome.found.append(page);
                break;
            case PageScanner::Outcome::Unreadable:
                if (outcome.unreadable++ == 0) {
                    outcome.firstUnreadable = page;
                    outcome.whyUnreadable = why;
                }
                break;
            case PageScanner::Outcome::Lacks:
                break;
            }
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
};

PageSearch::PageSearch(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads)
    : d(new State)
{
    Outcomes *outcomes = &d->outcomes;
    d->pool = std::make_unique<PagePool>(std::move(parts), kRunPages, threads, [phrase, linkFolder, outcomes] {
        return std::make_unique<ScanWorker>(phrase, linkFolder, *outcomes);
    });
}

PageSearch::~PageSearch() = default;

void PageSearch::start(std::function<void()> finished)
{
    d->pool->start(std::move(finished));
}

void PageSearch::cancel()
{
    d->pool->cancel();
}

int PageSearch::pagesDone() const
{
    return d->pool->pagesDone();
}

int PageSearch::pagesListed() const
{
    return d->pool->pagesListed();
}

bool PageSearch::listingDone() const
{
    return d->pool->listingDone();
}

PageSearchResult PageSearch::wait()
{
    d->pool->wait();
    std::vector<RunOutcome> &kept = d->outcomes.kept;
    std::sort(kept.begin(), kept.end(), [](const RunOutcome &a, const RunOutcome &b) { return a.before(b); });
    PageSearchResult result;
    result.cancelled = d->pool->cancelled();
    for (const RunOutcome &outcome : std::as_const(kept)) {
        result.found.append(outcome.found);
        if (outcome.unreadable > 0 && result.unreadable == 0) {
            result.firstUnreadable = outcome.firstUnreadable;
            result.whyUnreadable = outcome.whyUnreadable;
        }
        result.unreadable += outcome.unreadable;
    }
    std::reverse(result.found.begin(), result.found.end());
    return result;
}

PageSearchResult SearchPages(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads)
{
    PageSearch search(std::move(parts), phrase, linkFolder, threads);
    search.start();
    return search.wait();
}
