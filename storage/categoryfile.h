#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>

// The title rule of category files: a line holding both brackets names a title.
// "[Как почистить экран]" -> "Как почистить экран"; "path=a]b[c" -> "" (the "]" comes first).
bool TitleOfLine(const QByteArray &line, QByteArray &title);

// Every title of the category file at path, in the file's order, as the tree lists them.
// Throws StorageError naming the file when it cannot be read.
QByteArrayList ReadCategoryTitles(const QString &path);

// Every category file of the base at programFolder, in the order of the category list: visit
// hears each category's name and its file on disk. Names that are no regular file are passed
// over, and so is a file whose visit throws StorageError: its own display reports it. Cancel,
// when given, is asked between files.
void VisitCategoryFiles(const QString &programFolder, const std::function<bool()> &cancelled,
                        const std::function<void(const QByteArray &category, const QString &file)> &visit);
