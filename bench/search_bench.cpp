// search_bench BASE_FOLDER PHRASE [--list]
//
// Runs the base search of the main window over BASE_FOLDER (the folder holding Articles/) and
// prints the number of pages found alone on the first line, then the time it took. PHRASE comes
// in the terminal's encoding and is converted to code page 1251 the way the search dialog's
// phrase is. With --list, the pages found follow, one a line, in the order the window lists them.

#include "storage/codepage.h"
#include "storage/errors.h"
#include "storage/pagescan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

void PrintLine(const QString &text, FILE *stream = stdout)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool list = arguments.removeAll(QStringLiteral("--list")) > 0;
    if (arguments.size() != 2) {
        PrintLine(QStringLiteral("usage: search_bench BASE_FOLDER PHRASE [--list]"), stderr);
        return 2;
    }
    bool fits = false;
    const QByteArray phrase = ToCp1251(arguments.at(1), &fits);
    if (!fits)
        PrintLine(QStringLiteral("the phrase has characters code page 1251 cannot hold"), stderr);

    try {
        QElapsedTimer timer;
        timer.start();
        const QStringList pages = ListPages(arguments.at(0));
        const qint64 walked = timer.nsecsElapsed();
        QStringList found;
        const int count = fits ? ScanPages(pages, phrase, {}, found) : 0;
        const qint64 total = timer.nsecsElapsed();
        PrintLine(QString::number(count));
        PrintLine(QStringLiteral("%1 ms for %2 pages (walk %3 ms, scan %4 ms)")
                      .arg(double(total) / 1e6, 0, 'f', 2)
                      .arg(pages.size())
                      .arg(double(walked) / 1e6, 0, 'f', 2)
                      .arg(double(total - walked) / 1e6, 0, 'f', 2));
        if (list) {
            for (const QString &page : std::as_const(found))
                PrintLine(page);
        }
    } catch (const StorageError &error) {
        PrintLine(error.message(), stderr);
        return 1;
    }
    return 0;
}
