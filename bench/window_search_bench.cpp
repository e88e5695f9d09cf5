// window_search_bench BASE_FOLDER PHRASE [RUNS] [--cancel-after MS]
//
// The base search as the user starts it: the main window on BASE_FOLDER, the search dialog shown
// modally, the phrase typed and "Искать" clicked; timed from the click until the dialog has closed
// over the filled tree. Prints the number of pages found alone on the first line, then the times
// and the peak memory of the process.
//
// With --cancel-after, "Отмена" is clicked MS milliseconds after "Искать", and the time from that
// click until the search has returned and left the window as it was is what is timed.

#include "browser/program.h"
#include "browser/unit1.h"
#include "search/usearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

double PeakMemoryMB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    PrepareApplication();
    QApplication app(argc, argv);
    InitApplication();
    QStringList arguments = QCoreApplication::arguments().mid(1);
    int cancelAfter = -1;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--cancel-after")); at >= 0 && at + 1 < arguments.size()) {
        cancelAfter = arguments.at(at + 1).toInt();
        arguments.remove(at, 2);
    }
    if (arguments.size() < 2) {
        std::fputs("usage: window_search_bench BASE_FOLDER PHRASE [RUNS] [--cancel-after MS]\n", stderr);
        return 2;
    }
    const int runs = arguments.size() > 2 ? qMax(1, arguments.at(2).toInt()) : 5;

    CreateWindows(arguments.at(0));
    fMain->show();
    const double memoryBefore = PeakMemoryMB();
    std::vector<double> times;
    int found = -1;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        QTimer::singleShot(0, fSearch, [&] {
            fSearch->eKeyWords->setText(arguments.at(1));
            if (cancelAfter >= 0) {
                QTimer::singleShot(cancelAfter, fSearch, [&timer] {
                    if (!fSearch->isSearching())
                        return;
                    timer.start();
                    fSearch->btnClose->click();
                });
            } else {
                timer.start();
            }
            fSearch->btnOk->click();
            if (cancelAfter >= 0) {
                if (timer.isValid())
                    times.push_back(double(timer.nsecsElapsed()) / 1e6);
                fSearch->btnClose->click(); // the dialog stays up after a cancel
            }
        });
        fSearch->exec();
        if (cancelAfter < 0)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        const QTreeWidgetItem *root = fMain->tree->topLevelItem(0);
        found = root ? root->childCount() : -1;
    }
    std::printf("%d\n", found);
    if (times.empty()) {
        std::printf("every search ended before its cancel\n");
    } else {
        std::sort(times.begin(), times.end());
        std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms over %d runs, %d pages in the base; "
                    "peak memory %.1f MB, %.1f MB before the first search\n",
                    cancelAfter >= 0 ? "cancel to search returned" : "dialog to filled tree",
                    times[times.size() / 2], times.front(), times.back(), int(times.size()),
                    fMain->totalArticles(), PeakMemoryMB(), memoryBefore);
    }
    DestroyWindows();
    return 0;
}
