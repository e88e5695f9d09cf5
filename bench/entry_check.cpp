// entry_check BASE: opens every category of BASE as the tree does and resolves every entry to its
// page as a click does. Prints the entries whose page does not open (no file there, or a file
// whose title line is not the entry's title) and a count; exit 1 when any is found.
// entry_check BASE --windows-copy ZIP: writes the base's Windows copy to ZIP as the menu does.
// entry_check BASE --file CATEGORY TITLE TEXT: files an article as the editor does.

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "core/articlemodel.h"
#include "core/basecontroller.h"
#include "format/categoryfile.h"
#include "format/linelist.h"
#include "format/translit.h"
#include "filing/filing.h"
#include "towindows/windowscopy.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[2]) == "--windows-copy") {
        BaseController base(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() + QLatin1Char('/'));
        try {
            const WindowsCopyCount count = base.saveWindowsCopy(QString::fromLocal8Bit(argv[3]));
            std::printf("%d files, %d folders\n", count.files, count.folders);
            return 0;
        } catch (const std::exception &error) {
            std::printf("refused: %s\n", error.what());
            return 1;
        }
    }
    if (argc == 6 && QByteArray(argv[2]) == "--file") {
        BaseController base(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() + QLatin1Char('/'));
        FilingRequest request;
        request.title = QString::fromUtf8(argv[4]);
        request.text = QString::fromUtf8(argv[5]);
        request.category = ToCp1251(QString::fromUtf8(argv[3]));
        request.articleFile = LatinName(ToCp1251(request.title).replace('\\', '_').replace(':', '_'));
        QTemporaryDir staging;
        request.stagingFolder = staging.path() + QLatin1Char('/');
        try {
            const FilingResult result = base.fileArticle(request);
            if (!result.filed()) {
                std::printf("refused: %s\n", qPrintable(result.refusal));
                return 1;
            }
            std::printf("filed: %s\n", result.storedPage.constData());
            return 0;
        } catch (const std::exception &error) {
            std::printf("refused: %s\n", error.what());
            return 1;
        }
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: entry_check BASE\n");
        return 2;
    }
    QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() + QLatin1Char('/');
    BaseController base(folder);
    long entries = 0, opened = 0, wrongTitle = 0, missing = 0;
    const QByteArrayList categories = base.categoryNames();
    for (const QByteArray &category : categories) {
        const QString file = ResolveCategoryFile(folder, category);
        QByteArrayList titles;
        try {
            titles = ReadCategoryTitles(file);
        } catch (const std::exception &) {
            std::printf("category «%s»: its file cannot be read\n", qPrintable(FromCp1251(category)));
            continue;
        }
        ArticleListModel model;
        model.showCategory(folder, category, file, titles);
        for (int row = 0; row < model.articleCount(); ++row) {
            ++entries;
            QString page;
            try {
                page = model.pagePath(row);
            } catch (const std::exception &) {
            }
            if (page.isEmpty() || !IsRegularFile(page)) {
                ++missing;
                std::printf("no page: «%s» / «%s»\n", qPrintable(FromCp1251(category)),
                            qPrintable(FromCp1251(titles.at(row))));
                continue;
            }
            LineList lines;
            lines.loadFromFile(page);
            if (lines.count() > 24 && lines.at(24) != titles.at(row)) {
                ++wrongTitle;
                std::printf("other page: «%s» / «%s» opens «%s»\n", qPrintable(FromCp1251(category)),
                            qPrintable(FromCp1251(titles.at(row))), qPrintable(page));
                continue;
            }
            ++opened;
        }
    }
    std::printf("%lld categories, %ld entries, %ld open their page, %ld open another page, %ld no page\n",
                (long long)categories.size(), entries, opened, wrongTitle, missing);
    return opened == entries ? 0 : 1;
}
