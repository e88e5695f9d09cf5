#include "storage/pagesearch.h"

#include "storage/baseidentity.h"
#include "storage/listing.h"
#include "storage/pagescan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include <sched.h>
#include <sys/resource.h>
#include <signal.h>

namespace {

// Pages go from a listing thread to the readers in runs of consecutive pages: mostly of one
// folder, which each reader keeps open, and short enough that the last runs spread evenly.
constexpr size_t kRunPages = 32;
// Runs listed ahead of the readers, per thread: enough that no reader waits for a listing, few
// enough that the listed paths of a large base are never all in memory.
constexpr size_t kRunsAheadPerThread = 4;
// Pages given beforehand are handed out in parts of this many.
constexpr qsizetype kGivenPartPages = 1024;

// A run of listed pages; its place in the whole listing is (part, number).
struct Run
{
    size_t part = 0;
    size_t number = 0;
    std::vector<QString> pages;
};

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

// One thread's means of reading pages. When a run of pages had to be read from disk, the next run
// is asked for all at once before it is read, so that the disk has many reads to do at a time
// instead of one for each thread. The first run of each thread is asked for too: the cost is small
// when the pages are in the page cache.
struct Reader
{
    explicit Reader(const QByteArray &phrase) : scanner(phrase) {}
    PageScanner scanner;
    bool diskBound = true;
};

// Blocks this thread has had the file system read from disk: pages found in the page cache add
// none. Where the system does not count them, always 0.
long BlocksReadByThisThread()
{
    struct rusage usage;
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
}

int ThreadsFor(int asked)
{
    return asked > 0 ? asked : int(std::max(1u, std::thread::hardware_concurrency()));
}

// Every open and close of a file takes a lock on the process's table of open files, and with a
// thread per core reading small pages that lock, not the disk, sets the pace (three times slower
// here than with a table of its own). So each thread of the search works with its own copy of
// the table: the files it opens are its own and are all closed before it ends, and its copies of
// the window's open files go when it ends. Signals go to the window's thread, which handles them.
//
// ThreadSanitizer follows descriptors through the one table and crashes on a thread with a copy
// of its own: a build with it (-fsanitize=thread), or one configured with
// -DMOBIRUM_SHARED_FILE_TABLE=ON, keeps the shared table so that the pool can be checked.
void BecomeSearchThread()
{
#if defined(CLONE_FILES) && !defined(__SANITIZE_THREAD__) && !defined(MOBIRUM_SHARED_FILE_TABLE)
    unshare(CLONE_FILES);
#endif
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

} // namespace

struct PageSearch::State
{
    PageParts parts;
    QByteArray phrase;
    QString linkFolder;
    int threadCount = 1;
    // When pages come from disk, threads wait for it most of the time: the pool then grows once,
    // by as many threads again, so that the disk has more reads to do at a time.
    bool grown = false;

    std::mutex mutex;
    // A run is queued, a part is left to list, the last listing has ended, or cancel.
    std::condition_variable workReady;
    std::deque<Run> queue;
    size_t nextPart = 0;
    int listing = 0; // threads listing a part now
    std::vector<RunOutcome> outcomes;
    int threadsRunning = 0;
    std::function<void()> finished;
    // A failure of a listing or of a thread (no memory), handed to wait().
    std::exception_ptr failure;

    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0};
    std::atomic<int> listed{0};
    std::atomic<bool> listingDone{false};
    std::vector<std::thread> threads; // under mutex: threads are added while others run
    bool started = false;

    void run();
    void work(Reader &reader);
    bool nothingLeft() const { return queue.empty() && nextPart >= parts.size() && listing == 0; }
    void listPart(size_t part, Reader &reader);
    void handOver(Run &&run, Reader &reader);
    void read(const Run &run, Reader &reader);
    void addThreads(int count);
    void growForDisk();
    void joinAll();
    void stop();
};

void PageSearch::State::run()
{
    BecomeSearchThread();
    try {
        Reader reader(phrase);
        reader.scanner.followLinksWithin(linkFolder);
        work(reader);
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
        }
        stop();
    }
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        last = --threadsRunning == 0;
    }
    if (!last)
        return;
    listingDone = true;
    if (finished)
        finished();
}

// Queued runs come first, so that listed paths do not pile up; then the next part to list.
void PageSearch::State::work(Reader &reader)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        workReady.wait(lock, [this] { return cancelled || !queue.empty() || nextPart < parts.size() || nothingLeft(); });
        if (cancelled || nothingLeft())
            return;
        if (!queue.empty()) {
            const Run run = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            read(run, reader);
            lock.lock();
            continue;
        }
        const size_t part = nextPart++;
        ++listing;
        lock.unlock();
        listPart(part, reader);
        lock.lock();
        if (--listing == 0 && nextPart >= parts.size())
            listingDone = true;
        workReady.notify_all(); // the end of a listing may be the end of the work
    }
}

void PageSearch::State::listPart(size_t part, Reader &reader)
{
    Run run;
    run.part = part;
    run.pages.reserve(kRunPages);
    size_t number = 0;
    parts[part]([&](const QString &page) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        run.pages.push_back(page);
        listed.fetch_add(1, std::memory_order_relaxed);
        if (run.pages.size() == kRunPages) {
            run.number = number++;
            handOver(std::move(run), reader);
            run = Run();
            run.part = part;
            run.pages.reserve(kRunPages);
        }
        return true;
    });
    if (!run.pages.empty()) {
        run.number = number;
        handOver(std::move(run), reader);
    }
}

// A listing never waits for the readers: when the queue is full it reads the run itself.
void PageSearch::State::handOver(Run &&run, Reader &reader)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (queue.size() < kRunsAheadPerThread * size_t(threadCount)) {
            queue.push_back(std::move(run));
            workReady.notify_one();
            return;
        }
    }
    read(run, reader);
}

void PageSearch::State::read(const Run &run, Reader &reader)
{
    RunOutcome outcome;
    outcome.part = run.part;
    outcome.number = run.number;
    QString why;
    const long readFromDisk = BlocksReadByThisThread();
    for (size_t i = 0; reader.diskBound && i < run.pages.size() && !cancelled.load(std::memory_order_relaxed); ++i)
        reader.scanner.prefetch(run.pages[i]);
    for (const QString &page : run.pages) {
        if (cancelled.load(std::memory_order_relaxed))
            break;
        switch (reader.scanner.check(page, why)) {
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
    reader.diskBound = BlocksReadByThisThread() > readFromDisk;
    if (reader.diskBound)
        growForDisk();
    done.fetch_add(int(run.pages.size()), std::memory_order_relaxed);
    if (outcome.worthKeeping()) {
        const std::lock_guard<std::mutex> lock(mutex);
        outcomes.push_back(std::move(outcome));
    }
}

void PageSearch::State::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
    }
    workReady.notify_all();
}

// Called with the mutex held, so that no thread can end, and with it the search, before the
// count of running threads includes the new ones.
void PageSearch::State::addThreads(int count)
{
    threads.reserve(threads.size() + size_t(count));
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([this] { run(); });
        ++threadsRunning;
    }
}

void PageSearch::State::growForDisk()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (grown || cancelled || nothingLeft())
        return;
    grown = true;
    try {
        addThreads(threadCount);
    } catch (const std::system_error &) {
        // The threads already running go on alone.
    }
}

// Threads add threads until the work is done, so the list is taken from until it is empty.
void PageSearch::State::joinAll()
{
    for (;;) {
        std::thread thread;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (threads.empty())
                return;
            thread = std::move(threads.back());
            threads.pop_back();
        }
        if (thread.joinable())
            thread.join();
    }
}

PageSearch::PageSearch(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads)
    : d(new State)
{
    d->parts = std::move(parts);
    d->phrase = phrase;
    d->linkFolder = linkFolder;
    d->threadCount = ThreadsFor(threads);
}

PageSearch::~PageSearch()
{
    cancel();
    d->joinAll();
}

void PageSearch::start(std::function<void()> finished)
{
    if (d->started)
        return;
    d->started = true;
    d->finished = std::move(finished);
    try {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->addThreads(d->threadCount);
    } catch (...) {
        cancel();
        wait();
        throw;
    }
}

void PageSearch::cancel()
{
    d->stop();
}

int PageSearch::pagesDone() const
{
    return d->done.load(std::memory_order_relaxed);
}

int PageSearch::pagesListed() const
{
    return d->listed.load(std::memory_order_relaxed);
}

bool PageSearch::listingDone() const
{
    return d->listingDone;
}

PageSearchResult PageSearch::wait()
{
    d->joinAll();
    if (d->failure)
        std::rethrow_exception(d->failure);
    std::sort(d->outcomes.begin(), d->outcomes.end(),
              [](const RunOutcome &a, const RunOutcome &b) { return a.before(b); });
    PageSearchResult result;
    result.cancelled = d->cancelled;
    for (const RunOutcome &outcome : std::as_const(d->outcomes)) {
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

// Pages lying in Articles/ itself are no part of the base's layout; each is a part of its own.
PageParts BasePages(const QString &programFolder)
{
    VerifyOpenedBase(programFolder); // a base gone would list nothing: "nothing found" would lie
    const QString mask = QStringLiteral("*.html");
    PageParts parts;
    VisitFilesAndSubfolders(
        PagesFolder(programFolder), mask,
        [&parts](const QString &page) {
            parts.push_back([page](const PageVisitor &visit) { visit(page); });
            return true;
        },
        [&parts, &mask](const QString &folder) {
            parts.push_back([folder, mask](const PageVisitor &visit) { VisitFiles(folder, mask, true, visit); });
        });
    return parts;
}

PageParts GivenPages(const QStringList &pages)
{
    PageParts parts;
    for (qsizetype first = 0; first < pages.size(); first += kGivenPartPages) {
        const QStringList part = pages.mid(first, kGivenPartPages);
        parts.push_back([part](const PageVisitor &visit) {
            for (const QString &page : part) {
                if (!visit(page))
                    return;
            }
        });
    }
    return parts;
}

PageSearchResult SearchPages(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads)
{
    PageSearch search(std::move(parts), phrase, linkFolder, threads);
    search.start();
    return search.wait();
}
