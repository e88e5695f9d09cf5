// listing_bench BASE_FOLDER [RUNS]
//
// The listings that a start and a search make, and the resolver's work on them: the page set
// (FindFiles over all of Articles), the category list (ListFiles), and every page path of
// every category file taken to its file on disk, one resolver per category; and one page of the
// largest folder resolved with a resolver of its own, as each click on a title resolves it.
// Prints the median, the fastest and the slowest run of each.

#include "basefs/basepath.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "basefs/listing.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void Time(const char *what, int runs, const std::function<qsizetype()> &work)
{
    std::vector<double> times;
    qsizetype count = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        count = work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms over %d runs; %lld entries\n", what,
                times[times.size() / 2], times.front(), times.back(), runs, qlonglong(count));
}

// Every path= of every category file, resolved.
qsizetype ResolveEveryPage(const QString &base)
{
    QByteArrayList categories;
    ListFiles(ResolveInBase(base, QStringLiteral("Category/")), QStringLiteral("*.*"), categories);
    qsizetype resolved = 0;
    for (const QByteArray &category : std::as_const(categories)) {
        BasePathResolver resolver(base);
        const QString file = resolver.categoryFile(category);
        LineList lines;
        lines.loadFromFile(file);
        const IniReader ini(file);
        for (const QByteArray &line : lines.lines()) {
            const qsizetype open = line.indexOf('[');
            const qsizetype close = line.indexOf(']');
            if (open < 0 || close <= open)
                continue;
            const QByteArray path = ini.readString(line.mid(open + 1, close - open - 1), "path", QByteArray());
            if (!path.isEmpty() && !resolver.stored(path).isEmpty())
                ++resolved;
        }
    }
    return resolved;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: listing_bench BASE_FOLDER [RUNS]\n", stderr);
        return 2;
    }
    const QString base = WithTrailingSlash(arguments.at(0));
    const int runs = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 5;

    Time("FindFiles Articles/ *.html", runs, [&] {
        QStringList pages;
        FindFiles(base + QStringLiteral("Articles/"), QStringLiteral("*.html"), true, pages);
        return pages.size();
    });
    Time("ListFiles Category/", runs, [&] {
        QByteArrayList categories;
        ListFiles(base + QStringLiteral("Category/"), QStringLiteral("*.*"), categories);
        return categories.size();
    });
    Time("every page path of every category resolved", runs, [&] { return ResolveEveryPage(base); });

    QString largest;
    qsizetype largestSize = -1;
    VisitFilesAndSubfolders(base + QStringLiteral("Articles/"), QStringLiteral("*.html"), [](const QString &) { return true; },
                            [&](const QString &folder) {
                                QStringList pages;
                                FindFiles(folder, QStringLiteral("*.html"), false, pages);
                                if (pages.size() > largestSize) {
                                    largestSize = pages.size();
                                    largest = pages.isEmpty() ? QString() : pages.last();
                                }
                            });
    if (!largest.isEmpty()) {
        Time("one page of the largest folder resolved, as a click does", runs, [&] {
            return ResolveBasePath(base, largest).size();
        });
    }
    return 0;
}
