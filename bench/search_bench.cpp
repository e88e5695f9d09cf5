// search_bench BASE_FOLDER PHRASE [--list] [--threads N] [--one-thread] [--cancel-after MS]
//              [--store [--cache DIR] [--index-from N]] [--cold]
//
// Runs the base search of the main window over BASE_FOLDER (the folder holding Articles/) and
// prints the number of pages found alone on the first line, then the time it took, the peak
// memory of the process while it searched, and how much more memory it holds after the search. PHRASE comes in the terminal's encoding and is converted to code page
// 1251 the way the search dialog's phrase is. With --list, the pages found follow, one a line, in
// the order the window lists them.
//
// --cold         the page cache is dropped right before the search (after the store is opened),
//                where this process may do it
// --threads N    N threads to begin with instead of one per processor core
// --one-thread   the pages listed first, then read one after another on this thread
// --cancel-after the search is cancelled after MS milliseconds; prints how long it took to stop
// --store        the body store of the base is opened first (made or checked, in DIR or the
//                user's cache folder), and the search goes to it; the time of the open is
//                printed to the standard error, the search's own as always; the store of a base
//                of N pages or more (300000 unless given) holds the trigram index
// --at-once      with --store: the search starts right after the store is opened, without
//                waiting for its check or build (the first search after a start)
// --repeat N     the search runs N times, one after another, each printed
// Each search also prints when its first screen was there: the first 100 pages found (or all,
// when fewer, once every page was read) in listing order and the count so far, as
// PageSearch::preview gives them (right after a start: from the store as stored); and when
// the full count was known (the search had ended, before the list of every page was made).

#include "index/bodystore.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "index/pagescan.h"
#include "index/pagesearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <thread>


namespace {

void PrintLine(const QString &text, FILE *stream = stdout)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// A line of /proc/self/status in megabytes: "VmHWM" the peak, "VmRSS" now.
double StatusMB(const char *key)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kilobytes = 0;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, key, length) == 0 && line[length] == ':')
            kilobytes = std::atof(line + length + 1);
    }
    std::fclose(status);
    return kilobytes / 1024.0;
}

bool DropPageCache()
{
    ::sync();
    FILE *caches = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!caches)
        return false;
    const bool dropped = std::fputs("3\n", caches) >= 0;
    return std::fclose(caches) == 0 && dropped;
}

// The peak from here on: what the store's open took before the search is not the search's.
void ForgetPeakMemory()
{
    if (FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The search as it was before it used every core: the whole list first, then page after page.
PageSearchResult SearchOnOneThread(const QString &base, const QByteArray &phrase, int &pages)
{
    PageSearchResult result;
    PageScanner scanner(phrase);
    scanner.followLinksWithin(PagesFolder(base));
    QString why;
    const QStringList listed = ListPages(base);
    pages = int(listed.size());
    for (const QString &page : listed) {
        switch (scanner.check(page, why)) {
        case PageScanner::Outcome::Holds:
            result.found.prepend(page);
            break;
        case PageScanner::Outcome::Unreadable:
            if (result.unreadable++ == 0)
                result.firstUnreadable = page;
            break;
        case PageScanner::Outcome::Lacks:
            break;
        }
    }
    return result;
}

QString Option(QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return QString();
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool list = arguments.removeAll(QStringLiteral("--list")) > 0;
    const bool oneThread = arguments.removeAll(QStringLiteral("--one-thread")) > 0;
    const int threads = Option(arguments, QStringLiteral("--threads")).toInt();
    const QString cancelAfter = Option(arguments, QStringLiteral("--cancel-after"));
    const bool useStore = arguments.removeAll(QStringLiteral("--store")) > 0;
    const QString cache = Option(arguments, QStringLiteral("--cache"));
    const QString indexFrom = Option(arguments, QStringLiteral("--index-from"));
    const bool cold = arguments.removeAll(QStringLiteral("--cold")) > 0;
    const bool atOnce = arguments.removeAll(QStringLiteral("--at-once")) > 0;
    const int repeat = std::max(1, Option(arguments, QStringLiteral("--repeat")).toInt());
    if (arguments.size() != 2) {
        PrintLine(QStringLiteral("usage: search_bench BASE_FOLDER PHRASE [--list] [--threads N] [--one-thread] "
                                 "[--cancel-after MS] [--store [--cache DIR] [--index-from N]] [--cold]"),
                  stderr);
        return 2;
    }
    const QString base = arguments.at(0);
    bool fits = false;
    const QByteArray phrase = ToCp1251(arguments.at(1), &fits);
    if (!fits) {
        PrintLine(QStringLiteral("the phrase has characters code page 1251 cannot hold"), stderr);
        return 2;
    }

    try {
        // Heard on the store's thread for as long as the store is open.
        std::atomic<BodyStore::State> began{BodyStore::State::Off};
        std::unique_ptr<BodyStore> store;
        if (useStore) {
            QElapsedTimer opening;
            opening.start();
            store = std::make_unique<BodyStore>(base, cache.isEmpty() ? BodyStore::DefaultCacheRoot() : cache, threads);
            store->open([&began](const BodyStore::Progress &progress) {
                BodyStore::State off = BodyStore::State::Off;
                began.compare_exchange_strong(off, progress.state);
            }, 0, indexFrom.isEmpty() ? BodyStore::kIndexedPages : indexFrom.toInt());
            if (!atOnce)
                store->waitUntilSettled();
            const char *how = atOnce ? "opened" : began == BodyStore::State::Building ? "made" : "checked";
            const BodyStore::State state = store->state();
            PrintLine(QStringLiteral("store %1 in %2 ms, %3").arg(QString::fromLatin1(how))
                          .arg(double(opening.nsecsElapsed()) / 1e6, 0, 'f', 1)
                          .arg(state == BodyStore::State::Current    ? QStringLiteral("current")
                               : state == BodyStore::State::Unusable ? QStringLiteral("not usable")
                                                                     : QStringLiteral("not yet current")),
                      stderr);
        }
        for (int run = 0; run < repeat; ++run) {
        if (cold && !DropPageCache())
            PrintLine(QStringLiteral("the page cache could not be dropped: the search is warm"), stderr);
        ForgetPeakMemory();
        const double before = StatusMB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        PageSearchResult result;
        int pages = 0;
        QString stopped;
        QString firstScreen;
        if (oneThread) {
            result = SearchOnOneThread(base, phrase, pages);
        } else {
            PageSearch search(store.get(), BasePages(base), phrase, PagesFolder(base), threads);
            std::atomic<bool> finished{false};
            std::atomic<qint64> countedAt{0};
            search.start([&] {
                countedAt = timer.nsecsElapsed();
                finished = true;
            });
            if (cancelAfter.isEmpty()) {
                // The first screen: 100 rows, or every page once the search has ended.
                for (;;) {
                    const bool ended = finished.load();
                    const PageSearchPreview preview = search.preview(100);
                    if (ended || preview.allRead || preview.first.size() >= 100) {
                        firstScreen = QStringLiteral(", first screen in %1 ms (%2 found so far%3)")
                                          .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 2)
                                          .arg(preview.found)
                                          .arg(preview.final ? QString() : QStringLiteral(", before the check ended"));
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            if (!cancelAfter.isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfter.toInt()));
                QElapsedTimer sinceCancel;
                sinceCancel.start();
                search.cancel();
                result = search.wait();
                stopped = QStringLiteral("; cancelled after %1 of %2 pages listed, stopped %3 ms after the cancel")
                              .arg(search.pagesDone())
                              .arg(search.pagesListed())
                              .arg(double(sinceCancel.nsecsElapsed()) / 1e6, 0, 'f', 2);
            } else {
                result = search.wait();
            }
            pages = search.pagesListed();
            if (cancelAfter.isEmpty())
                firstScreen += QStringLiteral(", full count in %1 ms").arg(double(countedAt) / 1e6, 0, 'f', 2);
            if (useStore && !search.searchedStore())
                PrintLine(QStringLiteral("the store was not current: the pages were scanned"), stderr);
        }
        const qint64 total = timer.nsecsElapsed();
        PrintLine(QString::number(result.found.size()));
        PrintLine(QStringLiteral("%1 ms for %2 pages, %3 unreadable, peak memory %4 MB, %5 MB kept after%6")
                      .arg(double(total) / 1e6, 0, 'f', 2)
                      .arg(pages)
                      .arg(result.unreadable)
                      .arg(StatusMB("VmHWM"), 0, 'f', 1)
                      .arg(StatusMB("VmRSS") - before, 0, 'f', 1)
                      .arg(stopped + firstScreen));
        if (list) {
            for (const QString &page : std::as_const(result.found))
                PrintLine(page);
        }
        }
    } catch (const StorageError &error) {
        PrintLine(error.message(), stderr);
        return 1;
    }
    return 0;
}
