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
    title = close > open ? line.mid(open + 1, close - open - 1) : QByteArray();
    return true;
}

QList<CategoryEntry> CategoryEntries(const QString &categoryFile)
{
    LineList lines;
    lines.loadTextFromFile(categoryFile);
    const IniReader ini(categoryFile);
    QList<CategoryEntry> entries;
    QByteArray title;
    for (const QByteArray &line : lines.lines()) {
        if (TitleOfLine(line, title))
            entries.append({title, ini.readString(title, QByteArrayLiteral("path"), DefaultPagePath)});
    }
    return entries;
}
