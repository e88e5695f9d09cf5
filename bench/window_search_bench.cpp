// window_search_bench BASE_FOLDER PHRASE [RUNS] [--cancel-after MS] [--store]
//
// The base search as the user starts it: the main window on BASE_FOLDER, the search dialog shown
// modally, the phrase typed and "Искать" clicked; timed from the click until the dialog has closed
// over the filled tree. Prints the number of pages found alone on the first line, then the times
// and the peak memory of the process.
//
// With --cancel-after, "Отмена" is clicked MS milliseconds after "Искать", and the time from that
// click until the search has stopped and left the window as it was is what is timed.
//
// With --store, the searches wait until the base's body store is current (made or checked in the
// user's cache folder, $XDG_CACHE_HOME/mobirum), so that they go to it; the time that took is
// printed to the standard error. Without it the store may still be made while the searches run:
// point XDG_CACHE_HOME at a folder that cannot be written to time the scan alone.

#include "app/program.h"
#include "browser/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
    const bool waitForStore = arguments.removeAll(QStringLiteral("--store")) > 0;
    if (arguments.size() < 2) {
        std::fputs("usage: window_search_bench BASE_FOLDER PHRASE [RUNS] [--cancel-after MS] [--store]\n", stderr);
        return 2;
    }
    const int runs = arguments.size() > 2 ? qMax(1, arguments.at(2).toInt()) : 5;

    Program program(arguments.at(0));
    TfMain *main = program.mainWindow();
    BaseController &controller = program.controller();
    auto *dialog = main->findChild<QDialog *>(QStringLiteral("fSearch"));
    auto *phrase = dialog->findChild<QLineEdit *>(QStringLiteral("eKeyWords"));
    auto *search = dialog->findChild<QPushButton *>(QStringLiteral("btnOk"));
    auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("btnClose"));
    main->show();
    if (waitForStore) {
        QElapsedTimer waited;
        waited.start();
        while (controller.storeState() == BodyStore::State::Opening || controller.storeState() == BodyStore::State::Building
               || controller.storeState() == BodyStore::State::Checking)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::fprintf(stderr, "store %s after %.0f ms\n",
                     controller.storeState() == BodyStore::State::Current ? "current" : "not usable",
                     double(waited.elapsed()));
    }
    const double memoryBefore = PeakMemoryMB();
    std::vector<double> times;
    QElapsedTimer timer;
    // The dialog stays up after a cancel: it is closed once the search has stopped.
    QObject::connect(&controller, &BaseController::searchCancelled, dialog, [&] {
        if (timer.isValid())
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
    });
    int found = -1;
    for (int run = 0; run < runs; ++run) {
        timer.invalidate();
        QTimer::singleShot(0, dialog, [&] {
            phrase->setText(arguments.at(1));
            if (cancelAfter >= 0) {
                QTimer::singleShot(cancelAfter, dialog, [&] {
                    if (!controller.isSearching())
                        return;
                    timer.start();
                    cancel->click();
                });
            } else {
                timer.start();
            }
            search->click();
        });
        dialog->exec();
        if (cancelAfter < 0)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        found = main->searchMode() ? int(main->foundFiles().size()) : -1;
    }
    std::printf("%d\n", found);
    if (times.empty()) {
        std::printf("every search ended before its cancel\n");
    } else {
        std::sort(times.begin(), times.end());
        std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms over %d runs, %d pages in the base; "
                    "peak memory %.1f MB, %.1f MB before the first search\n",
                    cancelAfter >= 0 ? "cancel to search stopped" : "dialog to filled tree",
                    times[times.size() / 2], times.front(), times.back(), int(times.size()),
                    main->totalArticles(), PeakMemoryMB(), memoryBefore);
    }
    return 0;
}
