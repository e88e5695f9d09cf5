/*
 * Turns a category file into titles paired with stored page paths: the bracketed lines give the
 * titles and their order, then each title is looked up as an INI section for its path.
 */
#include "storage/categoryfile.h"

#include "storage/inifile.h"
#include "storage/linelist.h"

const QByteArray DefaultPagePath = QByteArrayLiteral("Articles\\template.html");

bool TitleOfLine(const QByteArray &line, QByteArray &title)
{
    const qsizetype open = line.indexOf('[');
    const qsizetype close = line.indexOf(']');
    if (open < 0 || close < 0)
        return false;
    // Both are the first of their kind, so "[a]b]" gives "a".
    title = close > open ? line.mid(open + 1, close - open - 1) : QByteArray();
    return true;
}

QByteArrayList ReadCategoryTitles(const QString &path)
{
    QByteArrayList titles;
    QByteArray title;
    VisitTextFileLines(path, [&](const QByteArray &line) {
        if (TitleOfLine(line, title))
            titles.append(title);
        return true;
    });
    return titles;
}

QList<CategoryEntry> CategoryEntries(const QString &categoryFile)
{
    const IniReader ini(categoryFile);
    QList<CategoryEntry> entries;
    // A title listed twice gives two entries with the same path; callers must expect repeats.
    for (const QByteArray &title : ReadCategoryTitles(categoryFile))
        entries.append({title, ini.readString(title, QByteArrayLiteral("path"), DefaultPagePath)});
    return entries;
}
