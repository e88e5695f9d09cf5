#pragma once

#include "index/pagepool.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The search of a whole base on every processor core: of the body store (index/bodystore.h)
// when it is current, else of the pages themselves (PagePool, each thread with a PageScanner of
// its own). Both give the same pages in the same order. The calling thread stays free to serve
// the window.

class BodyStore;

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

// What a running search has found so far.
struct PageSearchPreview
{
    // The first pages found so far in listing order (a page found later may still come before
    // them, from a part of the base not yet read).
    QStringList first;
    // Pages found so far.
    int found = 0;
    // False while the answer comes from a body store whose check at open has not ended: what
    // it holds may still change once, when the check's changes are searched.
    bool final = true;
    // Every page was read for these rows: with final, they are the answer; without, the answer
    // as the store was stored.
    bool allRead = false;
};

class PageSearch
{
public:
    // Links among the pages are followed only to files inside linkFolder. threads 0 means one
    // for each processor core.
    PageSearch(PageParts parts, const QByteArray &phrase, const QString &linkFolder, int threads = 0);
    // The same, searching store instead when it is current; store may be null.
    PageSearch(BodyStore *store, PageParts parts, const QByteArray &phrase, const QString &linkFolder,
               int threads = 0);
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
    // The first rows pages found so far and how many in all, without waiting (from any thread).
    PageSearchPreview preview(int rows) const;
    // Waits for every thread to end and gives the outcome; start() must have been called.
    PageSearchResult wait();
    // Whether the store gave the outcome (once wait() has returned).
    bool searchedStore() const;
    // Whether a first answer came from the store as it was stored, before its check at open
    // ended (the answer given by wait() is the checked store's all the same).
    bool answeredBeforeTheCheck() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Starts a search and waits for it.
PageSearchResult SearchPages(PageParts parts, const QByteArray &phrase, const QString &linkFolder,
                             int threads = 0);
PageSearchResult SearchPages(BodyStore *store, PageParts parts, const QByteArray &phrase,
                             const QString &linkFolder, int threads = 0);
