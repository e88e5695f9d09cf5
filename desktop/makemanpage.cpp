// Writes the manual page mobirum(1) from the program's own help text.
//
//   makemanpage DATE OUTPUT      DATE as YYYY-MM-DD, the release's

#include "app/commandline.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("Usage: makemanpage DATE OUTPUT\n", stderr);
        return 2;
    }
    QFile page(QString::fromLocal8Bit(argv[2]));
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || page.write(ManPage(QString::fromUtf8(argv[1])).toUtf8()) < 0 || !page.flush()) {
        std::fprintf(stderr, "makemanpage: %s: %s\n", argv[2], qPrintable(page.errorString()));
        return 1;
    }
    return 0;
}
