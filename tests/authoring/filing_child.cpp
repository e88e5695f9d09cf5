// A running copy of the program's filing, as the editor drives it, for the tests of filing from
// several processes: it files articles into one category of a base, each with a picture named
// "1.jpg", and prints "FILED <title>" on its output after every filing that reported success,
// and "AGAIN <n>" after one that had to write files again (another computer replaced them).
// It runs no windows: filing is the core's.
//
//   filing_child <program folder> <category> <title prefix> <title suffix> <count, 0: no end>
//
// Title i is "<prefix> <i><suffix>"; its text is "Текст <title> " and its picture holds the
// title's UTF-8 bytes, so the test can tell every page and picture apart.

#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "filing/filing.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Another copy filing is waited for, as the editor waits (without blocking its window).
constexpr int kLockWaitMs = 60000;

void Report(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s %s\n", what, text.toUtf8().constData());
    std::fflush(stderr);
}

bool WritePicture(const QString &path, const QString &title)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(title.toUtf8()) > 0;
}

// One article the way the author makes it: the text, the picture inserted at its end, the
// category, filing. False after reporting a refusal.
bool FileOne(ArticleDraft &draft, const QString &base, const QString &title, const QString &category,
             const QString &picture)
{
    QString refusal;
    const QString name = draft.addPicture(picture, refusal);
    bool isNew = false;
    if (refusal.isEmpty())
        draft.chooseCategory(ToCp1251(category), ToCp1251(title), QString(), isNew, refusal);
    const QString text = QStringLiteral("Текст ") + title + QStringLiteral(" <img src=\"") + name
                         + QStringLiteral("\">");
    FilingRequest request = draft.request(title, text);
    request.lockWaitMs = kLockWaitMs;
    const FilingResult result = refusal.isEmpty() ? FileArticle(base, request) : FilingResult();
    if (!refusal.isEmpty() || !result.filed()) {
        Report("ERROR", refusal.isEmpty() ? result.refusal : refusal);
        return false;
    }
    if (result.writtenAgain > 0) {
        std::printf("AGAIN %d\n", result.writtenAgain);
        std::fflush(stdout);
    }
    draft.removeWorkingCopies();
    draft.clear();
    draft.removeStagingFoldersWhenEmpty();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        Report("USAGE", QStringLiteral("filing_child <folder> <category> <prefix> <suffix> <count>"));
        return 2;
    }
    const int count = args.at(5).toInt();
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("1.jpg"));

    ArticleDraft draft(args.at(1));
    int failed = 0;
    for (int i = 1; count == 0 || i <= count; ++i) {
        const QString title = args.at(3) + QLatin1Char(' ') + QString::number(i) + args.at(4);
        if (!WritePicture(picture, title))
            return 3;
        bool filed = false;
        try {
            filed = FileOne(draft, args.at(1), title, args.at(2), picture);
        } catch (const StorageError &error) {
            Report("ERROR", error.message());
        }
        if (filed) {
            std::printf("FILED %s\n", title.toUtf8().constData());
            std::fflush(stdout);
        } else {
            Report("FAILED", title);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
