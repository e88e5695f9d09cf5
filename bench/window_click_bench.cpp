// window_click_bench BASE_FOLDER [CLICKS] [--from-start]
//
// Click → page in the main window: the base's largest category is shown (chosen in the
// drop-down as the reader would), then titles spread over its tree are clicked with the mouse,
// each timed from the click until the page view has loaded the page. The first click comes as
// soon as the window is shown (--from-start) or after the title index is there. Prints every
// click's time, then the median, the fastest and the slowest, and how many folders were read
// from disk on the clicks. The pages clicked are rewritten (their address lines): give it a copy
// of a base, never a shared one.

#include "app/program.h"
#include "browser/mainwindow.h"
#include "core/basecontroller.h"
#include "basefs/basepath.h"
#include <QWebEngineView>

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The index of the drop-down's category whose file is largest.
int LargestCategory(const QString &base, const QComboBox &categories)
{
    int largest = 0;
    qint64 largestSize = -1;
    for (int i = 0; i < categories.count(); ++i) {
        const qint64 size = QFileInfo(base + QStringLiteral("/Category/") + categories.itemText(i)).size();
        if (size > largestSize) {
            largestSize = size;
            largest = i;
        }
    }
    return largest;
}

} // namespace

int main(int argc, char *argv[])
{
    PrepareApplication();
    QApplication app(argc, argv);
    InitApplication();
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool fromStart = arguments.removeAll(QStringLiteral("--from-start")) > 0;
    if (arguments.isEmpty()) {
        std::fputs("usage: window_click_bench BASE_FOLDER [CLICKS] [--from-start]\n", stderr);
        return 2;
    }
    const QString base = arguments.at(0);
    const int clicks = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 10;

    QElapsedTimer sinceStart;
    sinceStart.start();
    Program program(base);
    TfMain *main = program.mainWindow();
    main->show();
    if (!QTest::qWaitForWindowExposed(main)) {
        std::fputs("the window was not shown\n", stderr);
        return 1;
    }
    const double shownMs = double(sinceStart.nsecsElapsed()) / 1e6;
    if (!fromStart && !QTest::qWaitFor([&program] { return program.controller().hasTitleIndex(); }, 600000))
        return 1;

    auto *categories = main->findChild<QComboBox *>(QStringLiteral("cbSec"));
    auto *tree = main->findChild<QTreeView *>(QStringLiteral("tree"));
    auto *view = main->findChild<QWebEngineView *>(QStringLiteral("text"));
    const int largest = LargestCategory(base, *categories);
    categories->setCurrentIndex(largest);
    emit categories->activated(largest);

    bool loaded = false;
    QElapsedTimer timer;
    double startedMs = 0;
    QObject::connect(view, &QWebEngineView::loadFinished, main, [&loaded](bool) { loaded = true; });
    QObject::connect(view, &QWebEngineView::loadStarted, main,
                     [&startedMs, &timer] { startedMs = double(timer.nsecsElapsed()) / 1e6; });
    std::vector<double> times;
    std::vector<double> ownTimes; // the program's own part: the click until the view starts loading
    const qint64 listingsBefore = FolderListingsRead();
    for (int i = 0; i < clicks; ++i) {
        const QModelIndex root = tree->model()->index(0, 0);
        const int rows = tree->model()->rowCount(root);
        if (rows == 0) {
            std::fputs("the category shows no articles\n", stderr);
            return 1;
        }
        tree->expand(root);
        const QModelIndex item = tree->model()->index(int((qint64(i) * 7919 + 13) % rows), 0, root);
        tree->scrollTo(item, QAbstractItemView::PositionAtCenter);
        QTest::qWait(50); // laid out and painted, as the reader sees it before the click
        const QPoint at = tree->visualRect(item).center();
        loaded = false;
        timer.start();
        const double atMs = double(sinceStart.nsecsElapsed()) / 1e6;
        if (qEnvironmentVariableIsSet("CLICK_DIRECT")) {
            tree->setCurrentIndex(item);
            main->treeClick();
        } else {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        }
        if (!QTest::qWaitFor([&loaded] { return loaded; }, 60000)) {
            std::fprintf(stderr, "click %d at (%d, %d) on «%s»: no page came in a minute; current «%s», view at %s\n",
                         i + 1, at.x(), at.y(), qPrintable(item.data().toString()),
                         qPrintable(tree->currentIndex().data().toString()), qPrintable(view->url().toString()));
            return 1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        ownTimes.push_back(startedMs);
        std::printf("click %d at %.0f ms after the start: %.1f ms, loading from %.1f ms\n", i + 1, atMs, times.back(),
                    startedMs);
    }
    const qint64 listings = FolderListingsRead() - listingsBefore;
    const auto report = [clicks](const char *what, std::vector<double> measured) {
        const double first = measured.front();
        std::sort(measured.begin(), measured.end());
        std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms, first %.1f ms over %d clicks\n", what,
                    measured[measured.size() / 2], measured.front(), measured.back(), first, clicks);
    };
    report("click to page loaded", times);
    report("click to loading started", ownTimes);
    std::printf("«%s» (%d titles); shown %.0f ms after the start; %lld folders read on the clicks\n",
                qPrintable(categories->itemText(largest)), main->articleCount(), shownMs, listings);
    main->close();
    return 0;
}
