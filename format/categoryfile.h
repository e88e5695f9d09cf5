#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <functional>

// Category files are read as code page 1251 also when saved in UTF-8 (LineList::loadTextFromFile).

// The title rule of category files: a line holding both brackets names a title.
// "[Как почистить экран]" -> "Как почистить экран"; "path=a]b[c" -> "" (the "]" comes first).
bool TitleOfLine(const QByteArray &line, QByteArray &title);

// Every title of the category file at path, in the file's order, as the tree lists them; read a
// piece at a time, however large the file. Throws StorageError naming the file when it cannot
// be read.
QByteArrayList ReadCategoryTitles(const QString &path);

// Every category file of the base at programFolder, in the order of the category list: visit
// hears each category's name and its file on disk. Names that are no regular file are passed
// over, and so is a file whose visit throws StorageError: its own display reports it. Cancel,
// when given, is asked between files.
void VisitCategoryFiles(const QString &programFolder, const std::function<bool()> &cancelled,
                        const std::function<void(const QByteArray &category, const QString &file)> &visit);

// A category's name as every window shows it: the name of its file on disk (ShownFileName), so
// that what code page 1251 cannot hold («📱 Смартфоны») shows as it is and not as the '?' the
// lists keep in its place; the name itself where no such file is there.
QString ShownCategoryName(const QString &programFolder, const QByteArray &category);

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
