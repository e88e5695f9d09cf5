#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Work on every page of a base on every processor core. A pool of threads shares two kinds of
// work: listing a part of the page set (a category folder) and working through a run of listed
// pages (a PageRunWorker, one per thread). At most a bounded number of listed runs waits, so
// the listed paths of a large base are never all in memory; the calling thread stays free.

// Hands pages to the pool in listing order and stops early when visit returns false or, also in
// the middle of reading a folder, once stop is set.
using PageVisitor = std::function<bool(const QString &page)>;
using PageSource = std::function<void(const PageVisitor &visit, const std::atomic<bool> &stop)>;
// The page set cut into parts that can be listed side by side, in listing order: the whole
// listing is the first part's pages, then the second's, and so on.
using PageParts = std::vector<PageSource>;

// The page set of the base in programFolder as FindFiles lists it, a part per subfolder of
// Articles/ (and one per page lying in Articles/ itself).
PageParts BasePages(const QString &programFolder);
// Pages listed beforehand.
PageParts GivenPages(const QStringList &pages);

// Consecutive pages of one part; its place in the whole listing is (part, number).
struct PageRun
{
    size_t part = 0;
    size_t number = 0;
    std::vector<QString> pages;
};

class PageRunWorker
{
public:
    virtual ~PageRunWorker() = default;
    // Works through the run, stopping early once cancelled is set. Returns whether its pages
    // had to come from disk: the pool then adds threads once, so that the disk has more to do.
    virtual bool work(const PageRun &run, const std::atomic<bool> &cancelled) = 0;
};

class PagePool
{
public:
    using WorkerMaker = std::function<std::unique_ptr<PageRunWorker>()>;
    // Runs hold up to runPages pages. threads 0 means one for each processor core. Each thread
    // makes its worker with makeWorker, on itself.
    PagePool(PageParts parts, size_t runPages, int threads, WorkerMaker makeWorker);
    // Stops the work if it still goes on.
    ~PagePool();
    PagePool(const PagePool &) = delete;
    PagePool &operator=(const PagePool &) = delete;

    // Starts the threads; from any thread, once. finished is called once, on one of them, when
    // the last one ends.
    void start(std::function<void()> finished = {});
    // Asks every thread to stop after the page it works on; safe from any thread.
    void cancel();
    bool cancelled() const;
    // Pages worked through and pages listed so far; the listing is whole once listingDone().
    int pagesDone() const;
    int pagesListed() const;
    bool listingDone() const;
    // Waits for every thread to end; rethrows what made a thread fail (no memory, a listing's
    // failure). start() must have been called.
    void wait();

private:
    struct State;
    std::unique_ptr<State> d;
};

int ThreadsFor(int asked);

// Makes the calling thread one of the pool's workers: its open files are its own, and signals
// go to the window's thread.
void BecomeWorkerThread();
// Only the second half of that: signals go to the window's thread.
void TakeNoSignals();

// Keeps what the threads' arenas hold at their ends small once their blocks are freed. It tunes
// the whole process's allocator, so the program's main() calls it (and each benchmark's), before
// any thread starts; the pools and the store never do.
void KeepArenasSmall();
// Gives the memory the work's threads freed back to the system: each thread allocates from an
// arena of its own, which keeps what it freed for the next thread to come.
void ReturnFreedMemory();

// Blocks this thread has had the file system read from disk: pages found in the page cache add
// none. Where the system does not count them, always 0.
long BlocksReadByThisThread();
