// window_start_bench BASE_FOLDER [RUNS]
//
// The main window's start on a base: from the start of the window's creation (settings, the
// category list, the page count over all of Articles, the remembered category's tree, the page
// resources) until it is shown on screen. Prints the median, the fastest and the slowest run, and
// the first, which alone makes the program's widgets for the first time, as a start of it does;
// then the same for the title index, read in the background meanwhile: from the start until the
// reader can search it.

#include "app/program.h"
#include "browser/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    PrepareApplication();
    QApplication app(argc, argv);
    InitApplication();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: window_start_bench BASE_FOLDER [RUNS]\n", stderr);
        return 2;
    }
    const int runs = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 5;

    std::vector<double> times;
    std::vector<double> indexTimes;
    int pages = 0;
    int titles = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        Program program(arguments.at(0));
        TfMain *main = program.mainWindow();
        main->show();
        if (!QTest::qWaitForWindowExposed(main))
            return 1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        pages = main->totalArticles();
        titles = main->articleCount();
        if (!QTest::qWaitFor([&program] { return program.controller().hasTitleIndex(); }, 600000))
            return 1;
        indexTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        main->close();
    }
    const auto report = [runs](const char *what, std::vector<double> measured) {
        const double first = measured.front();
        std::sort(measured.begin(), measured.end());
        std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms, first %.1f ms over %d runs", what,
                    measured[measured.size() / 2], measured.front(), measured.back(), first, runs);
    };
    report("start to shown", times);
    std::printf("; %d pages, %d titles shown\n", pages, titles);
    report("start to title index", indexTimes);
    std::printf("\n");
    return 0;
}
