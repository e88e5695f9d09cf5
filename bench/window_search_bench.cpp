// window_search_bench BASE_FOLDER PHRASE [RUNS]
//
// The base search as the user starts it: the main window on BASE_FOLDER, the search dialog shown
// modally, the phrase typed and "Искать" clicked; timed from the click until the dialog has closed
// over the filled tree. Prints the number of pages found alone on the first line, then the times.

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

int main(int argc, char *argv[])
{
    PrepareApplication();
    QApplication app(argc, argv);
    InitApplication();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fputs("usage: window_search_bench BASE_FOLDER PHRASE [RUNS]\n", stderr);
        return 2;
    }
    const int runs = arguments.size() > 2 ? qMax(1, arguments.at(2).toInt()) : 5;

    CreateWindows(arguments.at(0));
    fMain->show();
    std::vector<double> times;
    int found = -1;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        QTimer::singleShot(0, fSearch, [&timer, &arguments] {
            fSearch->eKeyWords->setText(arguments.at(1));
            timer.start();
            fSearch->btnOk->click();
        });
        fSearch->exec();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        const QTreeWidgetItem *root = fMain->tree->topLevelItem(0);
        found = root ? root->childCount() : -1;
    }
    std::printf("%d\n", found);
    std::sort(times.begin(), times.end());
    std::printf("dialog to filled tree: median %.1f ms, min %.1f ms, max %.1f ms over %d runs, %d pages in the base\n",
                times[times.size() / 2], times.front(), times.back(), runs, fMain->totalArticles());
    DestroyWindows();
    return 0;
}
