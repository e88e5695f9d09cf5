#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The search of a whole base on every processor core. A pool of threads shares two kinds of work:
// listing a part of the page set (a category folder) and reading and testing a run of listed
// pages (PageScanner, one per thread with its own buffer). At most a bounded number of listed
// pages waits to be read; the calling thread stays free to serve the window.

// Hands pages to the search in listing order and stops early when visit returns false.
using PageVisitor = std::function<bool(const QString &page)>;
using PageSource = std::function<void(const PageVisitor &visit)>;
// The page set cut into parts that can be listed side by side, in listing order: the whole
// listing is the first part's pages, then the second's, and so on.
using PageParts = std::vector<PageSource>;

// The page set of the base in programFolder as FindFiles lists it, a part per subfolder of
// Articles/ (and one per page lying in Articles/ itself). Throws StorageError when the base
// opened there is gone (VerifyOpenedBase).
PageParts BasePages(const QString &programFolder);
// Pages listed beforehand.
PageParts GivenPages(const QStringList &pages);

struct PageSearchResult
{
    // Every page found, the one found last in listing order first.
    QStringList found;
    // Pages that could not be read were left out; the first of them in listing order, and why.
    int unreadable = 0;
    QString firstUnreadable;
    QString whyUnreadable;
    // The search was stopped before every page was read; the rest is then incomplete.
    bool cancelled = false;
};

class PageSearch
{
public:
    // Links among the pages are followed only to files inside linkFolder. threads 0 means one
    // for each processor core.
    PageSearch(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads = 0);
    // Stops the search if it still runs.
    ~PageSearch();
    PageSearch(const PageSearch &) = delete;
    PageSearch &operator=(const PageSearch &) = delete;

    // Starts the threads. finished is called once, on one of them, when the last one ends.
    void start(std::function<void()> finished = {});
    // Asks every thread to stop after the page it reads; safe from any thread.
    void cancel();
    // Pages read so far and pages listed so far; the listing is whole once listingDone().
    int pagesDone() const;
    int pagesListed() const;
    bool listingDone() const;
    // Waits for every thread to end and gives the outcome; start() must have been called.
    PageSearchResult wait();

private:
    struct State;
    std::unique_ptr<State> d;
};

// Starts a search and waits for it.
PageSearchResult SearchPages(PageParts parts, const QByteArray &phrase, const QString &linkFolder,
                             int threads = 0);
