#include "index/pagepool.h"

#include "basefs/listing.h"
#include "index/pagescan.h"
#include "basefs/threadstart.h"
#include "basefs/logging.h"

#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <signal.h>

namespace {

// Runs listed ahead of the workers, per thread: enough that no worker waits for a listing, few
// enough that the listed paths of a large base are never all in memory.
constexpr size_t kRunsAheadPerThread = 4;
// Parts listed at one time. A listing holds a whole folder's names (they are sorted before the
// first is handed on) and takes a small share of the work: a few listing threads keep every
// other thread busy, and memory stays at a few folders whatever the size of the base.
constexpr int kListingsAtOnce = 6;
// Pages given beforehand are handed out in parts of this many.
constexpr qsizetype kGivenPartPages = 1024;

} // namespace

int ThreadsFor(int asked)
{
    return asked > 0 ? asked : int(std::max(1u, std::thread::hardware_concurrency()));
}

// Every open and close of a file takes a lock on the process's table of open files, and with a
// thread per core reading small pages that lock, not the disk, sets the pace (three times slower
// here than with a table of its own). So each worker thread works with its own copy of the
// table: the files it opens are its own and are all closed before it ends, and its copies of
// the window's open files go when it ends. Signals go to the window's thread, which handles them.
//
// ThreadSanitizer follows descriptors through the one table and crashes on a thread with a copy
// of its own: a build with it (-fsanitize=thread), or one configured with
// -DMOBIRUM_SHARED_FILE_TABLE=ON, keeps the shared table so that the pool can be checked.
void BecomeWorkerThread()
{
#if defined(CLONE_FILES) && !defined(__SANITIZE_THREAD__) && !defined(MOBIRUM_SHARED_FILE_TABLE)
    unshare(CLONE_FILES);
#endif
    TakeNoSignals();
}

void TakeNoSignals()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// Left to itself, the allocator raises the size from which a block gets memory of its own each
// time such a block is freed, and with it what each arena keeps at its end: after a search or a
// store's check, every thread's arena kept megabytes, 60 MB in all at 200,000 pages. Fixed
// sizes keep that adjustment off: large blocks come and go with memory of their own.
void KeepArenasSmall()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    });
}

void ReturnFreedMemory()
{
    malloc_trim(0);
}

long BlocksReadByThisThread()
{
    struct rusage usage;
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
}

struct PagePool::State
{
    PageParts parts;
    size_t runPages = 32;
    int threadCount = 1;
    WorkerMaker makeWorker;
    // When pages come from disk, threads wait for it most of the time: the pool then grows once,
    // by as many threads again, so that the disk has more reads to do at a time.
    bool grown = false;

    std::mutex mutex;
    // A run is queued, a part is left to list, the last listing has ended, or cancel.
    std::condition_variable workReady;
    std::deque<PageRun> queue;
    size_t nextPart = 0;
    int listing = 0; // threads listing a part now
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
    void work(PageRunWorker &worker);
    bool nothingLeft() const { return queue.empty() && nextPart >= parts.size() && listing == 0; }
    bool mayListNext() const { return nextPart < parts.size() && listing < kListingsAtOnce; }
    void listPart(size_t part, PageRunWorker &worker);
    void handOver(PageRun &&run, PageRunWorker &worker);
    void take(const PageRun &run, PageRunWorker &worker);
    void addThreads(int count);
    void growForDisk();
    void joinAll();
    void stop();
};

void PagePool::State::run()
{
    BecomeWorkerThread();
    try {
        const std::unique_ptr<PageRunWorker> worker = makeWorker();
        work(*worker);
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
void PagePool::State::work(PageRunWorker &worker)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        workReady.wait(lock, [this] { return cancelled || !queue.empty() || mayListNext() || nothingLeft(); });
        if (cancelled || nothingLeft())
            return;
        if (!queue.empty()) {
            const PageRun run = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            take(run, worker);
            lock.lock();
            continue;
        }
        const size_t part = nextPart++;
        ++listing;
        lock.unlock();
        listPart(part, worker);
        lock.lock();
        if (--listing == 0 && nextPart >= parts.size())
            listingDone = true;
        workReady.notify_all(); // the end of a listing may be the end of the work
    }
}

void PagePool::State::listPart(size_t part, PageRunWorker &worker)
{
    PageRun run;
    run.part = part;
    run.pages.reserve(runPages);
    size_t number = 0;
    parts[part](
        [&](const QString &page) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        run.pages.push_back(page);
        listed.fetch_add(1, std::memory_order_relaxed);
        if (run.pages.size() == runPages) {
            run.number = number++;
            handOver(std::move(run), worker);
            run = PageRun();
            run.part = part;
            run.pages.reserve(runPages);
        }
        return true;
        },
        cancelled);
    if (!run.pages.empty()) {
        run.number = number;
        handOver(std::move(run), worker);
    }
}

// A listing never waits for the workers: when the queue is full it works through the run itself.
void PagePool::State::handOver(PageRun &&run, PageRunWorker &worker)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (queue.size() < kRunsAheadPerThread * size_t(threadCount)) {
            queue.push_back(std::move(run));
            workReady.notify_one();
            return;
        }
    }
    take(run, worker);
}

void PagePool::State::take(const PageRun &run, PageRunWorker &worker)
{
    if (worker.work(run, cancelled))
        growForDisk();
    done.fetch_add(int(run.pages.size()), std::memory_order_relaxed);
}

void PagePool::State::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
    }
    workReady.notify_all();
}

// Called with the mutex held, so that no thread can end, and with it the work, before the
// count of running threads includes the new ones.
void PagePool::State::addThreads(int count)
{
    threads.reserve(threads.size() + size_t(count));
    for (int i = 0; i < count; ++i) {
        std::thread thread = TryStartThread([this] { run(); });
        if (!thread.joinable())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        threads.push_back(std::move(thread));
        ++threadsRunning;
    }
}

void PagePool::State::growForDisk()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (grown || cancelled || nothingLeft())
        return;
    grown = true;
    try {
        addThreads(threadCount);
    } catch (const std::system_error &error) {
        // The threads already running go on alone.
        LogFallback(lcSearch(), "the search goes on with the threads it has", error);
    }
}

// Threads add threads until the work is done, so the list is taken from until it is empty.
void PagePool::State::joinAll()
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

PagePool::PagePool(PageParts parts, size_t runPages, int threads, WorkerMaker makeWorker) : d(new State)
{
    d->parts = std::move(parts);
    d->runPages = std::max<size_t>(1, runPages);
    d->threadCount = ThreadsFor(threads);
    d->makeWorker = std::move(makeWorker);
}

PagePool::~PagePool()
{
    cancel();
    d->joinAll();
}

void PagePool::start(std::function<void()> finished)
{
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        if (d->started)
            return;
        d->started = true;
        d->finished = std::move(finished);
    }
    try {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->addThreads(d->threadCount);
    } catch (...) {
        cancel();
        wait();
        throw;
    }
}

void PagePool::cancel()
{
    d->stop();
}

bool PagePool::cancelled() const
{
    return d->cancelled;
}

int PagePool::pagesDone() const
{
    return d->done.load(std::memory_order_relaxed);
}

int PagePool::pagesListed() const
{
    return d->listed.load(std::memory_order_relaxed);
}

bool PagePool::listingDone() const
{
    return d->listingDone;
}

void PagePool::wait()
{
    d->joinAll();
    if (d->failure)
        std::rethrow_exception(d->failure);
}

// Pages lying in Articles/ itself are no part of the base's layout; each is a part of its own.
PageParts BasePages(const QString &programFolder)
{
    const QString mask = QStringLiteral("*.html");
    PageParts parts;
    VisitFilesAndSubfolders(
        PagesFolder(programFolder), mask,
        [&parts](const QString &page) {
            parts.push_back([page](const PageVisitor &visit, const std::atomic<bool> &) { visit(page); });
            return true;
        },
        [&parts, &mask](const QString &folder) {
            parts.push_back([folder, mask](const PageVisitor &visit, const std::atomic<bool> &stop) {
                VisitFiles(folder, mask, true, visit, &stop);
            });
        });
    return parts;
}

PageParts GivenPages(const QStringList &pages)
{
    PageParts parts;
    for (qsizetype first = 0; first < pages.size(); first += kGivenPartPages) {
        const QStringList part = pages.mid(first, kGivenPartPages);
        parts.push_back([part](const PageVisitor &visit, const std::atomic<bool> &) {
            for (const QString &page : part) {
                if (!visit(page))
                    return;
            }
        });
    }
    return parts;
}
