#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The title rule of category files: a line holding both brackets names a title.
// "[Как почистить экран]" -> "Как почистить экран"; "path=a]b[c" -> "" (the "]" comes first).
bool TitleOfLine(const QByteArray &line, QByteArray &title);

// The page path of a title without one: "Articles\\template.html".
extern const QByteArray DefaultPagePath;

struct CategoryEntry
{
    QByteArray title;
    QByteArray storedPage; // its path as the category file gives it, or DefaultPagePath
};

// Every title of a category file in file order with its page path (the first section of its
// name gives it), read as code page 1251 also when the file is saved in UTF-8. Throws
// StorageError naming the file when it cannot be read.
QList<CategoryEntry> CategoryEntries(const QString &categoryFile);
