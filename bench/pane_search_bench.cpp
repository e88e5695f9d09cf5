// pane_search_bench BASE_FOLDER PHRASE [RUNS] [--case-aside] [--shown-text]
//
// The results pane's search as the reader starts it: the main window on BASE_FOLDER with its
// pane shown, the phrase put into the pane's field and Enter pressed (which does not wait for the
// pause after typing). Two times from the Enter: until the count of pages found is shown
// ("full"), and until the list has painted its first screen of rows, each row's title and hit
// read ("first screen"; the pane shows the first hundred pages found while the search runs). The searches wait until the base's body store is current (made or
// checked in the user's cache folder, $XDG_CACHE_HOME/mobirum) and the titles are read. Prints
// the number of pages found alone on the first line, then the medians.
//
// --case-aside   «Учитывать регистр» off (letter case aside, "ё" read as "е")
// --shown-text   «Только в тексте страницы» on (the text as the page shows it)
// Without either, the pane searches the way the search dialog does.

#include "app/program.h"
#include "browser/mainwindow.h"
#include "core/basecontroller.h"
#include "search/foundpagesmodel.h"
#include "search/resultspane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

void WaitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    PrepareApplication();
    QApplication app(argc, argv);
    InitApplication();
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool caseAside = arguments.removeAll(QStringLiteral("--case-aside")) > 0;
    const bool shownText = arguments.removeAll(QStringLiteral("--shown-text")) > 0;
    if (arguments.size() < 2) {
        std::fputs("usage: pane_search_bench BASE_FOLDER PHRASE [RUNS] [--case-aside] [--shown-text]\n", stderr);
        return 2;
    }
    const int runs = arguments.size() > 2 ? qMax(1, arguments.at(2).toInt()) : 5;

    Program program(arguments.at(0));
    TfMain *main = program.mainWindow();
    BaseController &controller = program.controller();
    main->resize(1000, 800);
    main->show();
    main->findChild<QAction *>(QStringLiteral("actFindInText"))->trigger();
    auto *pane = main->findChild<ResultsPane *>(QStringLiteral("pnlResults"));
    auto *field = pane->findChild<QLineEdit *>(QStringLiteral("eFindText"));
    auto *found = pane->findChild<QLabel *>(QStringLiteral("lblFound"));
    auto *list = pane->findChild<QListView *>(QStringLiteral("lstFound"));
    pane->findChild<QCheckBox *>(QStringLiteral("cbMatchCase"))->setChecked(!caseAside);
    pane->findChild<QCheckBox *>(QStringLiteral("cbPageTextOnly"))->setChecked(shownText);

    QElapsedTimer waited;
    waited.start();
    WaitFor([&] {
        const BodyStore::State state = controller.storeState();
        return state != BodyStore::State::Opening && state != BodyStore::State::Building
               && state != BodyStore::State::Checking && controller.hasTitleIndex();
    });
    std::fprintf(stderr, "store %s, titles read, after %.0f ms\n",
                 controller.storeState() == BodyStore::State::Current ? "current" : "not usable",
                 double(waited.elapsed()));

    std::vector<double> full;
    std::vector<double> firstScreen;
    for (int run = 0; run < runs; ++run) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        field->clear();
        QCoreApplication::sendEvent(field, &enter); // the rows of the run before go
        WaitFor([&] { return !pane->isSearching() && pane->model()->rowCount() == 0; });
        field->setText(arguments.at(1));
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(field, &enter);
        // The rows the list shows are described as it paints them: the first screen is there
        // once it has been painted with rows, which may come before the search has ended.
        double first = -1;
        WaitFor([&] {
            if (first < 0 && pane->model()->rowCount() > 0) {
                list->viewport()->repaint();
                first = double(timer.nsecsElapsed()) / 1e6;
            }
            return !pane->isSearching() && !found->text().startsWith(QStringLiteral("Поиск"));
        });
        full.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (first < 0) {
            list->viewport()->repaint();
            first = double(timer.nsecsElapsed()) / 1e6;
        }
        firstScreen.push_back(first);
    }
    std::printf("%d\n", pane->model()->pagesFound());
    std::printf("pane: count shown after median %.1f ms (min %.1f), first screen painted after median %.1f ms "
                "(min %.1f), over %d runs, %d pages in the base\n",
                Median(full), *std::min_element(full.begin(), full.end()), Median(firstScreen),
                *std::min_element(firstScreen.begin(), firstScreen.end()), runs, main->totalArticles());
    return 0;
}
