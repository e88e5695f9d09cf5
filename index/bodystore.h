#pragma once

#include "index/pagescan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The body store: a copy of the body of every page of a base (PageBodyRange, the lines the
// search looks at), in listing order, with what tells each page apart when it changes (its
// path, inode, size and times). A search of the store reads a fraction of what the scan of
// every page reads and makes one call per thousand pages instead of three a page; its answer is
// the scan's, page for page and in the same order.
//
// It lives in the user's cache folder, one folder for each base, never inside the base (which
// may be read-only, or go back to Windows). It is made on the first open of a base large enough
// to gain from it, in the background; at every later open, also in the background, every
// page's identity is compared with the store's and what changed is read again. While the
// program runs, changes to the pages folder are heard of through the system's file change
// notices, and pages the program itself writes are taken in by pageWritten(); pages of more
// than one name, which another name can change without a notice, are compared before every
// search. A store that is torn, of another version or of another base is made anew, never
// trusted. While the store is checked at open, a search answers from it as it was stored and
// gives its last answer once the check has ended (snapshotBeingChecked()). While it is made, and
// whenever it cannot be kept (the cache folder cannot be written or is not the user's own,
// another running copy of the program keeps it), the search scans the pages as before.
//
// The store's folder and the cache root are never followed through a link, and the store
// removes only files of its own making. Each open sweeps the cache of the stores of bases that
// are gone and of stores not opened for 60 days.

class StoreSnapshot;

class BodyStore
{
public:
    enum class State {
        Off,      // not opened, or the base is too small to gain from a store
        Opening,  // opened, not yet known whether there is one to check or one to make
        Building, // being made; the search scans meanwhile
        Checking, // compared with the base; a search answers from the store as it was stored and
                  // gives its last answer once the check has ended
        Current,  // the search uses it
        Unusable, // cannot be kept: the search scans
    };
    struct Progress
    {
        State state = State::Off;
        qint64 done = 0;  // pages
        qint64 total = 0; // pages; 0 while not known
    };
    using ProgressListener = std::function<void(const Progress &progress)>;

    // Below this many pages a scan answers within about a frame from the page cache and within
    // about 50 ms from disk, and a store would save nothing a reader notices (measured with
    // bench/search_bench: 5,000 pages scanned in 15 ms warm and 55 ms cold, searched from the
    // store in 4 ms; 2,000 pages in 5 and 20 ms against 3 ms).
    static constexpr int kMinimumPages = 5000;
    // From this many pages on, a search of the store alone takes more than about 30 ms from the
    // page cache, and the store keeps an index of the bodies' trigrams (index/bodystorefile.h)
    // through which a phrase of three bytes or more reads only the bodies that may hold it.
    static constexpr int kIndexedPages = 300000;

    // The stores of every base are kept in cacheRoot. threads 0 means one for each core.
    explicit BodyStore(const QString &programFolder, const QString &cacheRoot = DefaultCacheRoot(), int threads = 0);
    // Stops the work in the background; what it had done stays in the store.
    ~BodyStore();
    BodyStore(const BodyStore &) = delete;
    BodyStore &operator=(const BodyStore &) = delete;

    // $XDG_CACHE_HOME/mobirum (by default ~/.cache/mobirum).
    static QString DefaultCacheRoot();

    // Every page is compared with the store before each search instead of hearing of changes
    // through the system's notices: for bases whose notices cannot be trusted. Before open().
    void hearNoNotices();

    // Starts the store's work in the background, once: an existing store of this base is
    // checked; without one, one is made when the base holds at least minimumPages pages, with
    // the index from indexedPages pages on.
    // listener hears each change of state and, while the store is made or checked, how far it
    // got, a few times a second; it is called on the store's own thread.
    void open(ProgressListener listener = {}, int minimumPages = kMinimumPages, int indexedPages = kIndexedPages);
    State state() const;
    // The folder of this base's store (its files are the store's alone).
    QString folder() const;

    // The program wrote page (a filing, a page prepared for display): it is taken in before the
    // next search, and compared by its body first, which preparation leaves as it was.
    void pageWritten(const QString &page);

    // Waits until the work in the background is done: the store made or checked and every
    // change heard of taken in (tests and benchmarks).
    void waitUntilSettled();

    // For the search: the store as it is once every change made before this call is taken in,
    // or nothing when the store is not current. Waits for the store's thread (and for the check
    // at open, when it runs), giving up when cancelled is set.
    std::shared_ptr<const StoreSnapshot> snapshotForSearch(const std::atomic<bool> &cancelled);
    // While the check at open runs: the store as it was stored, for a first answer to be given
    // at once; the answer holds only once the segments the check changed are searched again
    // (those of snapshotForSearch() whose StoreSearcher::segmentKey this one lacks). Else nothing.
    // Waits while the store is opening, giving up when cancelled is set.
    std::shared_ptr<const StoreSnapshot> snapshotBeingChecked(const std::atomic<bool> &cancelled);
    // The search found a segment it could not read: the store is made anew.
    void reportDamage();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

// One thread's search of a snapshot, a segment at a time. Pages the store does not hold (links,
// pages that could not be read) are read as the scan reads them, links followed only to files
// inside the pages folder.
class StoreSearcher
{
public:
    StoreSearcher(std::shared_ptr<const StoreSnapshot> snapshot, const QByteArray &phrase);
    ~StoreSearcher();
    StoreSearcher(const StoreSearcher &) = delete;
    StoreSearcher &operator=(const StoreSearcher &) = delete;

    static size_t segments(const StoreSnapshot &snapshot);
    static qint64 pages(const StoreSnapshot &snapshot);
    // The same in every snapshot holding that segment unchanged, and in no other.
    static const void *segmentKey(const StoreSnapshot &snapshot, size_t segment);
    // A snapshot of BodyStore::snapshotBeingChecked().
    static bool beingChecked(const StoreSnapshot &snapshot);

    // Pages found, their paths kept as the bytes the store holds (relative to the pages folder)
    // until one is asked for: a phrase on most pages of a large base then costs no string a
    // page before its rows are shown.
    struct FoundPaths
    {
        QString prefix; // the pages folder, with a trailing '/'
        QByteArray bytes;
        std::vector<quint32> ends;

        qsizetype size() const { return qsizetype(ends.size()); }
        QString at(qsizetype i) const;
        void append(const QByteArray &path)
        {
            bytes.append(path);
            ends.push_back(quint32(bytes.size()));
        }
    };
    struct Outcome : PagesChecked // in listing order; pages found are in paths, not in found
    {
        qint64 pages = 0;
        FoundPaths paths;
    };
    // Searches the segment-th segment. False when it could not be read as written (the answer
    // is then the scan's to give) or the search was cancelled.
    bool search(size_t segment, const std::atomic<bool> &cancelled, Outcome &outcome);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
