#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

// Category files are read as code page 1251 also when saved in UTF-8 (LineList::loadTextFromFile).

// The title rule of category files: a line holding both brackets names a title.
// "[Как почистить экран]" -> "Как почистить экран"; "path=a]b[c" -> "" (the "]" comes first).
bool TitleOfLine(const QByteArray &line, QByteArray &title);

// Every title of the category file at path, in the file's order, as the tree lists them; read a
// piece at a time, however large the file. Throws StorageError naming the file when it cannot
// be read.
QByteArrayList ReadCategoryTitles(const QString &path);

// The page path of a title without one: "Articles\\template.html".
extern const QByteArray DefaultPagePath;

struct CategoryEntry
{
    QByteArray title;
    QByteArray storedPage; // its path as the category file gives it, or DefaultPagePath
};

// Every title of a category file in file order with its page path (the first section of its
// name gives it). Throws StorageError naming the file when it cannot be read.
QList<CategoryEntry> CategoryEntries(const QString &categoryFile);
